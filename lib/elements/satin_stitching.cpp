/*
 * Sews a satin into a single stitch group: needle pairs plotted on the rails become a top layer,
 * underlays go beneath it, and running stitches join the pieces. The top layer is computed first,
 * because the contour underlay may read its peaks, but it is sewn after the underlays. When an end
 * point is given, each layer is cut at the stitch pair nearest to it and returned as alternating
 * first-pass and second-pass groups, which are then sorted into two passes that both finish there.
 * An odd centre walk turns the direction of the layers after it, so those layers and the travel
 * between passes test the same condition.
 */
#include "lib/elements/satin_stitching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "lib/exceptions.h"
#include "lib/stitches/running_stitch.h"
#include "lib/utils/prng.h"

namespace korvanell {

using geos::GeomType;

// ---------------------------------------------------------------------------
// Top layers and split stitches

namespace {

// A split of one stitch into more parts than this is no design a machine can sew; the bound
// keeps a hand-edited tiny maximum from exhausting memory.
constexpr double MAX_SPLIT_PARTS = 10000;

// The maximum stitch length for a stitch of this length, raised where it would split the
// stitch into more parts than MAX_SPLIT_PARTS.
double bounded_length(double distance, double maximum) { return std::max(maximum, distance / MAX_SPLIT_PARTS); }

// More repeats than this walk the same line so often that it only costs memory.
constexpr long long MAX_CENTER_WALK_REPEATS = 1000;

// Keeps positions and nothing else. A layer that goes through here to be cut loses its tags, so
// whatever needs tags, such as the search for zigzag peaks, has to read the uncut layer.
std::vector<Point> points_of(const std::vector<Stitch>& stitches) {
    std::vector<Point> points;
    points.reserve(stitches.size());
    for (const Stitch& s : stitches) points.emplace_back(s.x, s.y);
    return points;
}

void add_points(StitchGroup& group, const std::vector<Point>& points, const TagSet& tags) {
    for (const Point& p : points) group.add_stitch(p, tags);
}

void add_points_reversed(StitchGroup& group, const std::vector<Point>& points, const TagSet& tags) {
    for (auto it = points.rbegin(); it != points.rend(); ++it) group.add_stitch(*it, tags);
}

// The tag sets are built on the first call and then handed out by reference, so adding thousands
// of stitches does not construct a set for each of them.
const TagSet& satin_edge_tags() {
    static const TagSet tags{"satin_column", "satin_column_edge"};
    return tags;
}
const TagSet& satin_split_tags() {
    static const TagSet tags{"satin_column", "satin_split_stitch"};
    return tags;
}
// These tags are more than labels: the contour underlay searches the zigzag top layer for "peak_a"
// and "peak_b" to find where the outermost stitches lie. Renaming one here without the search
// would leave the underlay at its full length.
const TagSet& peak_a_tags() {
    static const TagSet tags{"satin_column", "peak_a", "peak_stitch"};
    return tags;
}
const TagSet& peak_b_tags() {
    static const TagSet tags{"satin_column", "peak_b", "peak_stitch"};
    return tags;
}
const TagSet& zigzag_split_tags() {
    static const TagSet tags{"satin_column", "zigzag_split_stitch"};
    return tags;
}
const TagSet& center_walk_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_center_walk"};
    return tags;
}
const TagSet& contour_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_contour_underlay"};
    return tags;
}
const TagSet& zigzag_underlay_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_zigzag_underlay"};
    return tags;
}
const TagSet& travel_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay"};
    return tags;
}

// The stitch's seed for row `row`.
std::string row_seed(const std::string& seed, long long row) { return join_args(seed, "satin-split", row); }

// The split settings a top layer reads once.
struct SplitSettings {
    // Absent means that stitches are not split at all.
    std::optional<double> maximum;
    double jitter = 0;
    bool random_phase = false;
    std::optional<double> minimum;
    std::string seed;

    // The values are positional and must follow the field order of the request. The seed is
    // derived from the row, so rows draw different random numbers while the same row draws the
    // same ones each time the satin is sewn.
    SatinSplitRequest request(long long row, std::optional<int> count = std::nullopt, bool from_end = false) const {
        return {maximum, count, jitter, random_phase, minimum, row_seed(seed, row), row, from_end};
    }
};

SplitSettings split_settings(const SatinColumn& satin) {
    std::optional<double> maximum = satin.max_stitch_length_px();
    // Parts shorter than the shortest stitch the plan keeps would only be dropped again.
    if (maximum) maximum = std::max(*maximum, satin.min_stitch_len());
    return {maximum, satin.random_split_jitter(), satin.random_split_phase(), satin.min_random_split_length_px(),
            satin.random_seed()};
}

void reverse_stitches(StitchGroup& group) { std::reverse(group.stitches.begin(), group.stitches.end()); }

// An odd centre walk ends at the satin's start, so every later layer runs the other way.
bool center_walk_is_odd(const SatinColumn& satin) {
    // Three walks go there, back and there again and leave the needle at the opposite end from
    // where it began; two bring it back. The repeats count for nothing while the walk is switched
    // off.
    return satin.center_walk_underlay() && satin.center_walk_underlay_repeats() % 2 == 1;
}

