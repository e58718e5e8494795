#pragma once
// Files written whole or not at all: every file the package writes to a path goes through here.

#include <cstdint>
#include <span>
#include <string>

namespace tormelay {

// A file written beside its final path and renamed over it once it is complete and on disk, so
// that the path holds either what it held before or the whole new file, never a part of it.
// The temporary file is created at once (so a path that cannot be written is reported before any
// work), and removed again unless commit() renamed it. IoError on any file error.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    void commit(std::span<const std::uint8_t> bytes);

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes `bytes` to `path` through an AtomicFile.
void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tormelay
