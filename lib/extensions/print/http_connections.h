#pragma once

// The print server's connections, kept apart from its routes. The HTTP library would give each
// connection a thread of a small pool from the moment it is accepted, so that a few clients
// that open connections and send nothing, or send a request's head a byte at a time, hold
// every thread and the page's own requests wait behind them; and its stop waits for them.
//
// Here a connection waits without a thread until the head of a request has come whole: one
// thread reads what arrives on every waiting connection, and drops a connection that has begun
// no request for a while or has not finished a head in time. Only a whole head is handed to
// a request thread, which the library's request handling then reads from. A stop closes every
// other connection at once, and those of requests being answered after two seconds at most,
// whatever their clients are doing.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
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
        // A request's head must have come whole this long after its first byte.
        std::chrono::milliseconds head{2000};
        // Requests answered at once; more wait for a thread.
        std::size_t threads = 16;
    };

    explicit GuardedHttpServer(Limits limits);
    ~GuardedHttpServer() override;
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // bind_to_any_port with a backlog that takes a burst of connections: the library's own
    // holds five, and a client beyond it waits a second or more for its connection.
    int bind_to_any_local_port(const std::string& host);
    // Closes every connection that has no whole request, lets the requests that have come
    // whole be answered for a little while, closes their connections, and ends the request
    // loop (when it runs). New connections are closed as they come.
    void stop_all();
    // Whether a connection has begun a request that has not been answered yet.
    bool request_under_way();

private:
    struct Connection {
        int socket = -1;
        std::string bytes;  // of the next request, read ahead of the library
        std::chrono::steady_clock::time_point deadline;
    };

    // Called by the library with each accepted socket, on its accepting thread.
    bool process_and_close_socket(socket_t socket) override;

    // Lets the connection wait for the rest of its next request (the waiting thread's side).
    // Called with the mutex held.
    void park(Connection connection);
    // The waiting thread: reads what comes on waiting connections and hands on whole heads.
    void wait_for_heads();
    // A request thread: answers the requests whose heads have come.
    void answer_requests();
    // Answers the connection's requests while their heads are there.
    void serve(Connection connection);
    // Stops the waiting and the request threads; every connection is closed.
    void drain();
    void wake_waiting_thread();

    const Limits limits_;
    std::mutex drain_mutex_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::list<Connection> waiting_;  // connections without a whole head
    std::deque<Connection> ready_;   // whole heads without a thread
    std::set<int> answering_;        // sockets on request threads
    std::size_t idle_threads_ = 0;
    std::condition_variable ready_changed_;
    std::condition_variable settled_;  // a request thread has let a connection go
    std::vector<std::thread> threads_;
    int wake_fd_ = -1;
    std::thread waiting_thread_;
};

}  // namespace korvanell
