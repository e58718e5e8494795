/*
 * Lays a grid of cross stitches over a shape and answers which crosses have a connection point at
 * a given position. The constructor derives the scan range from the shape's bounds, setup_crosses
 * tests the boxes against the shape, and add_cross records the accepted ones in parallel lists
 * that share one index. Points are interned to integer ids, so crosses that meet at a corner or
 * edge midpoint refer to the same id, and good_ and bad_ list the crosses under it. remove_cross
 * takes a cross out of those lists but leaves its index in place. Separately, a table of tours
 * gives the order in which one cross is sewn from a chosen start slot.
 */
#include "lib/stitches/cross_geometries.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "lib/i18n.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;

// The words are tried in this order and the first hit wins: a name holding both "upright" and
// "double" is an UprightCross, and one with none of the three is a plain Cross. The constructor
// looks for "flipped" and "dense" on its own, so they combine with any kind.
CrossKind cross_kind_of(std::string_view method) {
    if (method.find("upright") != std::string_view::npos) return CrossKind::UprightCross;
    if (method.find("double") != std::string_view::npos) return CrossKind::DoubleCross;
    if (method.find("smyrna") != std::string_view::npos) return CrossKind::SmyrnaCross;
    return CrossKind::Cross;
}

namespace {

using S = CrossSlot;

// One step of a tour: a single point, or the pair (a, b) repeated n + `extra` times.
struct TourStep {
    S a;
    S b;
    // The -1 is for a pair whose b is the slot the needle already stands on. With n = 2, starting
    // at top_left, (bottom_right, top_left) once and then a single bottom_right makes three
    // passes, the same three that a full pair repeated twice makes when entered from the center.
    int extra;  // -1 or 0 for a pair; single points have `pair` false
    bool pair;
};
constexpr TourStep one(S s) { return {s, s, 0, false}; }
constexpr TourStep pairs(S a, S b, int extra = 0) { return {a, b, extra, true}; }

struct TourRow {
    CrossKind kind;
    S start;
    std::vector<TourStep> steps;
};

// Every tour lays the kind's lines in one fixed order whatever point it starts from, so
// all crosses of a fill show the same top layer.
const std::vector<TourRow>& tour_table() {
    // With n >= 1 repeats each tour ends on its start slot and passes each line of the cross 2n
    // times, counting two half legs through the center as one pass. The start slot itself is not
    // emitted first, since the needle is taken to be there. New rows have to keep both properties,
    // and each slot in connection_slots needs a row of its own.
    static const std::vector<TourRow> table = {
        {CrossKind::Cross,
         S::top_left,
         {pairs(S::bottom_right, S::top_left, -1), one(S::bottom_right), one(S::center),
          pairs(S::top_right, S::bottom_left), one(S::center), one(S::top_left)}},
        {CrossKind::Cross,
         S::bottom_right,
         {pairs(S::top_left, S::bottom_right, -1), one(S::top_left), one(S::center),
          pairs(S::top_right, S::bottom_left), one(S::center), one(S::bottom_right)}},
        {CrossKind::Cross,
         S::top_right,
         {one(S::center), pairs(S::top_left, S::bottom_right), one(S::center), pairs(S::bottom_left, S::top_right)}},
        {CrossKind::Cross,
         S::bottom_left,
         {one(S::center), pairs(S::bottom_right, S::top_left), one(S::center), pairs(S::top_right, S::bottom_left)}},

        {CrossKind::DoubleCross,
         S::top_left,
         {pairs(S::bottom_right, S::top_left, -1), one(S::bottom_right), one(S::center),
          pairs(S::middle_left, S::middle_right), one(S::center), pairs(S::middle_top, S::middle_bottom),
          one(S::center), pairs(S::top_right, S::bottom_left), one(S::center), one(S::top_left)}},
        {CrossKind::DoubleCross,
         S::bottom_right,
         {pairs(S::top_left, S::bottom_right, -1), one(S::top_left), one(S::center),
          pairs(S::middle_left, S::middle_right), one(S::center), pairs(S::middle_top, S::middle_bottom),
          one(S::center), pairs(S::top_right, S::bottom_left), one(S::center), one(S::bottom_right)}},
        {CrossKind::DoubleCross,
         S::top_right,
         {one(S::center), pairs(S::top_left, S::bottom_right), one(S::center), pairs(S::middle_left, S::middle_right),
          one(S::center), pairs(S::middle_top, S::middle_bottom), one(S::center), pairs(S::bottom_left, S::top_right)}},
        {CrossKind::DoubleCross,
         S::bottom_left,
         {one(S::center), pairs(S::bottom_right, S::top_left), one(S::center), pairs(S::middle_left, S::middle_right),
          one(S::center), pairs(S::middle_top, S::middle_bottom), one(S::center), pairs(S::top_right, S::bottom_left)}},

        {CrossKind::UprightCross,
         S::middle_top,
         {one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_bottom, S::middle_top)}},
        {CrossKind::UprightCross,
         S::middle_bottom,
         {one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_top, S::middle_bottom)}},
        {CrossKind::UprightCross,
         S::middle_left,
         {pairs(S::middle_right, S::middle_left, -1), one(S::middle_right), one(S::center),
          pairs(S::middle_top, S::middle_bottom), one(S::center), one(S::middle_left)}},
        {CrossKind::UprightCross,
         S::middle_right,
         {pairs(S::middle_left, S::middle_right, -1), one(S::middle_left), one(S::center),
          pairs(S::middle_top, S::middle_bottom), one(S::center), one(S::middle_right)}},

