/*
 * Resizes, warps, recolours, masks, crops and combines RGBA rasters. Functions that return a
 * Raster leave their input alone and start from a fresh one, so pixels they do not write keep its
 * initial fill; the others change their raster or mask in place. Resizing and warping go from each
 * output pixel back to the source, which leaves no holes. Rectangles are half-open, so the bounds
 * of the visible part can go straight into crop, and parts that reach outside a raster are
 * clipped.
 */
#include "lib/utils/raster.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvanell {

namespace {

// Rounds first, halves away from zero, then limits to a byte: 99.5 gives 100, 300 gives 255 and -3
// gives 0. Filters and factors above 1 can leave the range, and a bare cast would wrap.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The bicubic kernel: 1 at distance 0, 0 at distances 1 and 2, and slightly negative between those
// two. Halfway between two pixels the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which
// add up to 1.
double cubic(double x) {
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
    return 0;
}

// Weights of the source pixels that make each output pixel along one axis.
struct Taps {
    std::vector<int> first;  // first source index of each output pixel
    std::vector<int> count;
    std::vector<double> weights;  // `support` weights per output pixel
    int support = 0;
};

// For each output pixel, finds the source range under the kernel and its weights. Both sizes must
// be positive. From 100 to 50 the scale is 2 and the kernel reaches 4 source pixels each way;
// output pixel 0 has its centre at 1.0 and takes source pixels 0 to 4.
Taps bicubic_taps(int in_size, int out_size) {
    Taps t;
    const double scale = double(in_size) / out_size;
    // Shrinking widens the kernel so that the source pixels between the samples count too;
    // enlarging keeps it at its normal width.
    const double filter_scale = std::max(scale, 1.0);
    const double support = 2 * filter_scale;
    t.support = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(std::size_t(out_size));
    t.count.resize(std::size_t(out_size));
    t.weights.assign(std::size_t(out_size) * std::size_t(t.support), 0.0);
    for (int o = 0; o < out_size; ++o) {
        const double center = (o + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(center - support + 0.5));
        const int hi = std::min(in_size, static_cast<int>(center + support + 0.5));
        const int n = std::min(hi - lo, t.support);
        double total = 0;
        // Each output pixel owns a fixed block of `support` weights, of which only the first
        // `count` are used.
        double* w = &t.weights[std::size_t(o) * std::size_t(t.support)];
        for (int i = 0; i < n; ++i) {
            w[i] = cubic((lo + i + 0.5 - center) / filter_scale);
            total += w[i];
        }
        // The kernel is cut off at the borders, so the weights are scaled back to a sum of 1;
        // otherwise edges would change in brightness.
        if (total != 0)
            for (int i = 0; i < n; ++i) w[i] /= total;
        t.first[std::size_t(o)] = lo;
        t.count[std::size_t(o)] = std::max(n, 0);
    }
    return t;
}

}  // namespace

// A negative side becomes 0, which gives an empty raster. The pixel count is built from width_ and
// height_, so both must be declared before pixels_.
Raster::Raster(int width, int height, Rgba fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_), fill) {}

