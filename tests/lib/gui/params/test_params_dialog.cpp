// The parameter dialog on a virtual display, driven through its real widgets: the toggles of a
// fill and its underlay, "Apply and Quit" with the last settings stored, "Use Last Settings"
// in a new dialog, "Cancel", and the warning panel of a preview that fails.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/gui/app.h"
#include "lib/gui/params/params_dialog.h"
#include "lib/gui/params/params_tab.h"
#include "lib/gui/preset_store.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/warnings.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"
#include "tests/lib/support.h"

namespace korvanell::gui {
namespace {

using test::press;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string DIALOG_HEAD =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     xmlns:korvanell="http://korvanell.org/namespace" width="100mm" height="100mm" viewBox="0 0 100 100">
)" + korvanell::test::saved_metadata() +
    R"(  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
)";

// A filled square with a thin outline.
constexpr const char* FILL_AND_STROKE =
    R"(<path id="shape" d="M 10 10 H 60 V 60 H 10 Z" style="fill:#3080e0;stroke:#c02020;stroke-width:0.2"/>)";

// A satin column of two rails, its rails as drawn.
constexpr const char* SATIN =
    R"(<path id="satin" d="M 10 10 H 60 M 10 20 H 60" style="fill:none;stroke:#c02020;stroke-width:0.2" korvanell:satin_column="True"/>)";

std::unique_ptr<host::Document> dialog_document(const std::string& body) {
    return host::Document::parse(std::string(DIALOG_HEAD) + body + "</g></svg>");
}

// SetValue changes the box without sending an event, so the event a real click would send is built
// here. The box is set first because handlers may read it as well as the event. ProcessWindowEvent
// runs them before returning, so a test can check the outcome on its next line.
void click(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(event);
}

// Holds what one open dialog needs. A test may open several in turn, as long as wait_closed has
// let the earlier one go; open overwrites lock, frame and watch, but leaves cancelled as it is.
class ParamsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        // The test settings have to be in place first: the folder, the stored option and the
        // preset file below are all reached through the global settings.
        test::use_test_settings();
        fs::create_directories(global_settings().file().parent_path());
        // Keeps the simulator inside the dialog's own window, where the screenshot test looks for
        // its canvas.
        global_settings().set("pop_out_simulator", false);
        // Presets live in a file and would carry over from an earlier test. The cancel test
        // depends on finding no "__LAST__" entry.
        fs::remove(PresetStore::file_for(std::nullopt));
    }
    void TearDown() override {
        // The frame is still set only if the test never got through wait_closed, such as after a
        // failed assertion or in the tests that leave the dialog open. Settling then lets the
        // queued destruction run before the next test.
        if (frame) frame->close();
        test::SimulatorHarness::settle();
    }

    SplitSimulatorWindow* open(host::Document& doc) {
        // The panel and the window get the same lock, so both take turns on the one document. The
        // document belongs to the test and has to outlive the dialog.
        lock = std::make_shared<DocumentLock>(doc);
        ParamsKeywords keywords{iterate_nodes(doc.root()), lock, 3.0, 0.1};
        SplitSimulatorOptions options;
        options.on_cancel = [this] { cancelled = true; };
        options.target_duration = 5;
        options.document_lock = lock;
        // No smart pointer owns the window: wxWidgets destroys a top-level window itself after it
        // closes.
        frame = new SplitSimulatorWindow(panel_factory<SettingsPanel>(keywords), "Embroidery Params", options);
        // The weak reference turns null once the window is destroyed, which the raw pointer beside
        // it can't show.
        watch = frame;
        frame->SetSize(wxDisplay(0u).GetClientArea());
        test::SimulatorHarness::settle();
        return frame;
    }
    // The cast holds because open passes a panel factory for exactly this type.
    SettingsPanel* panel() const { return static_cast<SettingsPanel*>(frame->settings_panel); }
    ParamsTab* tab(const std::string& name) const {
        for (ParamsTab* t : panel()->tabs) {
            if (t->name() == name) return t;
        }
        // ASSERT macros can't be used in a function that returns a value, so a missing tab is
        // recorded as a failure and returned as null.
        ADD_FAILURE() << "no tab " << name;
        return nullptr;
    }
    // Finds the page by its pointer, since the order of the tabs depends on the node. The selected
    // page matters beyond looks: applying stores the settings of that page's family.
    void select(const std::string& name) {
        for (std::size_t i = 0; i < panel()->notebook->GetPageCount(); ++i) {
            if (panel()->notebook->GetPage(i) == tab(name)) panel()->notebook->SetSelection(i);
        }
    }
    bool plan_shown() const { return frame->simulator_panel->dp->loaded(); }
    // Waits for the frame to go once a button has queued its end.
    void wait_closed() {
        // Destruction happens in the event loop, not in the button's handler, so the loop has to
        // run until the weak reference is empty. Clearing the frame afterwards keeps TearDown from
        // closing a window that is gone.
        ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return !watch; }));
        frame = nullptr;
    }

    std::shared_ptr<DocumentLock> lock;
    SplitSimulatorWindow* frame = nullptr;
    wxWeakRef<wxFrame> watch;
    bool cancelled = false;
};

