/*
 * Checks the reading of numbers from text in two ways: the parse functions accept a text only as a
 * whole, the scan functions take a number from its front and report how many characters it used. A
 * NumberSyntax value chooses what is tolerated, such as blanks, words like "inf" or values out of
 * range. The tables pair each text with the expected value, or with none where it is refused. NaN
 * and the sign of zero are checked apart, since == cannot confirm either.
 */
#include "toolkit/parse.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using toolkit::kLenientSyntax;
using toolkit::NumberSyntax;
using toolkit::parse_integer;
using toolkit::parse_number;

// Converts to an empty optional of either value type, so the double and integer tables share it.
constexpr auto none = std::nullopt;

// A subnormal such as 4e-320 is still a value and is accepted, but 1e-400 would vanish to zero and
// is refused, just as 1e400 is for being too large.
TEST(ParseNumber, StrictByDefault) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"3", 3.0},    {"-2.5e3", -2500.0}, {".5", 0.5},     {"5.", 5.0},      {"+1E-2", 0.01},
        {"-0", -0.0},  {"4e-320", 4e-320},  {"", none},      {" 1", none},     {"1 ", none},
        {"1e", none},  {"1e+", none},       {".", none},     {"-", none},      {"+-1", none},
        {"--1", none}, {"0x10", none},      {"1.5.5", none}, {"1_000", none},  {"inf", none},
        {"nan", none}, {"abc", none},       {"1e400", none}, {"1e-400", none}, {"1,5", none},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

// One leniency does not bring another: " inf" is refused with words alone because of its blank. A
// digit separator must stand between two digits, so "1_000.5" is read while "1__0", "1_.5" and
// "1._5" are not.
TEST(ParseNumber, EachLeniencyIsAnOption) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        // Options left out of the braces keep their defaults; the plus sign is accepted by default
        // and has to be switched off.
        NumberSyntax syntax;
        std::optional<double> value;
    } cases[] = {
        {" \t-2.5\n", {.blanks = true}, -2.5},
        {"\v1\f", {.blanks = true}, 1.0},
        {"   ", {.blanks = true}, none},
        {"-Infinity", {.words = true}, -inf},
        {"INF", {.words = true}, inf},
        {"+inf", {.words = true}, inf},
        {"infinit", {.words = true}, none},
        {" inf", {.words = true}, none},
        {"1_000.5", {.digit_separators = true}, 1000.5},
        {"1e1_0", {.digit_separators = true}, 1e10},
        {"_1", {.digit_separators = true}, none},
        {"1_", {.digit_separators = true}, none},
        {"1__0", {.digit_separators = true}, none},
        {"1_.5", {.digit_separators = true}, none},
        {"1._5", {.digit_separators = true}, none},
        {"-1e400", {.out_of_range = true}, -inf},
        {"1e-400", {.out_of_range = true}, 0.0},
        {" -2.5e3 ", kLenientSyntax, -2500.0},
        {" 1_0 ", kLenientSyntax, 10.0},
        {"0x10", kLenientSyntax, none},
        {"1e", kLenientSyntax, none},
        {"+1", {.plus_sign = false}, none},
        {"-1e+2", {.plus_sign = false}, -100.0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text, c.syntax), c.value) << c.text;
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*parse_number(" nan ", kLenientSyntax)));
    // Switching the plus sign off applies to words as well as to digits.
    EXPECT_FALSE(parse_number("+nan", {.words = true, .plus_sign = false}));
    EXPECT_TRUE(std::signbit(*parse_number("-NaN", kLenientSyntax)));
    // A negative number too small to hold becomes -0.0, which the comparison in the table would
    // not tell from 0.0.
    EXPECT_TRUE(std::signbit(*parse_number("-1e-400", kLenientSyntax)));
}

// Overflow or underflow follows from the size of the whole number, not from the written exponent
// alone: "0.01e400" is 1e398 and becomes infinity, while "1000e-330" is 1e-327 and becomes zero.
// Leading zeros add nothing, and an exponent too long for an integer type still saturates by its
// sign.
TEST(ParseNumber, OutOfRangeSaturatesByTheDecimalExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string many_zeros(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"1" + many_zeros, inf},
        {"-1" + many_zeros + ".5", -inf},
        {"0." + many_zeros + "1", 0.0},
        {"0.01e400", inf},
        {"1000e-330", 0.0},
        {"-" + many_zeros + "1e-330", -0.0},
        {"1e99999999999999999999999", inf},
        {"9e-99999999999999999999999", 0.0},
    };
    for (const auto& c : cases) {
        const auto value = parse_number(c.text, {.out_of_range = true});
        // Stops the test on a missing value, because the checks below dereference it.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
        EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.text;
        // The same texts are refused when saturating is not asked for.
        EXPECT_FALSE(parse_number(c.text)) << c.text;
    }
}

