/*
 * Paints stitches as lit, rounded shapes into an RGBA picture and encodes it as PNG.
 * place_picture() supplies the size and the transform for a RealisticCanvas; draw_block() then
 * splits a block into runs and gives each pair of neighbouring points to a StitchPainter. For one
 * stitch the painter goes from outline to coverage, to a blurred height map, to light, and lays
 * the result over what is there. The canvas keeps its colours multiplied by alpha until png()
 * divides them out. Later stitches cover earlier ones, so the order of calls matters.
 */
#include "lib/stitch_plan/realistic_raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "toolkit/color.h"
#include "tormelay/formats/png_writer.h"

namespace korvanell {

namespace {

using toolkit::Point;

using S = RealisticShading;

// Segments per cubic end of a stitch: the ends are a few pixels across.
constexpr int CURVE_SEGMENTS = 8;

struct Rgb8 {
    double r = 0, g = 0, b = 0;  // 0 to 1
};

Rgb8 hex_color(const std::string& hex) {
    const std::optional<toolkit::Rgb> rgb = toolkit::Rgb::try_parse(hex);
    // Text that cannot be read as a colour gives black.
    if (!rgb) return {};
    return {rgb->red / 255.0, rgb->green / 255.0, rgb->blue / 255.0};
}

// The stitch's outline as a closed polygon in pixels.
void stitch_polygon(const Point& start, const Point& end, const host::Transform& to_pixels,
                    std::vector<Point>& polygon) {
    // Emptied but not released, so its memory serves the next stitch.
    polygon.clear();
    Point current;
    for (const RealisticStitchStep& step : realistic_stitch_steps(start, end)) {
        if (step.letter == 'C') {
            // A cubic curve from the current point. Its start was added by the step before, so
            // only the points at t = 1/8 to 8/8 are added here.
            const Point p0 = current, p1 = step.point[0], p2 = step.point[1], p3 = step.point[2];
            for (int i = 1; i <= CURVE_SEGMENTS; ++i) {
                const double t = static_cast<double>(i) / CURVE_SEGMENTS, u = 1 - t;
                // The cubic Bernstein weights; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
                const Point q = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
                polygon.push_back(to_pixels.apply(q));
            }
            // Kept in the stitch's own coordinates, because the next curve is evaluated before the
            // transform is applied.
            current = p3;
        } else {
            // Any letter but C is taken as a straight line to its first point.
            current = step.point[0];
            polygon.push_back(to_pixels.apply(current));
        }
    }
}

// Scratch memory of one stitch's box of pixels, kept between stitches. Its buffers are zero
// between stitches: a stitch clears the pixels it wrote, which on a long jump across the
// picture are far fewer than its box holds.
struct StitchBox {
    // The box's top left corner in picture pixels. It is negative when the box sticks out to the
    // left or above.
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<float> area;       // signed area per pixel, accumulated along rows into coverage
    std::vector<float> across;     // coverage blurred along rows
    std::vector<float> blurred;    // and along columns
    std::vector<float> smoothed;   // coverage averaged along rows
    std::vector<int> first, last;  // per row, the covered columns (last < first: none)

    void reset(int x, int y, int w, int h) {
        x0 = x;
        y0 = y;
        width = w;
        height = h;
        // Rows are two columns wider than the box. An edge at its right border, x = w, writes to
        // columns w and w + 1, which would otherwise belong to the next row.
        const std::size_t n = static_cast<std::size_t>(w + 2) * static_cast<std::size_t>(h);
        // Buffers only grow. What they hold is reused with a different row length, so the stitch
        // before must have been cleared while its own width was still set.
        for (std::vector<float>* buffer : {&area, &across, &blurred, &smoothed})
            if (buffer->size() < n) buffer->resize(n, 0.0f);
        // An empty row starts as first = w, last = -1, so the first min and max against it simply
        // take over the new columns.
        first.assign(static_cast<std::size_t>(h), w);
        last.assign(static_cast<std::size_t>(h), -1);
    }