        {CrossKind::SmyrnaCross,
         S::middle_top,
         {one(S::center), pairs(S::top_left, S::bottom_right), one(S::center), pairs(S::bottom_left, S::top_right),
          one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_bottom, S::middle_top)}},
        {CrossKind::SmyrnaCross,
         S::middle_bottom,
         {one(S::center), pairs(S::top_left, S::bottom_right), one(S::center), pairs(S::bottom_left, S::top_right),
          one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_top, S::middle_bottom)}},
        {CrossKind::SmyrnaCross,
         S::top_left,
         {pairs(S::bottom_right, S::top_left, -1), one(S::bottom_right), one(S::center),
          pairs(S::bottom_left, S::top_right), one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_bottom, S::middle_top), one(S::center), one(S::top_left)}},
        {CrossKind::SmyrnaCross,
         S::bottom_right,
         {pairs(S::top_left, S::bottom_right, -1), one(S::top_left), one(S::center),
          pairs(S::top_right, S::bottom_left), one(S::center), pairs(S::middle_left, S::middle_right), one(S::center),
          pairs(S::middle_top, S::middle_bottom), one(S::center), one(S::bottom_right)}},
        {CrossKind::SmyrnaCross,
         S::top_right,
         {one(S::center), pairs(S::top_left, S::bottom_right), one(S::center), one(S::bottom_left),
          pairs(S::top_right, S::bottom_left, -1), one(S::center), pairs(S::middle_left, S::middle_right),
          one(S::center), pairs(S::middle_top, S::middle_bottom), one(S::center), one(S::top_right)}},
        {CrossKind::SmyrnaCross,
         S::bottom_left,
         {one(S::center), pairs(S::bottom_right, S::top_left), one(S::center), one(S::top_right),
          pairs(S::bottom_left, S::top_right, -1), one(S::center), pairs(S::middle_left, S::middle_right),
          one(S::center), pairs(S::middle_top, S::middle_bottom), one(S::center), one(S::bottom_left)}},
    };
    return table;
}

}  // namespace

