/*
 * Drives the simulator's control strip through a SimulatorHarness, which joins it to a drawing
 * canvas, and checks that the two stay in step. Events are built by hand and given straight to a
 * control's event handler, so the handler has run when the call returns; what it leaves to the
 * event loop needs settle() or run_until(). Settings and the icon folder outlive a single harness,
 * so a test puts them in place before it builds the harness or loads a plan.
 */
#include <gtest/gtest.h>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/tglbtn.h>

#include <filesystem>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::SimulatorHarness;

class ControlPanelTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no window is created when there is
    // no display.
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
    }
    // One test points the icon folder at an empty directory; without this reset the tests after it
    // would build their buttons without icons.
    void TearDown() override { set_simulator_icon_folder(std::nullopt); }

    // Looks the button up by window name below the parent and runs its handler directly. A missing
    // button fails the test but leaves only this helper, so the caller carries on.
    static void click(wxWindow* parent, const char* name) {
        wxWindow* button = wxWindow::FindWindowByName(name, parent);
        ASSERT_TRUE(button) << name;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(ControlPanelTest, ButtonsCarryIconsTooltipsAndActions) {
    SimulatorHarness h;
    global_settings().set("simulator_adaptive_speed", false);
    h.load(test::two_colour_plan());
    auto* play = h.control->play_button();
    EXPECT_TRUE(play->GetBitmap().IsOk());
    EXPECT_EQ(play->GetToolTipText(), "Play (P)");
    EXPECT_TRUE(play->GetValue());  // the canvas plays after a load

    // Each press doubles the speed, here from 16 to 32 to 64, and the new value must reach both
    // the strip's model and the canvas's.
    click(h.control, "faster");
    click(h.control, "faster");
    EXPECT_EQ(h.control->model().speed(), 64);
    EXPECT_EQ(h.drawing->model().speed(), 64);
    EXPECT_EQ(h.control->speed_readout()->GetLabel(), "64 stitches/sec");
    click(h.control, "direction");
    EXPECT_EQ(h.control->speed_readout()->GetLabel(), "-64 stitches/sec");
    EXPECT_EQ(h.drawing->model().direction(), -1);
    click(h.control, "direction");

    click(h.control, "forward_command");  // pauses, then the colour change
    EXPECT_FALSE(h.drawing->animating());
    EXPECT_FALSE(play->GetValue());
    EXPECT_EQ(h.drawing->model().current_stitch(), 102);
    click(h.control, "backward_stitch");
    EXPECT_EQ(h.drawing->model().current_stitch(), 101);
    EXPECT_EQ(h.control->stitch_box()->GetValue(), "101");
    h.control->play_or_pause();
    EXPECT_TRUE(h.drawing->animating());
    EXPECT_TRUE(play->GetValue());
    h.control->play_or_pause();
    EXPECT_FALSE(h.drawing->animating());
}

TEST_F(ControlPanelTest, StitchBoxSwitchesShortcutsOffWhileEditingAndEmptyGoesToOne) {
    SimulatorHarness h;
    // The panel gets a valid table first, so that IsOk() turning false below can only come from
    // the focus event.
    wxAcceleratorEntry entries[] = {wxAcceleratorEntry(wxACCEL_NORMAL, 'P', wxID_HIGHEST + 1)};
    h.panel->SetAcceleratorTable(wxAcceleratorTable(1, entries));
    h.load(test::two_colour_plan());
    wxTextCtrl* box = h.control->stitch_box();

    wxFocusEvent focus(wxEVT_SET_FOCUS, box->GetId());
    focus.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(focus);
    EXPECT_FALSE(h.drawing->animating());
    EXPECT_FALSE(h.panel->GetAcceleratorTable()->IsOk());

    // ChangeValue sends no text event, so the box acts on its empty text only when Enter arrives.
    box->ChangeValue("");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
    SimulatorHarness::settle();
    EXPECT_TRUE(h.panel->GetAcceleratorTable()->IsOk());
    EXPECT_EQ(box->GetValue(), "1");
    EXPECT_EQ(h.control->slider()->GetValue(), 1);
    EXPECT_EQ(h.drawing->model().current_stitch(), 1);
}

TEST_F(ControlPanelTest, WithoutIconsThePanelsStillOpenAndPlay) {
    const auto empty = std::filesystem::temp_directory_path() / "korvanell-simulator-no-icons";
    std::filesystem::create_directories(empty);
    // Has to come before the harness, whose buttons look for their icons while they are built.
    set_simulator_icon_folder(empty);
    global_settings().set("simulator_adaptive_speed", false);
    global_settings().set("simulator_speed", 3000);
    SimulatorHarness h;
    EXPECT_FALSE(h.control->play_button()->GetBitmap().IsOk());
    EXPECT_FALSE(h.control->play_button()->GetLabel().empty());
    const StitchPlan plan = test::two_colour_plan();
    h.load(plan);
    h.control->slider()->enable_marker_list("jump");
    ASSERT_TRUE(SimulatorHarness::run_until([&] { return !h.drawing->animating(); }));
    EXPECT_EQ(h.drawing->model().current_stitch(), plan.num_stitches());
}

TEST_F(ControlPanelTest, ClearEmptiesTheStrip) {
    SimulatorHarness h;
    h.load(test::two_colour_plan());
    h.drawing->clear();
    h.control->clear();
    EXPECT_EQ(h.control->stitch_box()->GetValue(), "");
    EXPECT_EQ(h.control->total()->GetLabel(), "");
    // The cleared slider keeps a small range instead of shrinking to zero.
    EXPECT_EQ(h.control->slider()->GetMax(), 2);
    EXPECT_TRUE(h.control->slider()->model().color_sections().empty());
}

}  // namespace
}  // namespace korvanell::gui