    // Zero again what the stitch wrote: its rows' covered columns and `reach` beyond, in its
    // rows and their neighbours.
    void clear(int reach) {
        for (int y = 0; y < height; ++y) {
            int from = width + 2, to = -1;
            // The neighbouring rows count because the blur also writes the rows just above and
            // below the covered ones, for the slopes.
            for (int n = std::max(0, y - 1); n <= std::min(height - 1, y + 1); ++n) {
                from = std::min(from, first[static_cast<std::size_t>(n)]);
                to = std::max(to, last[static_cast<std::size_t>(n)]);
            }
            if (to < from) continue;
            from = std::max(0, from - reach);
            // Goes up to the two extra columns, which edge() may have written although fill() cuts
            // `last` back to the box.
            to = std::min(width + 1, to + reach);
            for (std::vector<float>* buffer : {&area, &across, &blurred, &smoothed})
                std::fill(buffer->begin() + static_cast<std::ptrdiff_t>(at(from, y)),
                          buffer->begin() + static_cast<std::ptrdiff_t>(at(to, y)) + 1, 0.0f);
        }
    }
    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width + 2) + static_cast<std::size_t>(x);
    }

    // The signed area that the edge from p to q (box coordinates, inside the box) adds to the
    // pixels it crosses and, through the sums along each row, to those right of it.
    void edge(Point p, Point q) {
        // A level edge encloses no area to its right within a row. Leaving early also avoids
        // dividing by zero below.
        if (p.y == q.y) return;
        float direction = 1;
        if (p.y > q.y) {
            std::swap(p, q);
            // Edges going down add and edges going up subtract, so the sum along a row returns to
            // zero past the shape's far side.
            direction = -1;
        }
        const double dxdy = (q.x - p.x) / (q.y - p.y);
        double x = p.x;
        const int row_end = std::min(height, static_cast<int>(std::ceil(q.y)));
        for (int y = std::max(0, static_cast<int>(p.y)); y < row_end; ++y) {
            // The part of this row that the edge spans. From y = 2.25 to 4.5 the rows 2, 3 and 4
            // get 0.75, 1 and 0.5.
            const double dy = std::min<double>(y + 1, q.y) - std::max<double>(y, p.y);
            const double x_next = x + dxdy * dy;
            const float d = static_cast<float>(dy) * direction;
            const double left = std::min(x, x_next), right = std::max(x, x_next);
            const double left_floor = std::floor(left);
            const int li = static_cast<int>(left_floor);
            const int ri = static_cast<int>(std::ceil(right));
            first[static_cast<std::size_t>(y)] = std::min(first[static_cast<std::size_t>(y)], li);
            last[static_cast<std::size_t>(y)] = std::max(last[static_cast<std::size_t>(y)], ri);
            float* row = area.data() + at(0, y);
            // Within this row the edge stays in one column. A vertical edge at x = 3.25 over a
            // full row adds 0.75 to column 3 and 0.25 to column 4, so the running sum is 0.75 and
            // then 1.
            if (ri <= li + 1) {
                const auto middle = static_cast<float>(0.5 * (x + x_next) - left_floor);
                row[li] += d - d * middle;
                row[li + 1] += d * middle;
            } else {
                // The edge crosses several columns: each gets the growth in covered area over the
                // one before, and all shares add up to `d`. From x = 0.5 to 2.5 over a full row
                // they are 0.0625, 0.4375, 0.4375 and 0.0625, which sum up to 0.0625, 0.5, 0.9375
                // and 1.
                const auto s = static_cast<float>(1.0 / (right - left));
                const auto lf = static_cast<float>(left - left_floor);
                const float a0 = 0.5f * s * (1 - lf) * (1 - lf);
                const auto rf = static_cast<float>(right - std::ceil(right) + 1);
                const float am = 0.5f * s * rf * rf;
                row[li] += d * a0;
                // With just two columns the middle share is what the two end triangles leave over.
                if (ri == li + 2) {
                    row[li + 1] += d * (1 - a0 - am);
                } else {
                    const float a1 = s * (1.5f - lf);
                    row[li + 1] += d * (a1 - a0);
                    for (int xi = li + 2; xi < ri - 1; ++xi) row[xi] += d * s;
                    const float a2 = a1 + static_cast<float>(ri - li - 3) * s;
                    row[ri - 1] += d * (1 - a2 - am);
                }
                row[ri] += d * am;
            }
            x = x_next;
        }
    }

