// Stroke to satin: lines become satin columns as wide as their stroke.

#include <gtest/gtest.h>

#include <cmath>

#include "host/path.h"
#include "host/transform.h"
#include "lib/extensions/satin/stroke_to_satin.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using Point = host::Point;

// The new satin paths in document order.
std::vector<host::Node> satins(const host::Document& doc) {
    // The match is exact, capital T included: a node marked "true", as the path-effect command
    // writes it, would not be found here.
    return doc.xpath("//svg:path[@korvanell:satin_column='True']");
}

// Every rung (the subpaths after the first two) crosses the band between y = low and y = high.
void expect_rungs_cross(const std::vector<std::vector<Point>>& subpaths, double low, double high) {
    // Without this check a path of two rails and no rungs would skip the loop and pass. A fatal
    // failure leaves this helper alone; the calling test goes on.
    ASSERT_GT(subpaths.size(), 2u);
    for (std::size_t i = 2; i < subpaths.size(); ++i) {
        ASSERT_EQ(subpaths[i].size(), 2u);
        // A rung may be drawn in either direction, so its ends are put in order of y before they
        // are compared.
        const double y0 = std::min(subpaths[i][0].y, subpaths[i][1].y),
                     y1 = std::max(subpaths[i][0].y, subpaths[i][1].y);
        // Strict comparisons: a rung that stops exactly on a rail fails, because it has to reach
        // beyond both.
        EXPECT_LT(y0, low) << i;
        EXPECT_GT(y1, high) << i;
    }
}

// Half of 7.559 is 3.7795, so the rails are expected at y = 46.2205 and y = 53.7795.
TEST(StrokeToSatin, StraightLineBecomesSatinAsWideAsItsStroke) {
    auto ran = run_command<StrokeToSatin>(
        svg_document("<path id='l' d='M 10,50 L 90,50' style='fill:none;stroke:#ff0000;stroke-width:7.559'/>"),
        {"--id=l"});
    EXPECT_EQ(ran.messages, "");
    // The line is replaced, not rewritten: its id is gone and the satin carries a new one.
    EXPECT_FALSE(ran.node("l"));
    const auto found = satins(ran.doc());
    ASSERT_EQ(found.size(), 1u);
    const host::Node satin = found[0];
    // Compared as a whole string, so the order of the properties counts too. The colour survives,
    // while the old width gives way to 1px.
    EXPECT_EQ(satin.get("style"), "stroke:#ff0000;stroke-width:1px;fill:none");
    EXPECT_TRUE(satin.id()->starts_with("path"));
    EXPECT_EQ(satin.parent(), ran.node("layer"));
    EXPECT_FALSE(satin.has("inkscape:label"));
    // "M" then "x,y " per point and one more blank per subpath; numbers as the system writes them.
    EXPECT_TRUE(satin.get("d")->starts_with("M10.0,")) << *satin.get("d");
    // Two blanks in a row arise where a subpath ends: one follows its last point, the other closes
    // the subpath.
    EXPECT_NE(satin.get("d")->find("  M"), std::string::npos);

    const auto subpaths = subpath_points(*satin.get("d"));
    const double half = 7.559 / 2;
    // Subpaths 0 and 1 are the rails. Each must be level to 1e-9, while its distance from the line
    // may be off by 0.01.
    for (std::size_t r = 0; r < 2; ++r) {
        const double side = subpaths[r].front().y;
        EXPECT_NEAR(std::abs(side - 50), half, 0.01);
        for (const Point& p : subpaths[r]) EXPECT_NEAR(p.y, side, 1e-9);
    }
    // The absolute value above would accept two rails on the same side. Their heights add up to
    // 100 only if one lies above the line and one below.
    EXPECT_NEAR(subpaths[0].front().y + subpaths[1].front().y, 100, 0.01);  // one rail on each side
    expect_rungs_cross(subpaths, 50 - half, 50 + half);
}

