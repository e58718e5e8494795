/*
 * Checks the trimming, lowercasing and number parsing helpers. The parsers accept a text only as a
 * whole and answer with an empty optional otherwise; a flag decides whether surrounding blanks are
 * allowed.
 */
#include "tormelay/text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr auto none = std::nullopt;

TEST(PackageText, TrimAndLower) {
    EXPECT_EQ(tormelay::trim(" \t\n\r\f\va b\v "), "a b");
    EXPECT_EQ(tormelay::trim("   "), "");
    // Only ASCII letters are lowered; the two bytes of a UTF-8 letter pass through unchanged.
    EXPECT_EQ(tormelay::lower("AliceBlue \xc3\x84"), "aliceblue \xc3\x84");
}

// Overflow (1e400), hexadecimal and a decimal comma are all refused, not cut short at the first
// odd character.
TEST(PackageText, ParseDoubleReadsTheWholeText) {
    const struct {
        const char* text;
        bool blanks;
        std::optional<double> value;
    } cases[] = {
        {"2.5", false, 2.5},    {"+2.5", false, 2.5},  {"-1e3", false, -1000.0}, {".5", false, 0.5},
        {" 7 ", true, 7.0},     {" 7", false, none},   {"7 ", false, none},      {"", true, none},
        {"1e400", false, none}, {"0x10", false, none}, {"1,5", false, none},     {"++1", false, none},
    };
    for (const auto& c : cases) EXPECT_EQ(tormelay::parse_double(c.text, c.blanks), c.value) << c.text;
    EXPECT_TRUE(std::isinf(*tormelay::parse_double("-Infinity")));
    // NaN never equals itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*tormelay::parse_double(" nan ", true)));
}

TEST(PackageText, ParseWholeReadsTheWholeText) {
    const struct {
        const char* text;
        bool blanks;
        std::optional<long long> value;
    } cases[] = {
        {"42", false, 42},
        {"+42", false, 42},
        {"-7", false, -7},
        {" 3\r\n", true, 3},
        {" 3", false, none},
        {"3.0", true, none},
        {"", false, none},
        {"+", false, none},
        {"9223372036854775807", false, 9223372036854775807LL},
        {"9223372036854775808", false, none},
    };
    for (const auto& c : cases) EXPECT_EQ(tormelay::parse_whole(c.text, c.blanks), c.value) << c.text;
}

}  // namespace