    // Coverage from the accumulated areas, in place.
    void fill() {
        // Needs all edges of the outline first: with one missing, the sum would not come back to
        // zero.
        for (int y = 0; y < height; ++y) {
            const std::size_t r = static_cast<std::size_t>(y);
            if (last[r] < first[r]) continue;
            float* row = area.data() + at(0, y);
            float sum = 0;
            for (int x = first[r]; x <= std::min(last[r], width + 1); ++x) {
                sum += row[x];
                // The sign depends on which way round the outline runs, hence the absolute value.
                // The limit of 1 holds where parts of the outline overlap.
                row[x] = std::min(1.0f, std::fabs(sum));
            }
            // Rows past the last edge have no area left.
            last[r] = std::min(last[r], width - 1);
        }
    }

    // The coverage as a screen whose pixels are `k` of these across sees it: averaged over a
    // square of that side. The screen's soft edges are where the filter darkens a stitch.
    void smooth(double k) {
        // A picture no finer than the screen needs no averaging.
        if (k <= 1) return;
        // The weights add up to 1, with partial ones at the ends. For k = 3 they are three times
        // 1/3; for k = 2 they are 0.25, 0.5 and 0.25.
        const double half = k / 2;
        const int reach = static_cast<int>(std::ceil(half - 0.5));
        std::vector<float> weights(static_cast<std::size_t>(2 * reach + 1));
        for (int j = -reach; j <= reach; ++j)
            weights[static_cast<std::size_t>(j + reach)] =
                static_cast<float>(std::clamp(half + 0.5 - std::abs(j), 0.0, 1.0) / k);
        // Averaging widens the covered range, while the old ranges are still needed to read the
        // unsmoothed coverage. The new ones are therefore gathered apart and swapped in at the
        // end.
        std::vector<int> new_first(static_cast<std::size_t>(height), width),
            new_last(static_cast<std::size_t>(height), -1);
        // First along the rows, from `area` into `smoothed`. Columns outside a row's old range
        // hold no coverage and are left out of the sum.
        for (int y = 0; y < height; ++y) {
            const std::size_t r = static_cast<std::size_t>(y);
            if (last[r] < first[r]) continue;
            float* out = smoothed.data() + at(0, y);
            for (int x = std::max(0, first[r] - reach); x <= std::min(width - 1, last[r] + reach); ++x) {
                float sum = 0;
                for (int j = std::max(first[r], x - reach); j <= std::min(last[r], x + reach); ++j)
                    sum += weights[static_cast<std::size_t>(j - x + reach)] * area[at(j, y)];
                out[x] = sum;
            }
            // This row will contribute to all rows within `reach`, so their ranges have to include
            // its widened columns.
            for (int t = std::max(0, y - reach); t <= std::min(height - 1, y + reach); ++t) {
                const std::size_t tr = static_cast<std::size_t>(t);
                new_first[tr] = std::min(new_first[tr], std::max(0, first[r] - reach));
                new_last[tr] = std::max(new_last[tr], std::min(width - 1, last[r] + reach));
            }
        }
        // Then along the columns, back into `area`. Only `smoothed` is read, so overwriting is no
        // problem, and pixels there that were never written count as the zero that clear() left.
        for (int y = 0; y < height; ++y) {
            const std::size_t r = static_cast<std::size_t>(y);
            if (new_last[r] < new_first[r]) continue;
            float* out = area.data() + at(0, y);
            for (int x = new_first[r]; x <= new_last[r]; ++x) {
                float sum = 0;
                for (int t = std::max(0, y - reach); t <= std::min(height - 1, y + reach); ++t)
                    sum += weights[static_cast<std::size_t>(t - y + reach)] * smoothed[at(x, t)];
                out[x] = sum;
            }
        }
        first = std::move(new_first);
        last = std::move(new_last);
    }

