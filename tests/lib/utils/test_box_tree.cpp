/*
 * Checks box tree queries against a plain scan with boxes_meet over random boxes, then fixes the
 * touching cases by hand. One result vector serves successive queries and is compared in order, so
 * each query must replace its contents and give ascending indices.
 */
#include <gtest/gtest.h>

#include <random>

#include "lib/utils/box_tree.h"

using namespace korvanell;

TEST(BoxTree, FindsExactlyTheBoxesThatMeetTheQuery) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> at(0, 100), size(0, 8);
    // Zero covers a tree built from no boxes, where every query must come back empty.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 300u}) {
        std::vector<Box> boxes;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = at(rng), y = at(rng);
            boxes.emplace_back(x, y, x + size(rng), y + size(rng));
        }
        const BoxTree tree(boxes);
        std::vector<std::size_t> found;
        for (int q = 0; q < 200; ++q) {
            const double x = at(rng), y = at(rng);
            const Box query(x, y, x + size(rng), y + size(rng));
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < n; ++i)
                if (boxes_meet(boxes[i], query)) expected.push_back(i);
            tree.query(query, found);
            ASSERT_EQ(found, expected) << n << " boxes, query " << q;
        }
    }
}

TEST(BoxTree, SidesThatTouchMeet) {
    const std::vector<Box> boxes{{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 5, 5, 5}};
    const BoxTree tree(boxes);
    std::vector<std::size_t> found;
    // Corner (10, 10) touches box 0 and corner (20, 10) touches box 1.
    tree.query(Box(10, 10, 20, 20), found);
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 1}));
    tree.query(Box(5, 5, 5, 5), found);  // a point on a degenerate box
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 2}));
    // One unit short of both boxes.
    tree.query(Box(11, 11, 19, 19), found);
    EXPECT_TRUE(found.empty());
}
