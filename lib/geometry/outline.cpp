#include "lib/geometry/outline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace korvanell {

namespace {

thread_local std::size_t grid_points_traced = 0;

// How far beyond the distance, in steps, a line's distances are measured: far enough for every
// grid point a step from a point within the distance, and for the corners of every grid cell
// that has a corner within it.
constexpr double kReachSteps = 1.5;

// How many points a grid at a tenth of the distance may visit (a short stroke's).
constexpr double kFineGridPoints = 16384;

// How many segments a single line may have for its outline to be followed round from its
// distances alone, with no grid: each corner visited costs a look at every segment, so a line
// is followed only while that costs less than the grid's points round it would.
constexpr std::size_t kFollowedSegments = 16;

// A segment's distances to grid points, the same wherever they are worked out, so that the
// corners a grid stores and those worked out along an outline take the same squares.
struct SegmentDistance {
    Point a, v;
    double inverse;

    SegmentDistance(Point from, Point to) : a(from), v(to - from) {
        const double vv = v * v;
        inverse = vv > 0 ? 1 / vv : 0;
    }

    // The square of the distance of the point a + (wx, wy).
    float squared(double wx, double wy) const {
        const double t = std::clamp((wx * v.x + wy * v.y) * inverse, 0.0, 1.0);
        const double ox = wx - v.x * t, oy = wy - v.y * t;
        return static_cast<float>(ox * ox + oy * oy);
    }
};

// The chords of one grid cell by marching squares, given the squared distances of its corners
// a (at `a_at`), b, c, d, clockwise on screen, whose sides a-b, b-c, c-d, d-a are 0 to 3: each
// run of outside corners (further than the distance) is cut off by a chord between the sides
// where the run begins and ends, so that the other corners stay joined. A side is crossed where
// the distance reaches `distance` between its ends, found by linear interpolation.
// `chord(from, to, at)` gets each chord, from its point on side `from` to side `to`.
template <class Chord>
void cell_chords(const float (&near)[4], float limit, double distance, Point a_at, double step, Chord&& chord) {
    const bool outs[4] = {near[0] > limit, near[1] > limit, near[2] > limit, near[3] > limit};
    if (outs[0] == outs[1] && outs[1] == outs[2] && outs[2] == outs[3]) return;
    const Point corners[4] = {a_at, a_at + Point(step, 0), a_at + Point(step, step), a_at + Point(0, step)};
    int leaving = -1;  // the side where the latest run of outside corners began
    int first_entering = -1;
    auto link = [&](int from, int to) {
        // Where side `from`, between corners from and from + 1, is crossed.
        const int inner = outs[from] ? (from + 1) % 4 : from, outer = outs[from] ? from : (from + 1) % 4;
        const double near_d = std::sqrt(near[inner]), far = std::sqrt(near[outer]);
        const double t =
            far > near_d && std::isfinite(far) ? std::clamp((distance - near_d) / (far - near_d), 0.0, 1.0) : 0.5;
        chord(from, to, toolkit::lerp(corners[inner], corners[outer], t));
    };
    for (int k = 0; k < 4; ++k) {
        const bool here = outs[k], after = outs[(k + 1) % 4];
        if (here == after) continue;
        if (after) {
            leaving = k;
        } else if (leaving >= 0) {
            link(leaving, k);
            leaving = -1;
        } else {
            first_entering = k;
        }
    }
    // A run of outside corners through corner a ends where the round began.
    if (leaving >= 0 && first_entering >= 0) link(leaving, first_entering);
}

// Numbers by 64-bit key, in an open table kept at most half full: the keys a grid traces with
// are found in one or two probes.
class KeyIndex {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    explicit KeyIndex(std::size_t expected = 0) {
        slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 2 * expected)), kNone);
    }

    std::uint32_t find(std::uint64_t key) const {
        for (std::size_t slot = slot_of(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            const std::uint32_t n = slots_[slot];
            if (n == kNone || keys_[n] == key) return n;
        }
    }

    // The key's number, given the next when it is new.
    std::uint32_t insert(std::uint64_t key) {
        std::size_t slot = slot_of(key);
        for (;; slot = (slot + 1) & (slots_.size() - 1)) {
            const std::uint32_t n = slots_[slot];
            if (n == kNone) break;
            if (keys_[n] == key) return n;
        }
        const auto number = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        slots_[slot] = number;
        if (2 * keys_.size() > slots_.size()) {
            slots_.assign(2 * slots_.size(), kNone);
            for (std::uint32_t n = 0; n < keys_.size(); ++n) {
                std::size_t free = slot_of(keys_[n]);
                while (slots_[free] != kNone) free = (free + 1) & (slots_.size() - 1);
                slots_[free] = n;
            }
        }
        return number;
    }

    std::size_t size() const { return keys_.size(); }
    std::uint64_t key(std::uint32_t number) const { return keys_[number]; }

private:
    std::size_t slot_of(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> keys_;  // by number: in the order inserted
};

// Grid points (x0 + i * step, y0 + j * step) with, for each near the lines, the square of its
// distance to the nearest line. The grid is kept in tiles of points, made only where a line
// passes within reach: the points of a tile no line reaches are all further than the distance,
// and so is every corner of a grid cell that holds one of them. So the grid costs the lines'
// surroundings, not their box, however far apart the lines lie.
//
// Within a tile, blocks a few steps wide whose points all lie so close to one another that a
// block a line passes through is deep: its points are within the distance, and so are their
// neighbours, so their distances are never needed. Within a filled shape nearly every block is
// deep, and a line there costs its path through the blocks.
class TiledDistanceGrid {
public:
    TiledDistanceGrid(double x0, double y0, double step, std::size_t nx, std::size_t ny, double distance)
        : x0_(x0), y0_(y0), step_(step), nx_(nx), ny_(ny) {
        // The points of a block of k steps lie within k * step * sqrt(2) of one another; with a
        // line in the block they are more than a step within the distance.
        const double k = std::floor((distance / step - 1.01) / std::numbers::sqrt2);
        block_ = k >= 1 ? static_cast<std::size_t>(std::min(k, 16.0)) : 1;
        blocks_deep_ = k >= 1;
        tile_ = block_ * ((8 + block_ - 1) / block_);
        tiles_across_ = nx_ / tile_ + 1;
    }

    // Marks the blocks that the segment a-b passes through as deep (some of them: those that
    // points along it half a block apart fall in, which is all a block needs to be deep).
    void mark_deep(Point a, Point b) {
        if (!blocks_deep_) return;
        const double size = static_cast<double>(block_) * step_;
        const auto samples = static_cast<std::size_t>(std::ceil((b - a).length() / (size / 2))) + 1;
        grid_points_traced += samples;
        for (std::size_t n = 0; n <= samples; ++n) {
            const Point p = toolkit::lerp(a, b, static_cast<double>(n) / static_cast<double>(samples));
            const std::size_t i0 = static_cast<std::size_t>((p.x - x0_) / size) * block_;
            const std::size_t j0 = static_cast<std::size_t>((p.y - y0_) / size) * block_;
            const std::uint32_t t = tile_at(i0 / tile_, j0 / tile_, true);
            std::uint8_t* deep = deep_.data() + static_cast<std::size_t>(t) * tile_ * tile_;
            std::uint8_t& first = deep[(j0 % tile_) * tile_ + i0 % tile_];
            if (first) continue;  // deep already
            deep_points_[t] += static_cast<std::uint16_t>(block_ * block_);
            for (std::size_t j = j0 % tile_; j < j0 % tile_ + block_; ++j)
                std::fill_n(deep + j * tile_ + i0 % tile_, block_, std::uint8_t{1});
        }
    }

    // Lowers the distances of the grid points within `reach` of the segment a-b that are not in
    // a deep block to theirs from it. Each row visits only the stretch where it crosses the
    // segment's capsule.
    void add_segment(Point a, Point b, double reach) {
        const double top = std::min(a.y, b.y) - reach, bottom = std::max(a.y, b.y) + reach;
        const SegmentDistance segment(a, b);
        const Point v = segment.v;
        const double length = std::sqrt(v * v);
        const double reach2 = reach * reach;
        const Point u = length > 0 ? v / length : Point();
        const double across_x = u.x != 0 ? 1 / u.x : 0, across_y = u.y != 0 ? 1 / u.y : 0;
        const auto first_row = grid_index((top - y0_) / step_, true, ny_);
        const auto last_row = grid_index((bottom - y0_) / step_, false, ny_);
        for (std::ptrdiff_t j = first_row; j <= last_row; ++j) {
            const double y = y0_ + static_cast<double>(j) * step_;
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            // The discs round the ends.
            for (const Point& end : {a, b}) {
                const double dy = y - end.y;
                if (dy * dy <= reach2) {
                    const double half = std::sqrt(reach2 - dy * dy);
                    lo = std::min(lo, end.x - half);
                    hi = std::max(hi, end.x + half);
                }
            }
            // The band along the segment: between the ends' normals, within reach of its line.
            if (length > 0) {
                const double dy = y - a.y;
                double from = -std::numeric_limits<double>::infinity(), to = -from;
                auto within = [&](double coefficient, double reciprocal, double low, double high) {
                    // coefficient * (x - a.x) in [low, high]
                    if (coefficient == 0) {
                        if (low > 0 || high < 0) to = -std::numeric_limits<double>::infinity();
                        return;
                    }
                    double x1 = low * reciprocal, x2 = high * reciprocal;
                    if (x1 > x2) std::swap(x1, x2);
                    from = std::max(from, a.x + x1);
                    to = std::min(to, a.x + x2);
                };
                within(u.x, across_x, -dy * u.y, length - dy * u.y);
                within(u.y, across_y, dy * u.x - reach, dy * u.x + reach);
                if (from <= to) {
                    lo = std::min(lo, from);
                    hi = std::max(hi, to);
                }
            }
            if (lo > hi) continue;
            const auto first = grid_index((lo - x0_) / step_, true, nx_);
            const auto last = grid_index((hi - x0_) / step_, false, nx_);
            if (first > last) continue;
            grid_points_traced += static_cast<std::size_t>(last - first + 1);
            const std::size_t tile_row = static_cast<std::size_t>(j) / tile_,
                              in_row = static_cast<std::size_t>(j) % tile_;
            const double wy = y - a.y;
            for (std::ptrdiff_t i = first; i <= last;) {
                // The stretch of the row in one tile.
                const std::size_t tile_column = static_cast<std::size_t>(i) / tile_;
                const std::ptrdiff_t end = std::min(last, static_cast<std::ptrdiff_t>((tile_column + 1) * tile_) - 1);
                const std::uint32_t tile = tile_at(tile_column, tile_row, true);
                if (deep_points_[tile] == tile_ * tile_) {
                    // A tile deep all through, as nearly every one within a filled shape.
                    i = end + 1;
                    continue;
                }
                const std::size_t offset = static_cast<std::size_t>(tile) * tile_ * tile_ + in_row * tile_;
                float* row = values_.data() + offset;
                const std::uint8_t* deep = deep_.data() + offset;
                const auto column0 = static_cast<std::ptrdiff_t>(tile_column * tile_);
                for (; i <= end; ++i) {
                    if (deep[i - column0]) continue;
                    const double wx = x0_ + static_cast<double>(i) * step_ - a.x;
                    float& value = row[i - column0];
                    value = std::min(value, segment.squared(wx, wy));
                }
            }
        }
    }

    // The outsides of the parts of the area within `distance` of the lines, by marching squares
    // (cell_chords) over every cell of the tiles that are neither all inside nor all outside (a
    // part held together only at a corner is one part). The chords join into rings that run one way round a part's
    // outside and the other way round its holes; the holes' are dropped.
    std::vector<std::vector<Point>> rings(double distance) const {
        const float limit = static_cast<float>(distance * distance);
        // A side is the horizontal one to the right of its grid point (2 * index) or the
        // vertical one below it (2 * index + 1). The chord that leaves a cell across a side
        // enters the next cell there; each link holds a side crossed, where it is crossed, and
        // the side the boundary leaves its next cell across.
        struct Link {
            std::uint64_t side, next;
            Point at;
        };
        std::vector<Link> links;
        const std::size_t w = tile_ + 1;
        std::vector<float> near(w * w);  // the squared distances of the corners of a tile's cells
        for (std::uint32_t n = 0; n < tiles_.size(); ++n) {
            const std::size_t ti = tiles_.key(n) % tiles_across_, tj = tiles_.key(n) / tiles_across_;
            // The corners of the cells whose first corner lies in the tile: its points and the
            // first column and row of the tiles right of it and below it.
            const std::uint32_t around[4] = {n, tile_number(ti + 1, tj), tile_number(ti, tj + 1),
                                             tile_number(ti + 1, tj + 1)};
            std::size_t outside_count = 0;
            auto corner_value = [&](std::uint32_t t, std::size_t y, std::size_t x) {
                const float v = value_in(t, y * tile_ + x);
                outside_count += v > limit;
                return v;
            };
            for (std::size_t y = 0; y < w; ++y) {
                const std::size_t ty = y == tile_ ? 0 : y;
                const std::uint32_t here = around[y == tile_ ? 2 : 0], right = around[y == tile_ ? 3 : 1];
                for (std::size_t x = 0; x < tile_; ++x) near[y * w + x] = corner_value(here, ty, x);
                near[y * w + tile_] = corner_value(right, ty, 0);
            }
            if (outside_count == 0 || outside_count == w * w) continue;
            const std::size_t i0 = ti * tile_, j0 = tj * tile_;
            for (std::size_t y = 0; y < tile_ && j0 + y + 1 < ny_; ++y) {
                for (std::size_t x = 0; x < tile_ && i0 + x + 1 < nx_; ++x) {
                    // Corners round the cell: a, b, c, d; sides a-b, b-c, c-d, d-a.
                    const float corner_values[4] = {near[y * w + x], near[y * w + x + 1], near[(y + 1) * w + x + 1],
                                                    near[(y + 1) * w + x]};
                    const std::uint64_t a = static_cast<std::uint64_t>(j0 + y) * nx_ + i0 + x, b = a + 1, d = a + nx_;
                    const std::uint64_t sides[4] = {2 * a, 2 * b + 1, 2 * d, 2 * a + 1};
                    cell_chords(corner_values, limit, distance, at(a), step_, [&](int from, int to, Point point) {
                        links.push_back({sides[from], sides[to], point});
                    });
                }
            }
        }

        // Each side is crossed once: the links are followed by their sides, and the rings begin
        // in the order their first sides were found.
        KeyIndex by_side(links.size());
        for (const Link& l : links) by_side.insert(l.side);
        auto find = [&](std::uint64_t side) { return by_side.find(side); };
        std::vector<std::uint8_t> done(links.size(), 0);
        std::vector<std::vector<Point>> rings;
        for (std::size_t start = 0; start < links.size(); ++start) {
            if (done[start]) continue;
            std::vector<Point> ring;
            std::uint32_t k = static_cast<std::uint32_t>(start);
            do {
                done[k] = 1;
                ring.push_back(links[k].at);
                k = find(links[k].next);
            } while (k != start);
            ring.push_back(ring.front());
            // The chords keep the inside on their left in a y-up frame: a part's outside runs
            // counter-clockwise there, a hole's clockwise.
            double twice_area = 0;
            for (std::size_t m = 1; m < ring.size(); ++m)
                twice_area += (ring[m - 1].x - ring[0].x) * (ring[m].y - ring[0].y) -
                              (ring[m].x - ring[0].x) * (ring[m - 1].y - ring[0].y);
            if (twice_area > 0) rings.push_back(std::move(ring));
        }
        return rings;
    }

private:
    static constexpr std::uint32_t kNone = KeyIndex::kNone;

    // The number of the tile, made (every point out of reach, no block deep) when `make`.
    std::uint32_t tile_at(std::size_t ti, std::size_t tj, bool make) {
        const std::uint64_t key = static_cast<std::uint64_t>(tj) * tiles_across_ + ti;
        if (key == last_key_) return last_tile_;
        std::uint32_t number = tiles_.find(key);
        if (number == kNone) {
            if (!make) return kNone;
            number = tiles_.insert(key);
            values_.resize(values_.size() + tile_ * tile_, std::numeric_limits<float>::infinity());
            deep_.resize(deep_.size() + tile_ * tile_, 0);
            deep_points_.push_back(0);
        }
        last_key_ = key;
        last_tile_ = number;
        return number;
    }

    std::uint32_t tile_number(std::size_t ti, std::size_t tj) const {
        return tiles_.find(static_cast<std::uint64_t>(tj) * tiles_across_ + ti);
    }

    // The square of the distance of the point `k` of tile `t`: infinite out of every line's
    // reach, zero in a deep block (which is all that is known of it there: within the distance).
    // The distances a side crossed is interpolated between are never those of a deep block: a
    // deep block's neighbours are all within the distance.
    float value_in(std::uint32_t t, std::size_t k) const {
        if (t == kNone) return std::numeric_limits<float>::infinity();
        k += static_cast<std::size_t>(t) * tile_ * tile_;
        return deep_[k] ? 0.0f : values_[k];
    }

    // The grid index at or after (`up`) or at or before `position`, kept within the grid.
    static std::ptrdiff_t grid_index(double position, bool up, std::size_t count) {
        const double rounded = up ? std::ceil(position) : std::floor(position);
        const double count_d = static_cast<double>(count);
        return static_cast<std::ptrdiff_t>(up ? std::clamp(rounded, 0.0, count_d)
                                              : std::clamp(rounded, -1.0, count_d - 1));
    }

    Point at(std::uint64_t index) const {
        return {x0_ + static_cast<double>(index % nx_) * step_, y0_ + static_cast<double>(index / nx_) * step_};
    }

    double x0_, y0_, step_;
    std::size_t nx_, ny_;
    std::size_t block_ = 1;     // steps per block side
    bool blocks_deep_ = false;  // whether a line makes a block deep
    std::size_t tile_ = 8;      // steps per tile side, a whole number of blocks
    std::size_t tiles_across_ = 0;
    KeyIndex tiles_;                          // by key: row * tiles_across_ + column
    std::vector<float> values_;               // tile_ * tile_ per tile, row by row
    std::vector<std::uint8_t> deep_;          // the same, 1 in a deep block
    std::vector<std::uint16_t> deep_points_;  // per tile: how many of its points are in deep blocks
    std::uint64_t last_key_ = std::numeric_limits<std::uint64_t>::max();
    std::uint32_t last_tile_ = kNone;
};

// The grid points that tracing the segments at `step` visits, about: the points of their
// capsules of the reach, row by row.
double points_to_visit(const std::vector<std::vector<Point>>& lines, double distance, double step) {
    const double reach = std::max(distance, step) + kReachSteps * step;
    double points = 0;
    auto add = [&](Point a, Point b) {
        const double length = (b - a).length();
        points += (2 * reach * length + std::numbers::pi * reach * reach) / (step * step) +
                  2 * (length + 2 * reach) / step + 4;
    };
    for (const auto& line : lines) {
        if (line.size() == 1) add(line.front(), line.front());
        for (std::size_t k = 1; k < line.size(); ++k) add(line[k - 1], line[k]);
    }
    return points;
}

// The outside of the area within `distance` of one line of few segments, on the grid of points
// (x0 + i * step, y0 + j * step) that the tiles would take, followed cell by cell round it from
// where the row through the line's leftmost point leaves the area, with the corners' distances
// worked out as it goes: the area within the distance of a line is one part, and on a grid at
// most a fifth of the distance its points within the distance are joined, so its outside is the
// one ring the marching of every cell would give (the holes' are not met). It costs the cells
// along the outline rather than the grid points round the line. Empty where it cannot be
// followed: the caller marches the grid instead.
std::vector<Point> followed_outline(const std::vector<Point>& line, double distance, double x0, double y0, double step,
                                    std::size_t nx, std::size_t ny, double reach) {
    struct Near {
        SegmentDistance segment;
        double left, top, right, bottom;  // the segment's box widened by the reach
    };
    std::vector<Near> segments;
    auto add = [&](Point a, Point b) {
        segments.push_back({SegmentDistance(a, b), std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                            std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach});
    };
    if (line.size() == 1) add(line.front(), line.front());
    for (std::size_t k = 1; k < line.size(); ++k) add(line[k - 1], line[k]);
    // As the grid has it: the least square of the segments within reach, infinite out of reach.
    auto value = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
        const double x = x0 + static_cast<double>(i) * step, y = y0 + static_cast<double>(j) * step;
        float least = std::numeric_limits<float>::infinity();
        for (const Near& n : segments) {
            if (x < n.left || x > n.right || y < n.top || y > n.bottom) continue;
            least = std::min(least, n.segment.squared(x - n.segment.a.x, y - n.segment.a.y));
        }
        ++grid_points_traced;
        return least;
    };
    const float limit = static_cast<float>(distance * distance);
    const auto columns = static_cast<std::ptrdiff_t>(nx), rows = static_cast<std::ptrdiff_t>(ny);

    // Left of the leftmost point the distance only grows: the row crosses the outside once there.
    const Point leftmost = *std::min_element(line.begin(), line.end(), [](Point a, Point b) { return a.x < b.x; });
    const auto row = static_cast<std::ptrdiff_t>(std::round((leftmost.y - y0) / step));
    auto column = static_cast<std::ptrdiff_t>(std::floor((leftmost.x - x0) / step));
    if (row < 1 || row >= rows - 1 || column < 1 || column >= columns - 1) return {};
    if (value(column, row) > limit) return {};
    while (column > 0 && value(column - 1, row) <= limit) --column;
    if (column == 0) return {};
    // That side, from the outside corner to the inside one, is the bottom side (c-d, from c) of
    // the cell above the row: the chord there leaves the side on the way round.
    std::ptrdiff_t ci = column - 1, cj = row - 1;
    int entry = 2;
    const std::ptrdiff_t start_i = ci, start_j = cj;
    float near[4] = {value(ci, cj), value(ci + 1, cj), value(ci + 1, cj + 1), value(ci, cj + 1)};
    std::vector<Point> ring;
    ring.reserve(2 * (nx + ny));
    const std::size_t most = 4 * nx * ny;
    do {
        int exit = -1;
        const Point a_at(x0 + static_cast<double>(ci) * step, y0 + static_cast<double>(cj) * step);
        cell_chords(near, limit, distance, a_at, step, [&](int from, int to, Point point) {
            if (from != entry) return;
            exit = to;
            ring.push_back(point);
        });
        if (exit < 0 || ring.size() > most) return {};
        // Into the cell across the side left, which it enters there; the corners of that side
        // are known.
        const float was[4] = {near[0], near[1], near[2], near[3]};
        switch (exit) {
            case 0: --cj; break;
            case 1: ++ci; break;
            case 2: ++cj; break;
            default: --ci; break;
        }
        if (ci < 0 || cj < 0 || ci + 1 >= columns || cj + 1 >= rows) return {};
        entry = (exit + 2) % 4;
        switch (exit) {
            case 0: near[0] = value(ci, cj), near[1] = value(ci + 1, cj), near[2] = was[1], near[3] = was[0]; break;
            case 1:
                near[0] = was[1], near[1] = value(ci + 1, cj), near[2] = value(ci + 1, cj + 1), near[3] = was[2];
                break;
            case 2:
                near[0] = was[3], near[1] = was[2], near[2] = value(ci + 1, cj + 1), near[3] = value(ci, cj + 1);
                break;
            default: near[0] = value(ci, cj), near[1] = was[0], near[2] = was[3], near[3] = value(ci, cj + 1); break;
        }
    } while (ci != start_i || cj != start_j || entry != 2);
    ring.push_back(ring.front());
    // The chords keep the inside on their left in a y-up frame: the outside runs
    // counter-clockwise there.
    double twice_area = 0;
    for (std::size_t m = 1; m < ring.size(); ++m)
        twice_area += (ring[m - 1].x - ring[0].x) * (ring[m].y - ring[0].y) -
                      (ring[m].x - ring[0].x) * (ring[m - 1].y - ring[0].y);
    if (!(twice_area > 0)) return {};
    return ring;
}
}  // namespace