TEST_F(ParamsDialogTest, UncheckingTheFillSwitchesItsUnderlayOffForGood) {
    const auto doc = dialog_document(FILL_AND_STROKE);
    open(*doc);
    ASSERT_EQ(panel()->notebook->GetPageText(0), "Stroke");
    ParamsTab* fill = tab("FillStitch");
    ParamsTab* underlay = tab("Fill Underlay");
    ASSERT_TRUE(fill && underlay);
    ASSERT_TRUE(underlay->toggle_checkbox->GetValue());

    click(fill->toggle_checkbox, false);
    EXPECT_FALSE(underlay->toggle_checkbox->GetValue());
    EXPECT_FALSE(underlay->toggle_checkbox->IsEnabled());
    const host::Node shape = doc->get_element_by_id("shape");
    // The toggle writes to the document at once, with no apply needed. The node is a handle on the
    // live element, so the later checks see new values through the same variable.
    EXPECT_EQ(shape.get("korvanell:fill_underlay"), "False");
    EXPECT_EQ(shape.get("korvanell:fill"), "False");

    click(fill->toggle_checkbox, true);
    // Switching the parent back on only makes the underlay clickable again; it does not restore
    // the earlier check mark.
    EXPECT_FALSE(underlay->toggle_checkbox->GetValue());
    EXPECT_TRUE(underlay->toggle_checkbox->IsEnabled());
    EXPECT_EQ(shape.get("korvanell:fill"), "True");
}

TEST_F(ParamsDialogTest, ASatinShowsItsRailsUnswappedAndApplyWritesOnlyWhatWasAsked) {
    for (const bool force : {false, true}) {
        const auto doc = dialog_document(SATIN);
        // The whole text is kept, so the round without force notices any attribute added by
        // opening the dialog, previewing or applying.
        const std::string before = doc->to_string();
        open(*doc);
        ParamsTab* satin = tab("Satin Column");
        ASSERT_TRUE(satin);
        ASSERT_TRUE(satin->enabled());
        // Both kinds the node offers show the missing attribute as rails not swapped.
        for (const char* name : {"Satin Column", "Stroke"}) {
            auto* swap = dynamic_cast<wxCheckBox*>(tab(name)->param_name_to_input.at("swap_satin_rails"));
            ASSERT_NE(swap, nullptr);
            EXPECT_EQ(swap->Get3StateValue(), wxCHK_UNCHECKED) << name;
        }
        // The change marker saves the value as shown.
        if (force) press(satin->param_change_indicators.at("swap_satin_rails"));
        press(panel()->apply_button);
        wait_closed();
        if (force) {
            // The value equals what the node did without the attribute, yet it is written, because
            // the marker counts the parameter as changed.
            EXPECT_EQ(doc->get_element_by_id("satin").get("korvanell:swap_satin_rails"), "False");
        } else {
            EXPECT_EQ(doc->to_string(), before);
        }
    }
}

