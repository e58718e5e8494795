// The lettering commands in-process on a real (virtual) display, the way the editor runs
// them: the lettering window opens on the stored settings of the selected text, a person
// types, applies presets, applies or cancels, and the document that comes back holds exactly
// the last render; the font sample window answers with its choices and the sample lands in
// its layer.

#include <gtest/gtest.h>

#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "host/document.h"
#include "host/json.h"
#include "lib/extensions/lettering/lettering.h"
#include "lib/extensions/lettering/lettering_font_sample.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::button;
using test::click;
using test::on_toolkit_thread;
using test::Person;
using test::top_window;

constexpr const char* LETTERING_TITLE = "Korvanell Lettering";

// An open box 10 wide and 20 high that stands on the baseline: y runs from 0 up to -20, as SVG
// counts y downwards. Its blue is what the window test looks for in the preview.
constexpr const char* LINE =
    R"(<path style="fill:none;stroke:#0000ff;stroke-width:1" d="M 0,0 L 10,0 L 10,-20 L 0,-20"/>)";

// The label ties the layer to its character: glyph("a") gives a layer labelled GlyphLayer-a with
// the one path in it.
std::string glyph(const std::string& name, const std::string& attributes = {}) {
    return "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-" + name + "\" " + attributes + ">" + LINE +
           "</g>";
}

std::string glyph_file(const std::string& layers) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">"
           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>" +
           layers + "</svg>";
}

// base64 of {"text": "ab", "font": "sample", "scale": 150, "word_spacing": 1.5, "back_and_forth": true}
constexpr const char* STORED_BASE64 =
    "eyJ0ZXh0IjogImFiIiwgImZvbnQiOiAic2FtcGxlIiwgInNjYWxlIjogMTUwLCAid29yZF9zcGFjaW5nIjogMS41LCAiYmFja19hbmRfZm9ydGgiOi"
    "B0cnVlfQ==";

// The group "text" carries the stored settings, and the path "old" stands for an earlier render
// inside it. A new render has to replace that path, which the tests check by its id.
std::string design() {
    return test::design_head(120, 80) + test::saved_metadata("") +
           R"(  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <g id="text" korvanell:lettering=")" +
           STORED_BASE64 + R"("><g id="destination"><path id="old" d="M 0 0 H 5"/></g></g>
  </g>
</svg>
)";
}

class LetteringWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        dir_ = test::first_home_folder("lettering");
        // Read back from the environment instead of taken from dir_, because an earlier test in
        // the process may already have chosen the home folder. The font and the presets have to
        // lie where the program looks for them.
        home_ = std::getenv("HOME");
        font_dir_ = home_ / ".korvanell" / "fonts" / "sample";
        fs::create_directories(font_dir_);
        // The numbers matter to the size filter test: size 10 with scales from 0.5 to 2.0 covers 5
        // to 20 mm. As the font is not reversible, back and forth must be disabled although the
        // stored settings ask for it.
        std::ofstream(font_dir_ / "font.json")
            << R"({"name": "Sample", "size": 10, "min_scale": 0.5, "max_scale": 2.0, "glyphs": ["a", "b", "c"],)"
               R"( "horiz_adv_x_default": 14, "leading": 30, "auto_satin": false, "reversible": false})";
        // One layer for each of the three glyphs that font.json lists.
        std::ofstream(font_dir_ / "ltr.svg") << glyph_file(glyph("a") + glyph("b") + glyph("c"));
    }
    // The home folder may be shared with other tests, so the font and the presets are taken out
    // again. remove_all accepts a path that does not exist, which is the case for the presets in
    // most tests here.
    void TearDown() override {
        fs::remove_all(font_dir_);
        fs::remove_all(home_ / ".config" / "korvanell" / "lettering_presets.json");
    }

    // Runs the command with `person` acting from a thread of its own; the status it ended
    // with (-1 for a normal end) and the document it wrote.
    template <class Command>
    std::pair<int, std::string> run(const std::vector<std::string>& args, const std::function<void(Person&)>& act) {
        const fs::path file = dir_ / "design.svg";
        std::ofstream(file) << design();
        Command command;
        // A copy, so that the path of the design can go last, after the options.
        std::vector<std::string> full = args;
        full.push_back(file.string());
        const test::Ran ran = test::run_with_person(command, full, act);
        // The status is handed back instead of checked here, because the commands end differently:
        // a cancelled lettering window ends with 0, a cancelled font sample returns normally with
        // -1.
        return {ran.status, ran.written};
    }

    // Static, so that the lambdas, which capture nothing, can call it without a fixture object.
    static void screenshot(Person& person, const std::string& name) {
        EXPECT_TRUE(person.screenshot().save_png(test::screenshot_folder() / ("korvanell-" + name + ".png")));
    }

    fs::path dir_, home_, font_dir_;
};