    // Only the column is checked against the covered range; the row has to lie inside the box.
    float coverage(int x, int y) const {
        const std::size_t r = static_cast<std::size_t>(y);
        if (x < first[r] || x > last[r]) return 0;
        return area[at(x, y)];
    }
};

// One stitch drawn, shaded on its own and laid over the picture.
class StitchPainter {
public:
    // The constructor works out what depends only on the scale, so that one painter can serve all
    // stitches of a block. The root of the determinant is the mean enlargement: 4 for a transform
    // that scales both axes by 4.
    StitchPainter(const host::Transform& to_pixels, double lighting_scale)
        : to_pixels_(to_pixels), scale_(std::sqrt(std::fabs(to_pixels.determinant()))) {
        deviation_ = S::BLUR_DEVIATION * scale_;
        // Three deviations hold nearly all of a Gaussian's weight. At least one pixel is kept on
        // either side.
        radius_ = std::max(1, static_cast<int>(std::ceil(3 * deviation_)));
        kernel_.resize(static_cast<std::size_t>(2 * radius_ + 1));
        double total = 0;
        for (int i = -radius_; i <= radius_; ++i)
            total += kernel_[static_cast<std::size_t>(i + radius_)] =
                std::exp(-0.5 * i * i / (deviation_ * deviation_));
        // With weights that add up to 1, a fully covered area keeps its height of 1.
        for (float& k : kernel_) k = static_cast<float>(k / total);
        // The slopes that a screen at `lighting_scale` sees are steeper than this picture's
        // by the ratio of the resolutions.
        screen_pixel_ = scale_ / lighting_scale;
        // At 6 pixels per unit and a lighting scale of 2, a screen pixel is 3 picture pixels wide
        // and this becomes 2.
        reach_ = static_cast<int>(std::ceil(screen_pixel_ / 2));
        slope_ = S::SURFACE_SCALE * screen_pixel_;
        const double az = S::LIGHT_AZIMUTH * std::numbers::pi / 180, el = S::LIGHT_ELEVATION * std::numbers::pi / 180;
        // The sum of the light's direction and the view straight down, (0, 0, 1). Once normalized
        // it is the direction halfway between them, and the highlight is brightest where the
        // surface faces it.
        double hx = std::cos(az) * std::cos(el), hy = std::sin(az) * std::cos(el), hz = std::sin(el) + 1;
        const double norm = std::sqrt(hx * hx + hy * hy + hz * hz);
        half_[0] = hx / norm;
        half_[1] = hy / norm;
        half_[2] = hz / norm;
    }

