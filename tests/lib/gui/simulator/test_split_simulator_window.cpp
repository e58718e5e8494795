// The live-preview frame under a virtual display, with a small settings panel of its own.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "host/document.h"
#include "host/json.h"
#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::screenshot;
using namespace std::chrono_literals;

// What the test panel's render hook shares with the test.
struct PanelState {
    // Counted on the renderer's worker thread while the test reads it on the GUI thread, hence
    // atomic.
    std::atomic<int> renders{0};
    std::atomic<int> completions{0};
    // The answer confirm_close gives; like the question count it is touched on the GUI thread
    // only, so plain types do.
    bool may_close = true;
    int close_questions = 0;
};

// Travels through panel_factory into the panel's constructor. The state is shared, so the test can
// still read the counts after the frame has destroyed the panel.
struct TestKeywords {
    std::string label;
    std::shared_ptr<PanelState> state;
};

// The smallest panel that still exercises the frame: a label of fixed minimum size, a short render
// that gives the same design on each run, and overrides that count calls. The completion override
// goes on to the base class, which is needed for the plan to reach the simulator.
class TestPanel : public PreviewSettingsPanel {
public:
    using Keywords = TestKeywords;

    TestPanel(wxWindow* parent, SimulatorPanel* simulator_, const Keywords& keywords)
        : PreviewSettingsPanel(parent, simulator_), label(keywords.label), state(keywords.state) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label));
        // With the border of 10 on both sides the sizer's minimum width becomes 320 + 20 = 340,
        // the width the sash and the detached layout are measured against.
        text->SetMinSize(wxSize(320, 200));
        sizer->Add(text, 1, wxALL | wxEXPAND, 10);
        SetSizer(sizer);
        // The hook owns what it reads: never the panel.
        start_renderer([state = state]() -> std::shared_ptr<const StitchPlan> {
            // Counted on entry, so a render that is stopped halfway counts too.
            ++state->renders;
            for (int i = 0; i < 5; ++i) {
                // Throws ExitThread once a stop is requested. Five steps of 2 ms keep the render
                // going for about 10 ms, long enough to close a frame under it.
                check_stop_flag();
                std::this_thread::sleep_for(2ms);
            }
            return std::make_shared<const StitchPlan>(test::two_colour_plan());
        });
    }

    void on_stitch_plan_rendered(const std::shared_ptr<const StitchPlan>& plan) override {
        ++state->completions;
        PreviewSettingsPanel::on_stitch_plan_rendered(plan);
    }
    bool confirm_close() override {
        ++state->close_questions;
        return state->may_close;
    }

    std::string label;
    std::shared_ptr<PanelState> state;
};

// Reads the file rather than asking global_settings(), so a value that was set but not written to
// disk does not pass.
std::string settings_file_text() {
    std::ifstream in(global_settings().file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing key counts as not popped out.
bool stored_pop_out() { return host::json_loads(settings_file_text()).value("pop_out_simulator", false); }

std::string status(wxFrame* frame, int field) { return frame->GetStatusBar()->GetStatusText(field).utf8_string(); }

// Opens one frame at a time and closes what the test left open. A test that gets rid of the frame
// itself must set `frame` to null, or TearDown would use a dangling pointer. `watch` empties
// itself when the frame is destroyed, so it can be asked at any time.
class SplitSimulatorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
        // The settings are written only into a folder that exists; whichever test read them
        // first chose it.
        std::filesystem::create_directories(global_settings().file().parent_path());
        // The settings are shared by the whole process, and the frame reads this one when it
        // opens, so it has to be reset before open().
        global_settings().set("pop_out_simulator", false);
        state = std::make_shared<PanelState>();
    }
    void TearDown() override {
        if (frame) {
            frame->close();
            frame = nullptr;
        }
        // Closing leaves the deletion to the event loop; settling lets it happen before the next
        // test starts.
        test::SimulatorHarness::settle();
        global_settings().set("pop_out_simulator", false);
    }

    SplitSimulatorWindow* open(SplitSimulatorOptions options = {}) {
        // No owner is kept here: wx deletes the frame after it has been closed.
        frame = new SplitSimulatorWindow(panel_factory<TestPanel>(TestKeywords{"Test settings", state}),
                                         "Korvanell Test", std::move(options));
        watch = frame;
        // Without a window manager nothing maximises the frame: give it the display.
        if (!frame->detached_simulator_frame) frame->SetSize(wxDisplay(0u).GetClientArea());
        test::SimulatorHarness::settle();
        return frame;
    }
    // The cast holds because open() builds the panel through panel_factory<TestPanel>.
    TestPanel* panel() const { return static_cast<TestPanel*>(frame->settings_panel); }
    // Renders once and waits until the simulator shows the plan.
    void render() {
        // Taken before the update, so that completions of earlier renders do not count: with 1
        // already there, the wait ends at 2.
        const int before = state->completions;
        panel()->preview_renderer->update();
        ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return state->completions > before; }));
        test::SimulatorHarness::settle();
    }

    std::shared_ptr<PanelState> state;
    SplitSimulatorWindow* frame = nullptr;
    wxWeakRef<wxFrame> watch;
};

