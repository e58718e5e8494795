/*
 * Checks how stitches are counted around each stitch and how the counts become coloured circles in
 * the document. A plan goes through get_stitch_density, which returns one count and one point per
 * stitch. For drawing, reset_density_plan first provides an empty layer, create_color_groups adds
 * the red, yellow and green groups to it, and color_block_to_density_markers then sorts the
 * markers into those groups. The groups are addressed by index in that order. The last test covers
 * the limits on the options and needs no document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/transform.h"
#include "lib/extensions/inspect/density_map.h"
#include "lib/svg/units.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"
#include "toolkit/number_text.h"

namespace korvanell {
namespace {

using test::MM;

// The attributes are pasted into the root tag, so a test can choose its own page size and viewBox.
// The layer l1 gives the tests a second place in the tree to move things to.
std::unique_ptr<host::Document> document(const std::string& root_attributes = "") {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' " +
        root_attributes + "><g id='l1' inkscape:groupmode='layer'/></svg>");
}

// Six stitches within 0.4 mm of the first (red by default), a group of three (yellow), one
// alone (green), and a trim on the lone stitch's place that counts it and is counted by it.
StitchPlan crowded_plan() {
    StitchPlan plan;
    std::vector<Stitch> crowd;
    // The stitches lie 0.08 mm apart, so the first and last are 5 * 0.08 = 0.4 mm from each other.
    // With a radius of 0.5 mm each of them therefore counts all six.
    for (int i = 0; i < 6; ++i) crowd.emplace_back(10 * MM + 0.08 * i * MM, 10 * MM);
    plan.new_color_block(ThreadColor("#ff0000"), crowd);
    plan.new_color_block(ThreadColor("#0000ff"),
                         {Stitch(30 * MM, 10 * MM), Stitch(30.2 * MM, 10 * MM), Stitch(30.4 * MM, 10 * MM),
                          Stitch(50 * MM, 10 * MM), Stitch(50 * MM, 10 * MM, StitchOptions().set_trim())});
    return plan;
}

// The three blue stitches span 0.4 mm and count three each. The lone stitch and the trim share one
// spot and count two each, which gives the 6, 3 and 2 expected here.
TEST(DensityMap, CountsIncludeTheStitchItselfAndCommandStitches) {
    const auto [counts, points] = get_stitch_density(crowded_plan(), 0.5 * MM);
    EXPECT_EQ(counts, (std::vector<std::size_t>{6, 6, 6, 6, 6, 6, 3, 3, 3, 2, 2}));
    ASSERT_EQ(points.size(), 11u);
    // Points keep the order of the plan across colour blocks: indexes 0 to 5 are the crowd, so
    // index 6 is the first stitch of the second block.
    EXPECT_EQ(points[6].x, 30 * MM);
    // A radius of 0 counts stitches on the same spot only.
    EXPECT_EQ(get_stitch_density(crowded_plan(), 0).first, (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
}

TEST(DensityMap, CountsStopAtTheLimitAndAgreeWithCountingEveryPair) {
    // Clusters of stitches, some on the same spot, over a 300 mm page.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    StitchPlan plan;
    // Each cluster has 250 stitches plus a trim on the same spot at i = 0, 50, 100, 150 and 200.
    // Six clusters of 255 make 1530 entries.
    for (int cluster = 0; cluster < 6; ++cluster) {
        std::vector<Stitch> stitches;
        const double cx = 300 * MM * unit(rng), cy = 300 * MM * unit(rng), spread = (0.3 + 20 * unit(rng)) * MM;
        for (int i = 0; i < 250; ++i) {
            const Point p(cx + spread * (unit(rng) - 0.5), cy + spread * (unit(rng) - 0.5));
            stitches.emplace_back(p.x, p.y);
            if (i % 50 == 0) stitches.emplace_back(p.x, p.y, StitchOptions().set_trim());
        }
        plan.new_color_block(ThreadColor("#123456"), stitches);
    }
    // Flattened in plan order, so that all[i] and counts[i] speak of the same stitch.
    std::vector<Point> all;
    for (const ColorBlock& block : plan)
        for (const Stitch& s : block.stitches) all.emplace_back(s.x, s.y);
    // The reference compares every pair. Its bound is inclusive and it counts the stitch itself,
    // so the result is at least 1 even for a radius of 0.
    auto brute = [&](const Point& p, double radius) {
        std::size_t n = 0;
        for (const Point& q : all)
            if (std::hypot(q.x - p.x, q.y - p.y) <= radius) ++n;
        return n;
    };
    for (const double radius_mm : {0.0, 0.5, 3.0, 40.0, 100.0}) {
        const double radius = radius_mm * MM;
        // A limit caps the count without changing smaller ones: 255 neighbours under a limit of 6
        // must read 6, and 4 must still read 4. SIZE_MAX stands for no limit.
        for (const std::size_t limit : {std::size_t{1}, std::size_t{6}, std::size_t{300}, SIZE_MAX}) {
            const auto [counts, points] = get_stitch_density(plan, radius, limit);
            ASSERT_EQ(counts.size(), all.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                ASSERT_EQ(counts[i], std::min(brute(all[i], radius), limit)) << radius_mm << " mm, limit " << limit;
        }
    }
    // The markers' colours are those of the full counts.
    auto doc = document();
    const auto groups = create_color_groups(reset_density_plan(doc->root()));
    const DensityOption red{400, 100}, yellow{20, 1};
    color_block_to_density_markers(doc->root(), groups, plan, red, yellow, 0.5);
    std::vector<std::string> expected[3];
    for (const Point& p : all) {
        // Red is tested before yellow, so a stitch that reaches both thresholds is drawn once, as
        // red. What reaches neither is green.
        const std::size_t color = brute(p, red.radius_mm * MM) >= 400     ? 0
                                  : brute(p, yellow.radius_mm * MM) >= 20 ? 1
                                                                          : 2;
        // The position is written with the same number formatting as the markers, which lets the
        // lists be compared as text, including their order.
        expected[color].push_back(toolkit::shortest_text(p.x) + "," + toolkit::shortest_text(p.y));
    }
    for (std::size_t c = 0; c < 3; ++c) {
        std::vector<std::string> drawn;
        for (const host::Node& marker : groups[c].children())
            drawn.push_back(marker.get("cx", "") + "," + marker.get("cy", ""));
        EXPECT_EQ(drawn, expected[c]) << c;
        // Without stitches in all three colours, the comparison above could pass on empty lists.
        EXPECT_FALSE(expected[c].empty()) << c;
    }
}

TEST(DensityMap, MarkersByColourInTheirGroups) {
    // One user unit is one millimetre here, while marker positions are in page pixels. The
    // transform checked below must therefore scale by 1 / MM.
    auto doc = document("width='100mm' height='100mm' viewBox='0 0 100 100'");
    const host::Node layer = reset_density_plan(doc->root());
    const auto groups = create_color_groups(layer);
    EXPECT_EQ(groups[0].get("id", ""), "__red_density_layer__");
    EXPECT_EQ(groups[1].get("inkscape:label", ""), "Yellow density");
    EXPECT_EQ(groups[2].get("id", ""), "__green_density_layer__");

    // The thresholds are inclusive: a count of 6 meets the red threshold of 6, 3 meets the yellow
    // one of 3, and the two stitches with a count of 2 turn green.
    color_block_to_density_markers(doc->root(), groups, crowded_plan(), {6, 0.5}, {3, 0.5}, 0.5);
    const auto count = [](const host::Node& g) { return g.children().size(); };
    EXPECT_EQ(count(groups[0]), 6u);
    EXPECT_EQ(count(groups[1]), 3u);
    EXPECT_EQ(count(groups[2]), 2u);
    const host::Node marker = groups[1].first_child();
    EXPECT_EQ(marker.get("style", ""), "fill: yellow; stroke: #7e7e7e; stroke-width: 0.02%;");
    EXPECT_EQ(marker.get("r", ""), "1.0");
    EXPECT_EQ(marker.get("cx", ""), toolkit::shortest_text(30 * MM));
    // Page px to the viewBox's millimetres.
    const host::Transform transform = host::parse_transform(marker.get("transform", ""));
    EXPECT_NEAR(transform.a, 1 / MM, 1e-6);
    EXPECT_NEAR(transform.d, 1 / MM, 1e-6);
    EXPECT_EQ(transform.b, 0);
    EXPECT_EQ(transform.c, 0);
    EXPECT_TRUE(marker.get("id", "").starts_with("density_marker"));

    // A red threshold of one makes every marker red.
    auto all_red = document();
    const auto red_groups = create_color_groups(reset_density_plan(all_red->root()));
    color_block_to_density_markers(all_red->root(), red_groups, crowded_plan(), {1, 0.5}, {3, 0.5}, 0.5);
    EXPECT_EQ(count(red_groups[0]), 11u);
    EXPECT_EQ(count(red_groups[1]) + count(red_groups[2]), 0u);
}

TEST(DensityMap, ResetKeepsOneLayerWithItsIgnoreCommand) {
    auto doc = document();
    host::Node layer = reset_density_plan(doc->root());
    EXPECT_EQ(layer, doc->root().last_child());
    EXPECT_EQ(layer.get("inkscape:label", ""), "Density Plan");
    EXPECT_EQ(layer.get("inkscape:groupmode", ""), "layer");
    // The groups are added so that the second reset has something to clear; only the ignore
    // command may remain afterwards.
    create_color_groups(layer);
    // Moved into another layer and hidden: it is emptied and shown where it lies.
    doc->get_element_by_id("l1").append(layer);
    layer.set("style", "display:none");
    layer = reset_density_plan(doc->root());
    EXPECT_EQ(layer.parent(), doc->get_element_by_id("l1"));
    EXPECT_EQ(layer.get("style", ""), "display:inline");
    ASSERT_EQ(layer.children().size(), 1u);
    EXPECT_EQ(layer.first_child().get("xlink:href", ""), "#korvanell_ignore_layer");
}

// Both ends of the range are accepted, as the last case shows. Each case uses a new command, and
// the refusal text stays empty when parsing succeeds.
TEST(DensityMap, RadiiBeyondTheDialogsRangeAreRefusedBeforeAnyCounting) {
    // A radius that takes in the whole design would cost the square of the stitch count.
    const struct {
        std::vector<std::string> args;
        const char* message;  // empty: taken
    } cases[] = {
        {{"--density-radius-red=1e9"}, "Invalid option --density-radius-red=1e9: expected a number from 0.01 to 100"},
        {{"-s100.5"}, "Invalid option --density-radius-yellow=100.5: expected a number from 0.01 to 100"},
        {{"--density-radius-red=-1"}, "Invalid option --density-radius-red=-1: expected a number from 0.01 to 100"},
        {{"--density-radius-red=nan"}, "Invalid option --density-radius-red=nan: expected a number from 0.01 to 100"},
        {{"--indicator-size=-1"}, "Invalid option --indicator-size=-1: expected a number from 0.01 to 100"},
        {{"--density-radius-red=100", "--density-radius-yellow=0.01", "--indicator-size=100"}, ""},
    };
    for (const auto& c : cases) {
        DensityMap command;
        std::string refused;
        try {
            command.parse_arguments(c.args);
        } catch (const host::ArgumentError& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, c.message) << c.args[0];
    }
}

}  // namespace
}  // namespace korvanell
