#include "lib/extensions/print/http_connections.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvanell {

namespace {

using Clock = std::chrono::steady_clock;

// A head longer than this is no request of the page's.
constexpr std::size_t MAX_HEAD = 64 * 1024;
// Requests on one connection before it is closed.
constexpr int MAX_REQUESTS_PER_CONNECTION = 100;
// Each read of a body and each write of an answer waits at most this long.
constexpr int TRANSFER_TIMEOUT_MS = 5000;
// How long a stop lets the requests that have come whole be answered.
constexpr std::chrono::seconds STOP_GRACE{2};

bool head_complete(std::string_view bytes) {
    return bytes.find("\r\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
}

// Waits for the socket to be ready for `events`; whether it is (a closed or failed socket is
// ready: its read or write then says so).
bool wait_ready(int socket, short events, int timeout_ms) {
    pollfd p{socket, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeout_ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true;
    }
}

void address_of(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection's socket as the library reads and writes it; the bytes read ahead of the library
// come first.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, std::string& ahead) : socket_(socket), ahead_(ahead) {}
    // What is left of the bytes read ahead: the start of the next request.
    ~ConnectionStream() override { ahead_.erase(0, used_); }

    bool is_readable() const override {
        return used_ < ahead_.size() || wait_ready(socket_, POLLIN, TRANSFER_TIMEOUT_MS);
    }
    bool is_writable() const override { return wait_ready(socket_, POLLOUT, TRANSFER_TIMEOUT_MS); }

    ssize_t read(char* ptr, size_t size) override {
        if (used_ < ahead_.size()) {
            const std::size_t n = std::min(size, ahead_.size() - used_);
            std::copy_n(ahead_.data() + used_, n, ptr);
            used_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait_ready(socket_, POLLIN, TRANSFER_TIMEOUT_MS)) return -1;
        for (;;) {
            const ssize_t n = ::recv(socket_, ptr, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!wait_ready(socket_, POLLOUT, TRANSFER_TIMEOUT_MS)) return -1;
        for (;;) {
            const ssize_t n = ::send(socket_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    int socket_;
    std::string& ahead_;
    std::size_t used_ = 0;
};

// The library's queue for accepted sockets: each is handed over at once (parking it takes no
// time), and the queue's end, which the library waits for when its loop ends, ends ours too.
class HandOver final : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> drain) : drain_(std::move(drain)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { drain_(); }

private:
    std::function<void()> drain_;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(Limits limits) : limits_(limits) {
    new_task_queue = [this] { return new HandOver([this] { drain(); }); };
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    waiting_thread_ = std::thread([this] { wait_for_heads(); });
    // A few request threads from the start: a thread started later may wait for a module that
    // the program loads meanwhile (the print command's window), and the first requests with it.
    std::lock_guard lock(mutex_);
    for (std::size_t k = 0; k < std::min<std::size_t>(limits_.threads, 4); ++k)
        threads_.emplace_back([this] { answer_requests(); });
}

GuardedHttpServer::~GuardedHttpServer() {
    drain();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

int GuardedHttpServer::bind_to_any_local_port(const std::string& host) {
    const int port = bind_to_any_port(host);
    if (port > 0) ::listen(svr_sock_, SOMAXCONN);
    return port;
}

bool GuardedHttpServer::process_and_close_socket(socket_t socket) {
    std::lock_guard lock(mutex_);
    park({socket, {}, Clock::now() + limits_.idle});
    return true;
}

void GuardedHttpServer::park(Connection connection) {
    if (stopping_) {
        ::close(connection.socket);
        return;
    }
    waiting_.push_back(std::move(connection));
    wake_waiting_thread();
}

void GuardedHttpServer::wake_waiting_thread() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void GuardedHttpServer::wait_for_heads() {
    std::vector<pollfd> polled;
    for (;;) {
        int timeout_ms = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            polled.assign(1, pollfd{wake_fd_, POLLIN, 0});
            const auto now = Clock::now();
            for (const Connection& c : waiting_) {
                polled.push_back(pollfd{c.socket, POLLIN, 0});
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
                const int wait = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
                timeout_ms = timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
            }
        }
        if (::poll(polled.data(), polled.size(), timeout_ms) < 0 && errno != EINTR) break;
        if (polled[0].revents) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
        }
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        const auto now = Clock::now();
        // Connections parked since the poll began were not polled: they wait for the next round.
        std::size_t k = 1;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            Connection& c = *it;
            const bool polled_here = k < polled.size() && polled[k].fd == c.socket;
            const short events = polled_here ? polled[k].revents : 0;
            if (polled_here) ++k;
            bool drop = false;
            if (events) {
                const bool was_empty = c.bytes.empty();
                char buffer[4096];
                for (;;) {
                    const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0) {
                        c.bytes.append(buffer, static_cast<std::size_t>(n));
                        if (head_complete(c.bytes) || c.bytes.size() > MAX_HEAD) break;
                        continue;
                    }
                    // Closed by the client, or failed; a read that would wait ends the round.
                    drop = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                    break;
                }
                // From its first byte a request's head has a time of its own to come whole.
                if (was_empty && !c.bytes.empty()) c.deadline = now + limits_.head;
            }
            if (!drop && head_complete(c.bytes) && c.bytes.size() <= MAX_HEAD) {
                ready_.push_back(std::move(c));
                it = waiting_.erase(it);
                if (ready_.size() > idle_threads_ && threads_.size() < limits_.threads) {
                    try {
                        threads_.emplace_back([this] { answer_requests(); });
                    } catch (const std::system_error&) {
                        // Fewer threads than wished for: the head waits for one that is there.
                    }
                }
                ready_changed_.notify_one();
                continue;
            }
            if (drop || c.bytes.size() > MAX_HEAD || now >= c.deadline) {
                ::close(c.socket);
                it = waiting_.erase(it);
                continue;
            }
            ++it;
        }
    }
    std::lock_guard lock(mutex_);
    for (const Connection& c : waiting_) ::close(c.socket);
    waiting_.clear();
}

void GuardedHttpServer::answer_requests() {
    for (;;) {
        Connection connection;
        {
            std::unique_lock lock(mutex_);
            ++idle_threads_;
            ready_changed_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            --idle_threads_;
            if (ready_.empty()) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
            answering_.insert(connection.socket);
        }
        const int socket = connection.socket;
        try {
            serve(std::move(connection));
        } catch (...) {
            // The library answers a route's failure itself; what is left (no memory) ends the
            // connection alone.
            std::lock_guard lock(mutex_);
            if (answering_.erase(socket)) ::close(socket);
            settled_.notify_all();
        }
    }
}

void GuardedHttpServer::serve(Connection connection) {
    for (int served = 0;;) {
        bool closed = false;
        bool ok;
        {
            ConnectionStream stream(connection.socket, connection.bytes);
            ++served;
            ok = process_request(stream, served >= MAX_REQUESTS_PER_CONNECTION, closed, nullptr);
        }
        std::lock_guard lock(mutex_);
        const bool more = ok && !closed && served < MAX_REQUESTS_PER_CONNECTION && !stopping_;
        if (more && head_complete(connection.bytes)) continue;
        answering_.erase(connection.socket);
        settled_.notify_all();
        if (!more || connection.bytes.size() > MAX_HEAD) {
            ::close(connection.socket);
            return;
        }
        // Kept open for the next request, which has not come whole yet.
        connection.deadline = Clock::now() + (connection.bytes.empty() ? limits_.idle : limits_.head);
        park(std::move(connection));
        return;
    }
}

bool GuardedHttpServer::request_under_way() {
    std::lock_guard lock(mutex_);
    return !ready_.empty() || !answering_.empty() ||
           std::any_of(waiting_.begin(), waiting_.end(), [](const Connection& c) { return !c.bytes.empty(); });
}

void GuardedHttpServer::drain() {
    // The owner's stop and the library's end of its loop may both drain.
    std::lock_guard serial(drain_mutex_);
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            wake_waiting_thread();
        }
        ready_changed_.notify_all();
        // Requests that have come whole are answered for a little while: the page's last one
        // (its shutdown) gets its answer. Then, whatever their clients are doing, their reads
        // and writes end.
        settled_.wait_for(lock, STOP_GRACE, [this] { return ready_.empty() && answering_.empty(); });
        for (int socket : answering_) ::shutdown(socket, SHUT_RDWR);
        for (const Connection& c : ready_) ::close(c.socket);
        ready_.clear();
        threads.swap(threads_);
    }
    ready_changed_.notify_all();
    if (waiting_thread_.joinable()) waiting_thread_.join();
    for (std::thread& t : threads) t.join();
}

void GuardedHttpServer::stop_all() {
    drain();
    if (is_running()) stop();
}

}  // namespace korvanell