    // Carries one stitch from its two ends to finished pixels. It needs an outline of at least one
    // point, since polygon_[0] is read unchecked.
    void paint(const Point& start, const Point& end, const Rgb8& color, int width, int height,
               std::vector<std::uint8_t>& pixels) {
        stitch_polygon(start, end, to_pixels_, polygon_);
        double min_x = polygon_[0].x, max_x = min_x, min_y = polygon_[0].y, max_y = min_y;
        for (const Point& p : polygon_) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
        // Infinite bounds cannot be converted to the whole-number box below, so such a stitch is
        // not drawn.
        if (!(std::isfinite(min_x) && std::isfinite(max_x) && std::isfinite(min_y) && std::isfinite(max_y))) return;
        // The shading reaches a few pixels past what is shown: beyond that the box is cut.
        const int margin = radius_ + reach_ + 2;
        const double lo_x = std::max(min_x, -static_cast<double>(margin)),
                     hi_x = std::min(max_x, static_cast<double>(width + margin)),
                     lo_y = std::max(min_y, -static_cast<double>(margin)),
                     hi_y = std::min(max_y, static_cast<double>(height + margin));
        // Nothing is left once the box is cut to the picture and its margin, or the outline has no
        // extent in one direction.
        if (lo_x >= hi_x || lo_y >= hi_y) return;
        // A screen pixel that the shape touches at all is in the filter's region.
        const int x0 = static_cast<int>(std::floor(lo_x)) - reach_, y0 = static_cast<int>(std::floor(lo_y)) - reach_;
        const int w = static_cast<int>(std::ceil(hi_x)) + reach_ - x0,
                  h = static_cast<int>(std::ceil(hi_y)) + reach_ - y0;
        // From here to clear() there must be no early return: whatever stayed in the buffers would
        // show up in the next stitch.
        box_.reset(x0, y0, w, h);
        // Moves a point into box coordinates and keeps it inside, as edge() indexes its rows
        // without checking columns.
        const auto clamp_point = [&](Point p) {
            return Point{std::clamp(p.x - x0, 0.0, static_cast<double>(w)),
                         std::clamp(p.y - y0, 0.0, static_cast<double>(h))};
        };
        // The modulo joins the last point to the first. The outline has to be closed for the row
        // sums to cancel.
        for (std::size_t i = 0; i < polygon_.size(); ++i)
            box_.edge(clamp_point(polygon_[i]), clamp_point(polygon_[(i + 1) % polygon_.size()]));
        // The order is fixed: each step reads what the one before left in the box, and light()
        // needs both the smoothed coverage and its blur.
        box_.fill();
        box_.smooth(screen_pixel_);
        blur();
        light(color, width, height, pixels);
        box_.clear(radius_ + reach_ + 2);
    }

private:
    // The coverage blurred within the box (the filter's region: nothing outside it counts).
    void blur() {
        // A Gaussian split into a pass along rows and one along columns, which costs two short
        // sums per pixel in place of a square one.
        const int w = box_.width, h = box_.height;
        for (int y = 0; y < h; ++y) {
            const std::size_t r = static_cast<std::size_t>(y);
            if (box_.last[r] < box_.first[r]) continue;
            const int from = std::max(0, box_.first[r] - radius_), to = std::min(w - 1, box_.last[r] + radius_);
            float* out = box_.across.data() + box_.at(0, y);
            for (int x = from; x <= to; ++x) {
                float sum = 0;
                // Only covered columns enter the sum; the others would add zero.
                const int k0 = std::max(box_.first[r], x - radius_), k1 = std::min(box_.last[r], x + radius_);
                for (int k = k0; k <= k1; ++k)
                    sum += kernel_[static_cast<std::size_t>(k - x + radius_)] * box_.coverage(k, y);
                out[x] = sum;
            }
        }
        // The second pass is limited to the covered columns and one pixel around them, because the
        // slopes in light() look no further than the direct neighbours.
        for (int y = 0; y < h; ++y) {
            int from = w, to = -1;
            for (int n = std::max(0, y - 1); n <= std::min(h - 1, y + 1); ++n) {
                from = std::min(from, box_.first[static_cast<std::size_t>(n)]);
                to = std::max(to, box_.last[static_cast<std::size_t>(n)]);
            }
            from = std::max(0, from - 1);
            to = std::min(w - 1, to + 1);
            float* out = box_.blurred.data() + box_.at(0, y);
            // Rows cut off by the box are not made up for by larger weights, so the height falls
            // towards the box's edge.
            const int k0 = std::max(0, y - radius_), k1 = std::min(h - 1, y + radius_);
            for (int x = from; x <= to; ++x) {
                float sum = 0;
                for (int k = k0; k <= k1; ++k)
                    sum += kernel_[static_cast<std::size_t>(k - y + radius_)] * box_.across[box_.at(x, k)];
                out[x] = sum;
            }
        }
    }

