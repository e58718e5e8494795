#include "lib/geometry/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvanell {

namespace {

// Takes every cell of an `nx` by `ny` grid that `enter` admits and that joins the grid's edge
// through admitted cells, side by side or one above the other. `enter(index)` marks the cell it
// admits, so that each is taken once.
template <class Enter>
void flood_from_edge(std::size_t nx, std::size_t ny, Enter&& enter) {
    std::vector<std::size_t> stack;
    auto visit = [&](std::size_t index) {
        if (enter(index)) stack.push_back(index);
    };
    for (std::size_t i = 0; i < nx; ++i) {
        visit(i);
        visit((ny - 1) * nx + i);
    }
    for (std::size_t j = 0; j < ny; ++j) {
        visit(j * nx);
        visit(j * nx + nx - 1);
    }
    while (!stack.empty()) {
        const std::size_t index = stack.back();
        stack.pop_back();
        const std::size_t i = index % nx, j = index / nx;
        if (i > 0) visit(index - 1);
        if (i + 1 < nx) visit(index + 1);
        if (j > 0) visit(index - nx);
        if (j + 1 < ny) visit(index + nx);
    }
}

// Grid points (x0 + i * step, y0 + j * step) with, for each, the square of its distance to the
// nearest line where that matters, and whether it lies outside: further than the distance from
// the lines and joined to the grid's edge by such points.
//
// Only the points near the outer boundary need their distance measured. The grid is cut into
// blocks a few steps wide whose points all lie so close to one another that a block a line
// passes through is deep: its points are within the distance, and so are their neighbours.
// The blocks that can be reached from the edge of the grid without crossing a deep block are
// the only ones the outside can reach; every other point is inside, measured or not. Within a
// filled shape nearly every block is deep, and a line there costs its path through the blocks.
class DistanceGrid {
public:
    // How far beyond the distance, in steps, a line's distances are measured: far enough for
    // the neighbours of every point within the distance.
    static constexpr double kReachSteps = 1.01;

    DistanceGrid(double x0, double y0, double step, std::size_t nx, std::size_t ny, double distance)
        : x0_(x0),
          y0_(y0),
          step_(step),
          nx_(nx),
          ny_(ny),
          distance_(nx * ny, std::numeric_limits<float>::infinity()),
          outside_(nx * ny, 0) {
        // The points of a block of k steps lie within k * step * sqrt(2) of one another; with a
        // line in the block they are more than a step within the distance.
        const double k = std::floor((distance / step - kReachSteps) / std::numbers::sqrt2);
        block_ = k >= 1 ? static_cast<std::size_t>(std::min(k, 64.0)) : 1;
        blocks_deep_ = k >= 1;
        bnx_ = nx_ / block_ + 1;
        bny_ = ny_ / block_ + 1;
        needed_.assign(bnx_ * bny_, 0);
    }

    // Marks the blocks that the segment a-b passes through as deep (some of them: those that
    // points along it half a block apart fall in, which is all a block needs to be deep).
    void mark_deep(Point a, Point b) {
        if (!blocks_deep_) return;
        const double size = block_size();
        const auto samples = static_cast<std::size_t>(std::ceil((b - a).length() / (size / 2))) + 1;
        for (std::size_t n = 0; n <= samples; ++n) {
            const Point p = toolkit::lerp(a, b, static_cast<double>(n) / static_cast<double>(samples));
            needed_[static_cast<std::size_t>((p.y - y0_) / size) * bnx_ +
                    static_cast<std::size_t>((p.x - x0_) / size)] = kDeep;
        }
    }

    // Finds the blocks the outside can reach, and counts them, so that whether a box meets
    // any is one look-up.
    void find_needed_blocks() {
        flood_from_edge(bnx_, bny_, [&](std::size_t b) {
            if (needed_[b]) return false;
            needed_[b] = kNeeded;
            return true;
        });
        // Where the stretch of needed or other blocks that each block is in ends, so that a row
        // passes from one stretch to the next in one step.
        stretch_.assign(bnx_ * bny_, 0);
        for (std::size_t bj = 0; bj < bny_; ++bj) {
            std::uint32_t end = static_cast<std::uint32_t>(bnx_);
            for (std::size_t bi = bnx_; bi-- > 0;) {
                if (bi + 1 < bnx_ && (needed_[bj * bnx_ + bi] == kNeeded) != (needed_[bj * bnx_ + bi + 1] == kNeeded))
                    end = static_cast<std::uint32_t>(bi + 1);
                stretch_[bj * bnx_ + bi] = end;
            }
        }
        const std::size_t w = bnx_ + 1;
        needed_sum_.assign(w * (bny_ + 1), 0);
        for (std::size_t bj = 0; bj < bny_; ++bj)
            for (std::size_t bi = 0; bi < bnx_; ++bi)
                needed_sum_[(bj + 1) * w + bi + 1] = (needed_[bj * bnx_ + bi] == kNeeded ? 1 : 0) +
                                                     needed_sum_[bj * w + bi + 1] + needed_sum_[(bj + 1) * w + bi] -
                                                     needed_sum_[bj * w + bi];
    }

