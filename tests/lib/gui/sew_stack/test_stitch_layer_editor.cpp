/*
 * Drives a stitch layer editor inside a real window and checks what its property grid, buttons and
 * help box show and what it writes back. A test opens the editor over one layer per settings
 * object, then selects rows and changes values as a user would, and update_layer carries the edits
 * into a layer. The fixture holds the layers, the editor, the recorded change callbacks and the
 * frame, and takes the frame down before the editor. The seed test at the end needs no window.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "lib/gui/app.h"
#include "lib/gui/sew_stack/properties.h"
#include "lib/gui/sew_stack/stitch_layer_editor.h"
#include "lib/sew_stack/running_stitch_layer.h"
#include "lib/utils/settings.h"

namespace korvanell::gui {
namespace {

using json = nlohmann::ordered_json;

class StitchLayerEditorTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so HOME is replaced before the toolkit starts and
    // before an editor is built.
    static void SetUpTestSuite() {
        // The sash position is a user setting: read it from a home of the test's own.
        const auto home = std::filesystem::temp_directory_path() / ("korvanell-gui-test-" + std::to_string(::getpid()));
        // The process id in the name keeps test programs running at the same time apart.
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    }

    // One editor over layers with these settings, its panel shown in a frame.
    void open(const std::vector<json>& settings) {
        for (const json& s : settings) layers_.push_back(std::make_unique<RunningStitchLayer>(s));
        std::vector<StitchLayer*> pointers;
        for (const auto& l : layers_) pointers.push_back(l.get());
        // The callback captures the fixture and appends to changes_, so the editor must not
        // outlive either.
        editor_ = make_stitch_layer_editor(pointers, [this](const std::string& name, const json& value) {
            changes_.emplace_back(name, value);
        });
        ASSERT_TRUE(editor_);
        frame_ = new wxFrame(nullptr, wxID_ANY, "Stitch layer", wxDefaultPosition, wxSize(420, 640));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        wxPanel* panel = editor_->get_panel(frame_);
        // Asking again must hand back the panel already built, not a second one.
        EXPECT_EQ(editor_->get_panel(frame_), panel);
        sizer->Add(panel, 1, wxEXPAND);
        frame_->SetSizer(sizer);
        frame_->Show();
        // Layout and the event loop give the panel its real size before a test reads positions
        // from it.
        frame_->Layout();
        settle();
    }

    // Destroy only schedules the frame's deletion. The event loop then carries it out while the
    // editor still exists, so late events from the panel do not meet a deleted editor. The
    // explicit reset matters too: changes_ is declared after editor_ and would otherwise be
    // destroyed first.
    void TearDown() override {
        if (frame_) frame_->Destroy();
        settle();
        editor_.reset();
    }

    // Several rounds, because handling one event can queue another. ProcessPendingEvents handles
    // posted events, wxYield those of the native toolkit.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }

    // Null when the grid has no property of that name, which the tests use to check that a setting
    // is left out.
    wxPGProperty* row(const char* name) const { return editor_->property_grid()->GetPropertyByName(name); }

    // SelectProperty called from code sends no selection event, so the event is built here and
    // handed to the editor directly.
    void select(wxPGProperty* property) {
        editor_->property_grid()->SelectProperty(property, true);
        wxPropertyGridEvent event(wxEVT_PG_SELECTED);
        event.SetProperty(property);
        editor_->on_select(event);
    }

    std::vector<std::unique_ptr<RunningStitchLayer>> layers_;
    std::unique_ptr<StitchLayerEditor> editor_;
    std::vector<std::pair<std::string, json>> changes_;
    // Owned by the toolkit and freed through Destroy; null until open() has run.
    wxFrame* frame_ = nullptr;
};

TEST_F(StitchLayerEditorTest, ShowsCommonValuesAndHintsForDifferingOnes) {
    open({{{"stitch_length", 2}, {"repeats", 1}, {"random_stitch_offset", 0.5}},
          {{"stitch_length", 2}, {"repeats", 2}, {"random_stitch_offset", 0.5}},
          {{"stitch_length", 2}, {"repeats", 2}, {"random_stitch_offset", 0.5}}});
    EXPECT_EQ(row("stitch_length")->GetDisplayedString(), "2.00 mm");
    EXPECT_EQ(row("random_stitch_offset")->GetDisplayedString(), wxString::FromUTF8("± 0.50 mm"));
    // No layer sets the tolerance, so the row shows its default. The editable text leaves out the
    // unit.
    EXPECT_EQ(row("tolerance")->GetValueAsString(wxPG_EDITABLE_VALUE), "0.20");

    wxPGProperty* repeats = row("repeats");
    EXPECT_TRUE(repeats->IsValueUnspecified());
    // The layers hold 1, 2 and 2. The hint names each distinct value once, the most frequent
    // first, so 2 leads although the first layer has 1.
    EXPECT_EQ(repeats->GetAttribute(wxPG_ATTR_HINT).GetString(), "[ 2, 1 ]");
    EXPECT_EQ(repeats->GetAttribute("InitialValue").GetLong(), 2);
    // Focusing the empty value fills in the most frequent one, which is no change yet.
    select(repeats);
    EXPECT_EQ(repeats->GetValue().GetLong(), 2);
    EXPECT_FALSE(editor_->has_changes());
    // The settings that are not in the grid are left out of it.
    EXPECT_FALSE(row("name"));
    EXPECT_FALSE(row("layer_id"));
    // Selecting the row is enough to enable the button; no value has changed yet.
    EXPECT_TRUE(editor_->undo_button()->IsEnabled());
    EXPECT_NE(editor_->help_box()->ToText().Find("Repeats"), wxNOT_FOUND);
}

TEST_F(StitchLayerEditorTest, ChangedValuesReachTheLayersAndUndoAndResetClearTheirMarks) {
    open({{{"stitch_length", 2}, {"repeats", 3}}, {{"stitch_length", 3}, {"repeats", 3}}});
    EXPECT_FALSE(editor_->has_changes());
    EXPECT_FALSE(editor_->undo_button()->IsEnabled());

    // ChangePropertyValue acts like a user's edit and sends the change event, unlike setting the
    // value directly.
    editor_->property_grid()->ChangePropertyValue("tolerance", 0.5);
    EXPECT_TRUE(editor_->has_changes());
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0], (std::pair<std::string, json>{"tolerance", 0.5}));
    for (const auto& layer : layers_) editor_->update_layer(*layer);
    EXPECT_EQ(layers_[0]->config.get("tolerance"), 0.5);
    EXPECT_EQ(layers_[1]->config.get("tolerance"), 0.5);
    // Differing values that the user did not touch stay.
    EXPECT_EQ(layers_[0]->config.get("stitch_length"), 2);
    EXPECT_EQ(layers_[1]->config.get("stitch_length"), 3);

    // Undo restores the common loaded value and clears the mark.
    select(row("tolerance"));
    // Neither layer set a tolerance, so the value both share is the default: 0.2 became 0.5 and
    // goes back to 0.2.
    editor_->on_undo();
    EXPECT_EQ(row("tolerance")->GetValue().GetDouble(), 0.2);
    EXPECT_FALSE(editor_->has_changes());
    // Undo on a property whose layers differed does nothing.
    select(row("stitch_length"));
    editor_->property_grid()->ChangePropertyValue("stitch_length", 5.0);
    // The layers were loaded with 2 and 3, so there is no single value to go back to and 5.0
    // stays.
    editor_->on_undo();
    EXPECT_EQ(row("stitch_length")->GetValue().GetDouble(), 5.0);

    // Reset to a default that differs from the loaded value stays a change.
    select(row("repeats"));
    // Both layers were loaded with 3 and the default is 1, so the reset row still differs from
    // what was loaded.
    editor_->on_reset();
    EXPECT_EQ(row("repeats")->GetValue().GetLong(), 1);
    EXPECT_TRUE(row("repeats")->HasFlag(wxPG_PROP_MODIFIED));
    editor_->update_layer(*layers_[0]);
    EXPECT_EQ(layers_[0]->config.get("repeats"), 1);
    // The 5.0 that undo left in place is written too, replacing this layer's 2.
    EXPECT_EQ(layers_[0]->config.get("stitch_length"), 5.0);
}

// Here the loaded value equals the default: 1 becomes 4, and the reset to 1 leaves nothing to
// mark.
TEST_F(StitchLayerEditorTest, ResetToTheCommonLoadedValueIsNoChange) {
    open({{{"repeats", 1}}, {{"repeats", 1}}});
    select(row("repeats"));
    editor_->property_grid()->ChangePropertyValue("repeats", 4L);
    EXPECT_TRUE(editor_->has_changes());
    editor_->on_reset();
    EXPECT_EQ(row("repeats")->GetValue().GetLong(), 1);
    EXPECT_FALSE(editor_->has_changes());
}

TEST_F(StitchLayerEditorTest, RerollPutsANewSeedInAndMarksIt) {
    open({json::object()});
    wxPGProperty* seed = row("random_seed");
    EXPECT_TRUE(seed->IsValueUnspecified());
    select(seed);
    // The grid creates the secondary control for the selected row only, so the selection has to
    // come first.
    auto* button = dynamic_cast<wxButton*>(editor_->property_grid()->GetEditorControlSecondary());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetToolTipText(), "Re-roll");
    EXPECT_TRUE(button->GetLabel().empty());
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
    settle();
    ASSERT_FALSE(seed->IsValueUnspecified());
    const long value = seed->GetValue().GetLong();
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 100000000);
    EXPECT_TRUE(seed->HasFlag(wxPG_PROP_MODIFIED));
    editor_->update_layer(*layers_[0]);
    EXPECT_EQ(layers_[0]->config.get("random_seed"), value);
}

TEST_F(StitchLayerEditorTest, HelpPaneStartsTwoHundredPixelsHigh) {
    EXPECT_EQ(global_settings().get("stitch_layer_editor_sash_position"), -200);
    open({json::object()});
    wxSplitterWindow* splitter = editor_->splitter();
    ASSERT_TRUE(splitter->IsSplit());
    // A negative sash position counts from the bottom edge: in a client area 600 pixels high, -200
    // puts the sash at 400.
    EXPECT_EQ(splitter->GetSashPosition(), splitter->GetClientSize().y - 200);
    // A minimum above zero keeps a pane from being dragged shut, which would remove the split.
    EXPECT_EQ(splitter->GetMinimumPaneSize(), 1);
    // The first category's help is shown.
    EXPECT_NE(editor_->help_box()->ToText().Find("Stitch along a path using evenly-spaced stitches."), wxNOT_FOUND);
}

TEST(RandomSeedProperty, SeedsStayBelowTheLimit) {
    for (int i = 0; i < 1000; ++i) {
        const long seed = RandomSeedProperty::new_seed();
        ASSERT_GE(seed, 0);
        ASSERT_LT(seed, RandomSeedProperty::SEED_LIMIT);
    }
}

}  // namespace
}  // namespace korvanell::gui
