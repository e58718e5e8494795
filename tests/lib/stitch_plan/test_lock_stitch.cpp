/*
 * Tests the small lock stitches that secure the start (tie-in) and end (tie-off) of a run. A
 * LockStitch is built from a position, an id, a percentage and an absolute length, optionally gets
 * a custom path, and then turns a run into lock stitches. Runs and expected points are written in
 * millimetres and converted with MM, since the code under test works in pixels. Further tests
 * cover scaling, very long paths and the table of predefined shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/stitch_plan/lock_stitch.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/svg/units.h"
#include "tests/lib/units.h"

using namespace korvanell;

namespace {

using test::MM;

std::vector<Stitch> run_mm(const std::vector<std::pair<double, double>>& points) {
    std::vector<Stitch> out;
    for (const auto& [x, y] : points) out.emplace_back(x * MM, y * MM);
    return out;
}

// Compares in millimetres and also checks that each stitch carries the lock_stitch tag and no
// machine command. The function returns void because ASSERT_EQ requires it.
void expect_points_mm(const std::vector<Stitch>& got, const std::vector<std::pair<double, double>>& want,
                      const std::string& label) {
    // Guards the indexing below. A mismatch leaves only this helper, so the caller goes on with
    // its next case.
    ASSERT_EQ(got.size(), want.size()) << label;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x / MM, want[i].first, 1e-9) << label << " #" << i;
        EXPECT_NEAR(got[i].y / MM, want[i].second, 1e-9) << label << " #" << i;
        EXPECT_TRUE(got[i].has_tag("lock_stitch")) << label << " #" << i;
        EXPECT_FALSE(got[i].jump || got[i].trim || got[i].stop || got[i].color_change) << label;
    }
}

// One lock applied to one run. The percentage scales SVG shapes, the absolute length is the step
// of back_forth and of custom number paths, and the half stitch uses neither.
struct LockCase {
    std::string label;
    LockPosition position;
    std::string id;
    std::optional<std::string> custom_path;  // set_path() when present
    double percent;
    double absolute_mm;
    std::vector<std::pair<double, double>> run;
    std::vector<std::pair<double, double>> expected;
};

// SVG shapes are turned so that their +y axis points into the run. The last two path points are
// not sewn; they give the anchor and that direction. With a run to the right, path point (0.09,
// 0.81) becomes (0.81, -0.09). A tie-off is sewn in reverse order and points back into the run, so
// at the end (5, 0) the same point becomes (5 - 0.81, 0.09) = (4.19, 0.09).
TEST(LockStitchTest, ShapesInMillimetres) {
    // The first stitch is 3 mm long and the half stitch reaches 1.5 mm, so its shape 0 0.5 1 0.5 0
    // gives 0, 0.75, 1.5, 0.75, 0. The tie-off leaves out the leading point on the last stitch and
    // has four points.
    const std::vector<std::pair<double, double>> straight = {{0, 0}, {3, 0}, {6, 0}};
    // A run of short stitches that turns after its first one.
    const std::vector<std::pair<double, double>> bent = {{0, 0},     {0.3, 0},   {0.3, 0.3}, {0.3, 0.6},
                                                         {0.3, 0.9}, {0.3, 1.2}, {0.3, 1.5}, {0.3, 3.0}};
    const std::vector<std::pair<double, double>> right = {{0, 0}, {5, 0}};
    // Number paths are moves measured along the run. On the bent run with 0.7 mm steps, 1 1 -1 -1
    // visits 0, 0.7, 1.4 and 0.7 mm; 0.7 mm is 0.3 to the right and 0.4 along y, hence (0.3, 0.4).
    // A tie-in leaves out the point of its last move, a tie-off the point it starts from. A move
    // before the start continues straight backwards, so -1 at 0.5 mm gives (-0.5, 0).
    const LockCase cases[] = {
        {"half stitch tie-in, length capped at 1.5 mm",
         LockPosition::Start,
         "half_stitch",
         {},
         100,
         0.7,
         straight,
         {{0, 0}, {0.75, 0}, {1.5, 0}, {0.75, 0}, {0, 0}}},
        {"half stitch tie-off ends on the last stitch",
         LockPosition::End,
         "half_stitch",
         {},
         100,
         0.7,
         straight,
         {{5.25, 0}, {4.5, 0}, {5.25, 0}, {6, 0}}},
        {"half stitch ignores the scale",
         LockPosition::Start,
         "half_stitch",
         {},
         200,
         3,
         straight,
         {{0, 0}, {0.75, 0}, {1.5, 0}, {0.75, 0}, {0, 0}}},
        {"back and forth along a bending run",
         LockPosition::Start,
         "back_forth",
         {},
         100,
         0.7,
         bent,
         {{0, 0}, {0.3, 0.4}, {0.3, 1.1}, {0.3, 0.4}}},
        {"back and forth tie-off",
         LockPosition::End,
         "back_forth",
         {},
         100,
         0.7,
         right,
         {{4.3, 0}, {3.6, 0}, {4.3, 0}, {5, 0}}},
        {"back and forth ignores the percentage",
         LockPosition::End,
         "back_forth",
         {},
         200,
         0.7,
         right,
         {{4.3, 0}, {3.6, 0}, {4.3, 0}, {5, 0}}},
        {"custom numbers behave as back and forth",
         LockPosition::Start,
         "custom",
         "1 1 -1 -1",
         100,
         0.7,
         bent,
         {{0, 0}, {0.3, 0.4}, {0.3, 1.1}, {0.3, 0.4}}},
        {"custom numbers reach back before the run",
         LockPosition::Start,
         "custom",
         "-1 1",
         100,
         0.5,
         right,
         {{0, 0}, {-0.5, 0}}},
        {"custom SVG path with two end points is a half stitch",
         LockPosition::Start,
         "custom",
         "M 0,0 L 1,1",
         100,
         0.7,
         straight,
         {{0, 0}, {0.75, 0}, {1.5, 0}, {0.75, 0}, {0, 0}}},
        {"empty custom path is a half stitch",
         LockPosition::End,
         "custom",
         "",
         100,
         0.7,
         straight,
         {{5.25, 0}, {4.5, 0}, {5.25, 0}, {6, 0}}},
        {"unreadable custom SVG is a half stitch",
         LockPosition::Start,
         "custom",
         "M 1,x",
         100,
         0.7,
         straight,
         {{0, 0}, {0.75, 0}, {1.5, 0}, {0.75, 0}, {0, 0}}},
        {"custom SVG path",
         LockPosition::Start,
         "custom",
         "M -0.03,0 0.09,0.81 0,1.49 V 0 0.48",
         100,
         0.7,
         right,
         {{0, 0.03}, {0.81, -0.09}, {1.49, 0}}},
        {"simple tie-in", LockPosition::Start, "simple", {}, 100, 0.7, right, {{0, 0.03}, {0.81, -0.09}, {1.49, 0}}},
        {"simple at 200 %", LockPosition::Start, "simple", {}, 200, 0.7, right, {{0, 0.06}, {1.62, -0.18}, {2.98, 0}}},
        {"simple tie-off leaves the run backwards",
         LockPosition::End,
         "simple",
         {},
         100,
         0.7,
         right,
         {{3.51, 0}, {4.19, 0.09}, {5, -0.03}}},
    };
    for (const auto& c : cases) {
        LockStitch lock(c.position, c.id, c.percent, c.absolute_mm * MM);
        // Only the custom cases bring a path; the other ids use the shape from the table.
        if (c.custom_path) lock.set_path(*c.custom_path);
        expect_points_mm(lock.stitches(run_mm(c.run), c.position), c.expected, c.label);
    }
}

TEST(LockStitchTest, ShortRunsUseADefaultDirectionInPixels) {
    std::vector<Stitch> run;
    // These 17 stitches stay within 0.45 mm of the first one (at most 0.4 mm across and 0.2 mm
    // down), too close to give a usable direction.
    for (int i = 0; i < 17; ++i) run.emplace_back(0.4 * MM * (i % 2), 0.1 * MM * (i % 3));
    run.emplace_back(10 * MM, 0);  // the 18th stitch is out of reach
    const auto got = LockStitch(LockPosition::Start, "half_stitch").stitches(run, LockPosition::Start);
    ASSERT_EQ(got.size(), 5u);
    // Plain pixels, not multiplied by MM: the shape 0 0.5 1 0.5 0 times 0.5 px along +x.
    const double want[] = {0, 0.25, 0.5, 0.25, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i]);
        EXPECT_DOUBLE_EQ(got[i].y, 0.0);
    }
}

TEST(LockStitchTest, EverySvgShapeEndsOnTheRunAndScalesAboutIt) {
    // The run starts away from the origin, so scaling about (0, 0) instead of the run's first
    // stitch would be noticed.
    const auto run = run_mm({{1, 1}, {1, 4}, {1, 8}});
    for (const auto& def : LOCK_DEFAULTS().start) {
        // These three are left out because the percentage does not affect half_stitch and
        // back_forth, and custom has no path of its own here.
        if (def->id == "half_stitch" || def->id == "back_forth" || def->id == "custom") continue;
        const auto one = LockStitch(LockPosition::Start, def->id, 100).stitches(run, LockPosition::Start);
        const auto two = LockStitch(LockPosition::Start, def->id, 200).stitches(run, LockPosition::Start);
        // An empty result would skip the loop below and pass without checking a point.
        ASSERT_FALSE(one.empty()) << def->id;
        ASSERT_EQ(one.size(), two.size()) << def->id;
        for (std::size_t i = 0; i < one.size(); ++i) {
            // Doubling the percentage doubles the distance to the first stitch, as 0.81 becomes
            // 1.62 in the simple shape.
            EXPECT_NEAR(two[i].distance(run[0]), 2 * one[i].distance(run[0]), 1e-9) << def->id;
        }
    }
}

// No time is measured, but work growing with the square of 200000 moves would make the test run
// noticeably long.
TEST(LockStitchTest, LongCustomPathsStayLinear) {
    std::string path;
    const int moves = 200000;
    // Alternates 1 and -1, so the moves cancel out in pairs and the path ends where it began.
    for (int i = 0; i < moves; ++i) path += i % 2 ? "-1 " : "1 ";
    LockStitch lock(LockPosition::End, "custom", 100, 0.5 * MM);
    lock.set_path(path);
    const auto got = lock.stitches(run_mm({{0, 0}, {5, 0}}), LockPosition::End);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(moves));
    // Tie-off moves from the last stitch into the run and back, ending on it.
    EXPECT_NEAR(got[0].x / MM, 4.5, 1e-9);
    // Also shows that rounding does not build up: after 200000 moves the position is still within
    // 1e-9 mm of the last stitch.
    EXPECT_NEAR(got.back().x / MM, 5.0, 1e-9);
}

TEST(LockStitchTest, TableLookup) {
    const auto& table = LOCK_DEFAULTS();
    // The order is part of the check. The two lists differ only in bowtie and cross, which are
    // swapped.
    const std::vector<std::string> start_ids = {"half_stitch", "arrow",  "back_forth", "bowtie", "cross",
                                                "star",        "simple", "triangle",   "zigzag", "custom"};
    const std::vector<std::string> end_ids = {"half_stitch", "arrow",  "back_forth", "cross",  "bowtie",
                                              "star",        "simple", "triangle",   "zigzag", "custom"};
    std::vector<std::string> got_start, got_end;
    for (const auto& d : table.start) got_start.push_back(d->id);
    for (const auto& d : table.end) got_end.push_back(d->id);
    EXPECT_EQ(got_start, start_ids);
    EXPECT_EQ(got_end, end_ids);

    // Start and end share one definition object for this id, as the pointers are equal.
    EXPECT_EQ(get_lock_stitch_definition_by_id(LockPosition::Start, "bowtie"),
              get_lock_stitch_definition_by_id(LockPosition::End, "bowtie"));
    // An unknown id falls back to the half stitch, whereas an unknown position name throws.
    EXPECT_EQ(get_lock_stitch_definition_by_id(LockPosition::End, "no such lock")->id, "half_stitch");
    EXPECT_EQ(get_lock_stitch_definition_by_id(LockPosition::Start, "bowtie")->name, "Bowtie");
    EXPECT_EQ(get_lock_stitch_definition_by_id(LockPosition::Start, "half_stitch")->to_string(),
              "LockStitchDefinition(half_stitch, Half Stitch, 0 0.5 1 0.5 0, None)");
    EXPECT_EQ(lock_position("end"), LockPosition::End);
    EXPECT_THROW(lock_position("middle"), std::invalid_argument);
}

// The base class can be created but has no shape, so a derived definition that does not override
// stitches() fails when used, not when compiled.
TEST(LockStitchTest, BaseDefinitionHasNoShape) {
    const LockStitchDefinition base("x", "X");
    try {
        base.stitches(run_mm({{0, 0}, {1, 0}}), LockPosition::Start, LockStitchScale());
        FAIL() << "expected an error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "LockStitchDefinition must implement stitches()");
    }
}

}  // namespace