TEST_F(ParamsDialogTest, ApplyStoresTheSelectedFamilyAndUseLastBringsItBack) {
    const auto doc = dialog_document(FILL_AND_STROKE);
    open(*doc);
    // Wait for the first preview: a fill and an outline give a plan.
    ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return plan_shown(); }));
    auto* spacing = dynamic_cast<wxTextCtrl*>(tab("FillStitch")->param_name_to_input.at("row_spacing_mm"));
    ASSERT_NE(spacing, nullptr);
    // Unlike the check box, a text control sends its change event from SetValue, so no event has
    // to be made by hand.
    spacing->SetValue("0.4");
    click(tab("Fill Underlay")->toggle_checkbox, false);
    // Picks which family is stored. With this page selected, the stored keys are FillStitch and
    // Fill Underlay, and the Stroke tab is left out.
    select("Fill Underlay");

    press(panel()->apply_button);
    wait_closed();
    EXPECT_FALSE(cancelled);

    // A new store reads the file again, so this checks what reached the disk and not what the
    // dialog had in memory.
    const std::optional<json> last = PresetStore(PresetStore::file_for(std::nullopt)).find("__LAST__");
    ASSERT_TRUE(last);
    std::set<std::string> keys;
    for (const auto& [key, value] : last->items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"FillStitch", "Fill Underlay"}));
    // The preset keeps the typed text as a string and the toggle as a boolean, while the
    // document's attribute spells the same toggle "False".
    EXPECT_EQ((*last)["FillStitch"]["row_spacing_mm"], "0.4");
    EXPECT_EQ((*last)["Fill Underlay"]["fill_underlay"], false);
    const host::Node shape = doc->get_element_by_id("shape");
    EXPECT_EQ(shape.get("korvanell:row_spacing_mm"), "0.4");
    EXPECT_EQ(shape.get("korvanell:fill_underlay"), "False");

    // A new dialog on a fresh document: the last settings come back into the widgets.
    const auto fresh = dialog_document(FILL_AND_STROKE);
    open(*fresh);
    press(panel()->use_last_button);
    test::SimulatorHarness::settle();
    // The control has to be looked up again: the earlier pointer belonged to the first dialog,
    // which is destroyed.
    spacing = dynamic_cast<wxTextCtrl*>(tab("FillStitch")->param_name_to_input.at("row_spacing_mm"));
    EXPECT_EQ(spacing->GetValue(), "0.4");
    EXPECT_FALSE(tab("Fill Underlay")->toggle_checkbox->GetValue());
    // Loaded values have to count as changed, or applying would skip them and the fresh document
    // would stay without them.
    EXPECT_TRUE(tab("FillStitch")->is_changed("row_spacing_mm"));
    press(panel()->apply_button);
    wait_closed();
    EXPECT_EQ(fresh->get_element_by_id("shape").get("korvanell:row_spacing_mm"), "0.4");
    EXPECT_EQ(fresh->get_element_by_id("shape").get("korvanell:fill_underlay"), "False");
}

TEST_F(ParamsDialogTest, CancelClosesWithoutStoringAnything) {
    const auto doc = dialog_document(FILL_AND_STROKE);
    open(*doc);
    auto* spacing = dynamic_cast<wxTextCtrl*>(tab("FillStitch")->param_name_to_input.at("row_spacing_mm"));
    // Makes a change first, so that there is something the cancelled dialog could have stored.
    spacing->SetValue("0.7");
    press(panel()->cancel_button);
    wait_closed();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(PresetStore(PresetStore::file_for(std::nullopt)).find("__LAST__"));
}