// Expands the matching row into slots. Cross from top_left with 2 repeats gives bottom_right,
// top_left, bottom_right, center, top_right, bottom_left, top_right, bottom_left, center,
// top_left. A start that has no row for the kind, such as center, gives an empty list.
std::vector<CrossSlot> cross_tour(CrossKind kind, CrossSlot start, int nb_repeats) {
    std::vector<CrossSlot> out;
    for (const TourRow& row : tour_table()) {
        if (row.kind != kind || row.start != start) continue;
        for (const TourStep& step : row.steps) {
            if (!step.pair) {
                out.push_back(step.a);
                continue;
            }
            // A count of zero or less emits nothing, so with nb_repeats 0 only the single points
            // of the row remain.
            for (int k = 0; k < nb_repeats + step.extra; ++k) {
                out.push_back(step.a);
                out.push_back(step.b);
            }
        }
        break;
    }
    return out;
}

// These are the slots a tour may start from, and they match the start slots in tour_table kind by
// kind. good_slots and bad_slots split the same set in two without overlap, so a change here has
// to be carried into both.
std::vector<CrossSlot> connection_slots(CrossKind kind) {
    switch (kind) {
        case CrossKind::UprightCross: return {S::middle_top, S::middle_bottom, S::middle_left, S::middle_right};
        case CrossKind::SmyrnaCross:
            return {S::middle_top, S::middle_bottom, S::top_left, S::top_right, S::bottom_left, S::bottom_right};
        case CrossKind::DoubleCross:
        case CrossKind::Cross: break;
    }
    return {S::top_left, S::top_right, S::bottom_right, S::bottom_left};
}

// The good slots are the two ends of the line the tours lay last. Starting there, the first leg to
// the center lies under that same line, and the tour closes on it.
std::vector<CrossSlot> good_slots(CrossKind kind) {
    switch (kind) {
        case CrossKind::UprightCross:
        case CrossKind::SmyrnaCross: return {S::middle_top, S::middle_bottom};
        case CrossKind::DoubleCross:
        case CrossKind::Cross: break;
    }
    return {S::top_right, S::bottom_left};
}

// From these slots the tour closes with a leg from the center back to the start, which lands on
// top of the line laid last.
std::vector<CrossSlot> bad_slots(CrossKind kind) {
    switch (kind) {
        case CrossKind::UprightCross: return {S::middle_left, S::middle_right};
        case CrossKind::SmyrnaCross: return {S::top_left, S::top_right, S::bottom_right, S::bottom_left};
        case CrossKind::DoubleCross:
        case CrossKind::Cross: break;
    }
    return {S::top_left, S::bottom_right};
}

std::vector<Point> Cross::points_of(const std::vector<CrossSlot>& slots) const {
    std::vector<Point> out;
    out.reserve(slots.size());
    for (CrossSlot s : slots) out.push_back(point(s));
    return out;
}

std::vector<Point> Cross::good_points() const { return points_of(good_slots(kind)); }
std::vector<Point> Cross::bad_points() const { return points_of(bad_slots(kind)); }
std::vector<Point> Cross::all_connection_points() const { return points_of(connection_slots(kind)); }

std::vector<Point> Cross::cycle_from(CrossSlot start) const { return points_of(cross_tour(kind, start, nb_repeats)); }

// Slots are compared in connection_slots order and the first equal point decides. A point that is
// no connection point of this cross gives an empty path, so callers have to allow for that.
std::vector<Point> Cross::cycle_from_point(Point p) const {
    for (CrossSlot s : connection_slots(kind))
        if (point(s) == p) return cycle_from(s);
    return {};
}

// ---------------------------------------------------------------------------

