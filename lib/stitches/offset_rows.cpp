/*
 * Joins the closed offset rings lying inside a shape into the rows that reach its edge, so that
 * fewer separate lines are left to sew. Rows are first split into inner rings and outline rows;
 * rings nested in one another are then merged from the smallest outwards, and what remains is
 * spliced into the outline rows in repeated passes. A join works by leaving a gap about one
 * spacing wide in both lines and bridging its two sides. The order matters: merging nested rings
 * relies on the sort by area, and the passes hand on rewritten rows, so positions in the row list
 * hold within one pass only.
 */
#include "lib/stitches/offset_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "lib/debug/debug.h"
#include "lib/exceptions.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/contour_fill.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;
using geos::PreparedGeometry;

namespace {

// The ends must be equal to the last bit, so a ring whose last point is a rounding error away from
// its first counts as open. Three points are enough here, which lets a line out and back (A, B, A)
// pass as closed.
bool is_closed(const OffsetLine& line) { return line.size() >= 3 && line.front() == line.back(); }

// Leaves an empty line empty and does not repeat the end point of a line that is closed already. A
// single point also stays as it is, being its own front and back.
OffsetLine closed(OffsetLine line) {
    if (!line.empty() && !(line.front() == line.back())) line.push_back(line.front());
    return line;
}

// Without points that repeat their predecessor (cutting a line at one of its vertices can
// give the vertex twice, a rounding error apart).
OffsetLine tidy(const OffsetLine& line) {
    OffsetLine out;
    out.reserve(line.size());
    // The distance is taken from the last point kept, not from the last one read, so a run of tiny
    // steps cannot slip through as a whole: a point is kept once it is more than 1e-9 from the
    // kept one.
    for (const Point& p : line)
        if (out.empty() || out.back().distance(p) > 1e-9) out.push_back(p);
    return out;
}

// Appends points, skipping a repeat of the last one.
void append(OffsetLine& out, const OffsetLine& more) {
    for (const Point& p : more)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
}

// The points with every stretch longer than `max_length` cut into equal pieces.
OffsetLine densify(const OffsetLine& line, double max_length) {
    // A limit that is zero, negative, infinite or not a number means no cutting, and the line
    // comes back unchanged.
    if (line.size() < 2 || !(max_length > 0) || !std::isfinite(max_length)) return line;
    OffsetLine out{line.front()};
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Point a = line[i - 1], b = line[i];
        // For a stretch of 10 and a limit of 3 this is ceil(3.33) = 4, giving four pieces of 2.5.
        // A zero-length stretch gives 0 and falls to n = 1, so its end point is still copied.
        const double pieces = std::ceil(a.distance(b) / max_length);
        // A stretch so long that its pieces would not fit in memory stays whole.
        const std::size_t n = pieces > 1 && pieces < 1e6 ? static_cast<std::size_t>(pieces) : 1;
        for (std::size_t k = 1; k < n; ++k) out.push_back(a + (b - a) * (static_cast<double>(k) / n));
        out.push_back(b);
    }
    return out;
}

// Turns a ring so that its shoelace sum in document coordinates is positive.
void orient_positive(OffsetLine& ring) {
    if (geos::signed_area(ring) < 0) std::reverse(ring.begin(), ring.end());
}

Geometry as_line(const OffsetLine& line) { return Geometry::line_string(line); }

// The exterior rings of the shape's polygons as one geometry of lines.
Geometry exterior_lines(const GeometryView& shape) {
    std::vector<Geometry> lines;
    // Holes are left out on purpose of the later tests: a row that touches a hole but not the
    // outer boundary does not count as reaching the exterior.
    for (const auto& polygon : shape.parts())
        if (polygon.type() == GeomType::Polygon && !polygon.is_empty())
            lines.push_back(Geometry::line_string(polygon.exterior_ring().coords()));
    return Geometry::multi_line_string(std::move(lines));
}

std::vector<DebugLineString> debug_lines(const std::vector<OffsetLine>& lines) {
    return std::vector<DebugLineString>(lines.begin(), lines.end());
}

}  // namespace

