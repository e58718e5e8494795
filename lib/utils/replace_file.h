#pragma once

// Files that commands rewrite in place (font descriptions, glyph files, settings): the new
// bytes go to a temporary file in the same folder, which then takes the old file's place,
// so that a failure never leaves half a file behind.

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace korvanell {

// A file that could not be written or replaced; the text names it and says why.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` as the whole content of `path`, replacing the file when it exists.
// Throws FileWriteError; the old file then stays as it was.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvanell
