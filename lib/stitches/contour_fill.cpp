#include "lib/stitches/contour_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "lib/exceptions.h"
#include "lib/stitches/line_crossings.h"
#include "lib/stitches/outline_distance.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/smoothing.h"
#include "lib/utils/box_tree.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/geometry.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;
using geos::GeomType;

// ------------------------------------------------------------------ tree

std::string Tree::generate_node_name() { return std::to_string(counter_++); }

std::size_t Tree::add_node(std::string type, std::vector<Point> val) {
    ContourNode n;
    n.name = nodes_.empty() ? std::string("root") : generate_node_name();
    n.type = std::move(type);
    n.val = std::move(val);
    nodes_.push_back(std::move(n));
    return nodes_.size() - 1;
}

void Tree::add_edge(std::size_t parent, std::size_t child) {
    nodes_[parent].children.push_back(child);
    nodes_[child].parent = nodes_[parent].name;
}

namespace detail {

// ------------------------------------------------------------------ polylines

namespace {

void append_points(std::vector<Point>& out, const std::vector<Point>& pts) {
    for (const Point& p : pts)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
}

}  // namespace

Polyline::Polyline(std::vector<Point> pts) : pts_(std::move(pts)) {
    cum_.reserve(pts_.size());
    double total = 0;
    for (std::size_t i = 0; i < pts_.size(); ++i) {
        if (i > 0) total += pts_[i - 1].distance(pts_[i]);
        cum_.push_back(total);
    }
}

std::size_t Polyline::segment_at(double distance) const {
    auto it = std::upper_bound(cum_.begin(), cum_.end(), distance);
    std::size_t i = it == cum_.begin() ? 0 : static_cast<std::size_t>(it - cum_.begin()) - 1;
    return std::min(i, pts_.size() - 2);
}

Point Polyline::interpolate(double distance) const {
    if (pts_.empty()) return {};
    if (pts_.size() == 1) return pts_.front();
    distance = std::clamp(distance, 0.0, length());
    const std::size_t i = segment_at(distance);
    const double seg = cum_[i + 1] - cum_[i];
    const double t = seg > 0 ? (distance - cum_[i]) / seg : 0.0;
    return pts_[i] + (pts_[i + 1] - pts_[i]) * t;
}

double Polyline::project(Point p) const {
    if (pts_.size() < 2) return 0;
    double best = std::numeric_limits<double>::infinity(), at = 0;
    for (std::size_t i = 0; i + 1 < pts_.size(); ++i) {
        double t;
        const double d = point_segment_distance(p, pts_[i], pts_[i + 1], &t);
        if (d < best) {
            best = d;
            at = cum_[i] + t * (cum_[i + 1] - cum_[i]);
        }
    }
    return at;
}

std::vector<Point> Polyline::substring(double a, double b) const {
    if (pts_.empty()) return {};
    const bool backwards = b < a;
    if (backwards) std::swap(a, b);
    a = std::clamp(a, 0.0, length());
    b = std::clamp(b, 0.0, length());
    std::vector<Point> out{interpolate(a)};
    for (std::size_t i = 0; i < pts_.size(); ++i)
        if (cum_[i] > a && cum_[i] < b && !(out.back() == pts_[i])) out.push_back(pts_[i]);
    const Point end = interpolate(b);
    if (!(out.back() == end)) out.push_back(end);
    if (backwards) std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Point> Polyline::rolled(double distance) const {
    if (pts_.size() < 3 || !(distance > 0) || !(distance < length())) return pts_;
    const std::size_t i = segment_at(distance);
    const Point start = interpolate(distance);
    std::vector<Point> out{start};
    std::vector<Point> rest;
    rest.reserve(pts_.size() + 1);
    for (std::size_t j = i + 1; j < pts_.size(); ++j) rest.push_back(pts_[j]);
    for (std::size_t j = 1; j <= i; ++j) rest.push_back(pts_[j]);
    rest.push_back(start);
    append_points(out, rest);
    return out;
}

namespace {

// The square of a point's distance from the segment from `a` along `d` (`dd` = d * d), with the arithmetic of
// point_segment_distance step for step, so that the distances are the same.
inline double square_from_segment(Point p, Point a, Point d, double dd) {
    const double along = dd > 0 ? ((p - a) * d) / dd : 0.0;
    const double below = along > 1.0 ? 1.0 : along;
    const double t = along < 0.0 ? 0.0 : below;
    const Point off = p - (a + d * t);
    return off.x * off.x + off.y * off.y;
}

// The squares of the distances of the points in [from, to) from the segment, in a loop without branches that
// the compiler can run on several at a time.
[[gnu::always_inline]] inline void squares_from_segment(const Point* p, std::size_t from, std::size_t to, Point a,
                                                        Point d, double dd, double* square) {
    if (dd > 0) {
        for (std::size_t i = from; i < to; ++i) {
            const double along = ((p[i] - a) * d) / dd;
            const double below = along > 1.0 ? 1.0 : along;
            const double t = along < 0.0 ? 0.0 : below;
            const Point off = p[i] - (a + d * t);
            square[i] = off.x * off.x + off.y * off.y;
        }
    } else {
        for (std::size_t i = from; i < to; ++i) {
            const Point off = p[i] - (a + d * 0.0);
            square[i] = off.x * off.x + off.y * off.y;
        }
    }
}

// The largest of the squares in [from, to), or -1 when none is a number; four running maxima instead of one,
// so that each comparison need not wait for the one before.
[[gnu::always_inline]] inline double largest_square(const double* square, std::size_t from, std::size_t to) {
    double most[4] = {-1, -1, -1, -1};
    std::size_t i = from;
    for (; i + 4 <= to; i += 4)
        for (std::size_t k = 0; k < 4; ++k) most[k] = square[i + k] > most[k] ? square[i + k] : most[k];
    for (; i < to; ++i) most[0] = square[i] > most[0] ? square[i] : most[0];
    for (std::size_t k = 1; k < 4; ++k) most[0] = most[k] > most[0] ? most[k] : most[0];
    return most[0];
}

// The first point in [from, to) whose distance is the root of `most`, the largest square: two squares may
// share one root, and the first point whose square lies close enough to the largest to share its root is the
// one comparing distances would pick. A square with the same root lies within a few units in the last place.
[[gnu::always_inline]] inline std::optional<std::size_t> first_with_root(const double* square, std::size_t from,
                                                                         std::size_t to, double most, double worst) {
    const double near = most * (1 - 1e-15);
    for (std::size_t j = from; j < to; ++j)
        if (square[j] >= near && std::sqrt(square[j]) == worst) return j;
    return std::nullopt;
}

// The first point strictly between `first` and `last` that lies farthest from the segment between
// them, and its distance (-1 when no distance is a number). The squares are worked out for the whole
// stretch at once, and only the largest square's root is taken: a root is never smaller for a larger square.
// Kept inline in the common simplification, which runs it once per split and keeps most points of offset rings.
[[gnu::always_inline]] inline std::pair<std::size_t, double> farthest_between(const std::vector<Point>& pts,
                                                                              std::size_t first, std::size_t last,
                                                                              std::vector<double>& squares) {
    const Point a = pts[first], d = pts[last] - a;
    squares_from_segment(pts.data(), first + 1, last, a, d, d * d, squares.data());
    const double most = largest_square(squares.data(), first + 1, last);
    if (!(most >= 0)) return {first, -1.0};
    const double worst = std::sqrt(most);
    if (const auto j = first_with_root(squares.data(), first + 1, last, most, worst)) return {*j, worst};
    return {first, -1.0};  // not reached: the largest square itself shares its root
}

// Long lines (the spiral's turns are sampled twenty times per stitch) are searched block by block. The
// distance from a segment is convex, so along a block's own chord it is largest at one of the chord's ends, and
// a point of the block lies no farther than that plus the point's distance from the block's chord. A block
// whose bound, with a margin far above rounding, stays below a distance already found or below the tolerance
// holds neither the farthest point nor any point sharing its root, and is skipped. Whatever is measured is
// measured with the same arithmetic, so the point found is the same.
class BlockSearch {
public:
    static constexpr std::size_t block = 16;

    // `squares` is room for a square per point.
    BlockSearch(const std::vector<Point>& pts, std::vector<double>& squares) : pts_(pts) {
        const std::size_t blocks = pts.size() / block;
        bend_.resize(blocks);
        double extent = 0;
        for (const Point& q : pts) extent = std::max({extent, std::abs(q.x), std::abs(q.y)});
        for (std::size_t k = 0; k < blocks; ++k) {
            const std::size_t from = k * block, to = (k + 1) * block - 1;
            const Point a = pts[from], d = pts[to] - a;
            squares_from_segment(pts.data(), from + 1, to, a, d, d * d, squares.data());
            bend_[k] = std::sqrt(std::max(largest_square(squares.data(), from + 1, to), 0.0));
        }
        margin_ = 1e-9 * (extent + 1);
    }

    // Whether every point is a finite number: only then do the blocks bound the distances.
    static bool usable(const std::vector<Point>& pts) {
        for (const Point& p : pts)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        return pts.size() >= 8 * block;
    }

    std::pair<std::size_t, double> farthest_between(std::size_t first, std::size_t last, double tolerance,
                                                    std::vector<double>& squares) {
        const std::size_t from = first + 1, to = last;
        const std::size_t first_block = (from + block - 1) / block, end_block = to / block;
        if (end_block < first_block + 4) return korvanell::detail::farthest_between(pts_, first, last, squares);
        const Point a = pts_[first], d = pts_[last] - a;
        const double dd = d * d;
        const Point* const p = pts_.data();
        double* const square = squares.data();
        const std::size_t head = first_block * block, tail = end_block * block;
        squares_from_segment(p, from, head, a, d, dd, square);
        squares_from_segment(p, tail, to, a, d, dd, square);
        double most = std::max(largest_square(square, from, head), largest_square(square, tail, to));
        const double floor = tolerance > 0 && std::isfinite(tolerance) ? tolerance * tolerance : 0.0;
        bounds_.resize(end_block - first_block);
        measured_.assign(end_block - first_block, 0);
        std::size_t widest = 0;
        for (std::size_t k = first_block; k < end_block; ++k) {
            const double ends = std::max(square_from_segment(p[k * block], a, d, dd),
                                         square_from_segment(p[(k + 1) * block - 1], a, d, dd));
            const double reach = std::sqrt(ends) + bend_[k] + margin_;
            bounds_[k - first_block] = reach * reach;
            if (bounds_[k - first_block] > bounds_[widest]) widest = k - first_block;
        }
        auto measure = [&](std::size_t b) {
            if (!(bounds_[b] >= std::max(most, floor) * (1 - 1e-12))) return;
            const std::size_t k = first_block + b;
            squares_from_segment(p, k * block, (k + 1) * block, a, d, dd, square);
            most = std::max(most, largest_square(square, k * block, (k + 1) * block));
            measured_[b] = 1;
        };
        measure(widest);
        for (std::size_t b = 0; b < bounds_.size(); ++b)
            if (b != widest) measure(b);
        if (!(most >= 0)) return {first, -1.0};
        const double worst = std::sqrt(most);
        auto found = first_with_root(square, from, head, most, worst);
        for (std::size_t b = 0; !found && b < bounds_.size(); ++b)
            if (measured_[b])
                found = first_with_root(square, (first_block + b) * block, (first_block + b + 1) * block, most, worst);
        if (!found) found = first_with_root(square, tail, to, most, worst);
        if (found) return {*found, worst};
        return {first, -1.0};  // not reached: the largest square itself shares its root
    }

private:
    const std::vector<Point>& pts_;
    std::vector<double> bend_;
    std::vector<double> bounds_;
    std::vector<char> measured_;
    double margin_ = 0;
};

// Two copies, so that the common one keeps its search inlined with nothing added per split.
template <bool dense>
std::vector<Point> simplify_lines(const std::vector<Point>& pts, double tolerance) {
    const std::size_t n = pts.size();
    if (n < 3) return pts;
    std::vector<char> keep(n, 0);
    keep.front() = keep.back() = 1;
    std::vector<double> squares(n);
    std::optional<BlockSearch> blocks;
    if constexpr (dense)
        if (BlockSearch::usable(pts)) blocks.emplace(pts, squares);
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, n - 1}};
    while (!todo.empty()) {
        auto [first, last] = todo.back();
        todo.pop_back();
        if (last <= first + 1) continue;
        std::pair<std::size_t, double> found;
        if constexpr (dense)
            found = blocks ? blocks->farthest_between(first, last, tolerance, squares)
                           : farthest_between(pts, first, last, squares);
        else
            found = farthest_between(pts, first, last, squares);
        const auto [at, worst] = found;
        if (worst > tolerance) {
            keep[at] = 1;
            todo.emplace_back(first, at);
            todo.emplace_back(at, last);
        }
    }
    std::vector<Point> out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(pts[i]);
    return out;
}

}  // namespace

