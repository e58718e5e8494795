// Zigzag line to satin: a line drawn back and forth across a column becomes a satin column
// of the same node.

#include <gtest/gtest.h>

#include "host/bezier.h"
#include "host/path.h"
#include "host/superpath.h"
#include "lib/extensions/satin/zigzag_line_to_satin.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using Point = host::Point;
using Points = std::vector<Point>;

// The shift by (5,5) sits in the transform and not in the path data, so tests that read "d" can
// compare with the numbers they passed in.
std::string zigzag_path(const std::string& d, const std::string& id = "z") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#123456' transform='translate(5,5)'/>";
}

// A square wave of eight nodes, a sawtooth of seven, a zig-zag of six.
const std::string SQUARE = "M 0,0 L 0,10 L 10,10 L 10,0 L 20,0 L 20,10 L 30,10 L 30,0";
// Pairs after the first one of an "M" are lines to those points, so this has seven nodes: the even
// ones at y = 0, the odd ones at y = 10.
const std::string SAWTOOTH = "M 0,0 10,10 20,0 30,10 40,0 50,10 60,0";
const std::string ZIGZAG = "M 0,0 10,10 20,0 30,10 40,0 50,10";

// Returns the points in the line's own coordinates: the two rails first, then the rungs that were
// written. The id is fixed to "z", the default of zigzag_path.
std::vector<Points> convert_zigzag(const std::string& d, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"--id=z"};
    args.insert(args.end(), options.begin(), options.end());
    auto ran = run_command<ZigzagLineToSatin>(svg_document(zigzag_path(d)), args);
    EXPECT_EQ(ran.messages, "");
    return subpath_points(*ran.node("z").get("d"));
}

// The first and last rungs are not written, so four rungs leave two, and rungs 0 and 2 alone leave
// none. The overhang of 0.8 is measured along the rung: the sawtooth's middle rung from (30,10) to
// (20,0) is diagonal, so each coordinate moves by 0.8 times the root of a half, about 0.566. In
// the last case (10.1,10) lies 0.1 from the node before it and is dropped, while the earlier node
// stays.
TEST(ZigzagLineToSatin, RailsAndWrittenRungsWithoutSmoothing) {
    const struct {
        const char* name;
        std::string d;
        std::vector<std::string> options;
        std::vector<Points> expected;
    } cases[] = {
        {"square: the two middle rungs of four, 0.8 longer at both ends",
         SQUARE,
         {"--smoothing=false"},
         {{{0, 0}, {10, 0}, {20, 0}, {30, 0}},
          {{0, 10}, {10, 10}, {20, 10}, {30, 10}},
          {{10, 10.8}, {10, -0.8}},
          {{20, -0.8}, {20, 10.8}}}},
        {"square with reduced rungs: rungs 0 and 2 only, too few to write",
         SQUARE,
         {"--smoothing=false", "--reduce-rungs=true"},
         {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {{0, 10}, {10, 10}, {20, 10}, {30, 10}}}},
        {"square without rungs",
         SQUARE,
         {"--smoothing=false", "--rungs=false"},
         {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {{0, 10}, {10, 10}, {20, 10}, {30, 10}}}},
        {"sawtooth: even and odd nodes, the middle one of three rungs",
         SAWTOOTH,
         {"--smoothing=false", "--pattern=sawtooth"},
         {{{0, 0}, {20, 0}, {40, 0}, {60, 0}},
          {{10, 10}, {30, 10}, {50, 10}},
          {{30 + 0.8 * std::sqrt(0.5), 10 + 0.8 * std::sqrt(0.5)},
           {20 - 0.8 * std::sqrt(0.5), -0.8 * std::sqrt(0.5)}}}},
        {"an unknown pattern reads as square",
         SQUARE,
         {"--smoothing=false", "--pattern=wiggle", "--rungs=false"},
         {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {{0, 10}, {10, 10}, {20, 10}, {30, 10}}}},
        {"a doubled node counts once",
         "M 0,0 L 0,10 L 10,10 L 10.1,10 L 10,0",
         {"--smoothing=false", "--rungs=false"},
         {{{0, 0}, {10, 0}}, {{0, 10}, {10, 10}}}},
    };
    for (const auto& c : cases) {
        const std::vector<Points> got = convert_zigzag(c.d, c.options);
        // A missing or extra rung shows up as a different number of subpaths. Both size checks are
        // fatal because the loops index the two lists side by side.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), c.expected[i].size()) << c.name << " subpath " << i;
            for (std::size_t k = 0; k < got[i].size(); ++k) {
                EXPECT_NEAR(got[i][k].x, c.expected[i][k].x, 1e-9) << c.name << " " << i << "/" << k;
                EXPECT_NEAR(got[i][k].y, c.expected[i][k].y, 1e-9) << c.name << " " << i << "/" << k;
            }
        }
    }
}

