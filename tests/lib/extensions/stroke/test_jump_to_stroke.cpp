// Jumps between elements of one colour become running stitches, or a trim on the element
// before them.

#include <cmath>

#include <gtest/gtest.h>

#include "lib/commands.h"
#include "lib/extensions/edit/jump_to_trim.h"
#include "lib/extensions/stroke/jump_to_stroke.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"
#include "toolkit/number_text.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;

// Runs JumpToStroke and JumpToTrim on small drawings and checks what they do with the gap between
// two strokes. Most drawings come from pair_mm, which sets the gap in millimetres, while the cases
// vary colour, attributes and options. Connecting paths are found through connectors and attached
// command symbols through has_symbol. The merging tests expect no separate connector, but one path
// that runs through both strokes.
std::string stroke(const std::string& id, const std::string& d, const std::string& color = "#ff0000",
                   const std::string& extra = "") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:" + color + ";stroke-width:1' " + extra + "/>";
}

// The first stroke ends at x = 0, so that a jump to x is exactly x long.
std::string x_at_mm(double mm) { return toolkit::shortest_text(mm * PIXELS_PER_MM); }

// Two strokes in one group: the first ends at (0, 10), the second starts `mm` to its right.
std::string pair_mm(double mm, const std::string& second_color = "#ff0000", const std::string& first_extra = "") {
    // `b` ends at x = 80 whatever the gap, so `mm` has to stay below about 21, or the second
    // stroke would run backwards.
    return "<g id='g'>" + stroke("a", "M -20,10 L 0,10", "#ff0000", first_extra) +
           stroke("b", "M " + x_at_mm(mm) + ",10 L 80,10", second_color) + "</g>";
}

std::vector<host::Node> connectors(const host::Document& doc) {
    std::vector<host::Node> out;
    // The label is the only mark looked for, so a drawing used with this helper must not give that
    // label to a path of its own.
    for (const host::Node& path : doc.xpath("//svg:path"))
        if (path.label() == "Running Stitch") out.push_back(path);
    return out;
}

TEST(JumpToStroke, AConnectorGoesBeforeTheSecondStrokeFromStitchToStitch) {
    auto ran = run_command<JumpToStroke>(svg_document(pair_mm(5)), {});
    EXPECT_EQ(ran.messages, "");
    const auto found = connectors(ran.doc());
    ASSERT_EQ(found.size(), 1u);
    const host::Node connector = found[0];
    EXPECT_EQ(connector.parent(), ran.node("g"));
    // The connector lies directly before `b`, which places it between the two strokes in document
    // order.
    EXPECT_EQ(connector.next_sibling(), ran.node("b"));
    EXPECT_EQ(connector.get("korvanell:running_stitch_length_mm"), "2.5");
    EXPECT_EQ(connector.get("korvanell:running_stitch_tolerance_mm"), "2.0");
    EXPECT_EQ(connector.get("style"), "stroke:#ff0000;stroke-width:1.0;fill:none;");
    const auto points = subpath_points(connector.get("d", ""));
    ASSERT_EQ(points.size(), 1u);
    // One straight line and nothing else: from the end of `a` at (0, 10) to the start of `b`,
    // about 18.9 units to the right.
    ASSERT_EQ(points[0].size(), 2u);
    EXPECT_NEAR(points[0][0].x, 0, 0.01);
    EXPECT_NEAR(points[0][0].y, 10, 0.01);
    EXPECT_NEAR(points[0][1].x, 5 * PIXELS_PER_MM, 0.01);
    EXPECT_NEAR(points[0][1].y, 10, 0.01);
}