std::vector<PointPair> top_layer_pairs(const SatinColumn& satin, double spacing) {
    // Compensation is given in percent but plotted as a fraction, so 10 becomes 0.1. The last
    // argument turns on random width and spacing, which the underlays leave off.
    const auto [percent0, percent1] = satin.pull_compensation_percent();
    return satin.plot_points_on_rails(spacing, satin.pull_compensation_px(), {percent0 / 100.0, percent1 / 100.0},
                                      true);
}

// (offset in px, last full-width point, inset index) for point p whose partner is q.
std::tuple<double, std::optional<Point>, std::size_t> get_offset_px(const SatinColumn& satin, Point p, Point q,
                                                                    std::optional<Point> last_full, std::size_t index,
                                                                    std::optional<double> max_length) {
    const std::vector<double> insets = satin.short_stitch_inset();
    // Without insets the point stays at full width. The same triple is returned further down
    // whenever a point is far enough from its neighbour.
    if (insets.empty()) return {0.0, p, 0};
    // The insets are used in turn and start over when the list is used up. They are fractions of
    // the pair's width: 0.1 on a pair 10 px wide moves the point 1 px.
    if (index >= insets.size()) index = 0;
    double inset = insets[index] * p.distance(q);
    // A default split puts points at thirds at the least: an inset beyond a third of the
    // maximum would crowd the first split point.
    if (satin.split_method() == "default" && max_length && !satin.random_split_phase())
        inset = std::min(inset, *max_length / 3.0);
    // Distance is measured from the last full-width point, not from the previous point. With a
    // limit of 2 px, insets 0.1 and 0.2 and points every 0.5 px, the points at 0 and 2 px stay
    // full, and those between get 0.1, 0.2 and 0.1 again. The reset to index 0 makes each crowded
    // run begin with the first inset.
    if (!last_full || p.distance(*last_full) >= satin.short_stitch_distance()) return {0.0, p, 0};
    return {-inset, last_full, index + 1};
}

// The pairs with needle points that crowd on a rail pulled inwards.
std::vector<PointPair> inset_short_stitches_sawtooth(const SatinColumn& satin, const std::vector<PointPair>& pairs) {
    const double distance = satin.short_stitch_distance();
    const std::vector<double> insets = satin.short_stitch_inset();
    if (distance == 0 || insets.empty()) return pairs;
    // A random phase has no fixed first split point to keep clear of, so the cap on the inset is
    // left out by passing no maximum.
    const std::optional<double> max_length = satin.random_split_phase() ? std::nullopt : satin.max_stitch_length_px();
    // Each rail keeps its own last full point and inset index. On a curve the points crowd on the
    // inner rail, which is then shortened while the outer one stays at full width.
    std::optional<Point> last0, last1;
    std::size_t index0 = 0, index1 = 0;
    std::vector<PointPair> out;
    // One result for each input pair, in the same order: the top layers index both lists with the
    // same number.
    out.reserve(pairs.size());
    for (const auto& [a, b] : pairs) {
        double offset0, offset1;
        std::tie(offset0, last0, index0) = get_offset_px(satin, a, b, last0, index0, max_length);
        std::tie(offset1, last1, index1) = get_offset_px(satin, b, a, last1, index1, max_length);
        out.push_back(offset_points(a, b, {offset0, offset1}, {0, 0}));
    }
    return out;
}

// Returns the split points and the number of parts. Even splits are laid out on the full-width
// stitch a to b, so they do not shift when an end is inset; the random phase works on the inset
// stitch instead.
SatinSplitPoints get_split_points_default(const SatinColumn& satin, Point a, Point b, Point a_short, Point b_short,
                                          const SatinSplitRequest& request) {
    // Written as a negated comparison so that a maximum that is not a number is turned away along
    // with zero and negative ones.
    if (!request.length || !(*request.length > 0)) return {{}, std::nullopt};
    const double distance = a.distance(b);
    // For a stitch of 500 px and a maximum of 0.001 px this gives 0.05 px, which limits the split
    // to about 10000 parts.
    const double maximum = bounded_length(distance, *request.length);
    const double minimum = request.min_split_length.value_or(maximum);
    // One part is reported rather than no count, so in a plain satin the return stitch that
    // follows is asked for one part as well.
    if (distance <= minimum) return {{}, 1};
    if (request.random_phase) {
        std::vector<Point> points =
            split_segment_random_phase(a_short, b_short, maximum, request.length_sigma, request.seed.value_or(""));
        const double shortest = satin.min_stitch_len();
        // Split points closer to the full-width ends than the shortest stitch are removed. The
        // size is tested again before the second removal, so a stitch that was split keeps at
        // least one split point.
        if (points.size() > 1 && points.front().distance(a) < shortest) points.erase(points.begin());
        if (points.size() > 1 && points.back().distance(b) < shortest) points.pop_back();
        return {std::move(points), std::nullopt};
    }
    // A count from the stitch before takes precedence over the maximum length. A return stitch
    // that is slightly longer or shorter than its predecessor would otherwise get a different
    // number of parts, and the rows of split points would break up.
    if (request.count) {
        const int parts = static_cast<int>(std::min<double>(*request.count, MAX_SPLIT_PARTS));
        return {split_segment_even_n(a, b, parts, request.length_sigma, request.seed), request.count};
    }
    std::vector<Point> points = split_segment_even_dist(a, b, maximum, request.length_sigma, request.seed);
    // Split points lie between the parts, so three points mean four parts. This number is what the
    // caller passes on as the count for the return stitch.
    const int parts = static_cast<int>(points.size()) + 1;
    return {std::move(points), parts};
}

