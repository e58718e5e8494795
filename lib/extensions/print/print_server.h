#pragma once

// The local HTTP server of the print preview, which hands the page and the design's previews to
// the user's browser and stores what the page posts. Only the print server module and tools link
// it; the print command reaches it through print_server_loader.h.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/metadata.h"
#include "lib/stitch_plan/realistic_raster.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/threads/catalog.h"

namespace korvanell {

struct PrintServerOptions {
    // The watcher wakes at this interval, and stops the server once more than `idle_timeout`
    // has passed since the last request.
    std::chrono::milliseconds poll_interval{1000};
    std::chrono::milliseconds idle_timeout{3000};
    // The clock of that count; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // A connection on which no request begins for `connection_idle_timeout` is closed, and so
    // is one whose request's head has not come whole `head_timeout` after its first byte, or
    // whose body has not come whole `body_timeout` after its head.
    std::chrono::milliseconds connection_idle_timeout{5000};
    std::chrono::milliseconds head_timeout{2000};
    std::chrono::milliseconds body_timeout{2000};
    std::filesystem::path resources_dir;     // empty: `resources` of the resource folder `print`
    std::filesystem::path defaults_file;     // empty: print_settings.json in the per-user folder
    const ThreadCatalog* catalog = nullptr;  // null: the process's catalogue
};

// Largest request body taken (the page posts small JSON values); larger ones get 413.
inline constexpr std::size_t PRINT_SERVER_MAX_BODY = 1024 * 1024;

// The local HTTP server of the print preview. It listens on 127.0.0.1 at a port the system
// picks, answers only requests addressed to that host and port from its own origin (403
// otherwise), and runs the routes one request at a time. It stops when the page posts
// /shutdown, when no request has come or been under way for `idle_timeout` after the first
// one (a printing start suspends that until the next request), or on stop(). A request is
// under way from the first byte of its head until it is answered, but one that begins after
// the idle time has run out does not hold the server up; connections that send nothing, or a
// head or a body too slowly, are closed (see GuardedHttpServer), and a stop does not wait for
// slow clients.
//
// The metadata and the plan are changed on the request threads only while the server runs;
// the owner must leave them alone until it has stopped.
//
// The realistic pictures may still be being drawn when the server starts: their requests wait
// for them (and keep the server alive meanwhile) without holding up the others.
class PrintPreviewServer {
public:
    PrintPreviewServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                       std::shared_future<RealisticPictures> realistic, PrintServerOptions options = {});
    PrintPreviewServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                       std::string realistic_overview_png, std::vector<std::string> realistic_color_block_pngs,
                       PrintServerOptions options = {});
    // Stops the server and ends its threads.
    ~PrintPreviewServer();
    PrintPreviewServer(const PrintPreviewServer&) = delete;
    PrintPreviewServer& operator=(const PrintPreviewServer&) = delete;

    // Starts the server's thread (once; later calls do nothing).
    void start();
    // Set once the server listens; host() and port() are known from then on.
    bool started() const { return started_.load(); }
    // While the server's thread runs: from start() until its request loop has ended (or it
    // could not listen).
    bool is_alive() const { return alive_.load(); }
    // Blocks until the server listens (true) or its thread has ended without (false).
    bool wait_until_started();
    // Blocks until the server's thread has ended.
    void wait();
    // Shuts the request loop down and returns once it has ended. Safe from any thread, also
    // from several at once and again after the server has stopped.
    void stop();

    // Whether the idle rule stops the server now: a request has come, no printing has started
    // since, the last ended more than `idle_timeout` ago, and none is under way but those
    // begun after that.
    bool idle_expired() const;
    // Whether a connection has begun a request that has not been answered yet.
    bool request_under_way() const;

    const std::string& host() const { return host_; }
    int port() const { return port_.load(); }
    // "http://127.0.0.1:<port>/"
    std::string url() const;

    // The number of the colour block in "/realistic/block<N>"; nothing for text that is not a
    // whole number below the number of blocks.
    static std::optional<std::size_t> parse_block_index(std::string_view digits, std::size_t count);
    // True when the text is an XML name without a colon, and so a possible metadata key.
    static bool is_ncname(std::string_view text);
    // True when the file lies inside the folder, links resolved; `relative` is the part of
    // the request path after "/resources/", already decoded.
    static std::optional<std::filesystem::path> resolve_resource(const std::filesystem::path& folder,
                                                                 std::string_view relative);

private:
    struct Impl;

    void run();
    void watch();
    // Milliseconds of the idle count's clock.
    long long now_ms() const;

    std::string host_ = "127.0.0.1";
    std::atomic<int> port_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> alive_{false};
    std::atomic<bool> shutting_down_{false};
    // Milliseconds of the steady clock at the last request; 0 when there is none to count from.
    std::atomic<long long> last_request_time_{0};
    // Between /printing/start and /printing/end the print dialog is open and the page sends
    // nothing; a ping that was already on its way must not start the idle clock again.
    std::atomic<bool> printing_{false};

    std::unique_ptr<Impl> impl_;

    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool thread_started_ = false;
    bool loop_ended_ = true;
    bool stop_requested_ = false;
    bool closing_ = false;  // the destructor runs: the watcher ends

    std::mutex stop_mutex_;
    std::thread server_thread_;
    std::thread watcher_thread_;
};

}  // namespace korvanell
