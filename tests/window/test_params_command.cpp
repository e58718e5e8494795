// The `params` command in-process, the way the editor runs it, on a virtual display: with
// nothing to edit it opens no window and hands the document back; a dialog that the person
// closes ends the command with status 0 and nothing written, so the editor keeps its
// document. The person plays from a second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/extensions/settings/params.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

constexpr const char* PARAMS_TITLE = "Embroidery Params";

const std::string PARAMS_DESIGN =
    test::saved_design(100, 100, R"(  <defs><symbol id="korvanell_trim"><path d="M 0 0 L 1 1"/></symbol></defs>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="shape" d="M 10 10 H 60 V 60 H 10 Z" style="fill:#3080e0;stroke:none"/>
    <path id="satin" d="M 10 70 H 60 M 10 80 H 60" style="fill:none;stroke:#c02020;stroke-width:0.2"
          korvanell:satin_column="True"/>
    <path id="empty" d="" style="fill:#ff0000"/>
    <use id="trim" xlink:href="#korvanell_trim" x="5" y="5"/>
  </g>
)",
                       test::XLINK_NAMESPACE);

class ParamsCommandWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display"; }

    // Runs the command; the person closes the dialog when `close_it` and one appears.
    void run(const std::vector<std::string>& ids, bool close_it) {
        work(ids, [&](Person& person, Window window) {
            if (close_it) person.close_until_ended(window);
        });
    }
    // Runs the command; once the dialog appears the person works it with `act`.
    void work(const std::vector<std::string>& ids, const std::function<void(Person&, Window)>& act) {
        std::vector<std::string> args;
        for (const std::string& id : ids) args.push_back("--id=" + id);
        args.push_back(input.string());
        Params command;
        ran = test::run_with_person(command, args, [&](Person& person) {
            const Window window = person.wait_for(PARAMS_TITLE);
            if (!window) return;
            seen = true;
            act(person, window);
        });
    }

    const test::HomeFolder home{"params"};
    const fs::path input = home.write("design.svg", PARAMS_DESIGN);
    test::Ran ran;
    std::atomic<bool> seen{false};
};

TEST_F(ParamsCommandWindow, NothingToEditOpensNoWindowAndHandsTheDocumentBack) {
    run({"empty", "trim"}, false);
    EXPECT_FALSE(seen);
    EXPECT_EQ(ran.status, -1);
    EXPECT_NE(ran.messages.find("Korvanell doesn't know how to work with any of the objects you've selected."),
              std::string::npos)
        << ran.messages;
    EXPECT_NE(ran.messages.find("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects..."),
              std::string::npos);
    EXPECT_NE(ran.written.find("id=\"shape\""), std::string::npos) << "the document goes back";
}

TEST_F(ParamsCommandWindow, ClosingTheDialogEndsWithStatusZeroAndWritesNothing) {
    run({"shape"}, true);
    EXPECT_TRUE(seen) << "no window titled " << PARAMS_TITLE << " appeared";
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.written, "");
}

TEST_F(ParamsCommandWindow, ASatinShowsItsRailsUnswappedAndApplyHandsItBackUnchanged) {
    work({"satin"}, [](Person&, Window) {
        test::on_toolkit_thread([] {
            wxTopLevelWindow* top = test::top_window(PARAMS_TITLE);
            ASSERT_NE(top, nullptr);
            // A row's check box follows its label; the satin and the stroke page each have the row.
            int boxes = 0;
            for (wxStaticText* label : test::all_of<wxStaticText>(top)) {
                if (label->GetLabel() != "Swap rails") continue;
                wxWindow* next = nullptr;
                bool after_label = false;
                for (wxWindow* sibling : label->GetParent()->GetChildren()) {
                    if (after_label) {
                        next = sibling;
                        break;
                    }
                    after_label = sibling == label;
                }
                auto* box = dynamic_cast<wxCheckBox*>(next);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->Get3StateValue(), wxCHK_UNCHECKED);
                ++boxes;
            }
            EXPECT_EQ(boxes, 2);
            test::click(test::button(top, "Apply and Quit"));
        });
    });
    EXPECT_TRUE(seen) << "no window titled " << PARAMS_TITLE << " appeared";
    EXPECT_EQ(ran.status, -1);
    ASSERT_FALSE(ran.written.empty());
    EXPECT_EQ(test::canonical(ran.written), test::canonical(PARAMS_DESIGN));
}

}  // namespace
}  // namespace korvanell