// Splits with an offset that depends on the row number. It reports no part count, so a return
// stitch split this way is not tied to the stitch before it.
SatinSplitPoints get_split_points_staggered(const SatinColumn& satin, Point a, Point b, Point a_short, Point b_short,
                                            const SatinSplitRequest& request, std::optional<double> staggers = {}) {
    if (!request.length || !(*request.length > 0)) return {{}, std::nullopt};
    const double distance = a.distance(b);
    if (distance <= *request.length) return {{}, std::nullopt};
    double cycle = staggers.value_or(satin.split_staggers());
    // Zero (or a value that is no number) would leave the stagger phase undefined.
    if (cycle == 0 || !std::isfinite(cycle)) cycle = 1;
    // A return stitch runs from rail 1 to rail 0. Swapping its ends makes the offset count from
    // rail 0, as it does for the stitches across; without this the pattern would be mirrored on
    // every other stitch. The points are turned back into sewing order before they are returned.
    if (request.from_end) {
        std::swap(a, b);
        std::swap(a_short, b_short);
    }
    const Geometry segment = Geometry::line_string({a, b});
    // The inset needle points as distances along the full-width stitch. On a stitch of 10 px with
    // both ends inset by 1 px, they are 1 and 9.
    const double lo = segment.project(a_short), hi = segment.project(b_short);
    // The row is clamped before the conversion, because the split function takes an int and a
    // larger number would not fit.
    const int row = static_cast<int>(std::clamp<long long>(request.row_num, 0, std::numeric_limits<int>::max()));
    std::vector<Point> points =
        split_segment_stagger_phase(a, b, bounded_length(distance, *request.length), cycle, row, lo, hi);
    if (request.from_end) std::reverse(points.begin(), points.end());
    return {std::move(points), std::nullopt};
}

SatinSplitPoints get_split_points_simple(const SatinColumn& satin, Point a, Point b, Point a_short, Point b_short,
                                         const SatinSplitRequest& request) {
    // A fixed cycle of one takes the place of the satin's stagger setting, so that setting has no
    // effect on the simple method.
    return get_split_points_staggered(satin, a, b, a_short, b_short, request, 1.0);
}

}  // namespace

// a and b are the full-width ends of the stitch, a_short and b_short the needle points actually
// sewn. The points come back in order from a to b without the ends themselves, which the caller
// adds.
SatinSplitPoints get_split_points(const SatinColumn& satin, Point a, Point b, Point a_short, Point b_short,
                                  const SatinSplitRequest& request) {
    const std::string method = satin.split_method();
    if (method == "simple") return get_split_points_simple(satin, a, b, a_short, b_short, request);
    if (method == "staggered") return get_split_points_staggered(satin, a, b, a_short, b_short, request);
    // A hand-edited method outside the table sews as the default one.
    return get_split_points_default(satin, a, b, a_short, b_short, request);
}

// Any method other than the three named here, including one edited by hand, is sewn as a plain
// satin.
StitchGroup satin_top_layer(const SatinColumn& satin) {
    const std::string method = satin.satin_method();
    if (method == "e_stitch") return do_e_stitch(satin);
    if (method == "s_stitch") return do_s_stitch(satin);
    if (method == "zigzag") return do_zigzag(satin);
    return do_satin(satin);
}

// Sews across from rail 0 to rail 1 and slants back to rail 0 of the next pair. Split points are
// computed from the full-width pairs, while the edge stitches use the shortened ones.
StitchGroup do_satin(const SatinColumn& satin) {
    const auto pairs = top_layer_pairs(satin, satin.zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(satin, pairs);
    const SplitSettings settings = split_settings(satin);
    StitchGroup group(satin.thread_color());
    std::optional<int> count;
    // Stitches are numbered in sewing order: 1 across pair 0, 2 back to pair 1, 3 across pair 1.
    // No two share a number, so each has its own random seed and stagger step.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        if (i > 0) {
            // The return stitch from the previous pair is split into as many parts as the
            // stitch across before it.
            const auto request = settings.request(2 * row, count, true);
            add_points(group,
                       get_split_points(satin, pairs[i - 1].second, a, short_pairs[i - 1].second, a_short, request)
                           .first,
                       satin_split_tags());
        }
        group.add_stitch(a_short, satin_edge_tags());
        auto [split, parts] = get_split_points(satin, a, b, a_short, b_short, settings.request(2 * row + 1));
        add_points(group, split, satin_split_tags());
        // Kept for the return stitch at the start of the next turn of the loop. The first pair has
        // no return stitch, so the empty initial value is not used for one.
        count = parts;
        group.add_stitch(b_short, satin_edge_tags());
    }
    // Turned round only after all splits are made, so the row numbers and part counts are the same
    // in either direction.
    if (center_walk_is_odd(satin)) reverse_stitches(group);
    return group;
}

