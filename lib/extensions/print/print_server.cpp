#include "lib/extensions/print/print_server.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include <httplib.h>

#include "host/errors.h"
#include "host/json.h"
#include "lib/debug/debug.h"
#include "lib/extensions/print/http_connections.h"
#include "lib/i18n.h"
#include "lib/utils/paths.h"
#include "toolkit/text.h"

// The print preview's HTTP server. It sits apart from the page and the command so that only
// the print server module (print_server_module.h) carries the HTTP library.

namespace korvanell {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
// ---------------------------------------------------------------------------------------
// Server

namespace {

constexpr long long NO_REQUEST = std::numeric_limits<long long>::min();

// Milliseconds of the clock; empty: the steady clock.
long long clock_ms(const std::function<std::chrono::steady_clock::time_point()>& clock) {
    const auto now = clock ? clock() : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

// A route's failure that the client caused: its status and a short reason.
struct ClientError : std::runtime_error {
    ClientError(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

constexpr const char* HTML = "text/html; charset=utf-8";
constexpr const char* JSON_TYPE = "application/json";
constexpr const char* SVG_TYPE = "image/svg+xml";
constexpr const char* PNG_TYPE = "image/png";

// The page runs only its own script; the pictures run none at all.
constexpr const char* PAGE_POLICY =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* PICTURE_POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; sandbox";

std::string content_type_of(const fs::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".html", HTML},
        {".svg", SVG_TYPE},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".json", JSON_TYPE},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::string extension = toolkit::lower(file.extension().string());
    for (const auto& [ext, type] : types)
        if (extension == ext) return type;
    return "application/octet-stream";
}

json parse_body(const httplib::Request& request) {
    try {
        return host::json_loads(request.body);
    } catch (const std::exception&) {
        throw ClientError(400, "the request body is not JSON");
    }
}

// The member of a JSON object; a body without it is a failure of the route.
const json& member(const json& body, const char* name) {
    if (!body.is_object() || !body.contains(name))
        throw std::runtime_error(std::string("the request body has no member \"") + name + "\"");
    return body[name];
}

// The JSON of the print defaults file; an empty mapping when it is missing, unreadable or no
// JSON.
json read_defaults(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return json::object();
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return host::json_loads(text.str());
    } catch (const std::exception&) {
        return json::object();
    }
}

// Replaces the file's content whole: written beside it first and then renamed over it, so that a
// failed write leaves the old defaults in place.
void write_defaults(const fs::path& file, const json& value) {
    const std::string text = host::json_dumps(value);
    static std::atomic<unsigned> counter{0};
    const fs::path temp = file.parent_path() / (file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw std::runtime_error("cannot replace " + file.string() + ": " + ec.message());
    }
}

bool is_name_start_char(char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(char32_t c) {
    return is_name_start_char(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool PrintPreviewServer::is_ncname(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        const std::optional<char32_t> c = toolkit::next_utf8(text, i);
        if (!c || !(first ? is_name_start_char(*c) : is_name_char(*c))) return false;
        first = false;
    }
    return true;
}

std::optional<std::size_t> PrintPreviewServer::parse_block_index(std::string_view digits, std::size_t count) {
    if (digits.empty()) return std::nullopt;
    std::size_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Past the last block the rest of the digits cannot bring it back.
        if (value >= count) return std::nullopt;
    }
    return value;
}

std::optional<fs::path> PrintPreviewServer::resolve_resource(const fs::path& folder, std::string_view relative) {
    if (relative.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    const fs::path base = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    const fs::path relative_path{std::string(relative)};
    if (relative_path.is_absolute()) return std::nullopt;
    const fs::path file = fs::weakly_canonical(base / relative_path, ec);
    if (ec) return std::nullopt;
    // Inside means: the folder's components are a proper prefix of the file's.
    auto [b, f] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (b != base.end() || f == file.end()) return std::nullopt;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

struct PrintPreviewServer::Impl {
    std::string html;
    KorvanellMetadata metadata;
    StitchPlan& plan;
    std::shared_future<RealisticPictures> realistic;
    PrintServerOptions options;
    fs::path resources_dir;
    fs::path defaults_file;

    GuardedHttpServer http;
    // The routes change the document and the plan: one request at a time.
    std::mutex route_mutex;
    // The requests between their arrival (the hook before routing) and their answer (the
    // logger), by address: the framework also answers requests that never reach the hook.
    std::mutex in_progress_mutex;
    std::set<const httplib::Request*> in_progress;

    Impl(std::string html, KorvanellMetadata metadata, StitchPlan& plan,
         std::shared_future<RealisticPictures> realistic, PrintServerOptions options)
        : html(std::move(html)),
          metadata(std::move(metadata)),
          plan(plan),
          realistic(std::move(realistic)),
          options(std::move(options)),
          http(GuardedHttpServer::Limits{.idle = this->options.connection_idle_timeout,
                                         .head = this->options.head_timeout,
                                         .body = this->options.body_timeout,
                                         .clock = [clock = this->options.clock] { return clock_ms(clock); }}) {
        resources_dir =
            this->options.resources_dir.empty() ? get_resource_dir("print") / "resources" : this->options.resources_dir;
    }

    const ThreadCatalog& catalog() const { return options.catalog ? *options.catalog : thread_catalog(); }

    void begin_request(const httplib::Request& request) {
        std::lock_guard lock(in_progress_mutex);
        in_progress.insert(&request);
    }
    // Whether the request was counted when it arrived.
    bool counted(const httplib::Request& request) {
        std::lock_guard lock(in_progress_mutex);
        return in_progress.contains(&request);
    }
    void end_request(const httplib::Request& request) {
        std::lock_guard lock(in_progress_mutex);
        in_progress.erase(&request);
    }
    // A request that has not come whole counts only when it began by `begun_by`.
    bool busy(long long begun_by = std::numeric_limits<long long>::max()) {
        {
            std::lock_guard lock(in_progress_mutex);
            if (!in_progress.empty()) return true;
        }
        return http.request_under_way(begun_by);
    }

    fs::path defaults_path() {
        if (!options.defaults_file.empty()) return options.defaults_file;
        return get_user_dir("print_settings.json");
    }

    void handle(PrintPreviewServer& server, const httplib::Request& request, httplib::Response& response);
};

void PrintPreviewServer::Impl::handle(PrintPreviewServer& server, const httplib::Request& request,
                                      httplib::Response& response) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const auto reply = [&response](std::string text, const char* type = HTML) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(std::move(text), type);
    };
    const auto wrong_method = [&response] {
        response.status = 405;
        response.set_content("Method Not Allowed", "text/plain; charset=utf-8");
    };
    constexpr std::string_view SETTINGS = "/settings/";
    constexpr std::string_view RESOURCES = "/resources/";
    constexpr std::string_view BLOCK = "/realistic/block";

    if (path == "/") {
        if (!get) return wrong_method();
        response.set_header("Content-Security-Policy", PAGE_POLICY);
        return reply(html);
    }
    if (path == "/shutdown") {
        if (!post) return wrong_method();
        server.shutting_down_ = true;
        return reply(_("Closing...") + "<br/><br/>" + _("It is safe to close this window now."));
    }
    if (path == "/ping") {
        if (!get) return wrong_method();
        KORVANELL_DEBUG(log, "got a ping");
        return reply("pong");
    }
    if (path.starts_with(RESOURCES)) {
        if (!get) return wrong_method();
        std::optional<fs::path> file = resolve_resource(resources_dir, std::string_view(path).substr(RESOURCES.size()));
        std::string bytes;
        if (file) {
            std::ifstream in(*file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (!in.bad())
                bytes = text.str();
            else
                file.reset();
        }
        if (!file) {
            response.status = 404;
            response.set_content("Not Found", "text/plain; charset=utf-8");
            return;
        }
        response.set_header("Cache-Control", "max-age=1");
        response.set_content(std::move(bytes), content_type_of(*file));
        return;
    }
    if (path.starts_with(SETTINGS)) {
        const std::string key = path.substr(SETTINGS.size());
        if (!get && !post) return wrong_method();
        if (!is_ncname(key)) throw ClientError(400, "not a settings key");
        if (post) {
            const json body = parse_body(request);
            metadata.set(key, member(body, "value"));
            return reply("OK");
        }
        return reply(host::json_dumps(metadata.peek(key).value_or(json())), JSON_TYPE);
    }
    if (path == "/settings") {
        if (!get) return wrong_method();
        json settings = read_defaults(defaults_path());
        if (!settings.is_object()) throw std::runtime_error("the print defaults are no JSON object");
        const json items = metadata.to_json();
        for (const auto& [key, value] : items.items()) settings[key] = value;
        return reply(host::json_dumps(settings), JSON_TYPE);
    }
    if (path == "/defaults") {
        if (!post) return wrong_method();
        const json body = parse_body(request);
        write_defaults(defaults_path(), member(body, "value"));
        return reply("OK");
    }
    if (path == "/palette") {
        if (!post) return wrong_method();
        const json body = parse_body(request);
        const json& name = member(body, "name");
        if (!name.is_string()) throw std::runtime_error("the palette name is no text");
        const ThreadPalette* palette = catalog().get_palette_by_name(name.get<std::string>());
        if (!palette) throw std::runtime_error("no palette of that name");
        ThreadCatalog::apply_palette(plan.block_colors(), *palette);
        for (const std::string& key : metadata.keys())
            if (key.starts_with("color-") || key.starts_with("thread-")) metadata.erase(key);
        metadata.set("thread-palette", name);
        return reply("OK");
    }
    if (path == "/threads") {
        if (!get) return wrong_method();
        json threads = json::array();
        for (const ColorBlock& block : plan) {
            const auto text = [](const ThreadColor::Text& t) { return t ? json(*t) : json(nullptr); };
            if (!block.color) {
                threads.push_back(
                    json{{"hex", nullptr}, {"name", nullptr}, {"manufacturer", nullptr}, {"number", nullptr}});
                continue;
            }
            threads.push_back(json{{"hex", block.color->hex_digits()},
                                   {"name", text(block.color->name)},
                                   {"manufacturer", text(block.color->manufacturer)},
                                   {"number", text(block.color->number)}});
        }
        return reply(host::json_dumps(threads), JSON_TYPE);
    }
    if (path == "/realistic/overview") {
        if (!get) return wrong_method();
        response.set_header("Content-Security-Policy", PICTURE_POLICY);
        return reply(realistic.get().overview, PNG_TYPE);
    }
    if (path.starts_with(BLOCK) && path.size() > BLOCK.size() &&
        std::all_of(path.begin() + static_cast<std::ptrdiff_t>(BLOCK.size()), path.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        if (!get) return wrong_method();
        const std::vector<std::string>& pngs = realistic.get().color_blocks;
        const std::optional<std::size_t> index =
            parse_block_index(std::string_view(path).substr(BLOCK.size()), pngs.size());
        if (!index) throw std::out_of_range("no colour block of that number");
        response.set_header("Content-Security-Policy", PICTURE_POLICY);
        return reply(pngs[*index], PNG_TYPE);
    }
    // Posts, so that another site's page cannot keep the server up: a browser names the page
    // that posts (the Origin that the hook checks), but not one that only loads a picture.
    if (path == "/printing/start") {
        if (!post) return wrong_method();
        // The print dialog may stay open as long as the user likes.
        server.printing_ = true;
        server.last_request_time_ = NO_REQUEST;
        return reply("OK");
    }
    if (path == "/printing/end") {
        if (!post) return wrong_method();
        server.printing_ = false;
        server.last_request_time_ = server.now_ms();
        return reply("OK");
    }
    response.status = 404;
    response.set_content("Not Found", "text/plain; charset=utf-8");
}

namespace {

std::shared_future<RealisticPictures> ready_pictures(std::string overview, std::vector<std::string> blocks) {
    std::promise<RealisticPictures> pictures;
    pictures.set_value({std::move(overview), std::move(blocks)});
    return pictures.get_future().share();
}

}  // namespace

PrintPreviewServer::PrintPreviewServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                       std::string realistic_overview_png,
                                       std::vector<std::string> realistic_color_block_pngs, PrintServerOptions options)
    : PrintPreviewServer(std::move(html), std::move(metadata), stitch_plan,
                         ready_pictures(std::move(realistic_overview_png), std::move(realistic_color_block_pngs)),
                         std::move(options)) {}

PrintPreviewServer::PrintPreviewServer(std::string html, KorvanellMetadata metadata, StitchPlan& stitch_plan,
                                       std::shared_future<RealisticPictures> realistic, PrintServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(html), std::move(metadata), stitch_plan, std::move(realistic),
                                   std::move(options))) {
    last_request_time_ = NO_REQUEST;
    httplib::Server& http = impl_->http;
    http.set_payload_max_length(PRINT_SERVER_MAX_BODY);

    const auto route = [this](const httplib::Request& request, httplib::Response& response) {
        // A request for a realistic picture that is still being drawn waits for it before it
        // takes the routes, so that the page and its other requests are answered meanwhile.
        // It stays counted as in progress all the while: the idle timer cannot stop the server.
        if (request.path.starts_with("/realistic/") && impl_->realistic.valid()) impl_->realistic.wait();
        std::lock_guard lock(impl_->route_mutex);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        try {
            impl_->handle(*this, request, response);
        } catch (const ClientError& e) {
            response.status = e.status;
            response.set_content(e.what(), "text/plain; charset=utf-8");
        }
    };

    // Before any route: requests not meant for this server change nothing, not even the idle
    // count (a page of another site, or a name that was made to resolve to this machine).
    http.set_pre_routing_handler([this, route](const httplib::Request& request, httplib::Response& response) {
        const std::string port = std::to_string(port_.load());
        const std::string host = request.get_header_value("Host");
        const bool own_host = host == "127.0.0.1:" + port || host == "localhost:" + port;
        bool own_origin = true;
        if (request.has_header("Origin")) {
            const std::string origin = request.get_header_value("Origin");
            own_origin = origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
        }
        if (!own_host || !own_origin) {
            response.status = 403;
            response.set_content("Forbidden", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        last_request_time_ = now_ms();
        // Until it is answered, the request keeps the server alive (a slow body, a slow route).
        impl_->begin_request(request);
        // A request without length or chunking has no body: it is answered at once, as with an
        // empty body (the framework would otherwise take what follows for one).
        const bool may_carry_body = request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
                                    request.method == "DELETE";
        if (may_carry_body && request.has_header("Transfer-Encoding")) {
            // The page's bodies come with their length, which bounds what the connections read
            // ahead; a body in chunks is not read.
            response.status = 411;
            response.set_content("Length Required", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (may_carry_body && !request.has_header("Content-Length")) {
            route(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Called once the answer is written: the idle count starts from the end of the request.
    http.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        // The count restarts before the request stops counting as under way, so that whoever
        // sees it answered sees the count restarted.
        if (!impl_->counted(request)) return;
        long long last = last_request_time_.load();
        if (last != NO_REQUEST) last_request_time_.compare_exchange_strong(last, now_ms());
        impl_->end_request(request);
    });

    http.Get(".*", route);
    http.Post(".*", route);
    http.Put(".*", route);
    http.Patch(".*", route);
    http.Delete(".*", route);
    http.Options(".*", route);
    http.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown failure";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {}
            KORVANELL_DEBUG(log, "print server: %s failed: %s", request.path, what);
            response.status = 500;
            response.set_content("Internal Server Error", "text/plain; charset=utf-8");
        });

    watcher_thread_ = std::thread([this] { watch(); });
}

PrintPreviewServer::~PrintPreviewServer() {
    stop();
    {
        std::lock_guard lock(state_mutex_);
        closing_ = true;
    }
    state_changed_.notify_all();
    if (watcher_thread_.joinable()) watcher_thread_.join();
    if (server_thread_.joinable()) server_thread_.join();
}

std::string PrintPreviewServer::url() const { return "http://" + host_ + ":" + std::to_string(port()) + "/"; }

void PrintPreviewServer::start() {
    {
        std::lock_guard lock(state_mutex_);
        if (thread_started_) return;
        thread_started_ = true;
        loop_ended_ = false;
    }
    alive_ = true;
    server_thread_ = std::thread([this] { run(); });
}

void PrintPreviewServer::run() {
    GuardedHttpServer& http = impl_->http;
    // The socket is bound here and listened on as it is: no other program can take the port
    // between a look-up and the listen.
    const int port = http.bind_to_any_local_port(host_);
    bool stop_requested = false;
    {
        std::lock_guard lock(state_mutex_);
        stop_requested = stop_requested_ || closing_;
    }
    if (port > 0 && !stop_requested) {
        port_ = port;
        std::thread loop([&http] { http.listen_after_bind(); });
        started_ = true;
        state_changed_.notify_all();
        loop.join();
    }
    {
        std::lock_guard lock(state_mutex_);
        loop_ended_ = true;
    }
    alive_ = false;
    state_changed_.notify_all();
}

bool PrintPreviewServer::wait_until_started() {
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return started_.load() || !thread_started_ || loop_ended_; });
    return started_.load();
}

void PrintPreviewServer::wait() {
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return loop_ended_; });
}

void PrintPreviewServer::stop() {
    std::lock_guard serial(stop_mutex_);
    std::unique_lock lock(state_mutex_);
    stop_requested_ = true;
    // The request loop may be just about to start listening: wait for it to run, stop it once,
    // and wait until it has ended.
    bool sent = false;
    while (!loop_ended_) {
        if (!sent && impl_->http.is_running()) {
            lock.unlock();
            impl_->http.stop_all();
            sent = true;
            lock.lock();
        }
        state_changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return loop_ended_; });
    }
}

long long PrintPreviewServer::now_ms() const { return clock_ms(impl_->options.clock); }

bool PrintPreviewServer::idle_expired() const {
    const long long last = last_request_time_.load();
    if (printing_ || last == NO_REQUEST) return false;
    const long long idle_end = last + impl_->options.idle_timeout.count();
    // A request on its way that began while the page could still be there holds the server
    // until it is answered or cut off; one begun after the idle time ran out does not, so that
    // clients that keep sending do not keep up a server whose page has gone.
    return now_ms() > idle_end && !impl_->busy(idle_end);
}

bool PrintPreviewServer::request_under_way() const { return impl_->busy(); }

void PrintPreviewServer::watch() {
    try {
        for (;;) {
            {
                std::unique_lock lock(state_mutex_);
                if (state_changed_.wait_for(lock, impl_->options.poll_interval, [this] { return closing_; })) return;
            }
            if (shutting_down_) {
                KORVANELL_DEBUG(log, "watcher thread: shutting down");
                stop();
                return;
            }
            if (idle_expired()) {
                KORVANELL_DEBUG(log, "watcher thread: timed out, stopping");
                stop();
                return;
            }
        }
    } catch (const std::exception& e) {
        KORVANELL_DEBUG(log, std::string("exception in watcher ") + e.what());
    }
}

}  // namespace korvanell
