#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/errors.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

TEST(Tags, EmbroiderableTagsInOrder) {
    EXPECT_EQ(EMBROIDERABLE_TAGS, (std::array<std::string_view, 7>{"svg:path", "svg:line", "svg:polyline",
                                                                   "svg:polygon", "svg:rect", "svg:ellipse",
                                                                   "svg:circle"}));
    EXPECT_TRUE(tag_in("svg:image", NOT_EMBROIDERABLE_TAGS));
    EXPECT_FALSE(tag_in("svg:g", EMBROIDERABLE_TAGS));
}

TEST(KorvanellAttribs, OrderNamesAndLookup) {
    ASSERT_EQ(KORVANELL_ATTRIBS.size(), 136u);
    EXPECT_EQ(KORVANELL_ATTRIBS.begin()->name, "min_stitch_length_mm");
    EXPECT_EQ((KORVANELL_ATTRIBS.begin() + 17)->name, "fill_method");
    EXPECT_EQ((KORVANELL_ATTRIBS.end() - 1)->name, "pattern_offset");
    EXPECT_EQ((KORVANELL_ATTRIBS.end() - 3)->name, "sew_stack");

    std::set<std::string_view> seen;
    for (const AttribEntry& e : KORVANELL_ATTRIBS) {
        EXPECT_TRUE(seen.insert(e.name).second) << e.name;
        EXPECT_EQ(e.qualified, "korvanell:" + std::string(e.name));
        // Every name is found by lookup, and it finds its own entry.
        EXPECT_EQ(KORVANELL_ATTRIBS.at(e.name), e.qualified);
    }
    EXPECT_EQ(KORVANELL_ATTRIBS["satin_column"], "korvanell:satin_column");
    EXPECT_FALSE(KORVANELL_ATTRIBS.contains("fill_colour"));
    EXPECT_THROW(KORVANELL_ATTRIBS.at("fill_colour"), std::out_of_range);
    EXPECT_THROW(KORVANELL_ATTRIBS.at(""), std::out_of_range);
    static_assert(KORVANELL_ATTRIBS.contains("random_seed"));
}

TEST(Units, ParseLengthWithUnits) {
    struct Case {
        const char* text;
        double value;
        const char* unit;
    } cases[] = {
        {"10", 10, "px"},    {" 2.5mm ", 2.5, "mm"}, {"-3in", -3, "in"},   {"+1e2pt", 100, "pt"},
        {"7 cm", 7, "cm"},   {"1pc", 1, "pc"},       {"4px", 4, "px"},     {".5", 0.5, "px"},
        {"100%", 100, "%"},
    };
    for (const Case& c : cases) {
        auto [v, u] = parse_length_with_units(c.text);
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        EXPECT_EQ(u, c.unit) << c.text;
    }
}

TEST(Units, ConvertLength) {
    EXPECT_DOUBLE_EQ(PIXELS_PER_MM, 96 / 25.4);
    struct Case {
        const char* text;
        double px;
    } cases[] = {
        {"210mm", 210 * 96 / 25.4}, {"1in", 96}, {"2.54cm", 96}, {"72pt", 96}, {"1pc", 16}, {"12", 12},
    };
    for (const Case& c : cases) EXPECT_NEAR(convert_length(c.text), c.px, 1e-9) << c.text;
}

TEST(Units, BadLengthsNameTheText) {
    for (const char* text : {"10em", "", "mm", "abc", "1..2mm", "--1", "inf", "nan", "1e999", "5 5", "100%"}) {
        try {
            convert_length(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const host::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("parseLengthWithUnits: unknown unit ") + text);
        }
    }
}

}  // namespace
}  // namespace korvanell
