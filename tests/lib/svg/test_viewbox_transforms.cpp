/*
 * Follows coordinates from an SVG root down to a node and back. The root's size and viewBox give a
 * mapping to pixels, a node's transform puts that mapping in front of those of its ancestors, and
 * the correction transform undoes the result so that pixel coordinates can be written into a
 * nested place. The last test covers the other direction of data, from geometry to path text and
 * path nodes. Small documents built from attribute strings feed the tests, and most expectations
 * are points pushed through the resulting transform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/document.h"
#include "host/errors.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

// The caller owns the document. In a call such as svg(...)->root() it lives until the end of that
// full expression, which is enough for a result returned by value; tests that use nodes across
// statements keep the pointer in a variable.
std::unique_ptr<host::Document> svg(const std::string& root_attributes, const std::string& body = "") {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' " +
        root_attributes + ">" + body + "</svg>");
}

// Compares where a point lands instead of the six matrix entries, so a wrong order of factors
// shows up as a wrong place.
void expect_maps(const host::Transform& t, Point from, Point to) {
    Point got = t.apply(from);
    EXPECT_NEAR(got.x, to.x, 1e-9);
    EXPECT_NEAR(got.y, to.y, 1e-9);
}

TEST(Viewbox, ReadsFourTextsOrZeros) {
    struct Case {
        const char* attrs;
        std::array<std::string, 4> expect;
    } cases[] = {
        {"viewBox='0 0 100 50'", {"0", "0", "100", "50"}},
        {"viewBox='0,0,100,50'", {"0", "0", "100", "50"}},
        {"viewBox='  1.5, -2   3e1 4 '", {"1.5", "-2", "3e1", "4"}},
        {"", {"0", "0", "0", "0"}},
        {"viewBox='0 0 100'", {"0", "0", "0", "0"}},
        {"viewBox='0 0 100 50 7'", {"0", "0", "0", "0"}},
        {"viewBox='a b c d'", {"0", "0", "0", "0"}},
    };
    // The numbers come back as written, so 3e1 is not turned into 30. A count other than four
    // gives four zeros, not a partly filled result.
    for (const Case& c : cases) EXPECT_EQ(get_viewbox(svg(c.attrs)->root()), c.expect) << c.attrs;
}

TEST(Viewbox, DocumentSize) {
    struct Case {
        const char* attrs;
        double w, h;
    } cases[] = {
        {"", 0, 0},
        {"width='100%' height='100%' viewBox='0 0 300 200'", 300, 200},
        {"width='210mm' height='297mm' viewBox='0 0 210 297'", 210 * PIXELS_PER_MM, 297 * PIXELS_PER_MM},
        {"width='50' viewBox='0 0 300 200'", 300, 200},  // one missing: both from the viewBox
        {"width='1in' height='72pt'", 96, 96},
        {"width='50%' height='100' viewBox='0 0 300 200'", 150, 100},
        {"width='100%' height='' viewBox='0 0 88 36'", 88, 36},  // an empty size is a missing one
        {"width=' ' height='10' viewBox='0 0 88 36'", 88, 36},
    };
    // Percentages are taken of the viewBox side: 50% of 300 is 150, while the absolute height of
    // 100 stands beside it unchanged.
    for (const Case& c : cases) {
        auto [w, h] = get_doc_size(svg(c.attrs)->root());
        EXPECT_NEAR(w, c.w, 1e-9) << c.attrs;
        EXPECT_NEAR(h, c.h, 1e-9) << c.attrs;
    }
    // A size with an unknown unit is an error and does not fall back to the viewBox as a missing
    // one does.
    EXPECT_THROW(get_doc_size(svg("width='3em' height='1'")->root()), host::ValueError);
}

TEST(Viewbox, MappingScalesRoundedThenShiftsUnscaled) {
    auto a4 = svg("width='210mm' height='297mm' viewBox='0 0 210 297'");
    // 793.7007874 px over 210 units is 3.77952756, rounded to six decimals as 3.779528. Without
    // the rounding the point would be off by about 4e-6, far beyond the helper's tolerance of
    // 1e-9.
    expect_maps(get_viewbox_transform(a4->root()), {10, 10}, {37.79528, 37.79528});

    auto shifted = svg("width='210mm' height='297mm' viewBox='10 20 210 297'");
    // The viewBox origin is subtracted after scaling, in pixels: x becomes 37.79528 - 10 =
    // 27.79528. Shifting before scaling would give 0.
    expect_maps(get_viewbox_transform(shifted->root()), {10, 10}, {10 * 3.779528 - 10, 10 * 3.779528 - 20});

    // A viewBox width of 0 cannot be divided by, so the scale stays 1, as it does when there is no
    // viewBox at all.
    for (const char* attrs : {"", "viewBox='5 5 0 10' width='10' height='10'"}) {
        host::Transform t = get_viewbox_transform(svg(attrs)->root());
        EXPECT_EQ(t.a, 1) << attrs;
        EXPECT_EQ(t.d, 1) << attrs;
    }
    // No scale, but the shift stays.
    expect_maps(get_viewbox_transform(svg("viewBox='5 5 0 10' width='10' height='10'")->root()), {0, 0}, {-5, -5});
}

// The page is 200 by 100 px over a box of 100 by 100, so the ratios are 2 and 1. The default and
// "meet" use the smaller for both axes, "slice" the larger, and "none" keeps each axis its own.
// Centring under xMidYMid would add 50 px in x, which the zero shifts below rule out.
TEST(Viewbox, PreserveAspectRatio) {
    struct Case {
        const char* aspect;
        double sx, sy;
    } cases[] = {{nullptr, 1, 1}, {"xMidYMid meet", 1, 1}, {"xMinYMin slice", 2, 2}, {"none", 2, 1}};
    for (const Case& c : cases) {
        std::string attrs = "width='200px' height='100px' viewBox='0 0 100 100'";
        if (c.aspect) attrs += std::string(" preserveAspectRatio='") + c.aspect + "'";
        host::Transform t = get_viewbox_transform(svg(attrs)->root());
        EXPECT_DOUBLE_EQ(t.a, c.sx) << attrs;
        EXPECT_DOUBLE_EQ(t.d, c.sy) << attrs;
        // No alignment offset for xMid/yMid.
        EXPECT_EQ(t.e, 0);
        EXPECT_EQ(t.f, 0);
    }
}

TEST(Viewbox, RememberedPerRootButFollowsChangedAttributes) {
    auto doc = svg("width='200' height='100' viewBox='0 0 100 100'");
    EXPECT_DOUBLE_EQ(get_viewbox_transform(doc->root()).a, 1);
    doc->root().set("viewBox", "0 0 50 50");
    // The ratios are now 200/50 = 4 and 100/50 = 2, and the smaller one counts. A remembered
    // mapping that ignored the edit would still answer 1.
    EXPECT_DOUBLE_EQ(get_viewbox_transform(doc->root()).a, 2);
    EXPECT_EQ(get_viewbox(doc->root())[2], "50");
}

// The climb passes through groups and links and ends at a symbol or clip path, whose own transform
// is left out. compose_parent_transforms leaves out the viewBox mapping as well: for p, x goes 0 +
// 1 + 1 = 2, doubled to 4, plus 10 is 14, where the full node transform would double it again.
TEST(NodeTransform, StopsAtNonGroupAncestors) {
    auto doc = svg("width='200' height='200' viewBox='0 0 100 100'",
                   "<g id='layer' transform='translate(10,0)'>"
                   "  <a transform='scale(2)'><path id='p' transform='translate(1,1)' d='M0,0'/></a>"
                   "  <symbol id='s' transform='translate(500,500)'>"
                   "    <g transform='translate(0,3)'><path id='in_symbol' d='M0,0'/></g>"
                   "  </symbol>"
                   "  <clipPath id='c'><path id='in_clip' transform='scale(3)' d='M0,0'/></clipPath>"
                   "</g>");
    // p: own translate, then the link's scale, then the layer's translate, then the mapping (x2).
    expect_maps(get_node_transform(doc->get_element_by_id("p")), {0, 0}, {(2 * 1 + 10) * 2, 2 * 1 * 2});
    // Inside a symbol or clip path only the transforms up to it count.
    expect_maps(get_node_transform(doc->get_element_by_id("in_symbol")), {0, 0}, {0, 6});
    // The mapping still applies inside the clip path: 1 times 3 times 2 is 6. With the layer's
    // shift of 10 included, x would be 26.
    expect_maps(get_node_transform(doc->get_element_by_id("in_clip")), {1, 1}, {6, 6});
    // The root gets the mapping only.
    expect_maps(get_node_transform(doc->root()), {1, 1}, {2, 2});
    // The given transform applies first.
    expect_maps(compose_parent_transforms(doc->get_element_by_id("p"), host::Transform::translate(1, 0)), {0, 0},
                {(2 * 2 + 10), 2});
}

TEST(NodeTransform, CorrectionTransform) {
    auto doc = svg("width='200' height='200' viewBox='10 0 100 100'",
                   "<path id='top' d='M0,0'/><g id='g' transform='translate(5,5)'><path id='inner' d='M0,0'/></g>");
    host::Node top = doc->get_element_by_id("top");
    host::Node group = doc->get_element_by_id("g");
    host::Transform mapping = get_viewbox_transform(doc->root());

    host::Transform correction = host::parse_transform(get_correction_transform(top));
    // The parent of this path is the root, so the correction has just the mapping to undo: a scale
    // of 2 and a shift of -10.
    EXPECT_TRUE((correction * mapping).approx_equal(host::Transform()));

    // Document coordinates written under the correction land where they say.
    for (host::Node n : {top, doc->get_element_by_id("inner")}) {
        host::Transform c = host::parse_transform(get_correction_transform(n));
        // The correction is meant for the node's own transform attribute, so it is multiplied
        // after the parent's transform and must cancel it.
        expect_maps(get_node_transform(n.parent()) * c, {7, 9}, {7, 9});
    }
    // With true the correction is for a new child of the group, so the group's own translate(5,5)
    // has to be undone too.
    host::Transform child = host::parse_transform(get_correction_transform(group, true));
    expect_maps(get_node_transform(group) * child, {3, 4}, {3, 4});

    auto plain = svg("", "<g id='g' transform='translate(5,5)'/>");
    host::Transform t = host::parse_transform(get_correction_transform(plain->get_element_by_id("g"), true));
    EXPECT_TRUE(t.approx_equal(host::Transform::translate(-5, -5)));
    EXPECT_EQ(get_correction_transform(plain->root()), "");
}

TEST(NodeTransform, ApplyTransforms) {
    auto doc = svg("", "<g transform='translate(5,0)'><path id='p' transform='scale(2)' d='M 1,1 L 2,1'/></g>");
    host::Node p = doc->get_element_by_id("p");
    // The path is given in p's own coordinates. Its first point (1,1) is doubled to (2,2) and then
    // moved by the group to (7,2); the second goes from (2,1) by way of (4,2) to (9,2).
    host::Path moved = apply_transforms(host::Path("M 1,1 L 2,1"), p);
    std::vector<Point> ends = moved.end_points();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], (Point{7, 2}));
    EXPECT_EQ(ends[1], (Point{9, 2}));
}

// A stroke width's scale under a transform: the mean length of the two unit axes once mapped.
// Shifts do not count, nor does a turn or a mirror; a skew lengthens one axis.
TEST(NodeTransform, TransformScale) {
    // For scale(2,4) the axes become 2 and 4 long, mean 3. For skewX(45) the x axis keeps length 1
    // and the y axis ends at (1,1), length √2, so the mean is about 1.207.
    const struct {
        const char* transform;
        double scale;
    } cases[] = {
        {"", 1},
        {"translate(40,-7)", 1},
        {"scale(2)", 2},
        {"scale(2,4)", 3},
        {"scale(-3,3)", 3},
        {"rotate(30) scale(2)", 2},
        {"matrix(0.8,0.3,-0.3,0.8,40,-10)", std::hypot(0.8, 0.3)},
        {"skewX(45)", (1 + std::sqrt(2.0)) / 2},
        {"scale(0)", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(transform_scale(host::parse_transform(c.transform)), c.scale, 1e-12) << c.transform;
    // A document's unit mapping counts with the node's own: millimetres of a page at 3.78 px each.
    auto doc = svg("width='210mm' height='297mm' viewBox='0 0 210 297'",
                   "<g transform='scale(2)'><path id='p' transform='rotate(45)' d='M0,0'/></g>");
    // The tolerance is wider here because the mapping's scale is rounded to six decimals before
    // the group doubles it.
    EXPECT_NEAR(transform_scale(get_node_transform(doc->get_element_by_id("p"))), 2 * 96 / 25.4, 1e-4);
}

TEST(PathConversions, LinesAndPolygons) {
    std::vector<Geometry> parts;
    parts.push_back(Geometry::line_string({{0, 0}, {1, 0}}));
    parts.push_back(Geometry::line_string({{2, 2}, {3, 3}, {4, 2}}));
    Geometry lines = Geometry::multi_line_string(std::move(parts));
    auto lists = line_strings_to_coordinate_lists(lines);
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 2u);
    EXPECT_EQ((*lists)[1], (std::vector<Point>{{2, 2}, {3, 3}, {4, 2}}));
    EXPECT_FALSE(line_strings_to_coordinate_lists(Geometry()));
    EXPECT_FALSE(line_strings_to_csp(Geometry()));

    host::CubicSuperPath csp = *line_strings_to_csp(lines);
    ASSERT_EQ(csp.size(), 2u);
    // The middle entry of a node is its point and the outer two are its curve handles; handles
    // lying on the point make the segments straight.
    for (const auto& sub : csp)
        for (const auto& node : sub) {
            EXPECT_EQ(node[0], node[1]);
            EXPECT_EQ(node[2], node[1]);
        }

    auto doc = svg("");
    host::Node path = line_strings_to_path(*doc, lines);
    // The document creates the node but does not insert it, so placing it in the tree is left to
    // the caller.
    EXPECT_FALSE(path.parent());
    EXPECT_TRUE(path.has_tag("svg:path"));
    EXPECT_EQ(host::Path(*path.get("d")).end_points(), (std::vector<Point>{{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 2}}));

    // Both rings are given without a repeated first point. The shell's four corners become five
    // end points, and the triangular hole's three become four, starting at index 5.
    Geometry square = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}}});
    host::Path d(polygon_to_path(square));
    std::vector<Point> points = d.end_points();
    ASSERT_EQ(points.size(), 9u);  // 5 + 4: each ring ends on its first point
    EXPECT_EQ(points[0], points[4]);
    EXPECT_EQ(points[5], points[8]);
    // The rings are closed by a line back to the start and not by a closing command.
    for (const auto& c : d) EXPECT_NE(c.kind(), 'Z');
}

}  // namespace
}  // namespace korvanell