// The method is called directly, with parsed arguments and no document, because the written path
// would leave out the first and last rungs and lengthen the others.
TEST(ZigzagLineToSatin, ZigzagRungsJoinNodesToTheMiddleOfTheOtherRail) {
    ZigzagLineToSatin command;
    command.parse_arguments({"--pattern=zigzag"});
    const Points points = {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}, {50, 10}};
    const auto result = command._get_rails_and_rungs(points);
    // Even nodes form the first rail and odd nodes the second, as with the sawtooth; the two
    // patterns differ in their rungs.
    EXPECT_EQ(result.rails[0], (Points{{0, 0}, {20, 0}, {40, 0}}));
    EXPECT_EQ(result.rails[1], (Points{{10, 10}, {30, 10}, {50, 10}}));
    // The outer rungs join the first and the last nodes of both rails. Between them a node is
    // joined to the middle of the opposite segment: (20,0) goes to (20,10), halfway from (10,10)
    // to (30,10). The end on the first rail comes first, whichever end is the node.
    const std::vector<ZigzagLineToSatin::Rung> rungs = {{Point{0, 0}, Point{10, 10}},
                                                        {Point{20, 0}, Point{20, 10}},
                                                        {Point{30, 0}, Point{30, 10}},
                                                        {Point{40, 0}, Point{50, 10}}};
    EXPECT_EQ(result.rungs, rungs);

    // Short lines: every point stands alone.
    EXPECT_EQ(command._get_rails_and_rungs({{0, 0}, {10, 10}, {20, 0}}).rungs,
              (std::vector<ZigzagLineToSatin::Rung>{{Point{0, 0}, Point{10, 10}}}));

    // Without smoothing reducing the rungs changes nothing.
    EXPECT_EQ(convert_zigzag(ZIGZAG, {"--smoothing=false", "--pattern=zigzag"}),
              convert_zigzag(ZIGZAG, {"--smoothing=false", "--pattern=zigzag", "--reduce-rungs=true"}));
}

TEST(ZigzagLineToSatin, SmoothRailsPassThroughTheNodesWithoutHandlesAtSharpCorners) {
    ZigzagLineToSatin command;
    command.parse_arguments({"--pattern=sawtooth"});
    // The points (20,0) and (20.1,0.1) are about 0.14 apart and count as one doubled node. The
    // first of them stays in the line and is also reported as a sharp corner, so seven points
    // become six.
    const auto [points, sharp] =
        ZigzagLineToSatin::_get_sharp_edge_nodes({{0, 0}, {10, 10}, {20, 0}, {20.1, 0.1}, {30, 10}, {40, 0}, {50, 10}});
    EXPECT_EQ(sharp, (Points{{20, 0}}));
    EXPECT_EQ(points, (Points{{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}, {50, 10}}));

    auto rails_and_rungs = command._get_rails_and_rungs(points);
    // Copied before the call, since _smooth_path can change the rungs it is handed in place.
    const auto rungs_before = rails_and_rungs.rungs;
    const host::Path path(command._smooth_path(rails_and_rungs.rails, rails_and_rungs.rungs, sharp));
    EXPECT_EQ(rails_and_rungs.rungs, rungs_before);  // only the zig-zag pattern moves rungs
    // Rail 0 (0,0) (20,0) (40,0), rail 1 (10,10) (30,10) (50,10): a move and two curves each.
    ASSERT_EQ(path.size(), 6u);
    // Entry 0 is the move to (0,0), so entry 1 is the curve that ends at the corner (20,0) and
    // entry 2 the one that leaves it. A curve holds six numbers: two handles, then the end point.
    const auto& into_corner = path[1];
    const auto& out_of_corner = path[2];
    EXPECT_EQ(into_corner.letter, 'C');
    // A handle that coincides with its node has no length, so the curve is not rounded there.
    EXPECT_EQ((Point{into_corner[2], into_corner[3]}), (Point{20, 0}));  // no handle at the corner
    EXPECT_EQ((Point{out_of_corner[0], out_of_corner[1]}), (Point{20, 0}));
    EXPECT_EQ((Point{out_of_corner[4], out_of_corner[5]}), (Point{40, 0}));
    // Elsewhere the handles lie 0.4 of the segment away from their node.
    const auto& rail1 = path[4];
    // The segment from (10,10) to (30,10) is 20 long, and 0.4 of that is 8. Neither of its nodes
    // is in the sharp list.
    EXPECT_NEAR(Point(rail1[0], rail1[1]).distance({10, 10}), 8, 1e-9);
    EXPECT_NEAR(Point(rail1[2], rail1[3]).distance({30, 10}), 8, 1e-9);
}

