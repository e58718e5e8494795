/*
 * Checks the table that turns a parameter name into its qualified attribute name, and the
 * functions that read lengths: one splits a text into number and unit, the other goes on to
 * pixels. The loops use non-fatal checks that print the input, so a bad row does not hide the rows
 * after it. Refused input is tied to both an exception type and its exact message.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "host/errors.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

// Parameters are looked up by name on every element reading; the lookup must find each
// parameter's own attribute and refuse anything else, including names that sort next to a
// parameter or are already qualified.
TEST(KorvanellAttribs, LookupFindsEveryParameterAndRefusesOtherNames) {
    std::set<std::string_view> seen;
    for (const AttribEntry& e : KORVANELL_ATTRIBS) {
        EXPECT_TRUE(seen.insert(e.name).second) << "listed twice: " << e.name;
        EXPECT_TRUE(KORVANELL_ATTRIBS.contains(e.name)) << e.name;
        EXPECT_EQ(KORVANELL_ATTRIBS.at(e.name), "korvanell:" + std::string(e.name));
    }
    for (const char* name : {"", "a", "zzz", "fill_colour", "fill_", "fill_methods", "Angle", "angle ",
                             "korvanell:angle", "embroider_angle"}) {
        EXPECT_FALSE(KORVANELL_ATTRIBS.contains(name)) << name;
        try {
            KORVANELL_ATTRIBS.at(name);
            ADD_FAILURE() << "found: '" << name << "'";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), std::string("unknown parameter attribute: '") + name + "'");
        }
    }
}

TEST(Units, ParseLengthWithUnits) {
    struct Case {
        const char* text;
        double value;
        const char* unit;
    } cases[] = {
        {"10", 10, "px"}, {" 2.5mm ", 2.5, "mm"}, {"-3in", -3, "in"}, {"+1e2pt", 100, "pt"}, {"7 cm", 7, "cm"},
        {"1pc", 1, "pc"}, {"4px", 4, "px"},       {".5", 0.5, "px"},  {"100%", 100, "%"},
    };
    // A bare number counts as px, and blanks around the text or between number and unit are
    // dropped.
    for (const Case& c : cases) {
        auto [v, u] = parse_length_with_units(c.text);
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        EXPECT_EQ(u, c.unit) << c.text;
    }
}

TEST(Units, ConvertLength) {
    // The expected values rest on 96 px to the inch: 2.54cm and 72pt are each one inch, and 1pc is
    // a sixth of it, 16 px.
    struct Case {
        const char* text;
        double px;
    } cases[] = {
        {"210mm", 210 * 96 / 25.4}, {"1in", 96}, {"2.54cm", 96}, {"72pt", 96}, {"1pc", 16}, {"12", 12},
    };
    for (const Case& c : cases) EXPECT_NEAR(convert_length(c.text), c.px, 1e-9) << c.text;
}

TEST(Units, BadLengthsNameTheText) {
    // A percentage can be split into number and unit but has no pixel size of its own, so the
    // conversion refuses it. 1e999 overflows a double.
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
