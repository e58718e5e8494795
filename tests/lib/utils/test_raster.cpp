/*
 * Checks the image operations on rasters small enough to work out by hand: resizing, perspective
 * mapping, polygon masks, cropping, pasting, colour counting and enhancements. The enhancement
 * functions, paste and flatten_on_white change the raster they are given, which is why the tests
 * copy an image before altering it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/utils/raster.h"
#include "tests/lib/utils/colors.h"

namespace korvanell {
namespace {

using test::BLUE;
using test::RED;
constexpr Rgba CLEAR{0, 0, 0, 0};

TEST(Raster, ResizingKeepsUniformColourAndLendsNoColourFromTransparentPixels) {
    // The left half is opaque red, the right half transparent with black channel values. If
    // resizing mixed in the colour of transparent pixels, red would darken along the border.
    Raster half(8, 8, CLEAR);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) half.at(x, y) = RED;
    for (const auto& [w, h] : {std::pair{3, 5}, std::pair{8, 8}, std::pair{20, 13}}) {
        const Raster big = resize_bicubic(half, w, h);
        ASSERT_EQ(big.width(), w);
        ASSERT_EQ(big.height(), h);
        for (const Rgba& p : big.pixels()) {
            if (p.a == 0) continue;
            EXPECT_EQ((std::array<int, 3>{p.r, p.g, p.b}), (std::array<int, 3>{255, 0, 0})) << w;
        }
        EXPECT_EQ(big.at(0, 0), RED);
        EXPECT_EQ(big.at(w - 1, h - 1).a, 0);
        const Raster near = resize_nearest(half, w, h);
        EXPECT_EQ(near.at(0, 0), RED);
        EXPECT_EQ(near.at(w - 1, 0), CLEAR);
    }
    // The same size is the same image.
    Raster two(2, 1, RED);
    two.at(1, 0) = BLUE;
    EXPECT_EQ(resize_bicubic(two, 2, 1).pixels(), two.pixels());
}

TEST(Raster, PerspectiveMapsCornersAndRefusesADegenerateOutline) {
    Raster src(4, 2, RED);
    src.at(3, 1) = BLUE;
    using P = toolkit::Point;
    // Corners are given in pixel edges, not pixel centres, so a 4 by 2 image spans 0 to 4 and 0 to
    // 2.
    const std::array<P, 4> corners{P{0, 0}, P{4, 0}, P{4, 2}, P{0, 2}};
    const auto identity = perspective_coefficients(corners, corners);
    ASSERT_TRUE(identity);
    EXPECT_EQ(perspective(src, *identity).pixels(), src.pixels());
    // Mirrored left to right.
    const auto mirror = perspective_coefficients({P{4, 0}, P{0, 0}, P{0, 2}, P{4, 2}}, corners);
    ASSERT_TRUE(mirror);
    // Column 0 now shows source column 3, where the blue pixel was.
    EXPECT_EQ(perspective(src, *mirror).at(0, 1), BLUE);
    // All targets on one line.
    EXPECT_FALSE(perspective_coefficients({P{0, 0}, P{1, 1}, P{2, 2}, P{3, 3}}, corners));
}

TEST(Raster, MasksCropsPastesAndCounts) {
    std::vector<std::uint8_t> mask(10 * 10, 0);
    // The far edges are excluded: 2 to 8 covers pixels 2 to 7, which makes 6 by 6 = 36. The second
    // call writes 0 over pixels 4 and 5 in both directions and so cuts a hole of 4, leaving 32.
    fill_polygon(mask, 10, 10, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}, 255);
    fill_polygon(mask, 10, 10, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}, 0);
    int filled = 0;
    for (auto v : mask) filled += v == 255;
    EXPECT_EQ(filled, 36 - 4);
    EXPECT_EQ(mask[2 * 10 + 2], 255);
    EXPECT_EQ(mask[5 * 10 + 5], 0);
    EXPECT_EQ(mask[8 * 10 + 8], 0);

    Raster img(3, 3, CLEAR);
    img.at(1, 1) = RED;
    img.at(2, 1) = RED;
    // The bounds are left, top, right and bottom, the last two exclusive: pixels (1, 1) and (2, 1)
    // give 1, 1, 3, 2.
    EXPECT_EQ(opaque_bounds(img), (std::array<int, 4>{1, 1, 3, 2}));
    EXPECT_FALSE(opaque_bounds(Raster(2, 2, CLEAR)));
    const Raster part = crop(img, 2, 1, 4, 2);  // reaches past the right edge
    EXPECT_EQ(part.at(0, 0), RED);
    EXPECT_EQ(part.at(1, 0), CLEAR);
    // Seven of the nine pixels are clear, so clear wins overall, while the region in the next
    // check holds just the two red ones. The last region starts at x = 3, outside the image, and
    // has no colour to report.
    EXPECT_EQ(most_frequent_color(img), CLEAR);
    EXPECT_EQ(most_frequent_color(img, 1, 1, 3, 2), RED);
    EXPECT_FALSE(most_frequent_color(img, 3, 0, 5, 1));

    Raster base(3, 1, BLUE);
    paste(base, img, -1, -1);  // img's row 1 lands on base's row 0
    EXPECT_EQ(base.at(0, 0), RED);
    // Column 2 of the base would need column 3 of img, which does not exist, so it keeps its blue.
    EXPECT_EQ(base.at(2, 0), BLUE);
}

TEST(Raster, EnhancementsAndFlattening) {
    Raster img(1, 1, Rgba{200, 100, 50, 128});
    Raster grey = img;
    enhance_saturation(grey, 0);
    EXPECT_EQ(grey.at(0, 0).r, grey.at(0, 0).g);
    EXPECT_EQ(grey.at(0, 0).a, 128);
    Raster dark = img;
    enhance_brightness(dark, 0.5);
    EXPECT_EQ(dark.at(0, 0), (Rgba{100, 50, 25, 128}));
    Raster flat = img;
    enhance_contrast(flat, 0);
    EXPECT_EQ(flat.at(0, 0).r, luma(200, 100, 50));
    Raster white(1, 1, Rgba{0, 0, 0, 0});
    flatten_on_white(white);
    EXPECT_EQ(white.at(0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(luma(255, 255, 255), 255);
    EXPECT_EQ(luma(0, 0, 0), 0);
}

}  // namespace
}  // namespace korvanell
