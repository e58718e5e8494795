/*
 * Checks how numbers are written as text and how doubles are rounded. Each text function is run in
 * two forms where both exist, one that returns a string and one that appends to a string, and both
 * must give the same characters. Rounding is checked on values, with separate sign checks for
 * negative zero.
 */
#include "toolkit/number_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Plain digits are used from 0.0001 up to below 1e16, and an exponent of at least two digits
// outside that range: 1e15 is written out in full, 1e16 becomes "1e+16". A whole number in plain
// form keeps ".0".
TEST(ShortestText, ShortestRoundTripWithPointOrExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {1.5e-07, "1.5e-07"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {3.7795275590551185, "3.7795275590551185"},
        {100.0, "100.0"},
        {-1.2345e-5, "-1.2345e-05"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolkit::shortest_text(c.value), c.text) << c.text;
        // Starts with text in the string to show that appending leaves it in place.
        std::string appended = "x=";
        toolkit::append_shortest_text(appended, c.value);
        EXPECT_EQ(appended, std::string("x=") + c.text);
    }
    EXPECT_EQ(toolkit::shortest_text(std::nan("")), "nan");
}

// A negative count of decimals acts as zero, so 7.5 with -3 gives "8", the even neighbour of the
// tie. At 40 decimals 0.1 shows the digits of its stored binary value.
TEST(FixedText, RoundsTheExactBinaryValue) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.675, 2, "2.67"},  // 2.675 is slightly below in binary
        {0.125, 2, "0.12"},  // exact tie goes to even
        {0.375, 2, "0.38"},
        {1.0, 6, "1.000000"},
        {-0.0, 1, "-0.0"},
        {1e20, 1, "100000000000000000000.0"},
        {2.5, 0, "2"},
        {-1.25, 1, "-1.2"},
        {3.14159, 3, "3.142"},
        {7.5, -3, "8"},
        {0.1, 40, "0.1000000000000000055511151231257827021182"},
        {-1e15, 3, "-1000000000000000.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolkit::fixed_text(c.value, c.decimals), c.text) << c.text;
        std::string appended = "x=";
        toolkit::append_fixed_text(appended, c.value, c.decimals);
        EXPECT_EQ(appended, std::string("x=") + c.text);
    }
    EXPECT_EQ(toolkit::fixed_text(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(toolkit::fixed_text(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(toolkit::fixed_text(std::nan(""), 2), "nan");
}

TEST(IntegerText, DigitsWithMinus) {
    std::string out;
    // The smallest value has no positive counterpart in long long, so its digits cannot come from
    // simply negating it.
    for (const long long v : {0LL, -7LL, 42LL, std::numeric_limits<long long>::min()}) {
        toolkit::append_integer(out, v);
        out += ' ';
    }
    EXPECT_EQ(out, "0 -7 42 -9223372036854775808 ");
}

TEST(RoundHalfEven, OnTheDecimalValue) {
    const struct {
        double value;
        int places;
        double expected;
    } cases[] = {
        {2.675, 2, 2.67},     {0.5, 0, 0.0},          {1.5, 0, 2.0},       {2.5, 0, 2.0},
        {-2.5, 0, -2.0},      {0.125, 2, 0.12},       {1.23456, 3, 1.235}, {1250.0, -2, 1200.0},
        {1350.0, -2, 1400.0}, {-1234.0, -1, -1230.0}, {7.0, 400, 7.0},     {3.7795275590551185, 6, 3.779528},
        {5.0, -400, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::round_half_even(c.value, c.places), c.expected) << c.value;
    // Negative zero equals zero under ==, so the kept sign needs its own check.
    EXPECT_TRUE(std::signbit(toolkit::round_half_even(-0.001, 2)));
    EXPECT_TRUE(std::isinf(toolkit::round_half_even(std::numeric_limits<double>::infinity(), 2)));
    EXPECT_TRUE(std::isnan(toolkit::round_half_even(std::nan(""), 2)));

    const struct {
        double value, expected;
    } whole[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, -0.0}, {-1.5, -2}, {2.4999, 2}, {7.6, 8}, {-7.6, -8}};
    for (const auto& c : whole) EXPECT_EQ(toolkit::round_half_even(c.value), c.expected) << c.value;
    EXPECT_TRUE(std::signbit(toolkit::round_half_even(-0.5)));
}

}  // namespace
