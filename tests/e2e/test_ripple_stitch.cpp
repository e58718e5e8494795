// Ripple strokes of every kind exported to a machine file and read back.

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace {

struct RippleStitchSandbox : korvanell_e2e::Sandbox {
    RippleStitchSandbox() : korvanell_e2e::Sandbox("ripple") {}
};

const std::string RIPPLE = "style=\"fill:none;stroke:#0000ff\" korvanell:stroke_method=\"ripple_stitch\"";
const std::string GUIDE = "style=\"fill:none;stroke:#000000;marker-start:url(#korvanell-guide-line-marker)\"";

// One user unit is a millimetre: a closed ripple, an open one toward a target command, one
// along a guide line, one along a satin guide, and a ripple between two rails.
std::string ripple_stitch_design() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"120mm\" height=\"120mm\" "
           "viewBox=\"0 0 120 120\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata>"
           "<defs><symbol id=\"korvanell_target_point\"><path d=\"M 0,0 L 1,1\"/></symbol></defs>"
           "<g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<path id=\"closed\" d=\"M 10,10 L 40,10 L 40,40 L 10,40 Z\" " +
           RIPPLE +
           "/>"
           "<path id=\"open\" d=\"M 60,10 C 70,0 80,20 90,10\" " +
           RIPPLE +
           "/>"
           "<use id=\"tu\" xlink:href=\"#korvanell_target_point\" x=\"75\" y=\"40\"/>"
           "<path id=\"con\" d=\"M 75,40 L 75,10\" inkscape:connection-start=\"#tu\" "
           "inkscape:connection-end=\"#open\"/>"
           "<g id=\"guided\"><path id=\"along\" d=\"M 10,60 L 20,60\" " +
           RIPPLE +
           "/>"
           "<path d=\"M 10,60 C 20,80 30,80 40,90\" " +
           GUIDE +
           "/></g>"
           "<g id=\"satin_guided\"><path id=\"on_satin\" d=\"M 60,60 L 64,58 L 68,60\" " +
           RIPPLE +
           "/>"
           "<path d=\"M 60,60 L 100,60 M 60,70 L 100,70 M 62,58 L 62,72 M 98,58 L 98,72\" " +
           GUIDE +
           " korvanell:satin_column=\"true\"/></g>"
           "<path id=\"rails\" d=\"M 10,100 L 50,100 M 10,110 L 50,110\" " +
           RIPPLE +
           "/>"
           "</g></svg>";
}

}  // namespace

TEST(RippleStitchE2E, EveryKindExportsAndReadsBack) {
    RippleStitchSandbox s;
    const std::string file = s.write("design.svg", ripple_stitch_design());
    const auto out = s.run({"--extension=output", "--format=dst", file});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.stderr_bytes, "");
    ASSERT_FALSE(out.stdout_bytes.empty());

    tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "design.dst");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    EXPECT_GT(pattern->stitches.size(), 500u);
    // The design spans most of the page (in tenths of a millimetre).
    const auto b = pattern->bounds();
    EXPECT_GT(b[2] - b[0], 800);
    EXPECT_GT(b[3] - b[1], 900);

    // Stitching leaves the guide satin as it was, so the document round-trips unchanged.
    const auto again = s.run({"--extension=output", "--format=dst", file});
    EXPECT_EQ(again.stdout_bytes, out.stdout_bytes);
}

TEST(RippleStitchE2E, AHugeLineCountStopsWithAMessage) {
    RippleStitchSandbox s;
    std::string doc = ripple_stitch_design();
    const std::string closed = "id=\"closed\" ";
    doc.replace(doc.find(closed), closed.size(), closed + "korvanell:line_count=\"1000000000\" ");
    const std::string file = s.write("design.svg", doc);
    const auto out = s.run({"--extension=output", "--format=dst", file});
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.stderr_bytes.find("closed: Ripple stitch"), std::string::npos) << out.stderr_bytes;
}
