#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "tests/lib/elements/test_support.h"
#include "toolkit/parse.h"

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

// Paths as the stitch-plan drawing makes them: tangled random walks of a few to a few
// hundred points, one empty path, and a group moved by a transform.
std::string batch_fixture() {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string body = R"~(<g transform="translate(5,7)">)~";
    for (int p = 0; p < 70; ++p) {
        if (p == 40) body += "</g><g>";
        std::string d = p == 17 ? "" : "M";
        double x = 200 * unit(rng), y = 200 * unit(rng);
        const int points = p == 17 ? 0 : 2 + static_cast<int>(unit(rng) * (p % 7 == 0 ? 300 : 30));
        for (int i = 0; i < points; ++i) {
            const double length = 4 + 11 * unit(rng), angle = 2 * M_PI * unit(rng);
            x += length * std::cos(angle);
            y += length * std::sin(angle);
            d += " " + std::to_string(x) + " " + std::to_string(y);
        }
        body += "<path id=\"p" + std::to_string(p) + "\" d=\"" + d +
                "\" style=\"stroke:red\" korvanell:stroke_method=\"manual_stitch\"/>";
    }
    return body + "</g>";
}

TEST(CommandPlacement, BatchPlacesExactlyAsOneByOne) {
    // Calls as the drawing makes them: one trim per run, a trim and then a stop on the last run
    // of a block, and some with a command that sits right at the outline.
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    for (int p = 0; p < 70; ++p) {
        const std::string id = "p" + std::to_string(p);
        calls.push_back({id, {"trim"}});
        if (p % 10 == 9) calls.push_back({id, {"stop"}});
        if (p % 13 == 5) calls.push_back({id, {"starting_point", "trim", "ending_point"}});
    }

    auto one_by_one = make_document(batch_fixture());
    seed_command_placement(11);
    for (const auto& [id, commands] : calls) add_commands_to_stroke(one_by_one->get_element_by_id(id), commands);

    auto batched = make_document(batch_fixture());
    seed_command_placement(11);
    StrokeCommandBatch batch;
    const StrokeCommandAdder adder = batch.adder();
    for (const auto& [id, commands] : calls) adder(batched->get_element_by_id(id), commands);
    // Nothing is added until the batch is placed.
    EXPECT_EQ(batched->to_string(), make_document(batch_fixture())->to_string());
    batch.place();

    EXPECT_EQ(batched->to_string(), one_by_one->to_string());
    // Placing again adds nothing more.
    batch.place();
    EXPECT_EQ(batched->to_string(), one_by_one->to_string());
}

}  // namespace
}  // namespace korvanell