namespace detail {

// Moves the start of a closed ring to the middle of a stretch outside the area, so that the row
// begins and ends out there and not at a point inside the shape. An open line, or a ring with no
// stretch outside, is returned as it came.
OffsetLine roll_to_first_outside(const OffsetLine& ring, const GeometryView& area) {
    if (!is_closed(ring)) return ring;
    const Polyline line(ring);
    const Geometry outside = as_line(ring).difference(area);
    if (outside.is_empty()) return ring;
    // Of the outside pieces, the one that starts earliest along the ring wins, whatever order the
    // difference lists them in.
    double best_start = std::numeric_limits<double>::infinity(), best_mid = 0;
    for (const auto& part : outside.parts()) {
        if (part.type() != GeomType::LineString || part.is_empty()) continue;
        const double start = line.project(part.first_coord());
        if (start < best_start) {
            best_start = start;
            // The remainder handles a piece that runs over the ring's old start: on a ring of
            // length 100, a piece starting at 90 with length 30 has its middle at 105, which is
            // position 5.
            best_mid = std::fmod(start + part.length() / 2, line.length());
        }
    }
    if (!std::isfinite(best_start)) return ring;
    return line.rolled(best_mid);
}

// Sorts rows by how they meet the shape. Those that miss it are dropped, those that meet it
// without touching an outer boundary become closed inner rings, and the others are outline rows. A
// closed outline row that starts inside the shape is rolled to start outside it.
SplitOffsetLines _split_segment_types(const GeometryView& shape, const std::vector<OffsetLine>& rows) {
    SplitOffsetLines out;
    const PreparedGeometry prepared = PreparedGeometry::borrowing(shape);
    const PreparedGeometry exterior(exterior_lines(shape));
    for (const OffsetLine& row : rows) {
        if (row.size() < 2) continue;
        const Geometry line = as_line(row);
        if (!prepared.intersects(line)) continue;
        if (!exterior.intersects(line)) {
            OffsetLine ring = row;
            if (ring.size() < 4) {
                // Too few points for a ring: pieces of a third of its length give it some.
                const double length = line.length();
                // A two-point row of length 9 becomes points at 0, 3, 6 and 9, and closing it adds
                // the first again, which makes five. A row without length cannot be cut this way
                // and fails the size test below.
                ring = length > 0 ? densify(row, length / 3) : row;
            }
            ring = closed(std::move(ring));
            if (ring.size() >= 4) out.inner.push_back(std::move(ring));
        } else if (is_closed(row) && prepared.contains(Geometry::point(row.front()))) {
            out.outline.push_back(roll_to_first_outside(row, shape));
        } else {
            out.outline.push_back(row);
        }
    }
    return out;
}

// Merges two rings into one by opening both and linking the open ends. It walks along the inner
// ring for a place where two points one spacing apart both lie near the outer ring. Gives nothing
// when either ring has fewer than four points once closed, when the inner ring is no longer than
// the spacing, or when no such place is found.
std::optional<OffsetLine> _connect_linearrings(OffsetLine inner, OffsetLine outer, double spacing, double tolerance,
                                               bool skip_last, double max_stitch_length) {
    inner = closed(std::move(inner));
    outer = closed(std::move(outer));
    if (inner.size() < 4 || outer.size() < 4) return std::nullopt;
    // Both rings must turn the same way: the inner part is reversed before it is appended, and
    // only then do the two bridges run side by side instead of crossing.
    orient_positive(inner);
    orient_positive(outer);
    const Polyline inner_line(inner);
    const Polyline outer_line(outer);
    const PreparedGeometry outer_prepared(as_line(outer));
    const double reach = spacing + tolerance;
    const double length = inner_line.length();
    auto nearest = [&](Point p) { return outer_prepared.nearest_points(Geometry::point(p))[0]; };
    // The step is one unit of length whatever the spacing. The bound keeps the second point, at
    // offset + spacing, short of the ring's end, so the pair never wraps past the start.
    for (double offset = 0; offset + spacing < length; offset += 1) {
        check_stop_flag();
        const Point p1 = inner_line.interpolate(offset);
        const Point q1 = nearest(p1);
        if (!(p1.distance(q1) < reach)) continue;
        const Point p2 = inner_line.interpolate(offset + spacing);
        const Point q2 = nearest(p2);
        if (!(p2.distance(q2) < reach)) continue;

        // The inner ring now starts at p2 and is cut one spacing before its end, which is at p1.
        // The outer ring starts at q2 and also stops one spacing early. With an inner length of
        // 50, a spacing of 4 and an offset of 10, the inner part runs from position 14 round to
        // position 10.
        const Polyline inner_rolled(inner_line.rolled(offset + spacing));
        const Polyline outer_rolled(outer_line.rolled(outer_line.project(q2)));
        OffsetLine inner_part = tidy(inner_rolled.substring(0, inner_rolled.length() - spacing));
        OffsetLine joined = tidy(outer_rolled.substring(0, outer_rolled.length() - spacing));
        if (skip_last) {
            // Cutting the stretches first limits how much is lost when the two end points go: at
            // most one stitch length at either end, if a limit is set. The bridges then reach the
            // inner ring at its next points. A part of two points or fewer has nothing left
            // between its ends.
            inner_part = densify(inner_part, max_stitch_length);
            if (inner_part.size() <= 2) {
                inner_part.clear();
            } else {
                inner_part.pop_back();
                inner_part.erase(inner_part.begin());
            }
        }
        // The joined ring runs round the outer ring from q2, crosses to the p1 side, follows the
        // inner ring backwards to the p2 side, and closing it draws the second bridge back to q2.
        std::reverse(inner_part.begin(), inner_part.end());
        append(joined, inner_part);
        return closed(std::move(joined));
    }
    return std::nullopt;
}

// Merges ring i into the ring relations[i] names and then compacts the list, which makes earlier
// positions in it invalid. A ring should come before the one it is joined into: ring j then
// already holds its inner rings when its own turn comes, so a chain 0 to 1 to 2 ends with
// everything joined in ring 2.
void _connect_within(std::vector<OffsetLine>& rings, const std::vector<std::optional<std::size_t>>& relations,
                     double spacing, bool skip_last, double max_stitch_length) {
    // With a spacing of 0 the reach would be 0 too, and as the distance test is strict no place
    // could ever pass it.
    if (spacing == 0) spacing = 0.001;
    std::vector<char> remove(rings.size(), 0);
    for (std::size_t i = 0; i < rings.size() && i < relations.size(); ++i) {
        if (!relations[i] || *relations[i] >= rings.size()) continue;
        const std::size_t j = *relations[i];
        // The tolerance of 1.5 spacings makes the reach 2.5 spacings in total: at a spacing of 4,
        // both points must be less than 10 from the outer ring.
        if (auto joined =
                _connect_linearrings(rings[i], rings[j], spacing, 1.5 * spacing, skip_last, max_stitch_length))
            rings[j] = std::move(*joined);
        remove[i] = 1;
    }
    std::vector<OffsetLine> kept;
    kept.reserve(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i)
        if (!remove[i]) kept.push_back(std::move(rings[i]));
    rings = std::move(kept);
}

// Inserts a ring into a row as a detour: the row is followed to a place near the ring, the ring is
// sewn round, and the row goes on one spacing further. Gives nothing when the part of the row
// inside the shape is too short or never comes within 1.5 spacings of two ring points one spacing
// apart.
std::optional<OffsetLine> _connect_linearring_with_linestring(const OffsetLine& ring_in, const OffsetLine& row,
                                                              const GeometryView& shape, double spacing) {
    const OffsetLine ring = closed(ring_in);
    if (ring.size() < 4 || row.size() < 2) return std::nullopt;
    // Parts of the row inside the shape shorter than this offer no place to splice.
    constexpr double threshold = 0.01;
    const Geometry inside = as_line(row).intersection(shape);
    if (inside.is_empty() || inside.length() < threshold) return std::nullopt;
    const PreparedGeometry inside_prepared(inside.clone());
    const Polyline ring_line(ring);
    const Polyline row_line(row);
    const double ring_length = ring_line.length();
    // The search measures against the part of the row inside the shape, so the splice is not
    // placed where the row runs outside it.
    auto nearest = [&](Point p) { return inside_prepared.nearest_points(Geometry::point(p))[0]; };
    for (double offset = 0; ring_length >= spacing + offset; offset += 1) {
        check_stop_flag();
        const Point p1 = ring_line.interpolate(offset);
        const Point q1 = nearest(p1);
        if (!(p1.distance(q1) < 1.5 * spacing)) continue;
        const Point p2 = ring_line.interpolate(offset + spacing);
        const Point q2 = nearest(p2);
        if (!(p2.distance(q2) < 1.5 * spacing)) continue;

        // The ring may run against the row, so the nearer of the two positions is taken as the
        // place to leave it. With q1 at 30, q2 at 26 and a spacing of 4, the row is left at 26 and
        // taken up again at 30.
        const double t1 = std::min(row_line.project(q1), row_line.project(q2));
        const Polyline rolled(ring_line.rolled(offset));
        // Rolled to p1 and started one spacing later, the ring part goes from p2 all the way round
        // to p1, leaving out the stretch between them.
        OffsetLine ring_part = tidy(rolled.substring(spacing, rolled.length()));
        auto splice = [&](const OffsetLine& middle) {
            OffsetLine out = row_line.substring(0, t1);
            append(out, middle);
            append(out, row_line.substring(t1 + spacing, row_line.length()));
            return tidy(out);
        };
        OffsetLine spliced = splice(ring_part);
        // A line that crosses itself suggests that the ring was entered at the wrong end, so it is
        // spliced in again the other way round. The second result is returned without another
        // test.
        if (spliced.size() >= 2 && !as_line(spliced).is_simple()) {
            std::reverse(ring_part.begin(), ring_part.end());
            spliced = splice(ring_part);
        }
        return spliced;
    }
    return std::nullopt;
}

// Swaps the tails of two lines at their closest points, p1 on a and p3 on b, and returns two new
// lines with a gap of about one spacing between them. Nothing is lost but the stretch of one
// spacing after p1 and after p3.
std::pair<OffsetLine, OffsetLine> _connect_linestrings(const OffsetLine& a, const OffsetLine& b_in, double spacing) {
    const auto [p1, p3] = as_line(a).nearest_points(as_line(b_in));
    const Polyline line_a(a);
    const double d1 = line_a.project(p1);
    const Point p2 = line_a.interpolate(d1 + spacing);
    OffsetLine b = b_in;
    Polyline line_b(b);
    double d3 = line_b.project(p3);
    Point p4 = line_b.interpolate(d3 + spacing);
    // If the links p1-p3 and p2-p4 cross, the lines run in opposite directions. Reversing b
    // uncrosses them, but positions along b change with it, so d3 and p4 have to be measured
    // again.
    if (detail::lines_cross({p1, p3}, {p2, p4})) {
        std::reverse(b.begin(), b.end());
        line_b = Polyline(b);
        d3 = line_b.project(p3);
        p4 = line_b.interpolate(d3 + spacing);
    }
    // The first line follows a from its start to p1 and then b from p3 back to its start. The
    // second comes from the far end of a back to p2 and then follows b from p4 to its end.
    OffsetLine first = line_a.substring(0, d1);
    append(first, line_b.substring(d3, 0));
    OffsetLine second = line_a.substring(line_a.length(), d1 + spacing);
    append(second, line_b.substring(d3 + spacing, line_b.length()));
    return {tidy(first), tidy(second)};
}

namespace {

// The state of one pass over the rings. It holds references to the caller's lists and is filled by
// position, so the order of the fields must match the initialiser. Rows are rewritten in place or
// marked as removed, never erased or added, which keeps the indexes valid throughout the pass.
struct RingPass {
    const GeometryView& shape;
    const PreparedGeometry& prepared;
    const PreparedGeometry& exterior;
    double spacing;
    std::vector<OffsetLine>& rows;
    std::vector<char>& removed;
    std::vector<OffsetLine>& to_add;
    std::vector<OffsetLine>& unconnected;