    // The lit surface laid atop the shape, mixed with its colour and laid over the picture.
    void light(const Rgb8& color, int width, int height, std::vector<std::uint8_t>& pixels) {
        const int w = box_.width, h = box_.height;
        // Beyond the box the nearest edge pixel is repeated, so a slope there spans one pixel step
        // where it normally spans two.
        const auto value = [this, w, h](int x, int y) {
            return box_.blurred[box_.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1))];
        };
        // Only the part of the box that lies in the picture: with y0 = -5 the first row shown is
        // 5. This keeps the index into `pixels` in range.
        for (int y = std::max(0, -box_.y0); y < std::min(h, height - box_.y0); ++y) {
            const std::size_t r = static_cast<std::size_t>(y);
            const int from = std::max(box_.first[r], -box_.x0), to = std::min(box_.last[r], width - 1 - box_.x0);
            // A slope at the box's edge is taken on one side only, and counts double.
            const double fy = (y == 0 || y == h - 1) ? 0.5 : 0.25;
            for (int x = from; x <= to; ++x) {
                const float alpha = box_.coverage(x, y);
                // Pixels of the range that the shape leaves bare stay as they are.
                if (alpha <= 0) continue;
                const double fx = (x == 0 || x == w - 1) ? 0.5 : 0.25;
                // A Sobel slope: the right column minus the left one, with the middle row counted
                // twice. Level ground gives 0.
                const double gx = (value(x + 1, y - 1) + 2 * value(x + 1, y) + value(x + 1, y + 1)) -
                                  (value(x - 1, y - 1) + 2 * value(x - 1, y) + value(x - 1, y + 1));
                const double gy = (value(x - 1, y + 1) + 2 * value(x, y + 1) + value(x + 1, y + 1)) -
                                  (value(x - 1, y - 1) + 2 * value(x, y - 1) + value(x + 1, y - 1));
                // The surface's normal is (nx, ny, 1) and leans away from rising ground, hence the
                // minus signs. Its length is divided out in the next step.
                const double nx = -slope_ * fx * gx, ny = -slope_ * fy * gy;
                const double n_dot_h = (nx * half_[0] + ny * half_[1] + half_[2]) / std::sqrt(nx * nx + ny * ny + 1);
                // Negative values are cut off before the power, which has no real result for a
                // negative base and a fractional exponent.
                const double lit =
                    std::clamp(S::SPECULAR_CONSTANT * std::pow(std::max(0.0, n_dot_h), S::SPECULAR_EXPONENT), 0.0, 1.0);
                // The opacity of the mixture. The colours below are multiplied by the same
                // coverage and may not exceed it, as premultiplied values require.
                const double a = std::min(1.0, (S::LIGHT_WEIGHT + S::COLOR_WEIGHT) * alpha);
                const double src[4] = {std::min(a, (S::LIGHT_WEIGHT * lit + S::COLOR_WEIGHT * color.r) * alpha),
                                       std::min(a, (S::LIGHT_WEIGHT * lit + S::COLOR_WEIGHT * color.g) * alpha),
                                       std::min(a, (S::LIGHT_WEIGHT * lit + S::COLOR_WEIGHT * color.b) * alpha), a};
                // Four bytes per pixel, row after row without padding.
                std::uint8_t* p =
                    pixels.data() + (static_cast<std::size_t>(y + box_.y0) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x + box_.x0)) *
                                        4;
                for (int c = 0; c < 4; ++c) {
                    // Source over destination. With a = 0.25 over an alpha byte of 200 this gives
                    // 63.75 + 150 = 213.75, stored as 214.
                    const double v = src[c] * 255 + p[c] * (1 - a);
                    p[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
                }
            }
        }
    }

    host::Transform to_pixels_;
    double scale_;
    double deviation_ = 0;
    int radius_ = 1;
    std::vector<float> kernel_;
    double slope_ = 0;
    double screen_pixel_ = 1;  // pixels of the picture across one pixel of the screen
    int reach_ = 0;
    // Unit vector halfway between the light and the viewer, set in the constructor.
    double half_[3] = {0, 0, 1};
    std::vector<Point> polygon_;
    // One box for all stitches of the painter, so its buffers grow to the largest and are not
    // allocated anew each time.
    StitchBox box_;
};

}  // namespace