std::vector<Point> simplify(const std::vector<Point>& pts, double tolerance) {
    return simplify_lines<false>(pts, tolerance);
}

std::vector<Point> simplify_dense(const std::vector<Point>& pts, double tolerance) {
    return simplify_lines<true>(pts, tolerance);
}

// ------------------------------------------------------------------ offsetting

namespace {

// A segment's box grown by a margin, and which line and segment it belongs to.
struct Span {
    double left, right, low, high;
    std::uint32_t line, k;
};

void add_spans(const std::vector<Point>& pts, std::uint32_t line, double margin, std::vector<Span>& spans) {
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const Point a = pts[k], b = pts[k + 1];
        spans.push_back({std::min(a.x, b.x) - margin, std::max(a.x, b.x) + margin, std::min(a.y, b.y) - margin,
                         std::max(a.y, b.y) + margin, line, static_cast<std::uint32_t>(k)});
    }
}

// Sorts the spans of lines by their left sides. A ring runs along x in a few stretches each way, whose spans are
// in order already (or in reverse order): those stretches are merged rather than sorted afresh.
void sort_by_left(std::vector<Span>& spans) {
    auto before = [](const Span& a, const Span& b) { return a.left < b.left; };
    const std::size_t n = spans.size();
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && before(spans[j], spans[i])) {
            while (j < n && !before(spans[j - 1], spans[j])) ++j;
            std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(i),
                         spans.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            while (j < n && !before(spans[j], spans[j - 1])) ++j;
        }
        runs.push_back(j);
        i = j;
    }
    while (runs.size() > 2) {
        std::vector<std::size_t> merged{0};
        std::size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            std::inplace_merge(spans.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                               spans.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                               spans.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]), before);
            merged.push_back(runs[r + 2]);
        }
        if (r + 1 < runs.size()) merged.push_back(runs.back());
        runs = std::move(merged);
    }
}

// Whether `apart` holds for every pair of spans whose boxes overlap. A sweep along x meets each such pair once;
// the segments of offset rings mostly lie clear of each other's boxes, and only a few are measured.
template <class Apart>
bool overlapping_spans_apart(std::vector<Span>& spans, Apart apart) {
    sort_by_left(spans);
    std::vector<const Span*> active;
    for (const Span& s : spans) {
        std::erase_if(active, [&](const Span* o) { return o->right < s.left; });
        for (const Span* o : active)
            if (!(o->high < s.low || s.high < o->low) && !apart(*o, s)) return false;
        active.push_back(&s);
    }
    return true;
}

// Whether a closed ring certainly turns the same way at every point and goes round just once, so that it bounds
// a convex region and is simple. A turn's sign is taken as certain only far above the rounding of its cross
// product; going round more than once, the edges would change their direction along x more than twice.
bool surely_convex(const std::vector<Point>& shell) {
    const std::size_t n = shell.size() - 1;  // segments
    double turn = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Point p = shell[k == 0 ? n - 1 : k - 1], q = shell[k], r = shell[k + 1];
        const Point in = q - p, out = r - q;
        const double a = in.x * out.y, b = in.y * out.x, c = a - b;
        if (!(std::abs(c) > 1e-12 * (std::abs(a) + std::abs(b)))) return false;
        if (turn == 0) turn = c;
        if ((c > 0) != (turn > 0)) return false;
    }
    int first = 0, last = 0, changes = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = shell[k + 1].x - shell[k].x;
        if (dx == 0) continue;
        const int sign = dx > 0 ? 1 : -1;
        if (first == 0) first = sign;
        if (last != 0 && sign != last) ++changes;
        last = sign;
    }
    if (last != first) ++changes;
    return changes == 2;
}

}  // namespace

bool surely_simple(const std::vector<Point>& shell, double margin) {
    if (shell.size() < 4 || !(shell.front() == shell.back())) return false;
    const std::size_t n = shell.size() - 1;  // segments
    for (const Point& p : shell)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (surely_convex(shell)) return true;
    // Segments meeting at a point share nothing else when the turn there is well short of a right angle, or else
    // when each far end lies clear of the other segment.
    for (std::size_t k = 0; k < n; ++k) {
        const Point p = shell[k == 0 ? n - 1 : k - 1], q = shell[k], r = shell[k + 1];
        const Point in = q - p, out = r - q;
        const double along = in * out;
        if (along > 0 && along * along > 1e-6 * (in * in) * (out * out)) continue;
        if (!(segment_distance::point_to_segment(r, p, q) > margin) ||
            !(segment_distance::point_to_segment(p, q, r) > margin))
            return false;
    }
    std::vector<Span> spans;
    spans.reserve(n);
    add_spans(shell, 0, margin, spans);
    return overlapping_spans_apart(spans, [&](const Span& a, const Span& b) {
        const std::size_t gap = a.k > b.k ? a.k - b.k : b.k - a.k;
        return gap == 1 || gap == n - 1 ||
               segment_distance::segment_to_segment(shell[a.k], shell[a.k + 1], shell[b.k], shell[b.k + 1]) > margin;
    });
}

namespace {

// A closed three-point line goes out and straight back: no ring.
bool usable_ring(const std::vector<Point>& pts) {
    return pts.size() > 3 || (pts.size() == 3 && !(pts.front() == pts.back()));
}

geos::JoinStyle join_of(int join_style) {
    switch (join_style) {
        case 2: return geos::JoinStyle::Mitre;
        case 3: return geos::JoinStyle::Bevel;
        default: return geos::JoinStyle::Round;
    }
}

}  // namespace

