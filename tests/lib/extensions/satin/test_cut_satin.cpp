// Cut satin: satin columns cut at crossing strokes and at satin cut point commands.

#include <gtest/gtest.h>

#include <set>

#include "lib/elements/satin_column.h"
#include "lib/extensions/satin/cut_satin.h"
#include "lib/utils/geometry.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Rails at y = 20 and y = 40 from x = 10 to x = 90 with three rungs.
std::string satin(const std::string& extra = "inkscape:label='Leaf'") {
    return "<path id='s' " + extra +
           " d='M 10,20 L 90,20 M 10,40 L 90,40 M 30,15 L 30,45 M 50,15 L 50,45 M 70,15 L 70,45' "
           "style='fill:none;stroke:#00ff00;stroke-width:1' korvanell:satin_column='True' "
           "korvanell:zigzag_spacing_mm='1'/>";
}

std::string cutting_stroke(const std::string& id, const std::string& d) {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#000;stroke-width:1'/>";
}

// A satin cut point command attached to the satin at (x, 30).
std::string cut_point(const std::string& n, double x) {
    const std::string at = std::to_string(x);
    return "<g id='command_group" + n + "'><path id='connector" + n + "' d='M " + at + ",30 L " + at +
           ",30' inkscape:connection-start='#use" + n +
           "' inkscape:connection-end='#s'/>"
           "<use id='use" +
           n + "' xlink:href='#korvanell_satin_cut_point' x='" + at + "' y='30'/></g>";
}

const std::string CUT_SYMBOLS = "<defs><symbol id='korvanell_satin_cut_point'/><symbol id='korvanell_trim'/></defs>";

struct Piece {
    std::string id, label;
    double start = 0, end = 0, rail_length = 0;  // x range and rail length of rail 0
};

// The satin pieces in document order, read back as satins.
std::vector<Piece> pieces(const host::Document& doc) {
    std::vector<Piece> out;
    for (host::Node node : doc.xpath("//svg:path[@korvanell:satin_column='True']")) {
        SatinColumn satin(node);
        const auto& rails = satin.line_string_rails();
        EXPECT_EQ(rails.size(), 2u);
        if (rails.size() != 2) continue;
        const Box box = rails[0].bounds();
        out.push_back({node.id().value_or(""), node.label().value_or(""), box.left, box.right, rails[0].length()});
    }
    return out;
}

TEST(CutSatin, TwoStrokesCutASatinInThree) {
    auto ran = run_command<CutSatin>(svg_document(satin() + cutting_stroke("a", "M 40,10 L 40,50") +
                                                  cutting_stroke("b", "M 75,10 L 65,50")),
                                     {"--id=s", "--id=a", "--id=b"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("a"));
    EXPECT_FALSE(ran.node("b"));
    const auto got = pieces(ran.doc());
    ASSERT_EQ(got.size(), 3u);
    const char* labels[] = {"Leaf 2", "Leaf 1", "Leaf 0"};
    std::set<std::string> ids;
    double total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].label, labels[i]);
        ids.insert(got[i].id);
        total += got[i].rail_length;
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count("s"), 0u);
    EXPECT_NEAR(total, 80, 0.5);
    EXPECT_NEAR(got[0].start, 10, 0.01);
    EXPECT_NEAR(got[0].end, 40, 0.5);
    EXPECT_NEAR(got[1].end, 72.5, 0.5);  // the slanted stroke crosses rail 0 at x = 72.5
    EXPECT_NEAR(got[2].end, 90, 0.01);
    // The pieces meet where they were cut.
    EXPECT_NEAR(got[0].end, got[1].start, 1e-6);
    EXPECT_NEAR(got[1].end, got[2].start, 1e-6);
}

