#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/formats/png_decode.h"
#include "tormelay/formats/png_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

struct R2 {
    double x;
    double y;
    Word command = STITCH;
};

// One block of the given thread over the records, then whatever records widen the bounds.
EmbPattern pattern_of(std::int64_t color, std::initializer_list<R2> records) {
    EmbPattern p;
    p.add_thread(color);
    for (const R2& r : records) p.add_stitch_absolute(r.command, r.x, r.y);
    return p;
}

// The picture the writer gives, decoded by the reference library; fails the test unless the
// library reads it cleanly.
DecodedPng picture(const EmbPattern& pattern, const Settings& settings = {}) {
    const DecodedPng d = decode_png(write_raw(PngWriter, pattern, settings));
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
    return d;
}

using Pixel = std::vector<int>;
const Pixel kClear{0, 0, 0, 0};

}  // namespace

// The canvas is the design's extent plus three pixels; records that draw nothing count too.
TEST(PngWriter, CanvasSize) {
    struct Case {
        const char* name;
        EmbPattern pattern;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"extent 100 x 50", pattern_of(0xFF0000, {{0, 0}, {100, 0}, {100, 50, JUMP}}), 103, 53},
        {"fractions truncated", pattern_of(0xFF0000, {{-0.5, 2}, {9.9, 2.5}}), 13, 3},
        {"no record", EmbPattern(), 3, 3},
        {"a single stitch", pattern_of(0xFF0000, {{1e9, -1e9}}), 3, 3},
        {"widest drawn", pattern_of(0xFF0000, {{0, 0}, {kMaxPngSide - 2.001, 0}}), kMaxPngSide, 3},
    };
    for (const Case& c : cases) {
        const DecodedPng d = picture(c.pattern);
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_EQ(d.bit_depth, 8) << c.name;
        EXPECT_EQ(d.color_type, PNG_COLOR_TYPE_RGBA) << c.name;
    }
    // A single stitch and an empty design draw nothing at all.
    for (std::uint8_t b : picture(pattern_of(0xFF0000, {{4, 4}})).rgba) ASSERT_EQ(b, 0);
}

// A design beyond the canvas limit, or without finite extents, is refused with the limit named
// instead of allocating a picture without bound.
TEST(PngWriter, RefusesDesignsTooLargeToDraw) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const EmbPattern& p :
         {pattern_of(0xFF0000, {{0, 0}, {kMaxPngSide - 2, 0}}), pattern_of(0xFF0000, {{0, 0}, {0, 1e300}}),
          pattern_of(0xFF0000, {{-1e18, 0}, {1e18, 0}}), pattern_of(0xFF0000, {{0, 0}, {inf, 0}})}) {
        try {
            write_raw(PngWriter, p);
            ADD_FAILURE() << "written";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find("at most 16384 pixels"), std::string::npos) << e.what();
        }
    }
}

// A red stitch of the default width covers the columns of its length in three rows, at alpha
// 251; nothing else is touched. A thread too close to black is drawn dark grey.
TEST(PngWriter, StrokeUnderEachStitchAndNothingElse) {
    struct Case {
        std::int64_t thread;
        Pixel drawn;
    };
    const Case cases[] = {{0xFF0000, {255, 0, 0, 251}},
                          {0x000000, {35, 35, 35, 251}},
                          {0x0A0000, {35, 35, 35, 251}},
                          {0x0B0000, {11, 0, 0, 251}}};
    for (const Case& c : cases) {
        const DecodedPng d = picture(pattern_of(c.thread, {{0, 0}, {10, 0}}));
        ASSERT_EQ(d.width, 13u);
        for (std::uint32_t y = 0; y < d.height; ++y) {
            for (std::uint32_t x = 0; x < d.width; ++x) {
                const bool under = x >= 1 && x <= 11 && y <= 2;
                EXPECT_EQ(d.at(x, y), under ? c.drawn : kClear) << c.thread << " at " << x << "," << y;
            }
        }
    }
    // Blocks are not joined: a jump between two runs leaves the gap empty.
    const DecodedPng d = picture(pattern_of(0x00FF00, {{0, 0}, {10, 0}, {30, 0, JUMP}, {30, 0}, {40, 0}}));
    EXPECT_EQ(d.at(20, 1), kClear);
    EXPECT_EQ(d.at(11, 1), (Pixel{0, 255, 0, 251}));
    EXPECT_EQ(d.at(31, 1), (Pixel{0, 255, 0, 251}));
}

