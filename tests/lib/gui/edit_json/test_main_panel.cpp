// The font JSON editor under a virtual display: it opens on the stored font with its lists
// filled, the filter box completes what is typed, list cells take numbers only, and Apply
// writes font.json or refuses as the command expects.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "host/document.h"
#include "host/extension.h"
#include "host/json.h"
#include "lib/gui/app.h"
#include "lib/gui/edit_json/controls.h"
#include "lib/gui/edit_json/main_panel.h"
#include "lib/gui/edit_json/settings_panel.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/gui/warnings.h"
#include "lib/lettering/xz.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell::gui::edit_json {
namespace {

using test::press;
using test::screenshot;
using test::use;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

// Builds a glyph layer holding one running-stitch path: right by `length`, then up by 20, since y
// grows downwards in SVG. A length of 30 gives "M 0,0 L 30,0 L 30,-20".
std::string line_glyph(const std::string& name, int length) {
    return korvanell::test::glyph_layer(name, "<path style=\"" + std::string(korvanell::test::RUNNING_STYLE) +
                                                  "\" d=\"M 0,0 L " + std::to_string(length) + ",0 L " +
                                                  std::to_string(length) + ",-20\"/>");
}

// What a person's typing sends.
void type(wxTextEntry* entry, wxWindow* window, const std::string& text) {
    // ChangeValue sends no text event of its own, so the handlers see just the one sent below. The
    // control is passed twice because a text entry is not itself a window, and the event needs the
    // window's id.
    entry->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent event(wxEVT_TEXT, window->GetId());
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

class EditJsonTest : public ::testing::Test {
protected:
    // Each test starts with its own document and the test settings. The request holds plain
    // pointers into that document, so the fixture has to keep the document for as long as the
    // window lives. The layer is the last child of the root, an empty group, which lets a test
    // check that previews leave nothing in it.
    void SetUp() override {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        gui::test::use_test_settings();
        fs::create_directories(global_settings().file().parent_path());
        global_settings().set("pop_out_simulator", false);
        global_settings().set("cache_size", 0);
        fonts = fs::path(std::getenv("HOME")) / ".korvanell" / "fonts";
        document = host::Document::parse(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
            "width='100mm' height='100mm' viewBox='0 0 100 100'><g id='drawing' inkscape:groupmode='layer'/>"
            "<g inkscape:groupmode='layer'/></svg>");
        request.document = document.get();
        request.layer = document->root().last_child();
        request.collapse_len_mm = 3.0;
        request.min_stitch_len_mm = 0.1;
    }
    // The window is destroyed and the loop settled before the files under it are removed. A window
    // already closed by Apply leaves `watch` null. Removing the parent of the font folder takes
    // the custom font folder with it, and the custom folder entry goes too, so the next test does
    // not find it.
    void TearDown() override {
        if (watch) watch->Destroy();
        gui::test::SimulatorHarness::settle();
        fs::remove_all(fonts.parent_path());
        fs::remove(fs::path(std::getenv("HOME")) / ".config" / "korvanell" / "custom_dirs.json");
    }

    // A font of three glyphs whose description lives in font.json.xz only.
    fs::path write_font(const std::string& id, const std::string& description) {
        const fs::path folder = fonts / id;
        fs::create_directories(folder);
        // Both streams are temporaries, closed at the end of their statement, so the files are
        // complete when the function returns. As no font.json is written here, one that exists
        // later comes from Apply.
        std::ofstream(folder / "font.json.xz", std::ios::binary) << korvanell::test::xz_compress(description);
        std::ofstream(folder / "ltr.svg")
            << korvanell::test::glyph_document(line_glyph("A", 30) + line_glyph("AE", 40) + line_glyph("Aacute", 30));
        return folder;
    }

    // The font name has to be in the settings before the window is built, because the panel
    // chooses its font from there while opening. The returned panel belongs to the window and is
    // gone once that has closed.
    LetteringEditJsonPanel* open(const std::string& last_font) {
        global_settings().set("last_font", last_font);
        SplitSimulatorOptions options;
        options.target_duration = 1.0;
        auto* frame = new SplitSimulatorWindow(panel_factory<LetteringEditJsonPanel>({&request}), "Korvanell Edit JSON",
                                               std::move(options));
        watch = frame;
        frame->SetSize(wxDisplay(0u).GetClientArea());
        gui::test::SimulatorHarness::settle();
        // The cast holds because the factory passed above builds this very panel type.
        return static_cast<LetteringEditJsonPanel*>(frame->settings_panel);
    }

    // Runs the event loop until the window is really destroyed, or gives up after ten seconds and
    // returns false.
    bool closed() {
        return gui::test::SimulatorHarness::run_until([this] { return !watch; }, 10s);
    }

    fs::path fonts;
    std::unique_ptr<host::Document> document;
    // The panel is given the address of this request, so it must stay in place until TearDown has
    // destroyed the window.
    LetteringEditJsonRequest request;
    wxWeakRef<SplitSimulatorWindow> watch;
};

// The values are picked for the checks below: A has the default advance of 30, AE differs with 40,
// and Aacute has no entry at all. One pair has a kerning of 0 and one of -2, and the other seven
// are absent. The order of the keys matters too, since Apply has to keep it.
constexpr const char* DESCRIPTION =
    R"({"name": "Edit Test", "units_per_em": 1000, "description_de": "Schrift", "horiz_adv_x_default": 30, )"
    R"("horiz_adv_x": {"A": 30, "AE": 40}, "kerning_pairs": {"A AE": 0, "AE A": -2}})";

TEST_F(EditJsonTest, OpensOnTheStoredFontAndPreviewsTheFirstPair) {
    write_font("edit", DESCRIPTION);
    LetteringEditJsonPanel* panel = open("Edit Test");
    SettingsPanel& s = *panel->settings_panel;
    EXPECT_EQ(s.font_chooser->GetValue(), "Edit Test");
    EXPECT_EQ(s.notebook->GetSelection(), 4);
    // Three glyphs give 3 · 3 = 9 ordered pairs. They run through the second glyph first, so row 3
    // is the first pair starting with AE, "AE A", with its stored -2.
    EXPECT_EQ(s.kerning_list->GetItemCount(), 9);
    EXPECT_EQ(s.kerning_list->GetItemText(0, 0), "A A");
    EXPECT_EQ(s.kerning_list->GetItemText(3, 1), "-2");
    ASSERT_EQ(s.glyph_list->GetItemCount(), 3);
    EXPECT_TRUE(s.glyph_list->IsItemChecked(0)) << "A's advance is the default";
    EXPECT_FALSE(s.glyph_list->IsItemChecked(1));
    EXPECT_TRUE(s.glyph_list->IsItemChecked(2)) << "Aacute has no advance of its own";
    EXPECT_EQ(s.font_info->name->GetValue(), "Edit Test");
    EXPECT_FALSE(s.font_kerning->glyph_width->GetValue());

    auto* frame = static_cast<SplitSimulatorWindow*>(wxGetTopLevelParent(panel));
    // The preview arrives some time after opening, so the loop has to run until the simulator has
    // stitches to show.
    EXPECT_TRUE(
        gui::test::SimulatorHarness::run_until([&] { return frame->simulator_panel->dp->model().num_stitches() > 2; },
                                               60s))
        << "the first pair is previewed";
    EXPECT_FALSE(panel->warning_panel->IsShown());
    EXPECT_EQ(document->root().last_child().children().size(), 0u) << "the preview never draws into the document";
    screenshot(panel, "edit_json_kerning");
    // Page 4 was open from the start and is already in the picture above.
    for (int page : {0, 1, 2, 3}) {
        s.notebook->SetSelection(static_cast<std::size_t>(page));
        screenshot(panel, "edit_json_page_" + std::to_string(page));
    }
}

TEST_F(EditJsonTest, FilterCompletesTypedGlyphNames) {
    write_font("edit", DESCRIPTION);
    LetteringEditJsonPanel* panel = open("Edit Test");
    PromptingComboBox* box = panel->settings_panel->kerning_filter;
    EditableListCtrl* list = panel->settings_panel->kerning_list;

    // "A" is a glyph itself, so it stays as typed although longer names begin with it.
    type(box, box, "A");
    EXPECT_EQ(box->GetValue(), "A");
    EXPECT_EQ(list->GetItemCount(), 9) << "every pair holds an A";
    type(box, box, "AE");
    EXPECT_EQ(box->GetValue(), "AE");
    // AE comes first in three pairs and second in three, and "AE AE" is in both groups: 3 + 3 - 1
    // = 5.
    EXPECT_EQ(list->GetItemCount(), 5);

    // Only one glyph starts with "Aa", so the name is completed. The added letters, positions 2 to
    // 6, are selected, which means that further typing replaces them.
    type(box, box, "Aa");
    EXPECT_EQ(box->GetValue(), "Aacute");
    long from = 0, to = 0;
    box->GetSelection(&from, &to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 6);
    EXPECT_EQ(list->GetItemCount(), 5);

    // Backspace on the completed name removes just the selected "cute" and leaves "Aa", which
    // would be completed again at once. Because the key was noted first, one more letter is taken
    // off instead, and the list widens to the pairs of "A".
    box->completion.key_pressed(korvanell::edit_json::PromptingCompletion::BACKSPACE);
    type(box, box, "Aa");
    EXPECT_EQ(box->GetValue(), "A");
    EXPECT_EQ(list->GetItemCount(), 9);

    // A text no choice starts with leaves the list as it was.
    type(box, box, "AE");
    type(box, box, "Q");
    EXPECT_EQ(list->GetItemCount(), 5);
    // An empty filter brings back all pairs and puts the selection on the first row.
    type(box, box, "");
    EXPECT_EQ(list->GetItemCount(), 9);
    EXPECT_EQ(list->selected_row(), 0);
}

// Goes through a whole editing session: refused, discarded and accepted cell edits, a burst of
// changes while previews render, the other pages, and at last the file that Apply writes.
TEST_F(EditJsonTest, EditsWhilePreviewsRenderAndApplyWritesTheMergedFile) {
    const fs::path folder = write_font("edit", DESCRIPTION);
    LetteringEditJsonPanel* panel = open("Edit Test");
    SettingsPanel& s = *panel->settings_panel;
    EditableListCtrl* kerning = s.kerning_list;

    // "A AE" is row 1. Text that is no number is refused; Escape changes nothing.
    kerning->select_row(1);
    kerning->open_editor(1, 2);
    // An assertion, since the next line uses the editor and could not go on without one.
    ASSERT_NE(kerning->editor(), nullptr);
    kerning->editor()->ChangeValue("abc");
    kerning->commit();
    EXPECT_EQ(kerning->GetItemText(1, 2), "");
    kerning->open_editor(1, 2);
    kerning->editor()->ChangeValue("5");
    // The 5 is a valid number, so only the discard can be the reason that neither the cell nor the
    // pair changes.
    kerning->discard();
    EXPECT_EQ(kerning->GetItemText(1, 2), "");
    EXPECT_EQ(panel->kerning_pairs().find("A AE")->value, 0.0);
    // Only the "New kerning" column opens.
    kerning->open_editor(1, 1);
    EXPECT_EQ(kerning->editor(), nullptr);
    kerning->open_editor(1, 2);
    kerning->editor()->ChangeValue("-3");
    kerning->commit();
    EXPECT_EQ(kerning->GetItemText(1, 2), "-3");
    EXPECT_EQ(panel->kerning_pairs().find("A AE")->value, -3.0);

    // Many edits while renders are running: the worker reads only its snapshots.
    for (int i = 0; i < 20; ++i) {
        // The word space runs from 10 to 29 while the text switches between "AE A" and "A", so
        // each round changes what there is to render. Only queued events are handled in between;
        // no round waits for a preview to finish.
        use(s.font_kerning->horiz_adv_x_space, 10 + i);
        type(s.text_before, s.text_before, i % 2 ? "A" : "AE A");
        wxTheApp->ProcessPendingEvents();
    }
    type(s.text_before, s.text_before, "");

    // A glyph whose new advance equals the default is checked and left out of the file.
    s.notebook->SetSelection(3);
    EditableListCtrl* glyphs = s.glyph_list;
    // Row 1 is AE, whose advance goes from 40 to the default of 30. A already had the default, so
    // no advance of its own is left, and the file checked below has an empty table.
    glyphs->select_row(1);
    glyphs->open_editor(1, 3);
    glyphs->editor()->ChangeValue("30");
    glyphs->commit();
    EXPECT_TRUE(glyphs->IsItemChecked(1));

    wxTextCtrl* indices = s.font_settings->combine_indices;
    // An empty place between commas makes the whole entry invalid: the text turns red and the
    // stored list is empty, not a partial [1, 2]. Spaces after a comma are accepted.
    type(indices, indices, "1,,2");
    EXPECT_EQ(indices->GetForegroundColour(), *wxRED);
    EXPECT_EQ(panel->font_meta["combine_at_sort_indices"], json::array());
    type(indices, indices, "1, 2,3");
    EXPECT_EQ(panel->font_meta["combine_at_sort_indices"], json({1, 2, 3}));
    type(s.font_info->name, s.font_info->name, "Renamed");
    use(s.font_kerning->size, 50);
    screenshot(panel, "edit_json_glyphs");

    press(s.apply_button);
    // The file is read only after the window has closed, and there is no point in reading it if
    // that fails.
    ASSERT_TRUE(closed());
    const json written = host::json_loads(read_file_bytes(folder / "font.json", 1 << 20));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // The JSON type keeps the order of its keys, so this shows that the edits were merged into the
    // stored description, whose first keys keep their places.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"name", "units_per_em", "description_de"}));
    EXPECT_EQ(written["name"], "Renamed");
    EXPECT_EQ(written["description_de"], "Schrift");
    EXPECT_EQ(written["size"], 50.0);
    EXPECT_EQ(written["combine_at_sort_indices"], json({1, 2, 3}));
    // These are compared as text because a comparison of values treats -3 and -3.0 as equal. The
    // edited pair is written as a decimal number, while the untouched -2 remains the whole number
    // it was.
    EXPECT_EQ(host::json_dumps(written["horiz_adv_x"]), "{}");
    EXPECT_EQ(host::json_dumps(written["kerning_pairs"]), R"({"A AE": -3.0, "AE A": -2})");
    // The stored description has no glyph list; Apply adds it, with the names in the order of the
    // layers.
    EXPECT_EQ(host::json_dumps(written["glyphs"]), R"(["A", "AE", "Aacute"])");
}

TEST_F(EditJsonTest, ApplyWithoutJsonFileWritesTheMessageAndNothingElse) {
    // A font of the custom folder needs no description to be offered; its name is "*".
    const fs::path custom = fonts.parent_path() / "custom";
    // The folder gets a glyph file but no description, neither plain nor compressed, which is the
    // case this test is about.
    fs::create_directories(custom / "bare");
    std::ofstream(custom / "bare" / "ltr.svg") << korvanell::test::glyph_document(line_glyph("A", 30));
    std::ofstream(fs::path(std::getenv("HOME")) / ".config" / "korvanell" / "custom_dirs.json")
        << json({{"custom_font_dir", custom.string()}}).dump();
    LetteringEditJsonPanel* panel = open("*");
    ASSERT_EQ(panel->settings_panel->font_chooser->GetValue(), "*");
    EXPECT_TRUE(panel->warning_panel->IsShown());
    EXPECT_NE(panel->warning_panel->warning_text->GetValue().find("Could not find the json file"), wxString::npos);

    std::ostringstream errors;
    // The message goes to the error stream while the button's handler runs, so the stream is
    // swapped just around the press. It is put back before any check, because `errors` is local
    // and must not stay in use after the test.
    std::ostream* previous = host::set_error_stream(&errors);
    press(panel->settings_panel->apply_button);
    host::set_error_stream(previous);
    // The window closes even though nothing could be written; the message is all the person gets.
    EXPECT_TRUE(closed());
    EXPECT_NE(errors.str().find("Could not find a json file for this font. Please create one with Extensions > "
                                "Korvanell > Font Management > Generate JSON..."),
              std::string::npos)
        << errors.str();
    EXPECT_FALSE(fs::exists(custom / "bare" / "font.json"));
}

}  // namespace
}  // namespace korvanell::gui::edit_json
