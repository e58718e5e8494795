/*
 * Checks how stitches become SVG: the split of a colour block into runs of points, the simple
 * stroked paths, the realistic capsule shapes, and the layer that holds a whole plan. Small
 * helpers parse a document and build a block from a short text; the rendering functions then add
 * nodes to that document and the tests read the attributes back. Tests that need a document parse
 * their own, so no nodes carry over from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "host/path.h"
#include "host/transform.h"
#include "lib/commands.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

// The root attributes land inside the opening tag and the body between the tags, both unescaped,
// so callers must pass well-formed text. The namespaces are declared here because a body that uses
// the inkscape prefix could not be parsed as namespaced XML without them.
std::unique_ptr<host::Document> svg(const std::string& root_attributes = "", const std::string& body = "") {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace' " +
        root_attributes + ">" + body + "</svg>");
}

// A compact block description: one letter per stitch at x = its position in the text:
// "s" stitch, "j" jump, "t" trim, "p" stop, "c" colour change.
ColorBlock block_of(const std::string& code, const std::string& color = "#ff0000") {
    ColorBlock block{ThreadColor(color)};
    // With the index as x, an expected list names the letters that survive: "ssjss" has its jump
    // at 2, so 0, 1, 3 and 4 are the plain stitches. A letter that matches no flag gives a plain
    // stitch, which is how "s" works.
    for (std::size_t i = 0; i < code.size(); ++i) {
        StitchOptions o;
        o.jump = code[i] == 'j';
        o.trim = code[i] == 't';
        o.stop = code[i] == 'p';
        o.color_change = code[i] == 'c';
        block.add_stitch(static_cast<double>(i), 0.0, o);
    }
    return block;
}

// Reduces runs to their x values so that they compare directly with the tables. The list for a run
// is added before its points are read, so an unexpected empty run shows up as an extra empty list.
std::vector<std::vector<double>> xs_of(const std::vector<std::vector<Point>>& runs) {
    std::vector<std::vector<double>> out;
    for (const auto& run : runs) {
        out.emplace_back();
        for (const Point& p : run) out.back().push_back(p.x);
    }
    return out;
}

using Runs = std::vector<std::vector<double>>;

// Each case pairs a code with the x values of the runs it should leave. In "sstsp" the trim at 2
// closes {0, 1}; the stitch at 3 is then alone, because the stop at 4 is no point, and a single
// point cannot form a line.
TEST(PointLists, RunsBreakAtTrimsAndUndrawnJumps) {
    const struct {
        const char* code;
        bool render_jumps;
        Runs expected;
    } cases[] = {
        {"sss", true, {{0, 1, 2}}},
        {"ssjss", true, {{0, 1, 3, 4}}},     // a drawn jump is a straight line
        {"ssjss", false, {{0, 1}, {3, 4}}},  // an undrawn jump splits the run
        {"sstss", true, {{0, 1}, {3, 4}}},   // the trim stitch itself is no point
        {"sstts", true, {{0, 1}, {3, 4}}},   // a second trim starts the next run
        {"sstsp", true, {{0, 1}}},           // runs of one point are dropped
        {"sscss", true, {{0, 1, 3, 4}}},     // colour changes and stops are no points
        {"jjss", false, {{2, 3}}},           // a jump into an empty run splits nothing
        {"", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.render_jumps ? " jumps drawn" : " jumps hidden"));
        EXPECT_EQ(xs_of(color_block_to_point_lists(block_of(c.code), c.render_jumps)), c.expected);
    }
}

TEST(SimplePaths, PathsStylesAndMarksWithoutSymbols) {
    auto doc = svg();
    host::Node group = doc->root().add_child("svg:g");
    ColorBlock block = block_of("sstss");
    // The one point off the axis: it proves that y reaches the path data with its fraction, as in
    // "M3 0 4 0.25".
    block.stitches[4].y = 0.25;
    // Commands added without coordinates still need a stitch before them. These two follow the
    // last run, so they must appear as marks on the second path and not as points in it.
    block.add_stitch(StitchOptions().set_trim());
    block.add_stitch(StitchOptions().set_stop());
    color_block_to_paths(block, doc->root(), group, /*visual_commands=*/{}, 0.5);

    std::vector<host::Node> paths = group.children();
    // A wrong count has to end the test here, because the lines below index into the vector.
    ASSERT_EQ(paths.size(), 2u);
    // In SVG path data, further coordinate pairs after M are implicit line-tos, so this draws a
    // line from (0, 0) to (1, 0).
    EXPECT_EQ(paths[0].get("d"), "M0 0 1 0");
    EXPECT_EQ(paths[1].get("d"), "M3 0 4 0.25");
    for (const host::Node& path : paths) {
        EXPECT_EQ(path.get("style"),
                  "stroke: #FF0000; stroke-width: 0.5; fill: none;stroke-linejoin: round;"
                  "stroke-linecap: round;");
        EXPECT_EQ(path.get("korvanell:stroke_method"), "manual_stitch");
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test. The rest of the id is left open, except that the two paths must differ.
        EXPECT_EQ(path.id()->rfind("object", 0), 0u);
    }
    EXPECT_NE(paths[0].id(), paths[1].id());
    // The trim at x = 2 ends the first run, so only that mark belongs to the first path. The
    // second path gets both marks from the trim and the stop at the end of the block.
    EXPECT_EQ(paths[0].get("korvanell:trim_after"), "true");
    EXPECT_FALSE(paths[0].has("korvanell:stop_after"));
    EXPECT_EQ(paths[1].get("korvanell:trim_after"), "true");
    EXPECT_EQ(paths[1].get("korvanell:stop_after"), "true");

    // Nothing to draw: no paths and no marks.
    host::Node empty = doc->root().add_child("svg:g");
    // One point followed by a trim and a stop leaves no run, and with no path there is nothing
    // that could carry the marks.
    color_block_to_paths(block_of("stp"), doc->root(), empty);
    EXPECT_TRUE(empty.children().empty());
}