namespace {
// Grid coordinates are short binary fractions: their bit patterns differ only in a few high
// bits and end in long runs of zeros. Every bit is mixed into every other, or the points of a
// large grid crowd into few buckets and each lookup walks a long chain.
std::uint64_t mixed(std::uint64_t z) {
    // Unsigned overflow wraps and is wanted here. The shifts bring high bits down and the odd
    // multipliers carry low bits up; each step can be undone, so two different inputs cannot end
    // in the same 64-bit value before the table mask is applied.
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
}  // namespace

// Open addressing with linear probing: returns the slot holding the key, or the free slot where it
// belongs. The table must not be empty, its size must be a power of two for the mask to work, and
// it needs at least one free slot, or the probe for an absent key would not end.
std::size_t CrossGeometries::slot_of(const Key& key) const {
    const std::size_t mask = table_.size() - 1;
    // y is mixed before x is joined in and the result mixed again, so (a, b) and (b, a) do not
    // fall on the same hash as they would with a plain xor.
    std::size_t i = static_cast<std::size_t>(
                        mixed(std::bit_cast<std::uint64_t>(key.x) ^ mixed(std::bit_cast<std::uint64_t>(key.y)))) &
                    mask;
    while (table_[i].id >= 0 && !(table_[i].key == key)) i = (i + 1) & mask;
    return i;
}

// Keeps the table at no more than half full: 31 points fit in 64 slots, the 32nd entry still fits,
// and the 33rd asks for 128.
void CrossGeometries::grow_table() {
    std::size_t size = 64;
    while (size < 2 * (points_.size() + 1)) size *= 2;
    // The constructor may have made the table larger than needed by now; it is never shrunk here.
    if (size <= table_.size()) return;
    std::vector<Slot> old(size);
    // The new table has to be in place before the entries are put back, because slot_of probes
    // table_. Each key lands anew since the mask has changed.
    table_.swap(old);
    for (const Slot& s : old)
        if (s.id >= 0) table_[slot_of(s.key)] = s;
}

int CrossGeometries::intern(Point p) {
    // Growing comes before the slot is looked up: a later growth would leave the reference below
    // pointing into the old table.
    if (2 * (points_.size() + 1) > table_.size()) grow_table();
    const Key key = key_of(p);
    Slot& slot = table_[slot_of(key)];
    if (slot.id < 0) {
        // The id is the index the point is about to get in points_, so it must be taken before
        // emplace_back. The stored point uses the key's coordinates, not those of p.
        slot = {key, static_cast<int>(points_.size())};
        points_.emplace_back(key.x, key.y);
    }
    return slot.id;
}

std::optional<int> CrossGeometries::point_id(Point p) const {
    // An instance whose constructor returned early has no table, and slot_of cannot work on an
    // empty one.
    if (table_.empty()) return std::nullopt;
    const Slot& slot = table_[slot_of(key_of(p))];
    if (slot.id < 0) return std::nullopt;
    return slot.id;
}

// Returns a copy, so the caller may remove crosses while walking the result. Removed crosses are
// no longer listed, and an unknown point gives an empty list.
std::vector<int> CrossGeometries::crosses_by_good_point(Point p) const {
    auto id = point_id(p);
    return id ? good_[static_cast<std::size_t>(*id)] : std::vector<int>{};
}

std::vector<int> CrossGeometries::crosses_by_bad_point(Point p) const {
    auto id = point_id(p);
    return id ? bad_[static_cast<std::size_t>(*id)] : std::vector<int>{};
}

namespace {
// The non-negative remainder.
double mod(double a, double b) {
    // fmod takes the sign of its first argument: for -3 and 10 it gives -3, which becomes 7.
    // Without this, shapes at negative coordinates would have their grid start on the wrong side
    // of their edge.
    double r = std::fmod(a, b);
    if (r < 0) r += b;
    return r;
}
}  // namespace

void CrossGeometries::check_size(double count) const {
    // Written as a test for success so that NaN fails it as well as infinity. Both limits count:
    // at 8 stitches per cross, the million stitches named in the message is reached at 125 000
    // crosses. The message spells the limits out, so it has to change along with them.
    if (count <= static_cast<double>(MAX_CROSSES) && count * stitches_per_cross_ <= MAX_STITCHES) return;
    throw CrossGridTooLarge(
        _("Cross stitch: the pattern size is too small for the size of this shape. Please increase the pattern "
          "size or lower the thread count: the fill would need more than 250 000 crosses or one million "
          "stitches."));
}

// nb_repeats is half the thread count, rounded toward zero, because one repeat in a tour passes
// each line twice: 4 and 5 threads both give 2. A stitches_per_cross that is zero, negative or NaN
// becomes 0, which leaves only the number of crosses to be limited.
CrossGeometries::CrossGeometries(const GeometryView& shape, const CrossGridParams& params,
                                 const GeometryView& original_shape)
    : pattern_size(params.pattern_size),
      coverage(params.coverage),
      cross_stitch_method(params.cross_stitch_method),
      cross_offset(params.cross_offset),
      canvas_grid_origin(params.canvas_grid_origin),
      thread_count(params.thread_count),
      nb_repeats(static_cast<int>(std::clamp<long long>(params.thread_count / 2, -1'000'000, 1'000'000))),
      full_square_area(params.pattern_size.first * params.pattern_size.second),
      kind_(cross_kind_of(params.cross_stitch_method)),
      flipped_(params.cross_stitch_method.find("flipped") != std::string::npos),
      dense_(params.cross_stitch_method.find("dense") != std::string::npos),
      stitches_per_cross_(params.stitches_per_cross > 0 ? std::min(params.stitches_per_cross, 1e12) : 0) {
    const auto [bx, by] = pattern_size;
    // The negated comparisons also turn away NaN sizes. Returning here leaves a grid without
    // crosses, on which the lookups find nothing.
    if (shape.is_null() || shape.is_empty() || !(bx > 0) || !(by > 0) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    const Box bounds = shape.bounds();
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.right) || !std::isfinite(bounds.top) ||
        !std::isfinite(bounds.bottom))
        return;