std::vector<std::vector<Point>> offset_linear_ring(const std::vector<Point>& ring, double distance, int join_style) {
    std::vector<std::vector<Point>> out;
    if (ring.size() < 4) return out;
    try {
        geos::BufferOptions options;
        options.quad_segs = 5;
        options.join = join_of(join_style);
        options.mitre_limit = 10;
        const Geometry offset = Geometry::polygon(ring).buffer(distance, options);
        if (offset.is_empty()) return out;
        for (const auto& part : offset.parts()) {
            if (part.type() != GeomType::Polygon || part.is_empty()) continue;
            std::vector<Point> pts = simplify(part.exterior_ring().coords(), 0.01);
            if (usable_ring(pts)) out.push_back(std::move(pts));
        }
    } catch (const geos::GeosError&) {
        // A ring the geometry engine cannot offset ends its branch of the tree.
        out.clear();
    }
    return out;
}

namespace {

// Whether the polygons the closed rings bound certainly form a valid whole: each ring is simple and the rings'
// boxes lie apart, so that no two rings meet and none lies inside another.
bool surely_apart(const std::vector<std::vector<Point>>& rings) {
    double reach = 0;
    std::vector<Box> boxes;
    boxes.reserve(rings.size());
    for (const auto& ring : rings) {
        if (ring.size() < 4 || !(ring.front() == ring.back())) return false;
        for (const Point& p : ring) reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
        boxes.push_back(bounds_of(ring));
    }
    const double margin = 1e-9 * (1 + reach);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (!(boxes[i].right + margin < boxes[j].left || boxes[j].right + margin < boxes[i].left ||
                  boxes[i].bottom + margin < boxes[j].top || boxes[j].bottom + margin < boxes[i].top))
                return false;
    return std::all_of(rings.begin(), rings.end(), [&](const auto& ring) { return surely_simple(ring, margin); });
}

}  // namespace

bool surely_valid(const GeometryView& shape) {
    // Boxes are compared pair by pair: past a few dozen parts the engine's sweep is the quicker proof.
    constexpr std::size_t kMostParts = 32;
    if (shape.is_null() || shape.is_empty()) return false;
    if (shape.type() != GeomType::Polygon && shape.type() != GeomType::MultiPolygon) return false;
    const std::vector<GeometryView> polygons = shape.parts();
    if (polygons.size() > kMostParts) return false;
    std::vector<std::vector<Point>> rings;
    rings.reserve(polygons.size());
    for (const auto& polygon : polygons) {
        if (polygon.type() != GeomType::Polygon || polygon.is_empty() || polygon.num_interior_rings() != 0)
            return false;
        rings.push_back(polygon.exterior_ring().coords());
    }
    return surely_apart(rings);
}

namespace {

// The region a single closed ring bounds, as polygonizing the ring forms it: the ring without
// repeated points, turned clockwise in the engine's sense (a negative shoelace sum) about its
// first point. Null where that does not hold for certain: a ring that is not simple, which the
// engine turns by its own rule and which is then made valid.
Geometry single_region(const std::vector<Point>& ring) {
    if (ring.size() < 4 || !(ring.front() == ring.back())) return {};
    std::vector<Point> shell;
    shell.reserve(ring.size());
    for (const Point& p : ring)
        if (shell.empty() || !(shell.back() == p)) shell.push_back(p);
    if (shell.size() < 4) return {};
    double reach = 0;
    for (const Point& p : shell) reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
    // A sum within rounding of nothing might have the wrong sign.
    const double area = geos::signed_area(shell);
    if (!(std::abs(area) > 1e-12 * static_cast<double>(shell.size()) * reach * reach)) return {};
    if (area > 0) std::reverse(shell.begin(), shell.end());
    std::vector<Geometry> polygons;
    polygons.push_back(Geometry::polygon(shell));
    Geometry regions = Geometry::multi_polygon(std::move(polygons));
    if (!surely_simple(shell, 1e-9 * (1 + reach)) && !regions.is_valid()) return {};
    return regions;
}

// Whether p lies inside a closed ring, by an even-odd count along a ray to the right: exact for a
// point clear of every edge.
bool inside_by_ray(const std::vector<Point>& ring, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point a = ring[i], b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

// Whether a closed ring repeats no point at once: the engine's overlay drops such repeats.
bool no_repeats(const std::vector<Point>& ring) { return std::adjacent_find(ring.begin(), ring.end()) == ring.end(); }

// A closed ring from its second point round to it again. The overlay writes a ring that no other ring meets in
// that way: its one edge is read from the point after the edge's start and closed on that point.
std::vector<Point> from_second_point(const std::vector<Point>& ring) {
    std::vector<Point> out;
    out.reserve(ring.size());
    out.insert(out.end(), ring.begin() + 1, ring.end());
    out.push_back(ring[1]);
    return out;
}

}  // namespace

Geometry holes_cut_apart(const GeometryView& region, const std::vector<std::vector<Point>>& holes) {
    if (region.is_null() || region.is_empty()) return {};
    const std::vector<GeometryView> parts = region.parts();
    if (parts.size() != 1 || parts.front().type() != GeomType::Polygon || parts.front().num_interior_rings() != 0)
        return {};
    const std::vector<Point> shell = parts.front().exterior_ring().coords();
    if (shell.size() < 4 || !(shell.front() == shell.back()) || !no_repeats(shell)) return {};
    double reach = 0;
    for (const Point& p : shell) reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
    for (const auto& hole : holes) {
        if (hole.size() < 4 || !(hole.front() == hole.back()) || !no_repeats(hole)) return {};
        for (const Point& p : hole) reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
    }
    // The engine turns the outline clockwise and the holes the other way; a sum within rounding of nothing
    // might have either sign.
    const double floor = 1e-12 * reach * reach;
    const double shell_area = geos::signed_area(shell);
    if (!(shell_area < -floor * static_cast<double>(shell.size()))) return {};
    const double margin = 1e-9 * (1 + reach);
    if (!surely_simple(shell, margin) || !surely_apart(holes)) return {};
    // No hole comes near the outline: mostly no edge of the outline comes near a hole's box at all, and the
    // edges that do are measured against the hole's.
    std::vector<Box> edges;
    edges.reserve(shell.size() - 1);
    for (std::size_t k = 0; k + 1 < shell.size(); ++k) {
        edges.push_back(Box(shell[k].x, shell[k].y, shell[k + 1].x, shell[k + 1].y));
    }
    for (const auto& hole : holes) {
        const Box box = bounds_of(hole);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const Box& e = edges[k];
            if (e.right + margin < box.left || box.right + margin < e.left || e.bottom + margin < box.top ||
                box.bottom + margin < e.top)
                continue;
            for (std::size_t j = 0; j + 1 < hole.size(); ++j)
                if (!(segment_distance::segment_to_segment(hole[j], hole[j + 1], shell[k], shell[k + 1]) > margin))
                    return {};
        }
    }
    std::vector<std::vector<Point>> turned;
    turned.reserve(holes.size());
    for (const auto& hole : holes) {
        // Each lies inside the outline as its first point does, found by an even-odd count along a ray to the
        // right, exact for a point clear of every edge.
        if (!inside_by_ray(shell, hole.front())) return {};
        const double area = geos::signed_area(hole);
        if (!(std::abs(area) > floor * static_cast<double>(hole.size()))) return {};
        std::vector<Point> ring = hole;
        if (area < 0) std::reverse(ring.begin(), ring.end());
        turned.push_back(from_second_point(ring));
    }
    return Geometry::polygon(from_second_point(shell), turned);
}

std::vector<Geometry> match_polygons_and_holes(const std::vector<std::vector<Point>>& outer,
                                               const std::vector<std::vector<Point>>& holes) {
    std::vector<Geometry> out;
    if (outer.empty()) return out;
    try {
        Geometry regions;
        if (outer.size() == 1) regions = single_region(outer.front());
        if (regions.is_null()) {
            std::vector<Geometry> lines;
            for (const auto& ring : outer) lines.push_back(Geometry::line_string(ring));
            std::vector<GeometryView> views(lines.begin(), lines.end());
            const Geometry formed = geos::polygonize(views);
            std::vector<Geometry> polygons;
            if (!formed.is_empty())
                for (const auto& part : formed.parts())
                    if (part.type() == GeomType::Polygon && !part.is_empty()) polygons.push_back(part.clone());
            if (polygons.empty()) return out;
            regions = Geometry::multi_polygon(std::move(polygons));
            if (!regions.is_valid()) regions = regions.make_valid();
        }
        if (!holes.empty()) {
            Geometry cut = holes_cut_apart(regions, holes);
            if (cut.is_null()) {
                std::vector<Geometry> hole_polygons;
                for (const auto& h : holes) hole_polygons.push_back(Geometry::polygon(h));
                Geometry grown = Geometry::multi_polygon(std::move(hole_polygons));
                // Holes that grew into each other overlap.
                if (!surely_apart(holes) && !grown.is_valid()) grown = grown.make_valid();
                cut = regions.difference(grown);
            }
            regions = std::move(cut);
        }
        const Geometry pieces = ensure_multi_polygon(regions);
        if (!pieces.is_empty())
            for (const auto& p : pieces.parts()) out.push_back(p.clone());
    } catch (const geos::GeosError&) {
        out.clear();
    }
    return out;
}

