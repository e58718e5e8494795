// The tartan designer's window under a virtual display: its pages write what a user's changes
// ask for on the outlines and the record, and Apply and Cancel end it as the command expects.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/json.h"
#include "lib/gui/app.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/gui/tartan/code_panel.h"
#include "lib/gui/tartan/customize_panel.h"
#include "lib/gui/tartan/embroidery_panel.h"
#include "lib/gui/tartan/main_panel.h"
#include "lib/gui/tartan/stripe_panel.h"
#include "lib/gui/warnings.h"
#include "lib/svg/units.h"
#include "lib/tartan/designer.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::press;
using test::screenshot;
using test::use;
using namespace std::chrono_literals;

// Two squares; the second lies hidden in the tartan group of an earlier drawing and has bean
// stitch repeats of its own.
std::unique_ptr<host::Document> two_outlines() {
    // The viewBox spreads 755.9 units over 200 mm, about 3.78 units per millimetre, so each square
    // is meant to be 25 mm wide, roughly 94.5 units. That leaves room for several repeats of the
    // default 10 mm pattern.
    const std::string side = std::to_string(25 * PIXELS_PER_MM);
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:korvanell='http://korvanell.org/namespace' width='200mm' height='100mm' viewBox='0 0 755.9 377.95'>"
        "<g id='layer' inkscape:groupmode='layer'>"
        "<rect id='a' x='20' y='20' width='" +
        side + "' height='" + side +
        "' style='fill:#ff0000' "
        "korvanell:bean_stitch_repeats='1'/>"
        "<g id='korvanell-tartan-5'><path id='drawn' d='M 0 0 H 5 V 5 Z' style='fill:#00ff00'/>"
        "<rect id='b' x='200' y='20' width='" +
        side + "' height='" + side +
        "' style='fill:#0000ff;display:none' "
        "korvanell:bean_stitch_repeats='3'/></g></g></svg>");
}

// Saves what the display shows when KORVANELL_SCREENSHOTS names a folder, for a person to look
// at; the picture is taken from outside the program (ImageMagick's import), as a person sees it.
// What a person's use of a control sends.
void use(wxSpinCtrl* field, int value) {
    // SetValue changes the field without sending wxEVT_SPINCTRL, so the event is built by hand.
    // ProcessWindowEvent runs the handlers before it returns, which lets a test check the result
    // on its next line.
    field->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, field->GetId());
    event.SetEventObject(field);
    event.SetPosition(value);
    field->ProcessWindowEvent(event);
}
// As with the spin field, SetValue alone would leave the handlers uncalled. The event's int
// carries the new state because that is what wxCommandEvent::IsChecked reads.
void use(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->ProcessWindowEvent(event);
}
// SetSelection sends no event either; the index goes into the event as well as the control, so a
// handler may read it from either place.
void use(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}
// The picker's own event type carries the colour, so the control is set first and both then agree
// when the handlers run.
void use(wxColourPickerCtrl* picker, const wxColour& colour) {
    picker->SetColour(colour);
    wxColourPickerEvent event(picker, picker->GetId(), colour);
    picker->ProcessWindowEvent(event);
}
// Holds one drawing for the length of a test and at most one designer window on it. A test may
// call open() again to see what an earlier window left in the drawing; everything else starts
// afresh, since googletest builds a new fixture for each test.
class TartanDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        // The test settings are chosen before the first call of global_settings(), so the folder
        // made and the two values set below belong to them. A failed assertion above skips both
        // this and the test body.
        test::use_test_settings();
        std::filesystem::create_directories(global_settings().file().parent_path());
        global_settings().set("pop_out_simulator", false);
        global_settings().set("cache_size", 0);
        document = two_outlines();
        // The order matters: the element fields are filled from the first outline, so "a" decides
        // what the window shows, and values() reports in this same order.
        outlines = {document->get_element_by_id("a"), document->get_element_by_id("b")};
    }
    void TearDown() override {
        // The reference is already null when a test ended its window with Apply or Cancel.
        // Settling afterwards lets the pending destruction finish while the document the window
        // points to still exists.
        if (watch) watch->close();
        test::SimulatorHarness::settle();
    }

    // Opens a designer on the fixture's document after closing any earlier one, and returns its
    // panel. The window owns the panel, so the pointer must not be used after Apply, Cancel or
    // another open().
    TartanMainPanel* open() {
        if (watch) watch->close();
        test::SimulatorHarness::settle();
        SplitSimulatorOptions options;
        // The hook captures the fixture, which therefore has to outlive the window; TearDown
        // closes what is left before the members go.
        options.on_cancel = [this] { ++cancels; };
        options.target_duration = 1.0;
        auto* frame =
            new SplitSimulatorWindow(panel_factory<TartanMainPanel>(TartanKeywords{document.get(), outlines, 3.0, 0.1}),
                                     "Korvanell Tartan", std::move(options));
        // Set before the event loop runs again, so the reference follows the window from the
        // start.
        watch = frame;
        frame->SetSize(wxDisplay(0u).GetClientArea());
        test::SimulatorHarness::settle();
        // The cast holds because the factory given to this window makes a TartanMainPanel.
        return static_cast<TartanMainPanel*>(frame->settings_panel);
    }
    // One entry per outline, in the order of `outlines`. A missing attribute reads "(none)", which
    // keeps it apart from one that is present but empty.
    std::vector<std::string> values(const char* attribute) const {
        std::vector<std::string> out;
        for (const host::Node& outline : outlines) out.push_back(outline.get(attribute, "(none)"));
        return out;
    }
    // HTML syntax gives upper-case "#RRGGBB", so expected colours must be written that way.
    static std::string picker(const StripePanel* row) {
        return row->colorpicker->GetColour().GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    }

    // Declared ahead of the outlines, so it is destroyed after them.
    std::unique_ptr<host::Document> document;
    std::vector<host::Node> outlines;
    // Becomes null by itself when the window is destroyed; the tests read that as "the window has
    // closed".
    wxWeakRef<SplitSimulatorWindow> watch;
    int cancels = 0;
};

