/*
 * Rewrites each selected filled path whose subpaths do not form one valid area as separate paths,
 * one for each outline with its holes. effect() first lets settled_by_quick_test keep or delete a
 * path; the rest go through break_apart_paths, optionally combine_overlapping_polygons, then
 * ensure_minimum_size and recombine_polygons, before polygons_to_nodes swaps the node for the new
 * ones. The middle steps work on geometry alone, handing a list from one to the next; the document
 * changes in the quick test and in the last step. threshold_ must be set before the quick test
 * runs.
 */
#include "lib/extensions/fill/break_apart.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "host/path.h"
#include "host/style.h"
#include "lib/elements/element.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/geometry.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Absolute area enclosed by a point ring (closed or not).
double enclosed_area(const std::vector<Point>& ring) { return std::abs(geos::signed_area(ring)); }

// Largest first, with parts of equal area kept in their input order. Areas are measured once and
// paired with indices, so the sort compares plain numbers and does not shuffle geometries.
void sort_by_area(std::vector<Geometry>& polygons) {
    std::vector<std::pair<double, std::size_t>> order;
    order.reserve(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) order.emplace_back(polygons[i].area(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Geometry> sorted;
    sorted.reserve(polygons.size());
    for (const auto& [area, i] : order) sorted.push_back(std::move(polygons[i]));
    polygons = std::move(sorted);
}

// Equal edges count as covered. A polygon cannot contain another unless its box covers the other's
// box, so recombine_polygons uses this to skip most of the costly exact tests.
bool box_covers(const Box& outer, const Box& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// One closed subpath per ring: a move, straight lines and a close.
void append_closed_ring(host::Path& path, const std::vector<Point>& ring) {
    if (ring.empty()) return;
    path.append(host::PathCommand('M', {ring.front().x, ring.front().y}));
    // If the ring repeats its first point at the end, the last line already returns to the start
    // and the Z closes over no distance.
    for (std::size_t i = 1; i < ring.size(); ++i) path.append(host::PathCommand('L', {ring[i].x, ring[i].y}));
    path.append(host::PathCommand('Z', {}));
}

}  // namespace

// effect() reads method and threshold by these names. The choice keys are the texts of the
// integers it compares: 1 runs combine_overlapping_polygons, 0 skips it.
BreakApart::BreakApart() {
    arg_parser.add_option("method", host::OptionType::Int, 1LL,
                          {.label = "Overlapping parts",
                           .choices = {{"1", "Cancel each other out"}, {"0", "Stay as they are"}}});
    arg_parser.add_option("threshold", host::OptionType::Float, 1.0,
                          {.label = "Minimum area (px²)",
                           .description = "Smaller parts are left out",
                           .min = 0,
                           .max = 10000,
                           .precision = 2});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

// Each subpath is treated alone, so a hole comes out here as a filled polygon of its own;
// recombine_polygons later works out which parts are holes.
std::vector<Geometry> BreakApart::break_apart_paths(const std::vector<std::vector<Point>>& paths) {
    std::vector<Geometry> parts;
    for (const auto& points : paths) {
        if (points.size() < 3) continue;
        try {
            Geometry ring = Geometry::linear_ring(points);
            if (!ring.is_simple()) {
                // Noding the outline at its crossings gives the line work of its loops.
                const Geometry noded = Geometry::line_string(ring.coords()).unary_union();
                // Each face enclosed by the noded lines becomes a polygon. The bow tie (0,0)
                // (10,10) (10,0) (0,10) crosses itself at (5,5) and gives two triangles of area
                // 25.
                append_polygons(geos::polygonize({noded}), parts);
            } else {
                append_polygons(Geometry::polygon(points).buffer(0), parts);
            }
        } catch (const geos::GeosError&) {
            // Too few distinct points for a ring: nothing of it can be filled.
        }
    }
    return parts;
}

std::vector<Geometry> BreakApart::combine_overlapping_polygons(std::vector<Geometry> polygons) {
    // Parts never change, so a pair found not to qualify never qualifies later. Pairs are
    // looked at in list order (parts are numbered as they join the list, and the list keeps
    // that order), so taking the smallest unchecked pair is the same as searching the list
    // from its start after every change. Only pairs whose boxes meet can overlap.
    struct Part {
        Geometry geometry;
        Box box;
        // Replaced parts are marked dead instead of erased, so that the indices held in candidates
        // stay valid while the list grows.
        bool alive = true;
    };
    std::vector<Part> parts;
    parts.reserve(polygons.size() * 2);
    for (auto& polygon : polygons) {
        const Box box = polygon.bounds();
        parts.push_back({std::move(polygon), box});
    }
    std::set<std::pair<std::size_t, std::size_t>> candidates;
    {
        std::vector<Geometry> envelopes;
        envelopes.reserve(parts.size());
        for (const auto& part : parts) envelopes.push_back(part.geometry.envelope());
        const geos::STRtree tree(envelopes);
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j : tree.query(parts[i].box))
                if (j > i) candidates.emplace(i, j);
    }
    while (!candidates.empty()) {
        const auto [a, b] = *candidates.begin();
        candidates.erase(candidates.begin());
        if (!parts[a].alive || !parts[b].alive) continue;
        const Geometry& ga = parts[a].geometry;
        const Geometry& gb = parts[b].geometry;
        // overlaps() is false when one part contains the other or when they merely touch, so a
        // hole inside its outline passes through unchanged to recombine_polygons.
        if (!ga.overlaps(gb)) continue;
        // Two 10 by 10 squares with corners at (0,0) and (5,5) leave two L shapes of 75 each; the
        // shared 25 is gone. ga and gb refer into parts, so they must not be used after the
        // push_back below, which may reallocate.
        const Geometry difference = ga.sym_difference(gb);
        std::vector<Geometry> pieces;
        append_polygons(difference, pieces);
        if (pieces.size() < 2) continue;
        parts[a].alive = parts[b].alive = false;
        const std::size_t first_new = parts.size();
        for (auto& piece : pieces) {
            const Box box = piece.bounds();
            parts.push_back({std::move(piece), box});
        }
        // The pieces are paired with the living parts before them, smaller index first as in the
        // first round, so a third part can split them again.
        for (std::size_t n = first_new; n < parts.size(); ++n)
            for (std::size_t o = 0; o < n; ++o)
                if (parts[o].alive && boxes_meet(parts[o].box, parts[n].box)) candidates.emplace(o, n);
    }
    std::vector<Geometry> out;
    for (auto& part : parts)
        if (part.alive) out.push_back(std::move(part.geometry));
    return out;
}

std::vector<Geometry> BreakApart::ensure_minimum_size(std::vector<Geometry> polygons, double threshold) {
    sort_by_area(polygons);
    // The negated test drops a part whose area equals the threshold, and also one whose area is
    // not a number.
    std::erase_if(polygons, [&](const Geometry& polygon) { return !(polygon.area() > threshold); });
    return polygons;
}

// After the sort, a larger outline has its turn before the parts inside it. Nested squares of side
// 100, 60 and 20 give two groups: 100 with the hole 60, then 20 alone.
std::vector<std::vector<Geometry>> BreakApart::recombine_polygons(std::vector<Geometry> polygons) {
    sort_by_area(polygons);
    std::vector<Box> boxes;
    boxes.reserve(polygons.size());
    for (const auto& polygon : polygons) boxes.push_back(polygon.bounds());
    std::vector<bool> is_hole(polygons.size(), false);
    std::vector<std::vector<Geometry>> groups;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (is_hole[i]) continue;
        const geos::PreparedGeometry outer = geos::PreparedGeometry::borrowing(polygons[i]);
        std::vector<std::size_t> holes;
        for (std::size_t j = 0; j < polygons.size(); ++j) {
            if (j == i || is_hole[j] || !box_covers(boxes[i], boxes[j])) continue;
            if (!outer.contains(polygons[j])) continue;
            // An island inside a hole is a part of its own, not a second hole.
            const bool in_hole = std::any_of(holes.begin(), holes.end(), [&](std::size_t h) {
                return boxes_meet(boxes[h], boxes[j]) &&
                       (polygons[j].within(polygons[h]) || polygons[j].touches(polygons[h]));
            });
            // Left unmarked, the part is looked at again in later rounds and can still become an
            // outline itself.
            if (in_hole) continue;
            holes.push_back(j);
            is_hole[j] = true;
        }
        std::vector<Geometry> group;
        // Copied, not moved: outer borrows this polygon, and later rounds still test it against
        // smaller outlines.
        group.push_back(polygons[i].clone());
        for (std::size_t h : holes) {
            // Shrunk a little, so that the hole never shares an edge with its outline.
            Geometry shrunk = polygons[h].buffer(-0.01);
            // Taking 0.01 off each side makes a hole up to 0.02 wide vanish, and can split one
            // with a narrow waist. In both cases the unshrunk hole is used.
            if (shrunk.type() == geos::GeomType::Polygon && !shrunk.is_empty())
                group.push_back(std::move(shrunk));
            else
                group.push_back(polygons[h].clone());
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

void BreakApart::polygons_to_nodes(std::vector<std::vector<Geometry>> groups, const EmbroideryElement& element) {
    host::Node node = element.node;
    host::Node parent = node.parent();
    if (!parent) return;
    // The position and the correction are read while the node still has its parent; both are
    // needed after it has been removed.
    const std::size_t index = node.index();
    const std::string correction = get_correction_transform(node);

    const std::string old_style = node.get("style", "");
    std::string style;
    for (const std::string_view entry : toolkit::split(old_style, ";")) {
        if (entry.empty() || entry.starts_with("fill-rule")) continue;
        style.append(entry).append(";");
    }
    // With evenodd a ring inside the outline cuts a hole whichever way it runs.
    // "fill:red;fill-rule:nonzero" becomes "fill:red;fill-rule:evenodd;".
    style += "fill-rule:evenodd;";

    const std::string old_id = node.id().value_or("path");
    const bool new_ids = groups.size() > 1;
    // The node leaves first, so that a copy that keeps its id does not clash with it.
    node.remove();
    // Each copy is inserted at the same index and pushes the earlier ones back, so going in
    // reverse leaves the largest group first and the smaller ones painted above it.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        // The front polygon is the outline, so the group is judged by its outer area, without
        // subtracting the holes.
        if (group->front().area() < 5) continue;
        host::Node copy = node.copy(true);
        copy.set("style", style);
        if (new_ids) copy.set_id(uniqueId(old_id + "_"));
        host::Path path;
        for (const auto& polygon : *group) append_closed_ring(path, polygon.exterior_ring().coords());
        copy.set("d", path.to_string());
        copy.remove_attribute("transform");
        if (!correction.empty()) copy.set("transform", correction);
        parent.insert(index, copy);
    }
}

// Tries the path as one polygon, the largest ring as outline and the others as holes. A ring with
// a hole inside it passes and keeps its node; two squares side by side fail and are broken apart.
bool BreakApart::settled_by_quick_test(const std::vector<std::vector<Point>>& paths, host::Node node) {
    if (paths.empty() || std::any_of(paths.begin(), paths.end(), [](const auto& p) { return p.size() < 3; }))
        return false;
    std::vector<std::vector<Point>> rings = paths;
    std::stable_sort(rings.begin(), rings.end(),
                     [](const auto& a, const auto& b) { return enclosed_area(a) > enclosed_area(b); });
    try {
        const Geometry polygon =
            Geometry::polygon(rings.front(), std::vector<std::vector<Point>>(rings.begin() + 1, rings.end()));
        // The area of a polygon that crosses itself is not meaningful, so it is measured on the
        // repaired shape; the validity test below still looks at the unrepaired one.
        const double area = ensure_multi_polygon(polygon.make_valid()).area();
        if (area < threshold_) {
            node.remove();
            return true;
        }
        return geom_is_valid(polygon);
    } catch (const geos::GeosError&) {
        // Rings that GEOS rejects go the long way, where each subpath is tried by itself.
        return false;
    }
}

void BreakApart::effect() {
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more fill areas to break apart."));
        return;
    }
    threshold_ = options.get_float("threshold");
    const bool combine = options.get_int("method") == 1;
    for (const host::Node& node : get_nodes()) {
        if (!node.has_tag("svg:path")) continue;
        EmbroideryElement element(node);
        if (!element.fill_color()) continue;
        const auto paths = EmbroideryElement::flatten(element.parse_path());
        if (settled_by_quick_test(paths, node)) continue;
        std::vector<Geometry> polygons = break_apart_paths(paths);
        if (combine) polygons = combine_overlapping_polygons(std::move(polygons));
        // The size filter follows the combining, because cancelled overlaps can leave new slivers.
        // It comes before the grouping, so a hole that is too small is dropped too and its outline
        // is filled across it.
        polygons = ensure_minimum_size(std::move(polygons), threshold_);
        auto groups = recombine_polygons(std::move(polygons));
        if (!groups.empty()) polygons_to_nodes(std::move(groups), element);
    }
}

}  // namespace korvanell
