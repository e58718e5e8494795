/*
 * Runs the drawing canvas in a real window and checks what a user would see: playback to the end,
 * colours in screenshots, zooming, dragging and resizing. Tests load a plan through the harness,
 * let the event loop run until a condition holds, then read the model, the status bar or the
 * pixels of a screenshot. Pixel checks ask for more than a minimum count inside a rectangle, so
 * they do not fix the exact rendering. Two tests also leave their pictures on disk for a person to
 * look at.
 */
#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_slider.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::picture_folder;
using test::SimulatorHarness;

class DrawingPanelTest : public ::testing::Test {
protected:
    // The speed is high so that a whole plan plays in a moment. It has to be stored before the
    // harness builds its canvas, which takes it as the starting speed.
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
        global_settings().set("simulator_adaptive_speed", false);
        global_settings().set("simulator_speed", 3000);
    }
};

TEST_F(DrawingPanelTest, PlaysATwoColourPlanToItsEndAndShowsIt) {
    SimulatorHarness h;
    const StitchPlan plan = test::two_colour_plan();
    h.load(plan);
    EXPECT_EQ(h.toggles.loads, 1);
    // Playback needs timer events, so the event loop must run here; a plan that never ends makes
    // run_until return false, and the checks after it are skipped.
    ASSERT_TRUE(SimulatorHarness::run_until([&] { return !h.drawing->animating(); }));
    EXPECT_EQ(h.drawing->model().current_stitch(), static_cast<double>(plan.num_stitches()));
    EXPECT_FALSE(h.control->play_button()->GetValue());
    EXPECT_EQ(h.control->stitch_box()->GetValue(), std::to_string(plan.num_stitches()));
    EXPECT_EQ(h.frame->GetStatusBar()->GetStatusText(2), "Command: STITCH");
    // The design is 130 user units wide, and at about 3.78 units per mm that is 34.40 mm.
    EXPECT_EQ(h.frame->GetStatusBar()->GetStatusText(1), "Dimensions: 34.40 x 10.48");

    const wxImage shot = h.screenshot();
    const auto file = picture_folder() / "korvanell-simulator.png";
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    std::cout << "picture of the simulator: " << file.string() << '\n';

    // Both thread colours in the design area, both colour sections on the slider.
    const wxRect canvas = h.rect_of(h.drawing);
    EXPECT_GT(test::count_pixels(shot, canvas, test::reddish), 200);
    EXPECT_GT(test::count_pixels(shot, canvas, test::bluish), 200);
    const wxRect slider = h.rect_of(h.control->slider());
    EXPECT_GT(test::count_pixels(shot, slider, test::reddish), 50);
    EXPECT_GT(test::count_pixels(shot, slider, test::bluish), 50);
    // The scale bar's grey line and its dark label at the canvas's bottom left.
    const int baseline = canvas.y + h.drawing->GetClientSize().y - 30;
    const wxRect bar(canvas.x + 15, baseline - 8, 310, 12);
    EXPECT_GT(test::count_pixels(shot, bar, [](int r, int g, int b) { return r == 128 && g == 128 && b == 128; }), 40);
    const wxRect label(canvas.x + 18, baseline + 4, 80, 22);
    EXPECT_GT(test::count_pixels(shot, label, [](int r, int g, int b) { return r + g + b < 200; }), 10);
}

TEST_F(DrawingPanelTest, PicturesThePageMarkersAndNeedlePointsHalfwayThrough) {
    SimulatorHarness h;
    h.toggles.needle_points = true;
    h.toggles.jumps = true;
    PageSpecs page;
    page.width = 150;  // a page a little larger than the design, which starts at the origin
    page.height = 60;
    page.page_color = "#FFFFFF";
    page.desk_color = "#C8C8C8";
    page.border_color = "#404040";
    page.show_page_shadow = true;
    h.drawing->set_page_specs(page);
    // Switched on before the load, so the marker lists must keep their state when the plan
    // arrives.
    for (const char* kind : {"jump", "color_change", "trim", "stop"}) h.control->slider()->enable_marker_list(kind);
    h.load(test::two_colour_plan());
    h.control->animation_pause();
    // Stitch 150 lies beyond the colour change at 102, so the first colour is complete and the
    // second partly sewn. The pause comes first, otherwise playback would move on before the
    // screenshot.
    h.drawing->set_current_stitch(150);
    const wxImage shot = h.screenshot();
    const auto file = picture_folder() / "korvanell-simulator-page.png";
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    std::cout << "picture of the simulator with its page: " << file.string() << '\n';
    const wxRect canvas = h.rect_of(h.drawing);
    // The desk around the page, the page itself and the half-sewn second colour.
    EXPECT_GT(test::count_pixels(shot, canvas, [](int r, int g, int b) { return r == 0xC8 && g == 0xC8 && b == 0xC8; }),
              1000);
    EXPECT_GT(test::count_pixels(shot, canvas, [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; }),
              1000);
    EXPECT_GT(test::count_pixels(shot, canvas, test::bluish), 50);
}

