/*
 * Fills a shape with parallel stitch rows laid across a gradient, shared out between its thread
 * colours. linear_gradient_fill lays numbered rows over the shape, turns the gradient's stops into
 * row numbers and gives each colour its own rows, mixing two colours by dithering between
 * neighbouring stops. Row numbers tie these steps together: the same index selects a row's line,
 * its stagger or random seed and its entry in RowCut. Each colour's rows are then cut to the
 * shape, by RowCut where it can and by the geometry engine otherwise, and routed through a fill
 * graph into one stitch group.
 */
#include "lib/stitches/linear_gradient_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "host/color.h"
#include "host/shapes.h"
#include "lib/exceptions.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/line_crossings.h"
#include "lib/stitches/nearby_holes.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/path.h"
#include "lib/utils/geometry.h"
#include "lib/utils/prng.h"
#include "toolkit/parse.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;

namespace {

Point turn(Point p, double angle, Point origin) { return (p - origin).rotate(angle) + origin; }

// Distance along the segment a-b of the point on it nearest p (0 for a point segment).
double project(Point a, Point b, Point p) {
    const Point d = b - a;
    const double length2 = d * d;
    if (!(length2 > 0)) return 0;
    // The clamp holds points beyond either end to that end, so a result of 0 can also mean that p
    // lies before a. stop_row_indices relies on this to notice a gradient that starts ahead of the
    // first row.
    return std::clamp(((p - a) * d) / length2, 0.0, 1.0) * std::sqrt(length2);
}

// Halves to the even neighbour; huge quotients (a gradient far off the shape) are held
// where they still order correctly against any row number.
long long round_index(double v) {
    // NaN fails both tests and takes the negative value. The infinite cases, about 1.1e12, lie
    // just outside the 1e12 clamp below, so they still sort beyond any finite quotient.
    if (!std::isfinite(v)) return v > 0 ? (1LL << 40) : -(1LL << 40);
    return static_cast<long long>(std::nearbyint(std::clamp(v, -1e12, 1e12)));
}

bool is_zero_opacity(const std::string& text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // The percent sign only changes the scale: "0%" and "0.0" both count as zero, "50%" becomes
    // 0.5 and does not.
    double scale = 1;
    if (!t.empty() && t.back() == '%') {
        t.remove_suffix(1);
        scale = 0.01;
    }
    auto v = toolkit::parse_number(t);
    // Text that does not parse is not zero, so such a stop keeps its colour.
    return v && *v * scale == 0;
}

}  // namespace

std::pair<Point, Point> gradient_start_end(const host::Node& node, const host::LinearGradient& gradient) {
    Box box;
    // The shape's box is only worked out for a gradient given relative to it; a user space
    // gradient gets the default box.
    if (!gradient.user_space()) box = host::element_path(node).bounding_box();
    const auto [start, end] = gradient.user_space_vector(box);
    const host::Transform t = get_node_transform(node);
    // The node's transform is applied to the end points, not to an angle, because a skew or uneven
    // scale changes the direction between them.
    return {t.apply(start), t.apply(end)};
}

std::optional<double> gradient_angle(const host::Node& node, const std::optional<host::LinearGradient>& gradient) {
    if (!gradient) return std::nullopt;
    const auto [start, end] = gradient_start_end(node, *gradient);
    return std::atan2(end.y - start.y, end.x - start.x);
}

GradientInfo read_gradient(const host::Node& node, const host::LinearGradient& gradient) {
    GradientInfo info;
    for (const auto& stop : gradient.stops()) {
        GradientStopColor s;
        s.offset = stop.offset;
        // A fully transparent stop keeps its place in the list but has no colour. color_rows still
        // dithers towards it and then drops its rows, which is how a colour fades out to bare
        // fabric.
        if (!is_zero_opacity(stop.opacity)) {
            const auto c = host::Color::try_parse(stop.color);
            // A colour that cannot be parsed becomes black; leaving it unset would make the stop
            // transparent.
            s.color = c ? ThreadColor(*c) : ThreadColor(0, 0, 0);
        }
        info.stops.push_back(std::move(s));
    }
    std::tie(info.start, info.end) = gradient_start_end(node, gradient);
    info.angle = std::atan2(info.end.y - info.start.y, info.end.x - info.start.x);
    return info;
}

