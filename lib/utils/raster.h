#pragma once

// A small RGBA raster (8 bits per channel, rows top to bottom) and the image operations the
// image conversion for cross stitch needs: resampling, perspective mapping, enhancement,
// compositing, channel arithmetic, colour counts, cropping, pasting and polygon filling. The
// colour reduction lives in lib/utils/quantize.h. Decoding is not here: rasters come from the
// decoder of the image conversion, or are made by the caller.
//
// Every operation returns a new raster or changes only the raster it is called on, so
// threads that each work on their own copies share nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/point.h"

namespace korvanell {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
    std::uint32_t key() const {
        return (std::uint32_t(r) << 24) | (std::uint32_t(g) << 16) | (std::uint32_t(b) << 8) | a;
    }
    static Rgba from_key(std::uint32_t k) {
        return {std::uint8_t(k >> 24), std::uint8_t(k >> 16), std::uint8_t(k >> 8), std::uint8_t(k)};
    }
};

class Raster {
public:
    Raster() = default;
    // A raster filled with one colour (transparent black by default).
    Raster(int width, int height, Rgba fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    std::size_t pixel_count() const { return std::size_t(width_) * std::size_t(height_); }

    Rgba& at(int x, int y) { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    const Rgba& at(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    std::vector<Rgba>& pixels() { return pixels_; }
    const std::vector<Rgba>& pixels() const { return pixels_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgba> pixels_;
};

// Resampling to a new size: bicubic (a = -0.5), widened when shrinking so that every source
// pixel contributes; colours are weighted by their alpha, so transparent pixels lend no
// colour to their neighbours. Nearest neighbour for palette images.
Raster resize_bicubic(const Raster& src, int width, int height);
Raster resize_nearest(const Raster& src, int width, int height);

// The eight coefficients (a..h) of the projective map from output to input coordinates, as
// the least-squares solution for four target -> source point pairs; nothing when the system
// is singular (a degenerate outline).
std::optional<std::array<double, 8>> perspective_coefficients(const std::array<toolkit::Point, 4>& targets,
                                                              const std::array<toolkit::Point, 4>& sources);
// Every output pixel (x, y) takes the input pixel nearest to the mapped point; points outside
// the input give transparent pixels. Same size as the input.
Raster perspective(const Raster& src, const std::array<double, 8>& coefficients);

// Enhancements by a factor (1 keeps the image): saturation blends with the image's grey,
// brightness with black, contrast with the mean grey; alpha is kept.
void enhance_saturation(Raster& image, double factor);
void enhance_brightness(Raster& image, double factor);
void enhance_contrast(Raster& image, double factor);

// ITU-R 601-2 luma of a colour.
std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Laid over opaque white; the result is opaque.
void flatten_on_white(Raster& image);

// The alpha of each pixel becomes 255 where it is above the threshold, else 0.
void threshold_alpha(Raster& image, int threshold);

// Sets alpha to alpha * mask / 255 (the mask a grey raster of the same size, one byte a pixel).
void multiply_alpha(Raster& image, const std::vector<std::uint8_t>& mask);

// The part of the image inside the box [x0, x1) x [y0, y1); pixels outside the image are
// transparent.
Raster crop(const Raster& image, int x0, int y0, int x1, int y1);

// The bounding box [x0, y0, x1, y1) of the pixels with an alpha above 0; nothing when none.
std::optional<std::array<int, 4>> opaque_bounds(const Raster& image);

// Pastes `top` into `base` at (x, y) through the alpha of `top`: each pixel of `base` becomes
// the blend of itself and `top`'s pixel by that alpha.
void paste(Raster& base, const Raster& top, int x, int y);

// Fills a polygon ring (in pixel coordinates) into a grey mask of width x height: the pixels
// whose centre lies inside the ring get `value`.
void fill_polygon(std::vector<std::uint8_t>& mask, int width, int height, const std::vector<toolkit::Point>& ring,
                  std::uint8_t value);

// The most frequent RGBA value of the pixels in [x0, x1) x [y0, y1) clipped to the image (of
// equally frequent values the one with the smallest key); nothing for an empty region.
std::optional<Rgba> most_frequent_color(const Raster& image, int x0, int y0, int x1, int y1);
std::optional<Rgba> most_frequent_color(const Raster& image);

// The distinct RGBA values of the image in ascending key order with their counts.
std::vector<std::pair<Rgba, std::size_t>> color_counts(const Raster& image);

}  // namespace korvanell