    auto [ox, oy] = cross_offset;
    if (!canvas_grid_origin) {
        // Moves the grid lines from multiples of the pattern size onto the left and top edge of
        // the original shape. With a size of 10, no offset and a left edge at 23, ox becomes -3
        // and start_x is 20 + 3 = 23. The signs differ because ox is subtracted below while oy is
        // added.
        const Box aligned = (original_shape.is_null() || original_shape.is_empty()) ? bounds : original_shape.bounds();
        ox -= mod(aligned.left, bx);
        oy += mod(aligned.top, by);
    }
    const double start_x = bounds.left - mod(bounds.left, bx) - ox;
    const double start_y = bounds.top - mod(bounds.top, by) + oy;
    // The next multiple of the pattern size beyond the edge: 47 gives 50, and 50 gives 60.
    const double end_x = bounds.right + bx - mod(bounds.right, bx);
    const double end_y = bounds.bottom + by - mod(bounds.bottom, by);

    // The scan's size is known before anything is allocated, and so, nearly, is the number
    // of crosses that the shape's area holds; the scan counts them exactly as it goes.
    const double columns = std::floor((end_x - start_x) / bx) + 2;
    const double rows = std::floor((end_y - start_y) / by) + 2;
    const double positions = std::max(columns, 0.0) * std::max(rows, 0.0) * (dense_ ? 2 : 1);
    // Infinity fails check_size whatever the stitches per cross, so this call throws; a NaN count
    // takes the same way.
    if (!(positions <= MAX_BOXES)) check_size(INFINITY);
    const double area_crosses = shape.area() / full_square_area * (dense_ ? 2 : 1);
    check_size(std::min(positions, area_crosses));

    // Room for the crosses the shape's area holds, so that the lists are not regrown (and
    // their memory touched afresh) many times over for a large shape.
    const double expected = std::min(positions, area_crosses * 1.05 + 16);
    // The check above has already bounded this number, so a tiny pattern size cannot ask for a
    // huge amount of memory here.
    if (expected > 0) {
        const auto n = static_cast<std::size_t>(expected);
        crosses.reserve(n);
        ids_.reserve(n);
        alive.reserve(n);
        boxes.reserve(n);
        center_points.reserve(n);
        diagonals.reserve(n);
        // Neighbouring crosses share their corners and edge midpoints.
        points_.reserve(4 * n);
        // Inside a large grid a cross brings about four new points: its center, one corner and two
        // edge midpoints. Eight slots per cross is thus the half-full limit of grow_table, and the
        // table need not be rebuilt during the scan.
        std::size_t slots = 64;
        while (slots < 8 * n) slots *= 2;
        table_.resize(slots);
    }

