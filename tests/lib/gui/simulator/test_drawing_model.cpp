/*
 * Checks the simulator's drawing logic without opening a window: parsing a plan into points,
 * commands and runs, playing it by a clock, and working out zoom, pan, colours and the scale bar.
 * The model reaches the outside through two things the fixture owns, a Recorder that notes each
 * request and a time value that a test moves by hand. A typical test loads a plan, changes the
 * time or position, then compares the model with what the Recorder saw. Stitch numbers start at 1,
 * while the point indexes inside runs start at 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lib/gui/simulator/drawing_model.h"
#include "lib/svg/units.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::line_block;
using test::plan_of;

// Records what the model asks of its window.
struct Recorder : DrawingModel::Effects {
    // A running timer is kept as its interval and a stopped one as 0, so a single number answers
    // both whether it runs and how fast.
    void start_timer(int interval) override { timer = interval; }
    void stop_timer() override { timer = 0; }
    void repaint() override { ++repaints; }
    void set_status(int field, const std::string& text) override { status[field] = text; }
    void on_start() override {
        ++starts;
        playing = true;
    }
    // Counts the call and clears the flag that on_start sets, so after a start and a stop in one
    // call the flag shows which came last.
    void on_stop() override {
        ++stops;
        playing = false;
    }
    void on_current_stitch(int stitch, int command) override { reported.emplace_back(stitch, command); }

    int timer = 0, repaints = 0, starts = 0, stops = 0;
    bool playing = false;  // as the strip's play button shows it
    std::map<int, std::string> status;
    std::vector<std::pair<int, int>> reported;
};

class DrawingModelTest : public ::testing::Test {
protected:
    void SetUp() override { test::use_test_settings(); }

    // The model keeps using the fixture's recorder and reads the time through the lambda, so it
    // must not outlive the fixture. Stored settings such as the speed are read while it is built,
    // so a test that changes them does so before calling this.
    DrawingModel make(int width = 800, int height = 600) {
        DrawingModel model(effects, [this] { return now; });
        model.set_client_size(width, height);
        return model;
    }

    Recorder effects;
    // In seconds; adding 0.040 and calling animate() plays 40 ms without waiting.
    double now = 1000;
};

// A jump to the first stitch, two stitches, a trim and a colour change right after it; then
// a second colour with its own jump.
StitchPlan trim_then_color_change() {
    // Stitches 1 to 5 are the jump, two plain stitches, the trim and the colour change; 6 to 8 are
    // the second colour. The trim and the colour change share the point of stitch 3, so they add
    // no length.
    ColorBlock first{ThreadColor("#FF0000")};
    first.add_stitch(Stitch(0, 0, StitchOptions().set_jump()));
    first.add_stitch(Stitch(1, 0));
    first.add_stitch(Stitch(2, 0));
    first.add_stitch(Stitch(2, 0, StitchOptions().set_trim()));
    first.add_stitch(Stitch(2, 0, StitchOptions().set_color_change()));
    ColorBlock second{ThreadColor("#0000FF")};
    second.add_stitch(Stitch(5, 5, StitchOptions().set_jump()));
    second.add_stitch(Stitch(6, 5));
    second.add_stitch(Stitch(7, 5));
    return plan_of({std::move(first), std::move(second)});
}

// The runs a paint draws at the current stitch, as (first point, sewn points).
std::vector<std::pair<std::size_t, std::size_t>> drawn(const DrawingModel& model, std::optional<DrawPoint>* cross) {
    // Gathers what for_each_sewn_run hands to its callback; the crosshair is the return value of
    // that same walk, and is empty when no run was drawn.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    *cross =
        model.for_each_sewn_run([&](const StitchRun& run, std::size_t sewn) { runs.emplace_back(run.first, sewn); });
    return runs;
}

TEST_F(DrawingModelTest, ParsesRunsCommandsAndPointsRelativeToThePlan) {
    const StitchPlan plan = trim_then_color_change();
    // Eight stitches give nine commands: entry 0 is a filler, so that commands[n] belongs to
    // stitch number n. Points have no filler, so stitch 7 is points[6].
    const ParsedPlan parsed = parse_stitch_plan(plan, 0, 0, "#FFFFFF", 3);
    EXPECT_EQ(parsed.commands,
              (std::vector<std::uint8_t>{STITCH, JUMP, STITCH, STITCH, TRIM, COLOR_CHANGE, JUMP, STITCH, STITCH}));
    ASSERT_EQ(parsed.runs.size(), 3u);
    EXPECT_EQ(parsed.runs[0].size, 4u);  // ends with the trim that closed it
    EXPECT_EQ(parsed.runs[0].jumps, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(parsed.runs[1].size, 1u);  // the colour change alone
    EXPECT_EQ(parsed.runs[2].first, 5u);
    EXPECT_EQ(parsed.runs[2].color, (toolkit::Rgb{0, 0, 255}));
    // Points are kept in tenths of a user unit: stitch 7 at (6, 5) becomes (60, 50).
    EXPECT_EQ(parsed.points[6], (DrawPoint{60, 50}));

    // A stitch that is a trim and a jump is a trim, not a recorded jump.
    ColorBlock both{ThreadColor("black")};
    both.add_stitch(Stitch(0, 0, StitchOptions().set_trim().set_jump()));
    const ParsedPlan trim = parse_stitch_plan(plan_of({both}), 0, 0, "#FFFFFF", 3);
    EXPECT_EQ(trim.commands[1], TRIM);
    EXPECT_TRUE(trim.runs[0].jumps.empty());
}

TEST_F(DrawingModelTest, PensAreVisibleOnTheBackgroundAndAsWideAsTheLineSetting) {
    const StitchPlan plan = plan_of({line_block("#FFFFFF", 3), line_block("#000000", 3)});
    // The width in mm becomes tenths of a user unit, cut to a whole number: at about 3.78 units
    // per mm, 0.1 mm is 3.78 and gives 3, while 1.0 mm is 37.8 and gives 37. A negative width
    // gives 0.
    const ParsedPlan on_white = parse_stitch_plan(plan, 0, 0, "#FFFFFF", pen_width_of(0.1));
    EXPECT_EQ(on_white.runs[0].pen_width, 3);
    EXPECT_EQ(on_white.runs[0].color, (toolkit::Rgb{229, 229, 229}));  // lightness 1.0 lowered by 0.1
    // Black already stands out against white, so it is left as it is.
    EXPECT_EQ(on_white.runs[1].color, (toolkit::Rgb{0, 0, 0}));
    EXPECT_EQ(pen_width_of(1.0), 37);
    EXPECT_EQ(pen_width_of(-1), 0);
}

TEST_F(DrawingModelTest, OnePointRunDrawsNothingAndTheCrosshairStaysOnTheLastDrawnRun) {
    DrawingModel model = make();
    ASSERT_TRUE(model.load(trim_then_color_change()));
    std::optional<DrawPoint> cross;

    // Five points are sewn: four in the first run and one in the second. A line needs two points,
    // so the second run is skipped and the crosshair stays at stitch 4, (2, 0) in user units.
    model.set_current_stitch(5);  // the colour change after the trim
    EXPECT_EQ(drawn(model, &cross), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}}));
    EXPECT_EQ(cross, (DrawPoint{20, 0}));

    model.set_current_stitch(6);  // the jump of the second colour: one point, nothing more drawn
    EXPECT_EQ(drawn(model, &cross).size(), 1u);
    EXPECT_EQ(cross, (DrawPoint{20, 0}));

    model.set_current_stitch(4);  // exactly at a run's end: that run whole, and no further
    EXPECT_EQ(drawn(model, &cross), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}}));

    // A position between stitches counts only whole ones: 7.5 is 7 sewn points, of which the third
    // run, starting at index 5, gets 7 - 5 = 2.
    model.set_current_stitch(7.5);
    EXPECT_EQ(drawn(model, &cross), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {5, 2}}));
    EXPECT_EQ(cross, (DrawPoint{60, 50}));

    // One sewn point makes no line, and with no run drawn there is no place for the crosshair
    // either.
    model.set_current_stitch(1);
    EXPECT_TRUE(drawn(model, &cross).empty());
    EXPECT_FALSE(cross);
}

TEST_F(DrawingModelTest, LinesLeaveOutTheTravelToAJumpUnlessJumpsAreShown) {
    StitchRun run;
    run.size = 7;
    run.jumps = {0, 3, 4};
    using Pieces = std::vector<std::pair<std::size_t, std::size_t>>;
    // The run is cut in front of each jump, giving points 0 to 2, point 3, and points 4 to 6. The
    // line from 2 to 3 and the one from 3 to 4 are the travel that is left out.
    EXPECT_EQ(DrawingModel::line_pieces(run, 7, false), (Pieces{{0, 3}, {4, 3}}));  // {3} alone is too short
    EXPECT_EQ(DrawingModel::line_pieces(run, 7, true), (Pieces{{0, 7}}));
    // With five points sewn, the piece that starts at 4 has only that one point so far and is
    // dropped as well.
    EXPECT_EQ(DrawingModel::line_pieces(run, 5, false), (Pieces{{0, 3}}));
    EXPECT_EQ(DrawingModel::line_pieces(run, 1, true), Pieces{});
}

TEST_F(DrawingModelTest, AdvanceFollowsTheClockNotTheTicks) {
    DrawingModel model = make();
    ASSERT_TRUE(model.load(plan_of({line_block("red", 200)})));
    // Loading starts playback by itself, so it is stopped here to let go() begin from a known
    // stitch and time.
    model.stop();
    model.set_current_stitch(1);
    model.set_speed(100);
    model.go();  // the first frame counts as one frame period
    EXPECT_EQ(effects.timer, FRAME_INTERVAL_MS);
    // The clock has not moved, yet go() has advanced by 1/30 s: at 100 stitches per second that is
    // 3.33, from 1 to 4.33.
    EXPECT_NEAR(model.current_stitch(), 1 + 100.0 / 30, 1e-9);
    const int first = static_cast<int>(model.current_stitch());
    // Uneven gaps add up to 0.1 s, which is 10 stitches, from 4.33 to 14.33. A model that counted
    // ticks would move the same distance for each of the three.
    for (double gap : {0.010, 0.040, 0.050}) {
        now += gap;
        model.animate();
    }
    EXPECT_EQ(static_cast<int>(model.current_stitch()) - first, 10);
    EXPECT_EQ(effects.reported.back().first, first + 10);
    EXPECT_EQ(effects.status[2], "Command: STITCH");
    // Setting the speed also stores it, so the next model starts with it.
    EXPECT_EQ(global_settings().get("simulator_speed"), 100);
}

TEST_F(DrawingModelTest, PlayingStopsExactlyAtTheEndsAndDoesNotRestartThere) {
    DrawingModel model = make();
    ASSERT_TRUE(model.load(plan_of({line_block("red", 50)})));
    model.set_speed(1000);
    // One second at speed 1000 would go far beyond stitch 50, so the position has to be held at
    // the end and the timer stopped.
    now += 1;
    model.animate();
    EXPECT_EQ(model.current_stitch(), 50);
    EXPECT_FALSE(model.animating());
    EXPECT_EQ(effects.timer, 0);
    const int starts = effects.starts;
    // Already at the last stitch with nothing left to play forwards, so not even a short start
    // followed by a stop may be reported.
    model.forward();
    EXPECT_FALSE(model.animating());
    EXPECT_EQ(effects.starts, starts);

    // Turning round at the end leaves the whole plan to play, so this does start, and it stops at
    // stitch 1, not 0.
    model.reverse();
    EXPECT_TRUE(model.animating());
    now += 1;
    model.animate();
    EXPECT_EQ(model.current_stitch(), 1);
    EXPECT_FALSE(model.animating());

    // At 30 stitches per second one frame moves a single stitch, so the position is still near 50;
    // a restart from the front could not be above 40.
    model.set_speed(30);
    model.restart();  // backwards: from the last stitch
    EXPECT_TRUE(model.animating());
    EXPECT_GT(model.current_stitch(), 40);
}

TEST_F(DrawingModelTest, OneStitchPlanStopsAtOnceAndStepsClamp) {
    DrawingModel model = make();
    // With one stitch the first is also the last, so the playback that a load begins has nowhere
    // to go.
    ASSERT_TRUE(model.load(plan_of({line_block("red", 1)})));
    EXPECT_FALSE(model.animating());
    EXPECT_FALSE(effects.playing);
    EXPECT_EQ(model.current_stitch(), 1);
    model.one_stitch_forward();
    model.one_stitch_backward();
    EXPECT_EQ(model.current_stitch(), 1);
}

TEST_F(DrawingModelTest, NothingHappensBeforeALoadAndAnEmptyPlanIsNotLoaded) {
    DrawingModel model = make();
    model.set_current_stitch(5);
    model.go();
    EXPECT_FALSE(model.animating());
    EXPECT_TRUE(effects.reported.empty());
    // A colour block without stitches counts as an empty plan: load() returns false and the model
    // stays unloaded.
    EXPECT_FALSE(model.load(plan_of({ColorBlock{ThreadColor("red")}})));
    EXPECT_FALSE(model.loaded());
}

TEST_F(DrawingModelTest, LoadWritesDimensionsAndCounts) {
    StitchPlan plan = trim_then_color_change();
    // The stop lies on the last stitch's point, so it raises the stitch count from 8 to 9 without
    // changing the size of 7 by 5 user units.
    plan[1].add_stitch(Stitch(7, 5, StitchOptions().set_stop()));
    DrawingModel model = make();
    ASSERT_TRUE(model.load(plan));
    EXPECT_EQ(effects.status[1], dimensions_text(7 / PIXELS_PER_MM, 5 / PIXELS_PER_MM));
    EXPECT_EQ(dimensions_text(100, 50.25), "Dimensions: 100.00 x 50.25");
    EXPECT_EQ(model.num_stitches(), 9);
    EXPECT_EQ(model.num_trims(), 1);
    EXPECT_EQ(model.num_stops(), 1);
    // Stitches 1 and 6 are both jumps, yet the count is 1.
    EXPECT_EQ(model.num_jumps(), 1);
    EXPECT_EQ(model.num_color_changes(), 1);
    // The first report after a load names stitch 1 with its command, before playback has moved on.
    EXPECT_EQ(effects.reported.front(), (std::pair<int, int>{1, JUMP}));
    EXPECT_TRUE(model.animating());
}

TEST_F(DrawingModelTest, FitZoomAndPan) {
    DrawingModel model = make(800, 600);
    ASSERT_TRUE(model.load(plan_of({line_block("red", 2, 0, 0, 90)})));  // 90 x 0 user units
    // Fitting adds 10 units to each side length and takes the smaller ratio: 800 / (90 + 10) = 8
    // against 600 / (0 + 10) = 60. The design is then centred, which gives a pan of (800 - 720) /
    // 2 = 40 across.
    const double fitted = 800.0 / 100;
    EXPECT_DOUBLE_EQ(model.zoom(), fitted);
    EXPECT_DOUBLE_EQ(model.pan().x, (800 - fitted * 90) / 2);
    EXPECT_DOUBLE_EQ(model.pan().y, 300);

    // The point under the pointer stays put while zooming in and out.
    const DrawPoint under{200, 100};
    const auto design_at = [&](DrawPoint p) {
        return DrawPoint{(p.x - model.pan().x) / model.zoom(), (p.y - model.pan().y) / model.zoom()};
    };
    const DrawPoint before = design_at(under);
    // Each turn works on the zoom the last one left, and the pan must change with it to hold the
    // point. A rotation of 0 counts as zooming out.
    for (int rotation : {120, 0, -120}) {
        const double zoom = model.zoom();
        model.zoom_at(rotation, under.x, under.y);
        EXPECT_DOUBLE_EQ(model.zoom(), zoom * (rotation > 0 ? 1.03 : 0.97));
        EXPECT_NEAR(design_at(under).x, before.x, 1e-9);
        EXPECT_NEAR(design_at(under).y, before.y, 1e-9);
    }

    model.begin_pan(10, 10);
    const DrawPoint pan = model.pan();
    // The drag is measured from where begin_pan was called: (30, 5) minus (10, 10) moves the pan
    // by (20, -5).
    model.pan_to(30, 5);
    EXPECT_EQ(model.pan(), (DrawPoint{pan.x + 20, pan.y - 5}));
    // Once the drag has ended, further pointer positions must leave the pan alone.
    model.end_pan();
    model.pan_to(100, 100);
    EXPECT_EQ(model.pan(), (DrawPoint{pan.x + 20, pan.y - 5}));

    // A resize fits again; a tiny canvas keeps the smallest zoom.
    model.set_client_size(800, 600);
    model.choose_zoom_and_pan();
    EXPECT_DOUBLE_EQ(model.zoom(), fitted);
    model.set_client_size(0, 0);
    model.choose_zoom_and_pan();
    EXPECT_DOUBLE_EQ(model.zoom(), 0.01);
    // Points are in tenths of a unit, so 100 is 10 units, and at zoom 0.01 that is 0.1 pixel from
    // the pan.
    EXPECT_EQ(model.to_screen({100, 50}), (DrawPoint{model.pan().x + 0.1, model.pan().y + 0.05}));
}

TEST_F(DrawingModelTest, ScaleBar) {
    struct Case {
        double pixels_per_mm, width;
        std::optional<std::pair<double, std::string>> bar;
    };
    const Case cases[] = {
        {PIXELS_PER_MM, 1000, std::pair{13 * PIXELS_PER_MM, "13"}},  // zoom 1: 49.1 pixels
        {400, 1000, std::pair{200.0, "0.5"}},
        {100, 1000, std::pair{100.0, "1"}},
        {2000, 1000, std::pair{2000.0 / 8, "0.12"}},
        {16000, 1000, std::pair{16000.0 / 64, "0.02"}},
        {40000, 1000, std::nullopt},  // would need 1/128 mm
        {10, 1000, std::pair{50.0, "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels_per_mm);
        // The function takes a zoom, so the pixels per mm are divided by the scale at zoom 1. When
        // one mm is too long the bar is halved until it fits: 2000 pixels halve three times to
        // 250, which is 1/8 mm, and 0.125 is written as 0.12.
        const auto bar = scale_bar(c.pixels_per_mm / PIXELS_PER_MM, c.width);
        ASSERT_EQ(bar.has_value(), c.bar.has_value());
        if (!bar) continue;
        EXPECT_NEAR(bar->length, c.bar->first, 1e-9);
        EXPECT_EQ(bar->label, c.bar->second);
    }
}

TEST_F(DrawingModelTest, PanelBackgroundFollowsThePageRule) {
    DrawingModel model = make();
    // White is the fallback while neither a background nor a page has been given.
    EXPECT_EQ(model.update_background(), "#FFFFFF");
    model.set_background_color("#112233");
    EXPECT_EQ(model.panel_background(), "#112233");

    PageSpecs page;
    page.page_color = "#EEEEEE";
    page.desk_color = "#555555";
    // A shown page puts its desk colour behind everything, even over a chosen background. With the
    // page hidden, a chosen background wins, and the page colour is used only when none was
    // chosen.
    model.set_background_color(std::nullopt);
    model.set_page_specs(page);
    EXPECT_EQ(model.panel_background(), "#555555");
    model.set_show_page(false);
    EXPECT_EQ(model.panel_background(), "#EEEEEE");
    model.set_background_color("#112233");
    EXPECT_EQ(model.panel_background(), "#112233");
    model.set_show_page(true);
    EXPECT_EQ(model.panel_background(), "#555555");

    // Pens are made against the background at load time.
    global_settings().set("simulator_line_width", 0.2);
    // With the page hidden the background is the chosen #112233, the very colour of the thread
    // loaded next, so the pen has to differ from it to be seen.
    model.set_show_page(false);
    ASSERT_TRUE(model.load(plan_of({line_block("#112233", 2)})));
    EXPECT_NE(model.plan().runs[0].color, (toolkit::Rgb{0x11, 0x22, 0x33}));
    EXPECT_EQ(model.plan().runs[0].pen_width, 7);
    global_settings().set("simulator_line_width", 0.5);
    // Reads the stored width again and changes the runs in place, with no second load: 0.5 mm is
    // 18.9 tenths of a unit, cut to 18.
    model.update_pen_size();
    EXPECT_EQ(model.plan().runs[0].pen_width, 18);
}

TEST_F(DrawingModelTest, BrokenSettingsFallBackToDefaults) {
    // Values of the wrong type must not throw: text for the speed gives 16, and null for the line
    // width gives the 0.1 mm default, which is a pen of 3.
    global_settings().set("simulator_speed", "fast");
    global_settings().set("simulator_line_width", nullptr);
    DrawingModel model = make();
    EXPECT_EQ(model.speed(), 16);
    ASSERT_TRUE(model.load(plan_of({line_block("red", 2)})));
    EXPECT_EQ(model.plan().runs[0].pen_width, 3);
}

}  // namespace
}  // namespace korvanell::gui
