// The `tartan` command in-process on a real (virtual) display: the message window for a
// selection without a filled shape, and the designer, which a person closes without applying.
// The person works from a second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/extensions/fill/tartan.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

const std::string TARTAN_DESIGN = test::saved_design(120, 80, R"(  <g id="layer" inkscape:groupmode="layer">
    <rect id="square" x="10" y="10" width="40" height="40" style="fill:#ff0000"/>
    <path id="line" d="M 60 10 L 100 50" style="fill:none;stroke:#000000"/>
  </g>
)");

class TartanCommandWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display"; }

    // Runs the command with `ids` selected while a person looks at the window titled `title`
    // (a screenshot named `picture`) and closes it; the status of an end the command asked for,
    // or -1 when it returned.
    int run(const std::vector<std::string>& ids, const std::string& title, const std::string& picture) {
        std::vector<std::string> args;
        for (const std::string& id : ids) args.push_back("--id=" + id);
        args.push_back(input.string());
        Tartan command;
        const test::Ran ran = test::run_with_person(command, args, [&](Person& person) {
            const Window window = person.wait_for(title);
            if (!window) return;
            seen = true;
            test::settle();
            EXPECT_TRUE(person.screenshot().save_png(test::screenshot_folder() / picture));
            person.close_until_ended(window);
        });
        written = ran.written;
        return ran.status;
    }

    const test::HomeFolder home{"tartan"};
    const fs::path input = home.write("design.svg", TARTAN_DESIGN);
    std::string written;
    std::atomic<bool> seen{false};
};

TEST_F(TartanCommandWindow, NoFilledShapeShowsTheMessageAndWritesTheDocumentBack) {
    EXPECT_EQ(run({"line"}, "Korvanell", "korvanell-tartan-message.png"), -1);
    EXPECT_TRUE(seen) << "no message window appeared";
    EXPECT_NE(written.find("id=\"square\""), std::string::npos);
}

TEST_F(TartanCommandWindow, ClosingTheDesignerEndsWithStatusZeroAndNoOutput) {
    EXPECT_EQ(run({"square"}, "Korvanell Tartan", "korvanell-tartan-designer.png"), 0);
    EXPECT_TRUE(seen) << "no designer window appeared";
    EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace korvanell
