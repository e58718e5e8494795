// The cross-stitch assistant's window on a virtual display, driven through its controls as a
// person would: the grid rules, the slider pairs, the debounced previews, Apply, Cancel,
// Reset, and a window closed while a preview is still being rendered.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filepicker.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "lib/gui/app.h"
#include "lib/gui/cross_stitch_assistant/assistant_frame.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui::cross_stitch_assistant {
namespace {

using namespace std::chrono_literals;
using test::screenshot;

// Previews without a document: a few coloured squares, optionally slow. Counts its renders.
class FakePreview : public CrossStitchPreviewSource {
public:
    // The delay is slept inside each render, so a test can hold one open long enough to act while
    // it runs.
    explicit FakePreview(std::chrono::milliseconds delay = 0ms) : delay_(delay) {}

    Raster image_preview(const CrossStitchSettings&) const override {
        ++renders;
        std::this_thread::sleep_for(delay_);
        return Raster(600, 300, {200, 40, 40, 255});
    }
    // Draws a 3 by 3 board of 10-unit squares, with the column choosing the colour: i = 5 gives x
    // = 20, y = 10 and the third colour. The 30-unit view box is scaled to 600, so each square is
    // 200 pixels wide.
    std::optional<CrossStitchSvgPreview> svg_preview(const CrossStitchSettings& settings) const override {
        ++renders;
        // Raised before the sleep, so whoever waits for it knows that the render is under way and
        // not yet finished.
        started = true;
        std::this_thread::sleep_for(delay_);
        std::string body;
        const char* colours[] = {"#e03030", "#3060e0", "#30a040"};
        for (int i = 0; i < 9; ++i) {
            body += "<rect x='" + std::to_string(10 * (i % 3)) + "' y='" + std::to_string(10 * (i / 3)) +
                    "' width='10' height='10' fill='" + colours[i % 3] + "'/>";
        }
        return CrossStitchSvgPreview{
            "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600' "
            "viewBox='0 0 30 30'>" +
                body + "</svg>",
            600, 600};
    }

    // Mutable because the render methods are const, and atomic because preview threads write them
    // while the test reads them.
    mutable std::atomic<int> renders{0};
    mutable std::atomic<bool> started{false};

private:
    std::chrono::milliseconds delay_;
};

// Runs the event loop until `done` or the time is up; false on time-out.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    // The condition is tested before the clock, so one that already holds returns true without
    // handling a single event. The limit is looked at only between rounds; a handler that takes
    // long can overrun it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Queued events and the toolkit's own events, timers among them, both have to be served
        // here, since no main loop runs in a test. The short sleep leaves time to the preview
        // threads.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

// Setting a value from code makes these controls send no event, so the helpers below set the value
// first and then send the event themselves. The event is taken by value, which lets this copy be
// stamped with its source and id, and the handlers have run by the time the call returns.
template <class Event>
void fire(wxWindow* control, Event event) {
    event.SetEventObject(control);
    event.SetId(control->GetId());
    control->HandleWindowEvent(event);
}
void type(wxSpinCtrlDouble* field, double value) {
    field->SetValue(value);
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, field->GetId(), value);
    fire(field, event);
}
// Unlike the overload above, the event carries no number, so the new value has to be read from the
// field.
void type(wxSpinCtrl* field, int value) {
    field->SetValue(value);
    fire(field, wxSpinEvent(wxEVT_SPINCTRL, field->GetId()));
}
void tick(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX);
    event.SetInt(value);
    fire(box, event);
}
void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE);
    event.SetInt(index);
    fire(choice, event);
}
void slide(wxSlider* slider, int value) {
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER);
    event.SetInt(value);
    fire(slider, event);
}

class CrossStitchAssistantFrameTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // `threads` for null.
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
        std::filesystem::create_directories(global_settings().file().parent_path());
        // The global settings outlive a single test. Without this, a spacing of 2.5 stored by the
        // Apply test would become the opening value of a later one. Keys outside the assistant's
        // own are left as they are.
        for (const auto& [key, value] : default_settings().items()) {
            if (key == "square" || key.starts_with("cross_")) global_settings().set(key, value);
        }
    }
    // The order matters: the window goes first, then the running renders end, and last the events
    // they queued are handled. Nothing is left over to arrive during the next test.
    void TearDown() override {
        close();
        if (threads) threads->wait_idle();
        wxTheApp->ProcessPendingEvents();
    }

    // The window writes its edits into the fixture's `request`, which is how the tests can read
    // them, so `request` has to outlive the window. Every call starts from default request
    // settings and a new set of threads; whatever a second opening still knows comes from the
    // global settings.
    CrossStitchAssistantFrame& open(std::shared_ptr<FakePreview> source = std::make_shared<FakePreview>()) {
        preview = source;
        request.settings = cross_setting_defaults();
        request.preview = preview;
        threads = std::make_shared<PreviewThreads>();
        frame = new CrossStitchAssistantFrame(request, threads);
        frame->Show();
        // Once the first settings have gone through the debounce.
        run_until([this] { return !frame->timer_running(); });
        return *frame;
    }
    // Destroying a top-level window is deferred until the event loop gets to it, hence the wait.
    // If the window is already gone, the reference is null and both lines do nothing.
    void close() {
        if (frame) frame->Destroy();
        run_until([this] { return !frame; });
    }

    CrossStitchAssistantRequest request;
    std::shared_ptr<FakePreview> preview;
    std::shared_ptr<PreviewThreads> threads;
    // The toolkit owns the window. This reference turns null by itself when the window is
    // destroyed, and the tests use that as the sign that it has closed.
    wxWeakRef<CrossStitchAssistantFrame> frame;
};

