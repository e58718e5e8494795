#pragma once

// The print preview: the design drawn as SVG previews, a printable work sheet filled from the
// template of the resource folder `print`, and the local HTTP server that hands both to the
// user's browser and stores what the page posts.
//
// The command `Print` builds on prepare_print_preview and a PrintPreviewServer that it gets from
// the print server module (print_server_module.h), so that the program itself never links the
// HTTP library; the info window comes from the window module. Tools and tests use the server
// directly:
//
//     std::optional<PrintPreview> preview = prepare_print_preview(extension);
//     PrintPreviewServer server(preview->html, extension.get_korvanell_metadata(), preview->plan,
//                               preview->realistic_overview_svg, preview->realistic_color_block_svgs);
//     server.start();
//     if (server.wait_until_started()) open the browser on server.url();

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/threads/catalog.h"

namespace korvanell {

class KorvanellExtension;

// ---------------------------------------------------------------------------------------
// Previews and page

// Every element of the tree below `root` (itself included) loses its namespace, so that it is
// written with its local name alone; attributes and their prefixes stay. The root keeps (or
// gets) SVG as its default namespace, so that the written text still reads as SVG.
void strip_namespaces(host::Node root);

struct RenderedSvgs {
    std::string overview;
    std::vector<std::string> color_blocks;  // one per colour block, in plan order
};

// The plan drawn into a copy of the document (plain or realistic stitches, jumps drawn, no
// command symbols), the document's own drawing taken out: the top-level groups, paths,
// circles, ellipses, rectangles and texts go; definitions, metadata, the named view and other
// elements stay. The overview holds the whole stitch-plan layer, each block text the layer
// with only that block's group. The texts carry no XML declaration and write every character
// outside ASCII as a numeric character reference. The document's tree is left unchanged.
RenderedSvgs render_svgs(host::Document& document, const StitchPlan& plan, bool realistic);

// `format` applied to the calendar date with the usual strftime conversions; an empty format
// means "%Y/%m/%d".
std::string datetimeformat(const std::tm& date, std::string_view format = "%Y/%m/%d");

// Where the page's template and resources come from, and what the page is given besides the
// plan.
struct PrintPageSources {
    std::filesystem::path templates_dir;     // empty: `templates` of the resource folder `print`
    std::filesystem::path resources_dir;     // empty: `resources` of the resource folder `print`
    std::vector<std::string> languages;      // empty: the user's languages ("C" included)
    std::optional<std::tm> date;             // absent: today
    const ThreadCatalog* catalog = nullptr;  // the palette names; null: the process's catalogue
};

// The values the page template receives, as JSON (the test of what the page is given, and the
// data the template engine renders).
nlohmann::ordered_json print_template_values(const StitchPlan& plan, const std::string& svg_overview,
                                             const ThreadPalette* selected_palette,
                                             const PrintPageSources& sources = {});

// The filled page `index.html` of the templates folder. A missing template or an error in it
// throws std::runtime_error.
std::string render_html(const StitchPlan& plan, const std::string& svg_overview, const ThreadPalette* selected_palette,
                        const PrintPageSources& sources = {});

// Everything the print command computes before it starts the server.
struct PrintPreview {
    StitchPlan plan;                         // threads named, each block's plain preview in svg_preview
    const ThreadPalette* palette = nullptr;  // the palette that named the threads, if any
    std::string html;
    std::string realistic_overview_svg;
    std::vector<std::string> realistic_color_block_svgs;
};

// The selection cleared (the whole design is always printed), the elements' stitch plan with
// the document's lengths, the threads named, the previews drawn and the page filled. Nothing
// when there is nothing to embroider; the no-elements messages have then been written.
std::optional<PrintPreview> prepare_print_preview(KorvanellExtension& extension, const PrintPageSources& sources = {});

// ---------------------------------------------------------------------------------------
// Server

struct PrintServerOptions {
    // The watcher wakes at this interval, and stops the server once more than `idle_timeout`
    // has passed since the last request.
    std::chrono::milliseconds poll_interval{1000};
    std::chrono::milliseconds idle_timeout{3000};
    std::filesystem::path resources_dir;     // empty: `resources` of the resource folder `print`
    std::filesystem::path defaults_file;     // empty: print_settings.json in the per-user folder
    const ThreadCatalog* catalog = nullptr;  // null: the process's catalogue
};

// Largest request body taken (the page posts small JSON values); larger ones get 413.
inline constexpr std::size_t PRINT_SERVER_MAX_BODY = 1024 * 1024;

// The local HTTP server of the print preview. It listens on 127.0.0.1 at a port the system
// picks, answers only requests addressed to that host and port from its own origin (403
// otherwise), and runs the routes one request at a time. It stops when the page posts
// /shutdown, when it has had no request for `idle_timeout` after the first one (a printing
// start suspends that until the next request), or on stop().
//
// The metadata and the plan are changed on the request threads only while the server runs;
// the owner must leave them alone until it has stopped.
class PrintPreviewServer {
public:
    PrintPreviewServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                       std::string realistic_overview_svg, std::vector<std::string> realistic_color_block_svgs,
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

// ---------------------------------------------------------------------------------------
// Command

// The command `print`: the previews and page, the server started (from its module), the
// browser opened on it, and a small window kept open while the page is shown. When the window
// has gone the server has stopped, so the document, with what the page stored in its
// metadata, goes back to the host unchanged by anything later.
class Print : public KorvanellExtension {
public:
    void effect() override;
};

}  // namespace korvanell