// Each pair makes one tooth: from rail 0 across to rail 1 and back through the same split points.
// The needle is on rail 0 again afterwards, so the travel to the next tooth runs along that rail.
StitchGroup do_e_stitch(const SatinColumn& satin) {
    const auto pairs = top_layer_pairs(satin, satin.zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(satin, pairs);
    const SplitSettings settings = split_settings(satin);
    // Neighbouring teeth lie about one spacing apart, so the travel between them needs splitting
    // only when the spacing exceeds the maximum stitch length.
    const bool split_travel = settings.maximum && satin.zigzag_spacing() > *settings.maximum;
    static const TagSet left{"edge", "left"};
    static const TagSet edge{"edge"};
    static const TagSet split_tag{"split_stitch"};
    StitchGroup group(satin.thread_color());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        check_stop_flag();
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        const auto split = get_split_points(satin, a, b, a_short, b_short, settings.request(2 * row + 1)).first;
        if (i > 0 && split_travel) {
            const Point from = short_pairs[i - 1].first;
            // The travel request carries a length and nothing else: no jitter, random phase, count
            // or row.
            SatinSplitRequest travel;
            travel.length = settings.maximum;
            add_points(group, get_split_points(satin, from, a, from, a, travel).first, {});
        }
        group.add_stitch(a_short, left);
        add_points(group, split, split_tag);
        group.add_stitch(b_short, edge);
        add_points_reversed(group, split, split_tag);
        group.add_stitch(a_short, edge);
    }
    group.add_tags({"satin_column", "e_stitch"});
    if (center_walk_is_odd(satin)) reverse_stitches(group);
    return group;
}

// Each pair is sewn once, and neighbouring rows run in opposite directions, so the step to the
// next row follows the rail where the last row ended.
StitchGroup do_s_stitch(const SatinColumn& satin) {
    const auto pairs = top_layer_pairs(satin, satin.zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(satin, pairs);
    const SplitSettings settings = split_settings(satin);
    const bool split_travel = settings.maximum && satin.zigzag_spacing() > *settings.maximum;
    StitchGroup group(satin.thread_color());
    std::optional<Point> previous_last;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        check_stop_flag();
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        std::vector<Point> row{a_short};
        // Computed from rail 0 to rail 1 for every row and reversed afterwards together with the
        // row, so the stagger is measured from the same rail whichever way the row is sewn. A row
        // is a single stitch, so the pair's index serves as its number.
        const auto split =
            get_split_points(satin, a, b, a_short, b_short, settings.request(static_cast<long long>(i))).first;
        row.insert(row.end(), split.begin(), split.end());
        row.push_back(b_short);
        // Rows alternate: row 0 runs from rail 1 to rail 0.
        if (i % 2 == 0) std::reverse(row.begin(), row.end());
        if (previous_last && split_travel) {
            SatinSplitRequest travel;
            travel.length = settings.maximum;
            add_points(group,
                       get_split_points(satin, *previous_last, row.front(), *previous_last, row.front(), travel).first,
                       {});
        }
        add_points(group, row, {});
        previous_last = row.back();
    }
    group.add_tags({"satin_column", "s_stitch"});
    if (center_walk_is_odd(satin)) reverse_stitches(group);
    return group;
}

StitchGroup do_zigzag(const SatinColumn& satin) {
    // Plotted at half the spacing because each diagonal takes its two ends from neighbouring
    // pairs; peaks on one rail then lie a full spacing apart.
    const auto pairs = top_layer_pairs(satin, satin.zigzag_spacing() / 2.0);
    // Rail 0 of pair 0, rail 1 of pair 1, rail 0 of pair 2, ...; two by two they make the
    // diagonal stitches, a last single point is dropped.
    std::vector<PointPair> diagonals;
    diagonals.reserve(pairs.size() / 2);
    // Five pairs give the diagonals 0 to 1 and 2 to 3. The test adds to k instead of subtracting
    // from the size, which is unsigned and would wrap round for an empty list.
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) diagonals.emplace_back(pairs[k].first, pairs[k + 1].second);
    const auto short_pairs = inset_short_stitches_sawtooth(satin, diagonals);
    const SplitSettings settings = split_settings(satin);
    StitchGroup group(satin.thread_color());
    for (std::size_t i = 0; i < diagonals.size(); ++i) {
        const auto& [a, b] = diagonals[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        if (i > 0) {
            const auto request = settings.request(2 * row, std::nullopt, true);
            add_points(group,
                       get_split_points(satin, diagonals[i - 1].second, a, short_pairs[i - 1].second, a_short, request)
                           .first,
                       zigzag_split_tags());
        }
        group.add_stitch(a_short, peak_a_tags());
        add_points(group, get_split_points(satin, a, b, a_short, b_short, settings.request(2 * row + 1)).first,
                   zigzag_split_tags());
        group.add_stitch(b_short, peak_b_tags());
    }
    if (center_walk_is_odd(satin)) reverse_stitches(group);
    return group;
}

// ---------------------------------------------------------------------------
// Underlays and the stitch sequence