namespace detail {

// Works in a frame turned so that the gradient runs along x: the turned box is widened, its
// corners are turned back, and rows are drawn from the top edge to the bottom edge. Rows therefore
// cross the gradient at right angles, and their numbers grow along it. An empty shape or a spacing
// that is not positive gives no rows.
GradientRows gradient_rows(const GeometryView& shape, double angle, double row_spacing, double max_stitch_length) {
    GradientRows out;
    if (shape.is_null() || shape.is_empty() || !(row_spacing > 0)) return out;
    const Box b = shape.bounds();
    // Both turns must share this origin, or the corners would not come back over the shape.
    const Point origin(b.left, b.bottom);
    const Box turned = shape.rotate_degrees(-angle * 180 / std::numbers::pi, origin).bounds();
    // The margins put the first and last row beside the shape and the ends of the rows beyond it.
    const double x0 = turned.left - max_stitch_length, x1 = turned.right + max_stitch_length;
    const double y0 = turned.top - row_spacing, y1 = turned.bottom + row_spacing;
    const Point top0 = turn({x0, y0}, angle, origin), top1 = turn({x1, y0}, angle, origin);
    const Point bottom0 = turn({x0, y1}, angle, origin), bottom1 = turn({x1, y1}, angle, origin);
    out.bottom = {bottom0, bottom1};
    // Rounding up means rows are never further apart than row_spacing: a width of 10.1 at 0.25
    // gives 41 pieces and 42 rows, about 0.246 apart.
    const double pieces = std::max(1.0, std::ceil(top0.distance(top1) / row_spacing));
    // Every row spans the turned box: refused before millions of rows or stitches are laid.
    check_fill_density(pieces, pieces * (top0.distance(bottom0) / max_stitch_length));
    const auto n = static_cast<std::size_t>(pieces);
    out.rows.reserve(n + 1);
    // Each position is computed from k rather than by adding steps, so rounding does not build up
    // and the last row lands on the far edge.
    for (std::size_t k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(n);
        out.rows.emplace_back(top0 + (top1 - top0) * t, bottom0 + (bottom1 - bottom0) * t);
    }
    return out;
}

std::vector<long long> stop_row_indices(const GradientInfo& gradient, std::pair<Point, Point> bottom,
                                        double row_spacing) {
    // The bottom edge runs along the gradient from row 0, so the distance along it divided by the
    // spacing is a row number.
    long long s = round_index(project(bottom.first, bottom.second, gradient.start) / row_spacing);
    // Zero may mean the gradient starts before row 0, so the distance is measured the other way,
    // from the gradient's start to row 0. With a start 5 units ahead and a spacing of 0.5, s is
    // -10; a stop halfway along a gradient 20 long then falls on row 20 - 10 = 10. A start level
    // with row 0 gives 0 here too.
    if (s == 0) s = -round_index(project(gradient.start, gradient.end, bottom.first) / row_spacing);
    const double length = gradient.start.distance(gradient.end);
    std::vector<long long> indices;
    indices.reserve(gradient.stops.size());
    for (const auto& stop : gradient.stops) indices.push_back(round_index(length * stop.offset / row_spacing) + s);
    return indices;
}

// Splits a span into positions, counted from 0, for the outgoing and incoming colour. For 16 rows
// the first half is 0, 1, 2, 4, 6 for the first colour and 3, 5, 7 for the second; mirrored, the
// first also gets 8, 10, 12 and the second 9, 11, 13, 14, 15. Both lists are empty when the span
// is too short to hold both colours, as with 1 or 2 rows.
std::pair<std::vector<long long>, std::vector<long long>> dither_pattern(long long rows) {
    std::vector<long long> first, second;
    if (rows < 1) return {};
    const auto root = static_cast<long long>(std::sqrt(static_cast<double>(rows)));
    // Rows beyond the square of root, halved because only one half is built. They lengthen the
    // earliest runs by one each: 20 rows leave 2, so the runs are 4, 2, 1 where 16 rows have 3, 1,
    // 1.
    long long extra = (rows - root * root) / 2;
    long long limit = 1000, c = 0;
    bool stop = false;
    for (long long r = 1; r <= root && !stop; ++r) {
        // Before extras and the limit, pass r covers root rows: r single rows of the second
        // colour, with the other root - r split as evenly as possible into r runs before them,
        // longer runs first.
        const long long q = root - r, rest = q % r, per = (q + r - 1) / r;
        long long count = 0;
        for (long long j = 0; j < r && !stop; ++j) {
            count = (rest == 0 || j < rest) ? per : per - 1;
            if (extra > 0) {
                ++count;
                --extra;
            }
            count = std::min(count, limit);
            for (long long i = 0; i < count; ++i) {
                first.push_back(c++);
                // Tests c + 1 because one row of the second colour still follows the run; with it,
                // half the span is covered.
                if (static_cast<double>(rows) / 2 <= static_cast<double>(c + 1)) {
                    stop = true;
                    break;
                }
            }
            second.push_back(c++);
        }
        // Runs of the first colour never grow from one pass to the next.
        limit = count;
    }
    // Also guards second.back() below.
    if (first.empty() || second.empty()) return {};
    // The second half mirrors the first: the first colour thins out as the second thickens.
    const long long h = 2 * second.back() + 1;
    // The sizes are taken before the loops append, so each loop mirrors only the first-half
    // entries of the other list. The mirrored entries come out in descending order.
    const std::size_t nf = first.size(), ns = second.size();
    for (std::size_t i = 0; i < ns; ++i) first.push_back(h - second[i]);
    for (std::size_t i = 0; i < nf; ++i) second.push_back(h - first[i]);
    return {std::move(first), std::move(second)};
}

// Walks the stops in order, with previous as the last row already dealt with and previous_slot as
// the colour reached there. Rows before the first stop take its colour, each later stop dithers
// from the previous colour to its own, and rows after the last take the last colour. Stops sharing
// a colour share a slot, so that colour is sewn as one section.
std::vector<ColorRows> color_rows(const std::vector<std::optional<ThreadColor>>& colors,
                                  const std::vector<long long>& indices, long long num_rows) {
    // Colour slots in order of first appearance; slot of "none" kept apart and dropped.
    std::vector<std::optional<ThreadColor>> slots;
    std::vector<std::vector<long long>> rows;
    auto slot_of = [&](const std::optional<ThreadColor>& c) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i].has_value() == c.has_value() && (!c || *slots[i] == *c)) return i;
        slots.push_back(c);
        rows.emplace_back();
        return slots.size() - 1;
    };
    for (const auto& c : colors) slot_of(c);

    long long previous = 0;
    std::size_t previous_slot = 0;
    for (std::size_t k = 0; k < colors.size() && k < indices.size(); ++k) {
        const std::size_t slot = slot_of(colors[k]);
        const long long index = indices[k];
        if (k == 0) {
            // Rows up to and including the first stop are plain. A stop at or before row 0 lays
            // nothing here.
            if (index > 0)
                for (long long r = 0; r <= std::min(index, num_rows - 1); ++r) rows[slot].push_back(r);
            previous = index;
            previous_slot = slot;
            continue;
        }
        // Both stops lie before the first row, so the whole span is off the shape and only the
        // state moves on.
        if (index < 0 && previous < 0) {
            previous = index;
            previous_slot = slot;
            continue;
        }
        const long long first_row = previous + 1;
        const auto [a, b] = dither_pattern(index - previous);
        if (!a.empty() && !b.empty()) {
            auto place = [&](const std::vector<long long>& positions, std::size_t s) {
                for (long long x : positions) {
                    const long long row = first_row + x;
                    // Positions outside the laid rows are dropped, which trims a pattern that
                    // starts before the shape or runs past it.
                    if (row > 0 && row < num_rows) rows[s].push_back(row);
                }
            };
            place(a, previous_slot);
            place(b, slot);
            // The pattern's real end is used, not the stop's index, since the two can differ: a
            // span of 3 rows yields 4 positions. Starting the next span from the index could give
            // a row to two colours.
            previous = first_row + *std::max_element(b.begin(), b.end());
            previous_slot = slot;
        }
        check_stop_flag();
    }
    if (!colors.empty() && !indices.empty()) {
        const std::size_t last = slot_of(colors[std::min(colors.size(), indices.size()) - 1]);
        // When the stops all lie before row 0, this gives the whole shape to the last colour.
        for (long long r = std::max(previous + 1, 0LL); r < num_rows; ++r) rows[last].push_back(r);
    }

    std::vector<ColorRows> out;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i] || rows[i].empty()) continue;
        // Mirrored dither positions arrive out of order, and the caller lays rows in the order
        // given here.
        std::sort(rows[i].begin(), rows[i].end());
        rows[i].erase(std::unique(rows[i].begin(), rows[i].end()), rows[i].end());
        out.push_back({*slots[i], std::move(rows[i])});
    }
    return out;
}