// The file package reads the numbers of its text formats and settings with words, and with
// blanks around them where a format allows them.
TEST(ParseNumber, TheWholeTextWithWords) {
    const struct {
        const char* text;
        bool blanks;
        std::optional<double> value;
    } cases[] = {
        {"2.5", false, 2.5},    {"+2.5", false, 2.5},  {"-1e3", false, -1000.0}, {".5", false, 0.5},
        {" 7 ", true, 7.0},     {" 7", false, none},   {"7 ", false, none},      {"", true, none},
        {"1e400", false, none}, {"0x10", false, none}, {"1,5", false, none},     {"++1", false, none},
    };
    // Words are accepted in every row and just the blanks vary, so " 7 " is read with them and "
    // 7" is refused without. An empty text stays refused even with blanks allowed.
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text, {.blanks = c.blanks, .words = true}), c.value) << c.text;
    EXPECT_TRUE(std::isinf(*parse_number("-Infinity", {.words = true})));
    EXPECT_TRUE(std::isnan(*parse_number(" nan ", {.blanks = true, .words = true})));
}

// An exponent is taken only if digits follow it: "5em" gives 5 and leaves "em", while "5e2em"
// gives 500 from three characters. A number out of range is refused outright, so "1e400" does not
// fall back to the shorter "1".
TEST(ScanNumber, TakesTheLongestNumberInFront) {
    const struct {
        const char* text;
        std::optional<double> value;
        std::size_t length;
    } cases[] = {
        {"12.5mm", 12.5, 4}, {"5em", 5.0, 1}, {"5e2em", 500.0, 3}, {"-.5,3", -0.5, 3}, {"+1e+2x", 100.0, 5},
        {"1.2.3", 1.2, 3},   {"0x5", 0.0, 1}, {"1e", 1.0, 1},      {"1e400", none, 0}, {"inf", none, 0},
        {" 1", none, 0},     {"", none, 0},   {"-", none, 0},      {".e1", none, 0},
    };
    for (const auto& c : cases) {
        const auto scanned = toolkit::scan_number(c.text);
        // Both must be present or both absent, so after the skip below the two values can be
        // dereferenced.
        ASSERT_EQ(scanned.has_value(), c.value.has_value()) << c.text;
        if (!scanned) continue;
        EXPECT_EQ(scanned->value, *c.value) << c.text;
        EXPECT_EQ(scanned->length, c.length) << c.text;
    }
    const auto huge = toolkit::scan_number("1e400 ", {.out_of_range = true});
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(huge->value));
    // The exponent counts as used although the value overflowed; the trailing blank does not.
    EXPECT_EQ(huge->length, 5u);
}

// Blanks in front count towards the length and those behind do not: " \t12mm" uses four
// characters, "12 " two. The longest matching word wins, so "infinite" yields "inf" and leaves
// "inite". Scanning stops at a digit separator even when that option is on.
TEST(ScanNumber, BlanksWordsAndSignAreOptions) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        NumberSyntax syntax;
        std::optional<double> value;
        std::size_t length;
    } cases[] = {
        {" \t12mm", {.blanks = true}, 12.0, 4},
        {"12 ", {.blanks = true}, 12.0, 2},
        {"  ", {.blanks = true}, none, 0},
        {"-Infinity!", {.words = true}, -inf, 9},
        {"infinite", {.words = true}, inf, 3},
        {" INF", {.blanks = true, .words = true}, inf, 4},
        {"in", {.words = true}, none, 0},
        {"+5", {.plus_sign = false}, none, 0},
        {"+inf", {.words = true, .plus_sign = false}, none, 0},
        {"1_0", {.digit_separators = true}, 1.0, 1},
    };
    for (const auto& c : cases) {
        const auto scanned = toolkit::scan_number(c.text, c.syntax);
        ASSERT_EQ(scanned.has_value(), c.value.has_value()) << c.text;
        if (!scanned) continue;
        EXPECT_EQ(scanned->value, *c.value) << c.text;
        EXPECT_EQ(scanned->length, c.length) << c.text;
    }
    const auto nan = toolkit::scan_number("-nan(1)", {.words = true});
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->value) && std::signbit(nan->value));
    // The word ends before the parenthesis, so the sign and three letters are used.
    EXPECT_EQ(nan->length, 4u);
}

