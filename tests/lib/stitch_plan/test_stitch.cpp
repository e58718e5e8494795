/*
 * Checks single stitches, their tag sets and the groups that hold them, mainly what is carried
 * over when one is built from another. Stitches derived from a stitch keep its flags and tags,
 * while plain coordinates bring none. Groups apply their tags and lengths to the stitches they
 * hold at the time of the call, and joining or reversing a group keeps only part of its settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/stitch_plan/stitch.h"
#include "lib/stitch_plan/stitch_group.h"

using namespace korvanell;

namespace {

// Flags combine by "or": an option set to false looks the same as one not given, so a jump cannot
// be cleared by building from a base. Tags combine as a union, here "travel" plus "fill_row".
TEST(StitchTest, BuildingFromABaseSwitchesFlagsOnButNeverOff) {
    const Stitch base(1, 2, StitchOptions().set_jump().set_tags({"travel"}).set_min_stitch_length(3.0));

    const Stitch kept(base, StitchOptions().set_jump(false));
    EXPECT_TRUE(kept.jump);
    EXPECT_EQ(kept.min_stitch_length, 3.0);

    const Stitch trimmed(base, StitchOptions().set_trim());
    EXPECT_TRUE(trimmed.jump);
    EXPECT_TRUE(trimmed.trim);

    // Zero and absent lengths leave the base's; a non-zero one replaces it.
    EXPECT_EQ(Stitch(base, StitchOptions().set_min_stitch_length(0.0)).min_stitch_length, 3.0);
    EXPECT_EQ(Stitch(base, StitchOptions().set_min_stitch_length(5.0)).min_stitch_length, 5.0);

    Stitch tagged(base, StitchOptions().set_tags({"fill_row"}));
    EXPECT_EQ(tagged.tags.sorted(), (std::vector<std::string>{"fill_row", "travel"}));
    // Changing the tags of the derived stitch must leave the base alone, so the two may not share
    // a set that is modified in place.
    tagged.add_tag("edge");
    EXPECT_FALSE(base.has_tag("edge"));
    EXPECT_FALSE(base.has_tag("fill_row"));
    EXPECT_TRUE(tagged.has_tag("edge"));

    // A plain point gives its position only.
    const Stitch from_point(Point(4, 5));
    EXPECT_EQ(from_point.x, 4);
    EXPECT_FALSE(from_point.jump || from_point.trim || from_point.stop || from_point.color_change);
    EXPECT_TRUE(from_point.tags.empty());
}

TEST(StitchTest, RotateAboutAPointKeepsFlagsAndTags) {
    const Stitch s(2, 1, StitchOptions().set_trim().set_tags({"edge"}));
    // The angle is in degrees and a positive one turns x towards y: (2, 1) lies at (1, 0) from the
    // centre (1, 1), turns to (0, 1) and ends at (1, 2). The tolerance is there because the cosine
    // of 90 degrees is not exactly zero in floating point.
    const Stitch r = s.rotate(90, Point(1, 1));
    EXPECT_NEAR(r.x, 1.0, 1e-12);
    EXPECT_NEAR(r.y, 2.0, 1e-12);
    EXPECT_TRUE(r.trim);
    EXPECT_TRUE(r.has_tag("edge"));

    const Stitch moved = s.offset(Point(10, 20));
    EXPECT_EQ(moved.x, 12);
    EXPECT_EQ(moved.y, 21);
    EXPECT_TRUE(moved.trim && moved.has_tag("edge"));

    // Arithmetic gives bare coordinates: a stitch built from them carries nothing.
    const Stitch diff(s - Stitch(1, 1));
    EXPECT_EQ(diff.x, 1);
    EXPECT_FALSE(diff.trim);
    EXPECT_TRUE(diff.tags.empty());
}

TEST(StitchTest, TextFormAndTerminators) {
    // A flag that is off still takes its place between the commas, as a blank, so the fields keep
    // their positions. A whole number is written with a decimal, 2 as "2.0".
    EXPECT_EQ(Stitch(1.5, 2, StitchOptions().set_jump().set_color_change()).to_string(),
              "Stitch(1.5, 2.0, None, None, JUMP,  ,  , COLOR CHANGE)");
    EXPECT_TRUE(Stitch(0, 0, StitchOptions().set_stop()).is_terminator());
    EXPECT_FALSE(Stitch(0, 0, StitchOptions().set_jump()).is_terminator());
}

TEST(TagSetTest, ManyDistinctTagsStayApartAndSortByText) {
    TagSet a;
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        // Counting from 1000 gives every name four digits, so text order equals the order of
        // adding. Numbers from 0 would put "tag_test_10" before "tag_test_2" and the comparison
        // with the sorted list would fail.
        names.push_back("tag_test_" + std::to_string(1000 + i));
        a.add(names.back());
    }
    EXPECT_EQ(a.size(), 100u);
    EXPECT_EQ(a.sorted(), names);
    // A copy starts equal and then goes its own way: the extra tag reaches only b, until adding b
    // to a forms the union and makes them equal again.
    TagSet b = a;
    EXPECT_EQ(a, b);
    b.add("tag_test_extra");
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("tag_test_extra"));
    EXPECT_FALSE(a.contains("never_used_anywhere"));
    a.add(b);
    EXPECT_EQ(a, b);
}

TEST(StitchGroupTest, TagsGoOnTheStitchesPresentAtThatMoment) {
    // The constructor tags the two stitches it is given. The tag is not remembered by the group,
    // so the stitch added afterwards does not get it.
    StitchGroup g(ThreadColor("red"), {Stitch(0, 0), Stitch(1, 0)}, std::nullopt, false, false, {}, false,
                  {"satin_column"});
    g.add_stitch(Point(2, 0));
    EXPECT_TRUE(g.stitches[0].has_tag("satin_column"));
    EXPECT_TRUE(g.stitches[1].has_tag("satin_column"));
    EXPECT_FALSE(g.stitches[2].has_tag("satin_column"));

    // Tags passed along apply to points, which have none of their own. Finished stitches keep
    // their own tags and ignore the argument.
    g.add_stitches(std::vector<Stitch>{Stitch(3, 0, StitchOptions().set_tags({"edge"}))}, {"travel"});
    EXPECT_FALSE(g.stitches[3].has_tag("travel"));
    EXPECT_TRUE(g.stitches[3].has_tag("edge"));
    g.add_stitches(std::vector<Point>{Point(4, 0), Point(5, 0)}, {"travel"});
    EXPECT_TRUE(g.stitches[4].has_tag("travel"));
    EXPECT_TRUE(g.stitches[5].has_tag("travel"));

    g.set_minimum_stitch_length(2.5);
    for (const auto& s : g.stitches) EXPECT_EQ(s.min_stitch_length, 2.5);
}

// An absent answer and an empty list are different results. A group of one stitch answers with an
// empty list even when the second argument is true, so that check comes first. With two stitches
// the same argument gives no answer at all, and so does a group without a lock stitch choice.
TEST(StitchGroupTest, LockStitchAnswers) {
    const LockStitchPair locks{LockStitch(LockPosition::Start, "half_stitch"),
                               LockStitch(LockPosition::End, "half_stitch")};
    StitchGroup one(ThreadColor("red"), {Stitch(0, 0)}, std::nullopt, false, false, locks);
    ASSERT_TRUE(one.get_lock_stitches(LockPosition::Start, true));
    EXPECT_TRUE(one.get_lock_stitches(LockPosition::Start, true)->empty());

    StitchGroup two(ThreadColor("red"), {Stitch(0, 0), Stitch(10, 0)}, std::nullopt, false, false, locks);
    EXPECT_FALSE(two.get_lock_stitches(LockPosition::Start, true));
    // The half stitch takes five stitches at the start of a group and four at its end.
    EXPECT_EQ(two.get_lock_stitches(LockPosition::Start)->size(), 5u);
    EXPECT_EQ(two.get_lock_stitches(LockPosition::End)->size(), 4u);

    StitchGroup no_choice(ThreadColor("red"), {Stitch(0, 0), Stitch(10, 0)});
    EXPECT_FALSE(no_choice.get_lock_stitches(LockPosition::End));
}

TEST(StitchGroupTest, JoiningAndReversing) {
    const LockStitchPair locks{LockStitch(LockPosition::Start, "arrow"), std::nullopt};
    StitchGroup left(ThreadColor("red"), {Stitch(0, 0), Stitch(1, 0)}, 5.0, true, true, locks, true);
    StitchGroup right(ThreadColor("blue"), {Stitch(2, 0)}, 7.0, false, false);
    // The sum takes its colour, lock stitches and forced locks from the left group. Trim, stop and
    // the minimum jump length belong to the end of a group and are reset, although both groups set
    // a jump length here and the left one sets the other two.
    const StitchGroup joined = left + right;
    EXPECT_EQ(*joined.color, ThreadColor("red"));
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined.stitches[2].x, 2);
    EXPECT_FALSE(joined.trim_after);
    EXPECT_FALSE(joined.stop_after);
    EXPECT_FALSE(joined.min_jump_stitch_length);
    EXPECT_TRUE(joined.force_lock_stitches);
    ASSERT_TRUE(joined.lock_stitches.first);
    EXPECT_EQ(joined.lock_stitches.first->lock_stitch_definition->id, "arrow");

    // Reversing keeps the colour and the stitches in opposite order, and resets everything else to
    // the defaults.
    const StitchGroup reversed = left.reverse();
    EXPECT_EQ(*reversed.color, ThreadColor("red"));
    EXPECT_EQ(reversed.stitches[0].x, 1);
    EXPECT_FALSE(reversed.trim_after || reversed.stop_after || reversed.force_lock_stitches);
    EXPECT_FALSE(reversed.lock_stitches.first);
    EXPECT_FALSE(reversed.min_jump_stitch_length);
}

}  // namespace