// With jumps hidden, "ssjss" gives the runs {0, 1} and {3, 4} although it holds no trim. The first
// path still needs a trim mark to record the break; the last one has no break after it and stays
// unmarked.
TEST(SimplePaths, HiddenJumpBreaksAreMarkedAsTrims) {
    auto doc = svg();
    host::Node group = doc->root().add_child("svg:g");
    color_block_to_paths(block_of("ssjss"), doc->root(), group, {}, 0.4, /*render_jumps=*/false);
    ASSERT_EQ(group.children().size(), 2u);
    EXPECT_EQ(group.children()[0].get("korvanell:trim_after"), "true");
    EXPECT_FALSE(group.children()[1].has("korvanell:trim_after"));
}

TEST(SimplePaths, VisualCommandsGoThroughTheGivenPlacement) {
    std::vector<std::pair<std::string, std::string>> calls;
    // Stands in for the placement of visual commands and notes the path data with each command
    // name. The data must be on the path before the callback runs, otherwise the pairs would hold
    // the empty default.
    const StrokeCommandAdder record = [&calls](host::Node path, const std::vector<std::string>& names,
                                               std::span<const Point>) {
        for (const auto& n : names) calls.emplace_back(path.get("d", ""), n);
    };
    auto doc = svg();
    host::Node group = doc->root().add_child("svg:g");
    ColorBlock block = block_of("sstss");
    block.add_stitch(StitchOptions().set_stop());
    color_block_to_paths(block, doc->root(), group, record);
    const std::vector<std::pair<std::string, std::string>> expected = {{"M0 0 1 0", "trim"}, {"M3 0 4 0", "stop"}};
    EXPECT_EQ(calls, expected);
    // Commands handed to the callback must not be written as attributes as well, or each would be
    // there twice.
    for (const host::Node& path : group.children()) {
        EXPECT_FALSE(path.has("korvanell:trim_after"));
        EXPECT_FALSE(path.has("korvanell:stop_after"));
    }
}