    // Lowers the distances of the grid points within `reach` of the segment a-b in the needed
    // blocks to theirs from it. Each row visits only the stretch where it crosses the
    // segment's capsule.
    void add_segment(Point a, Point b, double reach) {
        const double left = std::min(a.x, b.x) - reach, right = std::max(a.x, b.x) + reach;
        const double top = std::min(a.y, b.y) - reach, bottom = std::max(a.y, b.y) + reach;
        if (!any_needed(left, top, right, bottom)) return;
        const Point v = b - a;
        const double vv = v * v, length = std::sqrt(vv);
        const double inverse = vv > 0 ? 1 / vv : 0;
        const double reach2 = reach * reach;
        const Point u = length > 0 ? v / length : Point();
        const double across_x = u.x != 0 ? 1 / u.x : 0, across_y = u.y != 0 ? 1 / u.y : 0;
        const auto first_row = grid_index((top - y0_) / step_, true, ny_);
        const auto last_row = grid_index((bottom - y0_) / step_, false, ny_);
        for (std::ptrdiff_t j = first_row; j <= last_row; ++j) {
            const std::size_t block_row = static_cast<std::size_t>(j) / block_;
            // A band of rows that meets no needed block is passed over whole.
            if (static_cast<std::size_t>(j) % block_ == 0 || j == first_row) {
                const double band_top = y0_ + static_cast<double>(block_row * block_) * step_;
                if (!any_needed(left, band_top, right, band_top + block_size() - step_ / 2)) {
                    j = static_cast<std::ptrdiff_t>((block_row + 1) * block_) - 1;
                    continue;
                }
            }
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
            float* row = distance_.data() + static_cast<std::size_t>(j) * nx_;
            const std::uint8_t* needed_row = needed_.data() + block_row * bnx_;
            const double wy = y - a.y;
            const std::uint32_t* stretch_row = stretch_.data() + block_row * bnx_;
            for (std::ptrdiff_t i = first; i <= last;) {
                // The next stretch of needed blocks.
                const auto block = static_cast<std::size_t>(i) / block_;
                if (needed_row[block] != kNeeded) {
                    i = static_cast<std::ptrdiff_t>(stretch_row[block] * block_);
                    continue;
                }
                const std::ptrdiff_t end = std::min(last, static_cast<std::ptrdiff_t>(stretch_row[block] * block_) - 1);
                for (; i <= end; ++i) {
                    const double wx = x0_ + static_cast<double>(i) * step_ - a.x;
                    const double t = std::clamp((wx * v.x + wy * v.y) * inverse, 0.0, 1.0);
                    const double ox = wx - v.x * t, oy = wy - v.y * t;
                    row[i] = std::min(row[i], static_cast<float>(ox * ox + oy * oy));
                }
            }
        }
    }

    // Marks the points further than `distance` that are joined to the edge of the grid (whose
    // points all are) through such points, side by side or one above the other.
    void mark_outside(double distance) {
        const double limit = distance * distance;
        flood_from_edge(nx_, ny_, [&](std::size_t index) {
            if (outside_[index] || !(distance_[index] > limit) || !needed(index)) return false;
            outside_[index] = 1;
            return true;
        });
    }