RingCover::RingCover(const std::vector<Point>& ring) : ring_(ring) {
    double reach = 0;
    for (const Point& p : ring) reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
    margin_ = 1e-9 * (1 + reach);
}

std::optional<bool> RingCover::covers(const std::vector<Point>& line) {
    auto finite = [](const std::vector<Point>& pts) {
        return std::all_of(pts.begin(), pts.end(),
                           [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    };
    if (ring_.size() < 4 || !finite(ring_) || !finite(line)) return std::nullopt;
    if (std::all_of(line.begin(), line.end(), [&](const Point& p) { return p == line.front(); })) return std::nullopt;
    // Mostly no edge's box comes near a segment's at all; the others are measured.
    std::vector<Span> spans;
    spans.reserve(ring_.size() + line.size());
    add_spans(ring_, 0, margin_, spans);
    add_spans(line, 1, margin_, spans);
    const bool apart = overlapping_spans_apart(spans, [&](const Span& a, const Span& b) {
        if (a.line == b.line) return true;
        const Span& r = a.line == 0 ? a : b;
        const Span& l = a.line == 0 ? b : a;
        return segment_distance::segment_to_segment(line[l.k], line[l.k + 1], ring_[r.k], ring_[r.k + 1]) > margin_;
    });
    if (!apart) return std::nullopt;
    return inside_by_ray(ring_, line.front());
}

namespace {

using StackEntry = std::pair<std::size_t, std::vector<std::size_t>>;

// Turns one region into a "node" below `parent` with its holes as new "hole"
// nodes; the parent's holes that lie inside a new hole move below it.
void convert_polygon_to_nodes(Tree& tree, const GeometryView& region, std::size_t parent,
                              const std::vector<std::size_t>& parent_holes, std::vector<StackEntry>& stack) {
    if (region.area() < 0.1) return;
    const Geometry oriented = region.orient(-1);
    std::vector<Point> exterior = oriented.exterior_ring().coords();
    if (!usable_ring(exterior)) return;
    const std::size_t node = tree.add_node("node", std::move(exterior));
    tree.add_edge(parent, node);
    std::vector<std::size_t> new_holes;
    // Each of the parent's holes is weighed against every new hole: its box is found once.
    std::vector<std::optional<Box>> old_boxes(parent_holes.size());
    for (const auto& interior : oriented.interior_rings()) {
        std::vector<Point> ring = interior.coords();
        const Box ring_box = bounds_of(ring);
        Geometry bounded;
        const std::size_t hole = tree.add_node("hole", std::move(ring));
        new_holes.push_back(hole);
        std::optional<RingCover> cover;
        for (std::size_t k = 0; k < parent_holes.size(); ++k) {
            const std::size_t old = parent_holes[k];
            const auto& old_ring = tree.node(old).val;
            if (tree.node(old).parent || old_ring.size() < 2) continue;
            // A ring reaching out of the new hole's box is not covered by it: most of the parent's
            // holes lie elsewhere, and the engine's test would build both geometries to say so.
            if (!old_boxes[k]) old_boxes[k] = bounds_of(old_ring);
            const Box& old_box = *old_boxes[k];
            if (old_box.left < ring_box.left || old_box.right > ring_box.right || old_box.top < ring_box.top ||
                old_box.bottom > ring_box.bottom)
                continue;
            if (!cover) cover.emplace(tree.node(hole).val);
            std::optional<bool> covered = cover->covers(old_ring);
            if (!covered) {
                if (bounded.is_null()) bounded = Geometry::polygon(tree.node(hole).val);
                covered = bounded.covers(Geometry::line_string(old_ring));
            }
            if (*covered) tree.add_edge(hole, old);
        }
    }
    stack.emplace_back(node, std::move(new_holes));
}

}  // namespace

}  // namespace detail

bool shape_is_valid(const GeometryView& shape) { return detail::surely_valid(shape) || shape.is_valid(); }

Tree offset_polygon(const GeometryView& polygon, double spacing, int join_style, bool clockwise) {
    Tree tree;
    Geometry shape;
    if (!polygon.is_null() && !polygon.is_empty()) shape = ensure_polygon(polygon);
    if (shape.is_null() || shape.is_empty() || shape.type() != GeomType::Polygon) {
        tree.add_node("node", {});
        return tree;
    }
    const Geometry oriented = shape.orient(-1);
    const std::size_t root = tree.add_node("node", oriented.exterior_ring().coords());
    std::vector<std::size_t> holes;
    for (const auto& interior : oriented.interior_rings()) holes.push_back(tree.add_node("hole", interior.coords()));

    if (std::isfinite(spacing) && spacing > 0) {
        std::vector<detail::StackEntry> stack;
        stack.emplace_back(root, std::move(holes));
        while (!stack.empty()) {
            check_stop_flag();
            auto [current, current_holes] = std::move(stack.back());
            stack.pop_back();
            const auto outer = detail::offset_linear_ring(tree.node(current).val, -spacing, join_style);
            std::vector<std::vector<Point>> grown;
            for (std::size_t h : current_holes) {
                auto parts = detail::offset_linear_ring(tree.node(h).val, spacing, join_style);
                if (!parts.empty()) grown.push_back(std::move(parts.front()));
            }
            // Every region lies inside the ring it came from; one that does not shrink would
            // never end the loop.
            const double bound = std::abs(geos::signed_area(tree.node(current).val));
            for (const auto& region : detail::match_polygons_and_holes(outer, grown))
                if (region.area() < bound)
                    detail::convert_polygon_to_nodes(tree, region, current, current_holes, stack);
            for (std::size_t h : current_holes)
                if (!tree.node(h).parent) tree.add_edge(current, h);
        }
    } else {
        for (std::size_t h : holes) tree.add_edge(root, h);
    }

    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto& ring = tree.node(i).val;
        if (ring.size() < 3) continue;
        const double area = geos::signed_area(ring);
        if (clockwise ? area < 0 : area > 0) std::reverse(ring.begin(), ring.end());
    }
    return tree;
}

// ------------------------------------------------------------------ inner to outer

namespace detail {
namespace {

struct ChildEntry {
    double distance;  // along the parent ring
    std::size_t child;
    Point point;  // on the child ring
};

// The band around `other` is a polygon that strays from the exact distance `threshold` only by
// its arcs' chords and the engine's simplification of the line, both a few hundredths of the
// distance at most. Within these shares of it the exact distance decides alone.
constexpr double kSurelyInside = 0.9;
constexpr double kSurelyOutside = 1.1;
// The ring's segments that come near the nested ring's box are measured exactly, each against
// all of its segments, before the band is made: nested rings mostly come within reach at
// once, and a long walk alongside one is cheaper with the band. Segments clear of the box
// cost nothing.
constexpr std::size_t kMeasuredSegments = 16;

// Farther than `enough` from the box around everything `line` holds.
bool clear_of(Point a, Point b, const Box& line_box, double enough) {
    Box box;
    box.add(a);
    box.add(b);
    const double dx = std::max({box.left - line_box.right, 0.0, line_box.left - box.right});
    const double dy = std::max({box.top - line_box.bottom, 0.0, line_box.top - box.bottom});
    return std::hypot(dx, dy) > enough;
}

// The distances from a line that the walk compares with its two shares of the band's distance, where only
// which side of each the distance lies on counts: the line's segments whose boxes lie farther than the larger
// share (with a margin far above rounding) from the measured segment's box are left out, since they cannot
// bring the distance below it.
class NearLine {
public:
    NearLine(const std::vector<Point>& line, double limit) : line_(line) {
        double reach = 0;
        boxes_.reserve(line.size());
        for (std::size_t j = 0; j + 1 < line.size(); ++j) {
            boxes_.push_back(Box(line[j].x, line[j].y, line[j + 1].x, line[j + 1].y));
            reach = std::max({reach, std::abs(line[j].x), std::abs(line[j].y)});
        }
        limit_ = limit + 1e-9 * (1 + reach);
    }

    // The distance from segment a-b, or infinity where it surely exceeds the limit.
    double from_segment(Point a, Point b) const {
        const Box box(a.x, a.y, b.x, b.y);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < boxes_.size(); ++j)
            if (near(box, boxes_[j]))
                best = std::min(best, segment_distance::segment_to_segment(a, b, line_[j], line_[j + 1]));
        return best;
    }

    double from_point(Point p) const {
        Box box;
        box.add(p);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < boxes_.size(); ++j)
            if (near(box, boxes_[j]))
                best = std::min(best, segment_distance::point_to_segment(p, line_[j], line_[j + 1]));
        return best;
    }

private:
    bool near(const Box& a, const Box& b) const {
        const double dx = std::max({a.left - b.right, 0.0, b.left - a.right});
        const double dy = std::max({a.top - b.bottom, 0.0, b.top - a.bottom});
        return dx <= limit_ && dy <= limit_ && dx * dx + dy * dy <= limit_ * limit_;
    }