TEST_F(ParamsDialogTest, AFailingElementShowsItsMessageUntilAValidChange) {
    const auto doc = dialog_document(
        R"(<path id="shape" d="M 10 10 H 60 V 60 H 10 Z" style="fill:#3080e0;stroke:none" korvanell:fill_method="contour_fill" korvanell:repeats="40"/>)");
    open(*doc);
    WarningPanel* warning = panel()->warning_panel;
    // The preview is not finished when open returns, so the event loop has to run until its
    // failure reaches the panel.
    ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return warning->IsShown(); }));
    // The message has to contain the element's id, so the user can tell which object failed.
    EXPECT_NE(warning->warning_text->GetValue().Find("shape"), wxNOT_FOUND) << warning->warning_text->GetValue();
    EXPECT_FALSE(plan_shown());

    auto* repeats = dynamic_cast<wxTextCtrl*>(tab("FillStitch")->param_name_to_input.at("repeats"));
    ASSERT_NE(repeats, nullptr);
    repeats->SetValue("1");
    // A valid value starts a new preview. It may take longer than the default wait, hence the
    // wider limit; once its plan is loaded the warning has to be hidden.
    ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return plan_shown(); }, 60s));
    EXPECT_FALSE(warning->IsShown());
}

TEST_F(ParamsDialogTest, Screenshot) {
    const auto doc = dialog_document(FILL_AND_STROKE);
    open(*doc);
    select("FillStitch");
    // A changed parameter shows its pencil.
    dynamic_cast<wxTextCtrl*>(tab("FillStitch")->param_name_to_input.at("row_spacing_mm"))->SetValue("0.4");
    ASSERT_TRUE(test::SimulatorHarness::run_until([&] { return plan_shown(); }, 30s));
    // The adaptive speed plays the design in about five seconds; then fill and outline show.
    const auto until = std::chrono::steady_clock::now() + 7s;
    // Waits by running the event loop, because a plain sleep would stop the animation too. The 10
    // s limit lies above the 7 s target, so the clock ends the wait.
    test::SimulatorHarness::run_until([&] { return std::chrono::steady_clock::now() > until; }, 10s);
    // The picture is copied from the screen, so the window has to be on top and painted; Update
    // forces the repaint that Refresh only requests.
    frame->Raise();
    frame->Refresh();
    frame->Update();
    test::SimulatorHarness::settle();

    const wxSize area = frame->GetSize();
    wxBitmap picture(area.x, area.y, 24);
    wxMemoryDC into(picture);
    wxWindowDC window(frame);
    into.Blit(0, 0, area.x, area.y, &window, 0, 0);
    // The bitmap has to be released from the device context before it is converted.
    into.SelectObject(wxNullBitmap);
    const wxImage image = picture.ConvertToImage();
    // The fill's blue and the outline's red on the simulator's canvas.
    const wxWindow* canvas = frame->simulator_panel->dp;
    // The window's device context starts at the frame's outer corner, so the canvas is placed by
    // the difference of the two screen positions.
    const wxRect drawn(canvas->GetScreenPosition() - frame->GetScreenPosition(), canvas->GetSize());
    // The fill #3080e0 is 48, 128, 224 and passes the blue test; the outline #c02020 is 192, 32,
    // 32 and passes the red one. The margins allow for blending at the edges, and the thin outline
    // needs far fewer pixels than the fill.
    EXPECT_GT(test::count_pixels(image, drawn, [](int r, int g, int b) { return b > 150 && r < 120; }), 200);
    EXPECT_GT(test::count_pixels(image, drawn, [](int r, int g, int b) { return r > 150 && g < 120 && b < 120; }), 20);

    // The file is written only when the variable names a folder; unset or empty, the test checks
    // the pixels and saves nothing.
    if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
        fs::create_directories(dir);
        // The handler may be registered already. AddHandler takes ownership of the new object.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        image.SaveFile(wxString::FromUTF8((fs::path(dir) / "korvanell-params.png").string()), wxBITMAP_TYPE_PNG);
    }
}

}  // namespace
}  // namespace korvanell::gui