// Finds a control below `top` by its window name. The result is null when there is no such name or
// when the control is not a T, so a wrong type shows up like a missing control.
template <class T>
T* named(wxWindow* top, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, top));
}

// The group keeps its id through a render, so the same lookup works on the document that comes
// back.
host::Node stored_group(const host::Document& document) { return document.get_element_by_id("text"); }

TEST_F(LetteringWindows, OpensWithTheStoredSettingsAndApplyStoresTheLastRender) {
    // The editor passes the command options too; the window's own trim choice decides.
    const std::vector<std::string> args = {"--id=old", "--trim=true", "--command_position=top_left"};
    // The selected element is the old path, two levels below the group with the settings, so the
    // command has to find its way up from it to the stored text.
    auto [status, written] = run<Lettering>(args, [](Person& person) {
        ASSERT_TRUE(person.wait_for(LETTERING_TITLE));
        on_toolkit_thread([] {
            wxTopLevelWindow* top = top_window(LETTERING_TITLE);
            // A failed ASSERT leaves only this lambda, not the test, so the checks on the written
            // document still run afterwards.
            ASSERT_NE(top, nullptr);
            auto* text = named<wxTextCtrl>(top, "text_editor");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetValue(), "ab");
            EXPECT_EQ(named<wxSpinCtrl>(top, "scale_spinner")->GetValue(), 150);
            EXPECT_DOUBLE_EQ(named<wxSpinCtrlDouble>(top, "word_spacing")->GetValue(), 1.5);
            // The settings store the font as "sample", the name of its folder, while the chooser
            // shows the "Sample" from font.json.
            EXPECT_EQ(named<wxBitmapComboBox>(top, "font_chooser")->GetValue(), "Sample");
            // The font is not reversible: back and forth is neither offered nor shown.
            EXPECT_FALSE(named<wxCheckBox>(top, "back_and_forth_checkbox")->IsEnabled());
            EXPECT_FALSE(named<wxCheckBox>(top, "back_and_forth_checkbox")->GetValue());
            // Typing fast while previews run.
            for (const char* typed : {"a", "ab", "abc", "abca", "abcab", "abc"}) text->SetValue(typed);
        });
        // Once a preview of the glyphs (blue lines) is drawn.
        const test::Shot shot =
            person.screenshot_when([](const test::Shot& shot) { return shot.count_near(0, 0, 255, 60) > 500; });
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-lettering-window.png"));
        // Pressed after six quick changes of the text, of which only the last, "abc", may reach
        // the document.
        on_toolkit_thread([] { click(button(top_window(LETTERING_TITLE), "Apply and Quit")); });
    });
    EXPECT_EQ(status, -1);
    // Fatal, since an empty result cannot be parsed into anything the checks below could use.
    ASSERT_FALSE(written.empty());
    auto document = host::Document::parse(written);
    host::Node group = stored_group(*document);
    ASSERT_TRUE(group);
    const auto settings = host::json_loads(group.get("korvanell:lettering", ""));
    EXPECT_EQ(settings["text"], "abc");
    // Stored under the folder name again, not under the name shown in the chooser.
    EXPECT_EQ(settings["font"], "sample");
    EXPECT_EQ(settings["scale"], 150);
    EXPECT_EQ(settings["word_spacing"], 1.5);
    // ... while the stored choice stays for a font that can stitch back and forth.
    EXPECT_EQ(settings["back_and_forth"], true);
    // One destination group with the three glyphs of the stored text, scaled.
    ASSERT_EQ(group.children().size(), 1u);
    host::Node destination = group.first_child();
    // The spinner counts in percent, so 150 becomes a factor of 1.5.
    EXPECT_EQ(destination.get("transform", ""), "scale(1.5)");
    int glyphs = 0;
    for (const host::Node& node : destination.descendants())
        glyphs += node.get("korvanell:letter-group", "") == "glyph";
    EXPECT_EQ(glyphs, 3);
    EXPECT_FALSE(document->get_element_by_id("old"));
    // No trim from the command options: neither a trim command nor its symbol.
    EXPECT_FALSE(document->get_element_by_id("korvanell_trim"));
    // The whole document is searched, not just the lettering group, because a trim could appear as
    // a reference to a symbol or as an attribute on any element.
    for (const host::Node& node : document->root().descendants()) {
        EXPECT_NE(node.get("xlink:href", ""), "#korvanell_trim");
        EXPECT_FALSE(node.has("korvanell:trim_after"));
    }
}