// Prepares, for each row, the list of outline segments that can reach it, so cut() tests only
// those. The prepared geometry is kept by pointer and must outlive this object. An early return
// leaves near_ empty, and cut() then hands every row back to the caller.
RowCut::RowCut(const GeometryView& shape, const geos::PreparedGeometry& prepared,
               const std::vector<std::pair<Point, Point>>& rows)
    : prepared_(&prepared) {
    if (rows.empty() || shape.is_null() || shape.is_empty()) return;
    if (shape.type() != geos::GeomType::Polygon && shape.type() != geos::GeomType::MultiPolygon) return;
    const Point d = rows.front().second - rows.front().first;
    const double length = std::hypot(d.x, d.y);
    if (!(length > 0) || !std::isfinite(length)) return;
    // Overlapping parts or a crossed outline would break the alternation of inside and outside.
    if (!shape.is_valid()) return;
    segments_ = outline_segments(shape);
    // Positions are measured in a frame set by the first row: along_ follows the rows and across_
    // is square to them. The rows must be parallel, so that a single offset across describes each
    // one.
    origin_ = rows.front().first;
    along_ = d / length;
    across_ = Point(-along_.y, along_.x);
    bounds_ = shape.bounds();
    double scale = 1;
    auto grow = [&](Point p) { scale = std::max({scale, std::abs(p.x), std::abs(p.y)}); };
    for (const auto& [a, b] : segments_) grow(a), grow(b);
    for (const auto& [a, b] : rows) grow(a), grow(b);
    if (!std::isfinite(scale)) return;
    // Far beyond rounding, far below any row spacing: a segment listed for a row it misses adds
    // no crossing, and a row's points straying this far from its chord send it to the engine.
    slack_ = 1e-7 * scale;
    offsets_.reserve(rows.size());
    for (const auto& [a, b] : rows) offsets_.push_back((a - origin_) * across_);
    std::vector<std::pair<double, std::uint32_t>> order;
    order.reserve(rows.size());
    // Offsets are sorted with their row numbers, so the rows a segment spans are found by binary
    // search. With rows at 0, 0.25 and 0.5, a segment spanning 0.2 to 0.3 is listed for row 1
    // only.
    for (std::size_t k = 0; k < rows.size(); ++k) order.emplace_back(offsets_[k], static_cast<std::uint32_t>(k));
    std::sort(order.begin(), order.end());
    near_.resize(rows.size());
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        const double va = (segments_[s].first - origin_) * across_, vb = (segments_[s].second - origin_) * across_;
        const double lo = std::min(va, vb) - slack_, hi = std::max(va, vb) + slack_;
        auto it = std::lower_bound(order.begin(), order.end(), std::pair(lo, std::uint32_t{0}));
        for (; it != order.end() && it->first <= hi; ++it) near_[it->second].push_back(static_cast<std::uint32_t>(s));
    }
    usable_ = true;
}