    const geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
    setup_crosses(shape, prepared, start_x, start_y, end_x, end_y, false);
    // The main grid goes first, so its crosses have the lower indices. Both passes get the same
    // start, from which the second rebuilds the main grid's coordinates.
    if (dense_) setup_crosses(shape, prepared, start_x, start_y, end_x, end_y, true);

    // Until this point both lists are empty, which keeps add_cross from listing crosses itself;
    // otherwise each would be entered twice. The number of points is now final for the scan, so an
    // id can serve as index.
    good_.assign(points_.size(), {});
    bad_.assign(points_.size(), {});
    const auto good = good_slots(kind_);
    const auto bad = bad_slots(kind_);
    for (std::size_t c = 0; c < crosses.size(); ++c) {
        for (CrossSlot s : good) good_[static_cast<std::size_t>(id_of(c, s))].push_back(static_cast<int>(c));
        for (CrossSlot s : bad) bad_[static_cast<std::size_t>(id_of(c, s))].push_back(static_cast<int>(c));
    }
}

void CrossGeometries::setup_crosses(const GeometryView& shape, const geos::PreparedGeometry& prepared, double start_x,
                                    double start_y, double end_x, double end_y, bool second_grid) {
    const auto [bx, by] = pattern_size;
    const double cx = bx / 2, cy = by / 2;

    // The edge midpoints of the main grid, on the main grid's own coordinates, so that a
    // snapped corner of the second grid equals a middle point of the main grid's crosses.
    std::vector<double> xs, ys;
    if (second_grid) {
        // The lines are built by the same repeated addition as in the scan below, since start_x +
        // i * bx could differ in the last bits and the midpoints would not be equal. One extra
        // line on either side serves the boxes that stick out by half.
        xs.push_back(start_x - bx);
        for (double x = start_x; x <= end_x + bx; x += bx) xs.push_back(x);
        ys.push_back(start_y - by);
        for (double y = start_y; y <= end_y + by; y += by) ys.push_back(y);
    }
    // The nearest midpoint: the nearest of the horizontal-edge midpoints (X + cx, Y) and
    // the vertical-edge midpoints (X, Y + cy), found by grid index; ties go to the earlier
    // one in row-major order.
    auto snap = [&](Point p) {
        const long nx = static_cast<long>(xs.size()), ny = static_cast<long>(ys.size());
        Point best = p;
        double best_d = INFINITY;
        long best_rank = 0;
        for (int type = 0; type < 2; ++type) {
            const double dx = type == 0 ? cx : 0, dy = type == 0 ? 0 : cy;
            // Rounding gives the nearest line directly; the neighbours on both sides are tried
            // too, in case rounding error tipped the index. A point with no line in reach stays as
            // it is.
            const long i0 = std::lround((p.x - dx - xs[0]) / bx), j0 = std::lround((p.y - dy - ys[0]) / by);
            for (long j = j0 - 1; j <= j0 + 1; ++j) {
                if (j < 0 || j >= ny) continue;
                for (long i = i0 - 1; i <= i0 + 1; ++i) {
                    if (i < 0 || i >= nx) continue;
                    const Point q(xs[static_cast<std::size_t>(i)] + dx, ys[static_cast<std::size_t>(j)] + dy);
                    const double d = (q - p).length();
                    // Rank orders by row, then column, with the horizontal-edge midpoint before
                    // the vertical one, so the result on a tie does not depend on the order of
                    // these loops.
                    const long rank = (j * nx + i) * 2 + type;
                    if (d < best_d || (d == best_d && rank < best_rank)) best = q, best_d = d, best_rank = rank;
                }
            }
        }
        return best;
    };

    const double full = full_square_area;
    // The second grid is shifted by half a box both ways. With size 10 and start 0, its box from
    // (5, 5) to (15, 15) has the edge midpoints (5, 10), (10, 5), (15, 10) and (10, 15), which are
    // all edge midpoints of the main grid.
    for (double y = second_grid ? start_y - cy : start_y; y <= end_y; y += by) {
        for (double x = second_grid ? start_x - cx : start_x; x <= end_x; x += bx) {
            const double right = x + bx, bottom = y + by;
            const std::array<Point, 4> box = {Point(x, y), Point(right, y), Point(right, bottom), Point(x, bottom)};
            std::array<Point, 4> diamond = {Point(x, y + cy), Point(x + cx, y), Point(right, y + cy),
                                            Point(x + cx, bottom)};
            if (second_grid)
                for (Point& p : diamond) p = snap(p);
            const Geometry polygon = Geometry::box(x, y, right, bottom);
            bool taken = prepared.contains(polygon);
            if (!taken && prepared.intersects(polygon)) {
                // Only boxes on the boundary get here: the overlay is paid for them alone.
                const double inside = shape.clip_by_rect(x, y, right, bottom).area();
                // Coverage is a percentage, and the small addition keeps a box that lies right at
                // the limit from being lost to rounding. With coverage 0, a box that merely
                // touches the shape is taken.
                taken = inside / full * 100 + 0.0001 >= coverage;
            }
            if (taken) add_cross(box, diamond);
        }
        check_stop_flag();
    }
}

