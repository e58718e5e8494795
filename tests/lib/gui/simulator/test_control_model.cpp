/*
 * Checks the numbers behind the simulator's controls without opening a window: slider sections and
 * markers, speeds, steps between commands and typed stitch numbers. Loading a plan into a
 * ControlModel also fills the SliderModel passed along, and follow() sets the stitch from which
 * command steps are counted. Some results are passed on to a DrawingModel to see what the canvas
 * makes of them. Speeds live in settings shared by the whole process, so each test starts by
 * restoring the defaults.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lib/gui/simulator/control_model.h"
#include "lib/gui/simulator/drawing_model.h"
#include "lib/gui/simulator/slider_model.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::line_block;
using test::plan_of;

// A DrawingModel needs an Effects to report to. This one ignores every call, so no timer runs; it
// is declared before the model that refers to it and so outlives it.
struct NoEffects : DrawingModel::Effects {
    void start_timer(int) override {}
    void stop_timer() override {}
    void repaint() override {}
    void set_status(int, const std::string&) override {}
    void on_start() override {}
    void on_stop() override {}
    void on_current_stitch(int, int) override {}
};

class ControlModelTest : public ::testing::Test {
protected:
    void SetUp() override { test::use_test_settings(); }
};

// Reads the file itself rather than the settings in memory, which proves that a value was written
// out. Parsing throws if the file is missing or malformed.
nlohmann::json stored_settings() {
    std::ifstream in(global_settings().file());
    return nlohmann::json::parse(in);
}

TEST_F(ControlModelTest, SectionsShareTheirBoundaryStitchAndCountTheWholePlan) {
    ControlModel control(5.0);
    SliderModel slider;
    control.load(plan_of({line_block("#FF0000", 10), line_block("#00FF00", 5), line_block("#0000FF", 20)}), slider);
    EXPECT_EQ(control.num_stitches(), 35);
    EXPECT_EQ(slider.maximum(), 35);
    // The ends are running totals: 10, 10 + 5 = 15, 15 + 20 = 35. Each later section starts on the
    // stitch where the previous one ends.
    EXPECT_EQ(slider.color_sections(),
              (std::vector<ColorSection>{{{255, 0, 0}, 1, 10}, {{0, 255, 0}, 10, 15}, {{0, 0, 255}, 15, 35}}));
    // Loading again replaces everything; a plan of fewer than two stitches counts as two.
    control.load(plan_of({line_block("#FF0000", 1)}), slider);
    EXPECT_EQ(control.num_stitches(), 2);
    EXPECT_EQ(slider.color_sections().size(), 1u);
}

TEST_F(ControlModelTest, OneMarkerPerStitchTrimBeforeStopBeforeJumpBeforeColorChange) {
    ColorBlock block{ThreadColor("black")};
    block.add_stitch(Stitch(0, 0, StitchOptions().set_jump()));
    block.add_stitch(Stitch(1, 0, StitchOptions().set_trim().set_jump()));
    block.add_stitch(Stitch(1, 0, StitchOptions().set_stop().set_jump().set_color_change()));
    block.add_stitch(Stitch(1, 0, StitchOptions().set_jump().set_color_change()));
    block.add_stitch(Stitch(1, 0, StitchOptions().set_color_change()));
    block.add_stitch(Stitch(2, 0));
    ControlModel control;
    SliderModel slider;
    control.load(plan_of({block}), slider);
    // Marker positions count from 1. Stitch 2 is both trim and jump and shows as a trim, stitch 3
    // has three commands and shows as a stop, stitch 4 shows as a jump rather than a colour
    // change. The plain stitch 6 gets no marker.
    EXPECT_EQ(slider.marker_list("trim")->stitches, (std::vector<int>{2}));
    EXPECT_EQ(slider.marker_list("stop")->stitches, (std::vector<int>{3}));
    EXPECT_EQ(slider.marker_list("jump")->stitches, (std::vector<int>{1, 4}));
    EXPECT_EQ(slider.marker_list("color_change")->stitches, (std::vector<int>{5}));
}

TEST_F(ControlModelTest, AdaptiveSpeedFollowsTheTargetDuration) {
    struct Case {
        std::optional<double> duration;
        int stitches, speed;
    };
    // The speed is stitches divided by duration, rounded, and at least 10: 1234 / 5 = 246.8 gives
    // 247, 62 / 5 = 12.4 gives 12, 40 / 5 = 8 is raised to 10. Without a duration, or with zero,
    // which cannot be divided by, the speed is 16.
    for (const Case c : {Case{5.0, 1234, 247}, Case{5.0, 62, 12}, Case{5.0, 40, 10}, Case{1.0, 250, 250},
                         Case{5.0, 1, 10}, Case{std::nullopt, 1234, 16}, Case{0.0, 1234, 16}}) {
        ControlModel control(c.duration);
        control.set_num_stitches(c.stitches);
        EXPECT_EQ(control.choose_speed(), c.speed) << c.stitches;
    }
    ControlModel custom(std::nullopt, 40);
    EXPECT_EQ(custom.choose_speed(), 40);
}

TEST_F(ControlModelTest, SpeedChoicesAreStoredAndANewPanelStartsFromThem) {
    // With adaptive speed off the five-second target is ignored: 1234 stitches give 16, not 247.
    global_settings().set("simulator_adaptive_speed", false);
    ControlModel control(5.0);
    control.set_num_stitches(1234);
    EXPECT_EQ(control.set_speed(control.choose_speed()), 16);
    // faster() only works out the doubled speed; set_speed applies and stores it.
    EXPECT_EQ(control.set_speed(control.faster()), 32);
    EXPECT_EQ(control.set_speed(control.faster()), 64);
    EXPECT_EQ(stored_settings().at("simulator_speed"), 64);
    // JSON comparison treats 64 and 64.0 as equal, so only the text shows that a whole number was
    // stored.
    EXPECT_EQ(stored_settings().at("simulator_speed").dump(), "64");
    ControlModel next(5.0);
    EXPECT_EQ(next.speed(), 64);
    EXPECT_EQ(next.choose_speed(), 64);

    EXPECT_EQ(control.set_speed(25), 25);
    // Half of 25 is 12.5 and comes back as 12. Halving 1 would fall below the lowest speed, so it
    // stays 1.
    EXPECT_EQ(control.set_speed(control.slower()), 12);
    EXPECT_EQ(control.set_speed(1), 1);
    EXPECT_EQ(control.set_speed(control.slower()), 1);
    // The canvas stores the whole speed it was given, so the setting ends up whole.
    NoEffects effects;
    DrawingModel drawing(effects);
    drawing.set_speed(control.speed());
    EXPECT_EQ(stored_settings().at("simulator_speed"), 1);
}

TEST_F(ControlModelTest, ReadoutShowsTheDirection) {
    global_settings().set("simulator_speed", 32);
    ControlModel control;
    control.set_direction(-1);
    EXPECT_EQ(control.readout(), "-32 stitches/sec");
    control.set_direction(1);
    EXPECT_EQ(control.readout(), "32 stitches/sec");
}

TEST_F(ControlModelTest, CommandSteps) {
    ColorBlock block = line_block("black", 10);
    // Indexes count from 0 but stitches from 1, so these are stitches 4 and 7.
    block[3].trim = true;
    block[6].jump = true;
    ControlModel control;
    SliderModel slider;
    control.load(plan_of({block}), slider);

    control.follow(1);
    EXPECT_EQ(control.command_step(1), 4);
    control.follow(4);
    // The search leaves out the current stitch: from 4, forward finds 7, and backward finds
    // nothing although 4 is itself a command.
    EXPECT_EQ(control.command_step(1), 7);
    EXPECT_EQ(control.command_step(-1), 0);  // none before: stitch 0, which the canvas clamps to 1
    control.follow(7);
    EXPECT_EQ(control.command_step(1), 11);  // the last command: one past the count
    EXPECT_EQ(control.command_step(-1), 4);

    // Page-up on the last command shows the last stitch.
    NoEffects effects;
    DrawingModel drawing(effects);
    drawing.load(plan_of({block}));
    drawing.set_current_stitch(control.command_step(1));
    EXPECT_EQ(drawing.current_stitch(), 10);

    // Before any plan there is nothing to find.
    ControlModel empty;
    EXPECT_EQ(empty.command_step(1), 3);
    EXPECT_EQ(empty.command_step(-1), 0);
}

TEST_F(ControlModelTest, StitchBoxNumbers) {
    ControlModel control;
    control.set_num_stitches(35);
    struct Case {
        const char* text;
        int stitch;
    };
    // Numbers are held within 1 to 35, and text that is no whole number gives 1. The twenty-digit
    // values do not fit in 64 bits, yet still land on the end their sign points to. Read as 1000,
    // "1e3" would have given 35.
    for (const Case c :
         {Case{"", 1}, Case{"  ", 1}, Case{"7", 7}, Case{" 12 ", 12}, Case{"0", 1}, Case{"-4", 1}, Case{"36", 35},
          Case{"99999999999999999999", 35}, Case{"-99999999999999999999", 1}, Case{"1e3", 1}, Case{"abc", 1}}) {
        EXPECT_EQ(control.stitch_box_number(c.text), c.stitch) << '"' << c.text << '"';
    }
}

// follow() returns whether the stitch differs from the one already held, so a caller can tell a
// repeated report from a move.
TEST_F(ControlModelTest, FollowingReportsOnlyChanges) {
    ControlModel control;
    EXPECT_TRUE(control.follow(3));
    EXPECT_FALSE(control.follow(3));
    EXPECT_EQ(control.current_stitch(), 3);
}

}  // namespace
}  // namespace korvanell::gui
