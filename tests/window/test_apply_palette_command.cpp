// The `apply_palette` command in-process on a (virtual) display: the palette window opens from
// the window module, a person picks a palette and applies it, and the document comes back
// recoloured with that palette recorded; closing the window changes nothing.

#include <gtest/gtest.h>

#include <wx/choice.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "host/document.h"
#include "host/style.h"
#include "lib/extensions/palette/apply_palette.h"
#include "lib/metadata.h"
#include "lib/utils/settings.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::all_of;
using test::button;
using test::click;
using test::on_toolkit_thread;
using test::Person;
using test::top_window;

// The rectangle has only a fill and the path only a stroke, so the test can follow one recoloured
// fill and one recoloured stroke by id.
constexpr const char* DESIGN = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:korvanell="http://korvanell.org/namespace" width="100mm" height="100mm" viewBox="0 0 100 100">
  <metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <rect id="r" x="10" y="10" width="30" height="20" style="fill:#dd1122"/>
    <path id="s" d="M 10,50 L 60,50" style="fill:none;stroke:#f08010;stroke-width:0.5"/>
  </g>
</svg>
)";

class ApplyPaletteCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        // This comes before the first call of global_settings(), since the process keeps the
        // settings of the first home folder it saw.
        dir_ = test::first_home_folder("apply_palette");
        // The home folder may be new and empty, so the folder of the settings file is made before
        // the command runs.
        fs::create_directories(global_settings().file().parent_path());
    }

    // Runs the command with `person_acts` at the display; the document it wrote.
    std::string run(const std::function<void(Person&)>& person_acts) {
        const fs::path file = dir_ / "design.svg";
        // The temporary stream closes at the end of this statement, so the whole design is on disk
        // before the command opens it.
        std::ofstream(file) << DESIGN;
        ApplyPalette command;
        const test::Ran ran = test::run_with_person(command, {file.string()}, person_acts);
        // Ran starts at -1 and only a caught SystemExit overwrites it, so -1 means run() returned
        // normally.
        EXPECT_EQ(ran.status, -1) << "the command returns";
        return ran.written;
    }

    fs::path dir_;
};

TEST_F(ApplyPaletteCommand, ChosenPaletteRecoloursAndIsRecorded) {
    const std::string palette = "Korvanell Workshop Basics";
    // Stays false when the window never comes or the palette is not in the list, and the
    // ASSERT_TRUE below then stops the test before it parses anything.
    bool chosen = false;
    const std::string written = run([&](Person& person) {
        if (!person.wait_for("Korvanell")) return;
        on_toolkit_thread([&] {
            wxTopLevelWindow* window = top_window("Korvanell");
            auto choices = all_of<wxChoice>(window);
            ASSERT_EQ(choices.size(), 1u);
            // Selecting from code sends no choice event, so the test relies on Apply using the
            // selection as it stands.
            chosen = choices[0]->SetStringSelection(wxString::FromUTF8(palette));
        });
        test::settle();
        const test::Shot shot = person.screenshot();
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-apply-palette-command.png"));
        on_toolkit_thread([&] { click(button(top_window("Korvanell"), "Apply")); });
    });
    ASSERT_TRUE(chosen) << "the bundled palette is offered";
    const auto doc = host::Document::parse(written);
    // The expected colours differ from the drawn ones by at most 5 in a channel: #dd1122 is (221,
    // 17, 34) and #DC141E is (220, 20, 30). An unchanged document therefore fails.
    EXPECT_EQ(host::node_style(doc->get_element_by_id("r")).get("fill"), "#DC141E");
    EXPECT_EQ(host::node_style(doc->get_element_by_id("s")).get("stroke"), "#F58214");
    EXPECT_EQ(KorvanellMetadata(doc->root()).peek("thread-palette"), palette);
    EXPECT_EQ(global_settings().get("last_applied_palette"), palette);
}

TEST_F(ApplyPaletteCommand, ClosedWindowChangesNothing) {
    const std::string written = run([&](Person& person) {
        if (const auto window = person.wait_for("Korvanell")) person.close(window);
    });
    // Both sides go through the same parser and writer, so differences in layout do not count as
    // changes.
    EXPECT_EQ(host::Document::parse(written)->root().to_string(), host::Document::parse(DESIGN)->root().to_string());
}

}  // namespace
}  // namespace korvanell
