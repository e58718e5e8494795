// Duplicate-point removal: points close to one of the last kept points are dropped.

#include <gtest/gtest.h>

#include "lib/extensions/cleanup/remove_duplicated_points.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Point;

// With y fixed at 0 the distance between two points is the difference of their x values.
std::vector<Point> along_x(std::initializer_list<double> xs) {
    std::vector<Point> out;
    for (double x : xs) out.push_back({x, 0});
    return out;
}

TEST(RemoveDuplicatedPoints, KeepsPointsAwayFromTheLastKeptOnes) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        long long num_points;
        double distance;
        std::vector<Point> kept;
    };
    // Points are compared with the last num_points kept ones, not with dropped ones. In the second
    // case 0 to 11 are kept, the window of ten holds 2 to 11, and the final 0 finds no match. In
    // the third, 0.5 is dropped against 0; 1 is then measured against 0 too and stays, though it
    // is just 0.5 from the dropped point.
    const std::vector<Case> cases = {
        {"doubles back over its last five points", along_x({0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1}), 10, 0.01,
         along_x({0, 1, 2, 3, 4, 5, 6})},
        {"returns further back than the window", along_x({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}), 10, 0.01,
         along_x({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0})},
        {"exactly at the distance is dropped", along_x({0, 0.5, 1}), 10, 0.5, along_x({0, 1})},
        {"just beyond it stays", along_x({0, 0.5001}), 10, 0.5, along_x({0, 0.5001})},
        {"no window keeps all", along_x({0, 0, 0}), 0, 0.01, along_x({0, 0, 0})},
        {"empty", {}, 10, 0.01, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveDuplicatedPoints::remove_duplicates(c.points, c.num_points, c.distance), c.kept) << c.name;
}

TEST(RemoveDuplicatedPoints, RewritesThePathInItsOwnCoordinates) {
    // In the document the point 10,0 of this path lies at 30,0, through the scale and then the
    // shift. The expected points are the untransformed ones, so a result written in document
    // coordinates would fail.
    const std::string body =
        "<g transform='translate(10,0)'><path id='p' transform='scale(2)' style='fill:none;stroke:#000' "
        "d='M 0,0 L 10,0 L 20,0 L 10,0 M 0,10 L 10,10 M 0,20 C 0,20 10,20 10,20'/></g>"
        "<rect id='r' x='0' y='40' width='10' height='10' style='fill:none;stroke:#000'/>";
    auto ran = run_command<RemoveDuplicatedPoints>(svg_document(body), {"--id=p", "--id=r"});
    EXPECT_EQ(ran.messages, "");
    const auto subpaths = subpath_points(*ran.node("p").get("d"));
    ASSERT_EQ(subpaths.size(), 3u);
    // The way back to 10,0 is dropped because that point is still among the last kept ones.
    EXPECT_EQ(subpaths[0], (std::vector<Point>{{0, 0}, {10, 0}, {20, 0}}));
    // The end point of the curve must survive its conversion into lines.
    EXPECT_EQ(subpaths[2].back(), (Point{10, 20}));
    EXPECT_EQ(ran.node("p").get("d")->find('C'), std::string::npos);  // curves come back as lines
    // A shape becomes a path of its own in its place.
    const host::Node rect = ran.node("r");
    // The rectangle is looked up again by its id, which the new path has to carry on.
    ASSERT_TRUE(rect);
    EXPECT_TRUE(rect.has_tag("svg:path"));
    EXPECT_EQ(subpath_points(*rect.get("d"))[0].front(), (Point{0, 40}));
}

TEST(RemoveDuplicatedPoints, NeedsASelection) {
    const std::string body = "<path id='p' d='M 0,0 L 10,0 L 10,0' style='stroke:#000'/>";
    auto ran = run_command<RemoveDuplicatedPoints>(svg_document(body), {});
    EXPECT_EQ(ran.messages, "Please select one or more strokes.\n");
    // The text is compared as a whole: without a selection the path is not even rewritten in
    // another format, and its repeated point stays.
    EXPECT_EQ(ran.node("p").get("d"), "M 0,0 L 10,0 L 10,0");
}

}  // namespace
}  // namespace korvanell
