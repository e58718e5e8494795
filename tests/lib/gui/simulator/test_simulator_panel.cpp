/*
 * Tests the complete simulator panel with its shortcuts, toggles, info and preference windows, and
 * the top-level window that either owns such a panel or borrows one. PanelFrame hosts a panel and
 * imitates input by sending events to its handlers, then lets the event loop settle. Settings link
 * the pieces: a toggle or preference stores its value at once, and a panel built later starts from
 * it. The last tests follow ownership, from a window that runs until it is closed to a panel that
 * moves to another window and back.
 */
#include <gtest/gtest.h>

#include <wx/clrpicker.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator.h"
#include "lib/gui/simulator/simulator_app.h"
#include "lib/gui/simulator/simulator_entry.h"
#include "lib/gui/simulator/simulator_request.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::picture_folder;
using test::SimulatorHarness;

// A request of a type the simulator cannot show, used to check that it is refused.
struct ErrorBoxRequestStub : WindowRequest {};

// A frame holding one simulator panel, as a live preview or the simulator window holds it.
struct PanelFrame {
    // An empty callback gives the panel a page button; a set one gives it a detach button in the
    // same role. The three status fields are there because the canvas writes to fields 1 and 2.
    explicit PanelFrame(std::function<void()> detach = {}) {
        frame = new wxFrame(nullptr, wxID_ANY, "Simulator", wxDefaultPosition, wxSize(900, 650));
        frame->CreateStatusBar(3);
        // The frame becomes the parent and deletes the panel with itself, so the pointer is valid
        // only while the frame lives.
        panel = new SimulatorPanel(frame, nullptr, *wxWHITE, 5, 16, std::move(detach));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        SimulatorHarness::settle();
    }
    // Destroy() only queues the frame, so the loop is settled to delete it before the next frame
    // or test begins.
    ~PanelFrame() {
        frame->Hide();
        frame->Destroy();
        SimulatorHarness::settle();
    }
    // A key as the accelerator table delivers it: only while the table is switched on.
    bool press(int flags, int key) {
        // An invalid table is how the panel switches its shortcuts off, so no key may get through
        // then. The result tells whether an entry matched, not whether its command changed
        // anything.
        const wxAcceleratorTable* table = panel->GetAcceleratorTable();
        if (!table || !table->IsOk()) return false;
        for (const wxAcceleratorEntry& entry : panel->accel_entries) {
            if (entry.GetFlags() == flags && entry.GetKeyCode() == key) {
                wxCommandEvent event(wxEVT_MENU, entry.GetCommand());
                panel->GetEventHandler()->ProcessEvent(event);
                SimulatorHarness::settle();
                return true;
            }
        }
        return false;
    }
    void toggle(wxToggleButton* button, bool on) {
        // SetValue changes the look of the button without sending an event, so the event follows
        // by hand and carries the new state in its integer.
        button->SetValue(on);
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(on);
        button->GetEventHandler()->ProcessEvent(event);
        SimulatorHarness::settle();
    }

    wxFrame* frame;
    SimulatorPanel* panel;
};

StitchPlan three_colour_plan() {
    StitchPlan plan = test::two_colour_plan();
    // The colour change sits on the last stitch's point and has to be added before the new block,
    // because back() would name the green block afterwards.
    plan.color_blocks.back().add_stitch(
        Stitch(plan.color_blocks.back().stitches.back(), StitchOptions().set_color_change()));
    plan.add_color_block(test::line_block("#00A000", 50, 0, 50));
    return plan;
}

class SimulatorPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
        // Settings survive from one test to the next and are read when a panel is built, so these
        // keys go back to their defaults; for example, one test below leaves the trim toggle
        // stored as on.
        for (const char* key : {"trim_button_status", "stop_button_status", "color_change_button_status",
                                "simulator_crosshair_radius", "simulator_crosshair_colour"}) {
            global_settings().set(key, default_settings().at(key));
        }
    }
};

TEST_F(SimulatorPanelTest, PartsAreWiredAndPageOrDetachButtonChosen) {
    {
        // The inner scope destroys this first panel before the second one is built.
        PanelFrame f;
        EXPECT_EQ(f.panel->dp->GetParent(), f.panel);
        EXPECT_EQ(f.panel->vp->drawing_panel(), f.panel->dp);
        EXPECT_NE(f.panel->vp->btnPage, nullptr);
        EXPECT_EQ(f.panel->vp->btnDetachSimulator, nullptr);
        // A shortcut that is added or removed changes this count.
        EXPECT_EQ(f.panel->accel_entries.size(), 23u);
    }
    int detached = 0;
    PanelFrame f([&] { ++detached; });
    EXPECT_EQ(f.panel->vp->btnPage, nullptr);
    ASSERT_NE(f.panel->vp->btnDetachSimulator, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, f.panel->vp->btnDetachSimulator->GetId());
    f.panel->vp->btnDetachSimulator->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(detached, 1);
}