TEST_F(TartanDesignerTest, OpensWithTheDefaultsAndShowsAPreview) {
    TartanMainPanel* panel = open();
    // "K/10 W/?10" at 0.5 mm per thread: a black stitched stripe and a white spacer of 5 mm.
    EXPECT_EQ(panel->code_panel->palette_code->GetValue(), "(#000000)/5.0 (#FFFFFF)/?5.0");
    EXPECT_EQ(panel->settings["palette"], "(#000000)/5.0 (#FFFFFF)/?5.0");
    ASSERT_EQ(panel->customize_panel->rows(0).size(), 2u);
    // The "?" in the code above is what makes the second stripe a hidden one.
    EXPECT_EQ(panel->customize_panel->rows(0)[1]->render(), tartan::STRIPE_HIDDEN);
    // The first row has nothing above it to change places with, so only later rows offer the
    // button.
    EXPECT_FALSE(panel->customize_panel->rows(0)[0]->move_up_button->IsShown());
    EXPECT_TRUE(panel->customize_panel->rows(0)[1]->move_up_button->IsShown());
    EXPECT_FALSE(panel->customize_panel->add_buttons[1]->IsShown()) << "equal warp and weft hide the weft";
    EXPECT_FALSE(panel->code_panel->tt_unit->IsEnabled());
    // Opening switched every outline to the tartan fill and showed it.
    EXPECT_EQ(values("korvanell:fill_method"), (std::vector<std::string>{"tartan_fill", "tartan_fill"}));
    // The outline began with display:none; only that part of its style changes and the fill colour
    // stays.
    EXPECT_EQ(outlines[1].get("style"), "fill:#0000ff;display:inline");
    // The element fields come from the first outline; the others keep their own values.
    EXPECT_EQ(panel->embroidery_panel->param_bean_stitch_repeats->GetValue(), "1");
    EXPECT_EQ(values("korvanell:bean_stitch_repeats"), (std::vector<std::string>{"1", "3"}));

    auto* frame = static_cast<SplitSimulatorWindow*>(wxGetTopLevelParent(panel));
    EXPECT_EQ(frame->GetTitle(), "Korvanell Tartan");
    // The preview is not ready when the window opens, so the test keeps the event loop going until
    // the plan has more than 100 stitches, for at most 60 seconds.
    EXPECT_TRUE(
        test::SimulatorHarness::run_until([&] { return frame->simulator_panel->dp->model().num_stitches() > 100; },
                                          60s));
    EXPECT_FALSE(panel->warning_panel->IsShown());
    screenshot(panel, "tartan_customize");
    // The page open at the start was saved just above, so the loop begins with the second of the
    // four.
    for (int page = 1; page < 4; ++page) {
        panel->notebook->SetSelection(static_cast<size_t>(page));
        screenshot(panel, "tartan_page_" + std::to_string(page));
    }
}