    const std::vector<Point>& line_;
    std::vector<Box> boxes_;
    double limit_ = 0;
};

// Whether the band around the line is a true one: a positive distance and a line of some length.
bool measurable(const std::vector<Point>& line, double threshold) {
    if (!(threshold > 0) || !std::isfinite(threshold)) return false;
    for (const Point& p : line)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return std::any_of(line.begin(), line.end(), [&](const Point& p) { return !(p == line.front()); });
}

// How far along a-b, which starts outside `band` and meets it, the band begins: the nearest of
// the points the engine's intersection of the two gives. Those are where a-b meets the band's
// outline, placed by the engine's own segment arithmetic; a meeting that is no plain one (a-b
// along an outline segment) leaves the engine to cut.
double nearest_entry(const Geometry& band, Point a, Point b) {
    const double seg = a.distance(b);
    double nearest = seg;
    for (const auto& [q1, q2] : outline_segments(band)) {
        Point at;
        const auto meeting = segment_meeting(a, b, q1, q2, at);
        if (meeting == Meeting::None) continue;
        if (meeting == Meeting::Unsure) {
            const Geometry inside = band.intersection(Geometry::line_string({a, b}));
            std::vector<Point> coords;
            collect_coords(inside, coords);
            nearest = seg;
            for (const Point& c : coords) nearest = std::min(nearest, a.distance(c));
            return nearest;
        }
        nearest = std::min(nearest, a.distance(at));
    }
    return nearest;
}

// The first distance along `ring` at which it comes within `threshold` of `other`, as the
// polygon that buffers `other` by `threshold` gives it.
std::optional<double> first_within(const Polyline& ring, const std::vector<Point>& other, double threshold) {
    const auto& pts = ring.points();
    double walked = 0;
    std::size_t i = 0;
    // Where the measured walk stopped at a segment coming within reach whose start does not,
    // that segment surely meets the band when it comes well inside it, and its start surely
    // lies outside when well away: the engine's tests, which index the whole band, are left
    // to the segments in between.
    std::optional<std::size_t> measured_at;
    bool surely_meets = false, start_surely_outside = false;
    if (measurable(other, threshold)) {
        const Box other_box = bounds_of(other);
        const double outside = kSurelyOutside * threshold;
        std::optional<NearLine> near;
        for (std::size_t measured = 0; i + 1 < pts.size(); ++i) {
            if (clear_of(pts[i], pts[i + 1], other_box, outside)) {
                walked += pts[i].distance(pts[i + 1]);
                continue;
            }
            if (measured++ == kMeasuredSegments) break;
            if (!near) near.emplace(other, outside);
            const double reach = near->from_segment(pts[i], pts[i + 1]);
            if (reach > outside) {
                walked += pts[i].distance(pts[i + 1]);
                continue;
            }
            const double start = near->from_point(pts[i]);
            if (start < kSurelyInside * threshold) return walked;
            measured_at = i;
            surely_meets = reach < kSurelyInside * threshold;
            start_surely_outside = start > outside;
            break;
        }
        if (i + 1 >= pts.size()) return std::nullopt;
    }
    const Geometry band = Geometry::line_string(other).buffer(threshold);
    if (band.is_empty()) return std::nullopt;
    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(band);
    const Box band_box = band.bounds();
    for (; i + 1 < pts.size(); ++i) {
        const double seg = pts[i].distance(pts[i + 1]);
        const bool known = measured_at == i;
        if ((known && surely_meets) || (!clear_of(pts[i], pts[i + 1], band_box, 0) &&
                                        prepared.intersects(Geometry::line_string({pts[i], pts[i + 1]})))) {
            if (!(known && start_surely_outside) && prepared.intersects(pts[i])) return walked;
            return walked + nearest_entry(band, pts[i], pts[i + 1]);
        }
        walked += seg;
    }
    return std::nullopt;
}

std::vector<ChildEntry> create_nearest_points_list(const Polyline& ring, const Tree& tree, std::size_t node,
                                                   double spacing) {
    std::vector<ChildEntry> entries;
    for (std::size_t child : tree.node(node).children) {
        const auto& other = tree.node(child).val;
        if (other.size() < 2) continue;
        std::optional<double> at = first_within(ring, other, 1.5 * spacing);
        if (!at) at = first_within(ring, other, 2.05 * spacing);
        // Out of reach: the child and everything below it stay unsewn.
        if (!at) continue;
        const Polyline child_line(other);
        entries.push_back({*at, child, child_line.interpolate(child_line.project(ring.interpolate(*at)))});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ChildEntry& a, const ChildEntry& b) { return a.distance < b.distance; });
    return entries;
}

}  // namespace

std::vector<Point> find_path_inner_to_outer(Tree& tree, double spacing, Point starting_point,
                                            bool avoid_self_crossing) {
    // One frame per ring on the way down; an explicit stack keeps deep trees off the call stack.
    struct Frame {
        bool forward;
        Polyline ring;
        std::vector<ChildEntry> entries;
        std::size_t next = 0;
        double position = 0;  // where the unsewn rest of the ring starts
        bool ended = false;
    };
    std::vector<Point> path;
    auto emit = [&](const std::vector<Point>& pts) { append_points(path, pts); };
    auto emit_rest = [&](const Polyline& ring, double position) {
        const double rest = ring.length() - position;
        if (!(rest > 0)) return;
        emit(ring.substring(position, rest > spacing ? ring.length() - spacing : ring.length()));
    };
    auto open = [&](std::size_t node, Point entry, bool forward) -> std::optional<Frame> {
        check_stop_flag();
        std::vector<Point> ring = tree.node(node).val;
        if (ring.size() < 2) return std::nullopt;
        if (!forward && avoid_self_crossing) std::reverse(ring.begin(), ring.end());
        {
            const Polyline unrolled(std::move(ring));
            ring = unrolled.rolled(unrolled.project(entry));
        }
        tree.node(node).val = ring;
        Frame frame{forward, Polyline(ring), {}};
        frame.entries = create_nearest_points_list(frame.ring, tree, node, spacing);
        if (frame.entries.empty()) {
            // A leaf ring runs against the direction it was rolled in.
            if (!avoid_self_crossing) {
                std::reverse(ring.begin(), ring.end());
                frame.ring = Polyline(std::move(ring));
            }
            emit_rest(frame.ring, 0);
            return std::nullopt;
        }
        emit({frame.ring.points().front()});
        return frame;
    };

    std::vector<Frame> stack;
    if (auto root = open(Tree::root, starting_point, true)) stack.push_back(std::move(*root));
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            if (!frame.ended) emit_rest(frame.ring, frame.position);
            stack.pop_back();
            continue;
        }
        const ChildEntry entry = frame.entries[frame.next++];
        const bool child_forward = !frame.forward;
        if (!frame.ended) {
            // Distances are along the whole ring; the rest of it starts at `position`.
            if (entry.distance > frame.position) {
                emit(frame.ring.substring(frame.position, entry.distance));
                frame.position = entry.distance;
            }
            // The ring resumes one spacing past the entry.
            if (frame.ring.length() - frame.position <= spacing)
                frame.ended = true;
            else
                frame.position += spacing;
        }
        if (auto child = open(entry.child, entry.point, child_forward)) stack.push_back(std::move(*child));
    }
    return path;
}

}  // namespace detail

std::vector<Point> inner_to_outer(Tree& tree, const GeometryView& polygon, double spacing, double stitch_length,
                                  double tolerance, double smoothness, Point starting_point, bool avoid_self_crossing,
                                  bool enable_random_stitch_length, double jitter, const std::string& random_seed) {
    if (tree.size() == 0) return {};
    std::vector<Point> points = detail::find_path_inner_to_outer(tree, spacing, starting_point, avoid_self_crossing);
    if (points.size() < 2) return {};
    if (smoothness > 0) {
        points = smooth_path(points, smoothness);
        points = clamp_path_to_polygon(points, polygon);
    }
    return running_stitch(points, {stitch_length}, tolerance, enable_random_stitch_length, jitter, random_seed);
}

// ------------------------------------------------------------------ spirals

