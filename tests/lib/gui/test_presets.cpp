// The presets bar under a virtual display: the buttons as the user presses them, the file as
// they leave it, and the messages they see.

#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lib/gui/app.h"
#include "lib/gui/presets.h"
#include "tests/lib/gui/dialog_answers.h"

namespace korvanell::gui {
namespace {

namespace fs = std::filesystem;
using json = PresetsPanel::json;

// A dialog's settings panel with one setting and a presets bar.
class Owner : public wxPanel, public PresetsOwner {
public:
    Owner(wxWindow* parent, std::optional<std::string> suite) : wxPanel(parent), suite_(std::move(suite)) {
        presets = new PresetsPanel(this, *this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(presets, 0, wxEXPAND);
        SetSizerAndFit(sizer);
    }
    json get_preset_data() override { return json{{"angle", angle}}; }
    void apply_preset_data(const json& preset) override { applied.push_back(preset); }
    std::optional<std::string> get_preset_suite_name() override { return suite_; }

    PresetsPanel* presets = nullptr;
    int angle = 45;
    std::vector<json> applied;

private:
    std::optional<std::string> suite_;
};

class PresetsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        // The bar reads the per-user folder as HOME names it at the time of use.
        saved_home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        home_ = fs::temp_directory_path() / ("korvanell-presets-bar-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        frame = new wxFrame(nullptr, wxID_ANY, "Presets");
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        fs::remove_all(home_);
    }

    Owner& make_owner(std::optional<std::string> suite = std::nullopt) {
        owner = new Owner(frame, std::move(suite));
        return *owner;
    }
    void type(const std::string& text) { owner->presets->preset_chooser->SetValue(wxString::FromUTF8(text)); }
    std::string box() const { return owner->presets->preset_chooser->GetValue().utf8_string(); }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const wxString& item : owner->presets->preset_chooser->GetStrings()) out.push_back(item.utf8_string());
        return out;
    }
    // Presses a button; true when its event went on to the parent windows.
    bool press(wxButton* button) {
        bool passed_on = false;
        auto seen = [&](wxCommandEvent& event) {
            if (event.GetEventObject() == button) passed_on = true;
        };
        owner->Bind(wxEVT_BUTTON, seen);
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        owner->Unbind(wxEVT_BUTTON, seen);
        return passed_on;
    }
    std::string file_text(const std::string& name) const {
        std::ifstream in(home_ / ".config" / "korvanell" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    wxFrame* frame = nullptr;
    Owner* owner = nullptr;

private:
    fs::path home_;
    std::optional<std::string> saved_home_;
};

TEST_F(PresetsPanelTest, AddLoadOverwriteAndDeleteAsTheUserDoesThem) {
    Owner& o = make_owner();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(box(), "");
    test::DialogAnswers answers;

    // Added without the blanks around the name; the name stays in the box and in the list.
    type("  alpha ");
    EXPECT_TRUE(press(o.presets->add_preset_button));
    EXPECT_EQ(answers.last().message, "Preset \"alpha\" added.");
    EXPECT_EQ(answers.last().caption, "Korvanell");
    EXPECT_EQ(listed(), std::vector<std::string>{"alpha"});
    EXPECT_EQ(box(), "alpha");
    EXPECT_EQ(file_text("presets.json"), "{\"alpha\": {\"angle\": 45}}");

    // Add of a stored name is refused and the event stops there.
    o.angle = 10;
    type("alpha");
    EXPECT_FALSE(press(o.presets->add_preset_button));
    EXPECT_EQ(answers.last().message,
              "Preset \"alpha\" already exists.  Please use another name or press \"Overwrite\"");
    EXPECT_EQ(answers.last().caption, "Preset");
    EXPECT_EQ(file_text("presets.json"), "{\"alpha\": {\"angle\": 45}}");

    // Overwrite of a name not stored yet creates it and calls it updated.
    type("Zeta");
    EXPECT_TRUE(press(o.presets->overwrite_preset_button));
    EXPECT_EQ(answers.last().message, "Preset \"Zeta\" updated.");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zeta", "alpha"}));

    // The owner's own presets are stored, loaded and deleted by name but never listed.
    EXPECT_TRUE(o.presets->store_preset("__LAST__", json{{"angle", 1}}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zeta", "alpha"}));
    type("__LAST__");
    EXPECT_TRUE(press(o.presets->load_preset_button));
    EXPECT_EQ(o.applied.back(), (json{{"angle", 1}}));

    type(" alpha ");
    EXPECT_TRUE(press(o.presets->load_preset_button));
    EXPECT_EQ(o.applied.back(), (json{{"angle", 45}}));

    type(" alpha ");
    EXPECT_TRUE(press(o.presets->delete_preset_button));
    EXPECT_EQ(answers.last().message, "Preset \"alpha\" deleted.");
    EXPECT_EQ(answers.last().caption, "Korvanell");
    EXPECT_EQ(box(), "");
    EXPECT_EQ(listed(), std::vector<std::string>{"Zeta"});
    EXPECT_EQ(file_text("presets.json"), "{\"Zeta\": {\"angle\": 10}, \"__LAST__\": {\"angle\": 1}}");
}

TEST_F(PresetsPanelTest, MissingNamesAndEmptyPresetsOnlyTellTheUser) {
    Owner& o = make_owner();
    test::DialogAnswers answers;
    const size_t applied = o.applied.size();

    for (wxButton* button : {o.presets->load_preset_button, o.presets->add_preset_button,
                             o.presets->overwrite_preset_button, o.presets->delete_preset_button}) {
        type("   ");
        EXPECT_FALSE(press(button));
        EXPECT_EQ(answers.last().message, "Please enter or select a preset name first.");
        EXPECT_EQ(answers.last().caption, "Preset");
    }
    EXPECT_EQ(file_text("presets.json"), "");

    EXPECT_TRUE(o.presets->store_preset("empty", json::object()));
    for (wxButton* button : {o.presets->load_preset_button, o.presets->delete_preset_button}) {
        for (const char* name : {"empty", "gone"}) {
            type(name);
            // Load passes its event on whatever it found; Delete stops.
            EXPECT_EQ(press(button), button == o.presets->load_preset_button);
            EXPECT_EQ(answers.last().message, std::string("Preset \"") + name + "\" not found.");
            EXPECT_EQ(answers.last().caption, "Preset");
        }
    }
    EXPECT_EQ(o.applied.size(), applied);
    EXPECT_EQ(file_text("presets.json"), "{\"empty\": {}}");
}

TEST_F(PresetsPanelTest, ASuiteHasAFileOfItsOwn) {
    Owner& lettering = make_owner("lettering");
    test::DialogAnswers answers;
    type("serif");
    press(lettering.presets->add_preset_button);
    EXPECT_EQ(file_text("lettering_presets.json"), "{\"serif\": {\"angle\": 45}}");
    EXPECT_EQ(file_text("presets.json"), "");

    // Another bar of the same suite sees it when it is built.
    Owner& second = make_owner("lettering");
    EXPECT_EQ(second.presets->preset_chooser->GetCount(), 1u);
    EXPECT_EQ(second.presets->preset_file().filename(), "lettering_presets.json");
}

}  // namespace
}  // namespace korvanell::gui
