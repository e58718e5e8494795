/*
 * The same SVG text is run twice, once with a layer selected and once with single elements, to
 * check which elements receive the colour sort index and which stay bare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/extensions/lettering/lettering_set_color_sort_index.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;

TEST(LetteringSetColorSortIndex, MarksPathsAndCommandGroupsInsideTheSelection) {
    const std::string svg = test::svg_document(
        "<g id='glyph' inkscape:groupmode='layer' inkscape:label='GlyphLayer-A'>"
        "<path id='p1' d='M 0 0 L 1 1'/><rect id='r' width='1' height='1'/>"
        "<g id='plain'><path id='p2' d='M 0 0 L 1 1'/><g id='inner'><path id='p3' d='M 0 0 L 1 1'/></g></g>"
        "<g id='command_group1'><use id='u' xlink:href='#x'/><path id='connector' d='M 0 0 L 1 1'/></g>"
        "</g><path id='outside' d='M 0 0 L 1 1'/>");
    const auto ran = run_command<LetteringSetColorSortIndex>(svg, {"--notebook=x", "-i", "3", "--id=glyph"});
    // Paths are found at any depth: p3 lies two groups below the selected layer. The command group
    // carries the mark itself, so the use and the connector path inside it get none.
    const std::vector<std::string> marked = {"p1", "p2", "p3", "command_group1"};
    const std::vector<std::string> unmarked = {"glyph", "r", "plain", "inner", "u", "connector", "outside", "layer"};
    for (const std::string& id : marked) EXPECT_EQ(ran.node(id).get("korvanell:color_sort_index"), "3") << id;
    for (const std::string& id : unmarked) EXPECT_FALSE(ran.node(id).has("korvanell:color_sort_index")) << id;

    // A negative index is kept as given. The rect gets no mark although it is selected by id, so
    // selection alone is not enough.
    const auto direct = run_command<LetteringSetColorSortIndex>(svg, {"--color-sort-index=-2", "--id=p2", "--id=r"});
    EXPECT_EQ(direct.node("p2").get("korvanell:color_sort_index"), "-2");
    EXPECT_FALSE(direct.node("r").has("korvanell:color_sort_index"));
    EXPECT_FALSE(direct.node("p1").has("korvanell:color_sort_index"));
}

}  // namespace
}  // namespace korvanell