namespace {

// The segment between two cut points snapped to the fine grid; empty when they fall together.
Geometry cut_line_of(const std::optional<PointPair>& cut) {
    if (!cut) return Geometry::empty(GeomType::LineString);
    return Geometry::line_string({cut->first, cut->second}).set_precision(0.00001);
}

// The distance along `line` of its point nearest to `target`.
double distance_along(const GeometryView& line, const GeometryView& target) {
    // Finds the nearest point on the line first and then measures to it, so there is an answer
    // even when the two do not cross.
    return line.project(line.nearest_points(target)[0]);
}

// The line cut where the stitch pair nearest to the end point crosses it.
std::pair<std::vector<Point>, std::vector<Point>> split_linestring_at_end_point(const SatinColumn& satin,
                                                                                const std::vector<Point>& line,
                                                                                Point end) {
    if (line.empty()) return {{}, {}};
    const Geometry cut_line = cut_line_of(satin.cut_points_at(end));
    // Without a usable cut the line goes whole into one part, and the other gets just its first or
    // last point. Neither part is empty, so both passes still have a place to start and stop.
    if (line.size() < 2 || cut_line.is_empty()) {
        if (line.front().distance(end) < 0.1) return {{line.front()}, line};
        return {line, {line.back()}};
    }
    const Geometry geometry = Geometry::line_string(line);
    const double length = geometry.length();
    const double d = distance_along(geometry, cut_line);
    // Both parts contain the cut point: a line of 100 px cut at 30 gives 0 to 30 and 30 to 100.
    // The point is interpolated and need not be one of the original stitches.
    return {geometry.substring(0, d).coords(), geometry.substring(d, length).coords()};
}

std::pair<StitchGroup, StitchGroup> split_top_layer(const SatinColumn& satin, const StitchGroup& top_layer, Point end) {
    auto [first, second] = split_linestring_at_end_point(satin, points_of(top_layer.stitches), end);
    // The halves are copied from the layer to keep its settings, then refilled. The second is
    // reversed so that it too runs towards the end point.
    StitchGroup head = top_layer, tail = top_layer;
    head.stitches.clear();
    add_points(head, first, {});
    tail.stitches.clear();
    add_points_reversed(tail, second, {});
    return {std::move(head), std::move(tail)};
}

StitchGroup to_stitch_group(const SatinColumn& satin, const std::vector<Point>& line, const TagSet& tags,
                            bool reverse = false) {
    StitchGroup group(satin.thread_color());
    if (reverse)
        add_points_reversed(group, line, tags);
    else
        add_points(group, line, tags);
    return group;
}

// Running stitches from `start` to `end`, when they lie farther apart than one stitch.
void add_running_stitches(const Stitch& start, const Stitch& end, StitchGroup& group, double length) {
    // The coordinates are copied before anything is added. Callers pass the group's own last
    // stitch as the start, and that reference can become invalid as soon as the group grows.
    const Point a(start.x, start.y), b(end.x, end.y);
    const double distance = a.distance(b);
    if (distance <= length) return;
    // Adds the points in between, not the start or the end; both are sewn by the groups being
    // joined.
    add_points(group, split_segment_even_dist(a, b, bounded_length(distance, length)), {});
}

// Finds the first match in the given order. To get the last peak, the caller passes the stitches
// reversed.
std::optional<Stitch> get_peak(const std::vector<Stitch>& stitches, std::string_view tag) {
    for (const Stitch& s : stitches)
        if (s.has_tag(tag)) return s;
    return std::nullopt;
}

std::vector<Point> shorten_contour_underlay_for_zigzag(const std::vector<Point>& points,
                                                       const std::optional<Stitch>& stitch, bool cut_at_end) {
    if (!stitch || points.size() < 2) return points;
    const Geometry line = Geometry::line_string(points);
    // The peak is projected onto the underlay row to measure how much to remove. On a row of 100
    // px with the last peak at 96, the end is shortened by 4 px.
    const double d = line.project(Point(stitch->x, stitch->y));
    if (cut_at_end) return SatinColumn::_apply_push_comp_on_point_list(points, 0, line.length() - d);
    return SatinColumn::_apply_push_comp_on_point_list(points, d, 0);
}

StitchGroup generate_zigzag_stitch_group(const SatinColumn& satin, const std::vector<Point>& points) {
    static const TagSet edge{"edge"};
    static const TagSet split{"split_stitch"};
    const std::optional<double> maximum = satin.zigzag_underlay_max_stitch_length();
    StitchGroup group(satin.thread_color());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (maximum && i > 0) {
            const Point from = points[i - 1], to = points[i];
            const double distance = from.distance(to);
            if (distance > *maximum)
                add_points(group, split_segment_even_dist(from, to, bounded_length(distance, *maximum)), split);
        }
        group.add_stitch(points[i], edge);
    }
    group.add_tags(zigzag_underlay_tags());
    return group;
}

std::vector<StitchGroup> underlay_stitch_groups(const SatinColumn& satin, const StitchGroup& top_layer,
                                                std::optional<Point> end) {
    std::vector<StitchGroup> groups;
    auto append = [&groups](std::vector<StitchGroup> more) {
        for (auto& g : more) groups.push_back(std::move(g));
    };
    // The centre walk comes first because its repeats decide which way the others run. With an end
    // point each layer must return an even number of groups, first-pass and second-pass in turn,
    // since the sorting goes by position alone.
    if (satin.center_walk_underlay()) append(do_center_walk(satin, end));
    if (satin.contour_underlay()) append(do_contour_underlay(satin, top_layer, end));
    if (satin.zigzag_underlay()) append(do_zigzag_underlay(satin, end));
    return groups;
}

