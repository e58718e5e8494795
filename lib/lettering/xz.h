#pragma once

// Reading the xz-compressed files of font folders (font.json.xz, *.svg.xz) safely: the
// decoder runs with a memory limit and the output with a size cap, so a damaged or crafted
// file gives an error instead of exhausting memory.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvanell {

// A file that cannot be read or decompressed; the text says why.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoder may use this much memory (the presets of the xz tool need at most 64 MiB).
inline constexpr std::uint64_t XZ_MEMORY_LIMIT = 128ull << 20;

// The whole file; throws FileReadError when it cannot be opened or read, or is larger than
// `max_size` bytes.
std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_size);

// The decompressed bytes of a complete .xz stream (several concatenated streams are read
// as one). Throws FileReadError for damaged or truncated data, data that needs more
// decoder memory than XZ_MEMORY_LIMIT, and output beyond `max_output` bytes.
std::string xz_decompress(std::string_view data, std::size_t max_output);

}  // namespace korvanell