// Shading: the ends of a stitch drop to 65 % and its middle keeps the full colour; a steep stitch
// is shaded along its length exactly like a flat one.
TEST(PngWriter, FancyDarkensTheEnds) {
    const Settings fancy{{"fancy", true}};
    const DecodedPng flat = picture(pattern_of(0xFF0000, {{0, 0}, {10, 0}}), fancy);
    const DecodedPng steep = picture(pattern_of(0xFF0000, {{0, 0}, {0, 10}}), fancy);
    EXPECT_EQ(flat.at(1, 1), (Pixel{165, 0, 0, 251}));
    EXPECT_EQ(flat.at(11, 1), (Pixel{165, 0, 0, 251}));
    for (std::uint32_t x = 5; x <= 8; ++x) EXPECT_EQ(flat.at(x, 1), (Pixel{255, 0, 0, 251})) << x;
    EXPECT_LT(flat.at(3, 1)[0], 255);
    for (std::uint32_t i = 0; i <= 10; ++i) {
        for (std::uint32_t across = 0; across < 3; ++across) {
            EXPECT_EQ(steep.at(across, 1 + i), flat.at(1 + i, across)) << i;
        }
    }
    // Without the setting every pixel has the full colour.
    EXPECT_EQ(picture(pattern_of(0xFF0000, {{0, 0}, {10, 0}})).at(1, 1), (Pixel{255, 0, 0, 251}));
}

TEST(PngWriter, BackgroundAndLineWidth) {
    // The stitch lies 10 units below the top, so wide lines are not cut off.
    const EmbPattern p = pattern_of(0x0000FF, {{0, 0, JUMP}, {0, 10}, {10, 10}, {10, 20, JUMP}});
    struct Case {
        const char* name;
        Settings settings;
        Pixel untouched;
        std::uint32_t first_row;
        std::uint32_t last_row;
    };
    const Case cases[] = {
        {"default", {}, kClear, 10, 12},
        {"white text", {{"background", "#ffffff"}}, {255, 255, 255, 255}, 10, 12},
        {"whole number", {{"background", 0x336699}}, {0x33, 0x66, 0x99, 255}, 10, 12},
        // A value of another kind gives a black background.
        {"double", {{"background", 16777215.0}}, {0, 0, 0, 255}, 10, 12},
        {"width 5", {{"linewidth", 5}}, kClear, 9, 13},
        {"width 1", {{"linewidth", 1}}, kClear, 11, 11},
        {"width 4", {{"linewidth", 4}}, kClear, 9, 12},
        {"width 5.0 is no whole number", {{"linewidth", 5.0}}, kClear, 10, 12},
    };
    for (const Case& c : cases) {
        const DecodedPng d = picture(p, c.settings);
        for (std::uint32_t y = 0; y < d.height; ++y) {
            const bool drawn = y >= c.first_row && y <= c.last_row;
            const Pixel expected = drawn ? Pixel{0, 0, 255, 251} : c.untouched;
            EXPECT_EQ(d.at(5, y), expected) << c.name << " row " << y;
        }
        EXPECT_EQ(d.at(12, 11), c.untouched) << c.name;
    }
}

