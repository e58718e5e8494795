#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/transform.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/stitch_plan/realistic_raster.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

ColorBlock block_of(const std::vector<Point>& points, const std::string& color) {
    ColorBlock block{ThreadColor(color)};
    for (const Point& p : points) block.add_stitch(p);
    return block;
}

struct Pixel {
    int r, g, b, a;
};

Pixel pixel(const RealisticCanvas& canvas, int x, int y) {
    const std::uint8_t* p = canvas.pixels().data() + (static_cast<std::size_t>(y) * canvas.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The sum of the red channel over a row of the picture.
long row_red(const RealisticCanvas& canvas, int y) {
    long sum = 0;
    for (int x = 0; x < canvas.width(); ++x) sum += pixel(canvas, x, y).r;
    return sum;
}

// Eight pixels per px: one long horizontal stitch at y = 10 px of a 40 x 20 px page.
constexpr double SCALE = 8;

TEST(RealisticCanvas, ShadesAStitchWithinItsShape) {
    RealisticCanvas canvas(320, 160, host::Transform::scale(SCALE), SCALE);
    canvas.draw_block(block_of({{5, 10}, {35, 10}}, "#3050a0"));
    // Away from the stitch nothing is drawn; its middle is opaque and neither black nor white.
    EXPECT_EQ(pixel(canvas, 10, 10).a, 0);
    EXPECT_EQ(pixel(canvas, 160, 40).a, 0);
    const Pixel middle = pixel(canvas, 160, 80);
    EXPECT_EQ(middle.a, 255);
    EXPECT_GT(middle.b, middle.r);
    EXPECT_LT(middle.r + middle.g + middle.b, 3 * 250);
    // The stitch is 1.4 px high: 11 rows around its middle line, and none beyond its spikes.
    int rows = 0;
    for (int y = 0; y < canvas.height(); ++y) rows += pixel(canvas, 160, y).a > 0;
    EXPECT_GE(rows, 11);
    EXPECT_LE(rows, 14);
    // The light falls from above: the upper edge of a horizontal stitch is brighter than its
    // lower edge.
    const long upper = row_red(canvas, 76), lower = row_red(canvas, 83);
    EXPECT_GT(upper, lower) << upper << " " << lower;
}

TEST(RealisticCanvas, ACoarserScreenSeesSofterEdges) {
    // The same picture shaded as screens at 1 and at 8 pixels per px see it: the coarse
    // screen's pixels smear the stitch's edges over more rows, which its shading darkens.
    RealisticCanvas coarse(320, 160, host::Transform::scale(SCALE), 1);
    RealisticCanvas fine(320, 160, host::Transform::scale(SCALE), SCALE);
    const ColorBlock block = block_of({{5, 10}, {35, 10}}, "#808080");
    coarse.draw_block(block);
    fine.draw_block(block);
    int coarse_rows = 0, fine_rows = 0;
    for (int y = 0; y < 160; ++y) {
        coarse_rows += pixel(coarse, 160, y).a > 0;
        fine_rows += pixel(fine, 160, y).a > 0;
    }
    EXPECT_GE(coarse_rows, fine_rows + 6);
    EXPECT_EQ(pixel(coarse, 160, 80).a, 255);
    EXPECT_LT(row_red(coarse, 75), row_red(fine, 75));
}

TEST(RealisticCanvas, BlocksLaidOverEachOtherMakeTheOverview) {
    const ColorBlock first = block_of({{5, 5}, {30, 15}, {8, 15}}, "#e53935");
    const ColorBlock second = block_of({{20, 2}, {20, 18}, {25, 3}}, "#2e7d32");
    RealisticCanvas together(320, 160, host::Transform::scale(SCALE), 2);
    together.draw_block(first);
    together.draw_block(second);
    RealisticCanvas below(320, 160, host::Transform::scale(SCALE), 2);
    RealisticCanvas above(320, 160, host::Transform::scale(SCALE), 2);
    below.draw_block(first);
    above.draw_block(second);
    below.draw_over(above);
    int worst = 0;
    for (std::size_t i = 0; i < together.pixels().size(); ++i)
        worst = std::max(worst, std::abs(int(together.pixels()[i]) - int(below.pixels()[i])));
    EXPECT_LE(worst, 2);
    EXPECT_THROW(below.draw_over(RealisticCanvas(10, 10, host::Transform(), 1)), std::invalid_argument);
}

TEST(RealisticCanvas, StitchesOffThePictureAndLongJumpsAreCut) {
    RealisticCanvas canvas(64, 64, host::Transform::scale(SCALE), SCALE);
    // Far outside, across the picture from far away, and a single point: nothing breaks.
    canvas.draw_block(block_of({{-1e6, -1e6}, {-1e6 + 3, -1e6}}, "#000000"));
    canvas.draw_block(block_of({{-1e5, 4}, {1e5, 4}}, "#000000"));
    canvas.draw_block(block_of({{3, 3}, {3, 3}}, "#000000"));
    EXPECT_EQ(pixel(canvas, 32, 32).a, 255);
    EXPECT_EQ(pixel(canvas, 32, 10).a, 0);
}

TEST(RealisticCanvas, SizesOutOfRangeAreRefused) {
    const host::Transform t = host::Transform::scale(1);
    EXPECT_THROW(RealisticCanvas(0, 10, t, 1), std::invalid_argument);
    EXPECT_THROW(RealisticCanvas(10, RealisticCanvas::MAX_SIDE + 1, t, 1), std::invalid_argument);
    EXPECT_THROW(RealisticCanvas(10, 10, host::Transform::scale(0), 1), std::invalid_argument);
    EXPECT_THROW(RealisticCanvas(10, 10, t, 0), std::invalid_argument);
}

TEST(RealisticCanvas, PngHoldsThePicture) {
    RealisticCanvas canvas(300, 7, host::Transform(), 1);
    const std::vector<std::uint8_t> png = canvas.png();
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ((png[18] << 8) | png[19], 300);
    EXPECT_EQ((png[22] << 8) | png[23], 7);
}

std::unique_ptr<host::Document> page(const std::string& attributes) {
    return host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg' " + attributes + "/>");
}

TEST(PlacePicture, PutsTheViewBoxWhereABrowserDoes) {
    const struct {
        const char* attributes;
        int width, height;
        Point user, expected;  // a point in the viewBox's units and where a browser shows it (CSS px)
    } cases[] = {
        {"width='60mm' height='30mm' viewBox='0 0 60 30'", 454, 227, {60, 30}, {226.77, 113.39}},
        {"width='100' height='50' viewBox='0 0 200 50'", 200, 100, {200, 50}, {100, 37.5}},
        {"width='100' height='50' viewBox='10 20 200 50'", 200, 100, {10, 20}, {0, 12.5}},
        {"width='100' height='50' viewBox='0 0 200 50' preserveAspectRatio='xMinYMax meet'", 200, 100, {0, 0}, {0, 25}},
        {"width='100' height='50' viewBox='0 0 200 50' preserveAspectRatio='none'", 200, 100, {200, 50}, {100, 50}},
        {"width='100' height='50'", 200, 100, {30, 40}, {30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto doc = page(c.attributes);
        const PicturePlacement place = place_picture(doc->root(), 2);
        EXPECT_EQ(place.width, c.width);
        EXPECT_EQ(place.height, c.height);
        // The stitch plan's coordinates of the point are those the program's viewBox mapping gives.
        const Point shown = place.to_pixels.apply(get_viewbox_transform(doc->root()).apply(c.user));
        // The picture's whole pixels hold the page, stretched by less than a pixel.
        const auto [page_width, page_height] = get_doc_size(doc->root());
        EXPECT_NEAR(shown.x, c.expected.x * c.width / page_width, 0.02);
        EXPECT_NEAR(shown.y, c.expected.y * c.height / page_height, 0.02);
    }
    EXPECT_THROW(place_picture(page("width='100000' height='10'")->root(), 1), std::invalid_argument);
}

}  // namespace
}  // namespace korvanell
