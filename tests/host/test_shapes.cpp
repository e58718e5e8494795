/*
 * Checks how shapes, groups and linked copies become path data and boxes. shape_path reads one
 * element's own attributes; element_path, combined_path and bounding_box walk what lies below it
 * or what a use links to, and differ in which transforms they apply. Documents are parsed from
 * literal SVG and elements fetched by id, so the ids in the markup and in the checks must agree.
 * The last test edits its document, and its later checks depend on the earlier edits.
 */
#include "host/shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/errors.h"
#include "host/superpath.h"
#include "tests/host/support.h"

namespace host {
namespace {

using test::svg;

void expect_box(const Box& b, double l, double t, double r, double bo, const char* what) {
    EXPECT_NEAR(b.left, l, 1e-9) << what;
    EXPECT_NEAR(b.top, t, 1e-9) << what;
    EXPECT_NEAR(b.right, r, 1e-9) << what;
    EXPECT_NEAR(b.bottom, bo, 1e-9) << what;
}

TEST(ShapePath, EachShapeAsPathData) {
    auto doc = svg(R"X(
      <rect id="rect" x="10" y="20" width="30" height="40"/>
      <rect id="round" width="10" height="4" rx="3"/>
      <circle id="circle" cx="5" cy="5" r="2"/>
      <ellipse id="ellipse" cx="1" cy="2" rx="3" ry="auto"/>
      <line id="line" x1="1" y1="2" x2="3in" y2="4"/>
      <polyline id="polyline" points="0,0 10,0 10,10 5"/>
      <polygon id="polygon" points="0 0,10 0 10 10"/>
      <path id="path" d="m 1 1 h 2"/>
      <rect id="empty" width="0" height="5"/>)X");
    // At 96 units to the inch, x2="3in" becomes 288. The polyline's odd last number, 5, has no
    // partner and is dropped, ry="auto" takes rx, and a zero width gives an empty path, not an
    // error.
    struct Case {
        const char* id;
        const char* d;
    } cases[] = {
        {"rect", "M 10 20 H 40 V 60 H 10 Z"},
        // ry follows rx and is capped at half the height
        {"round", "M 3 0 H 7 A 3 2 0 0 1 10 2 V 2 A 3 2 0 0 1 7 4 H 3 A 3 2 0 0 1 0 2 V 2 A 3 2 0 0 1 3 0 Z"},
        {"circle", "M 7 5 A 2 2 0 0 1 5 7 A 2 2 0 0 1 3 5 A 2 2 0 0 1 5 3 A 2 2 0 0 1 7 5 Z"},
        {"ellipse", "M 4 2 A 3 3 0 0 1 1 5 A 3 3 0 0 1 -2 2 A 3 3 0 0 1 1 -1 A 3 3 0 0 1 4 2 Z"},
        {"line", "M 1 2 L 288 4"},
        {"polyline", "M 0 0 L 10 0 L 10 10"},
        {"polygon", "M 0 0 L 10 0 L 10 10 Z"},
        {"path", "m 1 1 h 2"},
        {"empty", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shape_path(doc->get_element_by_id(c.id)).to_string(), c.d) << c.id;
}

TEST(ShapePath, UnreadableAttributesAreValueErrors) {
    auto doc = svg(R"X(<rect id="a" width="50%" height="3"/><circle id="b" r="x"/>
                       <polygon id="c" points="1 2 z 4"/><g id="g"/>)X");
    // A group has no geometry of its own, so shape_path rejects g just as it does unreadable
    // numbers.
    for (const char* id : {"a", "b", "c", "g"}) EXPECT_THROW(shape_path(doc->get_element_by_id(id)), ValueError) << id;
}

TEST(ShapeBox, TransformsAndExactCurves) {
    auto doc = svg(R"X(
      <rect id="r" x="10" y="20" width="30" height="40"/>
      <rect id="rt" x="10" y="20" width="30" height="40" transform="translate(5,5)"/>
      <path id="c" d="M 0 0 C 0 10 10 10 10 0"/>
      <g id="g" transform="scale(2)"><circle cx="0" cy="0" r="1"/>
        <g transform="translate(10,0)"><rect width="1" height="1"/></g>
        <defs><rect width="100" height="100"/></defs></g>)X");
    // The passed transform moves r exactly as rt's own attribute does below, so both boxes are the
    // same.
    expect_box(bounding_box(doc->get_element_by_id("r"), Transform::translate(5, 5)), 15, 25, 45, 65, "r");
    expect_box(bounding_box(doc->get_element_by_id("rt")), 15, 25, 45, 65, "rt");
    // The cubic's height is 30t(1 - t), highest at t = 0.5 with 7.5; a box of the control points
    // would reach 10.
    expect_box(bounding_box(doc->get_element_by_id("c")), 0, 0, 10, 7.5, "cubic");
    // Scaled by 2, the circle spans -2 to 2 and the moved square 20 to 22 across; the rect in defs
    // is not drawn and adds nothing.
    expect_box(bounding_box(doc->get_element_by_id("g")), -2, -2, 22, 2, "group");
}

TEST(CombinedPath, ChildrenUnderTheirOwnTransforms) {
    auto doc = svg(R"X(<clipPath id="clip" transform="scale(10)">
        <rect width="2" height="2" transform="translate(1,1)"/>
        <g transform="scale(2)"><path d="M 0 0 L 1 1"/><text>x</text></g>
        <path d="m 5 5 l 1 0"/></clipPath>)X");
    // The clip's own scale(10) is left out: the rect lands at 1 to 3, not 10 to 30. Text adds
    // nothing, and relative commands come out absolute.
    EXPECT_EQ(combined_path(doc->get_element_by_id("clip")).to_string(), "M 1 1 H 3 V 3 H 1 Z M 0 0 L 2 2 M 5 5 L 6 5");
}

TEST(ElementPath, LinkedCopiesAndLoops) {
    auto doc = svg(R"X(<defs>
        <rect id="r" width="2" height="2" transform="translate(1,0)"/>
        <symbol id="s"><path d="M 0 0 L 1 0"/></symbol>
        <g id="loop"><use xlink:href="#loop2"/></g>
        <g id="loop2"><use xlink:href="#loop"/><path d="M 7 7 L 8 8"/></g></defs>
      <use id="u" xlink:href="#r" x="10" y="20" transform="scale(2)"/>
      <use id="us" xlink:href="#s" x="5"/>
      <use id="self" xlink:href="#self"/>
      <use id="l" xlink:href="#loop"/>
      <use id="missing" xlink:href="#nothing"/>)X");
    // x and y add to the rect's own shift, 10 + 1 = 11, but the use's scale(2) is left out;
    // bounding_box applies it, giving 22 to 26.
    EXPECT_EQ(element_path(doc->get_element_by_id("u")).to_string(), "M 11 20 H 13 V 22 H 11 Z");
    expect_box(bounding_box(doc->get_element_by_id("u")), 22, 40, 26, 44, "use box");
    EXPECT_EQ(element_path(doc->get_element_by_id("us")).to_string(), "M 5 0 L 6 0");
    EXPECT_TRUE(element_path(doc->get_element_by_id("self")).empty());
    // The cycle back to loop is cut, yet loop2's path still appears, once.
    EXPECT_EQ(element_path(doc->get_element_by_id("l")).to_string(), "M 7 7 L 8 8");
    EXPECT_TRUE(bounding_box(doc->get_element_by_id("missing")).empty());
}

TEST(ElementPath, GroupsNestedAnyDepth) {
    // Deep enough that a walk recursing per group would overflow the stack.
    constexpr int kDepth = 40'000;
    std::string body;
    for (int i = 0; i < kDepth; ++i) body += i % 2 ? "<g>" : "<g transform=\"translate(1,0)\">";
    body += R"X(<path d="M 0 0 L 1 1"/>)X";
    for (int i = 0; i < kDepth; ++i) body += "</g>";
    auto doc = svg("<defs><g id=\"deep\">" + body + "</g></defs><use id=\"u\" xlink:href=\"#deep\"/>");
    const Node deep = doc->get_element_by_id("deep");
    // Half of the 40,000 groups carry translate(1,0), hence 20,000 across.
    EXPECT_EQ(element_path(deep).to_string(), "M 20000 0 L 20001 1");
    EXPECT_EQ(combined_path(deep).to_string(), "M 20000 0 L 20001 1");
    expect_box(bounding_box(doc->get_element_by_id("u")), 20000, 0, 20001, 1, "deep use");
}

TEST(ElementPath, FanOutOfLinkedCopiesIsBounded) {
    // Each level shows the one below ten times: 10^8 shapes if followed to the end.
    std::string defs = R"X(<path id="l0" d="M 0 0 L 1 1"/>)X";
    for (int level = 1; level <= 8; ++level) {
        defs += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) defs += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
        defs += "</g>";
    }
    auto doc = svg("<defs>" + defs + "</defs>");
    EXPECT_THROW(element_path(doc->get_element_by_id("l8")), ValueError);
}

TEST(ShapeEdit, ConvertToPathAndApplyTransform) {
    auto doc = svg(R"X(<g id="g"><circle id="c" cx="5" cy="5" r="2" style="fill:red" transform="translate(1,1)"/>
                       <path id="p" d="M 0 0 h 10" transform="scale(2)"/></g>)X");
    Node path = convert_to_path(doc->get_element_by_id("c"));
    EXPECT_TRUE(path.has_tag("svg:path"));
    // The new path takes over the id and the circle's place under g.
    EXPECT_EQ(doc->get_element_by_id("c"), path);
    EXPECT_EQ(path.parent(), doc->get_element_by_id("g"));
    EXPECT_EQ(path.index(), 0u);
    EXPECT_EQ(path.get("style"), "fill:red");
    EXPECT_FALSE(path.has("r"));
    // The transform stays an attribute and is not yet worked into d.
    EXPECT_EQ(path.get("d"), shape_path(path).to_string());
    apply_transform_to_path(path);
    EXPECT_FALSE(path.has("transform"));
    // The circle starts at its rightmost point, (5 + 2, 5), and translate(1,1) moves that to (8,
    // 6).
    EXPECT_EQ(Path(path.get("d", "")).end_points().front(), (Point{8, 6}));

    Node p = doc->get_element_by_id("p");
    EXPECT_EQ(convert_to_path(p), p);
    apply_transform_to_path(p);
    EXPECT_EQ(p.get("d"), "M 0 0 H 20");
}

}  // namespace
}  // namespace host