// Cuts row k, given as its stitch points, into the pieces inside the shape. No value means the
// case is not plain and the caller must use the engine; an empty list is a real answer, that the
// row misses the shape.
std::optional<std::vector<std::vector<Point>>> RowCut::cut(std::size_t k, const std::vector<Point>& points) const {
    if (!usable_ || k >= near_.size() || points.size() < 2) return std::nullopt;
    const std::size_t n = points.size();
    std::vector<double> at_along(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point v = points[i] - origin_;
        // Written as a negated comparison so that NaN is refused too. The points must stay near
        // the row's line, or the segments listed in near_ might not be the right ones.
        if (!(std::abs(v * across_ - offsets_[k]) <= slack_ / 2)) return std::nullopt;
        at_along[i] = v * along_;
        // Points must move forward along the row by more than the slack, since the binary search
        // and the walk below both need them in order.
        if (i > 0 && !(at_along[i] > at_along[i - 1] + slack_)) return std::nullopt;
    }
    struct Crossing {
        std::size_t segment;  // of the row
        double along;
        Point at;
    };
    std::vector<Crossing> crossings;
    for (std::uint32_t s : near_[k]) {
        const auto [q1, q2] = segments_[s];
        double lo = (q1 - origin_) * along_, hi = (q2 - origin_) * along_;
        if (lo > hi) std::swap(lo, hi);
        lo -= slack_;
        hi += slack_;
        // Finds the last point at or before the outline segment's start. With points at 0, 4, 8
        // and 12 and a segment spanning 5 to 6, the search gives 2, j becomes 1, and only the
        // stitch from 4 to 8 is tested.
        std::size_t j =
            static_cast<std::size_t>(std::upper_bound(at_along.begin(), at_along.end(), lo) - at_along.begin());
        j = j > 0 ? j - 1 : 0;
        for (; j + 1 < n && at_along[j] <= hi; ++j) {
            Point at;
            switch (detail::segment_meeting(points[j], points[j + 1], q1, q2, at)) {
                case detail::Meeting::None: continue;
                case detail::Meeting::Unsure: return std::nullopt;
                case detail::Meeting::At: break;
            }
            // A meeting at a vertex of either line is no plain crossing: the engine splits there.
            if (at == points[j] || at == points[j + 1] || at == q1 || at == q2) return std::nullopt;
            crossings.push_back({j, (at - origin_) * along_, at});
        }
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.segment != b.segment ? a.segment < b.segment : a.along < b.along;
    });
    // Two crossings this close on one stitch could be in either order after rounding, and a wrong
    // order would swap inside and outside.
    for (std::size_t c = 1; c < crossings.size(); ++c)
        if (crossings[c].segment == crossings[c - 1].segment && !(crossings[c].along > crossings[c - 1].along + slack_))
            return std::nullopt;

    // No meeting lies on the first point, so it is plainly inside or outside.
    const Point first = points.front();
    // The box test comes first so that a point far off the shape skips the geometry call.
    bool inside = first.x >= bounds_.left && first.x <= bounds_.right && first.y >= bounds_.top &&
                  first.y <= bounds_.bottom && prepared_->intersects(first);
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> open;
    if (inside) open.push_back(first);
    std::size_t c = 0;
    // Walks the row, switching sides at each crossing and keeping the stitch points passed while
    // inside. With points at 0, 4, 8 and 12, a start outside and crossings at 5 and 9, the single
    // piece is 5, 8, 9.
    for (std::size_t j = 0; j + 1 < n; ++j) {
        for (; c < crossings.size() && crossings[c].segment == j; ++c) {
            open.push_back(crossings[c].at);
            if (inside) pieces.push_back(std::move(open));
            // After the move the vector's content is unspecified, so it is cleared before reuse.
            open.clear();
            if (!inside) open.push_back(crossings[c].at);
            inside = !inside;
        }
        if (inside) open.push_back(points[j + 1]);
    }
    if (inside) pieces.push_back(std::move(open));
    return pieces;
}

}  // namespace detail