TEST_F(SimulatorPanelTest, KeysActUnlessTheStitchBoxIsEdited) {
    global_settings().set("simulator_adaptive_speed", false);
    PanelFrame f;
    f.panel->load(test::two_colour_plan());
    SimulatorHarness::settle();
    const DrawingModel& model = f.panel->dp->model();

    // The arrows left and right set the direction; up doubles the speed and down halves it, so one
    // of each returns to the start value.
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, WXK_LEFT));
    EXPECT_EQ(model.direction(), -1);
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, WXK_RIGHT));
    EXPECT_EQ(model.direction(), 1);
    const double speed = model.speed();
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, WXK_UP));
    EXPECT_EQ(model.speed(), speed * 2);
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, WXK_DOWN));
    EXPECT_EQ(model.speed(), speed);
    ASSERT_TRUE(model.animating());
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, 'P'));
    EXPECT_FALSE(model.animating());
    // Playback was paused just above, so 40 stays put until R, and a position below it shows that
    // R went back towards the first stitch.
    f.panel->dp->set_current_stitch(40);
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, 'R'));
    EXPECT_LT(model.current_stitch(), 40);
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, 'P'));
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, 'P'));
    // No event is handled between setting stitch 10 and the key's command, so playback cannot slip
    // in and the step leads to exactly 11.
    f.panel->dp->set_current_stitch(10);
    EXPECT_TRUE(f.press(wxACCEL_SHIFT, '='));
    EXPECT_EQ(model.current_stitch(), 11);

    // Editing the stitch box switches the shortcuts off; Enter switches them on again.
    wxTextCtrl* box = f.panel->cp->stitch_box();
    wxFocusEvent focus(wxEVT_SET_FOCUS, box->GetId());
    box->GetEventHandler()->ProcessEvent(focus);
    for (int key : {int(WXK_RIGHT), int(WXK_LEFT), int(WXK_UP), int(WXK_DOWN), int('P'), int('R')}) {
        EXPECT_FALSE(f.press(wxACCEL_NORMAL, key)) << key;
    }
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    box->GetEventHandler()->ProcessEvent(enter);
    // The table is checked before press() settles the loop, so Enter must have restored it within
    // its own handler.
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, WXK_LEFT));
    EXPECT_EQ(model.direction(), -1);

    const bool npp = f.panel->vp->needle_points_shown();
    EXPECT_TRUE(f.press(wxACCEL_NORMAL, 'O'));
    // Compared with the state before the key, since the toggle may start either way; the stored
    // setting has to follow it.
    EXPECT_NE(f.panel->vp->needle_points_shown(), npp);
    EXPECT_EQ(global_settings().get("npp_button_status"), !npp);
}

TEST_F(SimulatorPanelTest, JumpToggleStoresShowsMarkersAndDrawsJumps) {
    PanelFrame f;
    f.panel->load(test::two_colour_plan());
    f.toggle(f.panel->vp->btnJump, true);
    EXPECT_EQ(global_settings().get("jump_button_status"), true);
    EXPECT_TRUE(f.panel->vp->jumps_shown());
    // A reference to the slider's own lists: the iterator found in it shows later changes to the
    // enabled flag, but only as long as the lists are not rebuilt.
    const auto& lists = f.panel->cp->slider()->model().marker_lists();
    const auto jump = std::ranges::find_if(lists, [](const auto& l) { return l.icon_name == "jump"; });
    ASSERT_NE(jump, lists.end());
    EXPECT_TRUE(jump->enabled);
    f.toggle(f.panel->vp->btnJump, false);
    EXPECT_FALSE(jump->enabled);
    EXPECT_EQ(global_settings().get("jump_button_status"), false);

    // A new simulator starts with what was stored.
    global_settings().set("trim_button_status", true);
    PanelFrame next;
    EXPECT_TRUE(next.panel->vp->btnTrim->GetValue());
    const auto& next_lists = next.panel->cp->slider()->model().marker_lists();
    EXPECT_TRUE(std::ranges::find_if(next_lists, [](const auto& l) { return l.icon_name == "trim"; })->enabled);
}

