/*
 * Drives the slider inside a complete simulator harness with synthetic mouse events, and checks
 * that the slider, the stitch box and the drawing agree on the stitch reached. Both tests load a
 * two-colour plan and record the values that wxEVT_SLIDER carries. Painting has to come before the
 * drag, because the tab is hit at the rectangle that the last paint remembered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::SimulatorHarness;

class SimulatorSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
    }
};

TEST_F(SimulatorSliderTest, DraggingTheTabToTheEndPausesAndSewsTheWholeDesign) {
    SimulatorHarness h;
    const StitchPlan plan = test::two_colour_plan();
    h.load(plan);
    ASSERT_TRUE(h.drawing->animating());
    SimulatorSlider* slider = h.control->slider();
    // Update paints at once instead of at the next idle moment, so the model knows where the tab
    // is before the mouse goes there.
    slider->Refresh();
    slider->Update();
    SimulatorHarness::settle();
    ASSERT_TRUE(slider->model().last_tab());

    std::vector<int> values;
    slider->Bind(wxEVT_SLIDER, [&](wxCommandEvent& e) {
        values.push_back(e.GetInt());
        // Without Skip this handler would swallow the event, and handlers bound earlier would not
        // get it.
        e.Skip();
    });
    const PixelRect tab = *slider->model().last_tab();
    const int width = slider->GetClientSize().x;
    const int y = tab.height / 2;
    test::send_mouse(slider, wxEVT_LEFT_DOWN, tab.x + tab.width / 2, y, true);
    EXPECT_FALSE(h.drawing->animating());
    // The drag runs past the right edge on purpose: positions beyond the axis clamp to the
    // maximum, so the last value is the stitch count.
    for (int x = tab.x; x < width + 20; x += 25) test::send_mouse(slider, wxEVT_MOTION, x, y, true);
    test::send_mouse(slider, wxEVT_LEFT_UP, width + 20, y, false);
    SimulatorHarness::settle();

    const int count = static_cast<int>(plan.num_stitches());
    ASSERT_GT(values.size(), 5u);
    EXPECT_EQ(values.back(), count);
    EXPECT_FALSE(slider->HasCapture());
    EXPECT_FALSE(h.drawing->animating());
    EXPECT_EQ(slider->GetValue(), count);
    EXPECT_EQ(h.control->stitch_box()->GetValue(), std::to_string(count));
    EXPECT_EQ(h.drawing->model().current_stitch(), count);
}

TEST_F(SimulatorSliderTest, ClicksOnTheColourBarMoveTheValueAndOthersDoNot) {
    SimulatorHarness h;
    h.load(test::two_colour_plan());
    // A running animation would move the value between reading `before` and comparing it.
    h.drawing->stop();
    SimulatorSlider* slider = h.control->slider();
    slider->Update();
    const int height = slider->GetClientSize().y;
    const int width = slider->GetClientSize().x;
    std::vector<int> values;
    slider->Bind(wxEVT_SLIDER, [&](wxCommandEvent& e) {
        values.push_back(e.GetInt());
        e.Skip();
    });
    const int before = slider->GetValue();
    // The bar is hit at 0.30 of the height but no longer at 0.40, so 0.45 misses it.
    test::send_mouse(slider, wxEVT_LEFT_DOWN, width / 2, static_cast<int>(0.45 * height), true);  // under the bar
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(slider->GetValue(), before);
    test::send_mouse(slider, wxEVT_LEFT_DOWN, width / 2, static_cast<int>(0.30 * height), true);
    test::send_mouse(slider, wxEVT_LEFT_UP, width / 2, static_cast<int>(0.30 * height), false);
    // Press and release at one spot send a single value, not one for each event.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FALSE(slider->HasCapture());
    EXPECT_EQ(values[0], slider->model().x_to_value(width / 2, width));
    EXPECT_EQ(h.drawing->model().current_stitch(), values[0]);

    // Marker lists switched on after loading show at once; painting them needs no icon.
    slider->enable_marker_list("jump");
    slider->enable_marker_list("color_change");
    slider->Update();
    EXPECT_EQ(slider->model().marker_list("jump")->stitches.size(), 2u);
}

}  // namespace
}  // namespace korvanell::gui
