/*
 * Checks how command symbols in an SVG document are recognised, read back, inserted and copied.
 * Tests parse a small document from a string, call the command functions on its nodes, and then
 * inspect either the returned records or the changed node tree. Several insert something first and
 * then read it back through the finder functions, so writing and reading must agree on ids, links
 * and coordinates. Calls expected to end the run go through exit_status, with a Messages object
 * created beforehand whose text is compared afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/extension.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/exceptions.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::exit_status;
using test::Messages;

// Both arguments are pasted in as raw markup, so the body must be well-formed and may use only the
// three prefixes declared here. The caller owns the returned document and keeps it alive while
// working with its nodes.
std::unique_ptr<host::Document> svg(const std::string& body, const std::string& root_attributes = "") {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace' " +
        root_attributes + ">" + body + "</svg>");
}

// Besides three plain command symbols this holds the awkward cases: an id with a number appended,
// an id with a foreign prefix, and a path whose id looks like a command but which is not a symbol.
const std::string kSymbols =
    "<defs><symbol id='korvanell_trim'/><symbol id='korvanell_stop'/><symbol id='korvanell_origin'/>"
    "<symbol id='korvanell_trim-3'/><symbol id='other_trim'/><path id='korvanell_fill_end'/></defs>";

TEST(CommandTable, SymbolFileDrawsEveryCommand) {
    host::Node defs = symbol_defs();
    for (const CommandInfo& c : COMMANDS) {
        SCOPED_TRACE(std::string(c.name));
        // Stays a null node when no child of the defs carries the expected id. The assertion after
        // the search then leaves the test before the null node is used, and the trace names the
        // command.
        host::Node symbol;
        for (const host::Node& child : defs.children())
            if (child.id() == "korvanell_" + std::string(c.name)) symbol = child;
        ASSERT_TRUE(symbol);
        EXPECT_TRUE(symbol.has_tag("svg:symbol"));
        EXPECT_FALSE(symbol.children().empty());
    }
}

TEST(CommandTable, ListsNameOnlyKnownCommands) {
    // Compares against the names in COMMANDS, so a misspelt entry in one of the four lists below
    // fails here and is printed.
    auto known = [](std::string_view n) {
        for (const CommandInfo& c : COMMANDS)
            if (c.name == n) return true;
        return false;
    };
    for (auto n : OBJECT_COMMANDS) EXPECT_TRUE(known(n)) << n;
    for (auto n : HIDDEN_CONNECTOR_COMMANDS) EXPECT_TRUE(known(n)) << n;
    for (auto n : LAYER_COMMANDS) EXPECT_TRUE(known(n)) << n;
    for (auto n : GLOBAL_COMMANDS) EXPECT_TRUE(known(n)) << n;
    EXPECT_EQ(get_command_description("stop_position"),
              "Jump destination for Stop commands (a.k.a. \"Frame Out position\").");
    // fill_start is not in the command table, and looking it up must throw instead of returning an
    // empty description.
    EXPECT_THROW(get_command_description("fill_start"), std::out_of_range);
}

// The link must be "#korvanell_" followed by exactly one table name. This is stricter than reading
// commands through connectors, where a symbol with the id korvanell_trim-3 still counts as trim.
TEST(IsCommandSymbol, NeedsOneExactCommandName) {
    const struct {
        const char* href;
        bool expected;
    } cases[] = {
        {"#korvanell_trim", true}, {"#korvanell_stop_position", true}, {"#korvanell_trim-3", false},
        {"#korvanell_", false},    {"korvanell_trim", false},          {"#other_trim", false},
    };
    auto doc = svg("<use id='u'/>");
    host::Node use = doc->get_element_by_id("u");
    // Tested before the loop sets a link: a use without any xlink:href has to give false.
    EXPECT_FALSE(is_command_symbol(use));
    for (const auto& c : cases) {
        use.set("xlink:href", c.href);
        EXPECT_EQ(is_command_symbol(use), c.expected) << c.href;
    }
}

// Either connection attribute is enough. The links point to "#x", which is not in the document, so
// the answer depends on the attribute being present and not on the link resolving.
TEST(IsCommand, ConnectorsHaveAConnectionEnd) {
    auto doc =
        svg("<path id='a' inkscape:connection-end='#x'/><path id='b' inkscape:connection-start='#x'/>"
            "<path id='c'/>");
    EXPECT_TRUE(is_command(doc->get_element_by_id("a")));
    EXPECT_TRUE(is_command(doc->get_element_by_id("b")));
    EXPECT_FALSE(is_command(doc->get_element_by_id("c")));
}

TEST(FindCommands, ReadsBothDirectionsAndSkipsWhatIsNoCommand) {
    auto doc = svg(kSymbols +
                   "<path id='obj' d='M 0,0 L 10,10'/><path id='other' d='M 0,0 L 1,1'/>"
                   "<g transform='translate(10,20)'>"
                   // use at the start
                   "<path id='c1' d='M 1,2 3,4' inkscape:connection-start='#u1' inkscape:connection-end='#obj'/>"
                   "<use id='u1' xlink:href='#korvanell_trim' x='5' y='6'/>"
                   // use at the end, numbered symbol id
                   "<path id='c2' d='M 1,2 3,4' inkscape:connection-start='#obj' inkscape:connection-end='#u2'/>"
                   "<use id='u2' xlink:href='#korvanell_trim-3' transform='scale(2)'/>"
                   "</g>"
                   // not readable: no use at either end, foreign symbol, dangling link, empty path,
                   // link without "#", a non-command symbol, an unreadable transform or position
                   "<path id='c3' d='M 1,2 3,4' inkscape:connection-start='#other' inkscape:connection-end='#obj'/>"
                   "<use id='u4' xlink:href='#other_trim'/>"
                   "<path id='c4' d='M 1,2 3,4' inkscape:connection-start='#u4' inkscape:connection-end='#obj'/>"
                   "<path id='c5' d='M 1,2 3,4' inkscape:connection-start='#gone' inkscape:connection-end='#obj'/>"
                   "<path id='c6' d='' inkscape:connection-start='#u1' inkscape:connection-end='#obj'/>"
                   "<path id='c7' d='M 1,2 3,4' inkscape:connection-start='u1' inkscape:connection-end='#obj'/>"
                   "<use id='u8' xlink:href='#korvanell_fill_end'/>"
                   "<use id='u9' xlink:href='#korvanell_stop' transform='rotate(x)'/>"
                   "<path id='c10' d='M 1,2 3,4' inkscape:connection-start='#u9' inkscape:connection-end='#obj'/>"
                   "<use id='u10' xlink:href='#korvanell_stop' x='1cm'/>"
                   "<path id='c11' d='M 1,2 3,4' inkscape:connection-start='#u10' inkscape:connection-end='#obj'/>"
                   "<path id='c8' d='M 1,2 3,4' inkscape:connection-start='#u8' inkscape:connection-end='#obj'/>"
                   "<path id='c9' d='M 1,2 3,4' inkscape:connection-start='#u1' inkscape:connection-end='#other'/>");
    // Only c1 and c2 may come back, in document order. c9 is a readable trim connector, but it
    // leads to the other path, so it must not show up here.
    std::vector<Command> commands = find_commands(doc->get_element_by_id("obj"));
    ASSERT_EQ(commands.size(), 2u);

    EXPECT_EQ(commands[0].command, "trim");
    // False because the symbol u1 is at the connector's start and the object at its end; c2 below
    // is drawn the opposite way.
    EXPECT_FALSE(commands[0].symbol_is_end);
    EXPECT_EQ(commands[0].use.id(), "u1");
    EXPECT_EQ(commands[0].target.id(), "obj");
    // The position is in document coordinates: the use's x and y of (5, 6) moved by the parent
    // group's translate(10,20) give (15, 26).
    EXPECT_EQ(commands[0].target_point, Point(15, 26));
    EXPECT_EQ(commands[0].description(), "Trim thread after sewing this object");

    EXPECT_EQ(commands[1].command, "trim");
    EXPECT_TRUE(commands[1].symbol_is_end);
    EXPECT_EQ(commands[1].use.id(), "u2");
    // The use's own scale(2) leaves (0, 0) where it is, and the group's translation then moves it
    // to (10, 20).
    EXPECT_EQ(commands[1].target_point, Point(10, 20));  // x, y missing count as 0
    EXPECT_EQ(commands[1].to_string(), "Command('trim', " + Point(10, 20).to_string() + ")");

    // Seen from u8, the far end of connector c8 is obj, a path and not a use, so there is no
    // command to report.
    EXPECT_TRUE(find_commands(doc->get_element_by_id("u8")).empty());
}

TEST(StandaloneCommands, LayerAndGlobalFinders) {
    auto doc = svg(kSymbols +
                   "<g id='layer' inkscape:groupmode='layer' transform='translate(1,1)'>"
                   "<g><use id='deep' xlink:href='#korvanell_trim' x='3' y='4'/></g>"
                   "<use xlink:href='#korvanell_stop'/><use xlink:href='#korvanell_missing'/></g>"
                   "<use id='outside' xlink:href='#korvanell_trim'/>");
    host::Node layer = doc->get_element_by_id("layer");
    // The search goes below direct children: the matching use sits in a plain group inside the
    // layer. The trim outside the layer must be left out.
    auto in_layer = layer_commands(layer, "trim");
    ASSERT_EQ(in_layer.size(), 1u);
    EXPECT_EQ(in_layer[0].node.id(), "deep");
    // (3, 4) from the use plus the layer's translate(1,1).
    EXPECT_EQ(in_layer[0].point, Point(4, 5));
    // Counts the trim inside the layer as well as the one outside it.
    EXPECT_EQ(global_commands(doc->root(), "trim").size(), 2u);
    // The use linking to korvanell_missing resolves to no symbol and is passed over without an
    // error.
    EXPECT_EQ(global_commands(doc->root(), "stop").size(), 1u);
    // An origin symbol does exist in the defs, but no use draws it. A definition alone is not a
    // command.
    EXPECT_FALSE(global_command(doc->root(), "origin").has_value());
    ASSERT_TRUE(global_command(layer, "stop").has_value());
}

TEST(GlobalCommand, MoreThanOneEndsTheRunWithStatusOne) {
    // The second origin is also connected to an object: it still counts.
    auto doc = svg(kSymbols +
                   "<use id='o1' xlink:href='#korvanell_origin'/><path id='obj' d='M 0,0 1,1'/>"
                   "<g><path d='M 0,0 1,1' inkscape:connection-start='#o2' inkscape:connection-end='#obj'/>"
                   "<use id='o2' xlink:href='#korvanell_origin'/></g>");
    Messages messages;
    // Two matches are fatal here, unlike in global_commands, which returns them all. The wrapper
    // hands back the exit status so the test can go on to read the message.
    EXPECT_EQ(exit_status([&] { global_command(doc->root(), "origin"); }), 1);
    EXPECT_EQ(messages.text(),
              "Error: there is more than one origin command in the document, but there can only be one.  "
              "Please remove all but one.\n"
              "origin: Origin for exported embroidery files\n");
}

TEST(AddLayerCommands, GlobalCommandsOnTheRoot) {
    auto doc = svg("<g id='layer1' inkscape:groupmode='layer'/>", "viewBox='0 0 100 100' width='200' height='200'");
    add_layer_commands(doc->root(), {"origin", "stop_position"});

    std::vector<host::Node> uses;
    for (const host::Node& child : doc->root().children())
        if (child.has_tag("svg:use")) uses.push_back(child);
    ASSERT_EQ(uses.size(), 2u);
    const char* names[] = {"origin", "stop_position"};
    // Symbols added in one call are set side by side: the first at x 0, the second 20 units
    // further right, both at y -10.
    const char* xs[] = {"0", "20"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        host::Node use = uses[i];
        EXPECT_EQ(use.get("xlink:href"), "#korvanell_" + std::string(names[i]));
        EXPECT_EQ(use.get("x"), xs[i]);
        EXPECT_EQ(use.get("y"), "-10");
        EXPECT_EQ(use.get("width"), "100%");
        EXPECT_EQ(use.get("height"), "100%");
        // Two px per user unit: the symbol is drawn in page px, as large as in any document.
        EXPECT_EQ(use.get("transform"), "scale(0.5, 0.5)");
        EXPECT_EQ(use.get("inkscape:label"), "Korvanell Command: " + std::string(get_command_description(names[i])));
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the id begins with "use".
        EXPECT_EQ(use.id()->rfind("use", 0), 0u);

        host::Node symbol = doc->get_element_by_id("korvanell_" + std::string(names[i]));
        ASSERT_TRUE(symbol);
        // The document started without any defs, so adding the command also has to bring the
        // symbol's definition into them.
        EXPECT_EQ(symbol.parent(), doc->defs());
        EXPECT_EQ(symbol.get("transform"), "scale(0.25)");
        EXPECT_EQ(host::node_style(symbol).get("opacity"), "0.7");
    }
    // Both uses get generated ids, which must differ for links to them to stay unambiguous.
    EXPECT_NE(uses[0].id(), uses[1].id());
    EXPECT_TRUE(global_command(doc->root(), "origin").has_value());
}

TEST(AddLayerCommands, LayerCommandInALayerAndOnTheRoot) {
    auto doc = svg("<g id='layer1' inkscape:groupmode='layer' transform='translate(5,5)'/>",
                   "viewBox='0 0 100 100' width='200' height='200'");
    host::Node layer = doc->get_element_by_id("layer1");
    add_layer_commands(layer, {"ignore_layer"});
    ASSERT_EQ(layer.children().size(), 1u);
    EXPECT_EQ(layer_commands(layer, "ignore_layer").size(), 1u);
    EXPECT_FALSE(layer.children()[0].get("transform", "").empty());

    auto bare = svg("");
    Messages messages;
    // The origin alone would be allowed on the root, as the test above shows. One layer command in
    // the list is enough to stop the whole call.
    EXPECT_EQ(exit_status([&] { add_layer_commands(bare->root(), {"ignore_layer", "origin"}); }), 1);
    EXPECT_EQ(messages.text(), "Please select a layer to include layer commands.\n");
    // The check comes before any change: neither the use nor the symbol of the permitted origin
    // may be left behind.
    EXPECT_TRUE(bare->xpath("//svg:use").empty());
    EXPECT_TRUE(bare->xpath("//svg:symbol").empty());
}

TEST(EnsureSymbol, CopiesOnceAndFailsForUnknownNames) {
    auto doc = svg("");
    ensure_symbol(doc->root(), "trim");
    // The repeated call must find the symbol already present; a second copy would put a duplicate
    // id in the document.
    ensure_symbol(doc->root(), "trim");
    EXPECT_EQ(doc->xpath("//svg:symbol[@id='korvanell_trim']").size(), 1u);
    EXPECT_FALSE(doc->get_element_by_id("korvanell_trim").children().empty());
    // Caught by hand because the message is compared too. FAIL covers the case where nothing is
    // thrown.
    try {
        ensure_symbol(doc->root(), "fill_start");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to find fill_start in Korvanell symbols!");
    }

    auto grouped =
        svg("<g id='g'><use xlink:href='#korvanell_stop'/><g><use xlink:href='#korvanell_origin'/>"
            "<use xlink:href='#korvanell_stop'/></g></g>");
    ensure_command_symbols(grouped->get_element_by_id("g"));
    // Three uses name two different symbols, one of them only in the nested group, so nested uses
    // are followed and the repeated stop adds no second copy.
    EXPECT_EQ(grouped->xpath("//svg:defs/svg:symbol").size(), 2u);
}

TEST(AddGroupAndSymbol, ObjectCommandPieces) {
    auto doc = svg("<g transform='translate(10,0)'><path id='obj' d='M 0,0 L 10,10'/><path id='next'/></g>");
    host::Node obj = doc->get_element_by_id("obj");
    host::Node group = add_group(doc->root(), obj, "stop");
    // The group goes directly after the object, ahead of the sibling that used to follow it.
    EXPECT_EQ(obj.next_sibling(), group);
    EXPECT_EQ(group.id()->rfind("command_group", 0), 0u);
    EXPECT_EQ(group.get("inkscape:label"), "Korvanell Command: Stop (pause machine) after sewing this object");
    // The group's transform undoes its parent's translate(10,0), mapping x 0 to -10. Coordinates
    // written inside the group can therefore be plain document coordinates.
    EXPECT_EQ(host::parse_transform(group.get("transform", "")).apply({0, 0}).x, -10);

    host::Node use = add_symbol(doc->root(), group, "stop", Point(0.1, 2.5));
    // Coordinates are written in short form, so 0.1 must not gain trailing digits.
    EXPECT_EQ(use.get("x"), "0.1");
    EXPECT_EQ(use.get("y"), "2.5");
    EXPECT_EQ(use.get("xlink:href"), "#korvanell_stop");
    EXPECT_EQ(use.get("inkscape:label"), "command marker");
    EXPECT_EQ(use.id()->rfind("command_use", 0), 0u);
}

TEST(CommandClone, CopiesTheCommandOntoAnotherObject) {
    auto doc =
        svg(kSymbols +
            "<g id='parent1' transform='translate(100,0)'><path id='obj' d='M 0,0 L 10,10'/>"
            "<g id='grp' transform='translate(-100,0)'>"
            "<path id='con' d='M 5,5 1,1' inkscape:connection-start='#obj' inkscape:connection-end='#use1' "
            "inkscape:connector-type='polyline'/>"
            "<use id='use1' xlink:href='#korvanell_trim' x='5' y='5'/></g></g>"
            "<g id='parent2' transform='translate(0,50)'><path d='M 0,0 L 1,1' transform='translate(7,0)'/></g>");
    // This path has no id on purpose. The copied connector can only link to it once cloning has
    // given it one, which is checked further down.
    host::Node new_target = doc->xpath("//svg:g[@id='parent2']/svg:path")[0];
    std::vector<Command> commands = find_commands(doc->get_element_by_id("obj"));
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_TRUE(commands[0].symbol_is_end);

    host::Node group = commands[0].clone(new_target);
    EXPECT_EQ(group.parent().id(), "parent2");
    // Unlike add_group, which inserts right after the object, the clone is appended as the last
    // child of the new target's parent.
    EXPECT_EQ(group, doc->get_element_by_id("parent2").last_child());
    ASSERT_EQ(group.children().size(), 2u);
    host::Node connector = group.children()[0];
    host::Node use = group.children()[1];
    // The group, use and connector need ids of their own, or links in the document could lead back
    // to the originals.
    EXPECT_NE(group.id(), "grp");
    EXPECT_NE(use.id(), "use1");
    EXPECT_NE(connector.id(), "con");
    // The link has to follow the renamed use; left at "#use1", the copy would still be tied to the
    // old symbol.
    EXPECT_EQ(connector.get("inkscape:connection-end"), "#" + *use.id());
    ASSERT_TRUE(new_target.id());
    EXPECT_EQ(connector.get("inkscape:connection-start"), "#" + *new_target.id());
    EXPECT_EQ(connector.get("inkscape:connector-type"), "polyline");

    // The copy keeps its place relative to its target: the old symbol sat at (-95, 5) in
    // its target's own coordinates, and so does the new one (new target at (7, 50)).
    std::vector<Command> copied = find_commands(new_target);
    ASSERT_EQ(copied.size(), 1u);
    // In document coordinates the offset (-95, 5) added to the new target's place (7, 50) gives
    // (-88, 55).
    EXPECT_NEAR(copied[0].target_point.x, -88, 1e-9);
    EXPECT_NEAR(copied[0].target_point.y, 55, 1e-9);
}

TEST(PointCommandSymbolsUp, RemovesRotationOfCommandUsesOnly) {
    auto doc = svg(kSymbols +
                   "<g id='g' transform='rotate(30)'><use id='cmd' xlink:href='#korvanell_trim' x='4' y='0'/>"
                   "<use id='plain' xlink:href='#other_trim'/><use id='dangling' xlink:href='#nothing'/></g>");
    // Taken before the call, since it changes the node: the anchor (4, 0) turned by the group's 30
    // degrees lies at about (3.46, 2).
    const Point before = doc->get_element_by_id("cmd").composed_transform().apply({4, 0});
    point_command_symbols_up(doc->get_element_by_id("g"));
    host::Node cmd = doc->get_element_by_id("cmd");
    const host::Transform t = cmd.composed_transform();
    // b and c are the off-diagonal parts of the matrix; both at zero means no rotation or skew
    // remains, the parent group's included.
    EXPECT_NEAR(t.b, 0, 1e-9);
    EXPECT_NEAR(t.c, 0, 1e-9);
    // x and y are read again because the call may rewrite them. What must hold is that position
    // and transform together still give the old point.
    const Point after = t.apply({std::stod(cmd.get("x", "0")), std::stod(cmd.get("y", "0"))});
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    // A use of a foreign symbol keeps its rotation and gains no transform. The dangling use is
    // there so that the call has to get past a link that resolves to nothing.
    EXPECT_FALSE(doc->get_element_by_id("plain").has("transform"));
}

}  // namespace
}  // namespace korvanell