namespace detail {
namespace {

Point line_centroid(const std::vector<Point>& pts) {
    Point sum{0, 0};
    double total = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double len = pts[i].distance(pts[i + 1]);
        sum += (pts[i] + pts[i + 1]) * (0.5 * len);
        total += len;
    }
    if (total > 0) return sum / total;
    return pts.empty() ? Point{} : pts.front();
}

// `n` points evenly spaced along the line, both ends included.
std::vector<Point> resample(const Polyline& line, std::size_t n) {
    std::vector<Point> out(n);
    const auto& pts = line.points();
    // The running lengths are the very sums a walk adding up segment lengths would make, so the walk compares
    // against them instead of measuring every segment it passes.
    const auto& lengths = line.lengths();
    const double length = line.length();
    const std::size_t last_segment = pts.size() - 2;
    // Where each point lies along the line, worked out first in a loop that the compiler runs on two points at a
    // time, which it does for a count of 32 bits (converted to the same number as the wider count).
    std::vector<double> at(n);
    const double steps = static_cast<double>(n - 1);
    if (n <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(n); ++k) at[k] = length * static_cast<double>(k) / steps;
    } else {
        for (std::size_t k = 0; k < n; ++k) at[k] = length * static_cast<double>(k) / steps;
    }
    at[n - 1] = length;
    std::size_t k = 0;
    for (std::size_t segment = 0; k < n; ++segment) {
        // The points on this segment: those not beyond its end, and all that are left on the last one.
        std::size_t end = n;
        if (segment < last_segment) {
            const double stop = lengths[segment + 1];
            for (end = k; end < n && !(stop < at[end]);) ++end;
        }
        const Point from = pts[segment], step = pts[segment + 1] - pts[segment];
        const double seg = pts[segment].distance(pts[segment + 1]), start = lengths[segment];
        if (seg > 0) {
            // Clamped to the segment without a branch, so that this loop too runs on two points at a time.
            for (std::size_t j = k; j < end; ++j) {
                const double along = (at[j] - start) / seg;
                const double below = along > 1.0 ? 1.0 : along;
                const double t = along < 0.0 ? 0.0 : below;
                out[j] = from + step * t;
            }
        } else {
            for (std::size_t j = k; j < end; ++j) out[j] = from + step * 0.0;
        }
        k = end;
    }
    return out;
}

void rotate_to_nearest(std::vector<Point>& pts, Point start) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point d = pts[i] - start;
        const double dd = d * d;
        if (dd < best_distance) {
            best_distance = dd;
            best = i;
        }
    }
    std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(best), pts.end());
}

// Twenty samples per stitch length of the first ring, or none when that makes fewer than two.
std::size_t turn_samples(const Polyline& line1, double stitch_length) {
    if (!(stitch_length > 0)) return 0;
    const double count = std::floor(20.0 * line1.length() / stitch_length);
    if (!(count > 1) || !std::isfinite(count)) return 0;
    return static_cast<std::size_t>(count);
}

std::vector<Point> blend(const Polyline& line1, const Polyline& line2, std::size_t n, Point start) {
    std::vector<Point> a = resample(line1, n), b = resample(line2, n);
    rotate_to_nearest(a, start);
    rotate_to_nearest(b, start);
    std::vector<Point> blended(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double w = static_cast<double>(k) / static_cast<double>(n - 1);
        blended[k] = a[k] * (1 - w) + b[k] * w;
    }
    return blended;
}

// The n evenly spaced samples of a line that resample makes, each worked out on its own when asked for: a
// turn of the spiral keeps a few hundred of its thousands of samples, and only those, and the few that the
// simplification measures, need to exist.
class EvenSamples {
public:
    EvenSamples(const Polyline& line, std::size_t n)
        : pts_(line.points()),
          lengths_(line.lengths()),
          length_(line.length()),
          n_(n),
          steps_(static_cast<double>(n - 1)) {
        const std::size_t segments = pts_.size() - 1;
        // Each segment's length as on_segment measures it, once instead of for every sample.
        seg_.resize(segments);
        for (std::size_t s = 0; s < segments; ++s) seg_[s] = pts_[s].distance(pts_[s + 1]);
        // A sample lies on the first segment whose end is not before it (on the last when none is): the
        // samples of segment s are those lying beyond the start of segment s but not beyond its end.
        begin_.resize(segments + 1);
        begin_[0] = 0;
        for (std::size_t s = 1; s < segments; ++s) {
            // From where the spacing puts the segment's start, a step or two either way.
            const double guess = length_ > 0 ? lengths_[s] / length_ * steps_ : 0.0;
            std::size_t k =
                std::clamp(static_cast<std::size_t>(std::clamp(guess, 0.0, static_cast<double>(n))), begin_[s - 1], n);
            while (k > begin_[s - 1] && at(k - 1) > lengths_[s]) --k;
            while (k < n && !(at(k) > lengths_[s])) ++k;
            begin_[s] = k;
        }
        begin_[segments] = n;
    }

    std::size_t size() const { return n_; }
    std::size_t segments() const { return pts_.size() - 1; }
    // The first sample on segment s; the samples of the last segment end at size().
    std::size_t begin(std::size_t s) const { return begin_[s]; }
    // The segment of sample k, searched forward from segment `from`, which must not lie beyond it.
    std::size_t segment_from(std::size_t from, std::size_t k) const {
        std::size_t s = from;
        while (begin_[s + 1] <= k) ++s;
        return s;
    }

    Point on_segment(std::size_t s, std::size_t k) const {
        const Point from = pts_[s], step = pts_[s + 1] - pts_[s];
        const double seg = seg_[s];
        if (!(seg > 0)) return from + step * 0.0;
        const double along = (at(k) - lengths_[s]) / seg;
        const double below = along > 1.0 ? 1.0 : along;
        const double t = along < 0.0 ? 0.0 : below;
        return from + step * t;
    }

    // How far a sample on segment s moves from one sample to the next.
    Point velocity(std::size_t s) const {
        const double seg = seg_[s];
        if (!(seg > 0)) return {0, 0};
        return (pts_[s + 1] - pts_[s]) * (length_ / steps_ / seg);
    }

    // The first of the samples nearest p, as a scan of them all finds it. Samples lie on their segment, so a
    // segment farther from p (by more than `margin`, far above rounding) than a sample already measured holds
    // no sample as near; only the samples of the nearest few segments are measured.
    std::size_t nearest(Point p, double margin) const {
        std::vector<double> gaps(segments(), std::numeric_limits<double>::infinity());
        std::size_t closest = 0;
        for (std::size_t s = 0; s < segments(); ++s)
            if (begin_[s] < begin_[s + 1]) {
                const double gap = std::max(toolkit::point_segment_distance(p, pts_[s], pts_[s + 1]) - margin, 0.0);
                gaps[s] = gap * gap;
                if (gaps[s] < gaps[closest]) closest = s;
            }
        std::size_t best = 0;
        double best_square = std::numeric_limits<double>::infinity();
        auto search = [&](std::size_t s) {
            // A sample lies on the segment's line, off p's foot on it by the distance between their places
            // along it: the segment's samples are measured outward from the foot until that and p's distance
            // from the line alone put them too far.
            const Point from = pts_[s], step = pts_[s + 1] - pts_[s];
            const double seg = seg_[s];
            const Point off = p - from;
            const double foot = seg > 0 ? (off * step) / seg : 0.0;
            const double across =
                std::max((seg > 0 ? std::abs(off.x * step.y - off.y * step.x) / seg : off.length()) - margin, 0.0);
            auto place = [&](std::size_t k) { return seg > 0 ? std::clamp(at(k) - lengths_[s], 0.0, seg) : 0.0; };
            auto beyond = [&](std::size_t k) {
                const double along = std::max(std::abs(place(k) - foot) - margin, 0.0);
                return across * across + along * along > best_square;
            };
            auto measure = [&](std::size_t k) {
                const Point d = on_segment(s, k) - p;
                const double dd = d * d;
                if (dd < best_square || (dd == best_square && k < best)) {
                    best_square = dd;
                    best = k;
                }
            };
            const std::size_t first = begin_[s], end = begin_[s + 1];
            const double guess = length_ > 0 ? (lengths_[s] + std::clamp(foot, 0.0, seg)) / length_ * steps_ : 0.0;
            const std::size_t middle =
                std::clamp(static_cast<std::size_t>(std::clamp(guess, 0.0, static_cast<double>(n_))), first, end - 1);
            for (std::size_t k = middle; k < end && !(beyond(k) && place(k) >= foot); ++k) measure(k);
            for (std::size_t k = middle; k-- > first && !(beyond(k) && place(k) <= foot);) measure(k);
        };
        if (gaps[closest] == std::numeric_limits<double>::infinity()) return 0;
        search(closest);
        for (std::size_t s = 0; s < segments(); ++s)
            if (s != closest && !(gaps[s] > best_square)) search(s);
        return best;
    }

private:
    double at(std::size_t k) const { return k + 1 == n_ ? length_ : length_ * static_cast<double>(k) / steps_; }

    const std::vector<Point>& pts_;
    const std::vector<double>& lengths_;
    double length_;
    std::size_t n_;
    double steps_;
    std::vector<double> seg_;
    std::vector<std::size_t> begin_;
};

// Whether a line's points and length are finite numbers well short of overflowing when squared.
bool tame(const Polyline& line) {
    for (const Point& p : line.points())
        if (!(std::abs(p.x) < 1e100 && std::abs(p.y) < 1e100)) return false;
    return line.length() < 1e100;
}

