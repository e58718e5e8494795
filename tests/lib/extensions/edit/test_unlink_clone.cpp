// Unlink clone: clones become copies of what they show, with the clone's id and the commands
// of the copied object connected to them.

#include <gtest/gtest.h>

#include "lib/commands.h"
#include "lib/extensions/edit/unlink_clone.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Definition that the trim command's use element points to; it has to be in the same document as
// the command.
const std::string TRIM_DEFS = "<defs><symbol id='korvanell_trim'><path d='M 0,0 h 1'/></symbol></defs>";

TEST(UnlinkClone, ACloneOfAPathWithATrimBecomesAPathWithTheTrim) {
    // A command is tied to its object by a connector path: its start names the use showing the
    // symbol, its end names the object. Here that object is src, so the clone has no connector of
    // its own before the run.
    const std::string body = TRIM_DEFS +
                             "<path id='src' d='M 0,0 h 30 v 30 h -30 Z' style='fill:#f00' korvanell:angle='10'/>"
                             "<g id='command_group1'><path id='command_connector1' d='M 0,0 L 5,5' "
                             "inkscape:connection-start='#command_use1' inkscape:connection-end='#src'/>"
                             "<use id='command_use1' xlink:href='#korvanell_trim'/></g>"
                             "<use id='clone' xlink:href='#src' transform='translate(50,0)'/>";
    auto ran = run_command<UnlinkClone>(svg_document(body), {"--id=clone"});
    EXPECT_EQ(ran.messages, "");
    // The copy is looked up under the clone's id, which it takes over from the use element.
    const host::Node copy = ran.node("clone");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy.has_tag("svg:path"));
    EXPECT_EQ(copy.get("d"), "M 0,0 h 30 v 30 h -30 Z");
    // A translation turns nothing, so the angle keeps its value and only its form changes, from 10
    // to 10.0.
    EXPECT_EQ(copy.get("korvanell:angle"), "10.0");  // written back by the angle adjustment
    const auto commands = find_commands(copy);
    // Must stop the test on a wrong count, since the next line indexes the first entry.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "trim");
    // The source keeps its own command.
    ASSERT_EQ(find_commands(ran.node("src")).size(), 1u);
    EXPECT_EQ(ran.doc().xpath("//svg:use[@xlink:href='#src']").size(), 0u);
}

TEST(UnlinkClone, SymbolsBecomeAGroupWithTheClonesIdOrLooseChildren) {
    const std::string body =
        "<defs><symbol id='sym'><path id='p1' d='M 0,0 h 5' style='stroke:#000'/>"
        "<path id='p2' d='M 0,5 h 5' style='stroke:#000'/></symbol></defs>"
        "<use id='clone' xlink:href='#sym' x='10'/>";
    // Without the add-group option the symbol's two paths are wrapped in a group, which gives the
    // clone's id an element to live on.
    auto grouped = run_command<UnlinkClone>(svg_document(body), {"--id=clone"});
    const host::Node group = grouped.node("clone");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group.has_tag("svg:g"));
    EXPECT_EQ(group.children().size(), 2u);
    EXPECT_TRUE(grouped.node("sym"));  // the definition itself stays

    // With no group, no element carries the clone's id, so looking it up finds nothing.
    auto loose = run_command<UnlinkClone>(svg_document(body), {"--id=clone", "--add-group=false"});
    EXPECT_FALSE(loose.node("clone"));
    // Matches direct children of the layer only, so the two paths still inside the symbol are not
    // counted and 2 means exactly the copies.
    EXPECT_EQ(loose.doc().xpath("//svg:g[@id='layer']/svg:path").size(), 2u);
    EXPECT_EQ(loose.doc().xpath("//svg:symbol").size(), 1u);
}

TEST(UnlinkClone, NestedClonesResolveOnlyWhenRecursive) {
    // The clone shows a group that itself contains a clone of p, so copying src brings a second
    // use element along.
    const std::string body =
        "<g id='src'><path id='p' d='M 0,0 h 5' style='stroke:#000'/>"
        "<use id='inner' xlink:href='#p' x='3'/></g>"
        "<use id='clone' xlink:href='#src' y='20'/>";
    auto deep = run_command<UnlinkClone>(svg_document(body), {"--id=clone"});
    // The search is limited to the copy, because the inner clone inside src is not part of the
    // selection. Recursion is on unless switched off, so no use is left in the copy.
    EXPECT_EQ(deep.doc().xpath("//svg:g[@id='clone']//svg:use").size(), 0u);
    auto shallow = run_command<UnlinkClone>(svg_document(body), {"--id=clone", "-r", "false"});
    // Only the outer clone is resolved here; the copied group still holds its own use.
    EXPECT_EQ(shallow.doc().xpath("//svg:g[@id='clone']//svg:use").size(), 1u);
}

TEST(UnlinkClone, NothingSelectedOrNoClone) {
    const std::string body = "<path id='src' d='M 0,0 h 5' style='stroke:#000'/><use id='clone' xlink:href='#src'/>";
    auto none = run_command<UnlinkClone>(svg_document(body), {});
    EXPECT_EQ(none.messages, "Please select one or more clones to unlink.\n");
    EXPECT_TRUE(none.node("clone").has_tag("svg:use"));
    // Selecting the object a clone refers to does not unlink the clone; the clone itself has to be
    // selected.
    auto plain = run_command<UnlinkClone>(svg_document(body), {"--id=src"});
    EXPECT_TRUE(plain.node("clone").has_tag("svg:use"));
}

}  // namespace
}  // namespace korvanell
