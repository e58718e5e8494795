/*
 * Pins the seed text that join_args builds and the numbers derived from a text, so that equal
 * seeds keep giving equal sequences.
 */
#include <gtest/gtest.h>

#include "lib/utils/prng.h"

using namespace korvanell;

TEST(Prng, SeedTexts) {
    EXPECT_EQ(join_args("abc", 0), "abc/0");
    // Whole floats keep their ".0", and large or tiny ones switch to an exponent of at least two
    // digits.
    EXPECT_EQ(join_args(std::string("s"), 12, true, 1.0, 0.1, 1e-05, 1e16, 123456.5),
              "s/12/True/1.0/0.1/1e-05/1e+16/123456.5");
    EXPECT_EQ(join_args(0.0001, 1e15), "0.0001/1000000000000000.0");
    EXPECT_EQ(join_args(-3, 2.5e-7), "-3/2.5e-07");
}

TEST(Prng, DigestNumbers) {
    auto ints = uniform_ints("abc");
    EXPECT_EQ(ints[0], 1351376524u);
    EXPECT_EQ(ints[1], 846992610u);
    EXPECT_EQ(ints[2], 3785829283u);
    auto f = uniform_floats("abc");
    EXPECT_DOUBLE_EQ(f[0], 1351376524.0 / 4294967295.0);

    // Nine values need two blocks of eight: indexes 0 to 7 come from block 0, index 8 is the first
    // of block 1.
    auto n9 = n_uniform_floats(9, "abc");
    ASSERT_EQ(n9.size(), 9u);
    EXPECT_DOUBLE_EQ(n9[0], 3117193591.0 / 4294967295.0);
    auto block0 = uniform_floats("abc", 0);
    auto block1 = uniform_floats("abc", 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(n9[i], block0[i]);
    EXPECT_EQ(n9[8], block1[0]);
    EXPECT_TRUE(n_uniform_floats(0, "abc").empty());

    auto it = iter_uniform_floats("abc");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(it.next(), n9[i]);
}