    // Splices the ring into the first near row that takes it. If that row touches the outer
    // boundary the work is done; otherwise the search goes on through the later rows for one to
    // link the enlarged row to, so that it does not stay cut off inside the shape.
    void connect_ring(const OffsetLine& ring) {
        // Joined rings grow long: the distance tests go through the ring's index.
        const PreparedGeometry ring_geometry(as_line(ring));
        std::optional<std::size_t> connected;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (removed[i]) continue;
            if (!ring_geometry.distance_within(as_line(rows[i]), spacing + 0.001)) continue;
            if (!connected) {
                auto spliced = _connect_linearring_with_linestring(ring, rows[i], shape, spacing);
                if (!spliced) continue;
                // Tested before the row is overwritten, as the question is whether the row itself
                // reached the boundary.
                const bool on_exterior = exterior.intersects(as_line(rows[i]));
                rows[i] = std::move(*spliced);
                connected = i;
                if (on_exterior) return;
                continue;
            }
            const OffsetLine& current = rows[*connected];
            // A second row that starts inside the shape is treated as the line to splice into,
            // with the enlarged row as the ring. One that starts outside has its tails swapped
            // with the enlarged row instead, which yields two lines.
            if (prepared.contains(Geometry::point(rows[i].front()))) {
                auto spliced = _connect_linearring_with_linestring(current, rows[i], shape, spacing);
                if (!spliced) continue;
                rows[*connected] = std::move(*spliced);
            } else {
                auto [first, second] = _connect_linestrings(current, rows[i], spacing);
                rows[*connected] = std::move(first);
                to_add.push_back(std::move(second));
            }
            removed[i] = 1;
            return;
        }
        // A ring already spliced into a row is sewn with that row; only a ring that found
        // no row waits for the next pass (handing on the spliced line as well would sew
        // the ring twice).
        if (!connected) unconnected.push_back(ring);
    }
};

}  // namespace