// Travels from a point to the beginning of a group along the offset centre line, where the layers
// above can cover it. The last step, from the centre line to the group's first stitch, is left to
// the joining that follows.
StitchGroup connect_stitch_group_with_point(const SatinColumn& satin, const StitchGroup& first_group, Point start,
                                            std::optional<Point> end = std::nullopt) {
    StitchGroup group(satin.thread_color());
    group.add_stitch(start, travel_tags());
    const Geometry& center = satin.offset_center_line();
    if (center.is_empty()) return group;
    const Point reference = end ? *end : start;
    const Geometry reference_cut = cut_line_of(satin.cut_points_at(reference));
    const double a = reference_cut.is_empty() ? center.project(reference) : distance_along(center, reference_cut);
    double b = a;
    // With an end point this is the travel between the two passes. The second pass begins at the
    // far end of the satin, except after an odd centre walk, when its position is taken from the
    // first stitch of the group.
    if (end && !center_walk_is_odd(satin)) {
        b = center.length();
    } else if (!first_group.stitches.empty()) {
        const Stitch& first = first_group.stitches.front();
        const Point p(first.x, first.y);
        const Geometry first_cut = cut_line_of(satin.cut_points_at(p));
        b = first_cut.is_empty() ? center.project(p) : distance_along(center, first_cut);
    }
    // A piece can only be taken from the lower to the higher distance, so travel towards the start
    // of the line is cut the same way and then reversed.
    std::vector<Point> piece = center.substring(std::min(a, b), std::max(a, b)).coords();
    if (b < a) std::reverse(piece.begin(), piece.end());
    if (!piece.empty())
        add_running_stitches(group.stitches.back(), Stitch(piece.front()), group, satin.running_stitch_length());
    add_points(group, piece, {});
    group.add_tags(travel_tags());
    return group;
}

std::vector<StitchGroup> sort_stitch_groups(const SatinColumn& satin, std::vector<StitchGroup> groups,
                                            std::optional<Point> end) {
    // Four groups 0, 1, 2, 3 come out as 0, 2, travel, 1, 3. Without an end point the groups are
    // already in sewing order.
    if (!end || groups.size() < 2) return groups;
    std::vector<StitchGroup> sorted;
    sorted.reserve(groups.size() + 1);
    for (std::size_t i = 0; i < groups.size(); i += 2) sorted.push_back(groups[i]);
    // The first pass ends at the end point's stitch pair; travel from there to where the
    // second pass starts.
    std::optional<Point> from;
    // Searches backwards past empty groups for the last stitch actually sewn in the first pass.
    for (auto it = sorted.rbegin(); it != sorted.rend() && !from; ++it)
        if (!it->stitches.empty()) from = Point(it->stitches.back().x, it->stitches.back().y);
    // Has to come before the loop below, which moves the second-pass groups, groups[1] among them,
    // out of the list.
    if (from) sorted.push_back(connect_stitch_group_with_point(satin, groups[1], *from, end));
    for (std::size_t i = 1; i < groups.size(); i += 2) sorted.push_back(std::move(groups[i]));
    return sorted;
}

StitchGroup do_end_path(const SatinColumn& satin, Point end) {
    StitchGroup group(satin.thread_color());
    // A single stitch on the end point itself. The layers finish at the stitch pair nearest to it,
    // which may be some way off, and the joining fills that gap with running stitches.
    group.add_stitch(end, {"satin_column"});
    return group;
}

}  // namespace

std::vector<StitchGroup> do_center_walk(const SatinColumn& satin, std::optional<Point> end) {
    const std::vector<Point> stitches = satin._get_center_line_stitches(satin.center_walk_underlay_position(),
                                                                        satin.center_walk_underlay_stitch_length());
    std::vector<StitchGroup> groups;
    if (!end) {
        groups.push_back(to_stitch_group(satin, stitches, center_walk_tags()));
    } else {
        auto [first, second] = split_linestring_at_end_point(satin, stitches, *end);
        // An even walk returns to where it began, so each half starts at the outer end of its
        // part, as the other layers do. An odd walk ends opposite its start, so the halves are
        // exchanged and both set out from the end point, leaving the needle at the outer end where
        // the turned layers begin.
        if (center_walk_is_odd(satin)) std::swap(first, second);
        groups.push_back(to_stitch_group(satin, first, center_walk_tags()));
        groups.push_back(to_stitch_group(satin, second, center_walk_tags(), true));
    }
    // Each group is walked back and forth `repeats` times in all; a hand-edited huge count is
    // bounded, keeping whether it is odd.
    long long repeats = satin.center_walk_underlay_repeats();
    if (repeats > MAX_CENTER_WALK_REPEATS) repeats = MAX_CENTER_WALK_REPEATS - (repeats % 2 == 1 ? 1 : 0);
    for (StitchGroup& group : groups) {
        const std::size_t n = group.stitches.size();
        group.stitches.reserve(n * static_cast<std::size_t>(repeats));
        // The first walk is already in the group, so three repeats add two more: one backwards and
        // one forwards. The length n is fixed beforehand, so each copy is taken from the first
        // walk and not from those added since.
        for (long long i = 0; i + 2 <= repeats; ++i) {
            check_stop_flag();
            if (i % 2 == 0) {
                for (std::size_t k = n; k-- > 0;) group.stitches.push_back(group.stitches[k]);
            } else {
                for (std::size_t k = 0; k < n; ++k) group.stitches.push_back(group.stitches[k]);
            }
        }
    }
    return groups;
}

