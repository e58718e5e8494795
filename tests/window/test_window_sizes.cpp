// Every window the commands open, opened the way the editor opens it, on whatever screen the
// virtual display has (a 1366x768 laptop screen in the test entry made for it): the window
// lies wholly on the screen when it first shows. A screenshot of each goes to the screenshot
// folder as <window>-<screen width>x<screen height>.png.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib/extensions/fill/cross_stitch_assistant.h"
#include "lib/extensions/fill/tartan.h"
#include "lib/extensions/inspect/element_info.h"
#include "lib/extensions/inspect/simulator.h"
#include "lib/extensions/lettering/lettering.h"
#include "lib/extensions/lettering/lettering_edit_json.h"
#include "lib/extensions/lettering/lettering_font_sample.h"
#include "lib/extensions/palette/apply_palette.h"
#include "lib/extensions/satin/satin_multicolor.h"
#include "lib/extensions/settings/about.h"
#include "lib/extensions/settings/params.h"
#include "lib/extensions/settings/preferences.h"
#include "lib/extensions/settings/sew_stack_editor.h"
#include "lib/extensions/settings/test_swatches.h"
#include "lib/extensions/symbols/selection_to_marker.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

// A fill, a satin column with a stitch layer and a running stroke: something for every window.
const std::string EVERY_KIND = test::saved_design(
    120, 80,
    R"(  <sodipodi:namedview id="view" pagecolor="#ffffff" inkscape:deskcolor="#d1d1d1" bordercolor="#666666"/>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <rect id="square" x="10" y="10" width="40" height="40" style="fill:#ff0000"/>
    <path id="satin" d="M 60,20 L 110,20 M 60,50 L 110,50 M 70,15 L 70,55 M 100,15 L 100,55"
          style="fill:none;stroke:#0000ff;stroke-width:0.5" korvanell:satin_column="True"/>
    <path id="line" d="M 10,70 L 110,70" style="fill:none;stroke:#00a000;stroke-width:0.5"
          korvanell:sew_stack='{"layers": [{"layer_id": "RunningStitch", "name": "Outline"}]}'/>
  </g>
)",
    test::SODIPODI_NAMESPACE);

// Runs a command with the arguments while the person acts.
using Runner = std::function<test::Ran(const std::vector<std::string>&, const std::function<void(Person&)>&)>;

template <class Command>
Runner runner() {
    return [](const std::vector<std::string>& args, const std::function<void(Person&)>& act) {
        Command command;
        return test::run_with_person(command, args, act);
    };
}

struct WindowCase {
    const char* name;
    const char* title;
    std::vector<std::string> ids;
    Runner run;
};

void PrintTo(const WindowCase& window, std::ostream* out) { *out << window.name; }

class WindowSizes : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        dir_ = test::first_home_folder("window_sizes");
        // A font for the lettering windows.
        const fs::path font = fs::path(std::getenv("HOME")) / ".korvanell" / "fonts" / "sample";
        fs::create_directories(font);
        std::ofstream(font / "font.json") << R"({"name": "Sample", "size": 10, "glyphs": ["a"], "leading": 30})";
        std::ofstream(font / "ltr.svg") << test::design_head(200, 200, test::SODIPODI_NAMESPACE)
                                        << R"(<g inkscape:groupmode="layer" inkscape:label="GlyphLayer-a">)"
                                        << R"(<path style="fill:none;stroke:#0000ff" d="M 0,0 L 10,0 L 10,-20"/>)"
                                        << "</g></svg>";
    }

    fs::path dir_;
};

TEST_P(WindowSizes, TheWindowLiesOnTheScreenWhenItOpens) {
    const WindowCase& window = GetParam();
    const fs::path input = dir_ / "design.svg";
    std::ofstream(input) << EVERY_KIND;
    std::vector<std::string> args;
    for (const std::string& id : window.ids) args.push_back("--id=" + id);
    args.push_back(input.string());

    bool seen = false;
    Person::Placement placed, screen;
    window.run(args, [&](Person& person) {
        const Window shown = person.wait_for(window.title);
        if (!shown) return;
        seen = true;
        test::settle();
        placed = person.placement(shown);
        screen = person.screen();
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        EXPECT_TRUE(
            person.screenshot().save_png(test::screenshot_folder() / (std::string(window.name) + "-" + size + ".png")));
        person.close_until_ended(shown);
    });
    ASSERT_TRUE(seen) << "no window titled " << window.title << " appeared";
    EXPECT_GT(placed.width, 0);
    EXPECT_LE(placed.width, screen.width);
    EXPECT_LE(placed.height, screen.height);
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, screen.width) << "at x " << placed.x << ", " << placed.width << " wide";
    EXPECT_LE(placed.y + placed.height, screen.height) << "at y " << placed.y << ", " << placed.height << " high";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, WindowSizes,
    ::testing::Values(
        WindowCase{"lettering", "Korvanell Lettering", {}, runner<Lettering>()},
        WindowCase{"font-sample", "Font Sampling", {}, runner<LetteringFontSample>()},
        WindowCase{"edit-json", "Korvanell Edit JSON", {}, runner<LetteringEditJson>()},
        WindowCase{"params", "Embroidery Params", {"square", "satin"}, runner<Params>()},
        WindowCase{"sew-stack-editor", "Embroidery Params", {"line"}, runner<SewStackEditor>()},
        WindowCase{"cross-stitch-assistant", "Korvanell - Cross stitch", {"square"}, runner<CrossStitchAssistant>()},
        WindowCase{"simulator", "Embroidery Simulation", {}, runner<Simulator>()},
        WindowCase{"tartan", "Korvanell Tartan", {"square"}, runner<Tartan>()},
        WindowCase{"satin-multicolor", "Korvanell Multicolor Satin", {"satin"}, runner<SatinMulticolor>()},
        WindowCase{"apply-palette", "Korvanell", {}, runner<ApplyPalette>()},
        WindowCase{"preferences", "Preferences", {}, runner<Preferences>()},
        WindowCase{"about", "About Korvanell", {}, runner<About>()},
        WindowCase{"element-info", "Element Info", {"square", "line"}, runner<ElementInfo>()},
        WindowCase{"test-swatches", "Generate Swatches", {"square"}, runner<TestSwatches>()},
        WindowCase{"pattern-marker", "Korvanell", {"square"}, runner<SelectionToPattern>()}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace korvanell
