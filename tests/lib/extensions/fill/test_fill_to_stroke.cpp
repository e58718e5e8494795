// Fill to stroke: centre lines of filled shapes, cut by the selected strokes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/style.h"
#include "lib/extensions/fill/fill_to_stroke.h"
#include "lib/svg/path.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;
using toolkit::Point;

const std::string BAR = "<path id='bar' inkscape:label='Bar' d='M 0,0 H 200 V 20 H 0 Z' style='fill:#123456'/>";
const std::string CUT = "<path id='cut' d='M 100,-10 V 30' style='fill:none;stroke:#000000'/>";

std::vector<Point> points_of(const host::Node& path) {
    const auto subpaths = subpath_points(path.get("d", ""));
    return subpaths.empty() ? std::vector<Point>{} : subpaths.front();
}

TEST(FillToStroke, BarBecomesOneCentreLineInItsPlace) {
    auto ran = run_command<FillToStroke>(svg_document(BAR), {"--id=bar"});
    EXPECT_EQ(ran.messages, "");
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    const host::Node line = layer[0];
    EXPECT_TRUE(line.has_tag("svg:path"));
    EXPECT_EQ(line.id(), "bar");
    EXPECT_EQ(line.label(), "Bar");
    const host::Style style(line.get("style", ""));
    EXPECT_EQ(style.get("fill"), "none");
    EXPECT_EQ(style.get("stroke"), "#123456");
    EXPECT_NEAR(std::stod(style.get("stroke-width").value_or("0")), 3.7795, 0.001);

    const std::vector<Point> points = points_of(line);
    ASSERT_GE(points.size(), 2u);
    double min_x = 1e9, max_x = -1e9;
    for (const Point& p : points) {
        EXPECT_NEAR(p.y, 10, 1) << p.x;
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
    }
    // The forks towards the corners are joined into one line to the middle of each end.
    EXPECT_LT(min_x, 12);
    EXPECT_GT(max_x, 188);
}

TEST(FillToStroke, CutLinesSplitTheFillIntoAGroupOfLines) {
    auto ran = run_command<FillToStroke>(svg_document(BAR + CUT), {"--id=bar", "--id=cut"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("cut"));
    EXPECT_FALSE(ran.node("bar"));
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 1u);
    const host::Node group = layer[0];
    EXPECT_TRUE(group.has_tag("svg:g"));
    EXPECT_EQ(group.label(), "Bar center line");
    EXPECT_TRUE(group.id()->starts_with("centerline_group_")) << *group.id();
    const auto lines = group.children();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].id()->starts_with("bar_")) << *lines[i].id();
        EXPECT_EQ(lines[i].label(), "Bar_" + std::to_string(i));
        for (const Point& p : points_of(lines[i])) EXPECT_NEAR(p.y, 10, 1);
    }

    auto kept = run_command<FillToStroke>(svg_document(BAR + CUT), {"--id=bar", "--id=cut", "--keep_original=true"});
    EXPECT_TRUE(kept.node("bar"));
    EXPECT_TRUE(kept.node("cut"));
    // The fill stays where it was, its group right after it.
    const auto kept_layer = kept.node("layer").children();
    ASSERT_EQ(kept_layer.size(), 3u);
    EXPECT_EQ(kept_layer[0].id(), "bar");
    EXPECT_TRUE(kept_layer[1].has_tag("svg:g"));
}

TEST(FillToStroke, ClosedGapsMeetTheNeighbouringLine) {
    const auto end_gap = [](const std::vector<host::Node>& lines) {
        // The distance between the nearest ends of the two halves, across the cut.
        const std::vector<Point> a = points_of(lines[0]), b = points_of(lines[1]);
        double best = 1e9;
        for (const Point& p : {a.front(), a.back()})
            for (const Point& q : {b.front(), b.back()}) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        return best;
    };
    // Two cuts 6 px apart: the sliver between them is too short to keep a line of its own.
    const std::string cuts = "<path id='cut' d='M 97,-10 V 30 M 103,-10 V 30' style='fill:none;stroke:#000000'/>";
    auto open = run_command<FillToStroke>(svg_document(BAR + cuts), {"--id=bar", "--id=cut"});
    auto closed = run_command<FillToStroke>(svg_document(BAR + cuts), {"--id=bar", "--id=cut", "--close_gaps=true"});
    const auto open_lines = open.node("layer").children()[0].children();
    const auto closed_lines = closed.node("layer").children()[0].children();
    ASSERT_EQ(open_lines.size(), 2u);
    ASSERT_EQ(closed_lines.size(), 2u);
    EXPECT_GT(end_gap(open_lines), 2);
    EXPECT_LT(end_gap(closed_lines), 0.5);
}

