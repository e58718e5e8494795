#pragma once

// Realistic stitches drawn straight into pixels, for pictures that a browser should only have to
// show. Each stitch is the shape of realistic_stitch (rendering.h), shaded the way the filter of
// generate_realistic_filter shades it on its own (its alpha blurred, lit from the same distant
// light, laid atop its own shape and mixed with its thread colour), and laid over what is drawn
// before it. A browser spends seconds running that filter once per stitch; here it is a few
// passes over each stitch's small box of pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/transform.h"
#include "lib/stitch_plan/color_block.h"

namespace korvanell {

// A picture of premultiplied 8-bit RGBA pixels, rows from the top, transparent at the start.
class RealisticCanvas {
public:
    // `width` x `height` pixels, each side from 1 to MAX_SIDE (std::invalid_argument otherwise).
    // `to_pixels` maps document coordinates (the stitch plan's px) to pixels; `lighting_scale`
    // is the number of pixels per document px at which the surface's slopes are taken (the
    // shading of a screen at that zoom), whatever the picture's own resolution.
    RealisticCanvas(int width, int height, const host::Transform& to_pixels, double lighting_scale);

    static constexpr int MAX_SIDE = 8192;

    // The block's realistic stitches (one per pair of consecutive run points, as
    // color_block_to_realistic_stitches draws them) in order over the picture.
    void draw_block(const ColorBlock& block, bool render_jumps = true);
    // Another picture of the same size laid over this one.
    void draw_over(const RealisticCanvas& top);
    // The picture as the bytes of a PNG file.
    std::vector<std::uint8_t> png() const;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    host::Transform to_pixels_;
    double lighting_scale_;
    std::vector<std::uint8_t> pixels_;
};

// The size in pixels and the mapping from document coordinates for a picture of the page of
// `root`, as a browser shows the document at `pixels_per_px` pixels per CSS px: the page's
// width and height, the viewBox placed in them by preserveAspectRatio, and the stitch plan's
// coordinates taken back to the viewBox's units the way rendering.h draws them.
struct PicturePlacement {
    int width = 1;
    int height = 1;
    host::Transform to_pixels;
};
PicturePlacement place_picture(const host::Node& root, double pixels_per_px);

// The realistic pictures of a print page, as the bytes of PNG files.
struct RealisticPictures {
    std::string overview;
    std::vector<std::string> color_blocks;  // one per colour block, in plan order
};

}  // namespace korvanell
