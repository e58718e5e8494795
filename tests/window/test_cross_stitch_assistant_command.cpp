// The `cross_stitch_assistant` command in-process on a real (virtual) display: the assistant
// opens from the window module with the selection's preview; closed by its close box it hands
// the document back unchanged, applied it writes the cross-stitch parameters. The person
// works from a second thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <wx/checkbox.h>

#include "host/document.h"
#include "lib/extensions/fill/cross_stitch_assistant.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

// Used twice for the same window: the person finds it by this title over X, and top_window finds
// it inside the toolkit.
constexpr const char* CROSS_STITCH_ASSISTANT_TITLE = "Korvanell - Cross stitch";

// The shapes overlap but leave each other visible. The square spans 10 to 50 both ways, and the
// circle, drawn later, spans x 30 to 70 and y 25 to 65. Their pure red and blue are the colours
// the screenshot test counts.
constexpr const char* ASSISTANT_DESIGN = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:korvanell="http://korvanell.org/namespace" width="120mm" height="80mm" viewBox="0 0 120 80">
  <metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>
  <g id="layer" inkscape:groupmode="layer">
    <rect id="square" x="10" y="10" width="40" height="40" style="fill:#ff0000"/>
    <circle id="round" cx="50" cy="45" r="20" style="fill:#0000ff"/>
  </g>
</svg>
)";

// Filled while the command runs and read after run_with_person has joined the person's thread, so
// it needs no lock.
struct Outcome {
    bool seen = false;
    std::string written;
};

// Runs the command on the design with both shapes selected while `act` works the window.
Outcome run_with(const std::function<void(test::Person&, Window)>& act) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const test::fs::path dir =
        test::fs::temp_directory_path() / ("korvanell_cross_stitch_" + std::to_string(::getpid()));
    test::fs::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    const test::fs::path input = dir / "design.svg";
    std::ofstream(input) << ASSISTANT_DESIGN;

    Outcome outcome;
    CrossStitchAssistant command;
    const test::Ran ran =
        test::run_with_person(command, {"--id=square", "--id=round", input.string()}, [&](test::Person& person) {
            const Window window = person.wait_for(CROSS_STITCH_ASSISTANT_TITLE);
            if (!window) return;
            // Set before `act`, so a check that fails inside `act` is not also reported as a
            // window that never appeared.
            outcome.seen = true;
            act(person, window);
        });
    EXPECT_EQ(ran.status, -1) << "the command returns";
    outcome.written = ran.written;
    // Only now, after the command has ended: it reads its input from this folder, which is also
    // its home folder.
    test::fs::remove_all(dir);
    return outcome;
}

TEST(CrossStitchAssistantCommandWindow, ClosedByItsCloseBoxTheDocumentComesBackUnchanged) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const Outcome outcome = run_with([](test::Person& person, Window window) {
        // The SVG preview on, so that a preview is running while the window goes.
        test::on_toolkit_thread([] {
            wxTopLevelWindow* frame = test::top_window(CROSS_STITCH_ASSISTANT_TITLE);
            ASSERT_NE(frame, nullptr);
            for (wxCheckBox* box : test::all_of<wxCheckBox>(frame)) {
                if (box->GetLabel() != "SVG Preview (slow)") continue;
                // SetValue changes the box without sending an event, so the click is completed by
                // hand below. Without the event the window would not learn of the change.
                box->SetValue(true);
                wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
                event.SetEventObject(box);
                // The event carries the new state itself: IsChecked() on it is true for any value
                // but 0.
                event.SetInt(1);
                box->HandleWindowEvent(event);
            }
        });
        // Both colours of the pixelated preview come on the screen.
        const test::Shot shot = person.screenshot_when([](const test::Shot& shot) {
            // A thousand pixels is a patch of about 32 by 32, more than a few stray pixels of the
            // same colour would make.
            return shot.count_near(255, 0, 0) > 1000 && shot.count_near(0, 0, 255) > 1000;
        });
        shot.save_png(test::screenshot_folder() / "korvanell-cross-stitch-assistant-command.png");
        // Counted again on the shot that came back, so a missing colour fails the test, and the
        // picture is already saved for looking at.
        EXPECT_GT(shot.count_near(255, 0, 0), 1000);
        EXPECT_GT(shot.count_near(0, 0, 255), 1000);
        person.close(window);
    });
    EXPECT_TRUE(outcome.seen) << "no window titled " << CROSS_STITCH_ASSISTANT_TITLE << " appeared";
    ASSERT_FALSE(outcome.written.empty());
    // A search of the whole text finds the fill method on any element, not just on the two
    // selected ones. The design itself does not contain the word.
    EXPECT_EQ(outcome.written.find("cross_stitch"), std::string::npos) << outcome.written;
    const auto document = host::Document::parse(outcome.written);
    EXPECT_TRUE(document->get_element_by_id("square"));
    EXPECT_TRUE(document->get_element_by_id("round"));
}

TEST(CrossStitchAssistantCommandWindow, AppliedItWritesTheParameters) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const Outcome outcome = run_with([](test::Person&, Window) {
        test::on_toolkit_thread([] {
            wxTopLevelWindow* frame = test::top_window(CROSS_STITCH_ASSISTANT_TITLE);
            ASSERT_NE(frame, nullptr);
            // With no id given, the button is found by its label, and click() reports a failure if
            // there is none.
            test::click(test::button(frame, "Apply"));
        });
    });
    EXPECT_TRUE(outcome.seen);
    const auto document = host::Document::parse(outcome.written);
    for (const char* id : {"square", "round"}) {
        const host::Node node = document->get_element_by_id(id);
        ASSERT_TRUE(node) << id;
        // The empty default turns a missing attribute into a plain mismatch that names the
        // element.
        EXPECT_EQ(node.get("korvanell:fill_method", ""), "cross_stitch") << id;
    }
}

}  // namespace
}  // namespace korvanell
