/*
 * Checks that colour text turns into the expected 8-bit channels, that unreadable text is refused,
 * and that colours turn back into text. Tables of cases feed the parser, and the text is attached
 * to each check so that a failing row can be told.
 */
#include "host/color.h"

#include <gtest/gtest.h>

#include "host/errors.h"

namespace host {
namespace {

// Percentages scale to 255 and round to the nearest: 50% is 127.5 and gives 128.
TEST(ColorParse, AcceptedForms) {
    struct Case {
        const char* text;
        Color color;
    } cases[] = {
        {"#f00", {255, 0, 0}},
        {"#ff0000", {255, 0, 0}},
        {"red", {255, 0, 0}},
        {"RED", {255, 0, 0}},
        {"rgb(255, 0, 0)", {255, 0, 0}},
        {"  #A0b1C2 ", {0xa0, 0xb1, 0xc2}},
        {"#abc", {0xaa, 0xbb, 0xcc}},
        {"LightGoldenrodYellow", {0xfa, 0xfa, 0xd2}},
        {"aliceblue", {0xf0, 0xf8, 0xff}},  // first and last of the keyword table
        {"yellowgreen", {0x9a, 0xcd, 0x32}},
        {"grey", {128, 128, 128}},
        {"RGB(0,128,255)", {0, 128, 255}},
        {"rgb(100%, 50%, 0%)", {255, 128, 0}},
        {"rgb( 300 , -5 , 12.6 )", {255, 0, 13}},  // clamped and rounded
    };
    for (const Case& c : cases) EXPECT_EQ(parse_color(c.text), c.color) << c.text;
}

TEST(ColorParse, UnreadableTextIsReportedNotGuessed) {
    const char* bad[] = {"",           "none",     "#ff00",        "#gg0000",    "#ff00000",
                         "redd",       "rgb(1,2)", "rgb(1,2,3,4)", "rgb(1,2,3",  "rgba(1,2,3,1)",
                         "rgb(a,b,c)", "url(#g)",  "currentColor", "transparent"};
    // Both entry points must agree: one throws where the other returns an empty optional.
    for (const char* text : bad) {
        EXPECT_THROW(parse_color(text), ValueError) << text;
        EXPECT_FALSE(Color::try_parse(text).has_value()) << text;
    }
}

TEST(ColorParse, HexTextRoundTrips) {
    EXPECT_EQ(Color(255, 128, 0).to_hex(), "#ff8000");
    EXPECT_EQ(parse_color(Color(1, 2, 3).to_hex()), Color(1, 2, 3));
    EXPECT_EQ(Color::from_rgb24(0x123456).to_rgb24(), 0x123456u);
    // Where two keywords share a colour one spelling is fixed: aqua, not cyan, and gray, not grey.
    // A colour without a keyword falls back to hex.
    EXPECT_EQ(Color(255, 0, 0).to_named(), "red");
    EXPECT_EQ(Color(0, 255, 255).to_named(), "aqua");
    EXPECT_EQ(Color(128, 128, 128).to_named(), "gray");
    EXPECT_EQ(Color(1, 2, 3).to_named(), "#010203");
}

}  // namespace
}  // namespace host
