/*
 * Writes the bytes to a sibling of the target and renames it over the target only once the stream
 * has flushed without error; a failed write or rename removes the sibling before throwing.
 */
#include "lib/utils/replace_file.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace korvanell {

void replace_file(const fs::path& path, std::string_view bytes) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    static std::atomic<unsigned> counter{0};
    // The process id keeps two processes apart and the counter two calls within one, so concurrent
    // writers do not share a temporary.
    const fs::path temp = dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.flush();
        }
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            throw FileWriteError("cannot write " + path.string());
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw FileWriteError("cannot replace " + path.string() + ": " + ec.message());
    }
}

}  // namespace korvanell