// The bounding box of a realistic stitch's path data.
toolkit::Box box_of(const std::string& d) { return host::Path(d).bounding_box(); }

TEST(RealisticStitch, CapsuleLiesAlongTheStitchAroundItsMiddle) {
    // The straight part is 0.2 mm shorter than the stitch and bottoms out at zero, as the last
    // case shows: its box is 1.1 px along the stitch and 1.6 px across.
    const double shortened = 10 - 0.2 * PIXELS_PER_MM;
    const struct {
        Point a, b;
        double length;  // of the straight part
        bool vertical;
    } cases[] = {
        {{0, 0}, {10, 0}, shortened, false},
        {{10, 0}, {0, 0}, shortened, false},
        {{3, -5}, {3, 5}, shortened, true},
        {{0, 0}, {0.5, 0}, 0.0, false},  // shorter than 0.2 mm: only the two rounded ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.to_string() + " -> " + c.b.to_string());
        toolkit::Box box = box_of(realistic_stitch(c.a, c.b));
        const Point middle = (c.a + c.b) * 0.5;
        // Along the stitch: the straight part plus two spikes of 0.55 px; across it, the
        // 1.4 px body plus two spikes of 0.1 px.
        const double along = c.length + 1.1, across = 1.6;
        // Coordinates are written to a ten-thousandth of a pixel.
        const double w = box.width(), h = box.height(), written = 2e-4;
        // For the vertical case the stitch runs along y, so height and width swap roles.
        EXPECT_NEAR(c.vertical ? h : w, along, written);
        EXPECT_NEAR(c.vertical ? w : h, across, written);
        const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        // The template's rotation centre sits 0.001 px off the capsule's middle.
        EXPECT_NEAR(cx, middle.x, 0.001 + written);
        EXPECT_NEAR(cy, middle.y, 0.001 + written);
    }
}

TEST(RenderStitchPlan, LayerGroupsAndRepeatedRendering) {
    // A width of 200 over a viewBox of 100 scales by 2, as does 100 over 50. The stitch plan group
    // exists beforehand, is no layer yet and comes before layer1, so rendering has to reuse it,
    // label it and move it to the end.
    auto doc = svg("width='200' height='100' viewBox='0 0 100 50'",
                   "<g id='__korvanell_stitch_plan__'/><g id='layer1' inkscape:groupmode='layer'/>");
    StitchPlan plan;
    plan.add_color_block(block_of("sss", "#ffffff"));
    plan.add_color_block(block_of("ss", "#000080"));

    // Rendering twice must leave one layer and one filter, with the blocks of the first pass
    // replaced and not added to.
    render_stitch_plan(doc->root(), plan, /*realistic=*/true);
    host::Node layer = render_stitch_plan(doc->root(), plan, /*realistic=*/true);

    EXPECT_EQ(doc->xpath("//*[@id='__korvanell_stitch_plan__']").size(), 1u);
    EXPECT_EQ(doc->xpath("//*[@id='realistic-stitch-filter']").size(), 1u);
    EXPECT_EQ(doc->root().last_child(), layer);
    EXPECT_EQ(layer.get("inkscape:label"), "Stitch Plan");
    EXPECT_EQ(layer.get("inkscape:groupmode"), "layer");

    std::vector<host::Node> groups = layer.children();
    ASSERT_EQ(groups.size(), 2u);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Ids count from 0 and labels from 1, so "__color_block_0__" is shown as "color block 1".
        EXPECT_EQ(groups[i].id(), "__color_block_" + std::to_string(i) + "__");
        EXPECT_EQ(groups[i].get("inkscape:label"), "color block " + std::to_string(i + 1));
    }
    ASSERT_EQ(groups[0].children().size(), 2u);  // one shape per stitch pair
    host::Node stitch = groups[0].children()[0];
    EXPECT_FALSE(stitch.has("id"));
    // White thread: lightness capped for a white page, then darkened.
    EXPECT_EQ(stitch.get("style"), "fill: #A2A2A2; stroke: none; filter: url(#realistic-stitch-filter);");
    // The numbers inside are document coordinates: the path's transform undoes the viewBox mapping.
    const host::Transform t = host::parse_transform(stitch.get("transform", ""));
    // The viewBox scales by 2 here, so the path's own transform has to scale by 0.5 for the
    // product to be the identity.
    EXPECT_TRUE((get_viewbox_transform(doc->root()) * t).approx_equal(host::Transform()));

    host::Node filter = doc->get_element_by_id("realistic-stitch-filter");
    EXPECT_EQ(filter.parent(), doc->defs());
}

