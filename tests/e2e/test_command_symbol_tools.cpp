// The tools that add, hide and scale command symbols, run as the editor runs them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/style.h"
#include "lib/commands.h"
#include "tests/e2e/command_run.h"
#include "tests/e2e/designs.h"

namespace {

using korvanell::ProcessResult;
using korvanell_e2e::svg_design;

// Each test hands run the whole document text and the arguments; run passes both to run_file,
// which comes from SandboxTest.
struct CommandTools : korvanell_e2e::SandboxTest {
    CommandTools() : SandboxTest("command_tools") {}

    ProcessResult run(const std::string& svg, std::vector<std::string> args) { return run_file(svg, std::move(args)); }
};

// Collects the svg:g elements whose id starts with "command_group", in the order the walk meets
// them, so command_group1 and command_group2 both match. An element without an id reads as "" and
// is left out.
std::vector<host::Node> command_groups(const host::Document& d) {
    std::vector<host::Node> out;
    d.root().walk([&](host::Node n) {
        if (n.has_tag("svg:g") && n.get("id", "").starts_with("command_group")) out.push_back(n);
        return true;
    });
    return out;
}

TEST_F(CommandTools, GlobalCommandsGoToTheRootAndLayerCommandsNeedALayer) {
    const std::string svg = svg_design("<path id='p1' d='M 0,0 L 10,0' style='stroke:black'/>");
    auto out = output(run(svg, {"--extension=global_commands", "--origin=true", "--stop_position=true"}));
    const auto uses = out->xpath("/svg:svg/svg:use");
    // The size must be asserted before uses[0] and uses[1] are read, since a shorter result would
    // make the indexing invalid.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].get("xlink:href", ""), "#korvanell_origin");
    EXPECT_EQ(uses[1].get("xlink:href", ""), "#korvanell_stop_position");
    EXPECT_EQ(uses[0].get("x", ""), "0");
    // Two commands added in one run must not cover each other: the origin sits at x 0 and the stop
    // position 20 units to its right.
    EXPECT_EQ(uses[1].get("x", ""), "20");
    EXPECT_EQ(uses[1].get("y", ""), "-10");
    // The uses only refer to their symbols by id, so both definitions have to be in the document
    // too, directly under defs.
    for (const char* symbol : {"korvanell_origin", "korvanell_stop_position"})
        EXPECT_EQ(out->get_element_by_id(symbol).parent().local_name(), "defs") << symbol;

    // A command is chosen here, so the refusal can only come from the missing layer. It ends with
    // status 1 and writes no document.
    const auto refused = run(svg, {"--extension=layer_commands", "--ignore_layer=true"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.stderr_bytes.find("Please select a layer to include layer commands."), std::string::npos)
        << refused.stderr_bytes;
    EXPECT_TRUE(refused.stdout_bytes.empty());

    // With neither a command nor a layer the complaint is about the command alone, and a document
    // still comes back, without any use element.
    const auto none = run(svg, {"--extension=layer_commands"});
    EXPECT_EQ(none.stderr_bytes, "Please choose one or more commands to add.\n");
    EXPECT_TRUE(output(none)->xpath("//svg:use").empty());
}

TEST_F(CommandTools, LayerCommandsGoIntoTheCurrentLayer) {
    // The layer is found through the namedview's current-layer attribute; no id is passed on the
    // command line.
    const std::string svg = svg_design(
        "<sodipodi:namedview xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' "
        "inkscape:current-layer='l1'/><g id='l1' inkscape:groupmode='layer' transform='translate(5,5)'/>");
    auto out = output(run(svg, {"--extension=layer_commands", "--ignore_layer=true"}));
    const auto uses = out->get_element_by_id("l1").children();
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].get("xlink:href", ""), "#korvanell_ignore_layer");
    // The layer's translate(5,5) is not compensated: y is -10 in the layer's own coordinates, the
    // same value the root-level commands get.
    EXPECT_EQ(uses[0].get("y", ""), "-10");
}

