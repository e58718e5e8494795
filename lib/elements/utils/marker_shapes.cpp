/*
 * Recognises shapes that carry a Korvanell marker, puts marker symbols into a document, and lets
 * marked shapes change finished stitch groups. A marker counts as present when the style attribute
 * contains its marker-start text; the style is searched as a string, not parsed. Code that writes
 * a marker calls ensure_marker first, so that the style does not point to a symbol the defs lack.
 * Sibling lookups share a per-thread cache, while the two pattern functions work only on the
 * groups and geometry handed to them.
 */
#include "lib/elements/utils/marker_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "host/style.h"
#include "lib/exceptions.h"

namespace korvanell {

namespace {

constexpr std::string_view MARKER_TEST_PREFIX = "marker-start:url(#korvanell-";

// The text stops before the closing bracket, so ids with a suffix match too: for "pattern", both
// korvanell-pattern-marker and korvanell-pattern-marker-7 are found.
std::string marker_test(std::string_view marker) {
    return std::string(MARKER_TEST_PREFIX) + std::string(marker) + "-marker";
}

bool style_has_marker(const host::Node& node, std::string_view marker) {
    auto style = node.get("style");
    return style && style->find(marker_test(marker)) != std::string::npos;
}

// The marker file is one document shared by the process; copying out of it touches that
// document, so every access goes through this lock.
std::mutex& marker_file_mutex() {
    static std::mutex m;
    return m;
}

// Call this and use the result only while holding marker_file_mutex: the static makes just the
// loading thread-safe, not later access.
host::Document& marker_document() {
    static const std::unique_ptr<host::Document> doc = host::Document::load_file(marker_path().string());
    return *doc;
}

host::Node find_in(const host::Node& container, std::string_view id) {
    host::Node found;
    container.walk([&](host::Node n) {
        if (found) return false;
        if (n.get("id") == std::optional<std::string>(std::string(id))) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

std::string marker_id(std::string_view marker) { return "korvanell-" + std::string(marker) + "-marker"; }

std::filesystem::path marker_path() {
    static const std::filesystem::path path = required_bundled_item("symbols/marker.svg");
    return path;
}

// Does nothing when the defs already hold the id, so repeated calls add no second symbol and leave
// an existing one as it is. Throws std::runtime_error when the marker file lacks the symbol,
// before anything is appended.
void ensure_marker(const host::Node& svg, std::string_view marker) {
    const std::string id = marker_id(marker);
    host::Document& document = svg.document();
    host::Node defs = document.defs();
    if (find_in(defs, id)) return;
    host::Node copy;
    {
        std::lock_guard lock(marker_file_mutex());
        host::Node source_root = marker_document().root();
        host::Node source;
        for (const auto& child : source_root.children())
            if (child.local_name() == "defs" && (source = find_in(child, id))) break;
        if (!source) throw std::runtime_error("Unable to find " + id + " in Korvanell markers!");
        copy = source.copy(true);
        defs.append(copy);
    }
    copy.set("markerWidth", "0.1");
}

void ensure_marker_symbols(const host::Node& group) {
    for (std::string_view marker : MARKER) {
        // Marked nodes are collected first and edited after the walk, since ensure_marker may
        // append to defs inside the very tree being walked.
        std::vector<host::Node> marked;
        group.walk([&](host::Node n) {
            if (style_has_marker(n, marker)) marked.push_back(n);
            return true;
        });
        if (marked.empty()) continue;
        ensure_marker(group.root(), marker);
        for (auto& n : marked) {
            // Turns a suffixed reference, which marker_test also accepts, into the plain id that
            // ensure_marker has just provided.
            host::Style style = host::node_style(n);
            style.set("marker-start", "url(#" + marker_id(marker) + ")");
            host::set_node_style(n, style);
        }
    }
}

// Only the position "start" is seen by has_marker and the sibling lookups, as they search for
// marker-start.
void set_marker(host::Node node, std::string_view position, std::string_view marker) {
    ensure_marker(node.root(), marker);
    host::Style style = host::node_style(node);
    style.set("marker-" + std::string(position), "url(#" + marker_id(marker) + ")");
    host::set_node_style(node, style);
}

bool has_marker(const host::Node& node, const std::vector<std::string_view>& markers) {
    // Every shape of a design is asked this while the design is sorted into elements: read
    // the style once, and most styles hold no marker of ours at all.
    const std::optional<std::string> style = node.get("style");
    if (!style || style->find(MARKER_TEST_PREFIX) == std::string::npos) return false;
    const auto marked = [&](std::string_view m) { return style->find(marker_test(m)) != std::string::npos; };
    if (markers.empty()) return std::any_of(std::begin(MARKER), std::end(MARKER), marked);
    return std::any_of(markers.begin(), markers.end(), marked);
}

bool is_grouped_with_marker(const host::Node& node) {
    host::Node parent = node.parent();
    if (!parent) return false;
    for (const auto& child : parent.children())
        if (has_marker(child)) return true;
    return false;
}

namespace {

// The children of a group that carry any of our markers, remembered per group until the
// document changes. Every element of a group asks for its marked siblings several times
// while it is stitched; reading every sibling's style each time made stitching a flat layer
// quadratic in its size. One cache per thread keeps it free of locks.
class MarkedChildren {
public:
    // The reference holds until a call for a changed or different document clears the map; adding
    // further groups does not move it.
    const std::vector<host::Node>& of(const host::Node& parent) {
        const host::Document& document = parent.document();
        if (document.serial() != serial_ || document.change_count() != changes_) {
            by_parent_.clear();
            serial_ = document.serial();
            changes_ = document.change_count();
        }
        auto [it, inserted] = by_parent_.try_emplace(parent);
        if (inserted) {
            for (host::Node child = parent.first_child(); child; child = child.next_sibling()) {
                auto style = child.get("style");
                if (style && style->find(MARKER_TEST_PREFIX) != std::string::npos) it->second.push_back(child);
            }
        }
        return it->second;
    }

private:
    std::uint64_t serial_ = 0;
    std::uint64_t changes_ = 0;
    std::unordered_map<host::Node, std::vector<host::Node>> by_parent_;
};

MarkedChildren& marked_children() {
    static thread_local MarkedChildren cache;
    return cache;
}

}  // namespace

// Returns a copy, so a later reset of the cache cannot take the list away from the caller. The
// node itself is included if it is marked, and only a parent named g is considered.
std::vector<host::Node> marked_siblings(const host::Node& node) {
    host::Node parent = node.parent();
    if (!parent || parent.local_name() != "g") return {};
    return marked_children().of(parent);
}

bool may_have_marker_siblings(const host::Node& node) {
    host::Node parent = node.parent();
    if (!parent || parent.local_name() != "g") return false;
    return !marked_children().of(parent).empty();
}

void apply_fill_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern) {
    if (pattern.is_null() || pattern.is_empty()) return;
    geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(pattern);
    for (auto& group : groups) {
        const std::size_t n = group.stitches.size();
        std::vector<Stitch> kept;
        kept.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Stitch& s = group.stitches[i];
            // The first and last stitch, row ends, travel, and satin stitches other than split
            // ones stay even inside the pattern. contains_properly is false on the boundary, so a
            // stitch exactly on the outline stays too.
            const bool keep = i == 0 || i + 1 == n || s.has_tag("fill_row_start") || s.has_tag("fill_row_end") ||
                              s.has_tag("travel") || (s.has_tag("satin_column") && !s.has_tag("satin_split_stitch")) ||
                              !prepared.contains_properly(Geometry::point(s.x, s.y));
            if (keep) kept.push_back(s);
        }
        group.stitches = std::move(kept);
    }
}

// Adds stitches where the sewn line crosses the pattern and removes none. Crossings are counted
// through a whole group, across its segments, and start afresh in the next group; the first offset
// crossings are passed over. An empty interval means a point at every crossing.
void apply_stroke_pattern(std::vector<StitchGroup>& groups, const GeometryView& pattern,
                          const std::vector<long long>& interval_in, long long offset) {
    if (pattern.is_null() || pattern.is_empty()) return;
    const std::vector<long long> interval = interval_in.empty() ? std::vector<long long>{1} : interval_in;
    geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(pattern);
    for (auto& group : groups) {
        long long crossings = 0;
        std::size_t k = 0;
        // Starting at interval[0] makes the first counted crossing match at once; after that the
        // entries are the distances to the next point, beginning with the second entry. Interval
        // {2, 3} with offset 0 places points at crossings 1, 4, 6, 9; offset 1 moves them to 2, 5,
        // 7, 10. Entries must be at least 1, since the count restarts at 1 and only rises.
        long long c = interval[0];
        std::vector<Stitch> out;
        out.reserve(group.stitches.size());
        for (std::size_t i = 0; i < group.stitches.size(); ++i) {
            const Stitch& s = group.stitches[i];
            out.push_back(s);
            if (i + 1 == group.stitches.size()) break;
            const Stitch& next = group.stitches[i + 1];
            if (s.x == next.x && s.y == next.y) continue;
            Geometry segment = Geometry::line_string({Point(s.x, s.y), Point(next.x, next.y)});
            if (!prepared.intersects(segment)) continue;
            Geometry hits = segment.intersection(pattern);
            std::vector<Point> points;
            // Where a segment runs along the pattern, the result is a line or a mixed collection,
            // which adds no points and counts no crossings.
            if (hits.type() == geos::GeomType::Point && !hits.is_empty()) {
                points.push_back({hits.x(), hits.y()});
            } else if (hits.type() == geos::GeomType::MultiPoint) {
                for (const auto& p : hits.parts()) points.push_back({p.x(), p.y()});
            }
            // Sorting by distance from the segment's start puts the points in sewing order, which
            // both the counting and the insertion rely on.
            std::sort(points.begin(), points.end(), [&](const Point& a, const Point& b) {
                return std::hypot(a.x - s.x, a.y - s.y) < std::hypot(b.x - s.x, b.y - s.y);
            });
            for (const auto& p : points) {
                ++crossings;
                if (crossings <= offset) continue;
                if (c == interval[k]) {
                    out.emplace_back(p.x, p.y, StitchOptions().set_tags({"pattern_point"}));
                    c = 1;
                    k = (k + 1) % interval.size();
                } else {
                    ++c;
                }
            }
        }
        group.stitches = std::move(out);
    }
}

}  // namespace korvanell