// A turn blended from two rings' samples, each rotated to start nearest the same point, and its simplification
// found without making the turn's samples: the simplification of blend_rings' points, point for point.
//
// Between the samples where either ring's samples pass onto another segment (or wrap around), each ring's
// samples are evenly spaced along a straight line and the blend's weight grows evenly, so the blended samples
// lie on a parabola: the k-th of them lies off the chord of a stretch [i, j] of it by |q| (k - i) (j - k), q
// being half its second difference. The distance from a segment is convex, so along the chord it stays below
// the line between its values at the ends. Together they bound how far the samples between i and j lie from
// a segment without measuring them, and the search for the farthest sample halves only the stretches whose
// bound leaves room for it.
//
// The ends of the stretches are worked out once. A search measures the ends of the stretches it spans, and
// mostly no more: the bound of a stretch rarely leaves room beside the farthest end.
class LazyTurn {
public:
    LazyTurn(const Polyline& line1, const Polyline& line2, std::size_t n, Point start)
        : a_(line1, n), b_(line2, n), n_(n) {
        double extent = 0;
        for (const Polyline* line : {&line1, &line2})
            for (const Point& q : line->points()) extent = std::max({extent, std::abs(q.x), std::abs(q.y)});
        margin_ = 1e-9 * (extent + line1.length() + line2.length() + 1);
        shift_a_ = a_.nearest(start, margin_);
        shift_b_ = b_.nearest(start, margin_);
        // The stretches: cut wherever a ring's samples change segment, wrap around, or reach the ring's last
        // sample (which lies at the ring's length rather than at a multiple of the spacing).
        // A ring's cuts, taken in its own order, are sorted once turned to start where its shift wraps them
        // around: the two rings' are merged instead of sorted together.
        auto cut_ring = [&](const EvenSamples& ring, std::size_t shift) {
            std::vector<std::size_t> cuts;
            cuts.reserve(ring.segments() + 2);
            auto add = [&](std::size_t original) { cuts.push_back((original + n - shift) % n); };
            add(0);
            for (std::size_t s = 1; s < ring.segments(); ++s) add(ring.begin(s));
            add(n - 1);
            const auto wrap = std::is_sorted_until(cuts.begin(), cuts.end());
            std::rotate(cuts.begin(), wrap, cuts.end());
            if (!std::is_sorted(cuts.begin(), cuts.end())) std::sort(cuts.begin(), cuts.end());
            return cuts;
        };
        const std::vector<std::size_t> cuts_a = cut_ring(a_, shift_a_), cuts_b = cut_ring(b_, shift_b_);
        std::vector<std::size_t> cuts;
        cuts.reserve(cuts_a.size() + cuts_b.size() + 2);
        cuts.push_back(0);
        std::merge(cuts_a.begin(), cuts_a.end(), cuts_b.begin(), cuts_b.end(), std::back_inserter(cuts));
        cuts.push_back(n);
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        const double weight_step = 1.0 / static_cast<double>(n - 1);
        stretches_.reserve(cuts.size() - 1);
        // The stretches follow one another, and so do their samples on each ring until it wraps around: each
        // ring's segment is found onward from the one before.
        std::size_t segment_a = 0, segment_b = 0, before_a = 0, before_b = 0;
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            const std::size_t at_a = ring_index(cuts[c], shift_a_), at_b = ring_index(cuts[c], shift_b_);
            if (at_a < before_a) segment_a = 0;
            if (at_b < before_b) segment_b = 0;
            before_a = at_a;
            before_b = at_b;
            segment_a = a_.segment_from(segment_a, at_a);
            segment_b = b_.segment_from(segment_b, at_b);
            Stretch st{cuts[c], cuts[c + 1] - 1, segment_a, segment_b, 0, {}, {}};
            st.bend = (b_.velocity(st.segment_b) - a_.velocity(st.segment_a)).length() * weight_step * (1 + 1e-6);
            st.first_point = sample(st, st.first);
            st.last_point = st.last == st.first ? st.first_point : sample(st, st.last);
            stretches_.push_back(st);
        }
        squares_.resize(2 * stretches_.size());
    }

    std::vector<Point> simplified(double tolerance) {
        kept_.clear();
        kept_.push_back({0, stretches_.front().first_point, 0});
        kept_.push_back({n_ - 1, stretches_.back().last_point, stretches_.size() - 1});
        std::vector<std::pair<std::size_t, std::size_t>> todo{{0, 1}};
        while (!todo.empty()) {
            const auto [first, last] = todo.back();
            todo.pop_back();
            if (kept_[last].k <= kept_[first].k + 1) continue;
            const auto [at, worst] = farthest_between(first, last, tolerance);
            if (worst > tolerance) {
                kept_.push_back(at);
                todo.emplace_back(first, kept_.size() - 1);
                todo.emplace_back(kept_.size() - 1, last);
            }
        }
        std::sort(kept_.begin(), kept_.end(), [](const Kept& l, const Kept& r) { return l.k < r.k; });
        std::vector<Point> out;
        out.reserve(kept_.size());
        for (const Kept& k : kept_) out.push_back(k.p);
        return out;
    }

private:
    struct Stretch {
        std::size_t first, last;  // both included
        std::size_t segment_a, segment_b;
        double bend;  // |q|
        Point first_point, last_point;
    };
    // A sample kept by the simplification, with the stretch it lies in and, once asked for, the samples
    // beside it when they do not end a stretch (searches from or to it start next to it).
    struct Kept {
        std::size_t k;
        Point p;
        std::size_t stretch;
        std::optional<Point> after = std::nullopt, before = std::nullopt;
    };
    // The samples strictly between first and last (both measured) of one stretch, and a bound on the square
    // of their distance from the chord.
    struct Range {
        double bound;
        std::size_t first, last;
        double first_square, last_square;
        std::size_t stretch;
        bool operator<(const Range& o) const { return bound < o.bound; }
    };
    struct Measured {
        std::size_t k;
        double square;
        Point p;
        std::size_t stretch;
    };

    std::size_t ring_index(std::size_t k, std::size_t shift) const {
        const std::size_t i = k + shift;
        return i >= n_ ? i - n_ : i;
    }

    // The k-th blended sample (k within the stretch), as blend_rings makes it.
    Point sample(const Stretch& st, std::size_t k) const {
        const double w = static_cast<double>(k) / static_cast<double>(n_ - 1);
        return a_.on_segment(st.segment_a, ring_index(k, shift_a_)) * (1 - w) +
               b_.on_segment(st.segment_b, ring_index(k, shift_b_)) * w;
    }

    // As simplify_lines' search finds it: the first sample strictly between the kept samples `first` and `last`
    // whose distance from their chord is the root of the largest square, and that distance. A range whose
    // bound, with a margin far above rounding, stays below the largest square found or the tolerance cannot
    // hold it.
    std::pair<Kept, double> farthest_between(std::size_t first_kept, std::size_t last_kept, double tolerance) {
        Kept& first = kept_[first_kept];
        Kept& last = kept_[last_kept];
        const Point a = first.p, d = last.p - a;
        const double dd = d * d;
        const double floor = tolerance > 0 && std::isfinite(tolerance) ? tolerance * tolerance : 0.0;
        double most = -1;
        auto bound = [&](std::size_t i, std::size_t j, double si, double sj, double bend) {
            const double fi = std::sqrt(si), fj = std::sqrt(sj), span = static_cast<double>(j - i);
            const double reach = std::max(fi, fj) - std::abs(fi - fj) / span + bend * span * span * 0.25 + margin_;
            return reach * reach;
        };
        auto open = [&](double b) { return b >= std::max(most, floor) * (1 - 1e-12); };
        const std::size_t from = first.k + 1, to = last.k - 1;
        // The stretches that the samples from..to span: those of the ends, or the ones after and before them.
        const std::size_t s0 = from > stretches_[first.stretch].last ? first.stretch + 1 : first.stretch;
        const std::size_t s1 = to < stretches_[last.stretch].first ? last.stretch - 1 : last.stretch;
        // Only the first and the last stretch may be cut short, and only their cut ends need working out.
        const Stretch& head = stretches_[s0];
        const Stretch& tail = stretches_[s1];
        if (from != head.first && !first.after) first.after = sample(head, from);
        if (to != tail.last && !last.before) last.before = sample(tail, to);
        const Point head_point = from == head.first ? head.first_point : *first.after;
        const Point tail_point = to == tail.last ? tail.last_point : *last.before;
        // The squares of the ends, two per stretch: the first end's and the last end's (the same when the
        // stretch holds one sample of the range).
        double* const squares = squares_.data() + 2 * s0;
        auto ends = [&](std::size_t s) {
            const Stretch& st = stretches_[s];
            return std::pair{s == s0 ? from : st.first, s == s1 ? to : st.last};
        };
        auto measure_ends = [&](std::size_t s, Point p, Point q, bool one) {
            const double si = square_from_segment(p, a, d, dd);
            const double sj = one ? si : square_from_segment(q, a, d, dd);
            most = std::max(most, si);
            if (!one) most = std::max(most, sj);
            squares[2 * (s - s0)] = si;
            squares[2 * (s - s0) + 1] = sj;
        };
        if (s0 == s1) {
            measure_ends(s0, head_point, tail_point, from == to);
        } else {
            measure_ends(s0, head_point, head.last_point, from == head.last);
            for (std::size_t s = s0 + 1; s < s1; ++s) {
                const Stretch& st = stretches_[s];
                measure_ends(s, st.first_point, st.last_point, st.first == st.last);
            }
            measure_ends(s1, tail.first_point, tail_point, tail.first == to);
        }
        // Only now that every end is measured are the ranges that cannot hold the farthest sample known.
        ranges_.clear();
        for (std::size_t s = s0; s <= s1; ++s) {
            const auto [i, j] = ends(s);
            if (j > i + 1) {
                const double si = squares[2 * (s - s0)], sj = squares[2 * (s - s0) + 1];
                const double b = bound(i, j, si, sj, stretches_[s].bend);
                if (open(b)) ranges_.push_back({b, i, j, si, sj, s});
            }
        }
        measured_.clear();
        if (!ranges_.empty()) {
            auto measure = [&](std::size_t k, std::size_t s) {
                const Point p = sample(stretches_[s], k);
                const double square = square_from_segment(p, a, d, dd);
                measured_.push_back({k, square, p, s});
                most = std::max(most, square);
                return square;
            };
            std::make_heap(ranges_.begin(), ranges_.end());
            while (!ranges_.empty()) {
                std::pop_heap(ranges_.begin(), ranges_.end());
                const Range r = ranges_.back();
                ranges_.pop_back();
                if (!open(r.bound)) break;
                const double bend = stretches_[r.stretch].bend;
                if (r.last - r.first <= 8) {
                    for (std::size_t k = r.first + 1; k < r.last; ++k) measure(k, r.stretch);
                    continue;
                }
                const std::size_t m = r.first + (r.last - r.first) / 2;
                const double sm = measure(m, r.stretch);
                for (const Range& half : {Range{0, r.first, m, r.first_square, sm, r.stretch},
                                          Range{0, m, r.last, sm, r.last_square, r.stretch}}) {
                    const double b = bound(half.first, half.last, half.first_square, half.last_square, bend);
                    if (half.last > half.first + 1 && open(b)) {
                        ranges_.push_back(half);
                        ranges_.back().bound = b;
                        std::push_heap(ranges_.begin(), ranges_.end());
                    }
                }
            }
        }
        if (!(most >= 0)) return {first, -1.0};
        const double worst = std::sqrt(most);
        const double near = most * (1 - 1e-15);
        auto is_farthest = [&](double square) { return square >= near && std::sqrt(square) == worst; };
        // The ends come in their order along the turn, so the first farthest end is the earliest of them; a
        // sample measured inside a stretch may still come before it.
        std::size_t at = 0, in = 0;
        Point p;
        bool found = false;
        for (std::size_t s = s0; s <= s1 && !found; ++s) {
            const auto [i, j] = ends(s);
            if (is_farthest(squares[2 * (s - s0)])) {
                at = i, in = s, found = true;
                p = s == s0 ? head_point : stretches_[s].first_point;
            } else if (j != i && is_farthest(squares[2 * (s - s0) + 1])) {
                at = j, in = s, found = true;
                p = s == s1 ? tail_point : stretches_[s].last_point;
            }
        }
        for (const Measured& m : measured_)
            if ((!found || m.k < at) && is_farthest(m.square)) at = m.k, in = m.stretch, p = m.p, found = true;
        if (!found) return {first, -1.0};  // not reached: the largest square itself shares its root
        return {Kept{at, p, in}, worst};
    }

    EvenSamples a_, b_;
    std::size_t n_;
    double margin_ = 0;
    std::size_t shift_a_ = 0, shift_b_ = 0;
    std::vector<Stretch> stretches_;
    std::vector<double> squares_;  // the squares of the ends of each stretch, from the last search that spanned it
    std::vector<Kept> kept_;
    std::vector<Measured> measured_;
    std::vector<Range> ranges_;
};

}  // namespace