// Rungs are first laid to the straight segments: the one from (20,2) aims at (20,12), the middle
// of (10,10) and (30,14). Once the rails are curves such an end would miss them, so smoothing has
// to move it.
TEST(ZigzagLineToSatin, SmoothZigzagRungsEndOnTheCurves) {
    ZigzagLineToSatin command;
    command.parse_arguments({"--pattern=zigzag"});
    // Rails that bend, so that the curves leave the straight lines between the nodes.
    const Points points = {{0, 0}, {10, 10}, {20, 2}, {30, 14}, {40, 0}, {50, 10}, {60, 3}};
    auto rails_and_rungs = command._get_rails_and_rungs(points);
    // The empty list means no node is a sharp corner. The call has to come before the loop below,
    // which reads the rungs as it left them.
    const std::string d = command._smooth_path(rails_and_rungs.rails, rails_and_rungs.rungs, {});
    // Keeps the loop from passing on an empty or nearly empty list of rungs.
    ASSERT_GE(rails_and_rungs.rungs.size(), 4u);
    const host::CubicSuperPath csp{host::Path(d)};
    for (const auto& rung : rails_and_rungs.rungs) {
        // The rung's second end lies on one of the smoothed rails (to the flattening's tolerance).
        double nearest = 1e9;
        // The curves are flattened to 0.001, a tenth of the distance allowed below, so the
        // flattening itself cannot make a good rung fail.
        for (const auto& polyline : csp.flattened_points(0.001))
            for (std::size_t i = 1; i < polyline.size(); ++i)
                nearest = std::min(nearest, host::distance_to_segment(rung[1], polyline[i - 1], polyline[i]));
        EXPECT_LT(nearest, 0.01) << rung[0].to_string() << rung[1].to_string() << " " << d;
    }
}