Raster resize_nearest(const Raster& src, int width, int height) {
    Raster out(width, height);
    if (src.empty() || out.empty()) return out;
    for (int y = 0; y < height; ++y) {
        // Samples at pixel centres: enlarging 2 rows to 4 takes rows 0, 0, 1, 1. The limit keeps a
        // rounding error from reaching past the last row.
        const int sy = std::min(src.height() - 1, static_cast<int>((y + 0.5) * src.height() / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(src.width() - 1, static_cast<int>((x + 0.5) * src.width() / width));
            out.at(x, y) = src.at(sx, sy);
        }
    }
    return out;
}

// Filters the rows first and then the columns, which needs far fewer products than a
// two-dimensional kernel. The values between the passes are neither rounded nor clamped, so the
// negative kernel parts still cancel correctly in the second pass.
Raster resize_bicubic(const Raster& src, int width, int height) {
    Raster out(width, height);
    if (src.empty() || out.empty()) return out;
    const Taps tx = bicubic_taps(src.width(), width);
    const Taps ty = bicubic_taps(src.height(), height);
    // Horizontal pass into premultiplied floats, one row of the source at a time.
    const std::size_t row = std::size_t(width) * 4;
    std::vector<float> mid(row * std::size_t(src.height()));
    for (int y = 0; y < src.height(); ++y) {
        float* dst = &mid[row * std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            const double* w = &tx.weights[std::size_t(x) * std::size_t(tx.support)];
            double r = 0, g = 0, b = 0, a = 0;
            for (int i = 0; i < tx.count[std::size_t(x)]; ++i) {
                const Rgba& p = src.at(tx.first[std::size_t(x)] + i, y);
                // Colours are weighted by alpha, so the hidden colour of a transparent pixel does
                // not bleed into its neighbours.
                const double pa = p.a * w[i];
                r += p.r * pa;
                g += p.g * pa;
                b += p.b * pa;
                a += pa;
            }
            dst[4 * x] = float(r);
            dst[4 * x + 1] = float(g);
            dst[4 * x + 2] = float(b);
            dst[4 * x + 3] = float(a);
        }
    }
    for (int y = 0; y < height; ++y) {
        const double* w = &ty.weights[std::size_t(y) * std::size_t(ty.support)];
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int i = 0; i < ty.count[std::size_t(y)]; ++i) {
                // mid has the new width but still the old height, so the column taps pick its
                // rows.
                const float* p = &mid[row * std::size_t(ty.first[std::size_t(y)] + i) + 4 * std::size_t(x)];
                r += p[0] * w[i];
                g += p[1] * w[i];
                b += p[2] * w[i];
                a += p[3] * w[i];
            }
            Rgba& o = out.at(x, y);
            o.a = clamp8(a);
            // Divides the alpha back out. For almost transparent results the divisor would be near
            // zero or negative, so those pixels keep the colour of the fresh raster.
            if (a > 0.5) {
                o.r = clamp8(r / a);
                o.g = clamp8(g / a);
                o.b = clamp8(b / a);
            }
        }
    }
    return out;
}

// Finds the eight numbers that take a target point to its source point, the direction in which
// perspective() walks. With w = c6*tx + c7*ty + 1, they satisfy sx = (c0*tx + c1*ty + c2) / w and
// sy = (c3*tx + c4*ty + c5) / w. Returns nothing when the points do not determine them.
std::optional<std::array<double, 8>> perspective_coefficients(const std::array<toolkit::Point, 4>& targets,
                                                              const std::array<toolkit::Point, 4>& sources) {
    // Two rows per pair; the least-squares solution through the normal equations.
    double A[8][8] = {};
    double rhs[8] = {};
    for (std::size_t k = 0; k < 4; ++k) {
        const double tx = targets[k].x, ty = targets[k].y, sx = sources[k].x, sy = sources[k].y;
        // Multiplying by w makes the equations linear: c0*tx + c1*ty + c2 - c6*sx*tx - c7*sx*ty =
        // sx, and likewise for sy.
        const double rows[2][8] = {{tx, ty, 1, 0, 0, 0, -sx * tx, -sx * ty}, {0, 0, 0, tx, ty, 1, -sy * tx, -sy * ty}};
        const double b[2] = {sx, sy};
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 8; ++i) {
                rhs[i] += rows[r][i] * b[r];
                for (int j = 0; j < 8; ++j) A[i][j] += rows[r][i] * rows[r][j];
            }
    }
    // The largest entry serves as the yardstick for the pivot test, so the test does not depend on
    // the size of the coordinates.
    double scale = 0;
    for (auto& row : A)
        for (double v : row) scale = std::max(scale, std::abs(v));
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::abs(A[r][c]) > std::abs(A[pivot][c])) pivot = r;
        // No usable pivot means that the equations are dependent, for instance when all four pairs
        // are the same.
        if (std::abs(A[pivot][c]) <= scale * 1e-12) return std::nullopt;
        if (pivot != c) {
            std::swap(A[pivot], A[c]);
            std::swap(rhs[pivot], rhs[c]);
        }
        // Clears the column above and below the pivot, so that only the diagonal remains and one
        // division per row gives the answer. Columns left of c are already zero in the pivot row
        // and can be skipped.
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = A[r][c] / A[c][c];
            if (f == 0) continue;
            for (int j = c; j < 8; ++j) A[r][j] -= f * A[c][j];
            rhs[r] -= f * rhs[c];
        }
    }
    std::array<double, 8> out{};
    for (int i = 0; i < 8; ++i) {
        out[std::size_t(i)] = rhs[i] / A[i][i];
        if (!std::isfinite(out[std::size_t(i)])) return std::nullopt;
    }
    return out;
}

