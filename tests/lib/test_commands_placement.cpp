#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/parse.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using test::make_document;

std::vector<host::Node> groups_after(const host::Node& node) {
    std::vector<host::Node> out;
    for (host::Node n = node.next_sibling(); n; n = n.next_sibling()) out.push_back(n);
    return out;
}

Point use_point(const host::Node& group) {
    for (const auto& child : group.children())
        if (child.local_name() == "use")
            return {*toolkit::parse_number(child.get("x", ""), toolkit::kLenientSyntax),
                    *toolkit::parse_number(child.get("y", ""), toolkit::kLenientSyntax)};
    ADD_FAILURE() << "group without symbol";
    return {};
}

TEST(CommandPlacement, SymbolsSpreadRoundTheOutline) {
    auto doc = make_document(R"~(<g><path id="s" d="M 0 0 L 100 0" style="stroke:red"/></g>)~");
    Stroke stroke(doc->get_element_by_id("s"));
    add_commands(stroke, {"trim", "stop", "ignore_object"});
    auto groups = groups_after(stroke.node);
    ASSERT_EQ(groups.size(), 3u);
    // Each later group is placed right after the object, before the earlier ones.
    const std::vector<std::string> order{"ignore_object", "stop", "trim"};
    Geometry area = ensure_multi_polygon(stroke.as_multi_line_string().buffer(10));
    geos::GeometryView ring = area.geometry_n(0).exterior_ring();
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(groups[i].children().size(), 2u);
        host::Node connector = groups[i].children()[0];
        host::Node use = groups[i].children()[1];
        EXPECT_EQ(use.get("xlink:href"), "#korvanell_" + order[i]);
        EXPECT_EQ(connector.get("inkscape:connection-start"), "#" + use.get("id", ""));
        EXPECT_EQ(connector.get("inkscape:connection-end"), "#s");
        EXPECT_EQ(connector.get("inkscape:connector-type"), "polyline");
        EXPECT_EQ(connector.get("d", "").rfind("M " + use.get("x", "") + "," + use.get("y", "") + " ", 0), 0u);
        const std::size_t name_index = 2 - i;  // place of the name in the given list
        const double fraction = ring.project(use_point(groups[i]), true);
        EXPECT_GE(fraction, name_index / 3.0 - 1e-9) << order[i];
        EXPECT_LT(fraction, name_index / 3.0 + 0.05) << order[i];
    }
    // The element reads them back as its commands.
    Stroke again(doc->get_element_by_id("s"));
    EXPECT_TRUE(again.has_command("trim"));
    EXPECT_TRUE(again.has_command("stop"));
}

TEST(CommandPlacement, ConnectorKindsAndGivenPosition) {
    auto doc = make_document(R"~(<g><path id="s" d="M 0 0 L 100 0" style="stroke:red"/></g>)~");
    Stroke stroke(doc->get_element_by_id("s"));
    add_commands(stroke, {"starting_point", "autoroute_start"}, Point(50, 7.5));
    auto groups = groups_after(stroke.node);
    ASSERT_EQ(groups.size(), 2u);
    host::Node autoroute = groups[0].children()[0];
    host::Node start = groups[1].children()[0];
    EXPECT_FALSE(autoroute.has("inkscape:connector-type"));
    EXPECT_NE(start.get("style", "").find("display:none"), std::string::npos);
    EXPECT_EQ(use_point(groups[1]), Point(50, 7.5));
    // The connector ends where the line towards the centre meets the shape.
    EXPECT_EQ(start.get("d"), "M 50,7.5 50,0");
}

TEST(CommandPlacement, EmptyOutlineLeavesEmptyGroups) {
    auto doc = make_document(R"~(<g><path id="s" d="" style="stroke:red"/></g>)~");
    Stroke stroke(doc->get_element_by_id("s"));
    EXPECT_FALSE(get_command_pos(stroke, 0, 1).has_value());
    add_commands(stroke, {"trim", "stop"});
    auto groups = groups_after(stroke.node);
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& g : groups) EXPECT_TRUE(g.children().empty());
}

}  // namespace
}  // namespace korvanell
