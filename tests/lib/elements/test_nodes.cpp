/*
 * Checks which nodes of an SVG tree count as stitchable and which elements are made from them. A
 * fragment is wrapped in a common header and parsed, then either the whole tree goes through
 * iterate_nodes or one node, found by its id, goes through node_to_elements. Results are compared
 * as lists of ids or element names, so a change of order fails a test just as a missing entry
 * does. The last two tests go on to use the elements themselves, looking at their warnings, colour
 * and stitches. HOME is pointed at a directory of this process before the first test runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/elements/clone.h"
#include "lib/elements/image.h"
#include "lib/elements/text.h"
#include "lib/utils/settings.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

// The viewBox has the same size as width and height, so one user unit is one pixel and coordinates
// written in a body can be compared directly with results. The prefixes have to be declared here
// because the bodies use them undeclared, and the root element stays open until doc() closes it.
constexpr const char* HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'"
    " xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'"
    " width='200' height='200' viewBox='0 0 200 200'>";

// Keeps no state between tests: the helpers are static, and the environment set up for the suite
// is what the tests share.
class Walk : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The process id in the directory name keeps
    // test processes running side by side apart. XDG_CONFIG_HOME has to go as well, since by
    // convention it takes precedence over the .config directory below HOME.
    static void SetUpTestSuite() {
        auto home = std::filesystem::temp_directory_path() / ("korvanell-nodes-test-" + std::to_string(::getpid()));
        // Succeeds also when the directory already exists, for instance after an earlier process
        // with the same id.
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // The body must be well-formed content for the root element. Callers hold the returned
    // document in a local variable for as long as they work with its nodes.
    static std::unique_ptr<host::Document> doc(const std::string& body) {
        return host::Document::parse(std::string(HEAD) + body + "</svg>");
    }

    // A node without an id is listed as "?" so that it still takes its place in the list and shows
    // up in a comparison.
    static std::vector<std::string> ids(const std::vector<host::Node>& nodes) {
        std::vector<std::string> out;
        for (const host::Node& n : nodes) out.push_back(n.id().value_or("?"));
        return out;
    }

    static std::vector<std::string> names(const std::vector<ElementPtr>& elements) {
        std::vector<std::string> out;
        for (const ElementPtr& e : elements) out.emplace_back(e->name());
        return out;
    }
};

// Each id tries one rule. The connector cc joins cu, a use of the ignore_object symbol, to target,
// which is why target is in none of the expected lists. The ignore_layer command il sits in the
// nested layer sub, yet l2 in the outer layer2 is left out too. The two ignore_object attributes
// are spelled "True" and "true", and both count.
constexpr const char* WALK_DOCUMENT =
    "<defs><symbol id='korvanell_ignore_object'/><symbol id='korvanell_ignore_layer'/>"
    "<path id='in_defs' d='M 0,0 L 1,1'/></defs>"
    "<g id='layer1' inkscape:groupmode='layer'>"
    "  <path id='a' d='M 0,0 L 10,0' style='fill:none;stroke:red'/>"
    "  <g id='hidden' style='display:none'><path id='h' d='M 0,0 L 1,1'/></g>"
    "  <g id='grp'><path id='b' d='M 0,0 L 5,5'/><rect id='r' width='5' height='5'/><path id='e'/>"
    "    <image id='img' width='10' height='10'/><text id='t'>x</text></g>"
    "  <path id='ign' korvanell:ignore_object='True' d='M 0,0 L 1,1'/>"
    "  <g id='igng' korvanell:ignore_object='true'><path id='ignc' d='M 0,0 L 1,1'/></g>"
    "  <path id='m' style='marker-start:url(#korvanell-pattern-marker)' d='M 0,0 L 1,1'/>"
    "  <path id='conn' inkscape:connector-type='polyline' d='M 0,0 L 1,1'/>"
    "  <mask id='mk'><path id='in_mask' d='M 0,0 L 1,1'/></mask>"
    "  <use id='u' xlink:href='#a'/>"
    "  <path id='target' d='M 0,0 L 1,1'/>"
    "  <g id='cmd'><path id='cc' d='M 3,3 L 0,0' inkscape:connection-start='#cu' inkscape:connection-end='#target'/>"
    "    <use id='cu' xlink:href='#korvanell_ignore_object' x='3' y='3'/></g>"
    "</g>"
    "<g id='layer2' inkscape:groupmode='layer'>"
    "  <g id='sub' inkscape:groupmode='layer'><use id='il' xlink:href='#korvanell_ignore_layer'/></g>"
    "  <path id='l2' d='M 0,0 L 1,1'/></g>";

TEST_F(Walk, IteratesVisibleSelectedStitchableNodes) {
    const struct {
        // An empty list stands for no selection at all and walks the whole document; the loop
        // below turns it into nullopt, not into an empty vector.
        std::vector<std::string> selection;
        // Troubleshooting adds the image, the text and the path with the pattern marker to the
        // nodes that are stitched.
        bool troubleshoot;
        // In document order, whatever the order of the selection: {u, a, hidden} gives {a, u}.
        // Selecting a node does not override what hides it, so h yields nothing because its parent
        // group has display:none, and ign, ignc, target and l2 stay ignored.
        std::vector<std::string> expected;
    } cases[] = {
        {{}, false, {"a", "b", "r", "e", "u"}},    {{}, true, {"a", "b", "r", "e", "img", "t", "m", "u"}},
        {{"grp"}, false, {"b", "r", "e"}},         {{"h"}, false, {}},
        {{"u", "a", "hidden"}, false, {"a", "u"}}, {{"ign", "ignc", "target", "l2"}, false, {}},
    };
    auto d = doc(WALK_DOCUMENT);
    for (const auto& c : cases) {
        std::optional<std::vector<host::Node>> selection;
        if (!c.selection.empty()) {
            selection.emplace();
            // Selecting a group stands for its contents: grp gives b, r and e.
            for (const auto& id : c.selection) selection->push_back(d->get_element_by_id(id));
        }
        EXPECT_EQ(ids(iterate_nodes(d->root(), selection, c.troubleshoot)), c.expected)
            << ::testing::PrintToString(c.selection) << " troubleshoot " << c.troubleshoot;
    }
}

TEST_F(Walk, DeepNestingIsWalkedOnceWithoutDeepRecursion) {
    // Deep enough that a walk recursing per level would overflow the stack. The upper levels
    // are layers holding a path each: looking below every layer for its commands would take
    // layers times depth steps.
    constexpr int kDepth = 100'000;
    constexpr int kLayers = 2'000;
    std::string body = "<defs><symbol id='korvanell_ignore_layer'/></defs>";
    // Each layer's path comes before the next nested layer, so document order is p0, p1 and so on,
    // with the deepest path last.
    for (int i = 0; i < kLayers; ++i)
        body += "<g inkscape:groupmode='layer'><path id='p" + std::to_string(i) + "' d='M 0,0 L 1,1'/>";
    // The remaining 98,000 levels are plain groups that hold no path of their own, so the number
    // of expected nodes stays small.
    for (int i = kLayers; i < kDepth; ++i) body += "<g>";
    body += "<path id='bottom' d='M 0,0 L 1,1'/>";
    // Closes layers and plain groups alike, 100,000 in total.
    for (int i = 0; i < kDepth; ++i) body += "</g>";
    auto d = doc(body);
    const std::vector<host::Node> nodes = iterate_nodes(d->root(), std::nullopt, false);
    // 2,000 layer paths and the one at the bottom. This has to be an ASSERT because the next lines
    // index into the list.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(kLayers) + 1);
    EXPECT_EQ(nodes.front().id(), "p0");
    EXPECT_EQ(nodes[kLayers - 1].id(), "p" + std::to_string(kLayers - 1));
    EXPECT_EQ(nodes.back().id(), "bottom");
    // An ignore_layer command anywhere inside a layer ignores that layer: here every one.
    host::Node use = d->get_element_by_id("bottom").parent().add_child("svg:use");
    // The document has already been walked once when the command is added, so this also requires
    // the second walk to look at the tree afresh instead of reusing what the first one found.
    use.set("xlink:href", "#korvanell_ignore_layer");
    EXPECT_TRUE(iterate_nodes(d->root(), std::nullopt, false).empty());
}

// A tag that is not a shape can still be a container: the link itself is not listed, but the path
// inside it is. The tspan and the unknown foo give nothing even for troubleshooting.
TEST_F(Walk, EveryShapeKindIsStitchableAndOtherTagsAreNot) {
    auto d =
        doc("<g id='g'><path id='path' d='M 0,0 L 1,1'/><line id='line' x2='1' y2='1'/>"
            "<polyline id='polyline' points='0 0 1 1'/><polygon id='polygon' points='0 0 1 0 1 1'/>"
            "<rect id='rect' width='1' height='1'/><ellipse id='ellipse' rx='1' ry='2'/>"
            "<circle id='circle' r='1'/><image id='image' width='1' height='1'/><text id='text'>x</text>"
            "<a id='link'><path id='linked' d='M 0,0 L 1,1'/></a><tspan id='tspan'/><foo id='foo'/></g>");
    EXPECT_EQ(ids(iterate_nodes(d->root(), std::nullopt, false)),
              (std::vector<std::string>{"path", "line", "polyline", "polygon", "rect", "ellipse", "circle", "linked"}));
    // Images and texts come only for troubleshooting, in document order.
    EXPECT_EQ(ids(iterate_nodes(d->root(), std::nullopt, true)),
              (std::vector<std::string>{"path", "line", "polyline", "polygon", "rect", "ellipse", "circle", "image",
                                        "text", "linked"}));
}

// Calls node_to_elements on one node without the tree walk, so these cases cover what is decided
// for a single node and the style it inherits.
TEST_F(Walk, ClassifiesNodes) {
    const struct {
        // The node under test must have the id n; other nodes in the body are only its
        // surroundings.
        const char* body;
        // In sewing order: the fill comes before the stroke unless stroke_first is set. An empty
        // list means the node gives no element. A fill opacity written "0" drops the fill, also
        // when inherited from a group, while "0.0" keeps it.
        std::vector<std::string> expected;
    } cases[] = {
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red'/>", {"Stroke"}},
        {"<path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red;stroke:blue'/>", {"FillStitch", "Stroke"}},
        {"<path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red;stroke:blue' korvanell:stroke_first='true'/>",
         {"Stroke", "FillStitch"}},
        {"<path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='fill-opacity:0'/>", {}},
        {"<path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='fill-opacity:0.0'/>", {"FillStitch"}},
        {"<g style='fill-opacity:0'><path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='stroke:red'/></g>", {"Stroke"}},
        {"<rect id='n' width='10' height='10' korvanell:sew_stack_only='true'/>", {}},
        // broken stitch-layer settings never break classification
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red' korvanell:sew_stack='[1,2]'/>", {"Stroke"}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red' korvanell:sew_stack='{\"layers\": [{\"layer_id\": "
         "3}]'/>",
         {"Stroke"}},
        {"<path id='n' style='fill:none;stroke:red'/>", {"EmtpyD"}},
        {"<path id='n' d='' style='fill:red'/>", {"EmtpyD"}},
        {"<image id='n' width='10' height='10'/>", {"Image"}},
        {"<text id='n'>abc</text>", {"Text"}},
        {"<path id='n' d='M 0,0 L 10,0' style='marker-start:url(#korvanell-guide-line-marker);stroke:red'/>",
         {"Marker"}},
        {"<path id='n' d='M 0,0 L 10,0' style='display:none;stroke:red;fill:none'/>", {}},
        // property names are read without case; "display" elsewhere in the style hides nothing
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;DISPLAY : none'/>", {}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;display:inline;font-family:display'/>", {"Stroke"}},
        // a marker of ours in any of the three places
        {"<path id='n' d='M 0,0 L 10,0' style='stroke:red;marker-start:url(#korvanell-anchor-line-marker)'/>",
         {"Marker"}},
        {"<path id='n' d='M 0,0 L 10,0' style='stroke:red;marker-start:url(#korvanell-pattern-marker)'/>", {"Marker"}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;marker-start:url(#korvanell-other-marker)'/>",
         {"Stroke"}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red' inkscape:connection-start='#x'/>", {}},
        // one subpath thinner than the satin minimum stays a stroke
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;stroke-width:0.5' korvanell:satin_column='true'/>",
         {"Stroke"}},
        // two subpaths make a satin at any width, one subpath when wider than the satin minimum
        {"<path id='n' d='M 0,0 L 10,0 M 0,5 L 10,5' style='fill:none;stroke:red;stroke-width:0.5' "
         "korvanell:satin_column='true'/>",
         {"SatinColumn"}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;stroke-width:5' korvanell:satin_column='true'/>",
         {"SatinColumn"}},
        {"<path id='n' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red;stroke:blue;stroke-width:5' "
         "korvanell:satin_column='true'/>",
         {"FillStitch", "SatinColumn"}},
        // path data, a transform or a width that cannot be read is no empty shape: the elements
        // the user asked for are made, and name the object when they are stitched
        {"<path id='n' d='M 0,0 L nan,10 L 10,0' style='fill:none;stroke:red'/>", {"Stroke"}},
        {"<path id='n' d='M 0,0 L 1e999,0 L 10,10 Z' style='fill:red;stroke:blue'/>", {"FillStitch", "Stroke"}},
        {"<path id='n' d='M 0,0 L inf,0' style='fill:none;stroke:red' korvanell:satin_column='true'/>",
         {"SatinColumn"}},
        {"<path id='n' d='M 0,0 L 10,0' style='fill:none;stroke:red;stroke-width:nan' korvanell:satin_column='true'/>",
         {"SatinColumn"}},
        {"<g id='n'><path d='M 0,0 L 1,1' style='fill:none;stroke:red'/></g>", {}},
        {"<path id='src' d='M 0,0 L 10,0' style='fill:none;stroke:red'/><use id='n' xlink:href='#src'/>", {"Clone"}},
        {"<defs><symbol id='korvanell_trim'/></defs><use id='n' xlink:href='#korvanell_trim'/>", {}},
    };
    for (const auto& c : cases) {
        auto d = doc(c.body);
        EXPECT_EQ(names(node_to_elements(d->get_element_by_id("n"))), c.expected) << c.body;
    }
}

// Elements that stand for something that cannot be sewn give no stitches and no error, just one
// warning telling the user where the object is.
TEST_F(Walk, PlaceholdersGiveNoStitchesAndOneWarning) {
    auto d =
        doc("<g transform='translate(10,20)'><path id='e' inkscape:label='Empty one'/><path id='e2'/>"
            "<image id='img' x='0' y='0' width='10' height='40'/>"
            "<text id='t' x='0' y='0'><tspan>x</tspan></text>"
            "<path id='m' d='M 5,6 L 10,0' style='marker-start:url(#korvanell-pattern-marker)'/></g>");
    const struct {
        const char* id;
        const char* name;
        // The empty path is named by its Inkscape label, or by its id when it has none. Image and
        // marker warnings carry no label, although these nodes have ids.
        const char* label;
        // In document coordinates, after translate(10,20). The image's centre (5,20) becomes
        // (15,40) and the marker path's first node (5,6) becomes (15,26). An empty path has no
        // point to move and reports the origin.
        Point position;
    } cases[] = {
        {"e", "EmptyD", "Empty one", {0, 0}},
        {"e2", "EmptyD", "e2", {0, 0}},
        {"img", "Image", "", {15, 40}},
        {"m", "Marker Element", "", {15, 26}},
    };
    for (const auto& c : cases) {
        auto elements = node_to_elements(d->get_element_by_id(c.id));
        ASSERT_EQ(elements.size(), 1u) << c.id;
        const auto& element = elements.front();
        EXPECT_TRUE(element->to_stitch_groups(nullptr, nullptr).empty());
        EXPECT_TRUE(element->validation_errors().empty());
        EXPECT_FALSE(element->first_stitch());
        // The optional colour is dereferenced on the next line, so the test has to stop here if it
        // is absent.
        ASSERT_TRUE(element->color());
        EXPECT_EQ(element->color()->color, host::Color(0, 0, 0));
        const auto warnings = element->validation_warnings();
        ASSERT_EQ(warnings.size(), 1u) << c.id;
        EXPECT_EQ(warnings[0]->name(), c.name);
        EXPECT_EQ(warnings[0]->label, c.label);
        EXPECT_NEAR(warnings[0]->position.x, c.position.x, 1e-6) << c.id;
        EXPECT_NEAR(warnings[0]->position.y, c.position.y, 1e-6) << c.id;
    }
    const auto image = std::dynamic_pointer_cast<ImageObject>(node_to_elements(d->get_element_by_id("img")).front());
    ASSERT_TRUE(image);
    // 10 by 40; a translation leaves the area as it is.
    EXPECT_NEAR(image->shape().area(), 400, 1e-6);
    const auto text = node_to_elements(d->get_element_by_id("t"));
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text.front()->validation_warnings().front()->name(), "Text");
}

TEST_F(Walk, SatinColumnIsSewnInItsStrokeColour) {
    // A process-wide setting that nothing here puts back, so it stays in force for tests that run
    // later in the same process.
    global_settings().set("cache_size", 0);
    auto d =
        doc("<g transform='translate(10,20)'><path id='n' inkscape:label='Rail' d='M 1,2 L 40,2 M 1,12 L 40,12' "
            "style='fill:none;stroke:#00ff00' korvanell:satin_column='true'/></g>");
    auto elements = node_to_elements(d->get_element_by_id("n"));
    ASSERT_EQ(elements.size(), 1u);
    EmbroideryElement& satin = *elements.front();
    EXPECT_EQ(satin.name(), "SatinColumn");
    EXPECT_TRUE(satin.validation_errors().empty());
    // Has to exist before embroider is called, so that what is reported during the call ends up in
    // it.
    test::Messages messages;
    const auto groups = satin.embroider(nullptr, nullptr);
    EXPECT_EQ(messages.text(), "");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_TRUE(groups.front().color);
    EXPECT_TRUE(*groups.front().color == std::string_view("#00ff00"));
    // The rails are 39 px long. At the default spacing of 0.4 mm, about 1.5 px, that makes some 26
    // pairs of two stitches, about 52.
    EXPECT_GT(groups.front().stitches.size(), 40u);
}

}  // namespace
}  // namespace korvanell