// The range is lopsided: 9223372036854775808 is refused, yet its negative fits. The same holds in
// hexadecimal, where 8000000000000000 is refused and does not wrap to a negative number.
// Saturating clamps numbers that are too large but does not rescue text that is no number, such as
// "x1". Hexadecimal digits come without a prefix: "-1_a" is -(16 + 10) = -26, and "0x1A" is
// refused.
TEST(ParseInteger, SignDigitsAndRange) {
    const struct {
        const char* text;
        NumberSyntax syntax;
        std::optional<long long> value;
    } cases[] = {
        {"42", {}, 42},
        {"-7", {}, -7},
        {" -7 ", {}, none},
        {" -7 ", kLenientSyntax, -7},
        {"+1_000", kLenientSyntax, 1000},
        {"1_000", {}, none},
        {"3.0", kLenientSyntax, none},
        {"1e3", kLenientSyntax, none},
        {"", kLenientSyntax, none},
        {"-", kLenientSyntax, none},
        {"-_1", kLenientSyntax, none},
        {"9223372036854775807", {}, 9223372036854775807LL},
        {"9223372036854775808", {}, none},
        {"-9223372036854775808", {}, std::numeric_limits<long long>::min()},
        {"-9223372036854775809", {}, none},
        {"99999999999999999999999", {}, none},
        {"99999999999999999999999", {.saturate = true}, std::numeric_limits<long long>::max()},
        {"-9223372036854775809", {.saturate = true}, std::numeric_limits<long long>::min()},
        {"-12", {.saturate = true}, -12},
        {"x1", {.saturate = true}, none},
        {"+5", {.plus_sign = false}, none},
        {"-5", {.plus_sign = false}, -5},
        {"fF", {.hexadecimal = true}, 255},
        {"-1_a", {.digit_separators = true, .hexadecimal = true}, -26},
        {"0x1A", {.hexadecimal = true}, none},
        {"1g", {.hexadecimal = true}, none},
        {"8000000000000000", {.hexadecimal = true}, none},
        {"-8000000000000000", {.hexadecimal = true}, std::numeric_limits<long long>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text, c.syntax), c.value) << c.text;
}

// A sign inside the text ends the number, so "00-100" gives 0 from two characters and leaves
// "-100" for a next scan. Too many digits give nothing by default; with saturating, all 20 digits
// are used up and the largest value is returned.
TEST(ScanInteger, TakesTheLongestWholeNumberInFront) {
    const struct {
        const char* text;
        NumberSyntax syntax;
        std::optional<long long> value;
        std::size_t length;
    } cases[] = {
        {"12px", {}, 12, 2},
        {"-05", {}, -5, 3},
        {"1.5", {}, 1, 1},
        {" 7", {}, none, 0},
        {" \t7 ", {.blanks = true}, 7, 3},
        {"+7", {.plus_sign = false}, none, 0},
        {"-", {}, none, 0},
        {"x", {}, none, 0},
        {"00-100", {.hexadecimal = true}, 0, 2},
        {"-1FF00", {.hexadecimal = true}, -0x1FF00, 6},
        {"12C00FFz", {.hexadecimal = true}, 0x12C00FF, 7},
        {"1_0", {.digit_separators = true}, 1, 1},
        {"99999999999999999999x", {}, none, 0},
        {"99999999999999999999x", {.saturate = true}, std::numeric_limits<long long>::max(), 20},
    };
    for (const auto& c : cases) {
        const auto scanned = toolkit::scan_integer(c.text, c.syntax);
        ASSERT_EQ(scanned.has_value(), c.value.has_value()) << c.text;
        if (!scanned) continue;
        EXPECT_EQ(scanned->value, *c.value) << c.text;
        EXPECT_EQ(scanned->length, c.length) << c.text;
    }
}

// Carriage returns and line feeds count as blanks, so a number with its line ending can be read
// whole. A fraction is refused even when it is zero, as in "3.0".
TEST(ParseInteger, TheWholeTextWithOrWithoutBlanks) {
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
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text, {.blanks = c.blanks}), c.value) << c.text;
}

}  // namespace