    // The rings between the outside and the rest, by marching squares: in each grid cell, each
    // run of outside corners is cut off by a chord between the cell sides where the run begins
    // and ends, so that the other corners stay joined (a part held together only at a corner
    // is one part). A cell side is crossed where the distance reaches `distance` between its
    // ends, found by linear interpolation.
    std::vector<std::vector<Point>> rings(double distance) const {
        // A side is the horizontal one to the right of its grid point (2 * index) or the
        // vertical one below it (2 * index + 1). The chord that leaves a cell across a side
        // enters the next cell there; `next` links each side crossed to the side the boundary
        // leaves its next cell across.
        std::unordered_map<std::size_t, std::size_t> next;
        std::vector<std::size_t> starts;  // the sides of `next` in the order found
        for (std::size_t j = 0; j + 1 < ny_; ++j) {
            for (std::size_t i = 0; i + 1 < nx_; ++i) {
                const std::size_t a = j * nx_ + i, b = a + 1, c = b + nx_, d = a + nx_;
                if (!(outside_[a] | outside_[b] | outside_[c] | outside_[d])) continue;
                // Corners and sides round the cell: a, side a-b, b, side b-c, c, side c-d, d, side d-a.
                const std::size_t corners[4] = {a, b, c, d};
                const std::size_t sides[4] = {2 * a, 2 * b + 1, 2 * d, 2 * a + 1};
                int leaving = -1;  // the side where the latest run of outside corners began
                int first_entering = -1;
                auto link = [&](int from, int to) {
                    next.emplace(sides[from], sides[to]);
                    starts.push_back(sides[from]);
                };
                for (int k = 0; k < 4; ++k) {
                    const bool here = outside_[corners[k]], after = outside_[corners[(k + 1) % 4]];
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
        }

        std::vector<std::vector<Point>> out;
        std::unordered_set<std::size_t> done;
        for (const std::size_t start : starts) {
            if (done.contains(start)) continue;
            std::vector<Point> ring;
            std::size_t side = start;
            do {
                done.insert(side);
                ring.push_back(crossing(side, distance));
                side = next.at(side);
            } while (side != start);
            ring.push_back(ring.front());
            out.push_back(std::move(ring));
        }
        return out;
    }

private:
    static constexpr std::uint8_t kDeep = 1, kNeeded = 2;

    double block_size() const { return static_cast<double>(block_) * step_; }

    bool needed(std::size_t index) const {
        return needed_[index / nx_ / block_ * bnx_ + index % nx_ / block_] == kNeeded;
    }

    // Whether any needed block meets the box.
    bool any_needed(double left, double top, double right, double bottom) const {
        const double size = block_size();
        const auto block_at = [&](double v, double origin) {
            return static_cast<std::size_t>(std::max(0.0, std::floor((v - origin) / size)));
        };
        const std::size_t i0 = block_at(left, x0_), j0 = block_at(top, y0_);
        const std::size_t i1 = std::min(bnx_, block_at(right, x0_) + 1), j1 = std::min(bny_, block_at(bottom, y0_) + 1);
        if (i0 >= i1 || j0 >= j1) return false;
        const std::size_t w = bnx_ + 1;
        return needed_sum_[j1 * w + i1] - needed_sum_[j0 * w + i1] - needed_sum_[j1 * w + i0] +
                   needed_sum_[j0 * w + i0] >
               0;
    }

    // The grid index at or after (`up`) or at or before `position`, kept within the grid.
    static std::ptrdiff_t grid_index(double position, bool up, std::size_t count) {
        const double rounded = up ? std::ceil(position) : std::floor(position);
        const double count_d = static_cast<double>(count);
        return static_cast<std::ptrdiff_t>(up ? std::clamp(rounded, 0.0, count_d)
                                              : std::clamp(rounded, -1.0, count_d - 1));
    }

    Point at(std::size_t index) const {
        return {x0_ + static_cast<double>(index % nx_) * step_, y0_ + static_cast<double>(index / nx_) * step_};
    }

    Point crossing(std::size_t side, double distance) const {
        const std::size_t p = side / 2, q = side % 2 ? p + nx_ : p + 1;
        // One end is outside, the other within the distance: the outside's neighbours all are
        // within reach, so its distance is known.
        const std::size_t inner = outside_[p] ? q : p, outer = outside_[p] ? p : q;
        const double near = std::sqrt(distance_[inner]), far = std::sqrt(distance_[outer]);
        const double t =
            far > near && std::isfinite(far) ? std::clamp((distance - near) / (far - near), 0.0, 1.0) : 0.5;
        return toolkit::lerp(at(inner), at(outer), t);
    }

    double x0_, y0_, step_;
    std::size_t nx_, ny_;
    std::vector<float> distance_;
    std::vector<std::uint8_t> outside_;
    std::size_t block_ = 1, bnx_ = 0, bny_ = 0;  // steps per block side; blocks per row and column
    bool blocks_deep_ = false;                   // whether a line makes a block deep
    std::vector<std::uint8_t> needed_;           // per block: 0, kDeep or kNeeded
    std::vector<std::uint32_t> needed_sum_;      // needed blocks above and left of each block corner
    std::vector<std::uint32_t> stretch_;         // per block: the block after its stretch in its row
};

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

    // A margin of the distance and two steps keeps the grid's edge outside.
    const double width = right - left + 2 * distance, height = bottom - top + 2 * distance;
    const double budget = static_cast<double>(std::max<std::size_t>(max_grid_points, 64));
    double step = distance / 5;
    if ((width / step + 5) * (height / step + 5) > budget) {
        // The step s with (width / s + 5) * (height / s + 5) = budget.
        const double qa = budget - 25, qb = -5 * (width + height), qc = -width * height;
        step = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    }
    // A grid coarser than the distance traces the boundary at one step from the lines, which
    // no line can slip between the grid points of.
    distance = std::max(distance, step);
    const double margin = distance + 2 * step;
    const auto nx = static_cast<std::size_t>(std::ceil((right - left + 2 * margin) / step)) + 1;
    const auto ny = static_cast<std::size_t>(std::ceil((bottom - top + 2 * margin) / step)) + 1;
    DistanceGrid grid(left - margin, top - margin, step, nx, ny, distance);

    auto each_segment = [&](auto&& f) {
        for (const auto& line : lines) {
            if (line.size() == 1) f(line.front(), line.front());
            for (std::size_t k = 1; k < line.size(); ++k) f(line[k - 1], line[k]);
        }
    };
    each_segment([&](Point a, Point b) { grid.mark_deep(a, b); });
    grid.find_needed_blocks();
    const double reach = distance + DistanceGrid::kReachSteps * step;
    each_segment([&](Point a, Point b) { grid.add_segment(a, b, reach); });
    grid.mark_outside(distance);
    return grid.rings(distance);
}

}  // namespace korvanell
