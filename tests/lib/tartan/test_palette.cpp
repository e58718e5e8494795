#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/color.h"
#include "lib/tartan/palette.h"
#include "lib/threads/palette.h"

namespace korvanell::tartan {

void PrintTo(const Stripe& s, std::ostream* os) { *os << "{" << s.render << ", " << s.color << ", " << s.width << "}"; }

namespace {

// Reads colours the way the window toolkit's reader does: "#" and upper-case digits.
std::optional<std::string> upper_hex(std::string_view text) {
    auto color = host::Color::try_parse(text);
    if (!color) return std::nullopt;
    std::string hex = color->to_hex();
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

class ToolkitReader : public ::testing::Test {
protected:
    void SetUp() override { set_color_reader(&upper_hex); }
    void TearDown() override { set_color_reader(nullptr); }
};

using ReadingCodes = ToolkitReader;

struct CodeCase {
    std::string code;
    StripeList warp;
    std::optional<StripeList> weft;  // absent: warp and weft equal
    bool symmetry;
    std::string canonical;
};

void expect_reading(const Palette& p, const CodeCase& c) {
    EXPECT_EQ(p.palette_stripes(0), c.warp);
    EXPECT_EQ(p.symmetry, c.symmetry);
    EXPECT_EQ(p.equal_warp_weft, !c.weft.has_value());
    if (c.weft) {
        EXPECT_FALSE(p.weft_is_warp());
        EXPECT_EQ(p.palette_stripes(1), *c.weft);
    } else {
        EXPECT_EQ(&p.palette_stripes(1), &p.palette_stripes(0));
    }
    EXPECT_EQ(p.palette_code, c.canonical);
}

TEST_F(ReadingCodes, AllFormsReadAndWriteTheCanonicalCode) {
    const std::vector<CodeCase> cases = {
        // Own form.
        {"(#101010)/5.0 (#FFFFFF)/?5.0",
         {{1, "#101010", 5}, {0, "#FFFFFF", 5}},
         {},
         true,
         "(#101010)/5.0 (#FFFFFF)/?5.0"},
        {"...(#FF0000)2 (#00FF00)3...",
         {{1, "#FF0000", 2}, {1, "#00FF00", 3}},
         {},
         false,
         "...(#FF0000)2.0 (#00FF00)3.0..."},
        {"(#0000FF)/2.4 (#FFFFFF)0.4 (#FF0000)/?0.2",
         {{1, "#0000FF", 2.4}, {1, "#FFFFFF", 0.4}, {0, "#FF0000", 0.2}},
         {},
         true,
         "(#0000FF)/2.4 (#FFFFFF)0.4 (#FF0000)/?0.2"},
        {"...(#000000)4.0 (#FFFFFF)2.0 | (#FF0000)3.0...",
         {{1, "#000000", 4}, {1, "#FFFFFF", 2}},
         StripeList{{1, "#FF0000", 3}},
         false,
         "...(#000000)4.0 (#FFFFFF)2.0 | (#FF0000)3.0..."},
        {"(#000000)/5", {{1, "#000000", 5}}, {}, true, "(#000000)//5.0"},
        // Colours the reader refuses are hidden black whatever the mark; names and short hex read.
        {"(red)*3 (nocolour)2 (#00f)1 (#123456)?.5",
         {{2, "#FF0000", 3}, {0, "#000000", 2}, {1, "#0000FF", 1}, {0, "#123456", 0.5}},
         {},
         true,
         "(#FF0000)/*3.0 (#000000)?2.0 (#0000FF)1.0 (#123456)/?0.5"},
        // Leniency: unreadable widths skip their stripe, parts after a second "|" are not read.
        {"(#FF0000)1.2.3 (#00FF00). (#0000FF)2 | (#FFFFFF)1 | (#000000)9",
         {{1, "#0000FF", 2}},
         StripeList{{1, "#FFFFFF", 1}},
         true,
         "(#0000FF)/2.0 | (#FFFFFF)/1.0"},
        // Letter codes: thread counts times 0.5 mm, upper-cased lookups, unknown letters hidden black.
        {"K/10 W/?10", {{1, "#000000", 5}, {0, "#FFFFFF", 5}}, {}, true, "(#000000)/5.0 (#FFFFFF)/?5.0"},
        {"lr4 k2 W*6",
         {{1, "#E87878", 2}, {1, "#000000", 1}, {2, "#FFFFFF", 3}},
         {},
         true,
         "(#E87878)/2.0 (#000000)1.0 (#FFFFFF)/*3.0"},
        {"XY12", {{0, "#000000", 6}}, {}, true, "(#000000)//?6.0"},
        {"B", {}, {}, true, ""},
        {"...K4 R2...", {{1, "#000000", 2}, {1, "#FF0000", 1}}, {}, false, "...(#000000)2.0 (#FF0000)1.0..."},
        // The letter code has no weft part: a "|" leaves the weft empty.
        {"K4 | R2", {{1, "#000000", 2}, {1, "#FF0000", 1}}, StripeList{}, true, "(#000000)/2.0 (#FF0000)1.0 |"},
        // Threadcount text of the register: case-sensitive letters, "full sett" decides symmetry.
        {"Threadcount:\nK4R8G24\nPallet:\nK=101010BLACK;R=C80000RED;G=006818GREEN;\n",
         {{1, "#101010", 2}, {1, "#C80000", 4}, {1, "#006818", 12}},
         {},
         true,
         "(#101010)/2.0 (#C80000)4.0 (#006818)/12.0"},
        {"Tartan (full sett)\r\nThreadcount:\r\nK4 r2 Y G6\r\nPallet:\r\nK=#101010;G=ABCDEF;G=00FF00\r\n",
         {{1, "#101010", 2}, {0, "#000000", 1}, {1, "#00FF00", 3}},
         {},
         false,
         "...(#101010)2.0 (#000000)?1.0 (#00FF00)3.0..."},
        {"... Threadcount:\nK4\nPallet:\nK=101010\n", {{1, "#101010", 2}}, {}, true, "(#101010)//2.0"},
        {"Threadcount:\nK4R8\n", {{0, "#000000", 2}, {0, "#000000", 4}}, {}, true, "(#000000)/?2.0 (#000000)/?4.0"},
        {"", {}, {}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Palette p;
        p.update_from_code(c.code);
        expect_reading(p, c);
        // The canonical code reads back as the same sett.
        Palette again;
        again.update_from_code(p.palette_code);
        expect_reading(again, c);
    }
}

TEST(ReadingCodesHeadless, TheDefaultReaderWritesTheHostsNamedForm) {
    const std::vector<CodeCase> cases = {
        {"(#101010)/5.0 (#FFFFFF)/?5.0", {{1, "#101010", 5}, {0, "white", 5}}, {}, true, "(#101010)/5.0 (white)/?5.0"},
        {"...(#FF0000)2 (#00FF00)3...", {{1, "red", 2}, {1, "lime", 3}}, {}, false, "...(red)2.0 (lime)3.0..."},
        // Register digits are kept as written, lower case too.
        {"Threadcount:\nK4 DN2\nPallet:\nK=#10a0f0;DN=555a64\n",
         {{1, "#10a0f0", 2}, {1, "#555a64", 1}},
         {},
         true,
         "(#10a0f0)/2.0 (#555a64)/1.0"},
    };
    ASSERT_EQ(color_reader(), &read_named_color);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Palette p;
        p.update_from_code(c.code);
        expect_reading(p, c);
        Palette again;
        again.update_from_code(p.palette_code);
        expect_reading(again, c);
    }
}

TEST(WidthText, ShortestRoundTripInPositionalNotation) {
    const std::vector<std::pair<double, std::string>> cases = {
        {5, "5.0"},
        {2.4, "2.4"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-05, "0.00001"},
        {1.5e-07, "0.00000015"},
        {1e16, "10000000000000000.0"},
        {1.2345e20, "123450000000000000000.0"},
        {0, "0.0"},
    };
    for (const auto& [width, text] : cases) {
        EXPECT_EQ(width_text(width), text);
        // Every width written reads back exactly, also where the number text would use an exponent.
        Palette p;
        p.update_from_code("(#000000)" + text);
        ASSERT_EQ(p.palette_stripes(0).size(), 1u) << text;
        EXPECT_EQ(p.palette_stripes(0)[0].width, width) << text;
    }
}

TEST_F(ToolkitReader, EditingTheSett) {
    Palette p;
    p.update_from_code("K/10 W/?10");
    // With warp and weft equal the weft is the warp's own list.
    p.palette_stripes(1).push_back({1, "#FF0000", 1});
    EXPECT_EQ(p.palette_stripes(0).size(), 3u);

    p.update_symmetry(false);
    EXPECT_EQ(p.palette_code, "...(#000000)5.0 (#FFFFFF)?5.0 (#FF0000)1.0...");

    p.update_from_stripe_sizer({{{1, host::Color(16, 16, 16), 4}, {0, host::Color(255, 255, 255), 0.5}},
                                {{2, host::Color(200, 0, 0), 3}}},
                               true, false);
    EXPECT_EQ(p.palette_code, "(#101010)/4.0 (#FFFFFF)?0.5 | (#C80000)/*3.0");
    EXPECT_FALSE(p.weft_is_warp());
    // Equal rows: the second list is not read.
    p.update_from_stripe_sizer({{{1, host::Color(0, 0, 255), 2}}, {{1, host::Color(0, 255, 0), 9}}});
    EXPECT_EQ(p.palette_code, "(#0000FF)//2.0");
    EXPECT_TRUE(p.weft_is_warp());

    // Bad widths from hand-edited rows are written as 0, never as text that does not read back.
    p.update_from_stripe_sizer({{{1, host::Color(0, 0, 0), -3}, {1, host::Color(0, 0, 0), std::nan("")}}});
    EXPECT_EQ(p.palette_code, "(#000000)/0.0 (#000000)/0.0");
}

TEST_F(ToolkitReader, ApplyingAThreadPaletteTakesTheNearestThreads) {
    const auto threads =
        ThreadPalette::from_text("GIMP Palette\nName: T\n\n\n0 0 0 Black 1\n200 0 0 Red 2\n250 250 250 White 3\n");
    Palette p;
    p.update_from_code("...(#101010)2 (#FF0000)?3 | (#EEEEEE)1...");
    p.apply_palette(threads);
    EXPECT_EQ(p.palette_code, "...(#000000)2.0 (#C80000)?3.0 | (#FAFAFA)1.0...");

    // A palette without threads leaves the colours as they are.
    p.apply_palette(ThreadPalette::from_text("GIMP Palette\nName: Empty\n"));
    EXPECT_EQ(p.palette_code, "...(#000000)2.0 (#C80000)?3.0 | (#FAFAFA)1.0...");
}

TEST(PaletteWidth, BandsOrElseLines) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        StripeList stripes;
        double scale, min_width, expected;
    };
    const std::vector<Case> cases = {
        // Fill spacers leave the band sum; hidden bands count.
        {{{1, "a", 10}, {1, "b", 0.5}, {2, "c", 2}, {0, "d", 3}}, 100, 1, 13},
        // At the minimum a stripe counts as a band.
        {{{1, "a", 1}}, 100, 1, 1},
        {{{1, "a", 4}, {1, "b", 2}}, 50, 1, 3},
        // Without bands: the narrow stripes, hidden ones left out.
        {{{1, "a", 0.5}, {0, "b", 0.5}, {2, "c", 0.25}}, 100, 1, 0.75},
        {{{1, "a", 10}}, 0, 1, 0},
        {{{1, "a", 10}}, -100, 1, 0},
        {{{1, "a", 10}}, nan, 1, 0},
        {{{1, "a", -10}, {1, "b", nan}, {1, "c", std::numeric_limits<double>::infinity()}}, 100, 1, 0},
        {{}, 100, 1, 0},
    };
    for (const auto& c : cases) {
        Palette p("", {c.stripes, {}}, true, false);
        EXPECT_DOUBLE_EQ(p.get_palette_width(c.scale, c.min_width, 0), c.expected) << c.stripes.size();
        EXPECT_EQ(p.get_palette_width(c.scale, c.min_width, 1), 0);
    }
}

TEST(RegisterColours, LookedUpInUpperCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"K", "#000000"},  {"w", "#FFFFFF"}, {"lr", "#E87878"}, {"Dn", "#555a64"},
        {"DO", "#BE7832"}, {"LO", ""},       {"X", ""},         {"", ""},
    };
    for (const auto& [code, color] : cases) EXPECT_EQ(string_to_color(code), color) << code;
}

}  // namespace
}  // namespace korvanell::tartan