TEST_F(LetteringWindows, EachSpacingLabelStandsBesideItsOwnBox) {
    // Here the group itself is selected, not something inside it.
    auto [status, written] = run<Lettering>({"--id=text"}, [](Person& person) {
        ASSERT_TRUE(person.wait_for(LETTERING_TITLE));
        on_toolkit_thread([] {
            wxTopLevelWindow* top = top_window(LETTERING_TITLE);
            ASSERT_NE(top, nullptr);
            const std::vector<std::pair<wxString, const char*>> pairs = {{"Letter spacing (mm)", "letter_spacing"},
                                                                         {"Word spacing (mm)", "word_spacing"},
                                                                         {"Line height (mm)", "line_height"},
                                                                         {"Scale (%)", "scale_spinner"}};
            // Whatever is found, the window goes.
            struct Cancel {
                // The destructor clicks Cancel even when an ASSERT below leaves the lambda early.
                // Without it the window would stay open, the command would go on waiting in its
                // event loop and the test would never end.
                wxTopLevelWindow* top;
                ~Cancel() { click(button(top, "Cancel")); }
            } cancel{top};
            for (const auto& [text, box_name] : pairs) {
                wxStaticText* label = nullptr;
                // Labels have to be found by their text. If two had the same text, the last one
                // would be used.
                for (wxStaticText* candidate : test::all_of<wxStaticText>(top)) {
                    if (candidate->GetLabel() == text) label = candidate;
                }
                ASSERT_NE(label, nullptr) << text;
                // Asked for as a plain wxWindow, since the boxes are of different classes: the
                // scale is a wxSpinCtrl, the word spacing a wxSpinCtrlDouble.
                auto* box = named<wxWindow>(top, box_name);
                ASSERT_NE(box, nullptr) << box_name;
                // Screen coordinates can be compared even if the label and the box have different
                // parents.
                const wxRect at = label->GetScreenRect(), beside = box->GetScreenRect();
                // Right of its label, near it, and on the same line.
                EXPECT_GT(beside.GetLeft(), at.GetRight()) << text;
                // With the check above, the gap must be more than 0 and less than 100 pixels, so a
                // box in another column does not pass.
                EXPECT_LT(beside.GetLeft() - at.GetRight(), 100) << text;
                // Compares the middles, as a box may be taller than its label. A label at 100 with
                // height 16 has its middle at 108, a box at 95 with height 28 at 109, which is
                // within the 3 pixels.
                EXPECT_NEAR(beside.GetTop() + beside.GetHeight() / 2, at.GetTop() + at.GetHeight() / 2, 3) << text;
            }
        });
    });
    // Cancel ends the command through SystemExit with status 0 and writes no document at all, not
    // even the unchanged one.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(written, "");
}

