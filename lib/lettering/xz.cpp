/*
 * Reads whole files and unpacks xz data in memory, both in steps of 64 KiB. Each step is measured
 * against the caller's limit before its bytes are kept, and failures leave as FileReadError with a
 * readable reason.
 */
#include "lib/lettering/xz.h"

#include <fstream>

#include <lzma.h>

namespace korvanell {

std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_size) {
    std::error_code ec;
    // On some systems a directory opens like a file and fails only when read, so it is refused
    // first, with a clear message.
    if (std::filesystem::is_directory(path, ec)) throw FileReadError("Is a directory: '" + path.string() + "'");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileReadError("No such file or unreadable: '" + path.string() + "'");
    std::string bytes;
    char buffer[1 << 16];
    // The last, short read sets the fail state but still delivers bytes, hence the look at
    // gcount(). A file of 70000 bytes comes as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        // A file of exactly max_size bytes still passes.
        if (bytes.size() + n > max_size) throw FileReadError("File too large: '" + path.string() + "'");
        bytes.append(buffer, n);
        if (!in) break;
    }
    if (in.bad()) throw FileReadError("Read error: '" + path.string() + "'");
    return bytes;
}

namespace {

const char* lzma_error_text(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEMLIMIT_ERROR: return "Compressed data needs too much memory to decode";
        case LZMA_FORMAT_ERROR: return "Input format not supported by decoder";
        case LZMA_OPTIONS_ERROR: return "Unsupported compression options";
        case LZMA_DATA_ERROR: return "Corrupt input data";
        case LZMA_BUF_ERROR: return "Compressed file ended before the end-of-stream marker was reached";
        case LZMA_MEM_ERROR: return "Out of memory";
        default: return "Decompression failed";
    }
}

}  // namespace

std::string xz_decompress(std::string_view data, std::size_t max_output) {
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_stream_decoder(&stream, XZ_MEMORY_LIMIT, LZMA_CONCATENATED);
    if (ret != LZMA_OK) throw FileReadError(lzma_error_text(ret));
    // Frees the decoder's memory on return and on each throw below.
    struct End {
        lzma_stream* s;
        ~End() { lzma_end(s); }
    } end{&stream};

    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        stream.next_out = reinterpret_cast<uint8_t*>(buffer);
        stream.avail_out = sizeof buffer;
        // All input is there at once: LZMA_FINISH tells the decoder that nothing follows.
        ret = lzma_code(&stream, LZMA_FINISH);
        const std::size_t produced = sizeof buffer - stream.avail_out;
        if (out.size() + produced > max_output) throw FileReadError("Decompressed data is too large");
        out.append(buffer, produced);
        // This test comes after the append because the final call can deliver bytes together with
        // LZMA_STREAM_END.
        if (ret == LZMA_STREAM_END) return out;
        if (ret != LZMA_OK) throw FileReadError(lzma_error_text(ret));
        // Truncated input can first show up as LZMA_OK with nothing consumed or produced; without
        // this test the loop would need another call to notice.
        if (produced == 0 && stream.avail_in == 0) throw FileReadError(lzma_error_text(LZMA_BUF_ERROR));
    }
}

}  // namespace korvanell