std::vector<Stitch> remove_start_end_travel(std::vector<Stitch> stitches, std::size_t num_colors, std::size_t section,
                                            bool fill_underlay, bool stop_at_ending_point) {
    if (stitches.empty()) return stitches;
    // Leading travel is kept only in the first section when there is a fill underlay.
    if (section > 0 || !fill_underlay) {
        std::size_t first = 0;
        while (first + 1 < stitches.size() && stitches[first].has_tag("travel")) ++first;
        // All but the last are travel: nothing is dropped.
        if (first + 1 < stitches.size())
            stitches.erase(stitches.begin(), stitches.begin() + static_cast<std::ptrdiff_t>(first));
    }
    // The last two colours keep their travel to the ending point when the fill stops there.
    if (section + 2 < num_colors || !stop_at_ending_point) {
        // At least one stitch remains here, so the subtraction cannot wrap. The scan stops at
        // index 0 without testing it.
        std::size_t last = stitches.size() - 1;
        while (last >= 1 && stitches[last].has_tag("travel")) --last;
        if (last >= 1)
            stitches.resize(last + 1);
        else if (stitches.size() > 1)
            stitches.pop_back();
    }
    return stitches;
}

std::vector<StitchGroup> linear_gradient_fill(const GeometryView& shape, const LinearGradientFillParams& params,
                                              std::optional<Point> starting_point, std::optional<Point> ending_point) {
    std::vector<StitchGroup> groups;
    if (shape.is_null() || shape.is_empty()) return groups;

    const double angle = params.gradient ? params.gradient->angle : params.angle;
    const detail::GradientRows lines =
        detail::gradient_rows(shape, angle, params.row_spacing, params.max_stitch_length);
    const auto num_rows = static_cast<long long>(lines.rows.size());
    if (num_rows == 0) return groups;

    std::vector<std::optional<ThreadColor>> colors;
    std::vector<long long> indices;
    if (params.gradient) {
        for (const auto& stop : params.gradient->stops) colors.push_back(stop.color);
        indices = detail::stop_row_indices(*params.gradient, lines.bottom, params.row_spacing);
    } else {
        // Without a gradient, the single colour fades to nothing over the full run of rows.
        colors = {params.color, std::nullopt};
        indices = {0, num_rows};
    }
    const std::vector<detail::ColorRows> by_color = detail::color_rows(colors, indices, num_rows);

    // The prepared geometry borrows the shape and row_cut points to the prepared geometry, so this
    // order of declaration matters.
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
    NearbyHoles nearby(shape);
    const detail::RowCut row_cut(shape, prepared, lines.rows);
    const std::vector<double> lengths{params.max_stitch_length};
    for (std::size_t i = 0; i < by_color.size(); ++i) {
        check_stop_flag();
        std::vector<std::vector<Point>> segments;
        // The seed or stagger comes from the row's number in the whole fill, not its place within
        // the colour, so a row's stitches do not depend on how the colours are shared out.
        for (long long k : by_color[i].rows) {
            const auto& [a, b] = lines.rows[static_cast<std::size_t>(k)];
            std::vector<Point> points =
                params.enable_random_stitch_length
                    ? random_running_stitch({a, b}, lengths, params.running_stitch_tolerance, params.random_sigma,
                                            join_args(params.random_seed, k))
                    : apply_stitches({a, b}, lengths, params.stagger_cycles(), params.row_spacing,
                                     static_cast<double>(k));
            if (points.size() < 2) continue;
            if (auto pieces = row_cut.cut(static_cast<std::size_t>(k), points)) {
                for (auto& piece : *pieces) segments.push_back(std::move(piece));
                continue;
            }
            const Geometry row = Geometry::line_string(points);
            // A cheap test that spares rows which miss the shape the costly intersection.
            if (!prepared.intersects(row)) continue;
            const Geometry inside = ensure_multi_line_string(row.intersection(nearby.near_line(points, 1)));
            if (inside.is_empty()) continue;
            for (const auto& part : inside.parts()) {
                std::vector<Point> coords = part.coords();
                if (coords.size() >= 2) segments.push_back(std::move(coords));
            }
        }
        // Colours whose rows all miss the shape, or whose graph has no edges, add no group, so
        // there may be fewer groups than colours.
        if (segments.empty()) continue;
        FillGraph fill_graph = build_fill_stitch_graph(shape, segments, starting_point, ending_point);
        if (fill_graph.number_of_edges() == 0) continue;
        graph_make_valid(fill_graph);
        FillGraph travel_graph = build_travel_graph(fill_graph, shape, params.angle, false);
        const StitchPath path = find_stitch_path(fill_graph, travel_graph, starting_point, ending_point, false);
        std::vector<Stitch> stitches =
            path_to_stitches(TravelClamp(shape), path, travel_graph, fill_graph, params.running_stitch_length,
                             params.running_stitch_tolerance, params.skip_last, false);
        // Passes the colour's index in by_color, so skipped colours still count when deciding
        // which sections are first or last.
        stitches = remove_start_end_travel(std::move(stitches), by_color.size(), i, params.fill_underlay,
                                           params.stop_at_ending_point);
        groups.emplace_back(by_color[i].color, std::move(stitches), std::nullopt, params.trim_after, false,
                            params.lock_stitches, params.force_lock_stitches,
                            TagSet{"linear_gradient_fill", "fill_top"});
    }
    return groups;
}

}  // namespace korvanell
