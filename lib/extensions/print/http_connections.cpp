#include "lib/extensions/print/http_connections.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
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
// Writing an answer may take this long in all: a client that reads it slowly, or not at all,
// does not keep a request thread for longer.
constexpr std::chrono::seconds ANSWER_TIME{5};
// How long a stop lets the requests that have come whole be answered.
constexpr std::chrono::seconds STOP_GRACE{2};
// The bytes that all waiting connections together may hold of their requests; a connection
// whose next bytes would go beyond that is closed.
constexpr std::size_t MAX_HELD = 32 * 1024 * 1024;
// After the answer to a request whose body was not taken, what the client still sends is read
// and dropped for this long before the connection closes, so that a client still sending its
// body gets to read the answer rather than a reset connection.
constexpr std::chrono::seconds LINGER{1};

// The length of a request's head, up to and with the blank line that ends it; npos while it has
// not come whole.
std::size_t head_length(std::string_view bytes) {
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    const std::size_t crlf_end = crlf == std::string_view::npos ? crlf : crlf + 4;
    const std::size_t lf_end = lf == std::string_view::npos ? lf : lf + 2;
    return std::min(crlf_end, lf_end);
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

struct RequestHead {
    std::size_t length = 0;  // of the head and the body that comes with it
    bool body_taken = true;  // false: the body is not read
    bool wants_continue = false;
};

// What a whole head says of the body that follows it, as the library reads it: the methods
// that may carry a body have one of Content-Length bytes. A body in chunks, or one larger than
// `max_body`, is not taken: the library answers the request without it (the routes refuse a
// chunked body, the library a large one), and the connection closes.
RequestHead read_head(std::string_view head, std::size_t max_body) {
    std::size_t line_end = head.find('\n');
    const std::string_view request_line = head.substr(0, line_end);
    const std::string_view method = request_line.substr(0, request_line.find(' '));
    std::optional<std::string_view> content_length, transfer_encoding, expect;
    while (line_end != std::string_view::npos && line_end + 1 < head.size()) {
        const std::size_t start = line_end + 1;
        line_end = head.find('\n', start);
        const std::string_view line =
            head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        // The first of each, as the library takes them.
        if (same_name(name, "Content-Length") && !content_length) content_length = value;
        if (same_name(name, "Transfer-Encoding") && !transfer_encoding) transfer_encoding = value;
        if (same_name(name, "Expect") && !expect) expect = value;
    }
    RequestHead result{head.size()};
    const bool may_carry_body =
        method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
    if (!may_carry_body || (!transfer_encoding && !content_length)) return result;
    if (transfer_encoding) {
        result.body_taken = false;
        return result;
    }
    // Read as the library reads it: the leading digits, and a minus sign wrapping around.
    const unsigned long long length = std::strtoull(std::string(*content_length).c_str(), nullptr, 10);
    if (length > max_body) {
        result.body_taken = false;
        return result;
    }
    result.length += static_cast<std::size_t>(length);
    result.wants_continue = length > 0 && expect && same_name(*expect, "100-continue");
    return result;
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

// A whole request as the library reads it, from memory, and the connection's socket as it writes
// the answer, which must be written within ANSWER_TIME.
class ConnectionStream final : public httplib::Stream {
public:
    // The request is the first `length` bytes of `bytes`.
    ConnectionStream(int socket, const std::string& bytes, std::size_t length)
        : socket_(socket), bytes_(bytes), length_(length) {}

    bool is_readable() const override { return used_ < length_; }
    bool is_writable() const override {
        const int left = time_left_ms();
        return left > 0 && wait_ready(socket_, POLLOUT, left);
    }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, length_ - used_);
        std::copy_n(bytes_.data() + used_, n, ptr);
        used_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t n = ::send(socket_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(socket_, false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    // What is left of the answer's time, which starts with its first write.
    int time_left_ms() const {
        const auto now = Clock::now();
        if (!answer_deadline_) answer_deadline_ = now + ANSWER_TIME;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*answer_deadline_ - now).count();
        return static_cast<int>(std::max<long long>(left, 0));
    }

    int socket_;
    const std::string& bytes_;
    std::size_t length_;
    std::size_t used_ = 0;
    mutable std::optional<Clock::time_point> answer_deadline_;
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
    waiting_thread_ = std::thread([this] { wait_for_requests(); });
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
    Connection connection;
    connection.socket = socket;
    connection.deadline = Clock::now() + limits_.idle;
    park(std::move(connection));
    return true;
}

long long GuardedHttpServer::stamp() const {
    if (limits_.clock) return limits_.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

GuardedHttpServer::Progress GuardedHttpServer::measure(Connection& c) {
    if (c.length == 0) {
        const std::size_t head = head_length(c.bytes);
        if (head == std::string_view::npos) return c.bytes.size() > MAX_HEAD ? Progress::too_large : Progress::partial;
        if (head > MAX_HEAD) return Progress::too_large;
        const RequestHead request = read_head(std::string_view(c.bytes).substr(0, head), payload_max_length_);
        c.length = request.length;
        c.body_taken = request.body_taken;
        if (c.bytes.size() < c.length) {
            // From its head on, a request's body has a time of its own to come whole.
            c.deadline = Clock::now() + limits_.body;
            // A client that waits to be asked for its body is asked here, where the body is
            // read; the library asks once more when it takes the request, which clients allow.
            if (request.wants_continue) {
                constexpr std::string_view ask = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] const ssize_t sent =
                    ::send(c.socket, ask.data(), ask.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
        }
    }
    return c.bytes.size() >= c.length ? Progress::whole : Progress::partial;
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

void GuardedHttpServer::wait_for_requests() {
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
        std::size_t held = 0;
        for (const Connection& c : waiting_) held += c.bytes.size();
        // Connections parked since the poll began were not polled: they wait for the next round.
        std::size_t k = 1;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            Connection& c = *it;
            const bool polled_here = k < polled.size() && polled[k].fd == c.socket;
            const short events = polled_here ? polled[k].revents : 0;
            if (polled_here) ++k;
            bool drop = false;
            Progress progress = Progress::partial;
            if (events) {
                char buffer[16 * 1024];
                for (;;) {
                    const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0 && c.lingering) continue;
                    if (n > 0) {
                        const auto got = static_cast<std::size_t>(n);
                        if (held + got > MAX_HELD) {
                            drop = true;
                            break;
                        }
                        held += got;
                        // From its first byte a request's head has a time of its own to come whole.
                        if (c.bytes.empty()) {
                            c.begun = stamp();
                            c.deadline = now + limits_.head;
                        }
                        c.bytes.append(buffer, got);
                        progress = measure(c);
                        if (progress != Progress::partial) break;
                        continue;
                    }
                    // Closed by the client, or failed; a read that would wait ends the round.
                    drop = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                    break;
                }
            }
            if (!drop && progress == Progress::whole) {
                ready_.push_back(std::move(c));
                it = waiting_.erase(it);
                if (ready_.size() > idle_threads_ && threads_.size() < limits_.threads) {
                    try {
                        threads_.emplace_back([this] { answer_requests(); });
                    } catch (const std::system_error&) {
                        // Fewer threads than wished for: the request waits for one that is there.
                    }
                }
                ready_changed_.notify_one();
                continue;
            }
            if (drop || progress == Progress::too_large || now >= c.deadline) {
                held -= std::min(held, c.bytes.size());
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
        const bool body_taken = connection.body_taken;
        bool closed = false;
        bool ok;
        {
            ConnectionStream stream(connection.socket, connection.bytes, connection.length);
            ++served;
            ok = process_request(stream, !body_taken || served >= MAX_REQUESTS_PER_CONNECTION, closed, nullptr);
        }
        connection.bytes.erase(0, connection.length);
        connection.length = 0;
        connection.body_taken = true;
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        const bool more = ok && !closed && body_taken && served < MAX_REQUESTS_PER_CONNECTION && !stopping_;
        Progress next = Progress::partial;
        if (more) {
            // Kept open for the next request, which may have begun.
            connection.begun = stamp();
            connection.deadline = now + (connection.bytes.empty() ? limits_.idle : limits_.head);
            next = measure(connection);
            if (next == Progress::whole) continue;
        }
        answering_.erase(connection.socket);
        settled_.notify_all();
        if (!body_taken && !stopping_) {
            // What the client still sends of the body is dropped for a while.
            ::shutdown(connection.socket, SHUT_WR);
            connection.bytes.clear();
            connection.lingering = true;
            connection.deadline = now + LINGER;
            park(std::move(connection));
            return;
        }
        if (!more || next == Progress::too_large) {
            ::close(connection.socket);
            return;
        }
        park(std::move(connection));
        return;
    }
}

bool GuardedHttpServer::request_under_way(long long begun_by) {
    std::lock_guard lock(mutex_);
    return !ready_.empty() || !answering_.empty() ||
           std::any_of(waiting_.begin(), waiting_.end(), [begun_by](const Connection& c) {
               return !c.lingering && !c.bytes.empty() && c.begun <= begun_by;
           });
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
    // No new connection from here on; the request loop's end drains too.
    if (is_running()) stop();
    drain();
}

}  // namespace korvanell
