/*
 * Checks small independent helpers: the DotDict wrapper around ordered JSON, the text form of
 * options, number and truth parsing, suffix removal, random removal from a list, the zero test and
 * the page colour. Helpers with many edge cases run through tables whose rows pair an input with
 * its expected result.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/utils/dotdict.h"
#include "lib/utils/list.h"
#include "lib/utils/param.h"
#include "lib/utils/string.h"

using json = nlohmann::ordered_json;
using namespace korvanell;

TEST(DotDict, MissingAttributeIsStoredAsEmptyObject) {
    DotDict d;
    // get returns a reference to the stored value and inserts an empty object when the name is
    // absent. That is why attr can be applied to the result below and its assignment ends up
    // inside d.
    json& missing = d.get("settings");
    EXPECT_TRUE(missing.is_object());
    EXPECT_TRUE(missing.empty());
    EXPECT_TRUE(d.contains("settings"));
    // Nested reads create each level.
    DotDict::attr(d.get("a"), "b") = 3;
    EXPECT_EQ(d.data()["a"]["b"], 3);
}

TEST(DotDict, ReservedNamesAreRefused) {
    // The key does exist in the data, yet a name with a leading underscore is refused on reading.
    // Anything but a JSON object is refused at construction.
    DotDict d(json{{"_x", 1}});
    EXPECT_THROW(d.get("_x"), AttributeError);
    EXPECT_THROW(DotDict::attr(d.data(), "_private"), AttributeError);
    EXPECT_THROW((void)DotDict(json::array()), std::invalid_argument);
}

TEST(DotDict, TextFormShowsNestedObjectsAsDotDict) {
    DotDict d(json::parse(R"({"a": {"b": 1.0}, "l": [{"c": true}], "s": "it's", "n": null})"));
    // The text follows Python's notation: True, None, and double quotes around a string holding an
    // apostrophe. An object inside a list is shown as a plain dictionary, not as a DotDict.
    EXPECT_EQ(d.to_string(), R"(DotDict({'a': DotDict({'b': 1.0}), 'l': [{'c': True}], 's': "it's", 'n': None}))");
}

TEST(DotDict, UpdateReplacesInPlaceAndEraseRemoves) {
    DotDict d(json::parse(R"({"a": {"b": 1}, "c": 3})"));
    d.update(json{{"a", 2}, {"z", 4}});
    // A replaced key keeps its place and a new one goes to the end, so a stays before c.
    EXPECT_EQ(d.data().dump(), R"({"a":2,"c":3,"z":4})");
    d.erase("a");
    EXPECT_FALSE(d.contains("a"));
    EXPECT_EQ(d.data().dump(), R"({"c":3,"z":4})");
}

TEST(ParamOption, TextForm) {
    EXPECT_EQ((ParamOption{"zigzag", "Zig-zag", std::nullopt}).to_string(), "ParamOption(zigzag, Zig-zag, None)");
}

// Pieces that are not complete decimal numbers are dropped silently, among them hexadecimal, digit
// separators, an unfinished exponent and a double sign. Forms such as "+.5", "7." and "inf" count
// as numbers.
TEST(StringToFloats, KeepsOnlyNumbers) {
    struct Case {
        std::string text, delimiter;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"1,a, 2.5", ",", {1.0, 2.5}},
        {" -3e2 ; +.5;7.;x;", ";", {-300.0, 0.5, 7.0}},
        {"", ",", {}},
        {"0x10,1_0,1e,--1,.", ",", {}},
        {"inf, 4", ",", {INFINITY, 4.0}},
    };
    for (const auto& c : cases) EXPECT_EQ(string_to_floats(c.text, c.delimiter), c.expected) << c.text;
}

TEST(RemoveSuffix, OnlyAtTheEnd) {
    EXPECT_EQ(remove_suffix("font.json.xz", ".xz"), "font.json");
    EXPECT_EQ(remove_suffix("font.xz.json", ".xz"), "font.xz.json");
    // A suffix longer than the text must leave it unchanged.
    EXPECT_EQ(remove_suffix("xz", "axz"), "xz");
}

TEST(IsTrueText, OnlyTheYesWordsInAnyCase) {
    for (const char* yes : {"yes", "Y", "TRUE", "t", "1", "True"}) EXPECT_TRUE(is_true_text(yes)) << yes;
    // Blanks are not trimmed, so " yes" and "yes " are no match.
    for (const char* no : {"", "no", "0", "false", "on", " yes", "yes ", "11", "tru"})
        EXPECT_FALSE(is_true_text(no)) << no;
}

TEST(PopRandom, IndexRoundsHalfToEvenAndLastItemFillsTheGap) {
    struct Case {
        double u;
        std::string taken;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {0.5, "c", {"a", "b", "d"}},  // 1.5 rounds to 2
        {0.1, "a", {"d", "b", "c"}},
        {1.0 / 6.0, "a", {"d", "b", "c"}},  // 0.5 rounds to 0
        {0.99, "d", {"a", "b", "c"}},
    };
    // The index is u times the last index, 3 here, rounded: 0.99 gives 2.97 and so 3, item d. The
    // last item then moves into the gap, so taking a from a, b, c, d leaves d, b, c; the order is
    // not kept.
    for (const auto& c : cases) {
        std::vector<std::string> list{"a", "b", "c", "d"};
        EXPECT_EQ(poprandom<std::string>(list, [&] { return c.u; }), c.taken) << c.u;
        EXPECT_EQ(list, c.left) << c.u;
    }
    std::vector<int> one{7};
    // Called without a generator, the choice is random, but a single item leaves just one possible
    // result.
    EXPECT_EQ(poprandom(one), 7);
    EXPECT_TRUE(one.empty());
    EXPECT_THROW(poprandom(one), std::out_of_range);
}

TEST(IsAllZeroes, Sequences) {
    EXPECT_TRUE(is_all_zeroes(std::vector<int>{}));
    // Negative zero compares equal to zero, and an empty sequence counts as all zeroes.
    EXPECT_TRUE(is_all_zeroes(std::vector<double>{0.0, -0.0}));
    EXPECT_FALSE(is_all_zeroes(std::vector<int>{0, 1}));
}

#include "lib/utils/svg_data.h"

TEST(PageColor, FromTheNamedViewOrTheDefault) {
    const auto with = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd">)"
        R"(<sodipodi:namedview pagecolor="#505050"/></svg>)");
    EXPECT_EQ(get_pagecolor(with->namedview(false)), "#505050");
    const auto without = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd">)"
        R"(<sodipodi:namedview/></svg>)");
    EXPECT_EQ(get_pagecolor(without->namedview(false), "black"), "black");
    // An empty node is accepted and gives the default, white.
    EXPECT_EQ(get_pagecolor(host::Node()), "white");
}