TEST_F(CrossStitchAssistantFrameTest, GridSpacingsStitchLengthAndSliderPairsFollowEachOther) {
    auto& f = open();
    EXPECT_EQ(f.GetTitle(), "Korvanell - Cross stitch");
    ASSERT_TRUE(f.square->GetValue());
    EXPECT_FALSE(f.box_y->IsEnabled());

    // On a square grid the stitch is the diagonal of a box, so 4.24 / √2 = 2.998 for both
    // spacings. The typed length has to stay: working it out again from 3.00 would give 4.243.
    type(f.stitch_length, 4.24);
    EXPECT_NEAR(f.box_x->GetValue(), 3.00, 0.01);
    EXPECT_NEAR(f.box_y->GetValue(), 3.00, 0.01);
    EXPECT_NEAR(f.stitch_length->GetValue(), 4.24, 1e-9);

    // The other direction: 2 · √2 = 2.828 in the length field. The second spacing reaches the
    // request too, although only the first was typed.
    type(f.box_x, 2.0);
    EXPECT_NEAR(f.box_y->GetValue(), 2.0, 1e-9);
    EXPECT_NEAR(f.stitch_length->GetValue(), 2.83, 0.01);
    EXPECT_DOUBLE_EQ(request.settings["box_y"].get<double>(), 2.0);

    // Without the square rule the second spacing is free and the length is only a result, so its
    // field is locked: √(2² + 4²) = √20, about 4.47.
    tick(f.square, false);
    EXPECT_TRUE(f.box_y->IsEnabled());
    EXPECT_FALSE(f.stitch_length->IsEnabled());
    type(f.box_y, 4.0);
    EXPECT_NEAR(f.stitch_length->GetValue(), std::sqrt(20.0), 0.01);

    // Factor sliders count in hundredths, so 150 stands for 1.5 and 1.25 for 125. The transparency
    // threshold is a whole number on both sides and passes unchanged.
    slide(f.saturation.slider, 150);
    EXPECT_DOUBLE_EQ(f.saturation.field->GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(request.settings["bitmap_saturation"].get<double>(), 1.5);
    type(f.brightness.field, 1.25);
    EXPECT_EQ(f.brightness.slider->GetValue(), 125);
    EXPECT_DOUBLE_EQ(request.settings["bitmap_brightness"].get<double>(), 1.25);
    slide(f.transparency_threshold.slider, 70);
    EXPECT_EQ(f.transparency_threshold.int_field->GetValue(), 70);

    // The bitmap controls follow "Convert bitmaps"; the colour selection shows its own field.
    EXPECT_FALSE(f.pixel_by_pixel->IsEnabled());
    tick(f.convert_bitmap, true);
    EXPECT_TRUE(f.pixel_by_pixel->IsEnabled());
    // Choice 2 shows the RGB field and hides the other two; choice 1 shows neither the RGB field
    // nor the colour count.
    choose(f.color_method, 2);
    EXPECT_TRUE(f.rgb_colors->IsShown());
    EXPECT_FALSE(f.num_colors->IsShown());
    EXPECT_FALSE(f.gimp_palette->IsShown());
    choose(f.color_method, 1);
    EXPECT_FALSE(f.rgb_colors->IsShown());
    EXPECT_FALSE(f.num_colors->IsShown());
}

TEST_F(CrossStitchAssistantFrameTest, EditsAreDebouncedIntoOnePreview) {
    auto& f = open();
    // Neither preview switched on: the image is cleared, and nothing is rendered.
    EXPECT_EQ(f.previews_started(), 0);
    EXPECT_FALSE(f.has_preview_image());

    // No event loop runs between the two ticks, so the first has not yet started a preview when
    // the second arrives, and one preview serves both.
    tick(f.pixelize, true);
    tick(f.display_svg_image, true);
    ASSERT_TRUE(run_until([&] { return f.has_preview_image(); }));
    EXPECT_EQ(f.previews_started(), 1);
    screenshot("korvanell-cross-stitch-assistant");

    // Only the method: no preview, but its value reaches the dictionary at the next refresh.
    choose(f.cross_method, 3);
    tick(f.remove_overlaps, false);
    ASSERT_TRUE(run_until([&] { return !f.timer_running(); }));
    EXPECT_EQ(f.previews_started(), 1);
    // The list already stands on entry 3, but the dictionary still has the old method, because
    // these two edits did not refresh it.
    EXPECT_EQ(request.settings["cross_method"], "simple_cross");

    // The loop is not run between the edits or before the next two checks. The dictionary is
    // therefore refreshed within the edit's own handler, and only the preview waits for the timer.
    for (int i = 0; i < 10; ++i) type(f.coverage, 40 + i);
    EXPECT_EQ(request.settings["cross_method"], "half_cross_flipped");
    EXPECT_EQ(request.settings["remove_overlaps"], false);
    ASSERT_TRUE(run_until([&] { return !f.timer_running(); }));
    EXPECT_EQ(f.previews_started(), 2) << "ten quick edits give one preview";
    ASSERT_TRUE(threads);
    // A stopped timer means the preview was started, not that it was rendered. The count is raised
    // on the preview's thread, so it is read only after that thread is done.
    threads->wait_idle();
    EXPECT_EQ(preview->renders.load(), 2);

    // Pixelize is still ticked, yet switching off this one control is enough to clear the picture.
    tick(f.display_svg_image, false);
    ASSERT_TRUE(run_until([&] { return !f.has_preview_image(); }));
}

// Two openings in one test. The first applies and the second must find its choices again, then
// cancels. The SVG switch is ticked in the first so that the second can show it is not remembered.
TEST_F(CrossStitchAssistantFrameTest, ApplyStoresTheChoicesAndCancelLeavesThemAlone) {
    {
        auto& f = open();
        type(f.box_x, 2.5);
        choose(f.cross_method, 8);
        tick(f.set_grid, true);
        tick(f.display_svg_image, true);
        f.apply();
        // From here on `f` may refer to a destroyed window, so the checks go through `frame` and
        // `request`.
        run_until([this] { return !frame; });
        EXPECT_FALSE(frame) << "Apply closes the window";
        EXPECT_EQ(request.settings["applied"], true);
        EXPECT_DOUBLE_EQ(request.settings["box_x"].get<double>(), 2.5);
        EXPECT_EQ(global_settings().get("cross_assist_cross_method"), "double_cross");
        EXPECT_EQ(global_settings().get("cross_assist_set_grid"), true);
        threads->wait_idle();
    }
    {
        auto& f = open();
        EXPECT_NEAR(f.box_x->GetValue(), 2.5, 1e-9);
        EXPECT_EQ(f.cross_method->GetSelection(), 8);
        EXPECT_TRUE(f.set_grid->GetValue());
        EXPECT_TRUE(f.grid_color->IsEnabled());
        EXPECT_FALSE(f.display_svg_image->GetValue()) << "the slow preview is off at every opening";
        EXPECT_EQ(request.settings["applied"], false);

        // The spacing is edited but cancelled: the stored value has to remain the 2.5 of the first
        // opening and not become 7.0.
        type(f.box_x, 7.0);
        f.cancel();
        run_until([this] { return !frame; });
        EXPECT_EQ(request.settings["applied"], false);
        EXPECT_EQ(global_settings().get("cross_assist_box_x"), 2.5);
    }
}

TEST_F(CrossStitchAssistantFrameTest, ResetRestoresTheDefaultsButNotTheSwitches) {
    auto& f = open();
    // The square rule is switched off first; with it on, the second spacing would follow the first
    // and could not be given a 5 of its own.
    tick(f.square, false);
    type(f.box_x, 6.0);
    type(f.box_y, 5.0);
    choose(f.cross_method, 5);
    tick(f.pixelize, true);
    tick(f.convert_bitmap, true);
    choose(f.color_method, 3);
    fire(f.reset_button, wxCommandEvent(wxEVT_BUTTON));
    EXPECT_NEAR(f.box_x->GetValue(), 3.0, 1e-9);
    EXPECT_NEAR(f.box_y->GetValue(), 3.0, 1e-9);
    EXPECT_EQ(f.cross_method->GetSelection(), 0);
    EXPECT_EQ(f.color_method->GetSelection(), 0);
    // Reset has to bring back the field that belongs to colour method 0 as well as the selection,
    // since method 3 was chosen before.
    EXPECT_TRUE(f.num_colors->IsShown());
    EXPECT_TRUE(f.pixelize->GetValue());
    EXPECT_TRUE(f.convert_bitmap->GetValue());
    EXPECT_FALSE(f.square->GetValue());
    EXPECT_DOUBLE_EQ(request.settings["box_x"].get<double>(), 3.0);
}

TEST_F(CrossStitchAssistantFrameTest, AWindowClosedDuringAPreviewDropsItsResult) {
    auto slow = std::make_shared<FakePreview>(500ms);
    auto& f = open(slow);
    tick(f.display_svg_image, true);
    // Waiting for `started`, not for the timer, makes sure that the window closes in the middle of
    // the 500 ms render.
    ASSERT_TRUE(run_until([&] { return slow->started.load(); }));
    // The close box: the window goes while its thread still renders.
    f.Close(true);
    // The window must be gone before the threads are waited for; otherwise the result could still
    // reach a living window and the test would prove nothing.
    ASSERT_TRUE(run_until([this] { return !frame; }));
    threads->wait_idle();
    // The finished render reached the queue before its thread ended, and is dropped there.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(slow->renders.load(), 1);
    EXPECT_EQ(request.settings["applied"], false);
}

}  // namespace
}  // namespace korvanell::gui::cross_stitch_assistant
