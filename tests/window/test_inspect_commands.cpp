// The element information and test swatch commands in-process on a virtual display: the
// command reads the selection, opens its window from the window module with what it found,
// a person looks at the window (screenshots) and closes it, and the document goes back as
// it came.

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/listctrl.h>

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/document.h"
#include "lib/extensions/inspect/element_info.h"
#include "lib/extensions/settings/test_swatches.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::all_of;
using test::canonical;
using test::on_toolkit_thread;
using test::Person;
using test::top_window;

// One element has only a stroke and the other only a fill, so a command that treats the two kinds
// differently meets both. The labels and ids come back in the rows of the information window, as
// in "Red line (s)".
const std::string DOCUMENT =
    test::saved_design(100, 100, R"(  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="s" inkscape:label="Red line" d="M 10,10 L 90,10" style="fill:none;stroke:#ff0000;stroke-width:0.5"/>
    <path id="f" inkscape:label="Blue square" d="M 20,30 h 50 v 50 h -50 Z" style="fill:#0000ff"/>
  </g>
)");

class InspectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        // The folder is made anew for each test under the same name, so a home folder set by the
        // first test here exists again for the next one.
        dir_ = test::first_home_folder("inspect");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the command on the design with both shapes selected and `person` at the display;
    // the document it wrote.
    template <class Command>
    std::string run(const std::function<void(Person&)>& person_acts) {
        const fs::path file = dir_ / "design.svg";
        std::ofstream(file) << DOCUMENT;
        // The command type cannot be deduced from the arguments, so callers name it, as in
        // run<ElementInfo>.
        Command command;
        const test::Ran ran = test::run_with_person(command, {"--id=s", "--id=f", file.string()}, person_acts);
        EXPECT_EQ(ran.status, -1) << "the command returns";
        return ran.written;
    }

    fs::path dir_;
};

TEST_F(InspectCommands, ElementInfoShowsTheSelectionThenEachElement) {
    // Filled on the toolkit's thread and read after run() has joined the person's thread.
    std::vector<std::string> names;
    const std::string written = run<ElementInfo>([&](Person& person) {
        const auto window = person.wait_for("Element Info");
        if (!window) return;
        test::settle();
        // The headlines: black rows.
        const auto headlines = [](const test::Shot& shot) { return shot.count_near(0, 0, 0) > 1000; };
        const test::Shot shot = person.screenshot_when(headlines);
        // A Shot stays 0 by 0 when the X server gives no image, and there would be nothing to save
        // or count.
        ASSERT_GT(shot.width, 0);
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-element-info-command.png"));
        // The same condition as for the wait, checked after saving so that the picture exists when
        // it fails.
        EXPECT_TRUE(headlines(shot));
        on_toolkit_thread([&] {
            auto lists = all_of<wxListCtrl>(top_window("Element Info"));
            ASSERT_EQ(lists.size(), 1u);
            // The rows are copied as strings while the window is open, since its controls do not
            // outlive it. Column 0 holds the names.
            for (long i = 0; i < lists[0]->GetItemCount(); ++i)
                names.push_back(lists[0]->GetItemText(i, 0).utf8_string());
        });
        person.close(window);
    });
    // Must be fatal: front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "All Selected Elements");
    EXPECT_NE(std::find(names.begin(), names.end(), "Red line (s)"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Blue square (f)"), names.end());
    // Compared in canonical form, since the program may lay the document out differently from the
    // text above.
    EXPECT_EQ(canonical(written), canonical(DOCUMENT));
}

TEST_F(InspectCommands, TestSwatchesOffersTheChoicesOfBothKindsStrokeFirst) {
    std::vector<std::string> choices;
    const std::string written = run<TestSwatches>([&](Person& person) {
        const auto window = person.wait_for("Generate Swatches");
        if (!window) return;
        test::settle();
        const test::Shot shot = person.screenshot();
        EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-test-swatches-command.png"));
        on_toolkit_thread([&] {
            auto boxes = all_of<wxComboBox>(top_window("Generate Swatches"));
            // Exactly one combo box is expected, so boxes[0] is the list of choices without
            // looking it up by name.
            ASSERT_EQ(boxes.size(), 1u);
            for (unsigned i = 0; i < boxes[0]->GetCount(); ++i) choices.push_back(boxes[0]->GetString(i).utf8_string());
        });
        person.close(window);
    });
    // Fatal, because the checks below index the list. Entry 0 and entry 15, the sixteenth, are
    // both running stitch choices, so a fill choice that moved to the front or a choice lost
    // before entry 15 shows.
    ASSERT_EQ(choices.size(), 32u);
    EXPECT_EQ(choices.front(), "Running Stitch Tolerance mm");
    EXPECT_EQ(choices[15], "Running Stitch Length mm");
    EXPECT_EQ(canonical(written), canonical(DOCUMENT)) << "closing the window makes no swatches";
}

}  // namespace
}  // namespace korvanell
