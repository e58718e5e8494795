// The `params` command in-process, the way the editor runs it, on a virtual display: with
// nothing to edit it opens no window and hands the document back; a dialog that the person
// closes ends the command with status 0 and nothing written, so the editor keeps its
// document. The person plays from a second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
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
        std::vector<std::string> args;
        for (const std::string& id : ids) args.push_back("--id=" + id);
        args.push_back(input.string());
        Params command;
        ran = test::run_with_person(command, args, [&](Person& person) {
            const Window window = person.wait_for(PARAMS_TITLE);
            if (!window) return;
            seen = true;
            if (close_it) person.close_until_ended(window);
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
    EXPECT_NE(ran.messages.find("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects"),
              std::string::npos);
    EXPECT_NE(ran.written.find("id=\"shape\""), std::string::npos) << "the document goes back";
}

TEST_F(ParamsCommandWindow, ClosingTheDialogEndsWithStatusZeroAndWritesNothing) {
    run({"shape"}, true);
    EXPECT_TRUE(seen) << "no window titled " << PARAMS_TITLE << " appeared";
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.written, "");
}

}  // namespace
}  // namespace korvanell
