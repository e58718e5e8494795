/*
 * Turns debug calls into timed log lines and a tree of SVG elements held in memory. Logging must
 * be configured first, because the log file of the logger korvanell.debug decides whether there is
 * an SVG and where it goes. Drawing calls append their element where target_locked points, in the
 * innermost open group or the current layer, and saving writes the whole tree as text. One mutex
 * guards the tree, the open groups and the time of the last line; it is not recursive, so it is
 * released before calling a method that locks it.
 */
#include "lib/debug/debug.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "lib/debug/logging.h"
#include "lib/debug/utils.h"
#include "lib/svg/tags.h"
#include "lib/utils/exception_text.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

std::string debug_arg_text(const std::string& v) { return v; }
std::string debug_arg_text(std::string_view v) { return std::string(v); }
std::string debug_arg_text(const char* v) { return v ? std::string(v) : std::string("None"); }
std::string debug_arg_text(bool v) { return v ? "True" : "False"; }
std::string debug_arg_text(double v) { return toolkit::shortest_text(v); }

// Reads the message once from left to right, and each conversion takes the next argument: its text
// for %s and %r, its number for %d and %f. With the argument 3, "100%% of %d" gives "100% of 3".
// Arguments left over at the end are dropped.
std::string debug_format(std::string_view message, const std::vector<std::pair<std::string, double>>& args) {
    if (args.empty()) return std::string(message);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c != '%' || i + 1 >= message.size()) {
            out += c;
            continue;
        }
        const char spec = message[i + 1];
        if (spec == '%') {
            out += '%';
            ++i;
            continue;
        }
        // An unknown letter, or a conversion with no argument left, falls through to the plain
        // copy below and stays in the text: "%5d" comes out as "%5d" and uses up no argument.
        if ((spec == 's' || spec == 'r' || spec == 'd' || spec == 'f') && next < args.size()) {
            const auto& [text, number] = args[next++];
            if (spec == 'f') {
                out += toolkit::fixed_text(number, 6);
            } else if (spec == 'd') {
                char buf[32];
                // The number arrives as a double, so the cast cuts off decimals (2.9 prints as 2)
                // and integers are exact up to 2^53.
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(number));
                out += buf;
            } else {
                out += text;
            }
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Splits the magnitude into days, seconds and microseconds and puts the sign in front.
// 90,061,000,005 microseconds are one day, 3661 seconds and 5 microseconds, which gives "1 day,
// 1:01:01.000005".
std::string format_timedelta(std::chrono::microseconds duration) {
    long long us = duration.count();
    const bool negative = us < 0;
    if (negative) us = -us;
    const long long days = us / 86'400'000'000LL;
    us %= 86'400'000'000LL;
    const long long seconds = us / 1'000'000;
    const long long micros = us % 1'000'000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    std::string out;
    if (negative) out += "-";
    if (days) out += std::to_string(days) + (days == 1 ? " day, " : " days, ");
    out += buf;
    if (micros) {
        std::snprintf(buf, sizeof buf, ".%06lld", micros);
        out += buf;
    }
    return out;
}

namespace {

// Writes depth first, with attributes in the order they were added. Values are escaped here, so
// callers store them raw; tag and attribute names are written as they stand and must already be
// valid XML names.
void write_element(std::string& out, const DebugSvgElement& e) {
    out += "<" + e.tag;
    for (const auto& [k, v] : e.attributes) out += " " + k + "=\"" + toolkit::xml_escaped(v) + "\"";
    if (e.children.empty()) {
        out += "/>";
        return;
    }
    out += ">";
    for (const auto& c : e.children) write_element(out, c);
    out += "</" + e.tag + ">";
}

// The layers and labels use prefixed attributes such as inkscape:label, so the root has to declare
// the prefixes or an XML reader would reject the file.
DebugSvgElement new_svg_root() {
    DebugSvgElement root{"svg", {}, {}};
    const std::pair<const char*, std::string_view> namespaces[] = {{"svg", SVG_NS},
                                                                   {"xlink", XLINK_NS},
                                                                   {"inkscape", INKSCAPE_NS},
                                                                   {"sodipodi", SODIPODI_NS},
                                                                   {"korvanell", KORVANELL_NS}};
    for (const auto& [prefix, uri] : namespaces)
        root.attributes.emplace_back(std::string("xmlns:") + prefix, std::string(uri));
    return root;
}

std::string line_style(std::string_view color) {
    return "stroke: " + std::string(color.empty() ? "#000000" : color) + "; stroke-width: 0.3; fill: none;";
}

std::string coordinate(Point p) { return toolkit::shortest_text(p.x) + "," + toolkit::shortest_text(p.y); }

}  // namespace

