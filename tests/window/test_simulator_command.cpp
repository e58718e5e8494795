// The `simulator` command in-process, the way the editor runs it, on a real (virtual) display:
// the window opens from the window module, a person closes it, and the document comes back as
// it went in. The test plays the person from a second thread through its own X connection, so
// it touches nothing of the toolkit the module runs.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "lib/extensions/inspect/simulator.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::Person;

constexpr const char* SIMULATOR_TITLE = "Embroidery Simulation";

// Three shapes in three colours, with the version and the three lengths in the metadata, so
// that reading the metadata has nothing to fill in and the document must come back unchanged.
const std::string THREE_COLOURS = test::saved_design(
    120, 80, R"(  <sodipodi:namedview id="view" pagecolor="#ffffff" inkscape:deskcolor="#d1d1d1" bordercolor="#666666"/>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="red" d="M 10 10 H 40 V 40 H 10 Z" style="fill:#ff0000;stroke:none"/>
    <path id="green" d="M 45 10 H 75 V 40 H 45 Z" style="fill:#00ff00;stroke:none"/>
    <path id="blue" d="M 80 10 H 110 V 40 H 80 Z" style="fill:#0000ff;stroke:none"/>
  </g>
)",
    test::SODIPODI_NAMESPACE);

std::string c14n(const fs::path& file) {
    const std::string command = "xmllint --c14n '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    if (!pipe) return text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) text.append(buffer.data(), n);
    return text;
}

TEST(SimulatorCommandWindow, ShowsTheDesignAndHandsTheDocumentBackUnchanged) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const test::HomeFolder home("simulator");
    const fs::path input = home.write("three_colours.svg", THREE_COLOURS);

    std::atomic<bool> seen{false};
    test::Shot shot;
    Simulator command;
    const test::Ran ran = test::run_with_person(command, {input.string()}, [&](Person& person) {
        const Window window = person.wait_for(SIMULATOR_TITLE);
        if (!window) return;
        seen = true;
        // Once the animation has drawn the three blocks.
        shot = person.screenshot_when([](const test::Shot& shot) {
            return shot.count_near(255, 0, 0, 60) > 500 && shot.count_near(0, 255, 0, 60) > 500 &&
                   shot.count_near(0, 0, 255, 60) > 500;
        });
        person.close_until_ended(window);
    });

    EXPECT_TRUE(seen) << "no window titled " << SIMULATOR_TITLE << " appeared";
    EXPECT_EQ(ran.status, -1) << "the command returns, handing the document back";
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(shot.save_png(test::screenshot_folder() / "korvanell-simulator-command.png"));
    // The design is drawn in its three thread colours, and the page in its own; the simulator
    // shades its stitches, so the colours are allowed some distance.
    struct Colour {
        unsigned char r, g, b;
    };
    for (const Colour colour : {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}}) {
        EXPECT_GT(shot.count_near(colour.r, colour.g, colour.b, 60), 500)
            << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
    }
    EXPECT_GT(shot.count_near(0xd1, 0xd1, 0xd1, 6), 1000) << "the desk colour around the page";

    const fs::path output = home.write("written.svg", ran.written);
    const std::string before = c14n(input), after = c14n(output);
    ASSERT_FALSE(before.empty()) << "xmllint is missing";
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace korvanell
