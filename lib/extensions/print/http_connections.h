#pragma once

// The print server's connections, kept apart from its routes. The HTTP library would give each
// connection a thread of a small pool from the moment it is accepted, so that a few clients
// that open connections and send nothing, or send a request a byte at a time, hold every
// thread and the page's own requests wait behind them; and its stop waits for them.
//
// Here a connection waits without a thread until a request has come whole, its head and its
// body: one thread reads what arrives on every waiting connection, and drops a connection that
// has begun no request for a while, or has not finished a head or a body in time. Only a whole
// request is handed to a request thread, which the library's request handling then reads from
// memory; its answer, too, must be written in a bounded time. A stop closes every other
// connection at once, and those of requests being answered after two seconds at most,
// whatever their clients are doing.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace korvanell {

class GuardedHttpServer : public httplib::Server {
public:
    struct Limits {
        // A connection on which no request has begun for this long is closed: a new one, or
        // one kept open between requests.
        std::chrono::milliseconds idle{5000};
        // A request's head must have come whole this long after its first byte, and its body
        // this long after its head.
        std::chrono::milliseconds head{2000};
        std::chrono::milliseconds body{2000};
        // Requests answered at once; more wait for a thread.
        std::size_t threads = 16;
        // Stamps the first byte of each request, for request_under_way; empty: milliseconds of
        // the steady clock.
        std::function<long long()> clock;
    };

    explicit GuardedHttpServer(Limits limits);
    ~GuardedHttpServer() override;
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // bind_to_any_port with a backlog that takes a burst of connections: the library's own
    // holds five, and a client beyond it waits a second or more for its connection.
    int bind_to_any_local_port(const std::string& host);
    // Stops listening (when the request loop runs), closes every connection that has no whole
    // request, lets the requests that have come whole be answered for a little while, and
    // closes their connections.
    void stop_all();
    // Whether a connection has begun a request that has not been answered yet; a request that
    // has not come whole counts only when its first byte came by `begun_by` (on the clock of
    // the limits).
    bool request_under_way(long long begun_by = std::numeric_limits<long long>::max());

private:
    struct Connection {
        int socket = -1;
        std::string bytes;       // of the next request and what follows it, read ahead of the library
        std::size_t length = 0;  // of the next request, its head and body; 0 until its head is whole
        bool body_taken = true;  // false: its body is not read (too large, or in chunks)
        bool lingering = false;  // answered, closing: what the client still sends is dropped
        long long begun = 0;     // the stamp of the next request's first byte
        std::chrono::steady_clock::time_point deadline;
    };
    enum class Progress { partial, whole, too_large };

    // Called by the library with each accepted socket, on its accepting thread.
    bool process_and_close_socket(socket_t socket) override;

    // Reads the head of the next request once it is whole (its length, whether its body is
    // taken) and gives its body its time; how far the request has come. Called with the mutex
    // held.
    Progress measure(Connection& connection);
    long long stamp() const;
    // Lets the connection wait for the rest of its next request (the waiting thread's side).
    // Called with the mutex held.
    void park(Connection connection);
    // The waiting thread: reads what comes on waiting connections and hands on whole requests.
    void wait_for_requests();
    // A request thread: answers the requests that have come whole.
    void answer_requests();
    // Answers the connection's requests while they are there whole.
    void serve(Connection connection);
    // Stops the waiting and the request threads; every connection is closed.
    void drain();
    void wake_waiting_thread();

    const Limits limits_;
    std::mutex drain_mutex_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::list<Connection> waiting_;  // connections without a whole request
    std::deque<Connection> ready_;   // whole requests without a thread
    std::set<int> answering_;        // sockets on request threads
    std::size_t idle_threads_ = 0;
    std::condition_variable ready_changed_;
    std::condition_variable settled_;  // a request thread has let a connection go
    std::vector<std::thread> threads_;
    int wake_fd_ = -1;
    std::thread waiting_thread_;
};

}  // namespace korvanell