// The satins take the line's place between its two neighbours, in reverse order, yet each label
// keeps the number of its subpath: the line at y = 70 comes first and is called "Stem (3)".
TEST(StrokeToSatin, SeveralSubpathsGiveNumberedSatinsLastFirst) {
    const std::string lines = "M 10,10 L 90,10 M 10,40 L 90,40 M 10,70 L 90,70";
    for (const bool labelled : {true, false}) {
        auto ran =
            run_command<StrokeToSatin>(svg_document(
                                           "<path id='before' d='M 0,0 L 1,1' style='stroke:#000'/><path id='l' d='" +
                                           lines + "' style='stroke:blue;stroke-width:4' " +
                                           (labelled ? "inkscape:label='Stem'" : "") +
                                           "/><path id='after' d='M 0,0 L 1,1' style='stroke:#000'/>"),
                                       {"--id=l"});
        const auto layer = ran.node("layer").children();
        // Two neighbours and three satins. The check is fatal because the loop below reads entries
        // 1 to 3.
        ASSERT_EQ(layer.size(), 5u);
        EXPECT_EQ(layer.front().id(), "before");
        EXPECT_EQ(layer.back().id(), "after");
        const double ys[] = {70, 40, 10};
        const char* labels[] = {"Stem (3)", "Stem (2)", "Stem (1)"};
        for (std::size_t i = 0; i < 3; ++i) {
            const host::Node satin = layer[i + 1];
            EXPECT_EQ(satin.get("korvanell:satin_column"), "True");
            // A number is added to an existing label only; a line without one gives satins without
            // one.
            EXPECT_EQ(satin.label(), labelled ? std::optional<std::string>(labels[i]) : std::nullopt);
            const auto subpaths = subpath_points(*satin.get("d"));
            // The rails lie evenly about their line, so their heights add up to twice its y: for y
            // = 70 and width 4, 68 + 72 = 140.
            EXPECT_NEAR(subpaths[0].front().y + subpaths[1].front().y, 2 * ys[i], 0.01);
        }
    }
}

// With a stroke 4 wide, a rail starting at a corner would begin at most about 2.83 from it (2
// times the root of 2), well inside the limit of 8.
TEST(StrokeToSatin, ClosedLineStartsAwayFromCorners) {
    auto ran = run_command<StrokeToSatin>(
        svg_document("<path id='l' d='M 0,0 L 40,0 L 40,40 L 0,40 Z' style='stroke:#000;stroke-width:4'/>"),
        {"--id=l"});
    const auto found = satins(ran.doc());
    ASSERT_EQ(found.size(), 1u);
    const auto subpaths = subpath_points(*found[0].get("d"));
    const Point corners[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    for (std::size_t r = 0; r < 2; ++r)
        for (const Point& corner : corners) EXPECT_GT(subpaths[r].front().distance(corner), 8) << r;
}

TEST(StrokeToSatin, SatinLandsWhereTheLineWasInsideTransformedGroups) {
    auto ran = run_command<StrokeToSatin>(
        svg_document("<g id='g' transform='translate(100,0) scale(2)'><path id='l' d='M 0,10 L 30,10' "
                     "transform='translate(0,5)' style='stroke:#000;stroke-width:2'/></g>"),
        {"--id=l"});
    const auto found = satins(ran.doc());
    ASSERT_EQ(found.size(), 1u);
    // In document coordinates the line runs from (100, 30) to (160, 30), 4 wide.
    const host::Transform to_document = found[0].composed_transform();
    // The line's start (0,10) moves to (0,15) by its own transform, then doubles to (0,30) and
    // shifts to (100,30). The width doubles from 2 to 4, hence the distance of 2 below.
    const auto subpaths = subpath_points(*found[0].get("d"));
    for (std::size_t r = 0; r < 2; ++r) {
        for (const Point& p : subpaths[r]) {
            // Points are compared after the satin's whole transform, so it does not matter how the
            // position is split between its path data and its transform.
            const Point q = to_document.apply(p);
            EXPECT_NEAR(std::abs(q.y - 30), 2, 0.01);
            // The rails may not run past the ends of the line, apart from a hundredth.
            EXPECT_GE(q.x, 100 - 0.01);
            EXPECT_LE(q.x, 160 + 0.01);
        }
    }
}

TEST(StrokeToSatin, SelectionMessages) {
    const std::string fills = "<path id='f' d='M 0,0 L 50,0 L 50,50 Z' style='fill:#00f'/>";
    {
        // The path has a fill and no stroke, so something is selected but nothing can be
        // converted, and the node has to survive.
        auto ran = run_command<StrokeToSatin>(svg_document(fills), {"--id=f"});
        EXPECT_EQ(ran.messages, "Only simple lines may be converted to satin columns.\n");
        EXPECT_TRUE(ran.node("f"));
    }
    {
        // Nothing selected in a document with something to stitch.
        auto ran = run_command<StrokeToSatin>(svg_document(fills), {});
        EXPECT_EQ(ran.messages, "Please select at least one line to convert to a satin column.\n");
    }
    {
        // Nothing to stitch at all: the shared message alone.
        auto ran = run_command<StrokeToSatin>(svg_document(""), {});
        // The request to select something must not be added when the document itself is empty.
        EXPECT_EQ(ran.messages.find("Please select"), std::string::npos);
        EXPECT_NE(ran.messages.find("There are no objects in the entire document"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvanell
