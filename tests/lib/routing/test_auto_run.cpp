/*
 * Tests how strokes are turned into a route: the cutting of their lines into segments, the
 * labelling of repeated passes, and the path elements written from a labelled walk. The fixture
 * builds a small SVG document from path strings and wraps each path in a Stroke. The tests hand
 * those strokes to LineSegments, create_element, path_to_elements or autorun, while label_passes
 * is checked on bare nodes. Segments and graph edges point to the strokes without owning them, so
 * the fixture's strokes must outlive both.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/path.h"
#include "lib/elements/stroke.h"
#include "lib/routing/auto_run.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

// Owns the document and the strokes read from it. Members are destroyed in reverse order of
// declaration, so the strokes go before the document whose nodes they were made from.
struct AutoRun : ::testing::Test {
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<Stroke>> strokes;

    // Replaces the document but appends to strokes, so a test that calls this again clears strokes
    // first. Stroke i comes from the path with id "s" plus i, and the attributes go on every path.
    void make(const std::vector<std::string>& paths, const std::string& attributes = "") {
        std::string body;
        for (std::size_t i = 0; i < paths.size(); ++i)
            body += "<path id='s" + std::to_string(i) + "' d='" + paths[i] +
                    "' style='fill:#00ff00;stroke:black;stroke-width:2' " + attributes + "/>";
        document = test::make_document(body);
        for (std::size_t i = 0; i < paths.size(); ++i)
            strokes.push_back(std::make_unique<Stroke>(document->get_element_by_id("s" + std::to_string(i))));
    }
    std::vector<const Stroke*> list() const {
        std::vector<const Stroke*> out;
        for (const auto& s : strokes) out.push_back(s.get());
        return out;
    }
    // The number of segments cut from each stroke.
    std::vector<std::size_t> segments_per_stroke() const {
        std::vector<std::size_t> count(strokes.size(), 0);
        // The loop keeps the temporary LineSegments alive because segments is a data member of it.
        // The comparison adds 1 for the stroke a segment came from and 0 for the others.
        for (const auto& segment : LineSegments(list()).segments)
            for (std::size_t i = 0; i < strokes.size(); ++i) count[i] += segment.element == strokes[i].get();
        return count;
    }
};

// In the first row both lines are cut at (20,0). In the second, the nearest point of the upright
// line is its own end (20,10), which divides nothing, so only the horizontal line gets a second
// segment. In the overlap row the cuts at 10 and 30 split the long line into 0-10, 10-30 and
// 30-40, but are merely the ends of the short one. The last line meets itself at (5,5) and gives
// two tails and a loop.
TEST_F(AutoRun, StrokesAreCutWhereLinesCrossOrComeNear) {
    const struct {
        const char* what;
        std::vector<std::string> paths;
        std::vector<std::size_t> segments;
    } cases[] = {
        {"crossing", {"M 0,0 L 40,0", "M 20,-20 L 20,20"}, {2, 2}},
        {"10 apart: cut at the nearest point", {"M 0,0 L 40,0", "M 20,10 L 20,30"}, {2, 1}},
        {"60 apart: no cut", {"M 0,0 L 40,0", "M 20,60 L 20,80"}, {1, 1}},
        {"overlap: cut at the shared line's ends", {"M 0,0 L 40,0", "M 10,0 L 30,0"}, {3, 1}},
        // The horizontal line's cuts at 20 and 20.05 leave a piece of 0.05: no segment.
        {"short gap", {"M 0,0 L 40,0", "M 20,-10 L 20,10", "M 20.05,-10 L 20.05,10"}, {2, 2, 2}},
        // A line that crosses itself falls into the pieces between its crossings.
        {"self-crossing", {"M 0,0 L 10,10 L 10,0 L 0,10"}, {3}},
    };
    for (const auto& c : cases) {
        // Otherwise the strokes of the previous row would stay in front and the count would have
        // too many entries.
        strokes.clear();
        make(c.paths);
        EXPECT_EQ(segments_per_stroke(), c.segments) << c.what;
    }
}

// Segments come stroke by stroke and in the direction of each path; the cut point ends one and
// starts the next.
TEST_F(AutoRun, SegmentsAreTheLinesBetweenCuts) {
    make({"M 0,0 L 40,0", "M 20,-20 L 20,20"});
    const auto segments = LineSegments(list()).segments;
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].line.coords(), (std::vector<Point>{{0, 0}, {20, 0}}));
    EXPECT_EQ(segments[1].line.coords(), (std::vector<Point>{{20, 0}, {40, 0}}));
    EXPECT_EQ(segments[2].line.coords(), (std::vector<Point>{{20, -20}, {20, 0}}));
}

// An edge is the same in both directions. Here b-c is walked in step two and again as c-b in step
// three, so step two lies underneath and step three on top. The other two edges are walked once
// and are top at once.
TEST(AutoRunPasses, TheLastPassOverAnEdgeIsTheTop) {
    const RouteNode a{0, 0}, b{1, 0}, c{2, 0}, d{3, 0};
    const auto labeled = label_passes({{a, b}, {b, c}, {c, b}, {b, d}});
    std::vector<std::string_view> labels;
    for (const auto& step : labeled) labels.push_back(step.label);
    EXPECT_EQ(labels, (std::vector<std::string_view>{AUTORUN_TOP, AUTORUN_UNDERPATH, AUTORUN_TOP, AUTORUN_TOP}));
}

// In these rows a top path ends up with an odd number of repeats: 3 is kept, 2 goes down to 1, and
// 0, 2.5 or no value also give 1.
TEST_F(AutoRun, NewPathsTakeTheirSourcesStyleAndParameters) {
    const struct {
        const char* repeats;  // null: none
        const char* expected;
    } cases[] = {{nullptr, "1"}, {"2", "1"}, {"3", "3"}, {"2.5", "1"}, {"0", "1"}};
    for (const auto& c : cases) {
        strokes.clear();
        make({"M 0,0 L 10,0"}, std::string("korvanell:running_stitch_length_mm='2' korvanell:path_type='mine' ") +
                                   "korvanell:stroke_method='manual_stitch' " +
                                   (c.repeats ? std::string("korvanell:repeats='") + c.repeats + "'" : ""));
        const host::Node top =
            create_element(*document, {{0, 0}, {5, 0}}, 0, AUTORUN_TOP, *strokes[0], document->root());
        EXPECT_EQ(top.get("korvanell:repeats", ""), c.expected) << (c.repeats ? c.repeats : "none");
    }
    // Document and stroke are still those of the last row. The index 2 goes into the id as it is
    // and into the label plus one.
    const host::Node top =
        create_element(*document, {{0, 0}, {5, 0}, {5, 5}}, 2, AUTORUN_TOP, *strokes[0], document->root());
    EXPECT_EQ(top.get("id", ""), "autorun_2_1");
    EXPECT_EQ(top.get("inkscape:label", ""), "AutoRun 3");
    EXPECT_EQ(top.get("d", ""), "M 0,0 L 5,0 L 5,5");
    EXPECT_EQ(top.get("korvanell:path_type", ""), "mine") << "the source's own parameters win";
    EXPECT_EQ(top.get("style", ""), "fill:none;stroke:black;stroke-width:2;stroke-dasharray:none");

    const host::Node under =
        create_element(*document, {{0, 0}, {5, 0}}, 0, AUTORUN_UNDERPATH, *strokes[0], document->root());
    EXPECT_EQ(under.get("inkscape:label", ""), "AutoRun Underpath 1");
    // Unlike on a top path, the source's "mine" is replaced here and its repeats are left out,
    // while stitch length and method are still taken over.
    EXPECT_EQ(under.get("korvanell:path_type", ""), "autorun-underpath");
    EXPECT_EQ(under.get("korvanell:running_stitch_length_mm", ""), "2");
    EXPECT_EQ(under.get("korvanell:stroke_method", ""), "manual_stitch");
    EXPECT_FALSE(under.has("korvanell:repeats"));
    EXPECT_EQ(under.get("style", ""), "fill:none;stroke:black;stroke-width:2;stroke-dasharray:3 0.5");
}

TEST_F(AutoRun, AfterATrimTheRouteGoesOnAtTheNextTopPass) {
    make({"M 0,0 L 10,0", "M 20,0 L 30,0 L 30,10"});
    RoutingGraph graph = make_routing_graph(false);
    // Adds one stretch of a stroke as an edge, after both its end nodes. The node for (30,0) is
    // added twice, because two stretches meet there.
    auto piece = [&](Point a, Point b, const Stroke* s) {
        add_route_node(graph, route_node(a), a);
        add_route_node(graph, route_node(b), b);
        RouteEdgeData data;
        data.element = s;
        graph.add_edge(route_node(a), route_node(b), data);
    };
    piece({0, 0}, {10, 0}, strokes[0].get());
    piece({20, 0}, {30, 0}, strokes[1].get());
    piece({30, 0}, {30, 10}, strokes[1].get());
    add_jump_edge(graph, route_node({10, 0}), route_node({20, 0}));
    // Written by hand, not by label_passes: the stretch from 20 to 30 is an underpath although it
    // is walked only once. The jump is labelled top too, yet gives no path in either result below.
    const std::vector<LabeledStep> walk = {
        {route_node({0, 0}), route_node({10, 0}), AUTORUN_TOP},
        {route_node({10, 0}), route_node({20, 0}), AUTORUN_TOP},
        {route_node({20, 0}), route_node({30, 0}), AUTORUN_UNDERPATH},
        {route_node({30, 0}), route_node({30, 10}), AUTORUN_TOP},
    };
    const host::Node group = document->root().add_child("svg:g");
    // Both rounds write into the same group. The checks read only paths.elements, so what the
    // first round left there does not count.
    for (const bool trim : {true, false}) {
        const AutoRunPaths paths = path_to_elements(*document, graph, walk, trim, group, false);
        std::vector<std::string> d;
        for (const host::Node& p : paths.elements) d.push_back(p.get("d", ""));
        if (trim) {
            EXPECT_EQ(d, (std::vector<std::string>{"M 0,0 L 10,0", "M 30,0 L 30,10"}));
            // The trim belongs to element 0, the path before the jump. The underpath behind the
            // jump is dropped, so the route resumes at (30,0).
            EXPECT_EQ(paths.trims, (std::vector<std::size_t>{0}));
        } else {
            EXPECT_EQ(d, (std::vector<std::string>{"M 0,0 L 10,0", "M 20,0 L 30,0", "M 30,0 L 30,10"}));
            EXPECT_TRUE(paths.trims.empty());
        }
    }
}

TEST_F(AutoRun, NothingToRouteChangesNothing) {
    // Every line falls into pieces of 0.1 or less.
    make({"M 0,0 L 0.05,0"});
    const host::Node group = document->root().add_child("svg:g");
    EXPECT_FALSE(autorun(list(), false, true, std::nullopt, std::nullopt, false, group));
    EXPECT_TRUE(document->get_element_by_id("s0"));
    EXPECT_FALSE(group.first_child());
}

}  // namespace
}  // namespace korvanell
