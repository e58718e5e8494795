#pragma once

// The debug facility for stitch-algorithm developers: timed log lines, timing of functions
// and blocks, and a debug SVG that collects geometry. While it is off (always in the
// installed program) every gated operation returns at once without evaluating its
// arguments: pass costly values as callables, or use the macro, which skips the whole call.
//
//   korvanell::debug().log("rows: %s", [&] { return count_rows(); });   // lambda runs only when on
//   KORVANELL_DEBUG(log_line_strings, [&] { return to_debug_lines(rows); }, "rows");
//   auto t = korvanell::debug().time_this("tatami");                        // logs begin/completed

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;
using DebugLineString = std::vector<Point>;

// An argument given as a callable is computed here, anything else is passed through.
template <class T>
decltype(auto) resolve_deferred(T&& value) {
    if constexpr (std::is_invocable_v<T&>) {
        return std::forward<T>(value)();
    } else {
        return std::forward<T>(value);
    }
}

// Text of one printf-style argument.
std::string debug_arg_text(const std::string& v);
std::string debug_arg_text(std::string_view v);
std::string debug_arg_text(const char* v);
std::string debug_arg_text(bool v);
std::string debug_arg_text(double v);
template <class T>
requires std::is_integral_v<T> std::string debug_arg_text(T v) { return std::to_string(v); }

// printf-style formatting with "%s", "%d", "%f" (six decimals), "%r" and "%%"; a message
// without arguments is returned unchanged.
std::string debug_format(std::string_view message, const std::vector<std::pair<std::string, double>>& args);

// "H:MM:SS" with ".ffffff" when there are microseconds ("1 day, 0:00:01" past a day).
std::string format_timedelta(std::chrono::microseconds duration);

// An element of the debug SVG.
struct DebugSvgElement {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<DebugSvgElement> children;
};

class Debug {
public:
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // Switches the facility on when the logger "korvanell.debug" writes a file at INFO
    // level; the debug SVG then goes beside that file with the extension ".svg".
    void enable();
    // For tests: off, no SVG, no previous line.
    void reset();

    template <class... Args>
    void log(std::string_view message, Args&&... args) {
        if (!enabled()) return;
        std::vector<std::pair<std::string, double>> texts;
        (texts.push_back(arg_pair(resolve_deferred(std::forward<Args>(args)))), ...);
        log_text(debug_format(message, texts));
    }

    // Not gated: writes at INFO to "korvanell.debug" (the logger's level decides).
    void raw_log(std::string_view message);

    // Runs `f`, logging "entering NAME()" and "leaving NAME(), duration = S" when on.
    template <class F>
    decltype(auto) time(std::string_view name, F&& f) {
        if (!enabled()) return std::forward<F>(f)();
        raw_log("entering " + std::string(name) + "()");
        const auto start = std::chrono::steady_clock::now();
        struct Leave {
            Debug& d;
            std::string name;
            std::chrono::steady_clock::time_point start;
            ~Leave() { d.leave(name, start); }
        } leave{*this, std::string(name), start};
        return std::forward<F>(f)();
    }

    class TimeScope {
    public:
        TimeScope(Debug& d, std::string label);
        ~TimeScope();
        TimeScope(const TimeScope&) = delete;
        TimeScope& operator=(const TimeScope&) = delete;

    private:
        Debug* debug_;
        std::string label_;
        std::chrono::steady_clock::time_point start_;
    };
    // "begin LABEL" now and "completed LABEL, duration = S" when the scope ends.
    TimeScope time_this(std::string label = "code block") { return TimeScope(*this, std::move(label)); }

    // Call inside a catch block: writes the description of the failure being handled.
    void log_exception();
    // Runs `f`; a failure passing through is logged and rethrown.
    template <class F>
    decltype(auto) log_exceptions(F&& f) {
        try {
            return std::forward<F>(f)();
        } catch (...) {
            log_exception();
            throw;
        }
    }

    void add_layer(std::string_view name = "Debug");
    void open_group(std::string_view name = "Group");
    void close_group();
    void log_svg_element(DebugSvgElement element);

    template <class L>
    void log_line_strings(L&& lines, std::string_view name = {}, std::string_view color = {}) {
        if (!enabled()) return;
        add_lines_path(resolve_deferred(std::forward<L>(lines)), name, color);
    }
    template <class L>
    void log_line_string(L&& line, std::string_view name = {}, std::string_view color = {}) {
        if (!enabled()) return;
        add_lines_path(std::vector<DebugLineString>{resolve_deferred(std::forward<L>(line))}, name, color);
    }
    void log_line(Point start, Point end, std::string_view name = "line", std::string_view color = {});
    void log_point(Point point, std::string_view name = {}, std::string_view color = {});
    // Each edge joins two points.
    template <class G>
    void log_graph(G&& edges, std::string_view name = "Graph", std::string_view color = {}) {
        if (!enabled()) return;
        add_graph_path(resolve_deferred(std::forward<G>(edges)), name, color);
    }

    // Writes the debug SVG when the facility is on (runs when the program ends).
    void save_svg();
    std::optional<std::filesystem::path> svg_file() const;
    // The debug SVG as text.
    std::string svg_text() const;

private:
    template <class T>
    static std::pair<std::string, double> arg_pair(const T& v) {
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
            return {debug_arg_text(v), static_cast<double>(v)};
        } else {
            return {debug_arg_text(v), 0.0};
        }
    }
    void log_text(const std::string& message);
    void leave(const std::string& name, std::chrono::steady_clock::time_point start) noexcept;
    void add_lines_path(const std::vector<DebugLineString>& lines, std::string_view name, std::string_view color);
    void add_graph_path(const std::vector<std::pair<Point, Point>>& edges, std::string_view name,
                        std::string_view color);
    DebugSvgElement& target_locked();

    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_log_time_;
    std::optional<std::filesystem::path> svg_file_;
    DebugSvgElement svg_;
    // Paths of child indices from the root: the current layer and the open groups.
    std::optional<std::vector<size_t>> current_layer_;
    std::vector<std::vector<size_t>> open_groups_;
};

// The process's debug facility.
Debug& debug();

// The edges of a graph whose nodes are coordinate pairs, as log_graph draws them.
template <class G>
std::vector<std::pair<Point, Point>> debug_graph_edges(const G& graph) {
    std::vector<std::pair<Point, Point>> out;
    for (std::size_t e : graph.edge_ids()) {
        const auto& edge = graph.edge_at(e);
        const auto &u = graph.node_at(edge.u), &v = graph.node_at(edge.v);
        out.push_back({Point{u.first, u.second}, Point{v.first, v.second}});
    }
    return out;
}

// Calls a debug operation only when the facility is on; its arguments are not evaluated
// otherwise.
#define KORVANELL_DEBUG(operation, ...)                                                  \
    do {                                                                                 \
        if (::korvanell::debug().enabled()) ::korvanell::debug().operation(__VA_ARGS__); \
    } while (0)

// The value of `enable_sew_stack` in section DEBUG of the installation folder's DEBUG.toml,
// read once.
bool sew_stack_enabled();

}  // namespace korvanell