// The size check throws before anything is changed. After it, crosses, ids_, alive, boxes,
// center_points and diagonals each grow by one entry, and they must stay in step because one index
// addresses them all.
void CrossGeometries::add_cross(const std::array<Point, 4>& box, const std::array<Point, 4>& diamond) {
    // Boxes on the border that the area does not count can still push a grid over.
    check_size(static_cast<double>(crosses.size() + 1));
    Cross cross;
    cross.kind = kind_;
    cross.nb_repeats = nb_repeats;
    const Point center((box[0].x + box[1].x) / 2, (box[0].y + box[3].y) / 2);
    // The order has to follow the numbering of CrossSlot: center, the corners clockwise from top
    // left, then the middles left, top, right and bottom. The ids below are stored under the same
    // numbers.
    cross.points = {center, box[0], box[1], box[2], box[3], diamond[0], diamond[1], diamond[2], diamond[3]};
    std::array<int, CROSS_SLOTS> ids{};
    for (std::size_t s = 0; s < CROSS_SLOTS; ++s) ids[s] = intern(cross.points[s]);
    const std::size_t index = crosses.size();
    crosses.push_back(cross);
    ids_.push_back(ids);
    alive.push_back(1);
    ++remaining_;
    boxes.push_back(box);
    center_points.push_back(center);
    // Runs from bottom left to top right when flipped, otherwise from top left to bottom right.
    diagonals.push_back(flipped_ ? std::array<Point, 2>{box[3], box[1]} : std::array<Point, 2>{box[0], box[2]});
    // Crosses added after the point lists were filled are listed too.
    if (!good_.empty() || !bad_.empty()) {
        // intern may just have created points with ids past the end of these lists; they need
        // their empty entries before the loops index them.
        good_.resize(points_.size());
        bad_.resize(points_.size());
        for (CrossSlot s : good_slots(kind_))
            good_[static_cast<std::size_t>(id_of(index, s))].push_back(static_cast<int>(index));
        for (CrossSlot s : bad_slots(kind_))
            bad_[static_cast<std::size_t>(id_of(index, s))].push_back(static_cast<int>(index));
    }
}

// The cross is only marked dead, so the indices of the others stay valid, and its points keep
// their ids. A negative number becomes a huge index and is ignored like any other out of range; a
// second removal does nothing, so remaining_ drops once per cross.
void CrossGeometries::remove_cross(int cross) {
    const auto c = static_cast<std::size_t>(cross);
    if (c >= crosses.size() || !alive[c]) return;
    alive[c] = 0;
    --remaining_;
    for (CrossSlot s : good_slots(kind_)) std::erase(good_[static_cast<std::size_t>(id_of(c, s))], cross);
    for (CrossSlot s : bad_slots(kind_)) std::erase(bad_[static_cast<std::size_t>(id_of(c, s))], cross);
}

}  // namespace korvanell
