#include "tormelay/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tormelay/exceptions.h"

namespace tormelay {

namespace {

std::string errno_message(int err) { return "[Errno " + std::to_string(err) + "] " + std::strerror(err); }

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    // Created with O_EXCL under a name no other writer of this process uses; the mode is the
    // one a new file gets (0666 less the umask), as if the path itself had been created.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = dir + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) throw IoError(errno_message(errno) + ": '" + path_ + "'");
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::commit(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoError(errno_message(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk may only show at the flush or the close; either must fail the write.
    if (::fsync(fd_) != 0) throw IoError(errno_message(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoError(errno_message(errno));
    if (::rename(temp_.c_str(), path_.c_str()) != 0) throw IoError(errno_message(errno) + ": '" + path_ + "'");
    committed_ = true;
}

void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.commit(bytes);
}

}  // namespace tormelay