// Rulers every 5 mm from the design's own coordinates: with the minimum x at -123 units the
// first tick would be at 23, too close to the corner, so the first one drawn is at 73 and is
// labelled "-5".
TEST(PngWriter, GuidesWithLabels) {
    const EmbPattern p = pattern_of(0xFF0000, {{-123, 0}, {100, 200}});
    const DecodedPng d = picture(p, {{"guides", true}});
    const DecodedPng plain = picture(p);
    ASSERT_EQ(d.width, 226u);
    const Pixel tick{35, 35, 35, 251};
    for (std::uint32_t y = 1; y <= 31; ++y) EXPECT_EQ(d.at(74, y), tick) << y;
    EXPECT_EQ(d.at(24, 15), kClear);
    EXPECT_EQ(d.at(124, 15), tick);  // the next one, at 123 (0 mm)
    // Left ruler: ticks at y = 50, 100 and 150, the last below H - 30 = 170.
    for (std::uint32_t y : {51u, 101u, 151u}) EXPECT_EQ(d.at(15, y), tick) << y;
    EXPECT_EQ(d.at(15, 201), plain.at(15, 201));

    // The label is the text "-5" turned a quarter clockwise beside the tick, black ink on the
    // transparent canvas, and "mm" sits in the corner.
    PngBuffer expected(226, 203);
    expected.draw_text(73, 0, "-5", true);
    expected.draw_text(0, 0, "mm");
    for (std::uint32_t y = 0; y < 25; ++y) {
        for (std::uint32_t x = 75; x < 88; ++x) {
            const std::size_t i = (std::size_t{y} * 226 + x) * 4;
            const Pixel ink{expected.buf[i], expected.buf[i + 1], expected.buf[i + 2], expected.buf[i + 3]};
            EXPECT_EQ(d.at(x, y), ink) << x << "," << y;
        }
    }
    EXPECT_EQ(d.at(80, 5), (Pixel{0, 0, 0, 255}));  // the middle of the minus sign: full ink
    EXPECT_EQ(d.at(6, 8), (Pixel{0, 0, 0, 255}));   // the first leg of the "m"
}

// Ink over a colour keeps part of it: a glyph value v covers (9 - v) / 9 of the pixel.
TEST(PngBuffer, TextInkBlendsOverWhatIsThere) {
    PngBuffer canvas(20, 20);
    canvas.background(200, 100, 50, 51);
    canvas.draw_text(0, 0, "1");
    // Row 0 of "1" is 985201999: column 3 has value 2 (7/9 ink), column 8 none.
    const std::size_t i = (2 * 20 + 2 + 3) * 4;
    EXPECT_EQ(canvas.buf[i], 44);
    EXPECT_EQ(canvas.buf[i + 1], 22);
    EXPECT_EQ(canvas.buf[i + 2], 11);
    EXPECT_EQ(canvas.buf[i + 3], 209);  // 255 * (7/9 + 0.2 * 2/9)
    const std::size_t untouched = (2 * 20 + 2 + 8) * 4;
    EXPECT_EQ(canvas.buf[untouched], 200);
    // Glyphs running off the canvas are cut, not written outside it.
    canvas.draw_text(15, 15, "8888", true);
    canvas.draw_text(-30, -30, "-m0");
}

// The written file decodes to exactly the canvas bytes, also for pictures that do not compress.
TEST(PngBuffer, FileDecodesToTheCanvasBytes) {
    std::mt19937 rng(7);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{700, 500}}) {
        PngBuffer canvas(w, h);
        for (auto& b : canvas.buf) b = static_cast<std::uint8_t>(rng());
        const DecodedPng d = decode_png(write_png(canvas.buf, canvas.width, canvas.height));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.warnings.empty());
        EXPECT_TRUE(std::equal(d.rgba.begin(), d.rgba.end(), canvas.buf.begin(), canvas.buf.end())) << w << "x" << h;
    }
    EXPECT_THROW(write_png(std::vector<std::uint8_t>(11), 1, 3), std::invalid_argument);
    EXPECT_THROW(PngBuffer(0, 5), std::invalid_argument);
    EXPECT_THROW(PngBuffer(kMaxPngSide + 1, 5), std::invalid_argument);
}

// Through the format table: the pattern is encoded (long stitches split, jumps added) and drawn.
TEST(PngWriter, WrittenThroughTheTable) {
    EXPECT_EQ(find_format("png")->writer, &PngWriter);
    EmbPattern p = pattern_of(0xFF8000, {{0, 0}, {300, 0}, {300, 200}});
    p.add_thread(0x0080FF);
    p.add_stitch_absolute(COLOR_BREAK);
    p.add_stitch_absolute(STITCH, 0, 200);
    p.add_stitch_absolute(STITCH, 0, 100);
    p.add_stitch_absolute(END);
    const DecodedPng d = decode_png(write_encoded(p, "design.png", {{"linewidth", 1}}));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, 303u);
    EXPECT_EQ(d.height, 203u);
    EXPECT_EQ(d.at(151, 1), (Pixel{0xFF, 0x80, 0, 251}));
    EXPECT_EQ(d.at(1, 151), (Pixel{0, 0x80, 0xFF, 251}));
    EXPECT_EQ(d.at(151, 101), kClear);
}