TEST_F(TartanDesignerTest, ElementFieldsWriteOnEveryOutline) {
    TartanMainPanel* panel = open();
    EmbroideryPanel* page = panel->embroidery_panel;
    // A change in the window goes to both outlines, although opening it left their differing
    // values alone.
    use(page->param_rows_per_thread, 3);
    EXPECT_EQ(values("korvanell:rows_per_thread"), (std::vector<std::string>{"3", "3"}));
    use(page->param_fill_underlay, false);
    // Booleans are stored with a capital letter, so a comparison with "false" would fail.
    EXPECT_EQ(values("korvanell:fill_underlay"), (std::vector<std::string>{"False", "False"}));
    use(page->param_row_spacing_mm, 0.4);
    EXPECT_EQ(values("korvanell:row_spacing_mm"), (std::vector<std::string>{"0.4", "0.4"}));

    // One write per keystroke, the text as typed.
    page->param_bean_stitch_repeats->ChangeValue("");
    // ChangeValue sends no text event, so the clearing above is no keystroke, whereas AppendText
    // sends one as typing does. The middle step expects "2 " with its trailing space: trimming it
    // would spoil the text of someone about to type the next number.
    const std::vector<std::pair<std::string, std::string>> keystrokes = {{"2", "2"}, {" ", "2 "}, {"1", "2 1"}};
    for (const auto& [key, typed] : keystrokes) {
        page->param_bean_stitch_repeats->AppendText(key);
        EXPECT_EQ(values("korvanell:bean_stitch_repeats"), (std::vector<std::string>{typed, typed}));
    }

    // The SVG section writes the record, not the outlines.
    use(page->output_method, 1);
    // Index 1 is SVG output. The outlines then must not be filled with tartan stitches themselves,
    // so the attribute is removed, not just changed.
    EXPECT_EQ(values("korvanell:fill_method"), (std::vector<std::string>{"(none)", "(none)"}));
    EXPECT_TRUE(page->stitch_type->IsShown());
    EXPECT_FALSE(page->param_rows_per_thread->IsShown());
    use(page->svg_angle_warp, 30);
    use(page->stitch_type, 0);
    EXPECT_EQ(panel->settings["angle_warp"], 30.0);
    EXPECT_EQ(panel->settings["stitch_type"], "tatami_fill");
    EXPECT_EQ(panel->settings["output"], "svg");
    screenshot(panel, "tartan_svg_output");
    // Going back to index 0 has to restore the fill method on both outlines.
    use(page->output_method, 0);
    EXPECT_EQ(values("korvanell:fill_method"), (std::vector<std::string>{"tartan_fill", "tartan_fill"}));
}

TEST_F(TartanDesignerTest, LinkedColoursChangeEveryStripeOfThatColour) {
    // The first window closes without Apply, so the second pass starts again from the default two
    // stripes and not from the red ones.
    for (const bool linked : {true, false}) {
        TartanMainPanel* panel = open();
        CustomizePanel* page = panel->customize_panel;
        press(page->add_buttons[0]);  // a third, black warp stripe
        ASSERT_EQ(page->rows(0).size(), 3u);
        // The weft gets rows of its own here. It has two, not three: the stripe just added went to
        // the warp alone.
        use(page->warp_weft_checkbox, false);
        ASSERT_EQ(page->rows(1).size(), 2u);
        use(page->link_colors_checkbox, linked);
        // Before this, the first and third warp stripes and the first weft stripe are all black.
        // Linked, the three turn red together; unlinked, only the row that was used does. The
        // white stripes differ in colour and stay in both cases.
        use(page->rows(0)[0]->colorpicker, *wxRED);

        EXPECT_EQ(picker(page->rows(0)[0]), "#FF0000");
        EXPECT_EQ(picker(page->rows(0)[2]), linked ? "#FF0000" : "#000000");
        EXPECT_EQ(picker(page->rows(1)[0]), linked ? "#FF0000" : "#000000");
        EXPECT_EQ(picker(page->rows(0)[1]), "#FFFFFF");
        EXPECT_EQ(page->rows(0)[0]->color_label->GetLabel(), "#FF0000");
        EXPECT_FALSE(page->rows(1)[0]->color_label->IsShown());
        const std::string code = panel->settings["palette"];
        // The bar parts warp from weft. Slashes mark only the first and the last stripe of the
        // whole code, so the inner ends beside the bar have none.
        EXPECT_EQ(code, linked ? "(#FF0000)/5.0 (#FFFFFF)?5.0 (#FF0000)5.0 | (#FF0000)5.0 (#FFFFFF)/?5.0"
                               : "(#FF0000)/5.0 (#FFFFFF)?5.0 (#000000)5.0 | (#000000)5.0 (#FFFFFF)/?5.0");
    }
}