TEST_F(LetteringWindows, CancelAfterEditsWritesNothing) {
    auto [status, written] = run<Lettering>({"--id=text"}, [](Person& person) {
        ASSERT_TRUE(person.wait_for(LETTERING_TITLE));
        on_toolkit_thread([] {
            wxTopLevelWindow* top = top_window(LETTERING_TITLE);
            ASSERT_NE(top, nullptr);
            // The edit and the click happen in one call on the toolkit's thread, so the event loop
            // does not run between them and Cancel meets an edit that has only just been made.
            named<wxTextCtrl>(top, "text_editor")->SetValue("cab");
            click(button(top, "Cancel"));
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(written, "");
}

TEST_F(LetteringWindows, APresetKeepsTheTypedTextAndAFilterWithoutFontsTurnsRed) {
    // The presets file is written before the command starts, so it is there whenever the window
    // reads it.
    fs::create_directories(home_ / ".config" / "korvanell");
    std::ofstream(home_ / ".config" / "korvanell" / "lettering_presets.json")
        << R"({"big": {"text_align": 1, "font": "sample", "scale": 200, "color_sort": 0, "line_height": 2.0}})";
    // The preset "big" has no text of its own, so loading it must leave the typed "cc" alone while
    // it changes the scale, the alignment and the line height.
    auto [status, written] = run<Lettering>({"--id=text"}, [](Person& person) {
        ASSERT_TRUE(person.wait_for(LETTERING_TITLE));
        on_toolkit_thread([] {
            wxTopLevelWindow* top = top_window(LETTERING_TITLE);
            ASSERT_NE(top, nullptr);
            named<wxTextCtrl>(top, "text_editor")->SetValue("cc");
            // A size filter no font reaches empties the chooser and turns the frame red.
            auto* size_filter = named<wxSpinCtrlDouble>(top, "font_size_filter");
            // Setting the value from code sends no event, so each change of the filter is followed
            // by a hand-made one that carries the same number.
            size_filter->SetValue(50);
            wxSpinDoubleEvent changed(wxEVT_SPINCTRLDOUBLE, size_filter->GetId(), 50);
            changed.SetEventObject(size_filter);
            size_filter->HandleWindowEvent(changed);
            // The font reaches at most 10 times 2.0, which is 20 mm, so 50 leaves nothing to
            // choose.
            EXPECT_TRUE(named<wxBitmapComboBox>(top, "font_chooser")->IsListEmpty());
            EXPECT_EQ(named<wxStaticBox>(top, "filter_box")->GetForegroundColour(), wxColour(255, 0, 0));
            // 12 mm lets the font back in and picks the scale that makes it 12 mm high.
            size_filter->SetValue(12);
            wxSpinDoubleEvent back(wxEVT_SPINCTRLDOUBLE, size_filter->GetId(), 12);
            back.SetEventObject(size_filter);
            size_filter->HandleWindowEvent(back);
            EXPECT_EQ(named<wxBitmapComboBox>(top, "font_chooser")->GetValue(), "Sample");
            // 12 mm from a size of 10 needs a factor of 1.2, shown as 120 percent, and that lies
            // within the 0.5 to 2.0 the font allows.
            EXPECT_EQ(named<wxSpinCtrl>(top, "scale_spinner")->GetValue(), 120);
            // Back to 0 before the preset is loaded, so that the 12 mm no longer stands in the
            // filter when the preset brings its own scale of 200.
            size_filter->SetValue(0);
            wxSpinDoubleEvent off(wxEVT_SPINCTRLDOUBLE, size_filter->GetId(), 0);
            off.SetEventObject(size_filter);
            size_filter->HandleWindowEvent(off);

            wxComboBox* presets = nullptr;
            for (wxComboBox* box : test::all_of<wxComboBox>(top)) {
                // The font chooser is a combo box as well and would be collected too, so it is
                // left out by its type and the direction box by its name. What remains is the
                // presets box.
                if (!dynamic_cast<wxBitmapComboBox*>(box) && box->GetName() != "direction") presets = box;
            }
            ASSERT_NE(presets, nullptr);
            presets->SetValue("big");
            click(button(top, "Load"));
            EXPECT_EQ(named<wxTextCtrl>(top, "text_editor")->GetValue(), "cc");
            // 200 comes from the preset. The stored settings had 150 and the filter had left 120,
            // so neither can be mistaken for it.
            EXPECT_EQ(named<wxSpinCtrl>(top, "scale_spinner")->GetValue(), 200);
            click(button(top, "Apply and Quit"));
        });
    });
    EXPECT_EQ(status, -1);
    auto document = host::Document::parse(written);
    const auto settings = host::json_loads(stored_group(*document).get("korvanell:lettering", ""));
    EXPECT_EQ(settings["text"], "cc");
    EXPECT_EQ(settings["scale"], 200);
    // Only the preset sets the alignment and the line height here, so these two show that its
    // values reach the document and not just the window.
    EXPECT_EQ(settings["text_align"], 1);
    EXPECT_EQ(settings["line_height"], 2.0);
}

TEST_F(LetteringWindows, TheFontSampleLaysEveryGlyphIntoItsLayer) {
    auto [status, written] = run<LetteringFontSample>({}, [](Person& person) {
        ASSERT_TRUE(person.wait_for("Font Sampling"));
        test::settle();
        screenshot(person, "font-sampling");
        on_toolkit_thread([] {
            wxTopLevelWindow* top = top_window("Font Sampling");
            ASSERT_NE(top, nullptr);
            // As with the other controls, selecting from code sends no event. The window hears of
            // the font through the event sent below, and the direction checked after that depends
            // on it.
            named<wxBitmapComboBox>(top, "font_chooser")->SetStringSelection("Sample");
            wxCommandEvent chosen(wxEVT_COMBOBOX, named<wxBitmapComboBox>(top, "font_chooser")->GetId());
            named<wxBitmapComboBox>(top, "font_chooser")->HandleWindowEvent(chosen);
            EXPECT_EQ(named<wxComboBox>(top, "direction")->GetValue(), "ltr");
            named<wxSpinCtrl>(top, "scale_spinner")->SetValue(100);
            // Narrower than one glyph: a line per glyph.
            named<wxSpinCtrl>(top, "max_line_width")->SetValue(1);
            click(button(top, "Apply"));
        });
    });
    EXPECT_EQ(status, -1);
    auto document = host::Document::parse(written);
    // Starts empty and stays so when no child has the label, which the ASSERT below reports.
    // Children without a label count as "".
    host::Node layer;
    for (const host::Node& child : document->root().children()) {
        if (child.label().value_or("") == "Font Sample") layer = child;
    }
    ASSERT_TRUE(layer);
    // One child for each of the font's three glyphs, as each has a line to itself.
    EXPECT_EQ(layer.children().size(), 3u);
}

TEST_F(LetteringWindows, ACancelledFontSampleLeavesNoLayer) {
    auto [status, written] = run<LetteringFontSample>({}, [](Person& person) {
        ASSERT_TRUE(person.wait_for("Font Sampling"));
        on_toolkit_thread([] { click(button(top_window("Font Sampling"), "Cancel")); });
    });
    // Unlike the lettering window, a cancelled font sample returns normally and writes the
    // document back.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(written.find("Font Sample"), std::string::npos);
    // The label search above would miss a layer with another name, so the whole document is
    // compared with the design as well.
    EXPECT_EQ(host::Document::parse(written)->root().to_string(), host::Document::parse(design())->root().to_string());
}

}  // namespace
}  // namespace korvanell