TEST_F(SimulatorPanelTest, InfoWindowFillsOnLoadAndReleasesItsToggle) {
    PanelFrame f;
    ViewPanel* vp = f.panel->vp;
    f.toggle(vp->btnInfo, true);
    ASSERT_NE(vp->info_panel, nullptr);
    // The window may be opened before there is a plan; its values are then empty.
    EXPECT_EQ(vp->info_panel->value(2), "");
    // The open window has to fill itself on load, with no need to close and reopen it.
    f.panel->load(three_colour_plan());
    SimulatorHarness::settle();
    ASSERT_NE(vp->info_panel, nullptr);
    EXPECT_EQ(vp->info_panel->value(2), "2");
    EXPECT_EQ(vp->info_panel->value(1), std::to_string(f.panel->dp->model().num_stitches()));

    vp->info_panel->Close();  // as its close box does
    SimulatorHarness::settle();
    // Closing it by its own box must clear the pointer and release the button, or the next press
    // would switch off a window that is already gone.
    EXPECT_EQ(vp->info_panel, nullptr);
    EXPECT_FALSE(vp->btnInfo->GetValue());
    f.toggle(vp->btnInfo, true);
    ASSERT_NE(vp->info_panel, nullptr);
    // Opened after the load, it fills at once from the plan that is already there.
    EXPECT_EQ(vp->info_panel->value(2), "2");
    f.toggle(vp->btnInfo, false);
    EXPECT_EQ(vp->info_panel, nullptr);
}

TEST_F(SimulatorPanelTest, PreferencesStoreAtOnceAndCancelKeepsChanges) {
    PanelFrame f;
    f.panel->load(test::two_colour_plan());
    ViewPanel* vp = f.panel->vp;
    f.toggle(vp->btnSettings, true);
    SimulatorPreferenceDialog* prefs = vp->settings_panel;
    ASSERT_NE(prefs, nullptr);
    EXPECT_DOUBLE_EQ(prefs->line_width()->GetValue(), 0.1);

    // As with the toggles, setting the control's value sends nothing, so the change event is built
    // beside it with the same number.
    prefs->line_width()->SetValue(0.5);
    wxSpinDoubleEvent width(wxEVT_SPINCTRLDOUBLE, prefs->line_width()->GetId(), 0.5);
    prefs->line_width()->GetEventHandler()->ProcessEvent(width);
    EXPECT_DOUBLE_EQ(global_settings().get("simulator_line_width").get<double>(), 0.5);

    prefs->crosshair_radius()->SetValue(33);
    wxSpinEvent radius(wxEVT_SPINCTRL, prefs->crosshair_radius()->GetId());
    radius.SetPosition(33);
    prefs->crosshair_radius()->GetEventHandler()->ProcessEvent(radius);
    EXPECT_EQ(global_settings().get("simulator_crosshair_radius"), 33);

    wxColourPickerEvent colour(prefs->crosshair_colour(), prefs->crosshair_colour()->GetId(), wxColour(255, 0, 16));
    prefs->crosshair_colour()->GetEventHandler()->ProcessEvent(colour);
    // Stored as lower-case hex with two digits per channel: 255, 0, 16 becomes ff, 00, 10.
    EXPECT_EQ(global_settings().get("simulator_crosshair_colour"), "#ff0010");

    // Each change was stored when it was made, so cancelling closes the dialog and releases its
    // button but takes nothing back.
    prefs->cancel();
    SimulatorHarness::settle();
    EXPECT_EQ(vp->settings_panel, nullptr);
    EXPECT_FALSE(vp->btnSettings->GetValue());
    EXPECT_DOUBLE_EQ(global_settings().get("simulator_line_width").get<double>(), 0.5);
    EXPECT_EQ(global_settings().get("simulator_crosshair_radius"), 33);
}