TEST_F(TartanDesignerTest, StripeRowsMoveRemoveAndMarkNarrowWidths) {
    TartanMainPanel* panel = open();
    CustomizePanel* page = panel->customize_panel;
    use(page->rows(0)[1]->stripe_width, 2.5);
    use(page->scale, 50);
    // At half scale a 5 mm stripe (2.5 mm) is wide, a 2.5 mm one (1.25 mm) too; 2 mm is at the minimum.
    use(page->rows(0)[0]->stripe_width, 2);
    // Scaled width decides: 2 mm at 50 percent is 1 mm, and a width exactly at the minimum is
    // marked already.
    EXPECT_EQ(page->rows(0)[0]->stripe_width->GetBackgroundColour(), wxColour("#efefef"));
    EXPECT_NE(page->rows(0)[1]->stripe_width->GetBackgroundColour(), wxColour("#efefef"));
    // The minimum is on another page, yet changing it must mark the stripe rows anew: 2.5 mm at 50
    // percent is 1.25 mm, now below 1.5.
    use(panel->embroidery_panel->min_stripe_width, 1.5);
    EXPECT_EQ(page->rows(0)[1]->stripe_width->GetBackgroundColour(), wxColour("#efefef"));

    // The rows change places, from widths 2 and 2.5 to 2.5 and 2, and the up buttons must follow
    // the new positions, not the stripes.
    press(page->rows(0)[1]->move_up_button);
    EXPECT_EQ(page->rows(0)[0]->stripe_width->GetValue(), 2.5);
    EXPECT_FALSE(page->rows(0)[0]->move_up_button->IsShown());
    EXPECT_TRUE(page->rows(0)[1]->move_up_button->IsShown());
    press(page->rows(0)[0]->remove_button);
    test::SimulatorHarness::settle();
    ASSERT_EQ(page->rows(0).size(), 1u);
    EXPECT_FALSE(page->rows(0)[0]->move_up_button->IsShown());
    // The black 2 mm stripe is left. It is first and last at once, so it carries both slashes.
    EXPECT_EQ(panel->settings["palette"], "(#000000)//2.0");

    // The third state makes a spacer for strokes only.
    page->rows(0)[0]->visibility->Set3StateValue(wxCHK_UNDETERMINED);
    // Set3StateValue sends no event. This one leaves its int at 0, so the "*" expected below can
    // come only from the state of the box itself.
    wxCommandEvent event(wxEVT_CHECKBOX, page->rows(0)[0]->visibility->GetId());
    page->rows(0)[0]->visibility->ProcessWindowEvent(event);
    EXPECT_EQ(panel->settings["palette"], "(#000000)//*2.0");
}

TEST_F(TartanDesignerTest, CodesAppliedFromTheCodePage) {
    TartanMainPanel* panel = open();
    CodePanel* page = panel->code_panel;
    page->palette_code->SetValue("K24 W4");
    // SetValue on a text field does send a text event, so the page has seen the new code. It
    // counts threads, and a width in millimetres needs the size of one thread.
    EXPECT_TRUE(page->tt_unit->IsEnabled());
    use(page->tt_unit, 0.2);
    press(page->apply_code_button);
    ASSERT_EQ(panel->customize_panel->rows(0).size(), 2u);
    // 24 threads of 0.2 mm make 4.8 mm and 4 make 0.8 mm. The tolerance is there because 0.2 has
    // no exact binary form.
    EXPECT_NEAR(panel->customize_panel->rows(0)[0]->stripe_width->GetValue(), 4.8, 1e-9);
    EXPECT_NEAR(panel->customize_panel->rows(0)[1]->stripe_width->GetValue(), 0.8, 1e-9);
    EXPECT_FALSE(page->tt_unit->IsEnabled()) << "the canonical code gives millimetres";
    EXPECT_EQ(panel->settings["palette"], page->palette_code->GetValue().utf8_string());

    // A code with its own weft, applied and stored, reopens with both columns.
    page->palette_code->SetValue("(#000000)/5.0 | (#FF0000)/3.0");
    press(page->apply_code_button);
    // A code with a bar gives the weft its own stripes, so applying it has to clear the box for
    // equal warp and weft.
    EXPECT_FALSE(panel->customize_panel->warp_weft_checkbox->GetValue());
    EXPECT_EQ(panel->settings["equal_warp_weft"], false);
    press(panel->apply_button);
    test::SimulatorHarness::settle();
    EXPECT_FALSE(watch) << "Apply closes the window";
    // Apply and Cancel both close the window, so the counter is what tells them apart.
    EXPECT_EQ(cancels, 0);
    for (const host::Node& outline : outlines) {
        EXPECT_EQ(host::json_loads(outline.get("korvanell:tartan", "{}"))["palette"], "(#000000)/5.0 | (#FF0000)/3.0");
    }
    // This window has only the record stored on the outlines to go by, which shows that the
    // separate weft survives being saved.
    panel = open();
    EXPECT_FALSE(panel->customize_panel->warp_weft_checkbox->GetValue());
    EXPECT_TRUE(panel->customize_panel->add_buttons[1]->IsShown());
    EXPECT_TRUE(panel->customize_panel->warp_headline->IsShown());
    ASSERT_EQ(panel->customize_panel->rows(1).size(), 1u);
    EXPECT_EQ(picker(panel->customize_panel->rows(1)[0]), "#FF0000");
    screenshot(panel, "tartan_own_weft");
}

