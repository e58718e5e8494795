/*
 * Checks how a linear gradient is read when its attributes and stops may come from other gradients
 * it links to, and how its transform is folded into its end points. The tests parse small defs
 * sections, wrap one gradient by id and compare coordinates, units and stops. Link loops and bad
 * input are covered as well.
 */
#include "host/gradient.h"

#include <gtest/gtest.h>

#include "host/errors.h"

namespace host {
namespace {

std::unique_ptr<Document> defs_document(const std::string& body) {
    return Document::parse(
        R"X(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)X" + body +
        "</defs></svg>");
}

TEST(LinearGradient, AttributesAndStopsThroughTheLinkChain) {
    auto doc = defs_document(R"X(
      <linearGradient id="stops" x1="7" gradientTransform="scale(3)">
        <stop offset="0" style="stop-color:#ff0000;stop-opacity:1"/>
        <stop offset="50%" stop-color="blue" style="stop-opacity:0"/>
        <stop offset="0.2"/>
        <stop offset="2"/>
      </linearGradient>
      <linearGradient id="user" xlink:href="#stops" x2="10" y2="20" gradientUnits="userSpaceOnUse"/>
      <linearGradient id="outer" xlink:href="#user" x1="1mm"/>)X");
    // The chain is outer, user, stops, and the nearest gradient that has an attribute wins: x1 is
    // 1mm from outer, not 7 from stops, while y1 is set nowhere and falls back to 0.
    LinearGradient g(doc->get_element_by_id("outer"));
    EXPECT_EQ(g.href_chain().size(), 3u);
    EXPECT_NEAR(g.x1(), 96 / 25.4, 1e-12);
    EXPECT_EQ(g.y1(), 0);
    EXPECT_EQ(g.x2(), 10);
    EXPECT_EQ(g.y2(), 20);
    EXPECT_TRUE(g.user_space());
    EXPECT_EQ(g.gradient_transform(), Transform::scale(3));

    const auto stops = g.stops();
    ASSERT_EQ(stops.size(), 4u);
    // The third stop asks for 0.2 and is raised to 0.5, the offset before it.
    const double offsets[] = {0, 0.5, 0.5, 1};  // never decreasing, clamped to 1
    const char* colors[] = {"#ff0000", "blue", "black", "black"};
    const char* opacities[] = {"1", "0", "1", "1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stops[i].offset, offsets[i]) << i;
        EXPECT_EQ(stops[i].color, colors[i]) << i;
        EXPECT_EQ(stops[i].opacity, opacities[i]) << i;
    }
}

TEST(LinearGradient, DefaultsUnitsAndLoops) {
    auto doc = defs_document(R"X(
      <linearGradient id="a" xlink:href="#b"><stop offset="1"/></linearGradient>
      <linearGradient id="b" xlink:href="#a" y2="50%"/>
      <radialGradient id="r"/>
      <linearGradient id="bad" x1="wide"/>)X");
    LinearGradient a(doc->get_element_by_id("a"));
    EXPECT_EQ(a.href_chain().size(), 2u);  // the loop ends where it repeats
    EXPECT_EQ(a.start(), (Point{0, 0}));
    EXPECT_EQ(a.end(), (Point{1, 0.5}));
    EXPECT_EQ(a.units(), "objectBoundingBox");
    // The end point (1, 0.5) is a fraction of the box, which is 100 wide and 40 high: 10 + 100 =
    // 110 and 20 + 0.5 * 40 = 40.
    const auto [s, e] = a.user_space_vector(Box(10, 20, 110, 60));
    EXPECT_EQ(s, (Point{10, 20}));
    EXPECT_EQ(e, (Point{110, 40}));

    EXPECT_THROW(LinearGradient(doc->get_element_by_id("r")), ValueError);
    EXPECT_THROW(LinearGradient(doc->get_element_by_id("bad")).x1(), ValueError);
}

TEST(LinearGradient, FoldingTheTransformKeepsTheVectorEnds) {
    auto doc = defs_document(R"X(<linearGradient id="g" x1="0" y1="0" x2="10" y2="0" gradientUnits="userSpaceOnUse"
                         gradientTransform="translate(5,5) rotate(90)"/>)X");
    LinearGradient g(doc->get_element_by_id("g"));
    // Taken first, because apply_transform rewrites the coordinates. The rotation takes (10, 0) to
    // (0, 10) and the shift then gives (5, 15).
    const auto before = g.user_space_vector(Box());
    g.apply_transform();
    EXPECT_FALSE(g.node().has("gradientTransform"));
    EXPECT_NEAR(g.x1(), before.first.x, 1e-12);
    EXPECT_NEAR(g.y1(), before.first.y, 1e-12);
    EXPECT_NEAR(g.x2(), before.second.x, 1e-12);
    EXPECT_NEAR(g.y2(), before.second.y, 1e-12);
    EXPECT_NEAR(g.y2(), 15, 1e-12);
}

}  // namespace
}  // namespace host
