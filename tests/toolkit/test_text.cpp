#include "toolkit/text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimTakesOnlyBlanksAtTheEnds) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""}, {" \t\n\r\f\v", ""}, {"  a b  ", "a b"}, {"\va\v", "a"}, {"x", "x"}, {"\xc2\xa0x", "\xc2\xa0x"},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::trim(c.text), c.trimmed) << c.text;
}

TEST(Text, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(toolkit::lower("MiXeD 12 \xc3\x84"), "mixed 12 \xc3\x84");
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true}, {"Px", "pX", true}, {"px", "pxx", false}, {"\xc3\x84", "\xc3\xa4", false}, {"a", "b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::iequals(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_TRUE(toolkit::istarts_with("URL(#a)", "url("));
    EXPECT_FALSE(toolkit::istarts_with("ur", "url("));
}

TEST(Text, SplitKeepsEmptyParts) {
    using Parts = std::vector<std::string_view>;
    const struct {
        const char* text;
        const char* separator;
        Parts parts;
    } cases[] = {
        {"a,b", ",", {"a", "b"}}, {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {""}},          {"a::b", "::", {"a", "b"}},
        {"a,b", "", {"a,b"}},     {"abc", ";", {"abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::split(c.text, c.separator), c.parts) << c.text;
}

TEST(Text, ReplaceAllNeverRescansReplacedText) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"}, {"aaa", "a", "aa", "aaaaaa"}, {"%s and %s", "%s", "", " and "},
        {"abc", "", "x", "abc"},      {"abab", "ab", "b", "bb"},    {"xx", "x", "xx", "xxxx"},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::replace_all(c.text, c.from, c.to), c.result) << c.text;
}

}  // namespace

TEST(Text, XmlEscapingCoversMarkupAndQuotesAndKeepsTheRest) {
    EXPECT_EQ(toolkit::xml_escaped(R"(a<b & "c">)"), "a&lt;b &amp; &quot;c&quot;&gt;");
    EXPECT_EQ(toolkit::xml_escaped("it's été"), "it's été");
    EXPECT_EQ(toolkit::xml_escaped(""), "");
}

TEST(Text, Utf8OfEveryLengthAndNoCharacterAsReplacement) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [c, bytes] : cases) {
        std::string out = "x";
        toolkit::append_utf8(out, c);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<unsigned>(c);
    }
}
