#include "toolkit/parse.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using toolkit::kLenientSyntax;
using toolkit::NumberSyntax;
using toolkit::parse_integer;
using toolkit::parse_number;

constexpr auto none = std::nullopt;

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

TEST(ParseNumber, EachLeniencyIsAnOption) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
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
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number(c.text, c.syntax), c.value) << c.text;
    EXPECT_TRUE(std::isnan(*parse_number(" nan ", kLenientSyntax)));
    EXPECT_TRUE(std::signbit(*parse_number("-NaN", kLenientSyntax)));
    EXPECT_TRUE(std::signbit(*parse_number("-1e-400", kLenientSyntax)));
}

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
        ASSERT_EQ(scanned.has_value(), c.value.has_value()) << c.text;
        if (!scanned) continue;
        EXPECT_EQ(scanned->value, *c.value) << c.text;
        EXPECT_EQ(scanned->length, c.length) << c.text;
    }
    const auto huge = toolkit::scan_number("1e400 ", {.out_of_range = true});
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(huge->value));
    EXPECT_EQ(huge->length, 5u);
}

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
    };
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text, c.syntax), c.value) << c.text;
}

}  // namespace