// The same line drawn in a px document, in a millimetre document and in a group that doubles
// it: rungs reach as far beyond the rails and nodes count as doubled at the same distance on
// the page. Its nodes 20,0 and 20.4,0.3 lie 0.5 px apart, two nodes in px.
TEST(ZigzagLineToSatin, LengthsStayTheSameOnThePage) {
    // In the millimetre document the close pair shrinks to about 0.13 units, less than the 0.14
    // that counted as doubled in the corner test above. A limit taken in the line's own units
    // would merge the two nodes there but not in px.
    const Points line = {{0, 0}, {10, 10}, {20, 0}, {20.4, 0.3}, {30, 10}, {40, 0}, {50, 10}, {60, 0}};
    // The px document is not listed because it supplies the expected points. In "mm" one unit is a
    // millimetre, 25.4 / 96 of which make a px; in "group" the scale of 2 makes half a unit a px.
    const struct {
        const char* name;
        double units_per_px;
        std::string root_attributes, open, close;
    } documents[] = {
        {"mm", 25.4 / 96, "width='100mm' height='100mm' viewBox='0 0 100 100'", "", ""},
        {"group", 0.5, "", "<g transform='scale(2)'>", "</g>"},
    };
    // Scales the line so that it has the same size on the page in each document: with k = 0.5 the
    // node (10,10) is written as (5,5) and doubled again by the group.
    const auto drawn = [&](double k) {
        std::string d = "M";
        for (const Point& p : line) d += " " + host::point_text(p * k);
        return d;
    };
    // Sawtooth runs both with smoothing turned off and with the command's default, so that
    // straight and default output are both compared across documents.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--pattern=sawtooth", "--smoothing=false"},
                                                    {"--pattern=sawtooth"},
                                                    {"--pattern=zigzag"},
                                                    {"--pattern=square"}}) {
        const std::vector<Points> px = convert_zigzag(drawn(1), options);
        for (const auto& doc : documents) {
            std::vector<std::string> args = {"--id=z"};
            args.insert(args.end(), options.begin(), options.end());
            // The fixed shift of (5,5) covers a different distance on the page in each document.
            // That does no harm, since only the path data is compared.
            auto ran =
                run_command<ZigzagLineToSatin>(svg_document(doc.open + zigzag_path(drawn(doc.units_per_px)) + doc.close,
                                                            doc.root_attributes),
                                               args);
            const std::vector<Points> got = subpath_points(*ran.node("z").get("d"));
            const std::string where = std::string(doc.name) + " " + options.front() + " " + options.back();
            ASSERT_EQ(got.size(), px.size()) << where;
            for (std::size_t i = 0; i < got.size(); ++i) {
                // A pair of nodes merged in one document but not in the other shows up here as a
                // rail with fewer points.
                ASSERT_EQ(got[i].size(), px[i].size()) << where << " subpath " << i;
                for (std::size_t k = 0; k < got[i].size(); ++k) {
                    // Back to px before comparing: in the group an overhang of 0.8 px is 0.4
                    // units, and 0.4 / 0.5 gives 0.8 again.
                    const Point p = got[i][k] / doc.units_per_px;
                    EXPECT_NEAR(p.x, px[i][k].x, 1e-6) << where << " " << i << "/" << k;
                    EXPECT_NEAR(p.y, px[i][k].y, 1e-6) << where << " " << i << "/" << k;
                }
            }
        }
    }
}

TEST(ZigzagLineToSatin, NodeIsRewrittenInPlace) {
    // Line "z" lies in both selected groups and "short" in the outer one alone, so both are
    // reached through their groups. The rectangle and the single point are selected by their own
    // ids.
    auto ran = run_command<ZigzagLineToSatin>(svg_document("<g id='outer'><g id='inner'>" + zigzag_path(SAWTOOTH) +
                                                           "</g>" + zigzag_path("M 0,0 L 0,10", "short") +
                                                           "</g><rect id='r' width='5' height='5'/>" +
                                                           zigzag_path("M 3,3", "dot")),
                                              {"--id=outer", "--id=inner", "--id=r", "--id=dot", "--pattern=sawtooth",
                                               "--smoothing=false"});
    EXPECT_EQ(ran.messages, "");
    const host::Node z = ran.node("z");
    // Unlike stroke to satin, this command keeps the node: the id still finds it, and its style
    // and transform are unchanged.
    EXPECT_EQ(z.get("korvanell:satin_column"), "True");
    EXPECT_EQ(z.get("style"), "fill:none;stroke:#123456");
    EXPECT_EQ(z.get("transform"), "translate(5,5)");
    // Converted once although both groups were selected.
    EXPECT_EQ(subpath_points(*z.get("d")).size(), 3u);
    // Two points give two rails of one point each. Their single rung is both the first and the
    // last, so it is not written.
    EXPECT_EQ(subpath_points(*ran.node("short").get("d")).size(), 2u);
    // A line of one point stays as it is; a rectangle is no path.
    EXPECT_EQ(ran.node("dot").get("d"), "M 3,3");
    // A line that is left alone must not be marked either, or it would be taken for a satin
    // column.
    EXPECT_FALSE(ran.node("dot").has("korvanell:satin_column"));
    EXPECT_FALSE(ran.node("r").has("korvanell:satin_column"));
}

TEST(ZigzagLineToSatin, NothingSelected) {
    // An empty selection and one that holds no path lead to the same message.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--id=r"}}) {
        auto ran =
            run_command<ZigzagLineToSatin>(svg_document(zigzag_path(SQUARE) + "<rect id='r' width='5' height='5'/>"),
                                           args);
        EXPECT_EQ(ran.messages, "Please select at least one stroke to convert to a satin column.\n");
        // The zigzag is in the document but not selected, so its path data must stay as it was,
        // character for character.
        EXPECT_EQ(ran.node("z").get("d"), SQUARE);
    }
}

}  // namespace
}  // namespace korvanell
