// Stitch layers stored on a shape, exported by the program as the editor runs it. The layers
// join the design only under the development switch of the installation's DEBUG.toml, so the
// tests run a copy of the program outside the build tree with a DEBUG.toml of their own.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

using korvanell::ProcessResult;

struct SewStackSandbox : korvanell_e2e::Sandbox {
    SewStackSandbox() : korvanell_e2e::Sandbox("sew_stack") {}

    // The installed copy, with the stitch layers switched on or off.
    std::filesystem::path program(bool sew_stack) {
        if (installed.empty()) installed = installed_program();
        write("install/DEBUG.toml",
              std::string("[DEBUG]\nenable_sew_stack = ") + (sew_stack ? "true" : "false") + "\n");
        return installed;
    }
    std::filesystem::path installed;
};

// A red stroke 40 mm long with the given stack settings; `more` goes into the layer.
std::string sew_stack_design(const std::string& stack_attributes, const std::string& more = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata><g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<path id=\"p1\" d=\"M 10,10 L 50,10\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\" " +
           stack_attributes + "/>" + more + "</g></svg>";
}

const char* const ONE_LAYER =
    "korvanell:sew_stack='{\"layers\": [{\"layer_id\": \"RunningStitch\", \"stitch_length\": 4}]}'";

std::vector<tormelay::Record> stitches_of(const ProcessResult& r) {
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    tormelay::ReadCursor cursor(std::string_view(r.stdout_bytes), "out.csv");
    auto pattern = tormelay::read(cursor);
    EXPECT_TRUE(pattern);
    return pattern ? pattern->stitches : std::vector<tormelay::Record>{};
}

std::size_t count_stitches(const std::vector<tormelay::Record>& list) {
    std::size_t n = 0;
    for (const auto& s : list) n += s.command == tormelay::STITCH;
    return n;
}

TEST(SewStackE2E, LayersFollowTheStrokeWhileSwitchedOn) {
    SewStackSandbox s;
    const std::string svg = s.write("design.svg", sew_stack_design(ONE_LAYER));
    const auto off = stitches_of(s.run(s.program(false), {"--extension=output", "--format=csv", svg}));
    const auto on = stitches_of(s.run(s.program(true), {"--extension=output", "--format=csv", svg}));
    ASSERT_FALSE(off.empty());
    // The stroke's stitches come first and unchanged; the layer's 4 mm stitches follow.
    ASSERT_GT(on.size(), off.size());
    for (std::size_t i = 0; i + 1 < off.size(); ++i) {
        EXPECT_EQ(on[i].command, off[i].command) << i;
        EXPECT_EQ(on[i].x, off[i].x) << i;
        EXPECT_EQ(on[i].y, off[i].y) << i;
    }
    EXPECT_GE(count_stitches(on) - count_stitches(off), 40u / 4);
}

TEST(SewStackE2E, LayersOnlyShapeGivesNothingWhileSwitchedOff) {
    SewStackSandbox s;
    const std::string only = std::string(ONE_LAYER) + " korvanell:sew_stack_only='True'";
    const std::string alone = s.write("alone.svg", sew_stack_design(only));
    const auto r = s.run(s.program(false), {"--extension=output", "--format=csv", alone});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_NE(r.stderr_bytes.find("There are no objects in the entire document"), std::string::npos) << r.stderr_bytes;

    // Switched on, the shape is sewn by its layer alone.
    const auto on = stitches_of(s.run(s.program(true), {"--extension=output", "--format=csv", alone}));
    EXPECT_GE(count_stitches(on), 40u / 4);
}

TEST(SewStackE2E, BrokenStacksLeaveTheRestOfTheDocumentStitching) {
    SewStackSandbox s;
    const std::string plain = s.write("plain.svg", sew_stack_design(""));
    const auto expected = stitches_of(s.run(s.program(true), {"--extension=output", "--format=csv", plain}));
    for (const std::string stored :
         {"[1,2]", "{\"layers\": 5}", "{\"layers\": [{\"layer_id\": \"Unknown\"}]}", "no json at all"}) {
        const std::string svg = s.write("broken.svg", sew_stack_design("korvanell:sew_stack='" + stored + "'"));
        const auto got = stitches_of(s.run(s.program(true), {"--extension=output", "--format=csv", svg}));
        ASSERT_EQ(got.size(), expected.size()) << stored;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].x, expected[i].x) << stored << i;
    }
}

}  // namespace