std::vector<std::vector<Point>> get_spiral_rings(const Tree& tree) {
    std::vector<std::vector<Point>> rings;
    if (tree.size() == 0) return rings;
    std::size_t current = Tree::root;
    while (true) {
        check_stop_flag();
        const ContourNode& node = tree.node(current);
        if (node.val.size() < 2) break;
        rings.push_back(node.val);
        if (node.children.empty()) break;
        if (node.children.size() == 1) {
            current = node.children.front();
            continue;
        }
        const Point here = line_centroid(node.val);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t child : node.children) {
            const double d = line_centroid(tree.node(child).val).distance(here);
            if (d < best) {
                best = d;
                current = child;
            }
        }
    }
    return rings;
}

std::vector<Point> blend_rings(const std::vector<Point>& ring1, const std::vector<Point>& ring2, double stitch_length,
                               Point start) {
    if (ring1.size() < 2 || ring2.size() < 2) return {};
    const Polyline line1(ring1), line2(ring2);
    const std::size_t n = turn_samples(line1, stitch_length);
    return n ? blend(line1, line2, n, start) : std::vector<Point>{};
}

std::vector<Point> interpolate_linear_rings(const std::vector<Point>& ring1, const std::vector<Point>& ring2,
                                            double stitch_length, Point start) {
    if (ring1.size() < 2 || ring2.size() < 2) return {};
    const Polyline line1(ring1), line2(ring2);
    const std::size_t n = turn_samples(line1, stitch_length);
    if (!n) return {};
    // Short turns cost little either way; long ones keep a small share of their samples.
    if (n >= 256 && tame(line1) && tame(line2)) return LazyTurn(line1, line2, n, start).simplified(0.1);
    return simplify_dense(blend(line1, line2, n, start), 0.1);
}

std::vector<Point> make_spiral(const std::vector<std::vector<Point>>& rings, double stitch_length, Point start) {
    std::vector<Point> path;
    std::vector<Point> last;
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        check_stop_flag();
        last = interpolate_linear_rings(rings[i], rings[i + 1], stitch_length, start);
        if (!last.empty()) path.insert(path.end(), last.begin(), last.end() - 1);
    }
    if (!last.empty()) path.push_back(last.back());
    return path;
}

std::vector<Point> make_fermat_spiral(const std::vector<std::vector<Point>>& rings, double stitch_length, Point start) {
    std::vector<std::vector<Point>> even, odd;
    for (std::size_t i = 0; i < rings.size(); ++i) (i % 2 == 0 ? even : odd).push_back(rings[i]);
    std::vector<Point> path = make_spiral(even, stitch_length, start);
    std::vector<Point> back = make_spiral(odd, stitch_length, start);
    path.insert(path.end(), back.rbegin(), back.rend());
    return path;
}

}  // namespace detail

namespace {

std::vector<Point> sew(const std::vector<Point>& path, double stitch_length, double tolerance, bool random,
                       double jitter, const std::string& seed) {
    if (path.size() < 2) return {};
    return running_stitch(path, {stitch_length}, tolerance, random, jitter, seed);
}

}  // namespace

std::vector<Point> single_spiral(const Tree& tree, double stitch_length, double tolerance, Point starting_point,
                                 bool enable_random_stitch_length, double jitter, const std::string& random_seed) {
    const auto rings = detail::get_spiral_rings(tree);
    if (rings.size() < 2) return {};
    return sew(detail::make_spiral(rings, stitch_length, starting_point), stitch_length, tolerance,
               enable_random_stitch_length, jitter, random_seed);
}

std::vector<Point> double_spiral(const Tree& tree, double stitch_length, double tolerance, Point starting_point,
                                 bool enable_random_stitch_length, double jitter, const std::string& random_seed) {
    const auto rings = detail::get_spiral_rings(tree);
    if (rings.size() < 2) return {};
    return sew(detail::make_fermat_spiral(rings, stitch_length, starting_point), stitch_length, tolerance,
               enable_random_stitch_length, jitter, random_seed);
}

// ------------------------------------------------------------------ the fill

Tree contour_tree(const GeometryView& polygon, const ContourFillParams& p) {
    return offset_polygon(polygon, p.row_spacing, p.join_style, p.clockwise);
}

Beside<Tree> prepare_contour_tree(const GeometryView& polygon, const ContourFillParams& p) {
    // The copy is made here: the caller's geometry is not read from two threads.
    Geometry own = polygon.is_null() ? Geometry() : polygon.detached();
    const bool offered = worker_count() > 1 && !own.is_null() && !own.is_empty();
    return Beside<Tree>([own = std::move(own), p]() { return contour_tree(own, p); }, offered);
}

std::vector<Point> contour_fill(const GeometryView& polygon, const ContourFillParams& p, Point starting_point) {
    return contour_fill(polygon, p, starting_point, contour_tree(polygon, p));
}

std::vector<Point> contour_fill(const GeometryView& polygon, const ContourFillParams& p, Point starting_point,
                                Tree tree) {
    std::vector<Point> points;
    switch (p.strategy) {
        case 0:
            points = inner_to_outer(tree, polygon, p.row_spacing, p.max_stitch_length, p.running_stitch_tolerance,
                                    p.smoothness, starting_point, p.avoid_self_crossing, p.enable_random_stitch_length,
                                    p.random_sigma, p.random_seed);
            break;
        case 1:
            points = single_spiral(tree, p.max_stitch_length, p.running_stitch_tolerance, starting_point,
                                   p.enable_random_stitch_length, p.random_sigma, p.random_seed);
            break;
        case 2:
            points = double_spiral(tree, p.max_stitch_length, p.running_stitch_tolerance, starting_point,
                                   p.enable_random_stitch_length, p.random_sigma, p.random_seed);
            break;
        default: break;  // no strategy of that number: nothing to sew
    }
    if (!p.bean_stitch_repeats.empty()) points = bean_stitch(points, p.bean_stitch_repeats);
    append_doubling_repeats(points, p.repeats);
    return points;
}

}  // namespace korvanell