RealisticCanvas::RealisticCanvas(int width, int height, const host::Transform& to_pixels, double lighting_scale)
    : width_(width), height_(height), to_pixels_(to_pixels), lighting_scale_(lighting_scale) {
    // Both sides are checked before the pixel memory is sized from them.
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        throw std::invalid_argument("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels is out of range");
    // Written as a negation so that NaN is refused as well. A transform without an inverse would
    // flatten the stitches and give the painter a scale of 0.
    if (!(lighting_scale > 0) || !std::isfinite(lighting_scale) || !to_pixels.inverted())
        throw std::invalid_argument("the picture's scale is out of range");
    // All zeros is a fully transparent picture.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

// A block without a colour is drawn in the default ThreadColor, adjusted in the same way as a set
// one.
void RealisticCanvas::draw_block(const ColorBlock& block, bool render_jumps) {
    const Rgb8 color = hex_color(block.color ? block.color->visible_on_white().darker().to_hex_str()
                                             : ThreadColor().visible_on_white().darker().to_hex_str());
    StitchPainter painter(to_pixels_, lighting_scale_);
    // Stitches join neighbouring points within a run only. Nothing is drawn between two runs, and
    // a run of one point draws nothing.
    for (const std::vector<Point>& run : color_block_to_point_lists(block, render_jumps))
        for (std::size_t i = 1; i < run.size(); ++i) painter.paint(run[i - 1], run[i], color, width_, height_, pixels_);
}

void RealisticCanvas::draw_over(const RealisticCanvas& top) {
    // Pixels are matched by their index alone, which means the same place only if both sizes
    // agree.
    if (top.width_ != width_ || top.height_ != height_)
        throw std::invalid_argument("pictures of different sizes cannot be laid over each other");
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        // Both pictures are premultiplied, so the lower one is only weakened by what the upper one
        // covers; 127 makes the division round. An upper value of 100 at alpha 128 over 200 gives
        // 100 + 100 = 200.
        const unsigned a = top.pixels_[i + 3];
        if (a == 0) continue;
        for (std::size_t c = 0; c < 4; ++c)
            pixels_[i + c] = static_cast<std::uint8_t>(top.pixels_[i + c] + (pixels_[i + c] * (255 - a) + 127) / 255);
    }
}

// Divides the colours by alpha for the encoder and leaves the canvas unchanged, so drawing may go
// on afterwards. A stored 100 at alpha 128 becomes 199.
std::vector<std::uint8_t> RealisticCanvas::png() const {
    std::vector<std::uint8_t> straight(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        const unsigned a = pixels_[i + 3];
        straight[i + 3] = static_cast<std::uint8_t>(a);
        // A transparent pixel has no colour to recover, and dividing by its alpha would fail.
        if (a == 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
            straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels_[i + c] * 255u + a / 2) / a));
    }
    return tormelay::write_png(straight, width_, height_);
}

// Fits the page to whole pixels and builds the matching transform, which is applied from right to
// left: first the inverse viewBox mapping, then the page transform, then the scale to pixels.
PicturePlacement place_picture(const host::Node& root, double pixels_per_px) {
    const auto [page_width, page_height] = get_doc_size(root);
    PicturePlacement out;
    // Rounds up so that the page's edge is not lost, but ignores a tiny excess: 100.0000001 stays
    // 100. The final scale uses the rounded size, so a page 10.2 wide at 1 pixel per unit fills 11
    // pixels.
    const double w = std::ceil(page_width * pixels_per_px - 1e-6), h = std::ceil(page_height * pixels_per_px - 1e-6);
    // Checked while still floating point, since converting a value out of int's range is
    // undefined. The negated form also catches NaN.
    if (!(w >= 1 && h >= 1 && w <= RealisticCanvas::MAX_SIDE && h <= RealisticCanvas::MAX_SIDE))
        throw std::invalid_argument("the page is too large or too small for a picture");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);

    // The stitches' paths carry the inverse of the program's viewBox mapping; the browser then
    // places the viewBox in the page by preserveAspectRatio.
    out.to_pixels = host::Transform::scale(w / page_width, h / page_height) * get_page_transform(root) *
                    host::inverse(get_viewbox_transform(root));
    return out;
}

}  // namespace korvanell