TEST(CutSatin, CutPlacesOnOneRailAndTooCloseToTheStart) {
    const struct {
        const char* name;
        std::string strokes;
        std::vector<std::pair<double, double>> expected;  // x range of each piece
    } cases[] = {
        {"a stroke crossing only the second rail cuts at the nearest stitch pair",
         cutting_stroke("a", "M 50.2,35 L 50.2,45"),
         {{10, 50.2}, {50.2, 90}}},
        {"a cut at the very start is skipped, the other one applies",
         cutting_stroke("a", "M 10.3,10 L 10.3,50") + cutting_stroke("b", "M 60,10 L 60,50"),
         {{10, 60}, {60, 90}}},
        {"a stroke that misses the satin cuts nothing", cutting_stroke("a", "M 0,60 L 90,60"), {{10, 90}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids = {"--id=s", "--id=a"};
        if (c.strokes.find("id='b'") != std::string::npos) ids.push_back("--id=b");
        auto ran = run_command<CutSatin>(svg_document(satin() + c.strokes), ids);
        EXPECT_FALSE(ran.node("a")) << c.name;  // deleted whether it cut or not
        const auto got = pieces(ran.doc());
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // A single point cuts at the nearest stitch pair, within half a zig-zag spacing.
            EXPECT_NEAR(got[i].start, c.expected[i].first, 2) << c.name << " " << i;
            EXPECT_NEAR(got[i].end, c.expected[i].second, 2) << c.name << " " << i;
        }
        if (c.expected.size() == 1) {
            EXPECT_EQ(got[0].id, "s") << c.name;
        }
    }
}

TEST(CutSatin, CutPointCommandsCutAndGoAwayOtherCommandsFollowThePieces) {
    const std::string trim =
        "<g id='command_group_trim'><path id='trim_connector' d='M 90,30 L 95,30' inkscape:connection-start='#s' "
        "inkscape:connection-end='#trim_use'/><use id='trim_use' xlink:href='#korvanell_trim' x='95' y='30'/></g>";
    auto ran = run_command<CutSatin>(svg_document(CUT_SYMBOLS + satin() + cut_point("1", 45) + trim), {"--id=s"});
    EXPECT_EQ(ran.messages, "");
    const auto got = pieces(ran.doc());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].end, 45, 2);  // at the stitch pair nearest to the symbol
    EXPECT_FALSE(ran.node("command_group1"));
    EXPECT_FALSE(ran.node("use1"));
    EXPECT_FALSE(ran.node("connector1"));
    EXPECT_FALSE(ran.node("s"));
    // The trim now belongs to each piece, through their new ids.
    EXPECT_FALSE(ran.node("trim_use"));
    for (const auto& piece : got) {
        SatinColumn satin(ran.node(piece.id));
        EXPECT_TRUE(satin.has_command("trim")) << piece.id;
        EXPECT_FALSE(satin.has_command("satin_cut_point")) << piece.id;
    }
}

TEST(CutSatin, PiecesOfATransformedSatinStayInPlace) {
    // A satin under a group transform in a document whose viewBox starts elsewhere than 0, 0:
    // the pieces must land where the satin was, also after being cut again.
    auto ran = run_command<CutSatin>(
        std::string(test::SVG_HEAD) +
            "width='200' height='200' viewBox='-10 -10 200 200'><g id='layer' inkscape:groupmode='layer' "
            "transform='translate(0,100)'>" +
            satin() + cutting_stroke("a", "M 40,10 L 40,50") + cutting_stroke("b", "M 60,10 L 60,50") + "</g></svg>",
        {"--id=s", "--id=a", "--id=b"});
    const auto got = pieces(ran.doc());
    ASSERT_EQ(got.size(), 3u);
    // In document coordinates the viewBox moves everything 10 to the right.
    const double ends[] = {50, 70, 100};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i].end, ends[i], 0.01) << i;
        const host::Node node = ran.node(got[i].id);
        EXPECT_EQ(node.parent(), ran.node("layer"));
        // Path data in the layer's frame: the rails lie at y = 20 and 40 as drawn.
        const auto subpaths = test::subpath_points(*node.get("d"));
        EXPECT_NEAR(std::min(subpaths[0].front().y, subpaths[1].front().y), 20, 1e-6) << i;
    }
}

TEST(CutSatin, SelectionMessages) {
    const std::string message = "Please select one or more satin columns to cut.\n";
    const std::string design = svg_document(satin() + cutting_stroke("a", "M 40,10 L 40,50"));
    EXPECT_EQ(run_command<CutSatin>(design, {}).messages, message);
    auto strokes_only = run_command<CutSatin>(design, {"--id=a"});
    EXPECT_EQ(strokes_only.messages, message);
    EXPECT_TRUE(strokes_only.node("a"));
    EXPECT_TRUE(strokes_only.node("s"));
}

}  // namespace
}  // namespace korvanell
