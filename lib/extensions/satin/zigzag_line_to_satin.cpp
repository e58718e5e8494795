/*
 * Rebuilds the path data of a back-and-forth line as two rails followed by rungs. Each selected
 * path is reduced to its end points, doubled nodes are merged and remembered as sharp corners, and
 * the drawing pattern decides how the remaining nodes are dealt to the rails and which pairs form
 * rungs. Smoothing then replaces the straight rails by cubic curves and, for the zig-zag pattern,
 * also moves and reorders the rungs, so it has to run before the rungs are written. Lengths given
 * in px are scaled by the node's own px length throughout.
 */
#include "lib/extensions/satin/zigzag_line_to_satin.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "host/bezier.h"
#include "host/errors.h"
#include "host/path.h"
#include "host/transform.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// Relies on point equality, which works because the rails hold the kept nodes unchanged, the same
// values that were recorded as sharp corners.
bool contains(const std::vector<toolkit::Point>& points, const toolkit::Point& p) {
    return std::find(points.begin(), points.end(), p) != points.end();
}

toolkit::Point midpoint(const toolkit::Point& a, const toolkit::Point& b) { return (a + b) * 0.5; }

}  // namespace

ZigzagLineToSatin::ZigzagLineToSatin() {
    arg_parser.add_option("smoothing", host::OptionType::Bool, true,
                          {.label = "Smoothing", .description = "The rails become smooth curves through the nodes"});
    arg_parser.add_option("pattern", host::OptionType::String, std::string("square"),
                          {.label = "Pattern",
                           .description = "How the line was drawn",
                           .choices = {{"square", "Square wave"}, {"sawtooth", "Sawtooth"}, {"zigzag", "Zig-zag"}}});
    arg_parser.add_option("rungs", host::OptionType::Bool, true, {.label = "Add rungs"});
    arg_parser.add_option("reduce-rungs", host::OptionType::Bool, false,
                          {.label = "Reduce rungs", .description = "Only every second rung"});
}

// A value other than the two named patterns falls back to the square wave, so callers need to
// handle just three kinds.
std::string ZigzagLineToSatin::pattern() const {
    const std::string& value = options.get_str("pattern");
    if (value == "sawtooth" || value == "zigzag") return value;
    return "square";
}

std::vector<host::Node> ZigzagLineToSatin::get_selection(const std::vector<host::Node>& nodes) const {
    std::vector<host::Node> found;
    // A path can be reached twice, once by itself and once through a selected group; the set lets
    // it in only the first time.
    std::unordered_set<host::Node> seen;
    auto add = [&](const host::Node& node) {
        if (node.has_tag(SVG_PATH_TAG) && seen.insert(node).second) found.push_back(node);
    };
    for (const host::Node& node : nodes) {
        if (node.has_tag(SVG_GROUP_TAG)) {
            for (const host::Node& inner : node.descendants()) add(inner);
        } else {
            add(node);
        }
    }
    // Nodes were gathered in selection order with group contents mixed in, so the order is settled
    // here at the end.
    return document->in_document_order(std::move(found));
}

std::pair<std::vector<toolkit::Point>, std::vector<toolkit::Point>> ZigzagLineToSatin::_get_sharp_edge_nodes(
    const std::vector<Point>& points, double px) {
    std::vector<Point> kept, sharp;
    if (points.empty()) return {kept, sharp};
    // With px 1 and nodes at x = 0, 0.2 and 10, the first two are closer than 0.3: the node at 0
    // is kept and marked sharp, the one at 0.2 is skipped, and 10 is added after the loop.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        kept.push_back(points[i]);
        if (points[i].distance(points[i + 1]) < SHARP_CORNER_DISTANCE * px) {
            sharp.push_back(points[i]);
            ++i;  // the doubled node goes
        }
    }
    kept.push_back(points.back());
    return {kept, sharp};
}