std::vector<StitchGroup> do_contour_underlay(const SatinColumn& satin, const StitchGroup& top_layer,
                                             std::optional<Point> end) {
    const SatinColumn::Pair inset = satin.contour_underlay_inset_px();
    const SatinColumn::Pair percent = satin.contour_underlay_inset_percent();
    // The offsets are negated because positive ones would move the points outwards. The rails are
    // sampled at the tolerance, not at the stitch length, so the running stitch made from them can
    // still follow the curve.
    const auto pairs =
        satin.plot_points_on_rails(satin.contour_underlay_stitch_tolerance(), {-inset.first, -inset.second},
                                   {-percent.first / 100.0, -percent.second / 100.0});
    if (pairs.empty()) return {};
    std::vector<Point> rail0, rail1;
    rail0.reserve(pairs.size());
    rail1.reserve(pairs.size());
    for (const auto& [p, q] : pairs) {
        rail0.push_back(p);
        rail1.push_back(q);
    }
    const std::vector<double> length{satin.contour_underlay_stitch_length()};
    const double tolerance = satin.contour_underlay_stitch_tolerance();
    std::vector<Point> first = even_running_stitch(rail0, length, tolerance);
    std::vector<Point> second = even_running_stitch(rail1, length, tolerance);

    const bool odd = center_walk_is_odd(satin);
    if (satin.satin_method() == "zigzag") {
        // The underlay ends level with the top layer's outermost peaks.
        const std::vector<Stitch>& top = top_layer.stitches;
        // The top layer is already reversed after an odd centre walk, while these rows still run
        // from the start of the rails. Choosing between the two orders makes "last" and "first"
        // refer to the same ends of the satin in both cases.
        const std::vector<Stitch> backwards(top.rbegin(), top.rend());
        const std::vector<Stitch>& last_first = odd ? top : backwards;
        const std::vector<Stitch>& first_first = odd ? backwards : top;
        first = shorten_contour_underlay_for_zigzag(first, get_peak(last_first, "peak_a"), true);
        second = shorten_contour_underlay_for_zigzag(second, get_peak(last_first, "peak_b"), true);
        // Rail 1 is shortened at its start as well, because its first peak comes from the second
        // needle pair. Rail 0 has a peak on the very first pair and needs no such cut.
        second = shorten_contour_underlay_for_zigzag(second, get_peak(first_first, "peak_b"), false);
    }
    // Here the two inset values shorten both rows lengthways, the first at the start and the
    // second at the end. It must happen before the reversal below, which exchanges start and end.
    first = SatinColumn::_apply_push_comp_on_point_list(first, inset.first, inset.second);
    second = SatinColumn::_apply_push_comp_on_point_list(second, inset.first, inset.second);
    // Up rail 0 and back down rail 1; the other way round after an odd centre walk.
    if (odd)
        std::reverse(first.begin(), first.end());
    else
        std::reverse(second.begin(), second.end());

    std::vector<StitchGroup> groups;
    if (!end) {
        StitchGroup group = to_stitch_group(satin, first, contour_tags());
        if (!group.stitches.empty() && !second.empty())
            add_running_stitches(group.stitches.back(), Stitch(second.front()), group, satin.running_stitch_length());
        add_points(group, second, contour_tags());
        groups.push_back(std::move(group));
        return groups;
    }
    // One of the rows is already reversed, so its first part begins at the other end of the satin.
    // That is why the names of the second pair are the other way round.
    auto [first_start, first_end] = split_linestring_at_end_point(satin, first, *end);
    auto [second_end, second_start] = split_linestring_at_end_point(satin, second, *end);
    // Positions 0 and 2 form the first pass, out to the end point on one rail and back on the
    // other; positions 1 and 3 do the same from the opposite side. Listing them in any other order
    // would mix the passes when they are sorted.
    groups.push_back(to_stitch_group(satin, first_start, contour_tags()));
    groups.push_back(to_stitch_group(satin, second_end, contour_tags()));
    groups.push_back(to_stitch_group(satin, second_start, contour_tags()));
    groups.push_back(to_stitch_group(satin, first_end, contour_tags()));
    return groups;
}