// Each pass offers the rings still waiting to the rows as the pass before left them. A ring that
// found no row near enough may find one later, since rows grow by the rings spliced into them.
std::vector<OffsetLine> _connect_rings_to_regular_lines(const GeometryView& shape, std::vector<OffsetLine> rows,
                                                        std::vector<OffsetLine> rings, double spacing) {
    constexpr int max_passes = 6;
    const PreparedGeometry prepared = PreparedGeometry::borrowing(shape);
    const PreparedGeometry exterior(exterior_lines(shape));
    for (int pass = 0; pass < max_passes && !rings.empty(); ++pass) {
        std::vector<char> removed(rows.size(), 0);
        std::vector<OffsetLine> to_add, unconnected;
        RingPass step{shape, prepared, exterior, spacing, rows, removed, to_add, unconnected};
        for (const OffsetLine& ring : rings) step.connect_ring(ring);
        std::vector<OffsetLine> kept;
        kept.reserve(rows.size() + to_add.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!removed[i]) kept.push_back(std::move(rows[i]));
        // Lines split off during the pass join the list only now, so rings can be spliced into
        // them from the next pass on.
        for (auto& line : to_add) kept.push_back(std::move(line));
        rows = std::move(kept);
        rings = std::move(unconnected);
    }
    return rows;
}

}  // namespace detail