TEST_F(DrawingPanelTest, WheelZoomsAndAResizeFitsAgain) {
    SimulatorHarness h;
    h.load(test::two_colour_plan());
    // A reference to the canvas's own model, so the values read below follow each event.
    const DrawingModel& model = h.drawing->model();
    const double fitted = model.zoom();
    // One wheel notch is a rotation of 120, which enlarges by 3 percent.
    test::send_mouse(h.drawing, wxEVT_MOUSEWHEEL, 100, 100, false, 120);
    EXPECT_DOUBLE_EQ(model.zoom(), fitted * 1.03);
    // Press, move and release make up a full drag. The mouse capture has to be given back at the
    // end, or the canvas would go on receiving all pointer input.
    test::send_mouse(h.drawing, wxEVT_LEFT_DOWN, 100, 100, true);
    test::send_mouse(h.drawing, wxEVT_MOTION, 140, 90, true);
    test::send_mouse(h.drawing, wxEVT_LEFT_UP, 140, 90, false);
    EXPECT_FALSE(h.drawing->HasCapture());

    // The new size arrives through later events. Dragging left the zoom at 1.03 times the fit, so
    // a different value shows that the resize has fitted the design again.
    h.frame->SetSize(900, 700);
    ASSERT_TRUE(SimulatorHarness::run_until(
        [&] { return h.drawing->GetClientSize() != wxSize(0, 0) && model.zoom() != fitted * 1.03; }));
    const wxSize size = h.drawing->GetClientSize();
    // Worked out from the size the canvas really got, since the window manager may not grant the
    // one requested. The rule is a margin of 10 units per side length, the smaller ratio, and
    // never less than 0.01.
    const double zoom = std::max(std::min(size.x / (model.width() + 10), size.y / (model.height() + 10)), 0.01);
    EXPECT_DOUBLE_EQ(model.zoom(), zoom);
    EXPECT_DOUBLE_EQ(model.pan().x, (size.x - zoom * model.width()) / 2);
    EXPECT_DOUBLE_EQ(model.pan().y, (size.y - zoom * model.height()) / 2);
}

TEST_F(DrawingPanelTest, PageWithAnUnreadableColourIsDrawnInDefaultColours) {
    SimulatorHarness h;
    PageSpecs page;
    page.width = 300;
    page.height = 200;
    page.desk_color = "#D0D0D0";
    // Cannot be parsed as a colour. It must not upset the painting or the desk colour, which is
    // valid and still expected as the background.
    page.border_color = "not a colour";
    page.show_page_shadow = true;
    h.drawing->set_page_specs(page);
    h.load(test::two_colour_plan());
    // Refresh marks the canvas as dirty and Update paints it at once, so the paint code meets the
    // bad colour here.
    h.drawing->Refresh();
    h.drawing->Update();
    SimulatorHarness::settle();
    EXPECT_EQ(h.drawing->GetBackgroundColour(), wxColour(0xD0, 0xD0, 0xD0));
    h.drawing->set_show_page(false);
    EXPECT_EQ(h.drawing->GetBackgroundColour(), *wxWHITE);
    // The canvas keeps working.
    h.drawing->set_current_stitch(10);
    EXPECT_EQ(h.drawing->model().current_stitch(), 10);
    h.drawing->clear();
    EXPECT_FALSE(h.drawing->loaded());
    // Paints again without a plan, which must work just as well.
    h.drawing->Update();
}

TEST_F(DrawingPanelTest, PlanGivenAtConstructionLoadsLater) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Simulator", wxDefaultPosition, wxSize(500, 500));
    auto plan = std::make_shared<const StitchPlan>(test::two_colour_plan());
    // The canvas is built with null for the two arguments after its parent. The plan is taken over
    // only once the event loop runs, so loaded() is still false right after Show().
    auto* drawing = new DrawingPanel(frame, nullptr, nullptr, plan);
    frame->Show();
    EXPECT_FALSE(drawing->loaded());
    EXPECT_TRUE(SimulatorHarness::run_until([&] { return drawing->loaded(); }));
    // A frame's Destroy() only queues the deletion; settling lets it happen before the test
    // returns.
    frame->Destroy();
    SimulatorHarness::settle();
}

}  // namespace
}  // namespace korvanell::gui