TEST(JumpToStroke, WhichJumpsAreConnected) {
    // Both limits are exclusive: a gap of exactly 3 at the default minimum, or of 5 with a maximum
    // of 5, gets no connector, while a maximum of 6 lets the 5 mm gap through. A trim, a stop or
    // forced lock stitches on the first stroke each prevent the connector by default. In the last
    // case the option is 0 and the stroke's own minimum is 1, so a gap of 2 is connected.
    const struct {
        const char* what;
        double mm;
        std::string second_color;
        std::string first_extra;
        std::vector<std::string> args;
        std::size_t connectors;
    } cases[] = {
        {"a short jump", 2, "#ff0000", "", {}, 0},
        {"another colour", 5, "#0000ff", "", {}, 0},
        {"a trim before", 5, "#ff0000", "korvanell:trim_after='True'", {}, 0},
        {"a trim before, not excluded", 5, "#ff0000", "korvanell:trim_after='True'", {"--exclude-trim=false"}, 1},
        {"a stop before", 5, "#ff0000", "korvanell:stop_after='True'", {}, 0},
        {"lock stitches forced before", 5, "#ff0000", "korvanell:force_lock_stitches='True'", {}, 0},
        {"exactly the maximum", 5, "#ff0000", "", {"--maximum-jump-length=5"}, 0},
        {"below the maximum", 5, "#ff0000", "", {"--maximum-jump-length=6"}, 1},
        {"exactly the minimum", 3, "#ff0000", "", {}, 0},
        {"the element's own minimum",
         2,
         "#ff0000",
         "korvanell:min_jump_stitch_length_mm='1'",
         {"--minimum-jump-length=0"},
         1},
    };
    for (const auto& c : cases) {
        auto ran = run_command<JumpToStroke>(svg_document(pair_mm(c.mm, c.second_color, c.first_extra)), c.args);
        EXPECT_EQ(connectors(ran.doc()).size(), c.connectors) << c.what;
    }
}

TEST(JumpToStroke, ConnectOnlyWithinTheSameGroupOrLayer) {
    const std::string svg = svg_document("<g id='g1'>" + stroke("a", "M -20,10 L 0,10") + "</g><g id='g2'>" +
                                         stroke("b", "M " + x_at_mm(5) + ",10 L 80,10") + "</g>");
    const struct {
        const char* mode;
        std::size_t connectors;
    } cases[] = {{"all", 1}, {"layer", 1}, {"group", 0}};
    // Both groups lie in the same layer, so `layer` connects them just as `all` does; `group` does
    // not, because g1 and g2 are different parents.
    for (const auto& c : cases) {
        auto ran = run_command<JumpToStroke>(svg, {std::string("--connect=") + c.mode});
        const auto found = connectors(ran.doc());
        ASSERT_EQ(found.size(), c.connectors) << c.mode;
        // The second stroke is its group's first child: the connector goes before the group.
        if (!found.empty()) {
            EXPECT_EQ(found[0].next_sibling(), ran.node("g2"));
        }
    }
}

TEST(JumpToStroke, TheConnectorIsWrittenInItsParentsCoordinates) {
    const std::string svg = svg_document("<g id='g' transform='translate(100,0) scale(2)'>" +
                                         stroke("a", "M 10,10 L 30,10") + stroke("b", "M 40,10 L 60,10") + "</g>");
    // 10 user units apart inside the group, 20 on the page: a jump of 5.3 mm.
    auto ran = run_command<JumpToStroke>(svg, {});
    const auto found = connectors(ran.doc());
    // The length has to be measured on the page. The 10 units inside the group would be only about
    // 2.6 mm, below the default minimum of 3, and no connector would appear.
    ASSERT_EQ(found.size(), 1u);
    const auto points = subpath_points(found[0].get("d", ""));
    // On the page these ends are at x = 160 and 180. Writing those values would apply the group's
    // transform a second time.
    EXPECT_NEAR(points[0][0].x, 30, 0.01);
    EXPECT_NEAR(points[0][1].x, 40, 0.01);
}

