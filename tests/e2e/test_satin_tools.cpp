// The satin conversion commands run as Inkscape runs them: the changed document on standard
// output, messages on standard error, status 0.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"

namespace {

using Points = std::vector<host::Point>;

// Each test puts a few SVG elements through one satin command and parses the document the command
// prints, so both the messages and the changed shapes can be checked. A path's subpaths carry the
// meaning: in a satin column the first two are the rails and the later ones are rungs crossing
// them. Shapes the command should replace are looked up by id to see that they are gone, and
// rejected input has to come back in place. The last test goes one step further and lets Inkscape
// itself measure the result.
struct SatinTools : korvanell_e2e::CommandTest {
    SatinTools() : CommandTest("satin_tools") {}
};

// Two rails 80 units long at y 20 and y 30, both drawn left to right, with rungs at x 20, 50 and
// 80 that reach 5 units past each rail. The centre line is therefore y 25, and the tests below
// depend on these numbers.
const std::string SATIN =
    "<path id='s' d='M 10,20 L 90,20 M 10,30 L 90,30 M 20,15 L 20,35 M 50,15 L 50,35 M 80,15 L 80,35' "
    "style='fill:none;stroke:#00ff00;stroke-width:1' korvanell:satin_column='True'/>";
// A filled triangle without a stroke, used as the shape that the stroke commands must turn down.
const std::string FILL = "<path id='f' d='M 0,60 L 50,60 L 50,90 Z' style='fill:#00f'/>";

TEST_F(SatinTools, StrokeToSatin) {
    const auto r = run("<path id='l' d='M 10,50 L 90,50' style='fill:none;stroke:#000;stroke-width:7.559'/>",
                       {"--extension=stroke_to_satin", "--id=l", "--notebook=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    EXPECT_FALSE(r.doc->get_element_by_id("l"));
    const auto satins = r.doc->xpath("//svg:path[@korvanell:satin_column='True']");
    ASSERT_EQ(satins.size(), 1u);
    // Half of the stroke width 7.559 is 3.78, so the rails have to lie at y 46.22 and y 53.78, on
    // either side of the line at y 50.
    const auto parts = subpaths(satins[0]);
    // Two rails and at least one rung; the loops below index the parts and rely on this.
    ASSERT_GE(parts.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
        for (const auto& p : parts[i]) EXPECT_NEAR(std::abs(p.y - 50), 3.78, 0.01);
    // A rung must reach past both rails to cross them. It may be drawn in either direction, hence
    // the min and max of its two ends.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        EXPECT_LT(std::min(parts[i][0].y, parts[i][1].y), 50 - 3.78);
        EXPECT_GT(std::max(parts[i][0].y, parts[i][1].y), 50 + 3.78);
    }

    // A shape that cannot be converted is no failure of the run: the status stays 0, the reason
    // goes to standard error and the shape remains in the document.
    const auto fills = run(FILL, {"--extension=stroke_to_satin", "--id=f"});
    ASSERT_EQ(fills.status, 0);
    EXPECT_EQ(fills.messages, "Only simple lines may be converted to satin columns.\n");
    EXPECT_TRUE(fills.doc->get_element_by_id("f"));
}

TEST_F(SatinTools, SatinToStroke) {
    for (const bool keep : {false, true}) {
        std::vector<std::string> args = {"--extension=satin_to_stroke", "--id=s"};
        if (keep) args.push_back("--keep_satin=true");
        const auto r = run(SATIN, args);
        ASSERT_EQ(r.status, 0) << r.messages;
        // The order of the children matters: the new line comes first in the layer, and a kept
        // satin follows it.
        const auto layer = r.doc->get_element_by_id("layer").children();
        ASSERT_EQ(layer.size(), keep ? 2u : 1u);
        const auto line = subpaths(layer[0]);
        // The line runs midway between the rails: (20 + 30) / 2 = 25.
        for (const auto& p : line.at(0)) EXPECT_NEAR(p.y, 25, 0.1);
        if (keep) {
            EXPECT_EQ(layer[1].id(), "s");
        }
    }
}

TEST_F(SatinTools, FlipTwiceRestores) {
    const auto once = run(SATIN, {"--extension=flip", "--id=s"});
    ASSERT_EQ(once.status, 0) << once.messages;
    const auto flipped = subpaths(once.doc->get_element_by_id("s"));
    ASSERT_EQ(flipped.size(), 5u);
    // Flipping swaps the order of the two rails but keeps the direction of each one, and the rungs
    // stay as they were.
    EXPECT_EQ(flipped[0], (Points{{10, 30}, {90, 30}}));
    EXPECT_EQ(flipped[1], (Points{{10, 20}, {90, 20}}));
    EXPECT_EQ(flipped[2], (Points{{20, 15}, {20, 35}}));

    // The second flip needs the whole document from the first one, so it is written to a file and
    // given to the sandbox directly instead of going through the helper that takes single
    // elements.
    const auto twice = sandbox->run({"--extension=flip", "--id=s", sandbox->write("g.svg", once.doc->to_string())});
    ASSERT_EQ(twice.status, 0);
    // The parsed document is a temporary, so its subpaths are taken in the same statement, while
    // it still exists.
    const auto back = subpaths(host::Document::parse(twice.stdout_bytes)->get_element_by_id("s"));
    EXPECT_EQ(back[0], (Points{{10, 20}, {90, 20}}));
    EXPECT_EQ(back[1], (Points{{10, 30}, {90, 30}}));
}

TEST_F(SatinTools, ZigzagLineToSatin) {
    const auto r =
        run("<path id='z' d='M 0,0 10,10 20,0 30,10 40,0 50,10 60,0' style='stroke:#000;fill:none' "
            "transform='translate(3,4)'/>",
            {"--extension=zigzag_line_to_satin", "--id=z", "--smoothing=false", "--pattern=sawtooth",
             "--zigzag_to_satin=options"});
    ASSERT_EQ(r.status, 0) << r.messages;
    const host::Node z = r.doc->get_element_by_id("z");
    EXPECT_EQ(z.get("korvanell:satin_column"), "True");
    // The transform stays on the path, so the rails below are compared in the path's own
    // coordinates, without the shift by 3,4.
    EXPECT_EQ(z.get("transform"), "translate(3,4)");
    EXPECT_EQ(z.get("style"), "stroke:#000;fill:none");
    const auto parts = subpaths(z);
    ASSERT_EQ(parts.size(), 3u);
    // The sawtooth pattern deals the seven points out in turn: the first, third, fifth and seventh
    // make one rail and the three between them the other, so the rails may differ in their number
    // of points.
    EXPECT_EQ(parts[0], (Points{{0, 0}, {20, 0}, {40, 0}, {60, 0}}));
    EXPECT_EQ(parts[1], (Points{{10, 10}, {30, 10}, {50, 10}}));

    const auto none = run(FILL, {"--extension=zigzag_line_to_satin"});
    EXPECT_EQ(none.messages, "Please select at least one stroke to convert to a satin column.\n");
}

TEST_F(SatinTools, CutSatin) {
    const auto r = run(SATIN +
                           "<path id='a' d='M 40,10 L 40,40' style='stroke:#000'/>"
                           "<path id='b' d='M 60,10 L 60,40' style='stroke:#000'/>",
                       {"--extension=cut_satin", "--id=s", "--id=a", "--id=b"});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_FALSE(r.doc->get_element_by_id("a"));
    EXPECT_FALSE(r.doc->get_element_by_id("s"));
    const auto pieces = r.doc->xpath("//svg:path[@korvanell:satin_column='True']");
    // Two cut lines, at x 40 and x 60, both crossing the two rails, leave three pieces.
    ASSERT_EQ(pieces.size(), 3u);
    double length = 0;
    for (const auto& piece : pieces) {
        const auto rail = subpaths(piece)[0];
        // The extents carry a sign, so a piece whose rail came back reversed would lower the sum.
        // The pieces measure about 30, 20 and 30, together the 80 of the uncut rail: nothing is
        // lost or doubled at the cuts.
        length += rail.back().x - rail.front().x;
    }
    EXPECT_NEAR(length, 80, 0.5);
}

TEST_F(SatinTools, StrokeToLpeSatin) {
    const std::string strokes =
        "<path id='a' d='M 10,10 L 90,10' style='stroke:#000'/>"
        "<path id='b' d='M 10,50 L 90,50' style='stroke:#000'/>";
    // With the path-specific option off, both strokes refer to one effect in the document.
    const auto shared = run(strokes, {"--extension=stroke_to_lpe_satin", "--id=a", "--id=b", "--pattern=pearl",
                                      "--path-specific=false", "--lpe_satin=options"});
    ASSERT_EQ(shared.status, 0) << shared.messages;
    EXPECT_EQ(shared.doc->xpath("//inkscape:path-effect").size(), 1u);
    for (const char* id : {"a", "b"}) {
        const host::Node node = shared.doc->get_element_by_id(id);
        EXPECT_EQ(node.get("inkscape:path-effect"), "#korvanell-effect-pearl");
        // The drawn line moves to the original-d attribute and d is dropped, as the outline is now
        // for the editor to work out from the effect.
        EXPECT_TRUE(node.has("inkscape:original-d"));
        EXPECT_FALSE(node.has("d"));
    }
    // Without that option each stroke gets an effect of its own.
    const auto own = run(strokes, {"--extension=stroke_to_lpe_satin", "--id=a", "--id=b", "--pattern=pearl"});
    EXPECT_EQ(own.doc->xpath("//inkscape:path-effect").size(), 2u);

    const auto unknown = run(strokes, {"--extension=stroke_to_lpe_satin", "--id=a", "--pattern=foo"});
    EXPECT_EQ(unknown.messages, "Could not find the specified pattern.\n");
    // An unknown pattern leaves the stroke with its plain d.
    EXPECT_TRUE(unknown.doc->get_element_by_id("a").has("d"));
}

// The editor stores coordinates with 8 significant digits, so a line drawn 60 mm long is a hair
// shorter than four repeats of 15 mm. The editor itself draws the path effect: four repeats, a
// satin 60 mm long, in a px document, a millimetre one and one of ten units per millimetre,
// along the page's axis and at 30 degrees.
TEST_F(SatinTools, PathEffectSatinOnALineAsTheEditorStoresItGetsEveryRepeat) {
    const std::filesystem::path editor = korvanell_e2e::find_editor();
    if (editor.empty()) GTEST_SKIP() << "Inkscape is not installed";
    // Each line is 60 mm long up to rounding. In px, 302.3622 - 75.590551 = 226.771649, just under
    // the exact 226.771654; in the last page, 519.61524 across and 300 up make 600 units, at ten
    // to the millimetre.
    const struct {
        const char* name;
        std::string page;
        std::string d;
        double degrees;
    } cases[] = {
        {"px", "width='793.7008' height='1122.5197' viewBox='0 0 793.7008 1122.5197'",
         "M 75.590551,377.95276 L 302.3622,377.95276", 0},
        {"mm", "width='210mm' height='297mm' viewBox='0 0 210 297'", "M 20,100 L 71.961524,70", 30},
        {"tenth_mm", "width='100mm' height='100mm' viewBox='0 0 1000 1000'", "M 100,800 L 619.61524,500", 30},
    };
    for (const auto& c : cases) {
        const std::string svg =
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
            "xmlns:korvanell='http://korvanell.org/namespace' " +
            c.page + "><g id='layer' inkscape:groupmode='layer'><path id='line' d='" + c.d +
            "' style='fill:none;stroke:#000000'/></g></svg>";
        const auto converted = run_document(svg, {"--extension=stroke_to_lpe_satin", "--id=line"});
        ASSERT_EQ(converted.status, 0) << c.name << ": " << converted.messages;
        // Every case has its own folder, so no editor profile or temporary file carries over. It
        // must exist before the document is written into it.
        const std::filesystem::path folder = sandbox->root / c.name;
        std::filesystem::create_directories(folder / "tmp");
        const std::string written = sandbox->write(std::string(c.name) + "/out.svg", converted.output);
        const korvanell::ProcessResult q = sandbox->run(editor, {"--query-all", written},
                                                        {{"INKSCAPE_PROFILE_DIR", (folder / "profile").string()},
                                                         {"TMPDIR", (folder / "tmp").string()}});
        ASSERT_EQ(q.status, 0) << q.stderr_bytes;
        // These stay 0 if the editor reports no object called line, and the checks below then
        // fail.
        double width = 0, height = 0;
        std::istringstream lines(q.stdout_bytes);
        for (std::string line; std::getline(lines, line);) {
            // The query prints one row per object, as id,x,y,width,height; only the converted
            // path's row counts.
            if (!line.starts_with("line,")) continue;
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line.substr(5));
            double x = 0, y = 0;
            fields >> x >> y >> width >> height;
        }
        // In page mm: the 60 mm column turned by the angle, 1.5 mm wide, its thin line around it.
        const double mm = 96 / 25.4, a = c.degrees * M_PI / 180;
        // At 30 degrees the box is 51.96 + 0.75 = 52.71 mm wide and 30 + 1.30 = 31.30 mm high.
        // With one repeat of 15 mm missing it would be about 13 mm narrower, far outside the
        // tolerance.
        EXPECT_NEAR(width / mm, 60 * std::cos(a) + 1.5 * std::sin(a), 0.5) << c.name << ": " << q.stdout_bytes;
        EXPECT_NEAR(height / mm, 60 * std::sin(a) + 1.5 * std::cos(a), 0.5) << c.name << ": " << q.stdout_bytes;
    }
}

}  // namespace