std::vector<StitchGroup> do_zigzag_underlay(const SatinColumn& satin, std::optional<Point> end) {
    const SatinColumn::Pair inset = satin.zigzag_underlay_inset_px();
    const SatinColumn::Pair percent = satin.zigzag_underlay_inset_percent();
    // At half the spacing, because each zig-zag uses a rail at every second pair.
    auto pairs = satin.plot_points_on_rails(satin.zigzag_underlay_spacing() / 2.0, {-inset.first, -inset.second},
                                            {-percent.first / 100.0, -percent.second / 100.0});
    if (pairs.empty()) return {};
    if (center_walk_is_odd(satin)) std::reverse(pairs.begin(), pairs.end());
    // A zig-zags from the start to the end, B, the complementary zig-zag, back.
    std::vector<Point> a, b;
    a.reserve(pairs.size());
    b.reserve(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // For pairs 0, 1, 2 the first zig-zag takes rail 0, rail 1, rail 0 and the other one rail
        // 1, rail 0, rail 1. Together they use both points of each pair once.
        a.push_back(k % 2 == 0 ? pairs[k].first : pairs[k].second);
        b.push_back(k % 2 == 0 ? pairs[k].second : pairs[k].first);
    }
    std::reverse(b.begin(), b.end());
    std::vector<StitchGroup> groups;
    if (!end) {
        groups.push_back(generate_zigzag_stitch_group(satin, a));
        groups.push_back(generate_zigzag_stitch_group(satin, b));
        return groups;
    }
    // A single pair gives zig-zags of one point; doubling it lets the cut treat them as lines of
    // two points.
    if (a.size() == 1) {
        a.push_back(a.front());
        b.push_back(b.front());
    }
    auto [a_first, a_second] = split_linestring_at_end_point(satin, a, *end);
    auto [b_first, b_second] = split_linestring_at_end_point(satin, b, *end);
    const double length = satin.running_stitch_length();
    // Out along one zig-zag as far as the end point and back along the other from there, so each
    // pass ends on its own side of the satin where it began.
    groups.push_back(connect_and_add(generate_zigzag_stitch_group(satin, a_first),
                                     generate_zigzag_stitch_group(satin, b_second), length));
    groups.push_back(connect_and_add(generate_zigzag_stitch_group(satin, b_first),
                                     generate_zigzag_stitch_group(satin, a_second), length));
    return groups;
}

// The result keeps the colour, lock settings and other properties of the first group; from the
// next one it takes the stitches alone. An empty next group leaves it as it was, and an empty
// first group gets no joining stitches.
StitchGroup connect_and_add(StitchGroup group, const StitchGroup& next, double running_stitch_length) {
    if (next.stitches.empty()) return group;
    if (!group.stitches.empty())
        add_running_stitches(group.stitches.back(), next.stitches.front(), group, running_stitch_length);
    group.stitches.insert(group.stitches.end(), next.stitches.begin(), next.stitches.end());
    return group;
}

std::vector<StitchGroup> satin_stitch_between(const SatinColumn& satin, std::optional<Point> start,
                                              std::optional<Point> end) {
    // A satin without stitch pairs has nothing to start or end.
    if (satin.flattened_sections().empty()) return {};
    const StitchGroup top = satin_top_layer(satin);
    std::vector<StitchGroup> groups = underlay_stitch_groups(satin, top, end);
    if (!end) {
        groups.push_back(top);
    } else {
        auto [head, tail] = split_top_layer(satin, top, *end);
        groups.push_back(std::move(head));
        groups.push_back(std::move(tail));
        // Sorted before the start and end paths are added. An extra group in front would shift the
        // positions and swap first-pass with second-pass groups.
        groups = sort_stitch_groups(satin, std::move(groups), end);
    }
    if (start) {
        // Leading groups can be empty, for example when a layer's line has no points, and would
        // give the travel from the start point nothing to aim for.
        auto first = std::find_if(groups.begin(), groups.end(), [](const StitchGroup& g) { return !g.empty(); });
        if (first != groups.end())
            groups.insert(groups.begin(), connect_stitch_group_with_point(satin, *first, *start));
    }
    if (end) groups.push_back(do_end_path(satin, *end));

    // The lock stitch settings are set on this group alone, since the layers are merged into it
    // and their own settings are not carried over.
    StitchGroup joined(satin.thread_color(), {}, std::nullopt, false, false, satin.lock_stitches(),
                       satin.force_lock_stitches());
    const double length = satin.running_stitch_length();
    for (const StitchGroup& g : groups) {
        if (g.stitches.empty()) continue;
        joined = connect_and_add(std::move(joined), g, length);
    }
    // A satin without stitches gives an empty list rather than a list with one empty group.
    if (joined.stitches.empty()) return {};
    std::vector<StitchGroup> out;
    out.push_back(std::move(joined));
    return out;
}

// ---------------------------------------------------------------------------
// The column's stitching, kept here beside what it sews

const SatinColumn::Neighbourless& SatinColumn::neighbourless() const {
    // Sewn on the first request and kept. Passing no previous group and no next stitch leaves
    // start and end to what the satin itself determines.
    return neighbourless_.get([this] {
        Neighbourless n;
        n.start = start_point(nullptr);
        n.end = end_point(std::nullopt);
        n.groups = satin_stitch_between(*this, n.start, n.end);
        return n;
    });
}

std::vector<StitchGroup> SatinColumn::to_stitch_groups(const StitchGroup* last_stitch_group,
                                                       const EmbroideryElement* next_element) {
    // Stops before the start and end points are worked out, which would be of no use without
    // sections.
    if (flattened_sections().empty()) return {};
    const std::optional<Point> start = start_point(last_stitch_group);
    const std::optional<Point> end = end_point(next_stitch(next_element));
    // Validation has sewn the satin without neighbours already; where the neighbours change
    // neither end, that is the answer.
    if (start == start_point(nullptr) && end == end_point(std::nullopt)) return neighbourless().groups;
    return satin_stitch_between(*this, start, end);
}

}  // namespace korvanell