TEST(JumpToStroke, MergingLeavesOnePathThroughBothStrokes) {
    auto ran = run_command<JumpToStroke>(svg_document(pair_mm(5)), {"--merge=true"});
    EXPECT_TRUE(connectors(ran.doc()).empty());
    // `b` is the element that survives and keeps its id; `a` goes, because its points now begin
    // the path of `b`.
    EXPECT_FALSE(ran.node("a"));
    const host::Node b = ran.node("b");
    ASSERT_TRUE(b);
    const auto points = subpath_points(b.get("d", ""));
    ASSERT_EQ(points.size(), 1u);
    // The points of `a` come first, then those of `b`; the straight line from (0, 10) to the third
    // point is the former gap. Each point has y = 10, so comparing x is enough.
    const std::vector<host::Point> expected = {{-20, 10}, {0, 10}, {5 * PIXELS_PER_MM, 10}, {80, 10}};
    ASSERT_EQ(points[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(points[0][i].x, expected[i].x, 1e-6) << i;
}

// `a` names no stroke method and `b` asks for a zigzag. One path can carry only one method, so
// --merge falls back to an ordinary connector and both strokes stay.
TEST(JumpToStroke, MergingNeedsTheSameStrokeMethod) {
    const std::string svg = svg_document(
        "<g id='g'>" + stroke("a", "M -20,10 L 0,10") +
        stroke("b", "M " + x_at_mm(5) + ",10 L 80,10", "#ff0000", "korvanell:stroke_method='zigzag_stitch'") + "</g>");
    auto ran = run_command<JumpToStroke>(svg, {"--merge=true"});
    EXPECT_TRUE(ran.node("a"));
    EXPECT_TRUE(ran.node("b"));
    EXPECT_EQ(connectors(ran.doc()).size(), 1u);
}

TEST(JumpToStroke, AClosedPathIsOpenedWithALineBackToItsStart) {
    EXPECT_EQ(prepare_path_for_merge(host::Path("M 0,0 L 10,0 L 10,10 Z")).to_string(), "M 0 0 L 10 0 L 10 10 L 0 0");
    // This path is already back at its start before the close command, so no second line of zero
    // length is added. The open path in the next case gains no line either and only comes out in
    // absolute coordinates.
    EXPECT_EQ(prepare_path_for_merge(host::Path("M 0,0 L 10,0 L 0,0 Z")).to_string(), "M 0 0 L 10 0 L 0 0");
    EXPECT_EQ(prepare_path_for_merge(host::Path("m 0,0 l 10,0")).to_string(), "M 0 0 L 10 0");
}

TEST(JumpToStroke, CutSubpathsAreJoinedBackInTheirOrder) {
    // One stroke of three subpaths, far enough apart to jump; nothing selected.
    const std::string far = x_at_mm(5);
    // The gaps are 5 mm and, from (80, 10) to (10, 60), about 22.8 mm, so both are long enough to
    // be joined.
    const std::string svg = svg_document(stroke("s", "M -20,10 L 0,10 M " + far + ",10 L 80,10 M 10,60 L 30,60"));
    auto ran = run_command<JumpToStroke>(svg, {"--merge_subpaths=true"});
    EXPECT_FALSE(ran.node("s"));
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    // The original is replaced by copies, one for each subpath, whose ids are made from its own.
    // After joining, one of them is left.
    EXPECT_TRUE(layer[0].id().value_or("").starts_with("s_"));
    const auto points = subpath_points(layer[0].get("d", ""));
    ASSERT_EQ(points.size(), 1u);
    // Two values show the order: only the first subpath starts at x = -20, and only the third lies
    // at y = 60.
    EXPECT_NEAR(points[0].front().x, -20, 1e-6);
    EXPECT_NEAR(points[0].back().y, 60, 1e-6);
}

TEST(JumpToStroke, CutSubpathsTooCloseToJoinKeepTheirOrder) {
    const std::string svg = svg_document(stroke("s", "M -20,10 L 0,10 M " + x_at_mm(2) + ",10 L 80,10"));
    auto ran = run_command<JumpToStroke>(svg, {"--merge_subpaths=true", "--id=s"});
    const auto layer = ran.node("layer").children();
    // The 2 mm gap is below the default minimum, so nothing is joined, but the stroke has been cut
    // all the same and stays as two elements.
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_NEAR(subpath_points(layer[0].get("d", ""))[0][0].x, -20, 1e-6);
    EXPECT_NEAR(subpath_points(layer[1].get("d", ""))[0][1].x, 80, 1e-6);
    // The copies come from one element, so each needs an id of its own.
    EXPECT_NE(layer[0].id(), layer[1].id());
    for (const host::Node& copy : layer) EXPECT_TRUE(copy.id().value_or("").starts_with("s_"));
}

TEST(JumpToStroke, NothingToWorkOnSaysSo) {
    const std::string svg = svg_document("");
    auto ran = run_command<JumpToStroke>(svg, {});
    // With nothing selected the command works on the entire document, so the message speaks of
    // that and not of a selection.
    EXPECT_NE(ran.messages.find("There are no objects in the entire document"), std::string::npos);
}

// Looks only at commands that find_commands reports for the node. The trim_after and stop_after
// parameters are checked separately, as attributes.
bool has_symbol(const host::Node& node, const std::string& command) {
    for (const Command& c : find_commands(node))
        if (c.command == command) return true;
    return false;
}

TEST(JumpToTrim, TheElementBeforeAJumpGetsTheCommandOnce) {
    // Here the limits are inclusive, unlike those for connectors: a gap of exactly 3 at the
    // default minimum and one of 5 with a maximum of 5 both get the trim.
    const struct {
        const char* what;
        double mm;
        std::vector<std::string> args;
        const char* param;  // set on the first stroke, or none
        const char* symbol;
    } cases[] = {
        {"a trim parameter", 5, {}, "korvanell:trim_after", nullptr},
        {"exactly the minimum", 3, {}, "korvanell:trim_after", nullptr},
        {"exactly the maximum", 5, {"--maximum-jump-length=5"}, "korvanell:trim_after", nullptr},
        {"above the maximum", 5, {"--maximum-jump-length=4"}, nullptr, nullptr},
        {"a short jump", 2, {}, nullptr, nullptr},
        {"a stop parameter", 5, {"--command=stop"}, "korvanell:stop_after", nullptr},
        {"a stop symbol", 5, {"--command=stop", "--use-command-symbols=true"}, nullptr, "stop"},
    };
    for (const auto& c : cases) {
        auto ran = run_command<JumpToTrim>(svg_document(pair_mm(c.mm)), c.args);
        const host::Node a = ran.node("a");
        // Both attributes are checked in each case, so a stop that also set a trim would fail, and
        // so would a symbol that came with a parameter.
        for (const char* attribute : {"korvanell:trim_after", "korvanell:stop_after"})
            EXPECT_EQ(a.get(attribute),
                      c.param && std::string(c.param) == attribute ? std::optional<std::string>("True") : std::nullopt)
                << c.what << " " << attribute;
        EXPECT_EQ(has_symbol(a, "stop"), c.symbol != nullptr) << c.what;
        EXPECT_FALSE(ran.node("b").has("korvanell:trim_after")) << c.what;

        // A second run finds the command there and adds nothing.
        const std::string once = ran.doc().to_string();
        auto again = run_command<JumpToTrim>(once, c.args);
        // The first result is parsed and written once more, so both sides have been through the
        // same reading and writing and differ only if the second run changed something.
        EXPECT_EQ(again.doc().to_string(), host::Document::parse(once)->to_string()) << c.what;
    }
}

TEST(JumpToTrim, DifferentColoursNeverGetATrim) {
    // The same 5 mm gap gets a trim when the colours match, so the colour change alone prevents it
    // here.
    auto ran = run_command<JumpToTrim>(svg_document(pair_mm(5, "#0000ff")), {});
    EXPECT_FALSE(ran.node("a").has("korvanell:trim_after"));
}

TEST(JumpToTrim, AnExistingStopIsEnough) {
    auto ran = run_command<JumpToTrim>(svg_document(pair_mm(5, "#ff0000", "korvanell:stop_after='true'")),
                                       {"--command=stop", "--use-command-symbols=true"});
    // The parameter counts as a stop even though symbols are asked for, and its lower-case value
    // is accepted and left as written.
    EXPECT_FALSE(has_symbol(ran.node("a"), "stop"));
    EXPECT_EQ(ran.node("a").get("korvanell:stop_after"), "true");
}

}  // namespace
}  // namespace korvanell