ZigzagLineToSatin::RailsAndRungs ZigzagLineToSatin::_get_rails_and_rungs(const std::vector<Point>& points) const {
    RailsAndRungs out;
    const std::string kind = pattern();
    const std::size_t n = points.size();
    if (kind == "sawtooth" || kind == "zigzag") {
        // Successive nodes lie on opposite edges, so even positions go to the first rail and odd
        // positions to the second.
        for (std::size_t i = 0; i < n; ++i) out.rails[i % 2].push_back(points[i]);
        if (kind == "sawtooth") {
            // Only the strokes from an even node to the following odd one become rungs: five nodes
            // give 1-0 and 3-2, while node 4 just extends its rail.
            for (std::size_t i = 1; i < n; i += 2) out.rungs.push_back({points[i], points[i - 1]});
            return out;
        }
        // Each rail's rung ends: its first node, the line's third node and the line's last
        // node stand alone; every other node is preceded by the middle of the segment that
        // leads to it, so that the rungs join a node of one rail to the middle of the other.
        std::array<std::vector<Point>, 2> ends;
        // For five nodes p0 to p4 the first list is p0, p2, p4 and the second is p1, the middle of
        // p1-p3, p3. Paired up, the rungs are p0-p1, p2-middle and p4-p3.
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t k = r, j = 0; k < n; k += 2, ++j) {
                if (j > 0 && k != 2 && k != n - 1) ends[r].push_back(midpoint(points[k - 2], points[k]));
                ends[r].push_back(points[k]);
            }
        }
        // Pairing stops at the shorter list, so an end without a partner makes no rung.
        const std::size_t count = std::min(ends[0].size(), ends[1].size());
        for (std::size_t k = 0; k < count; ++k) out.rungs.push_back({ends[0][k], ends[1][k]});
        return out;
    }
    // Square wave: a, d on the first rail, b, c on the second; a-b and c-d run across.
    std::size_t i = 0;
    // Six nodes give one full group of four with two rungs, and the remaining pair adds a third
    // rung below. As i never exceeds n, the unsigned subtraction after the loop cannot wrap.
    for (; i + 4 <= n; i += 4) {
        const Point &a = points[i], &b = points[i + 1], &c = points[i + 2], &d = points[i + 3];
        out.rails[0].push_back(a);
        out.rails[0].push_back(d);
        out.rails[1].push_back(b);
        out.rails[1].push_back(c);
        out.rungs.push_back({a, b});
        out.rungs.push_back({c, d});
    }
    if (n - i >= 2) {
        out.rails[0].push_back(points[i]);
        out.rails[1].push_back(points[i + 1]);
        out.rungs.push_back({points[i], points[i + 1]});
    }
    return out;
}

toolkit::Point ZigzagLineToSatin::_get_handle_position(Point point, const std::array<Point, 2>& direction,
                                                       const std::vector<Point>& sharp_corners, double handle_length) {
    // A handle that coincides with its node gives the curve no rounding there, which keeps the
    // corner sharp.
    if (contains(sharp_corners, point)) return point;
    const Point along = direction[1] - direction[0];
    // The length is tested first because a direction of almost no length cannot be turned into a
    // usable unit vector.
    if (along.length() > 0.0001) return point + along.unit() * handle_length;
    return direction[0];
}

ZigzagLineToSatin::Rung ZigzagLineToSatin::_update_rungs(const Rung& rung, const std::array<Point, 4>& curve,
                                                         std::size_t rail, double px) {
    const Point u = (rung[1] - rung[0]).unit();
    // A rung may end at the middle of the straight segment between two nodes, while the smoothed
    // curve bows away from that segment. Stretching the rung both ways lets it meet the curve on
    // either side.
    const Point a = rung[0] - u * (RUNG_REACH * px), b = rung[1] + u * (RUNG_REACH * px);
    const std::vector<double> hits = host::segment_cubic_intersections(a, b, curve);
    if (hits.empty()) return rung;
    const Point crossing = host::cubic_point(curve, hits.front());
    // The end on the opposite rail is kept and comes first, the crossing second. For the first
    // rail this reverses the rung, which does not matter later because both ends are lengthened
    // alike.
    return {rail == 0 ? rung[1] : rung[0], crossing};
}

// Besides returning the path text, this replaces the caller's rungs when the pattern is zig-zag;
// for the other patterns they are left alone.
std::string ZigzagLineToSatin::_smooth_path(const std::array<std::vector<Point>, 2>& rails, std::vector<Rung>& rungs,
                                            const std::vector<Point>& sharp_corners, double px) const {
    const bool zigzag = pattern() == "zigzag";
    const bool reduce = options.get_bool("reduce_rungs");
    std::vector<Rung> new_rungs;
    host::Path path;
    for (std::size_t r = 0; r < rails.size(); ++r) {
        const std::vector<Point>& rail = rails[r];
        if (rail.empty()) continue;
        std::vector<Rung> rail_rungs;
        // Zig-zag rungs alternate between the rails: even ones belong to the first rail's segments
        // and odd ones to the second's, so the k-th segment of a rail matches entry k - 1 of this
        // list.
        for (std::size_t k = r; k < rungs.size(); k += 2) rail_rungs.push_back(rungs[k]);

        path.append(host::PathCommand('M', {rail[0].x, rail[0].y}));
        for (std::size_t k = 1; k < rail.size(); ++k) {
            const Point p = rail[k], a = rail[k - 1];
            // At the start of a rail there is no earlier node, so the node itself stands in and
            // the handle points straight at the next one; the far end is treated the same way.
            const Point a0 = k >= 2 ? rail[k - 2] : a;
            const Point next = k + 1 < rail.size() ? rail[k + 1] : p;
            // The handle grows with the segment: nodes 10 apart get handles 4 long.
            const double handle_length = SMOOTHING_FACTOR * p.distance(a);
            // The first handle continues the direction from the node before, the second
            // comes in against the direction towards the node after.
            const Point h1 = _get_handle_position(a, {a0, p}, sharp_corners, handle_length);
            const Point h2 = _get_handle_position(p, {next, a}, sharp_corners, handle_length);
            path.append(host::PathCommand('C', {h1.x, h1.y, h2.x, h2.y, p.x, p.y}));

            // When rungs are reduced, only those of the first rail survive, which leaves out every
            // second one.
            if (zigzag && k <= rail_rungs.size() && (!reduce || r == 0)) {
                const Rung& rung = rail_rungs[k - 1];
                // A rung whose ends coincide has no direction along which it could be followed to
                // the curve.
                if (rung[0] == rung[1]) continue;
                new_rungs.push_back(_update_rungs(rung, {a, h1, h2, p}, r, px));
            }
        }
    }
    if (zigzag) {
        // The rungs were collected rail by rail, but the first and last of the list are later
        // dropped as the column's ends. With five nodes the order is rung 0, 2, 1, and rung 2 is
        // the end one; swapping index 3 / 2 = 1 with the back gives 0, 1, 2. With rails of equal
        // size the end rung is already last.
        if (rails[0].size() != rails[1].size() && !reduce) {
            const std::size_t m = rungs.size() / 2;
            if (m < new_rungs.size()) std::swap(new_rungs[m], new_rungs.back());
        }
        rungs = std::move(new_rungs);
    }
    return path.to_string();
}