void Debug::enable() {
    const Logger logger = get_logger("korvanell.debug");
    std::optional<fs::path> file;
    if (auto handler_file = logger.first_handler_file()) {
        fs::path svg = *handler_file;
        svg.replace_extension(".svg");
        std::error_code ec;
        // An SVG left by an earlier run is removed even when the level check below keeps the
        // facility off. The error code keeps a failed removal from throwing.
        fs::remove(svg, ec);
        file = svg;
    }
    if (file && logger.is_enabled_for(LogLevel::Info)) {
        {
            // The lock ends with this block because raw_log below takes the same mutex.
            std::lock_guard lock(mutex_);
            svg_file_ = file;
            svg_ = new_svg_root();
            current_layer_.reset();
            open_groups_.clear();
        }
        enabled_ = true;
        raw_log("Logging enabled with svg file: " + file->string());
    } else {
        get_logger("korvanell").info("No handlers in logger, cannot enable logging and svg file creation");
    }
}

// The flag drops first, so new gated calls return early while the state is being cleared.
void Debug::reset() {
    enabled_ = false;
    std::lock_guard lock(mutex_);
    last_log_time_.reset();
    svg_file_.reset();
    svg_ = {};
    current_layer_.reset();
    open_groups_.clear();
}

void Debug::raw_log(std::string_view message) {
    get_logger("korvanell.debug").info(message);
    std::lock_guard lock(mutex_);
    // The time is taken after the line is written, so the next "(+...)" does not count the
    // writing. It is also updated when the logger drops the line.
    last_log_time_ = std::chrono::steady_clock::now();
}

// Puts the time since the previous line in front, whichever thread wrote that one: 1500
// microseconds give "(+0:00:00.001500) ". The first line after a reset has no prefix.
void Debug::log_text(const std::string& message) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        if (last_log_time_) {
            const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                     *last_log_time_);
            line = "(+" + format_timedelta(since) + ") ";
        }
    }
    raw_log(line + message);
}

void Debug::leave(const std::string& name, std::chrono::steady_clock::time_point start) noexcept {
    // Measured before the text is built, so that work is not counted.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Runs in a destructor: a line that finds no memory is left out.
    try {
        raw_log("leaving " + name + "(), duration = " + toolkit::fixed_text(seconds, 6));
    } catch (...) {}
}

// Whether to log is settled here once: a scope begun while the facility is off keeps a null
// pointer and stays silent at its end, even if debugging is switched on meanwhile. The start time
// is taken before the "begin" line, so writing that line counts towards the duration.
Debug::TimeScope::TimeScope(Debug& d, std::string label)
    : debug_(d.enabled() ? &d : nullptr), label_(std::move(label)), start_(std::chrono::steady_clock::now()) {
    if (debug_) debug_->raw_log("begin " + label_);
}

Debug::TimeScope::~TimeScope() {
    if (!debug_) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The line is built in memory that may not be there: it is left out then.
    try {
        debug_->raw_log("completed " + label_ + ", duration = " + toolkit::shortest_text(seconds));
    } catch (...) {}
}

void Debug::log_exception() {
    if (!enabled()) return;
    raw_log(describe_exception(std::current_exception()));
}

// Finds the element that receives the next child; the caller must hold mutex_. Places are kept as
// child indices because a growing children vector moves its elements and would leave pointers
// dangling: {0, 2} means the third child of the root's first child. For the same reason the
// returned reference must not be kept past a later insertion.
DebugSvgElement& Debug::target_locked() {
    auto follow = [this](const std::vector<size_t>& path) -> DebugSvgElement& {
        DebugSvgElement* e = &svg_;
        for (size_t i : path) e = &e->children[i];
        return *e;
    };
    if (!open_groups_.empty()) return follow(open_groups_.back());
    // Drawing without a layer creates one on first need, so callers need not call add_layer.
    if (!current_layer_) {
        svg_.children.push_back(
            {"g", {{"inkscape:groupmode", "layer"}, {"inkscape:label", "Debug"}, {"style", "display: none"}}, {}});
        current_layer_ = std::vector<size_t>{svg_.children.size() - 1};
    }
    return follow(*current_layer_);
}

void Debug::add_layer(std::string_view name) {
    if (!enabled()) return;
    std::lock_guard lock(mutex_);
    svg_.children.push_back(
        {"g",
         {{"inkscape:groupmode", "layer"}, {"inkscape:label", std::string(name)}, {"style", "display: none"}},
         {}});
    current_layer_ = std::vector<size_t>{svg_.children.size() - 1};
    // The open groups lie inside the former layer; keeping their paths would send new elements
    // there instead of into the new layer.
    open_groups_.clear();
}