TEST_F(SplitSimulatorWindowTest, SettingsLeftSimulatorRightSashAtTheSettingsWidth) {
    open();
    EXPECT_EQ(frame->GetTitle(), "Korvanell Test");
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 256);
    EXPECT_EQ(panel()->label, "Test settings");
    EXPECT_EQ(panel()->simulator.get(), frame->simulator_panel);
    EXPECT_TRUE(frame->splitter->IsSplit());
    EXPECT_EQ(frame->splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(frame->splitter->GetWindow1(), frame->settings_panel);
    EXPECT_EQ(frame->splitter->GetWindow2(), frame->simulator_panel);
    EXPECT_EQ(frame->splitter->GetMinimumPaneSize(), 100);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 3);

    // The sash goes to the panel's minimum width once the splitter has its size.
    const int width = frame->settings_panel->GetSizer()->GetMinSize().x;
    EXPECT_TRUE(test::SimulatorHarness::run_until([&] { return frame->splitter->GetSashPosition() == width; }))
        << frame->splitter->GetSashPosition() << " " << width << " " << frame->GetSize().x;

    render();
    // Exactly one, so opening the frame started no render by itself.
    EXPECT_EQ(state->renders, 1);
    EXPECT_GT(frame->simulator_panel->dp->model().num_stitches(), 100);
    EXPECT_TRUE(status(frame, 1).starts_with("Dimensions: ")) << status(frame, 1);
    screenshot("live_preview_attached");
}

TEST_F(SplitSimulatorWindowTest, DetachingPutsTheSimulatorBesideTheSettingsAndClosingItAttachesIt) {
    open();
    render();
    // Kept to compare later: the text has to move with the simulator from one status bar to the
    // other and back.
    const std::string dimensions = status(frame, 1);
    SimulatorPanel* simulator = frame->simulator_panel;

    frame->toggle_detach_simulator();
    test::SimulatorHarness::settle();
    SimulatorWindow* detached = frame->detached_simulator_frame;
    ASSERT_NE(detached, nullptr);
    EXPECT_FALSE(frame->splitter->IsSplit());
    // The same panel object is moved to the new window, not rebuilt, so the plan it shows
    // survives.
    EXPECT_EQ(wxGetTopLevelParent(simulator), detached);
    EXPECT_EQ(status(detached, 1), dimensions);
    EXPECT_EQ(status(frame, 1), "");
    EXPECT_TRUE(stored_pop_out());

    // The two windows share the display's client area without overlapping. With settings 340 wide
    // on an area of 1280 pixels starting at 0, the simulator starts at 340 and is 940 wide.
    const wxRect area = wxDisplay(0u).GetClientArea();
    const int width = frame->settings_panel->GetSizer()->GetMinSize().x;
    EXPECT_EQ(frame->GetPosition(), area.GetPosition());
    EXPECT_EQ(frame->GetSize().x, width);
    EXPECT_EQ(detached->GetPosition(), wxPoint(area.x + width, area.y));
    EXPECT_EQ(detached->GetSize().x, area.width - width);

    // A plan rendered now reaches the simulator in its own window.
    render();
    EXPECT_EQ(status(detached, 1), dimensions);
    screenshot("live_preview_detached");

    // Closing the detached window brings the simulator back instead of ending the dialog.
    wxWeakRef<wxFrame> detached_ref(detached);
    detached->Close();
    test::SimulatorHarness::settle();
    EXPECT_FALSE(detached_ref);
    EXPECT_EQ(frame->detached_simulator_frame, nullptr);
    EXPECT_TRUE(frame->splitter->IsSplit());
    EXPECT_EQ(frame->splitter->GetWindow2(), simulator);
    EXPECT_EQ(wxGetTopLevelParent(simulator), frame);
    EXPECT_EQ(status(frame, 1), dimensions);
    EXPECT_FALSE(stored_pop_out());
    // Closing the detached window is not a cancel, so the panel is not asked.
    EXPECT_EQ(state->close_questions, 0);
    EXPECT_TRUE(watch);
}