TEST_F(CommandTools, ObjectCommandsSkipClonesAndSitAtTheChosenCorner) {
    const std::string svg = svg_design(
        "<rect id='r1' x='10' y='10' width='40' height='20' style='fill:red;stroke:black'/>"
        "<path id='p1' d='M 60,60 L 90,60' style='fill:none;stroke:black'/>"
        "<use id='c1' xlink:href='#p1' x='0' y='10'/>");
    // The clone c1 comes first in the selection, which shows that it is reported and passed over
    // without stopping p1 from getting its command.
    const auto r = run(svg, {"--extension=object_commands", "--id=c1", "--id=p1", "--trim=true"});
    EXPECT_EQ(r.stderr_bytes,
              "Cannot attach commands to Clone element(s) c1. They must be unlinked to add commands.\n"
              "* Select the clone(s)\n* Run: Extensions > Korvanell > Edit > Unlink Clone...\n");
    auto out = output(r);
    const auto groups = command_groups(*out);
    ASSERT_EQ(groups.size(), 1u);
    // The connector ties a command to its object: connection-end names the object by id, and the
    // connector lies inside the command's group.
    const auto connector = out->xpath("//svg:path[@inkscape:connection-end]");
    ASSERT_EQ(connector.size(), 1u);
    EXPECT_EQ(connector[0].get("inkscape:connection-end", ""), "#p1");
    EXPECT_EQ(connector[0].parent(), groups[0]);

    // The rectangle is a fill and a stroke: one command at its top left corner.
    auto corner = output(run(svg, {"--extension=object_commands", "--id=r1", "--trim=true", "--stop=true",
                                   "--command_position=top_left"}));
    const auto uses = corner->xpath("//svg:use[@xlink:href='#korvanell_trim' or @xlink:href='#korvanell_stop']");
    ASSERT_EQ(uses.size(), 2u);
    for (const host::Node& use : uses) {
        // StandaloneCommand gives the command's position as a point, which is compared with the
        // rectangle's x=10, y=10. Trim and stop both land on that corner.
        const auto command = korvanell::StandaloneCommand(use);
        EXPECT_NEAR(command.point.x, 10, 0.01);
        EXPECT_NEAR(command.point.y, 10, 0.01);
    }

    // Each of these runs lacks one half of the input, first the command and then the object, and
    // each has its own message. The second also shows that a document without command groups is
    // returned.
    const auto nothing_chosen = run(svg, {"--extension=object_commands", "--id=p1"});
    EXPECT_EQ(nothing_chosen.stderr_bytes, "Please choose one or more commands to attach.\n");
    const auto nothing_selected = run(svg, {"--extension=object_commands", "--trim=true"});
    EXPECT_EQ(nothing_selected.stderr_bytes, "Please select one or more objects to which to attach commands.\n");
    EXPECT_TRUE(command_groups(*output(nothing_selected)).empty());
}

TEST_F(CommandTools, ToggleVisibilityFollowsTheFirstGroup) {
    // Only the first group is hidden. Both must end up inline, so the first group decides for all;
    // toggled one by one, command_group2 would have become hidden. The element "other" is hidden
    // too but lacks the id prefix, so its style stays as it was.
    const std::string svg = svg_design(
        "<g id='command_group1' style='display:none'/><g id='command_group2'/><g id='other' style='display:none'/>");
    auto shown = output(run(svg, {"--extension=object_commands_toggle_visibility"}));
    for (const host::Node& g : command_groups(*shown))
        EXPECT_EQ(host::Style(g.get("style", "")).get("display", ""), "inline");
    EXPECT_EQ(shown->get_element_by_id("other").get("style", ""), "display:none");

    // Each run takes the previous run's output, so the state goes from inline to none and back to
    // inline.
    auto hidden = output(run(shown->to_string(), {"--extension=object_commands_toggle_visibility"}));
    for (const host::Node& g : command_groups(*hidden))
        EXPECT_EQ(host::Style(g.get("style", "")).get("display", ""), "none");
    auto again = output(run(hidden->to_string(), {"--extension=object_commands_toggle_visibility"}));
    for (const host::Node& g : command_groups(*again))
        EXPECT_EQ(host::Style(g.get("style", "")).get("display", ""), "inline");
}

TEST_F(CommandTools, ScaleSymbolsScalesOurDefinitionsOnly) {
    const std::string svg = svg_design(
        "<defs><symbol id='korvanell_trim' transform='scale(0.25)'/><symbol id='other'/>"
        "<marker id='korvanell-pattern-marker' markerWidth='0.1'/><marker id='foreign' markerWidth='3'/></defs>");
    auto out = output(run(svg, {"--extension=commands_scale_symbols", "--size=50"}));
    // A size of 50 halves the existing scale, 0.25 * 0.5 = 0.125, and the result is written with
    // both factors.
    EXPECT_EQ(out->get_element_by_id("korvanell_trim").get("transform", ""), "scale(0.125, 0.125)");
    EXPECT_FALSE(out->get_element_by_id("other").has("transform"));
    // The marker does not follow the symbol's arithmetic: half of its old 0.1 would be 0.05, but
    // 0.0625 is expected.
    EXPECT_EQ(out->get_element_by_id("korvanell-pattern-marker").get("markerWidth", ""), "0.0625");
    EXPECT_EQ(out->get_element_by_id("foreign").get("markerWidth", ""), "3");

    // A size that is not a number is refused with status 1, a message naming the option and no
    // document.
    const auto bad = run(svg, {"--extension=commands_scale_symbols", "--size=big"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.stderr_bytes.find("--size"), std::string::npos) << bad.stderr_bytes;
    EXPECT_TRUE(bad.stdout_bytes.empty());
}

}  // namespace