// The new group's path is its parent's path plus its own index: as third child of layer {0} it
// gets {0, 2}.
void Debug::open_group(std::string_view name) {
    if (!enabled()) return;
    std::lock_guard lock(mutex_);
    std::vector<size_t> path = open_groups_.empty() ? std::vector<size_t>{} : open_groups_.back();
    if (open_groups_.empty()) {
        // Called for its side effect, so that current_layer_ has a value to dereference on the
        // next line.
        target_locked();  // makes sure a layer exists
        path = *current_layer_;
    }
    DebugSvgElement& parent = target_locked();
    parent.children.push_back({"g", {{"inkscape:label", std::string(name)}}, {}});
    path.push_back(parent.children.size() - 1);
    open_groups_.push_back(std::move(path));
}

void Debug::close_group() {
    if (!enabled()) return;
    std::lock_guard lock(mutex_);
    // A close without an open group does nothing; the layer stays current.
    if (!open_groups_.empty()) open_groups_.pop_back();
}

void Debug::log_svg_element(DebugSvgElement element) {
    if (!enabled()) return;
    std::lock_guard lock(mutex_);
    target_locked().children.push_back(std::move(element));
}

// Puts the lines into one path element. "M" starts each line anew, so separate lines are not
// joined, and an empty line adds nothing.
void Debug::add_lines_path(const std::vector<DebugLineString>& lines, std::string_view name, std::string_view color) {
    std::string d;
    for (const auto& line : lines) {
        for (size_t i = 0; i < line.size(); ++i) {
            if (!d.empty()) d += " ";
            d += (i == 0 ? "M " : "L ") + coordinate(line[i]);
        }
    }
    DebugSvgElement path{"path", {{"style", line_style(color)}, {"d", d}}, {}};
    if (!name.empty()) path.attributes.emplace_back("inkscape:label", std::string(name));
    log_svg_element(std::move(path));
}

void Debug::add_graph_path(const std::vector<std::pair<Point, Point>>& edges, std::string_view name,
                           std::string_view color) {
    std::string d;
    for (const auto& [a, b] : edges) {
        if (!d.empty()) d += " ";
        // SVG reads a second coordinate pair after "M" as a line to that point, so no "L" is
        // needed.
        d += "M" + coordinate(a) + " " + coordinate(b);
    }
    DebugSvgElement path{"path", {{"style", line_style(color)}, {"d", d}}, {}};
    if (!name.empty()) path.attributes.emplace_back("inkscape:label", std::string(name));
    log_svg_element(std::move(path));
}

void Debug::log_line(Point start, Point end, std::string_view name, std::string_view color) {
    // Checked here as well as in log_svg_element to spare building the texts while the facility is
    // off.
    if (!enabled()) return;
    DebugSvgElement path{"path",
                         {{"style", line_style(color)}, {"d", "M" + coordinate(start) + " " + coordinate(end)}},
                         {}};
    if (!name.empty()) path.attributes.emplace_back("inkscape:label", std::string(name));
    log_svg_element(std::move(path));
}

void Debug::log_point(Point point, std::string_view, std::string_view) {
    if (!enabled()) return;
    log_svg_element({"circle",
                     {{"cx", toolkit::shortest_text(point.x)},
                      {"cy", toolkit::shortest_text(point.y)},
                      {"r", "1"},
                      {"style", "fill: #000000"}},
                     {}});
}

std::optional<fs::path> Debug::svg_file() const {
    std::lock_guard lock(mutex_);
    return svg_file_;
}

std::string Debug::svg_text() const {
    // Held while the text is built, so that another thread cannot change the tree halfway through.
    std::lock_guard lock(mutex_);
    std::string out;
    write_element(out, svg_);
    return out;
}

// Takes no lock of its own, since svg_file, raw_log and svg_text each lock for themselves. An
// existing file is overwritten.
void Debug::save_svg() {
    const auto file = svg_file();
    if (enabled() && file) {
        raw_log("Writing svg file: " + file->string());
        std::ofstream out(*file, std::ios::binary | std::ios::trunc);
        out << svg_text();
    } else {
        get_logger("korvanell")
            .info("Saving debug svg file is disabled (svg file: " + (file ? file->string() : std::string("None")) +
                  ")");
    }
}

Debug& debug() {
    static Debug d;
    return d;
}

bool sew_stack_enabled() {
    // Runs on the first call; later changes to the file have no effect until the program restarts.
    // A missing key counts as false, and a read error is logged and counts as false too, so
    // callers see no exception from it.
    static const bool enabled = [] {
        try {
            return get_ini()["DEBUG"]["enable_sew_stack"].value_or(false);
        } catch (const std::exception& e) {
            get_logger("korvanell")
                .warning(std::string("cannot read DEBUG.toml of the installation folder: ") + e.what());
            return false;
        }
    }();
    return enabled;
}

}  // namespace korvanell
