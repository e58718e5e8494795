/*
 * Holds the number helpers to the results Python gives for the same input: float to text, fixed
 * decimals, rounding and text to number. Tables of literal inputs and expected results run through
 * a loop. Values that equality cannot judge, such as NaN or the sign of zero, are checked apart.
 */
#include "host/pytext.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Digits are the fewest that read back as the same double, so 0.1 + 0.2 needs seventeen. Notation
// changes between 1e15, written out in full, and 1e16, and below 0.0001.
TEST(PyRepr, MatchesFloatRepr) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},         {0.1, "0.1"},           {1e-05, "1e-05"},
        {1e16, "1e+16"},      {-0.0, "-0.0"},         {0.0, "0.0"},
        {inf, "inf"},         {-inf, "-inf"},         {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},                 {123456789012345678.0, "1.2345678901234568e+17"},
        {0.1 + 0.2, "0.30000000000000004"},           {-2.5, "-2.5"},
        {1.5e-07, "1.5e-07"}, {1e100, "1e+100"},      {5e-324, "5e-324"},
        {3.7795275590551185, "3.7795275590551185"},   {100.0, "100.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::py_repr(c.value), c.text) << c.text;
    EXPECT_EQ(host::py_repr(std::nan("")), "nan");
    EXPECT_EQ(host::py_str(2.0), "2.0");
}

// -1.25 is exact in binary, so one decimal is a true tie and goes to the even -1.2.
TEST(PyFormatFixed, RoundsTheExactBinaryValue) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.675, 2, "2.67"},  // 2.675 is slightly below in binary
        {0.125, 2, "0.12"},  // exact tie goes to even
        {0.375, 2, "0.38"},  {1.0, 6, "1.000000"}, {-0.0, 1, "-0.0"},
        {1e20, 1, "100000000000000000000.0"},      {2.5, 0, "2"},
        {-1.25, 1, "-1.2"},  {3.14159, 3, "3.142"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::py_format_fixed(c.value, c.decimals), c.text) << c.text;
    EXPECT_EQ(host::py_format_fixed(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(host::py_format_fixed(std::nan(""), 2), "nan");
}

// Negative ndigits round left of the point: 1250.0 at -2 lies midway between 1200 and 1300 and
// goes to the even hundred, 1200, while 1350.0 goes to 1400.
TEST(PyRound, HalfToEvenOnTheDecimalValue) {
    const struct {
        double value;
        int ndigits;
        double expected;
    } cases[] = {
        {2.675, 2, 2.67}, {0.5, 0, 0.0},    {1.5, 0, 2.0},       {2.5, 0, 2.0},
        {-2.5, 0, -2.0},  {0.125, 2, 0.12}, {1.23456, 3, 1.235}, {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0}, {-1234.0, -1, -1230.0}, {7.0, 400, 7.0}, {3.7795275590551185, 6, 3.779528},
    };
    for (const auto& c : cases) EXPECT_EQ(host::py_round(c.value, c.ndigits), c.expected) << c.value;
    // -0.0 equals 0.0, so only the sign bit shows that the sign survived.
    EXPECT_TRUE(std::signbit(host::py_round(-0.001, 2)));
    EXPECT_TRUE(std::isinf(host::py_round(std::numeric_limits<double>::infinity(), 2)));

    const struct {
        double value, expected;
    } whole[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0.0}, {-1.5, -2}, {2.4999, 2}, {7.6, 8}};
    for (const auto& c : whole) EXPECT_EQ(host::py_round(c.value), c.expected) << c.value;
}

}  // namespace

namespace {

// An underscore must stand between two digits, and blanks around the number are accepted.
TEST(PyParse, FloatAndIntLikeTheRuntime) {
    const struct {
        const char* text;
        std::optional<double> value;
    } floats[] = {
        {"3", 3.0},        {" -2.5e3 ", -2500.0}, {"1_000.5", 1000.5}, {".5", 0.5},     {"5.", 5.0},
        {"+1E-2", 0.01},   {"", std::nullopt},    {"1e", std::nullopt}, {"_1", std::nullopt},
        {"1_", std::nullopt}, {"1__0", std::nullopt}, {"0x10", std::nullopt}, {"1.5.5", std::nullopt},
        {"--1", std::nullopt}, {"abc", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& c : floats) EXPECT_EQ(host::py_parse_float(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(*host::py_parse_float("-Infinity")));
    EXPECT_TRUE(std::isinf(*host::py_parse_float("INF")));
    // NaN differs from itself, so an equality check on the optional would fail.
    EXPECT_TRUE(std::isnan(*host::py_parse_float("nan")));

    // Overflow gives nullopt, not a clamped value. The minimum comes from numeric_limits because
    // its digits without the minus do not fit a long long.
    const struct {
        const char* text;
        std::optional<long long> value;
    } ints[] = {
        {"42", 42}, {" -7 ", -7}, {"+1_000", 1000}, {"3.0", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775808", std::numeric_limits<long long>::min()},
    };
    for (const auto& c : ints) EXPECT_EQ(host::py_parse_int(c.text), c.value) << c.text;
}

}  // namespace
