/*
 * Pins down the string helpers through tables of inputs and expected results: trimming, ASCII case
 * folding, splitting, replacing, XML and JSON escaping, and UTF-8 encoding and decoding. Splitting
 * into parts, lines and words is checked on bytes and on UTF-32 text, where lines and words also
 * take a caller's own test for the separating characters. The tables lean on the edges, such as
 * empty text, empty separators and broken UTF-8, since callers depend on the exact result there.
 * Non-ASCII text is spelled as byte escapes where the bytes themselves matter.
 */
#include "toolkit/text.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The no-break space, bytes C2 A0, is no blank here and stays at the front of its text, whereas
// vertical tab and form feed are taken off.
TEST(Text, TrimTakesOnlyBlanksAtTheEnds) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"", ""},   {" \t\n\r\f\v", ""},        {"  a b  ", "a b"},           {"\va\v", "a"},
        {"x", "x"}, {"\xc2\xa0x", "\xc2\xa0x"}, {" \t\n\r\f\va b\v ", "a b"}, {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::trim(c.text), c.trimmed) << c.text;
}

// Bytes C3 84 and C3 A4 are the capital and small forms of one letter. Folding leaves them alone,
// so they compare as different.
TEST(Text, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(toolkit::lower("MiXeD 12 \xc3\x84"), "mixed 12 \xc3\x84");
    EXPECT_EQ(toolkit::lower("AliceBlue \xc3\x84"), "aliceblue \xc3\x84");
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
    // Splitting gives at least one part: empty text yields one empty part, and an empty separator
    // yields the whole text. A separator at the end adds an empty part, so "a,,b," has four.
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
    using Parts32 = std::vector<std::u32string_view>;
    EXPECT_EQ(toolkit::split(U"a\n\nb\n", U"\n"), (Parts32{U"a", U"", U"b", U""}));
    EXPECT_EQ(toolkit::split(U"", U"\n"), Parts32{U""});
}

TEST(Text, SplitLinesTakesEachBreakOnce) {
    using Lines = std::vector<std::string_view>;
    // Unlike split, a final break opens no further line and empty text has no lines. "\n\r" is two
    // breaks, since just the order CR LF counts as one, and a vertical tab does not break a line.
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},           {"a", {"a"}},           {"a\n", {"a"}},     {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
        {"\n\r", {"", ""}}, {"a\n\r\n", {"a", ""}}, {"a\vb", {"a\vb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::split_lines(c.text), c.lines) << c.text;
    // Other breaks as the caller names them; CR LF still one.
    const auto unicode_break = [](char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028; };
    EXPECT_EQ(toolkit::split_lines(std::u32string_view(U"a\u2028b\r\nc"), unicode_break),
              (std::vector<std::u32string_view>{U"a", U"b", U"c"}));
}

// In "abab" the first "ab" becomes "b", and that "b" is not joined with what follows, giving "bb".
// Replacing "a" by "aa" would never end if the result were searched again. An empty search text
// changes nothing.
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
    // The apostrophe stays as it is, so the result fits attribute values in double quotes but not
    // ones in single quotes.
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
        // The leading "x" shows that the bytes are appended to what the string already holds. A
        // surrogate and a number above 10FFFF both give U+FFFD, encoded as EF BF BD.
        std::string out = "x";
        toolkit::append_utf8(out, c);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Text, NextUtf8TakesWellFormedSequencesOnly) {
    const struct {
        std::string text;
        std::optional<char32_t> character;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA4", 0xE4, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\x80", std::nullopt, 0},          // overlong
        {"\xE0\x80\x80", std::nullopt, 0},      // overlong
        {"\xF0\x80\x80\x80", std::nullopt, 0},  // overlong
        {"\xED\xA0\x80", std::nullopt, 0},      // surrogate
        {"\xF4\x90\x80\x80", std::nullopt, 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", std::nullopt, 0},
        {"\xC3", std::nullopt, 0},  // cut short
        {"\xC3x", std::nullopt, 0},
        {"\x80", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The position moves past a well-formed sequence and stays put on a bad one, so a caller
        // that loops must step on by itself after a failure.
        std::size_t at = 0;
        EXPECT_EQ(toolkit::next_utf8(c.text, at), c.character) << c.text;
        EXPECT_EQ(at, c.length) << c.text;
        // Each table text is at most one character long, so it is valid as a whole exactly when
        // one decoded character covers all its bytes.
        EXPECT_EQ(toolkit::valid_utf8(c.text), c.character && c.length == c.text.size()) << c.text;
    }
    EXPECT_TRUE(toolkit::valid_utf8(""));
}

TEST(Text, JsonStringsEscapeByStyle) {
    const struct {
        std::string text;
        toolkit::JsonStringStyle style;
        std::optional<std::string> literal;
    } cases[] = {
        {"a\"\\/\n\r\t\b\f\x01\x1f", {}, R"("a\"\\/\n\r\t\b\f\u0001\u001f")"},
        {"\x7f", {}, "\"\x7f\""},
        {"\x7f", {.escape_delete = true}, R"("\u007f")"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", {}, R"("\u00e4\u20ac\ud83d\ude00")"},
        {"\xC3\xA4\xF0\x9F\x98\x80", {.ascii = false}, "\"\xC3\xA4\xF0\x9F\x98\x80\""},
        {"a\xFF", {}, std::nullopt},
        {"a\xC3", {.ascii = false}, std::nullopt},
        {"a\xFF\xC3\xA4\xE2\x82", {.latin1 = true}, R"("a\u00ff\u00e4\u00e2\u0082")"},
    };
    for (const auto& c : cases) {
        std::string out;
        const bool written = toolkit::append_json_string(out, c.text, c.style);
        EXPECT_EQ(written, c.literal.has_value()) << c.text;
        // After a refusal the contents of out are left open; callers should rely on the returned
        // flag.
        if (c.literal) {
            EXPECT_EQ(out, *c.literal) << c.text;
        }
    }
}

TEST(Text, WordsLieBetweenBlanks) {
    using Words = std::vector<std::string_view>;
    EXPECT_EQ(toolkit::words("  a bc\t\n\vd \f"), (Words{"a", "bc", "d"}));
    EXPECT_EQ(toolkit::words("one"), (Words{"one"}));
    EXPECT_EQ(toolkit::words(" \r\n "), Words{});
    const auto space_or_nbsp = [](char32_t c) { return c == U' ' || c == 0xA0; };
    EXPECT_EQ(toolkit::words(std::u32string_view(U"\u00a0a  b\u00a0"), space_or_nbsp),
              (std::vector<std::u32string_view>{U"a", U"b"}));
    // The literal is split because a hex escape takes every hex digit that follows, and "\xa0b"
    // would swallow the letter b.
    EXPECT_EQ(toolkit::words("a\xc2\xa0"
                             "b"),
              (Words{"a\xc2\xa0"
                     "b"}));
}