std::vector<std::string> ZigzagLineToSatin::_rung_path(const std::vector<Rung>& rungs, double px) {
    std::vector<std::string> out;
    if (rungs.size() < 3) return out;
    for (std::size_t i = 1; i + 1 < rungs.size(); ++i) {
        const Point u = (rungs[i][1] - rungs[i][0]).unit();
        if (u.length() == 0) continue;  // a rung of no length crosses nothing
        // With px 1, a rung from (0, 0) to (10, 0) is written from x = -0.8 to x = 10.8, so that
        // it clearly crosses both rails.
        const Point a = rungs[i][0] - u * (RUNG_EXTENSION * px), b = rungs[i][1] + u * (RUNG_EXTENSION * px);
        std::string text = "M ";
        toolkit::append_shortest_text(text, a.x);
        text += ", ";
        toolkit::append_shortest_text(text, a.y);
        text += ' ';
        toolkit::append_shortest_text(text, b.x);
        text += ", ";
        toolkit::append_shortest_text(text, b.y);
        out.push_back(std::move(text));
    }
    return out;
}

std::string ZigzagLineToSatin::convert(const std::vector<Point>& line, double px) const {
    auto [points, sharp_corners] = _get_sharp_edge_nodes(line, px);
    if (points.size() < 2) return {};
    RailsAndRungs rails_and_rungs = _get_rails_and_rungs(points);
    std::vector<Rung>& rungs = rails_and_rungs.rungs;

    std::string d;
    if (options.get_bool("smoothing")) {
        // Passes the rungs by reference: for a zig-zag they come back ending on the curves, and
        // the code below must use those.
        d = _smooth_path(rails_and_rungs.rails, rungs, sharp_corners, px);
    } else {
        for (const auto& rail : rails_and_rungs.rails) {
            if (rail.empty()) continue;
            if (!d.empty()) d += ' ';
            d += 'M';
            for (const Point& p : rail) {
                d += ' ';
                d += host::point_text(p);
            }
        }
    }
    if (options.get_bool("rungs")) {
        // The zig-zag is excluded because smoothing has its own way of thinning its rungs. For the
        // other patterns five rungs become 0, 2 and 4, of which only rung 2 is then written, as
        // the outer two are dropped.
        if (pattern() != "zigzag" && options.get_bool("reduce_rungs") && rungs.size() > 2) {
            std::vector<Rung> every_second;
            for (std::size_t i = 0; i < rungs.size(); i += 2) every_second.push_back(rungs[i]);
            rungs = std::move(every_second);
        }
        for (const std::string& rung : _rung_path(rungs, px)) {
            d += ' ';
            d += rung;
        }
    }
    return d;
}

void ZigzagLineToSatin::effect() {
    const std::vector<host::Node> nodes = get_selection(document->selection());
    if (nodes.empty()) {
        host::errormsg(_("Please select at least one stroke to convert to a satin column."));
        return;
    }
    for (host::Node node : nodes) {
        std::vector<Point> points;
        try {
            points = host::Path(node.get("d", "")).end_points();
        } catch (const host::ValueError&) {
            continue;  // unreadable path data: the node stays as the user drew it
        }
        // A turn alone rounds its scale off 1 in the last digit; it must not move the rungs.
        double px = px_to_user_units(node, 1);
        if (std::abs(px - 1) < 1e-12) px = 1;
        const std::string d = convert(points, px);
        // Fewer than two usable nodes make no column, so the node keeps its path and is not marked
        // as a satin.
        if (d.empty()) continue;
        node.set("d", d);
        node.set("korvanell:satin_column", "True");
    }
}

}  // namespace korvanell
