#include <gtest/gtest.h>

#include <vector>

#include "lib/stitches/flat_lines.h"

using namespace korvanell;
using toolkit::Point;

namespace {

using Lines = std::vector<std::vector<Point>>;

Lines as_lines(const FlatLines& flat) {
    Lines out;
    for (const FlatLines::Line line : flat) out.emplace_back(line.begin(), line.end());
    return out;
}

}  // namespace

// Lines of any length, empty ones among them, kept flat: each reads back as it went in, by
// index and in order, and appended lists keep their own lines after the ones already there.
TEST(FlatLines, KeepEveryLineAsItWasAdded) {
    const Lines first = {{{0, 0}, {1, 0}}, {}, {{2, 2}}, {{3, 0}, {3, 1}, {4, 1}}};
    const Lines second = {{{5, 5}, {6, 6}}, {{7, 7}, {8, 8}, {9, 9}, {10, 10}}, {}};
    FlatLines flat(first);
    EXPECT_EQ(as_lines(flat), first);
    EXPECT_EQ(flat.point_count(), 6u);

    FlatLines more;
    EXPECT_TRUE(more.empty());
    more.push_back(second[0][0], second[0][1]);
    more.push_back(second[1]);
    more.push_back(FlatLines::Line{});
    flat.append(more);

    Lines all = first;
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_EQ(flat.size(), all.size());
    EXPECT_EQ(as_lines(flat), all);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(flat.copy(i), all[i]) << i;
    EXPECT_EQ(flat.front().size(), 2u);
    EXPECT_TRUE(flat.back().empty());

    // Points of a run of lines, as the lines' own sizes add up.
    for (std::size_t a = 0; a <= all.size(); ++a)
        for (std::size_t b = a; b <= all.size(); ++b) {
            std::size_t want = 0;
            for (std::size_t i = a; i < b; ++i) want += all[i].size();
            EXPECT_EQ(flat.point_count(a, b), want) << a << " " << b;
        }
}
