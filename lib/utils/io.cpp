#include "lib/utils/io.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "host/extension.h"

namespace korvanell {

namespace {

void write_all(int fd, std::string_view text) {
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

SavedStream::SavedStream(int fd, Redirect redirect, const char* stream_name) : fd_(fd), redirect_(redirect) {
    flush_streams();
    saved_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
    // A process started without the stream writes into the null device instead.
    if (saved_fd_ < 0 && errno == EBADF) saved_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_fd_ < 0)
        throw std::system_error(errno, std::generic_category(), std::string("cannot duplicate ") + stream_name);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, fd_) < 0) {
        const int err = errno;
        if (null_fd >= 0) ::close(null_fd);
        ::close(saved_fd_);
        throw std::system_error(err, std::generic_category(), std::string("cannot redirect ") + stream_name);
    }
    ::close(null_fd);
    previous_stream_ = redirect_(&buffer_);
}

SavedStream::~SavedStream() { restore(); }

void SavedStream::flush_streams() const {
    if (fd_ == 1) {
        std::cout.flush();
        std::fflush(stdout);
    } else {
        std::cerr.flush();
        std::fflush(stderr);
    }
}

void SavedStream::restore() {
    if (restored_) return;
    restored_ = true;
    // Whatever is still buffered for the descriptor belongs to the silenced run.
    flush_streams();
    ::dup2(saved_fd_, fd_);
    ::close(saved_fd_);
    redirect_(previous_stream_);
    // Written from where it was collected: a copy could fail for want of memory, and this runs
    // in the destructor too.
    write_all(fd_, buffer_.view());
}

SavedStderr::SavedStderr() : SavedStream(2, &host::set_error_stream, "standard error") {}

SavedStdout::SavedStdout() : SavedStream(1, &host::set_output_stream, "standard output") {}

}  // namespace korvanell
