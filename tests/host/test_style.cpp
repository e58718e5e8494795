/*
 * Checks style text, the cascade and paints. A Style is an ordered list of properties;
 * specified_style leaves inheritance out, cascaded_style adds inherited values and computed_style
 * also fills in defaults, while computed_paint reads one property as a colour, a reference or
 * none. Results are kept between questions, so several tests ask, edit the document and ask again,
 * and the order of those steps matters. Style sheets rank between presentation attributes and the
 * style attribute.
 */
#include "host/style.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/errors.h"
#include "tests/host/support.h"

namespace host {
namespace {

using test::svg;

TEST(StyleText, OrderedParseSetAndSerialise) {
    // A repeated property keeps its first place and takes the last value, so fill comes first as
    // green. Names are lowered to small letters, pieces without a name or a colon are dropped, and
    // the semicolon inside url(...) does not end the value.
    Style s(
        "fill: red ; stroke:blue;;junk; Stroke-Width : 2 ;fill:green; :x;"
        "marker-start:url(data:image/png;base64,AAA=)");
    EXPECT_EQ(s.to_string(), "fill:green;stroke:blue;stroke-width:2;marker-start:url(data:image/png;base64,AAA=)");
    s.set("stroke", "none");
    s.set("opacity", "0.5");
    EXPECT_TRUE(s.remove("fill"));
    EXPECT_FALSE(s.remove("fill"));
    EXPECT_EQ(s.to_string(), "stroke:none;stroke-width:2;marker-start:url(data:image/png;base64,AAA=);opacity:0.5");
    EXPECT_EQ(s.get("missing", "fb"), "fb");
    EXPECT_EQ(Style("fill:red !important").get("fill"), "red");
    EXPECT_TRUE(Style("").empty());
}

// With a search through the list for each property, 100,000 of them would take billions of steps.
// The repeated p5 replaces the earlier value, so the count stays at 100,000.
TEST(StyleText, LongStylesStayLinear) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "p" + std::to_string(i) + ":" + std::to_string(i) + ";";
    text += "p5:again";
    Style s(text);
    EXPECT_EQ(s.size(), 100000u);
    EXPECT_EQ(s.get("p5"), "again");
    EXPECT_TRUE(s.remove("p0"));
    // Removing the first property must leave the rest in order and still found by name, as p99999
    // is below.
    EXPECT_EQ(s.items().front().first, "p1");
    EXPECT_EQ(s.get("p99999"), "99999");
}

TEST(StyleCascade, InheritanceDefaultsAndPrecedence) {
    auto doc = svg(R"X(
      <g id="g" style="stroke:red;opacity:0.5;display:inline" fill-opacity="0.3">
        <path id="p" d="M0 0" />
        <path id="q" fill="blue" style="fill:green" stroke-width="3" />
        <g style="stroke:inherit;fill:yellow"><path id="r" style="opacity:inherit;marker:url(#m)"/></g>
      </g>)X");
    const Node p = doc->get_element_by_id("p");
    const Style computed = computed_style(p);
    EXPECT_EQ(computed.get("stroke"), "red");
    EXPECT_EQ(computed.get("fill"), "black");
    EXPECT_EQ(computed.get("fill-opacity"), "0.3");
    EXPECT_EQ(computed.get("opacity"), "1");  // not inherited
    // cascaded_style leaves defaults out, so a property that is neither declared nor inherited is
    // absent.
    EXPECT_FALSE(cascaded_style(p).contains("opacity"));
    EXPECT_EQ(computed_paint(p, "stroke").color, Color(255, 0, 0));
    EXPECT_EQ(computed_paint(p, "fill").color, Color(0, 0, 0));

    const Node q = doc->get_element_by_id("q");
    EXPECT_EQ(cascaded_style(q).get("fill"), "green");  // style attribute over presentation attribute
    // Nothing from g appears here: stroke:red is inherited, not declared on q.
    EXPECT_EQ(specified_style(q).to_string(), "fill:green;stroke-width:3");

    const Style r = cascaded_style(doc->get_element_by_id("r"));
    EXPECT_EQ(r.get("stroke"), "red");
    EXPECT_EQ(r.get("fill"), "yellow");
    EXPECT_EQ(r.get("opacity"), std::nullopt);  // "inherit" from a parent without it
    EXPECT_EQ(r.get("marker-end"), "url(#m)");

    const Node root = doc->root();
    EXPECT_EQ(computed_paint(root, "stroke").kind, Paint::Kind::None);
}

TEST(StyleCascade, DeepTreesCascadeOnceAndFollowChanges) {
    // Every level holds a path, so asking each for its style would cost depth squared if
    // each answer walked all ancestors again.
    constexpr int kDepth = 10'000;
    std::string body = R"X(<g id="top" style="stroke:red;stroke-width:2">)X";
    for (int i = 0; i < kDepth; ++i) body += "<g><path id=\"p" + std::to_string(i) + "\" d=\"M0 0\"/>";
    body += R"X(<g style="fill:inherit"><path id="last" style="stroke:inherit"/></g>)X";
    for (int i = 0; i < kDepth; ++i) body += "</g>";
    auto doc = svg(body + "</g>");
    for (int i = 0; i < kDepth; ++i) {
        const Style s = cascaded_style(doc->get_element_by_id("p" + std::to_string(i)));
        ASSERT_EQ(s.to_string(), "stroke:red;stroke-width:2") << i;
    }
    const Node last = doc->get_element_by_id("last");
    // inherit asks for what stroke and fill would have anyway; fill has no value above to take, so
    // it is left out.
    EXPECT_EQ(cascaded_style(last).to_string(), "stroke:red;stroke-width:2");
    // A change anywhere above is seen by the next question, however it was made.
    Node top = doc->get_element_by_id("top");
    top.set("style", "stroke:blue;fill:green");
    EXPECT_EQ(cascaded_style(last).to_string(), "stroke:blue;fill:green");
    top.remove_attribute("style");
    top.set("stroke", "gray");
    // Removing the style attribute takes its fill:green away too, and the presentation attribute
    // now supplies stroke.
    EXPECT_EQ(cascaded_style(last).to_string(), "stroke:gray");
    EXPECT_EQ(cascaded_style(doc->get_element_by_id("p7")).to_string(), "stroke:gray");
    // The same answers for the same elements of another document.
    auto other = svg(R"X(<g style="stroke:red"><g><path id="p0"/></g></g>)X");
    // The id p0 exists in both documents, so kept answers must not be shared by id.
    EXPECT_EQ(cascaded_style(other->get_element_by_id("p0")).to_string(), "stroke:red");
    EXPECT_EQ(cascaded_style(doc->get_element_by_id("p0")).to_string(), "stroke:gray");
}

// An element's own style is kept between questions as well: every edit of the element or the
// document is seen by the next one, while a style already handed out stays as it was.
TEST(StyleCascade, KeptStylesFollowEditsOfTheElement) {
    auto doc = svg(R"X(<g id="g" fill="red"><path id="p" style="stroke:#00f"/></g>)X");
    Node p = doc->get_element_by_id("p");
    // shared_cascaded_style hands out the kept object itself, so holding it lets later lines check
    // both its identity and that edits leave it alone.
    const auto before = shared_cascaded_style(p);
    EXPECT_EQ(before->to_string(), "fill:red;stroke:#00f");
    // This compares the pointers, so an equal but newly built style would fail.
    EXPECT_EQ(shared_cascaded_style(p), before);  // one cascade for the same state
    EXPECT_EQ(computed_paint(p, "stroke").color, parse_color("#00f"));
    p.set("style", "stroke:green;fill:inherit");
    EXPECT_EQ(cascaded_style(p).to_string(), "fill:red;stroke:green");
    EXPECT_EQ(specified_style(p).to_string(), "stroke:green;fill:inherit");
    EXPECT_EQ(computed_paint(p, "stroke").color, parse_color("green"));
    EXPECT_EQ(before->to_string(), "fill:red;stroke:#00f");
    p.set("stroke-width", "3");
    // Order follows the layers: inherited values, then presentation attributes, then the style
    // attribute. fill keeps its inherited place although the style attribute names it again.
    EXPECT_EQ(cascaded_style(p).to_string(), "fill:red;stroke-width:3;stroke:green");
    // An element put in another place cascades from its new ancestors.
    Node g2 = doc->root().append(doc->create_element("svg:g"));
    g2.set("fill", "blue");
    // append moves p out of g, so its fill:inherit now takes blue instead of red.
    g2.append(p);
    EXPECT_EQ(cascaded_style(p).get("fill"), "blue");
}

TEST(StyleCascade, StyleSheetsBySpecificityBelowTheStyleAttribute) {
    auto doc = svg(R"X(
      <style>/* sheet */ path { fill: red } .leaf { fill: green; stroke: black }
        #p2 { fill: blue } g path { fill: pink } @media print { path { fill: gray } }
        path.leaf, circle { stroke-width: 4 } [x] { fill: orange } </style>
      <defs><style><![CDATA[ #p3 { stroke: white } ]]></style><style type="text/other">rect { fill: red }</style></defs>
      <path id="p1" class="leaf other" fill="yellow"/>
      <path id="p2" class="leaf"/>
      <path id="p3" class="leaf" style="fill:purple"/>
      <rect id="r"/>)X");
    // p1's .leaf beats the plain path rule and its own fill="yellow"; p2 and p3 show an id beating
    // a class, and p3's style attribute decides its fill. r stays black because the sheet of type
    // text/other is not read.
    struct Case {
        const char* id;
        const char* fill;
        const char* stroke;
        const char* width;
    } cases[] = {
        {"p1", "green", "black", "4"},
        {"p2", "blue", "black", "4"},
        {"p3", "purple", "white", "4"},
        {"r", "black", "none", "1"},
    };
    for (const Case& c : cases) {
        const Style s = computed_style(doc->get_element_by_id(c.id));
        EXPECT_EQ(s.get("fill"), c.fill) << c.id;
        EXPECT_EQ(s.get("stroke"), c.stroke) << c.id;
        EXPECT_EQ(s.get("stroke-width"), c.width) << c.id;
    }
}

TEST(StyleCascade, BrokenSheetsNeverFail) {
    // Every prefix of a sheet (unclosed blocks, comments, @-rules, strings) reads without
    // error and leaves the style attribute in charge.
    const std::string sheet =
        "/* c */ @import 'x.css'; @media screen { path { fill: red } } path.a, #b { fill: blue; stroke: \"x;y\" } "
        "rect{fill:green!important} g > path { fill: pink } .a { fill: url(#z) }";
    for (std::size_t n = 0; n <= sheet.size(); ++n) {
        auto doc = svg("<style><![CDATA[" + sheet.substr(0, n) +
                       "]]></style><path id=\"b\" class=\"a\" style=\"stroke-width:2\"/>");
        const Style s = computed_style(doc->get_element_by_id("b"));
        EXPECT_EQ(s.get("stroke-width"), "2") << n;
        // computed_style gives fill a value even when the cut sheet sets none.
        ASSERT_TRUE(s.contains("fill")) << n;
        if (n == sheet.size()) {
            // In path.a, #b the id selector matches, and it outranks the later .a rule with its
            // url. The quoted semicolon in stroke must not end the value.
            EXPECT_EQ(s.get("fill"), "blue");
            EXPECT_EQ(s.get("stroke"), "\"x;y\"");
        }
    }
}

// The sheets are looked up once per document, yet every edit that adds, removes, moves or
// rewrites a <style> shows in the next answer.
TEST(StyleCascade, SheetsFollowEveryEditOfTheDocument) {
    auto doc = svg(R"X(<style id="s1">path { fill: red }</style><defs id="d"/><path id="p"/>)X");
    Node root = doc->root();
    Node path = doc->get_element_by_id("p");
    Node s1 = doc->get_element_by_id("s1");
    // s2 is filled by the step that adds the later sheet and used by the next to remove it, so
    // those two must stay in order.
    Node s2;
    const auto fill = [&] { return computed_style(path).get("fill"); };
    // The steps build on one another, so their order matters. A sheet inside defs still counts,
    // one inside a path does not, and black is the initial value when no sheet applies. The later
    // sheet wins through #p, whose specificity is higher than that of path.
    const struct {
        const char* what;
        std::function<void()> edit;
        const char* fill;
    } steps[] = {
        {"as parsed", [] {}, "red"},
        {"text rewritten", [&] { s1.set_text("path { fill: blue }"); }, "blue"},
        {"another language", [&] { s1.set("type", "text/other"); }, "black"},
        {"css again", [&] { s1.remove_attribute("type"); }, "blue"},
        {"moved into defs", [&] { doc->get_element_by_id("d").append(s1); }, "blue"},
        {"moved into the path", [&] { path.append(s1); }, "black"},
        {"back to the root", [&] { root.insert(0, s1); }, "blue"},
        {"later sheet added",
         [&] { (s2 = root.append(doc->create_element("svg:style"))).set_text("#p { fill: green }"); }, "green"},
        {"later sheet removed", [&] { s2.remove(); }, "blue"},
        {"first sheet removed", [&] { s1.remove(); }, "black"},
    };
    for (const auto& step : steps) {
        step.edit();
        EXPECT_EQ(fill(), step.fill) << step.what;
    }
    // Another document with the same content gets its own answer, not this one's.
    auto other = svg(R"X(<style>path { fill: red }</style><path id="p"/>)X");
    EXPECT_EQ(computed_style(other->get_element_by_id("p")).get("fill"), "red");
    EXPECT_EQ(fill(), "black");
}

TEST(StylePaint, ColoursReferencesAndErrors) {
    auto doc = svg(R"X(<defs><linearGradient id="lg"/></defs>
      <g color="#00ff00"><path id="p" style="fill:currentColor;stroke:url(#lg)"/></g>
      <path id="fb" style="fill:url(#missing) #0000ff;stroke:url(#missing)"/>
      <path id="bad" style="fill:notacolour"/>)X");
    const Node p = doc->get_element_by_id("p");
    // currentColor takes the color set on the surrounding g.
    EXPECT_EQ(computed_paint(p, "fill").color, Color(0, 255, 0));
    const Paint stroke = computed_paint(p, "stroke");
    ASSERT_TRUE(stroke.is_reference());
    EXPECT_EQ(stroke.url, "lg");
    EXPECT_EQ(stroke.target, doc->get_element_by_id("lg"));

    const Node fb = doc->get_element_by_id("fb");
    // The link finds nothing, so the colour after it is used; stroke has none to fall back on and
    // becomes none.
    EXPECT_EQ(computed_paint(fb, "fill").color, Color(0, 0, 255));
    EXPECT_TRUE(computed_paint(fb, "stroke").is_none());
    EXPECT_THROW(computed_paint(doc->get_element_by_id("bad"), "fill"), ValueError);
    for (const char* text : {"RED", "rgb(255, 0, 0)", "#f00", "red"})
        EXPECT_EQ(parse_paint(text, p).color, Color(255, 0, 0)) << text;
    EXPECT_TRUE(parse_paint("None", p).is_none());
}

TEST(StyleAttribute, WriteBackAndRemoveWhenEmpty) {
    auto doc = svg(R"X(<path id="p" style="fill:red"/>)X");
    Node p = doc->get_element_by_id("p");
    Style s = node_style(p);
    s.set("stroke", "blue");
    // s is edited apart from the element; set_node_style writes it back.
    set_node_style(p, s);
    EXPECT_EQ(p.get("style"), "fill:red;stroke:blue");
    set_node_style(p, Style());
    EXPECT_FALSE(p.has("style"));
}

}  // namespace
}  // namespace host