// Returns the rows untouched when the shape is null or empty or when no row is an inner ring,
// including those the split would have dropped. Otherwise the result is made from the split rows
// alone.
std::vector<OffsetLine> connect_offset_lines(const GeometryView& shape, const std::vector<OffsetLine>& rows,
                                             double spacing, bool skip_last, double max_stitch_length) {
    auto timer = debug().time_this("connect_offset_lines");
    if (shape.is_null() || shape.is_empty()) return rows;
    detail::SplitOffsetLines split = detail::_split_segment_types(shape, rows);
    if (split.inner.empty()) return rows;
    // When no row reaches the edge there is nothing to splice the rings into, so the shape's own
    // boundaries, holes included, serve as rows.
    if (split.outline.empty()) {
        for (const auto& polygon : shape.parts()) {
            if (polygon.type() != GeomType::Polygon || polygon.is_empty()) continue;
            split.outline.push_back(polygon.exterior_ring().coords());
            for (const auto& hole : polygon.interior_rings()) split.outline.push_back(hole.coords());
        }
    }

    // Smallest first, so that a ring is joined into the next ring around it.
    std::vector<Geometry> polygons;
    polygons.reserve(split.inner.size());
    for (const auto& ring : split.inner) polygons.push_back(Geometry::polygon(ring));
    std::vector<std::size_t> order(polygons.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> areas(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i) areas[i] = polygons[i].area();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return areas[a] < areas[b]; });
    std::vector<OffsetLine> rings;
    std::vector<const Geometry*> sorted;
    rings.reserve(order.size());
    for (std::size_t i : order) {
        rings.push_back(split.inner[i]);
        // These pointers go into polygons, which must not grow or be reordered while they are in
        // use. Rings and sorted are filled in step, so one index fits both.
        sorted.push_back(&polygons[i]);
    }
    std::vector<std::optional<std::size_t>> relations(rings.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        check_stop_flag();
        // Searching upwards from i + 1 finds the smallest ring around this one and rules out
        // cycles, even between two equal rings. For nested rings with areas 4, 25 and 100 the
        // relations are 1, 2 and none.
        for (std::size_t j = i + 1; j < sorted.size(); ++j)
            if (sorted[j]->covers(*sorted[i])) {
                relations[i] = j;
                break;
            }
    }

    detail::_connect_within(rings, relations, spacing, skip_last, max_stitch_length);
    KORVANELL_DEBUG(add_layer, "rings within");
    KORVANELL_DEBUG(
        log_line_strings, [&] { return debug_lines(rings); }, "rings within");

    std::vector<OffsetLine> result =
        detail::_connect_rings_to_regular_lines(shape, std::move(split.outline), std::move(rings), spacing);
    KORVANELL_DEBUG(add_layer, "connected offset segments");
    KORVANELL_DEBUG(
        log_line_strings, [&] { return debug_lines(result); }, "connected offset segments");
    return result;
}

}  // namespace korvanell