TEST(FillToStroke, ShapesAndThresholds) {
    // A bar with an arm 5 mm long on its upper side (y < 0).
    const std::string arm = "<path id='t' d='M 0,0 H 90 V -18.9 H 110 V 0 H 200 V 20 H 0 Z' style='fill:#ff0000'/>";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> args;
        int paths;         // paths written (in the layer or a group); -1: not checked
        bool reaches_arm;  // some point lies inside the arm
        bool closed;       // the first line is closed
    };
    const std::vector<Case> cases = {
        {"side arm pruned by default", arm, {"--id=t"}, 1, false, false},
        {"side arm kept with a short threshold", arm, {"--id=t", "--threshold_mm=2"}, -1, true, false},
        {"ring gives one closed line",
         "<path id='t' d='M 0,0 H 100 V 100 H 0 Z M 20,20 V 80 H 80 V 20 Z' style='fill:#ff0000'/>",
         {"--id=t"},
         1,
         false,
         true},
    };
    for (const Case& c : cases) {
        auto ran = run_command<FillToStroke>(svg_document(c.body), c.args);
        std::vector<host::Node> paths;
        for (const host::Node& node : ran.node("layer").descendants())
            if (node.has_tag("svg:path")) paths.push_back(node);
        if (c.paths >= 0) {
            EXPECT_EQ(paths.size(), static_cast<std::size_t>(c.paths)) << c.name;
        }
        bool in_arm = false;
        for (const host::Node& path : paths)
            for (const Point& p : points_of(path)) in_arm = in_arm || p.y < -5;
        EXPECT_EQ(in_arm, c.reaches_arm) << c.name;
        if (c.closed) {
            ASSERT_FALSE(paths.empty()) << c.name;
            const auto points = points_of(paths[0]);
            EXPECT_EQ(points.front(), points.back()) << c.name;
        }
    }
}

// A fill that gives no centre line is not replaced by nothing: it stays, the fills that give
// lines are converted all the same, and one message names every fill that stayed and why, with
// the threshold named when it is what took the lines.
TEST(FillToStroke, FillsWithoutACentreLineStayAndOneMessageNamesThem) {
    const std::string tiny = "<path id='tiny' inkscape:label='Dot' d='M 0,0 H 0.5 V 0.5 H 0 Z' style='fill:#ff0000'/>";
    const std::string dot = "<path id='dot' d='M 50,50 H 50.5 V 50.5 H 50 Z' style='fill:#00ff00'/>";
    // 20 px square: its centre lines are all shorter than 10 mm.
    const std::string square = "<path id='sq' d='M 0,40 H 20 V 60 H 0 Z' style='fill:#0000ff'/>";
    const std::string square2 = "<path id='sq2' d='M 40,40 H 60 V 60 H 40 Z' style='fill:#0000ff'/>";
    const std::string threshold_text = "the dead end threshold of 10 mm is longer than every centre line of ";
    struct Case {
        std::string body;
        std::vector<std::string> args;
        std::string message;
        std::vector<std::string> kept;  // fills that stay
        bool bar_converted = false;
    };
    const std::vector<Case> cases = {
        {tiny,
         {"--id=tiny"},
         "Dot (tiny): no centre line can be found in the shape, so the fill stays as it is.\n",
         {"tiny"}},
        // The bar is 53 mm long: its one line is a dead end shorter than the threshold.
        {BAR,
         {"--id=bar", "--threshold_mm=60"},
         "Bar (bar): the dead end threshold of 60 mm is longer than every centre line of the shape, so the fill "
         "stays as it is; please choose a smaller threshold.\n",
         {"bar"}},
        // One fill that cannot be converted does not hold back the other.
        {BAR + tiny,
         {"--id=bar", "--id=tiny"},
         "Dot (tiny): no centre line can be found in the shape, so the fill stays as it is.\n",
         {"tiny"},
         true},
        {BAR + square + square2 + tiny + dot,
         {"--id=sq", "--id=bar", "--id=tiny", "--id=sq2", "--id=dot"},
         "sq, sq2: " + threshold_text +
             "these shapes, so these fills stay as they are; please choose a smaller threshold.\n"
             "Dot (tiny), dot: no centre line can be found in these shapes, so these fills stay as they are.\n",
         {"sq", "sq2", "tiny", "dot"},
         true},
    };
    for (const Case& c : cases) {
        const std::string where = c.args[0] + " " + c.message;
        auto ran = run_command<FillToStroke>(svg_document(c.body), c.args);
        EXPECT_EQ(ran.messages, c.message);
        for (const std::string& id : c.kept) {
            ASSERT_TRUE(ran.node(id)) << where << id;
            EXPECT_EQ(ran.node(id).get("style", "").substr(0, 5), "fill:") << where << id;
        }
        if (c.bar_converted) {
            ASSERT_TRUE(ran.node("bar")) << where;
            EXPECT_TRUE(host::Style(ran.node("bar").get("style", "")).get("fill") == "none") << where;
        }
    }
}