TEST_F(TartanDesignerTest, OutputSwitchedTwiceBeforeApplyLeavesOutlinesOutsideTartanGroups) {
    TartanMainPanel* panel = open();
    // The first switch takes the fill method off and the second puts it back, while the second
    // outline still sits in its old tartan group. Apply has to leave the same result as if the
    // output had never been touched.
    use(panel->embroidery_panel->output_method, 1);
    use(panel->embroidery_panel->output_method, 0);
    press(panel->apply_button);
    test::SimulatorHarness::settle();
    for (const host::Node& outline : outlines) {
        EXPECT_EQ(outline.parent().get("id"), "layer");
        EXPECT_EQ(outline.get("korvanell:fill_method"), "tartan_fill");
        EXPECT_TRUE(outline.has("korvanell:tartan"));
    }
    // The old group goes together with the path drawn in it; otherwise the earlier tartan would
    // remain beside the new fill.
    EXPECT_FALSE(document->get_element_by_id("korvanell-tartan-5"));
}

TEST_F(TartanDesignerTest, SvgOutputAppliedDrawsTheTartanAroundHiddenOutlines) {
    TartanMainPanel* panel = open();
    use(panel->embroidery_panel->output_method, 1);
    press(panel->apply_button);
    test::SimulatorHarness::settle();
    for (const host::Node& outline : outlines) {
        // An assertion that stops the test, since the lines below make sense only for a parent
        // that is a tartan group.
        ASSERT_TRUE(tartan::is_tartan_group(outline.parent()));
        EXPECT_EQ(outline.parent().last_child(), outline);
        // The outline is itself one child, so more than one means that something was drawn, and
        // being last puts the outline after all of it.
        EXPECT_GT(outline.parent().children().size(), 1u);
        EXPECT_FALSE(outline.has("korvanell:fill_method"));
        EXPECT_EQ(host::json_loads(outline.get("korvanell:tartan", "{}"))["output"], "svg");
    }
}

TEST_F(TartanDesignerTest, PresetsReplaceTheRecordButNotTheElementFields) {
    TartanMainPanel* panel = open();
    // Set before the preset is applied, so that a preset which reset the element fields would be
    // noticed below.
    use(panel->embroidery_panel->param_rows_per_thread, 4);
    panel->apply_preset_data({{"palette", "(#00FF00)/2.0 (#0000FF)/4.0"}, {"scale", 200}});
    EXPECT_EQ(panel->settings["scale"], 200);
    EXPECT_EQ(panel->customize_panel->scale->GetValue(), 200);
    EXPECT_EQ(panel->settings["rotate"], 0.0) << "a key the preset lacks takes the default";
    EXPECT_EQ(panel->settings["palette"], "(#00FF00)/2.0 (#0000FF)/4.0");
    EXPECT_EQ(panel->customize_panel->rows(0).size(), 2u);
    EXPECT_EQ(panel->embroidery_panel->param_rows_per_thread->GetValue(), 4);
    // What would be saved as a preset is the record alone, without fields such as rows per thread.
    EXPECT_EQ(panel->get_preset_data(), panel->settings);
    EXPECT_EQ(panel->get_preset_suite_name(), "tartan");
}

TEST_F(TartanDesignerTest, CancelLeavesThroughTheCancelHook) {
    TartanMainPanel* panel = open();
    press(panel->cancel_button);
    test::SimulatorHarness::settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(watch);
    // Neither outline had a record to begin with, so finding one here would mean that Cancel had
    // saved it.
    for (const host::Node& outline : outlines) EXPECT_FALSE(outline.has("korvanell:tartan"));
}

}  // namespace
}  // namespace korvanell::gui
