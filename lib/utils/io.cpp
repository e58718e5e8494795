#include "lib/utils/io.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "host/extension.h"

namespace korvanell {

namespace {

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report to
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

SavedStderr::SavedStderr() {
    std::cerr.flush();
    std::fflush(stderr);
    saved_fd_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    // A process started without standard error reports into the null device instead.
    if (saved_fd_ < 0 && errno == EBADF) saved_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot duplicate standard error");
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 2) < 0) {
        const int err = errno;
        if (null_fd >= 0) ::close(null_fd);
        ::close(saved_fd_);
        throw std::system_error(err, std::generic_category(), "cannot redirect standard error");
    }
    ::close(null_fd);
    previous_stream_ = host::set_error_stream(&buffer_);
}

SavedStderr::~SavedStderr() { restore(); }

void SavedStderr::restore() {
    if (restored_) return;
    restored_ = true;
    // Whatever is still buffered for descriptor 2 belongs to the silenced run.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_fd_, 2);
    ::close(saved_fd_);
    host::set_error_stream(previous_stream_);
    write_all(2, buffer_.str());
}

}  // namespace korvanell