TEST_F(SimulatorPanelTest, StandaloneWindowShowsDesignColumnAndDimensions) {
    // Without a panel to borrow, the window builds its own and is not a child; its panel then has
    // the page button.
    auto* window = new SimulatorWindow(nullptr, nullptr, *wxWHITE, wxSize(1000, 700));
    EXPECT_FALSE(window->is_child);
    EXPECT_NE(window->panel->vp->btnPage, nullptr);
    window->Show();
    window->load(three_colour_plan());
    PageSpecs page;
    page.width = 300;
    page.height = 200;
    page.page_color = "#ffffff";
    page.desk_color = "#d0d0d0";
    window->set_page_specs(page);
    window->go();
    // Lets a good part of the design be sewn for the picture. The result is not checked, so a slow
    // machine only gives an emptier picture.
    SimulatorHarness::run_until([&] { return window->panel->dp->model().current_stitch() > 150; });
    // The window fills the screen although it was created at 1000 by 700.
    EXPECT_TRUE(window->IsMaximized());
    EXPECT_TRUE(window->statusbar->GetStatusText(1).StartsWith("Dimensions: "));
    window->Raise();
    window->Update();
    SimulatorHarness::settle();
    const wxSize area = window->GetSize();
    wxBitmap picture(area.x, area.y, 24);
    {
        // The status bar is a window of its own, so it is copied separately to its place relative
        // to the frame. The block ends before the picture is saved because the memory DC must let
        // go of the bitmap first.
        wxMemoryDC into(picture);
        wxWindowDC from(window);
        into.Blit(0, 0, area.x, area.y, &from, 0, 0);
        wxWindowDC status(window->statusbar);
        const wxPoint at = window->statusbar->GetScreenPosition() - window->GetScreenPosition();
        into.Blit(at.x, at.y, window->statusbar->GetSize().x, window->statusbar->GetSize().y, &status, 0, 0);
    }
    const auto file = picture_folder() / "korvanell-simulator-window.png";
    EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));

    bool closed = false;
    window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        // Destroy events of child windows travel up to this handler too, so only the window's own
        // event counts as closed.
        if (e.GetEventObject() == window) closed = true;
        e.Skip();
    });
    window->Close();
    // Close() leaves the deletion to the event loop, and waiting for it also keeps the handler
    // from writing to a local variable that no longer exists.
    EXPECT_TRUE(SimulatorHarness::run_until([&] { return closed; }));
}

TEST_F(SimulatorPanelTest, SimulatorRequestRunsUntilTheWindowIsClosed) {
    SimulatorRequest request;
    request.stitch_plan = std::make_shared<StitchPlan>(three_colour_plan());
    request.background_color = "#eeeeee";
    // Looks every 20 ms, from inside the window's event loop, for the window with its plan
    // loaded and the screen filled, and closes it then, or after a minute whatever it shows.
    SimulatorWindow* seen = nullptr;
    bool ready = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* window = dynamic_cast<SimulatorWindow*>(wxTheApp->GetTopWindow());
        // Early ticks can come before the simulator window is the top window; they are passed
        // over.
        if (!window) return;
        seen = window;
        // Set anew on each tick, so after the time limit it still says whether the plan and the
        // full screen were reached.
        ready = window->panel->dp->loaded() && window->IsMaximized();
        if (ready || std::chrono::steady_clock::now() > give_up) {
            closer.Stop();
            window->Close();
        }
    });
    closer.Start(20);
    // Blocks in the window's event loop until the window is closed, which is why the timer had to
    // be started before it.
    EXPECT_TRUE(open_simulator_window(request));
    closer.Stop();
    // The window is closed by now, so the pointer is only compared with null and must not be
    // followed.
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(ready) << "the window never showed its plan maximised";

    ErrorBoxRequestStub other;
    // A request of another type is refused with an exception instead of opening a window.
    EXPECT_THROW(open_simulator_window(other), std::invalid_argument);
}

struct Lender : SimulatorHolder {
    // Called by the window when it is closed. The panel has to be released and given its new
    // parent before Destroy(), since a window deletes its children and would take the panel and
    // its plan with it.
    void attach_simulator() override {
        ++attached;
        window->detach_simulator_panel();
        window->panel->Reparent(home);
        home->GetSizer()->Add(window->panel, 1, wxEXPAND);
        window->Destroy();
    }
    int attached = 0;
    // Stays null until the window's constructor has returned, because the holder is handed to that
    // constructor first.
    SimulatorWindow* window = nullptr;
    wxWindow* home = nullptr;
};

TEST_F(SimulatorPanelTest, DetachedWindowBorrowsThePanelAndGivesItBack) {
    PanelFrame f([] {});
    f.panel->load(test::two_colour_plan());
    Lender lender;
    lender.home = f.frame;
    // Takes the panel out of the sizer without deleting it; otherwise the frame would go on
    // arranging a panel that belongs to another window.
    f.frame->GetSizer()->Detach(f.panel);  // as a split window gives up its panel
    // Handing over an existing panel makes the window a borrower: it becomes the panel's parent
    // and calls the holder when closed.
    lender.window = new SimulatorWindow(f.panel, &lender);
    EXPECT_TRUE(lender.window->is_child);
    EXPECT_EQ(f.panel->GetParent(), lender.window);
    lender.window->Show();
    SimulatorHarness::settle();
    lender.window->Close();
    SimulatorHarness::settle();
    EXPECT_EQ(lender.attached, 1);
    // Back under the first frame, the panel is deleted together with it, and the plan loaded
    // before the move is still in place.
    EXPECT_EQ(f.panel->GetParent(), f.frame);
    EXPECT_TRUE(f.panel->dp->loaded());
}

}  // namespace
}  // namespace korvanell::gui
