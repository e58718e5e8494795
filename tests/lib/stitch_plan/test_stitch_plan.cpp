/*
 * Checks how stitch groups become a plan of colour blocks, and the operations on blocks and plans
 * after that. Short specifications in millimetres are turned into groups, the builder joins them
 * with jumps, lock stitches and commands, and each resulting stitch is written as a short text
 * that compares with a table. The block tests cover dropping stitches that are too close, adding
 * commands, repeating a block at offsets and measuring a plan. Coordinates inside stitches are in
 * pixels, so the tests multiply by MM on the way in and divide on the way out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"
#include "tests/lib/units.h"

// The case tables name only the fields of a group that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace korvanell;

namespace {

using test::MM;

// One stitch as "<flags><x in mm>": J jump, L lock stitch, T trim, S stop, C colour change.
// Every stitch of these tests lies on the x axis.
std::string describe(const Stitch& s) {
    std::string out;
    if (s.jump) out += 'J';
    if (s.has_tag("lock_stitch")) out += 'L';
    if (s.trim) out += 'T';
    if (s.stop) out += 'S';
    if (s.color_change) out += 'C';
    char buf[32];
    // Rounding to hundredths of a millimetre hides conversion errors, and adding 0.0 turns a
    // negative zero into a plain one, so that a stitch at the origin reads "0" and never "-0".
    std::snprintf(buf, sizeof buf, "%g", std::round(s.x / MM * 100.0) / 100.0 + 0.0);
    // The text holds only x, so a stitch that strayed from the axis would go unseen without this
    // check.
    EXPECT_NEAR(s.y, 0.0, 1e-9);
    return out + buf;
}

std::vector<std::string> describe(const ColorBlock& block) {
    std::vector<std::string> out;
    for (const auto& s : block) out.push_back(describe(s));
    return out;
}

// Defaults suit the common case: a red group with lock stitches and no commands. Designated
// initialisers must follow the order of declaration, so moving a field means reordering the cases
// that name it.
struct GroupSpec {
    const char* color = "red";
    std::vector<double> xs_mm;
    bool locks = true;
    bool trim_after = false;
    bool stop_after = false;
    bool force_lock_stitches = false;
    std::optional<double> min_jump_mm;
};

StitchGroup make_group(const GroupSpec& spec) {
    std::vector<Stitch> stitches;
    for (double x : spec.xs_mm) stitches.emplace_back(x * MM, 0.0);
    LockStitchPair locks;
    if (spec.locks) {
        locks = {LockStitch(LockPosition::Start, "half_stitch"), LockStitch(LockPosition::End, "half_stitch")};
    }
    std::optional<double> min_jump;
    // An absent length stays absent, while an explicit 0 is passed on as a value, which lets a
    // case test how the builder treats it.
    if (spec.min_jump_mm) min_jump = *spec.min_jump_mm * MM;
    return StitchGroup(ThreadColor(spec.color), std::move(stitches), min_jump, spec.trim_after, spec.stop_after, locks,
                       spec.force_lock_stitches);
}

std::vector<StitchGroup> make_groups(const std::vector<GroupSpec>& specs) {
    std::vector<StitchGroup> out;
    for (const auto& s : specs) out.push_back(make_group(s));
    return out;
}

using Blocks = std::vector<std::vector<std::string>>;

// One row of the table: the groups to join and, for each expected colour block, its stitches in
// the text form of describe.
struct PlanCase {
    std::string label;
    std::vector<GroupSpec> groups;
    Blocks expected;
    bool disable_ties = false;
};

// In the first case the block opens with a jump and five lock stitches running 0, 0.75, 1.5, 0.75,
// 0. The group's own stitch at 0 is then missing because it lies within the 0.1 mm minimum of the
// last lock stitch, so "2" comes next. The tie-off walks back from 8 to 6.5 and returns. With no
// length given, a gap of 2 mm is sewn through and one of 4 mm becomes a jump, which splits the run
// into two tied ones.
TEST(StitchGroupsToStitchPlanTest, JumpsTiesTrimsStopsAndColourChanges) {
    const PlanCase cases[] = {
        {"same colour 2 mm apart: one run",
         {{.xs_mm = {0, 2, 4}}, {.xs_mm = {6, 8}}},
         {{"JL0", "L0", "L0.75", "L1.5", "L0.75", "L0", "2", "4", "6", "8", "L7.25", "L6.5", "L7.25", "L8"}}},
        {"same colour 4 mm apart: tie-off, jump, tie-in",
         {{.xs_mm = {0, 2, 4}}, {.xs_mm = {8, 10}}},
         {{"JL0", "L0", "L0.75", "L1.5", "L0.75", "L0", "2",  "4",     "L3.25", "L2.5",  "L3.25", "L4",
           "JL8", "L8", "L8.75", "L9.5", "L8.75", "L8", "10", "L9.25", "L8.5",  "L9.25", "L10"}}},
        {"ties disabled keep the jumps",
         {{.xs_mm = {0, 2, 4}}, {.xs_mm = {8, 10}}},
         {{"J0", "0", "2", "4", "J8", "8", "10"}},
         true},
        {"forced locks jump even when close",
         {{.xs_mm = {0, 2, 4}, .locks = false, .force_lock_stitches = true}, {.xs_mm = {4.5, 6}, .locks = false}},
         {{"J0", "0", "2", "4", "J4.5", "4.5", "6"}}},
        {"own jump length 10 mm, next group 5 mm away",
         {{.xs_mm = {0, 2}, .locks = false, .min_jump_mm = 10}, {.xs_mm = {7, 9}, .locks = false}},
         {{"J0", "0", "2", "7", "9"}}},
        {"own jump length 10 mm, next group 11 mm away",
         {{.xs_mm = {0, 2}, .locks = false, .min_jump_mm = 10}, {.xs_mm = {13, 15}, .locks = false}},
         {{"J0", "0", "2", "J13", "13", "15"}}},
        {"jump length 0 counts as absent",
         {{.xs_mm = {0, 2}, .locks = false, .min_jump_mm = 0}, {.xs_mm = {7, 9}, .locks = false}},
         {{"J0", "0", "2", "J7", "7", "9"}}},
        {"red, blue, red",
         {{.xs_mm = {0, 2}}, {.color = "blue", .xs_mm = {4, 6}}, {.xs_mm = {8, 10}}},
         {{"JL0", "L0", "L0.75", "L1.5", "L0.75", "L0", "2", "L1.25", "L0.5", "L1.25", "L2", "C2"},
          {"JL4", "L4", "L4.75", "L5.5", "L4.75", "L4", "6", "L5.25", "L4.5", "L5.25", "L6", "C6"},
          {"JL8", "L8", "L8.75", "L9.5", "L8.75", "L8", "10", "L9.25", "L8.5", "L9.25", "L10"}}},
        {"trim and stop after a group",
         {{.xs_mm = {0, 2}, .trim_after = true, .stop_after = true}, {.xs_mm = {2.5, 4}}},
         {{"JL0", "L0",    "L0.75", "L1.5",  "L0.75", "L0",    "2",    "L1.25", "L0.5",  "L1.25", "L2",    "T2",
           "S2",  "JL2.5", "L2.5",  "L3.25", "L4",    "L3.25", "L2.5", "4",     "L3.25", "L2.5",  "L3.25", "L4"}}},
        {"an empty last group still sees the previous one tied off",
         {{.xs_mm = {0, 2}}, {.xs_mm = {}}},
         {{"JL0", "L0", "L0.75", "L1.5", "L0.75", "L0", "2", "L1.25", "L0.5", "L1.25", "L2"}}},
        {"all groups empty", {{.xs_mm = {}}, {.color = "blue", .xs_mm = {}}}, {}},
        {"leading empty group of another colour",
         {{.color = "blue", .xs_mm = {}}, {.xs_mm = {0, 2}, .locks = false}},
         {{"J0", "0", "2"}}},
        {"one-stitch groups have no locks", {{.xs_mm = {0}}, {.xs_mm = {10}}}, {{"J0", "0", "J10", "10"}}},
    };
    for (const auto& c : cases) {
        // Groups handed over are freed as the plan takes them (a tie-off still needs the group
        // before); groups the caller keeps are only read. Both give the same plan.
        const auto kept = make_groups(c.groups);
        for (const bool handed_over : {true, false}) {
            const auto plan =
                handed_over ? stitch_groups_to_stitch_plan(make_groups(c.groups), std::nullopt, 0.1, c.disable_ties)
                            : stitch_groups_to_stitch_plan(kept, std::nullopt, 0.1, c.disable_ties);
            Blocks got;
            for (const auto& b : plan) got.push_back(describe(b));
            EXPECT_EQ(got, c.expected) << c.label << (handed_over ? " (handed over)" : " (kept)");
        }
    }
}

// A colour change starts a new block even if the colour was used before: red, blue, red gives
// three blocks but two colours. The empty blue group in front leaves no block, and "#0000ff"
// equals "blue".
TEST(StitchGroupsToStitchPlanTest, BlockColoursAndGroupsLeftUnchanged) {
    const auto groups = make_groups(
        {{.color = "blue", .xs_mm = {}}, {.xs_mm = {0, 2}}, {.color = "#0000ff", .xs_mm = {4, 6}}, {.xs_mm = {8, 10}}});
    const auto plan = stitch_groups_to_stitch_plan(groups);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(*plan[0].color, ThreadColor("red"));
    EXPECT_EQ(*plan[1].color, ThreadColor("blue"));
    EXPECT_EQ(*plan[2].color, ThreadColor("red"));
    EXPECT_EQ(plan.num_colors(), 2u);
    EXPECT_EQ(plan.num_color_blocks(), 3u);
    // The builder copies: the groups' own stitches carry no flags or lock tags.
    for (const auto& g : groups) {
        for (const auto& s : g.stitches) {
            EXPECT_FALSE(s.jump || s.color_change || s.has_tag("lock_stitch"));
        }
    }
}

// Both calls read the same groups, whose gap is 5 mm. With a jump length of 6 mm the gap is sewn,
// and a 0.5 mm minimum drops 7.4, only 0.4 mm after 7. With a jump length of 0 the gap becomes a
// jump, and a 0.1 mm minimum keeps 7.4.
TEST(StitchGroupsToStitchPlanTest, CollapseLengthAndMinimumStitchLengthFromTheCaller) {
    const auto groups = make_groups({{.xs_mm = {0, 2}, .locks = false}, {.xs_mm = {7, 7.4, 9}, .locks = false}});
    Blocks got;
    for (const auto& b : stitch_groups_to_stitch_plan(groups, 6.0, 0.5)) got.push_back(describe(b));
    EXPECT_EQ(got, (Blocks{{"J0", "0", "2", "7", "9"}}));
    // The blocks of the first plan must go, or the second comparison would see both plans.
    got.clear();
    for (const auto& b : stitch_groups_to_stitch_plan(groups, 0.0, 0.1)) got.push_back(describe(b));
    EXPECT_EQ(got, (Blocks{{"J0", "0", "2", "J7", "7", "7.4", "9"}}));
}

// An empty list of groups is a user error: the message goes to the error stream and the command
// ends by an exception that carries the status.
TEST(StitchGroupsToStitchPlanTest, NoGroupsEndsTheCommandWithStatusOne) {
    std::ostringstream errors;
    std::ostream* previous = host::set_error_stream(&errors);
    try {
        stitch_groups_to_stitch_plan({});
        // Reached only if nothing was thrown, which has to count as a failure.
        ADD_FAILURE() << "expected an exit";
    } catch (const SystemExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    // The stream set above is a local object, so the former one has to be back in place before the
    // test returns.
    host::set_error_stream(previous);
    EXPECT_EQ(errors.str(),
              "There is no selected stitchable element. If you expected a stitchout, run Extensions > Korvanell > "
              "Troubleshoot > Troubleshoot Objects...\n");
}

// The flag is already set when the builder starts, so it has to throw at its first look at it. The
// flag is declared before the guard and therefore outlives it.
TEST(StitchGroupsToStitchPlanTest, CancelledWorkerStopsBetweenGroups) {
    std::atomic<bool> stop{true};
    ScopedStopFlag guard(stop);
    EXPECT_THROW(stitch_groups_to_stitch_plan(make_groups({{.xs_mm = {0, 1}}})), ExitThread);
}

// ---------------------------------------------------------------------------
// Colour blocks

TEST(ColorBlockTest, FilterDuplicateStitches) {
    struct Case {
        std::string label;
        std::vector<Stitch> stitches;
        // In millimetres, unlike the stitch positions, which are pixels.
        std::optional<double> min_mm;
        std::vector<std::string> expected;
    };
    // A stitch is measured against the last one kept, not its direct neighbour. In the last case
    // 0.06 is dropped, then 0.12 is compared with 0 and stays; measured from 0.06 it would have
    // been dropped as well. A stitch right after a jump stays even at the same position, because
    // the jump only moves there.
    const Case cases[] = {
        {"too short is dropped", {Stitch(0, 0), Stitch(0.2 * MM, 0), Stitch(1 * MM, 0)}, 0.3, {"0", "1"}},
        {"absent minimum means 0.1 mm",
         {Stitch(0, 0), Stitch(0.05 * MM, 0), Stitch(0.3 * MM, 0)},
         std::nullopt,
         {"0", "0.3"}},
        {"after a jump at its own position",
         {Stitch(0, 0), Stitch(5 * MM, 0, StitchOptions().set_jump()), Stitch(5 * MM, 0)},
         0.1,
         {"0", "J5", "5"}},
        {"own minimum wins over the plan's",
         {Stitch(0, 0), Stitch(1.5 * MM, 0, StitchOptions().set_min_stitch_length(2 * MM)), Stitch(3 * MM, 0)},
         0.1,
         {"0", "3"}},
        {"commands and lock stitches always stay",
         {Stitch(0, 0), Stitch(0, 0, StitchOptions().set_trim()),
          Stitch(0, 0, StitchOptions().set_tags({"lock_stitch"})), Stitch(0, 0, StitchOptions().set_color_change())},
         0.1,
         {"0", "T0", "L0", "C0"}},
        {"compared with the last kept stitch",
         {Stitch(0, 0), Stitch(0.06 * MM, 0), Stitch(0.12 * MM, 0)},
         0.1,
         {"0", "0.12"}},
    };
    for (const auto& c : cases) {
        ColorBlock block(ThreadColor("red"), c.stitches);
        block.filter_duplicate_stitches(c.min_mm);
        EXPECT_EQ(describe(block), c.expected) << c.label;
    }
    // A block without stitches has no first stitch to compare with and must pass through
    // unchanged.
    ColorBlock empty;
    empty.filter_duplicate_stitches();
    EXPECT_TRUE(empty.empty());
}

TEST(ColorBlockTest, AddingStitchesAndCommands) {
    ColorBlock block(ThreadColor("red"));
    // A bare command takes its position from the stitch before it, so an empty block has nowhere
    // to put it.
    EXPECT_THROW(block.add_stitch(StitchOptions().set_trim()), std::logic_error);
    const Stitch tagged(1 * MM, 0, StitchOptions().set_tags({"travel"}));
    // The block stores a new stitch that combines the tags of the given one with the jump; the
    // caller's stitch stays as it was.
    block.add_stitch(tagged, StitchOptions().set_jump());
    block.add_stitch(Point(2 * MM, 0));
    block.add_stitch(3 * MM, 0, StitchOptions().set_stop());
    block.add_stitches(std::vector<std::pair<double, double>>{{4 * MM, 0}});
    block.add_stitch(StitchOptions().set_trim());
    EXPECT_EQ(describe(block), (std::vector<std::string>{"J1", "2", "S3", "4", "T4"}));
    EXPECT_TRUE(block[0].has_tag("travel"));
    EXPECT_FALSE(tagged.jump);
    EXPECT_TRUE(block[4].tags.empty());

    EXPECT_EQ(block.num_jumps(), 1u);
    EXPECT_EQ(block.num_stops(), 1u);
    EXPECT_EQ(block.num_trims(), 1u);
    EXPECT_TRUE(block.trim_after());
    // The stop at 3 mm has a stitch after it, so it does not count as one at the end of the block.
    EXPECT_FALSE(block.stop_after());
    block.add_stitch(StitchOptions().set_stop());
    // This jump now stands last, behind the stop, and so stop_after remains false. Both commands
    // repeat the position of the trim, which leaves the last stitch at 4 mm.
    block.add_stitch(StitchOptions().set_jump());
    EXPECT_TRUE(block.trim_after());  // stops and jumps after the trim are skipped
    EXPECT_FALSE(block.stop_after());
    EXPECT_EQ(block.last_stitch()->x, 4 * MM);
    // An empty block answers with a null pointer, so callers have to test it before use.
    EXPECT_EQ(ColorBlock().last_stitch(), nullptr);
}

TEST(ColorBlockTest, MakeOffsetsRepeatsTheBodyAndKeepsTheFinalCommandsOnce) {
    ColorBlock block(ThreadColor("red"), {Stitch(0, 0), Stitch(1 * MM, 0), Stitch(2 * MM, 0),
                                          Stitch(2 * MM, 0, StitchOptions().set_color_change())});
    // The closing commands are split off, the body is copied once for each offset, and a trim goes
    // between the copies: 0, 1, 2, a trim at 2, then 10, 11, 12. The colour change comes once at
    // the end and keeps its original position, 2 and not 12.
    const ColorBlock repeated = block.make_offsets({Point(0, 0), Point(10 * MM, 0)});
    EXPECT_EQ(describe(repeated), (std::vector<std::string>{"0", "1", "2", "T2", "10", "11", "12", "C2"}));
    EXPECT_EQ(*repeated.color, ThreadColor("red"));

    // Without a body there is nothing to repeat, so two offsets still give the single trim,
    // unmoved.
    ColorBlock only_commands(ThreadColor("red"), {Stitch(0, 0, StitchOptions().set_trim())});
    EXPECT_EQ(describe(only_commands.make_offsets({Point(5, 0), Point(9, 0)})), (std::vector<std::string>{"T0"}));
}

TEST(StitchPlanTest, MeasuresOfAPlan) {
    StitchPlan plan;
    plan.new_color_block(ThreadColor("red"), {Stitch(0, 0), Stitch(1000 * MM, 0, StitchOptions().set_jump())});
    // Thread is estimated in metres and includes the length of jumps: 1000 mm gives 1.0.
    EXPECT_DOUBLE_EQ(plan.estimated_thread(), 1.0);

    plan.new_color_block(ThreadColor("#ff0000"), {Stitch(-5 * MM, -2 * MM), Stitch(3 * MM, 4 * MM)});
    plan.new_color_block(ThreadColor("blue"));
    // The box spans the stitches of all blocks, and the empty blue block neither changes it nor
    // makes it throw.
    const Box box = plan.bounding_box();
    EXPECT_DOUBLE_EQ(box.left, -5 * MM);
    EXPECT_DOUBLE_EQ(box.top, -2 * MM);
    EXPECT_DOUBLE_EQ(box.right, 1000 * MM);
    EXPECT_DOUBLE_EQ(box.bottom, 4 * MM);
    EXPECT_NEAR(plan.dimensions_mm().first, 1005, 1e-9);
    EXPECT_NEAR(plan.dimensions_mm().second, 6, 1e-9);
    // Extents are the largest distances from the origin on each axis, not the size of the box:
    // 1000 mm against 5 to the left, and 4 mm against 2 above.
    EXPECT_DOUBLE_EQ(plan.extents().first, 1000 * MM);
    EXPECT_DOUBLE_EQ(plan.extents().second, 4 * MM);
    // "red" and "#ff0000" are one colour, and the empty blue block still counts as the second.
    EXPECT_EQ(plan.num_colors(), 2u);
    EXPECT_EQ(plan.num_stitches(), 4u);
    EXPECT_EQ(plan.num_jumps(), 1u);

    // The second block runs 8 mm across and 6 mm down, which is 10 mm of thread. The way from one
    // block to the next is not counted.
    EXPECT_DOUBLE_EQ(plan.estimated_thread(), 1.01);  // 1000 mm + 10 mm, the empty block adds nothing

    plan.delete_empty_color_blocks();
    EXPECT_EQ(plan.size(), 2u);
    EXPECT_EQ(*plan.last_color_block()->color, ThreadColor("red"));
    // A plan without blocks has no box at all, and asking for one throws.
    EXPECT_THROW(StitchPlan().bounding_box(), std::out_of_range);

    const StitchPlan shifted = plan.make_offsets({Point(0, 0), Point(1, 0)});
    EXPECT_EQ(shifted.size(), 2u);
    // Two stitches at two offsets make four, and the trim between the copies is the fifth.
    EXPECT_EQ(shifted[1].size(), 5u);
}

}  // namespace
