// Cross-stitch fills exported to a machine file and opened again.

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

struct CrossStitchSandbox : korvanell_e2e::Sandbox {
    CrossStitchSandbox() : korvanell_e2e::Sandbox("cross") {}
};

// One 12 mm square per method, four to a row at a pitch of 15 mm, on the 3 mm grid; one user
// unit is a millimetre. The last square turns its grid by 30 degrees about its own corner.
std::string cross_stitch_design() {
    const char* methods[] = {"simple_cross",        "simple_cross_flipped",
                             "half_cross",          "half_cross_flipped",
                             "upright_cross",       "upright_cross_flipped",
                             "dense_upright_cross", "dense_upright_cross_flipped",
                             "double_cross",        "double_cross_flipped",
                             "smyrna_cross",        "smyrna_cross_flipped"};
    std::string body;
    for (int i = 0; i < 12; ++i) {
        const int x = 15 * (i % 4), y = 15 * (i / 4);
        body += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                "\" width=\"12\" height=\"12\" style=\"fill:#" + (i % 2 ? "ff0000" : "0000ff") +
                ";stroke:none\" korvanell:fill_method=\"cross_stitch\" korvanell:cross_stitch_method=\"" + methods[i] +
                "\"/>";
    }
    body +=
        "<rect id=\"turned\" x=\"0\" y=\"45\" width=\"12\" height=\"12\" style=\"fill:#00ff00;stroke:none\" "
        "korvanell:fill_method=\"cross_stitch\" korvanell:cross_rotation=\"30\" "
        "korvanell:canvas_grid_origin=\"false\"/>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata><g inkscape:groupmode=\"layer\" id=\"l1\">" +
           body + "</g></svg>";
}

}  // namespace

TEST(CrossStitchE2E, EveryCrossMethodExportsAndOpensAgain) {
    CrossStitchSandbox s;
    const auto out = s.run({"--extension=output", "--format=dst", s.write("design.svg", cross_stitch_design())});
    ASSERT_EQ(out.status, 0) << out.stderr_bytes;
    EXPECT_EQ(out.stderr_bytes, "");
    ASSERT_FALSE(out.stdout_bytes.empty());

    tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "design.dst");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    EXPECT_GT(pattern->stitches.size(), 1000u);
    // The squares span 57 x 57 mm (the turned grid stays within 3 mm of its square), centred
    // on the design, in tenths of a millimetre.
    const auto b = pattern->bounds();
    EXPECT_GE(b[0], -320);
    EXPECT_GE(b[1], -320);
    EXPECT_LE(b[2], 320);
    EXPECT_LE(b[3], 320);
    EXPECT_GT(b[2] - b[0], 540);
    EXPECT_GT(b[3] - b[1], 540);

    const auto opened = s.run({"--extension=input", s.write("design.dst", out.stdout_bytes)});
    ASSERT_EQ(opened.status, 0) << opened.stderr_bytes;
    EXPECT_EQ(opened.stdout_bytes.rfind("<svg", 0), 0u);
}