// At four decimals 0.00004 rounds to zero, which is where a negative zero or a form like 4e-05
// could slip in. No SVG path command is the letter e, so finding one means an exponent.
TEST(RealisticStitch, WritesShortPlainNumbers) {
    // A stitch ending at 0.00004 px still draws a valid shape: no "-0", no exponents.
    const std::string d = realistic_stitch({0, 0}, {0, 0.00004});
    EXPECT_EQ(d.find("-0 "), std::string::npos) << d;
    EXPECT_EQ(d.find('e'), std::string::npos) << d;
    EXPECT_NO_THROW(host::Path{d});
    EXPECT_EQ(host::Path(d).size(), 13u);
}

// Simple mode caps white at #D8D8D8, 216 per channel. The realistic style above has 162, three
// quarters of that, so the darkening belongs to realistic mode alone.
TEST(RenderStitchPlan, SimpleModeColoursAndNoFilter) {
    auto doc = svg();
    StitchPlan plan;
    plan.add_color_block(block_of("ss", "#ffffff"));
    host::Node layer = render_stitch_plan(doc->root(), plan, false);
    host::Node path = layer.children()[0].children()[0];
    EXPECT_EQ(path.get("style"),
              "stroke: #D8D8D8; stroke-width: 0.4; fill: none;stroke-linejoin: round;stroke-linecap: round;");
    EXPECT_FALSE(path.has("transform"));  // no viewBox: nothing to undo
    EXPECT_FALSE(doc->get_element_by_id("realistic-stitch-filter"));
}

TEST(RealisticFilter, PrimitivesInOrder) {
    auto doc = svg();
    host::Node filter = generate_realistic_filter(*doc);
    // The attributes are compared as an ordered list, so an additional or reordered one fails too.
    // Without filterUnits, SVG measures x, y, width and height against the bounding box of the
    // shape, so 0, 0, 1, 1 is exactly that box.
    EXPECT_EQ(filter.attributes(), (std::vector<std::pair<std::string, std::string>>{
                                       {"id", "realistic-stitch-filter"},
                                       {"style", "color-interpolation-filters:sRGB"},
                                       {"x", "0"},
                                       {"y", "0"},
                                       {"width", "1"},
                                       {"height", "1"},
                                       {"inkscape:auto-region", "false"},
                                   }));
    // Order matters because an SVG filter primitive without an "in" attribute takes the result of
    // the one before it.
    std::vector<host::Node> primitives = filter.children();
    ASSERT_EQ(primitives.size(), 4u);
    EXPECT_EQ(primitives[0].tag(), "svg:feGaussianBlur");
    EXPECT_EQ(primitives[0].get("stdDeviation"), "0.9");
    EXPECT_EQ(primitives[0].get("in"), "SourceAlpha");
    EXPECT_EQ(primitives[1].tag(), "svg:feSpecularLighting");
    EXPECT_EQ(primitives[1].get("surfaceScale"), "4.29");
    ASSERT_EQ(primitives[1].children().size(), 1u);
    EXPECT_EQ(primitives[1].children()[0].tag(), "svg:feDistantLight");
    EXPECT_EQ(primitives[1].children()[0].get("azimuth"), "154");
    EXPECT_EQ(primitives[2].get("operator"), "atop");
    EXPECT_EQ(primitives[3].get("operator"), "arithmetic");
    EXPECT_EQ(primitives[3].get("k3"), "1.2");
    EXPECT_EQ(primitives[3].get("result"), "result3");
}

}  // namespace
}  // namespace korvanell
