#include "lib/utils/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvanell {

namespace {

[[noreturn]] void throw_errno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "pipe");
    read_end.fd = fds[0];
    write_end.fd = fds[1];
}

// Writing to a child that has closed its input must not raise SIGPIPE in this process:
// the signal is blocked on this thread while we write and a pending one is taken away.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &block, &old_);
    }
    ~SigpipeGuard() {
        if (!was_pending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, SIGPIPE);
                timespec zero{0, 0};
                while (sigtimedwait(&only, nullptr, &zero) == -1 && errno == EINTR) {}
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool was_pending_ = false;
};

}  // namespace

ProcessResult run_process(const std::vector<std::string>& args, const ProcessOptions& options) {
    if (args.empty()) throw std::invalid_argument("run_process: no program given");

    const bool feed_input = options.input.has_value();
    Fd in_read, in_write, out_read, out_write, err_read, err_write;
    if (feed_input) make_pipe(in_read, in_write);
    if (!options.discard_output) {
        make_pipe(out_read, out_write);
        make_pipe(err_read, err_write);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (feed_input) posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
    if (options.discard_output) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
        posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
    }
    if (options.working_directory) posix_spawn_file_actions_addchdir_np(&actions, options.working_directory->c_str());

    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (const auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    // A child that may be killed for its time runs in a group of its own, so that what it
    // starts goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const bool own_group = options.timeout.has_value();
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(),
                                 options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) throw_errno(rc, "cannot start " + args[0]);

    in_read.reset();
    out_write.reset();
    err_write.reset();

    // A child is never left behind unreaped, even when this function fails half-way.
    struct Reaper {
        pid_t pid;
        bool group;
        bool armed = true;
        ~Reaper() {
            if (!armed) return;
            ::kill(group ? -pid : pid, SIGKILL);
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
        }
    } reaper{pid, own_group};

    using Clock = std::chrono::steady_clock;
    const std::optional<Clock::time_point> deadline =
        options.timeout ? std::optional<Clock::time_point>(Clock::now() + *options.timeout) : std::nullopt;
    // Milliseconds left for poll (-1: no end), or throws when the time is up; the reaper
    // then kills the group.
    auto time_left = [&]() -> int {
        if (!deadline) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) {
            throw ProcessTimedOut(args[0] + " did not finish within " +
                                  std::to_string(std::chrono::ceil<std::chrono::seconds>(*options.timeout).count()) +
                                  " seconds");
        }
        return static_cast<int>(std::min<long long>(left, INT_MAX));
    };

    ProcessResult result;
    SigpipeGuard sigpipe_guard;
    const std::string empty;
    const std::string& input = feed_input ? *options.input : empty;
    size_t written = 0;
    if (feed_input && input.empty()) in_write.reset();
    // A large write into a full pipe must not block while the child waits for us to read.
    if (in_write.fd >= 0) ::fcntl(in_write.fd, F_SETFL, ::fcntl(in_write.fd, F_GETFL) | O_NONBLOCK);

    char buffer[65536];
    while (out_read.fd >= 0 || err_read.fd >= 0 || in_write.fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_read.fd >= 0) {
            out_i = n;
            fds[n++] = {out_read.fd, POLLIN, 0};
        }
        if (err_read.fd >= 0) {
            err_i = n;
            fds[n++] = {err_read.fd, POLLIN, 0};
        }
        if (in_write.fd >= 0) {
            in_i = n;
            fds[n++] = {in_write.fd, POLLOUT, 0};
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), time_left());
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "poll");
        }
        if (ready == 0) continue;  // time_left() throws on the next round
        auto drain = [&](int i, Fd& fd, std::string& sink) {
            if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return;
            const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
            if (got > 0) {
                sink.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fd.reset();
            }
        };
        drain(out_i, out_read, result.stdout_bytes);
        drain(err_i, err_read, result.stderr_bytes);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = ::write(in_write.fd, input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<size_t>(put);
                if (written == input.size()) in_write.reset();
            } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
                in_write.reset();  // the child stopped reading; its exit status tells the rest
            }
        }
    }

    int wstatus = 0;
    if (deadline) {
        // The child may live on after closing its output: its end is waited for in time too,
        // through a descriptor of the process where the system has them.
        Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        for (;;) {
            const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
            if (done == pid) break;
            if (done < 0 && errno != EINTR) throw_errno(errno, "waitpid");
            const int left = time_left();
            pollfd fd{ended.fd, POLLIN, 0};
            // Without the descriptor, a look every few milliseconds.
            const int polled = ended.fd >= 0 ? ::poll(&fd, 1, left) : ::poll(nullptr, 0, std::min(left, 10));
            if (polled < 0 && errno != EINTR) throw_errno(errno, "poll");
        }
    } else {
        while (::waitpid(pid, &wstatus, 0) < 0) {
            if (errno != EINTR) throw_errno(errno, "waitpid");
        }
    }
    reaper.armed = false;
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.status = -WTERMSIG(wstatus);
    }
    return result;
}

}  // namespace korvanell