// A fill that stays keeps the cut lines that cross it, for a run with a smaller threshold; the
// cut lines of the fills that were converted go.
TEST(FillToStroke, AFillThatStaysKeepsItsCutLines) {
    const std::string square = "<path id='sq' d='M 0,40 H 20 V 60 H 0 Z' style='fill:#0000ff'/>";
    const std::string square_cut = "<path id='sqcut' d='M 10,30 V 70' style='fill:none;stroke:#000000'/>";
    auto ran = run_command<FillToStroke>(svg_document(BAR + CUT + square + square_cut),
                                         {"--id=bar", "--id=cut", "--id=sq", "--id=sqcut"});
    EXPECT_NE(ran.messages.find("sq: "), std::string::npos) << ran.messages;
    EXPECT_TRUE(ran.node("sq"));
    EXPECT_TRUE(ran.node("sqcut"));
    EXPECT_FALSE(ran.node("cut"));
    EXPECT_FALSE(ran.node("bar"));
}

TEST(FillToStroke, SelectionWithoutFills) {
    auto strokes = run_command<FillToStroke>(svg_document(CUT), {"--id=cut"});
    EXPECT_EQ(strokes.messages, "Please select one or more fill objects to render the centerline.\n");
    EXPECT_TRUE(strokes.node("cut"));
    auto nothing = run_command<FillToStroke>(svg_document(BAR), {});
    EXPECT_EQ(nothing.messages, "Please select one or more fill objects to render the centerline.\n");
    EXPECT_TRUE(nothing.node("bar"));
}

TEST(FillToStroke, DeadEnds) {
    const auto line = [](std::vector<Point> points) { return Geometry::line_string(points); };
    std::vector<Geometry> star;  // three lines from one point, and a loop on its own
    star.push_back(line({{0, 0}, {10, 0}}));
    star.push_back(line({{0, 0}, {0, 10}}));
    star.push_back(line({{-10, 0}, {0, 0}}));
    star.push_back(line({{50, 50}, {60, 50}, {60, 60}, {50, 50}}));
    EXPECT_EQ(FillToStroke::_get_dead_end_lines(star), (std::vector<std::size_t>{0, 1, 2}));
    std::vector<Geometry> chain;  // two lines joined end to end: each has one free end
    chain.push_back(line({{0, 0}, {10, 0}}));
    chain.push_back(line({{10, 0}, {20, 0}}));
    EXPECT_EQ(FillToStroke::_get_dead_end_lines(chain), (std::vector<std::size_t>{0, 1}));
}

TEST(FillToStroke, LinesReplacingTheirFillArePlacedLikeLinesBesideIt) {
    // Millimetre user units and a moved group: the fill's parents are undone in both runs.
    const std::string svg = svg_document("<g transform='translate(10,5)'>" + BAR + "</g>",
                                         "width='300mm' height='100mm' viewBox='0 0 300 100'");
    auto kept = run_command<FillToStroke>(svg, {"--id=bar", "--keep_original=true"});
    const std::string correction = get_correction_transform(kept.node("bar"));
    ASSERT_NE(correction, "");
    auto replaced = run_command<FillToStroke>(svg, {"--id=bar"});
    for (const host::Document* doc : {&kept.doc(), &replaced.doc()}) {
        const auto lines = doc->xpath("//svg:path[starts-with(@style, 'fill:none')]");
        ASSERT_FALSE(lines.empty());
        for (const host::Node& line : lines) EXPECT_EQ(line.get("transform"), correction) << *line.id();
    }
}

}  // namespace
}  // namespace korvanell