// The result has the source's size. Output pixels whose source position lies outside keep the
// initial fill.
Raster perspective(const Raster& src, const std::array<double, 8>& c) {
    Raster out(src.width(), src.height());
    for (int y = 0; y < out.height(); ++y) {
        const double yo = y + 0.5;
        for (int x = 0; x < out.width(); ++x) {
            const double xo = x + 0.5;
            const double w = c[6] * xo + c[7] * yo + 1;
            // Such a point maps to infinity and has no source pixel.
            if (w == 0) continue;
            // Rounding down before the range check matters: -0.3 becomes -1 and is rejected, while
            // a cast would turn it into 0. The check is made on doubles, so a huge value never
            // reaches the cast to int.
            const double xi = std::floor((c[0] * xo + c[1] * yo + c[2]) / w);
            const double yi = std::floor((c[3] * xo + c[4] * yo + c[5]) / w);
            if (xi >= 0 && yi >= 0 && xi < src.width() && yi < src.height())
                out.at(x, y) = src.at(static_cast<int>(xi), static_cast<int>(yi));
        }
    }
    return out;
}

// Fixed-point grey value. The three weights add up to 65536, so a grey pixel keeps its value
// exactly, and 0x8000 rounds to the nearest.
std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((r * 19595u + g * 38470u + b * 7471u + 0x8000u) >> 16);
}

// Moves each channel away from the pixel's own grey, or towards it for factors below 1; 0 gives a
// grey image. With grey 100 and factor 2, a channel of 150 becomes 200.
void enhance_saturation(Raster& image, double factor) {
    if (factor == 1) return;
    for (Rgba& p : image.pixels()) {
        const double grey = luma(p.r, p.g, p.b);
        p.r = clamp8(grey + (p.r - grey) * factor);
        p.g = clamp8(grey + (p.g - grey) * factor);
        p.b = clamp8(grey + (p.b - grey) * factor);
    }
}

void enhance_brightness(Raster& image, double factor) {
    if (factor == 1) return;
    for (Rgba& p : image.pixels()) {
        p.r = clamp8(p.r * factor);
        p.g = clamp8(p.g * factor);
        p.b = clamp8(p.b * factor);
    }
}

void enhance_contrast(Raster& image, double factor) {
    // An empty raster has no mean; the division below would be by zero.
    if (factor == 1 || image.empty()) return;
    double sum = 0;
    for (const Rgba& p : image.pixels()) sum += luma(p.r, p.g, p.b);
    // One grey level for the whole raster, rounded to a whole number, is the fixed point that the
    // channels spread from.
    const double mean = std::floor(sum / double(image.pixel_count()) + 0.5);
    for (Rgba& p : image.pixels()) {
        p.r = clamp8(mean + (p.r - mean) * factor);
        p.g = clamp8(mean + (p.g - mean) * factor);
        p.b = clamp8(mean + (p.b - mean) * factor);
    }
}

void flatten_on_white(Raster& image) {
    for (Rgba& p : image.pixels()) {
        const unsigned a = p.a, rest = 255 - a;
        // Adding 127 rounds the division to the nearest value: black at alpha 128 gives (255 * 127
        // + 127) / 255 = 127.
        p.r = static_cast<std::uint8_t>((p.r * a + 255 * rest + 127) / 255);
        p.g = static_cast<std::uint8_t>((p.g * a + 255 * rest + 127) / 255);
        p.b = static_cast<std::uint8_t>((p.b * a + 255 * rest + 127) / 255);
        p.a = 255;
    }
}

void threshold_alpha(Raster& image, int threshold) {
    // An alpha equal to the threshold becomes transparent, so a threshold of 255 clears the whole
    // raster.
    for (Rgba& p : image.pixels()) p.a = p.a > threshold ? 255 : 0;
}

void multiply_alpha(Raster& image, const std::vector<std::uint8_t>& mask) {
    if (mask.size() != image.pixel_count()) throw std::invalid_argument("mask size differs from the raster's");
    auto& px = image.pixels();
    // Rounds down: alpha 200 under mask 128 gives 100. Mask 255 keeps the alpha and 0 clears it.
    for (std::size_t i = 0; i < px.size(); ++i) px[i].a = static_cast<std::uint8_t>(px[i].a * unsigned(mask[i]) / 255);
}

// The rectangle may reach outside the image; that part keeps the initial fill, and the result
// still has the full requested size. A reversed rectangle gives an empty raster.
Raster crop(const Raster& image, int x0, int y0, int x1, int y1) {
    Raster out(x1 - x0, y1 - y0);
    const int ys = std::max(y0, 0), ye = std::min(y1, image.height());
    const int xs = std::max(x0, 0), xe = std::min(x1, image.width());
    for (int y = ys; y < ye; ++y)
        for (int x = xs; x < xe; ++x) out.at(x - x0, y - y0) = image.at(x, y);
    return out;
}