TEST_F(SplitSimulatorWindowTest, OpensDetachedWhenTheUserLeftItSo) {
    // Has to be set before open(), since the layout is chosen while the frame is being built.
    global_settings().set("pop_out_simulator", true);
    open();
    ASSERT_NE(frame->detached_simulator_frame, nullptr);
    EXPECT_FALSE(frame->splitter->IsSplit());
    EXPECT_EQ(wxGetTopLevelParent(frame->simulator_panel), frame->detached_simulator_frame);

    frame->toggle_detach_simulator();
    test::SimulatorHarness::settle();
    EXPECT_EQ(frame->detached_simulator_frame, nullptr);
    EXPECT_FALSE(stored_pop_out());
}

TEST_F(SplitSimulatorWindowTest, CancelAsksThePanelAndApplyCloses) {
    int cancels = 0;
    auto document = host::Document::create();
    // Shared with the options, so the test can ask it after the frame has gone.
    auto lock = std::make_shared<DocumentLock>(*document);
    SplitSimulatorOptions options;
    options.on_cancel = [&] { ++cancels; };
    options.document_lock = lock;
    // Passed as a copy, because the same options open a second frame below.
    open(options);

    // The close button with a panel that refuses: vetoed, still open, the hook called.
    state->may_close = false;
    // Built by hand instead of calling Close(), so that the veto can be read from the event
    // afterwards.
    wxCloseEvent close_button(wxEVT_CLOSE_WINDOW, frame->GetId());
    close_button.SetCanVeto(true);
    close_button.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(close_button);
    test::SimulatorHarness::settle();
    EXPECT_TRUE(close_button.GetVeto());
    // The cancel hook runs even though the panel then keeps the frame open, which is why the
    // second cancel brings the count to 2.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(state->close_questions, 1);
    EXPECT_TRUE(watch);
    EXPECT_FALSE(lock->closed());

    // The panel's cancel with a panel that agrees: gone, and with it the document.
    state->may_close = true;
    panel()->finish(false);
    test::SimulatorHarness::settle();
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(watch);
    EXPECT_TRUE(lock->closed());
    frame = nullptr;

    // Apply neither calls the cancel hook nor asks.
    open(options);
    // The cancels above have already raised the counter, so apply is checked against its present
    // value rather than 0.
    const int questions = state->close_questions;
    panel()->finish(true);
    test::SimulatorHarness::settle();
    EXPECT_FALSE(watch);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(state->close_questions, questions);
    frame = nullptr;
}

TEST_F(SplitSimulatorWindowTest, CallsQueuedForAFrameThatIsGoneNeverTouchFreedMemory) {
    for (bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "attached");
        // Both layouts are tried, as the simulator then belongs to a different top-level window
        // when the frame closes.
        global_settings().set("pop_out_simulator", detached);
        open();
        TestPanel* settings = panel();
        int ran = 0;
        // A completion queued just before the frame goes, and a render still running then.
        settings->gui_dispatcher()([&ran, settings] {
            ++ran;
            settings->on_stitch_plan_rendered(std::make_shared<const StitchPlan>(test::two_colour_plan()));
        });
        // Still in its 10 ms of work when close() follows, so its completion would arrive for a
        // frame on its way out.
        settings->preview_renderer->update();
        frame->close();
        frame = nullptr;
        // The condition is just a deadline: it keeps the event loop turning for 300 ms, time for
        // the deferred deletion and for late calls to arrive while `ran` is still in scope.
        test::SimulatorHarness::run_until(
            [until = std::chrono::steady_clock::now() + 300ms] { return std::chrono::steady_clock::now() > until; });
        EXPECT_FALSE(watch);
        // It ran while the frame was waiting to be deleted, or it was dropped.
        EXPECT_LE(ran, 1);
    }

    // A frame deleted at once: what was queued before and what a worker queues after is dropped.
    open();
    // A copy, since the panel that gave it is destroyed before the second call.
    PreviewRenderer::Dispatcher dispatch = panel()->gui_dispatcher();
    bool ran = false;
    dispatch([&ran] { ran = true; });
    // Deleted directly, with no turn of the event loop between queueing and destruction, so the
    // first call cannot run while the frame still exists.
    delete frame;
    frame = nullptr;
    // Takes the place of a worker that finishes late: the dispatcher has to notice by itself that
    // its panel is gone.
    dispatch([&ran] { ran = true; });
    test::SimulatorHarness::settle();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace korvanell::gui