std::vector<std::vector<Point>> traced_outlines(const std::vector<std::vector<Point>>& lines, double distance,
                                                std::size_t max_grid_points) {
    if (!(distance > 0) || !std::isfinite(distance)) return {};
    double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
    for (const auto& line : lines) {
        for (const Point& p : line) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    if (left > right) return {};

    // A fifth of the distance, or coarser where the lines' surroundings would take more than
    // the budget; never so fine that the grid's indices overflow, however large the box.
    const double extent = std::max(right - left, bottom - top) + 2 * distance;
    const double budget = static_cast<double>(std::max<std::size_t>(max_grid_points, 64));
    double step = std::max(distance / 5, extent / double(std::uint64_t{1} << 30));
    // Lines so short that a grid twice as fine costs next to nothing get it: their rings lie as
    // close to the exact boundary as the engine's own polygons of it.
    if (points_to_visit(lines, distance, step / 2) <= kFineGridPoints) step /= 2;
    while (step < extent && points_to_visit(lines, distance, step) > budget) step *= 1.25;
    const bool fine = step <= distance / 5;
    // A grid coarser than the distance traces the boundary at one step from the lines, which
    // no line can slip between the grid points of.
    distance = std::max(distance, step);
    const double margin = distance + 2 * step;
    const auto nx = static_cast<std::size_t>(std::ceil((right - left + 2 * margin) / step)) + 1;
    const auto ny = static_cast<std::size_t>(std::ceil((bottom - top + 2 * margin) / step)) + 1;
    const double reach = distance + kReachSteps * step;
    const auto line = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.empty(); });
    auto worth_following = [&] {
        if (!fine || line->size() > kFollowedSegments + 1 ||
            std::any_of(line + 1, lines.end(), [](const auto& l) { return !l.empty(); }))
            return false;
        // The cells along the outline, about: two sides of every segment and a circle.
        double length = 0;
        for (std::size_t k = 1; k < line->size(); ++k) length += ((*line)[k] - (*line)[k - 1]).length();
        const double cells = (2 * length + 2 * std::numbers::pi * reach) / step;
        return static_cast<double>(line->size()) * cells <= points_to_visit(lines, distance, step);
    };
    if (worth_following()) {
        std::vector<Point> ring = followed_outline(*line, distance, left - margin, top - margin, step, nx, ny, reach);
        if (!ring.empty()) return {std::move(ring)};
    }
    TiledDistanceGrid grid(left - margin, top - margin, step, nx, ny, distance);

    auto each_segment = [&](auto&& f) {
        for (const auto& line : lines) {
            if (line.size() == 1) f(line.front(), line.front());
            for (std::size_t k = 1; k < line.size(); ++k) f(line[k - 1], line[k]);
        }
    };
    each_segment([&](Point a, Point b) { grid.mark_deep(a, b); });
    each_segment([&](Point a, Point b) { grid.add_segment(a, b, reach); });
    return grid.rings(distance);
}

std::size_t traced_grid_points() { return grid_points_traced; }

}  // namespace korvanell