std::optional<std::array<int, 4>> opaque_bounds(const Raster& image) {
    // The bounds start inverted, and x1 stays at -1 when no pixel has any alpha.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.at(x, y).a > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    // One is added because the last column and row found are inside, while the returned ends are
    // exclusive.
    return std::array<int, 4>{x0, y0, x1 + 1, y1 + 1};
}

// Draws top with its upper left corner at (x, y), which may be negative; whatever falls outside
// base is dropped.
void paste(Raster& base, const Raster& top, int x, int y) {
    const int ys = std::max(y, 0), ye = std::min(y + top.height(), base.height());
    const int xs = std::max(x, 0), xe = std::min(x + top.width(), base.width());
    for (int by = ys; by < ye; ++by)
        for (int bx = xs; bx < xe; ++bx) {
            const Rgba& t = top.at(bx - x, by - y);
            Rgba& b = base.at(bx, by);
            const unsigned a = t.a, rest = 255 - a;
            auto mix = [&](std::uint8_t over, std::uint8_t under) {
                return static_cast<std::uint8_t>((over * a + under * rest + 127) / 255);
            };
            // Alpha is mixed by the same formula as the colours: 128 over 255 gives 191.
            b = {mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), mix(t.a, b.a)};
        }
}

// Fills by the even-odd rule, one row at a time: the ring's crossings with the row's centre line
// are sorted and filled in pairs. Areas that the ring covers twice therefore stay unfilled. The
// last point is joined to the first, so the ring need not repeat it.
void fill_polygon(std::vector<std::uint8_t>& mask, int width, int height, const std::vector<toolkit::Point>& ring,
                  std::uint8_t value) {
    if (ring.size() < 3 || width <= 0 || height <= 0) return;
    if (mask.size() != std::size_t(width) * std::size_t(height)) throw std::invalid_argument("mask size differs");
    double ymin = ring[0].y, ymax = ring[0].y;
    for (const auto& p : ring) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const int row_first = std::max(0, static_cast<int>(std::floor(ymin)));
    const int row_last = std::min(height - 1, static_cast<int>(std::ceil(ymax)));
    std::vector<double> crossings;
    for (int row = row_first; row <= row_last; ++row) {
        const double yc = row + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const auto& a = ring[i];
            const auto& b = ring[(i + 1) % ring.size()];
            // An end exactly on the line counts as above it, so a corner there is not counted
            // twice and the crossings come in pairs. Level edges are skipped too, which keeps the
            // division below from being by zero.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Crossings at 1.2 and 3.9 fill pixels 1 to 3, whose centres are 1.5, 2.5 and 3.5.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre lies between the two crossings.
            const int xs = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
            const int xe = std::min(width - 1, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
            for (int x = xs; x <= xe; ++x) mask[std::size_t(row) * std::size_t(width) + std::size_t(x)] = value;
        }
    }
}

std::optional<Rgba> most_frequent_color(const Raster& image, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width());
    y1 = std::min(y1, image.height());
    // Nothing of the rectangle lies inside the image; this also guarantees that keys[0] exists
    // below.
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    std::vector<std::uint32_t> keys;
    keys.reserve(std::size_t(x1 - x0) * std::size_t(y1 - y0));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) keys.push_back(image.at(x, y).key());
    std::sort(keys.begin(), keys.end());
    std::uint32_t best = keys[0];
    std::size_t best_count = 0;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        // Only a longer run replaces the best one, so on a tie the colour with the smallest key
        // wins and the result does not depend on pixel positions.
        if (j - i > best_count) {
            best_count = j - i;
            best = keys[i];
        }
        i = j;
    }
    return Rgba::from_key(best);
}

std::optional<Rgba> most_frequent_color(const Raster& image) {
    return most_frequent_color(image, 0, 0, image.width(), image.height());
}

// Sorts the keys and measures the runs, so the colours come in ascending key order and not by
// frequency. An empty raster gives an empty list.
std::vector<std::pair<Rgba, std::size_t>> color_counts(const Raster& image) {
    std::vector<std::uint32_t> keys;
    keys.reserve(image.pixel_count());
    for (const Rgba& p : image.pixels()) keys.push_back(p.key());
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<Rgba, std::size_t>> out;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        out.emplace_back(Rgba::from_key(keys[i]), j - i);
        i = j;
    }
    return out;
}

}  // namespace korvanell
