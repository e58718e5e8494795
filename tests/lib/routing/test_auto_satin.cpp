/*
 * Tests the routing of satin columns, from its single steps up to whole runs of auto_satin. Satins
 * are cut into pieces that become graph edges, a walk over the graph becomes a list of running
 * stitches and satin pieces, and neighbours in that list can be merged and turned into elements.
 * The step tests work on hand-made pieces and walks, the later ones look at the document after a
 * run. A test calls make() before satin() or stroke(), since those look up nodes in the current
 * document.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/routing/auto_satin.h"
#include "lib/svg/svg.h"
#include "lib/svg/units.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

// A horizontal satin: rails 10 apart around y, from x0 to x1.
std::string horizontal(const std::string& id, double x0, double x1, double y, const std::string& extra = "") {
    // std::to_string writes six decimals, so positions computed from PIXELS_PER_MM are rounded to
    // a millionth.
    const auto n = [](double v) { return std::to_string(v); };
    // Both rails are subpaths of one path and run the same way, from x0 to x1. For y = 50 they lie
    // at 45 and 55.
    return "<path id='" + id + "' d='M " + n(x0) + "," + n(y - 5) + " L " + n(x1) + "," + n(y - 5) + " M " + n(x0) +
           "," + n(y + 5) + " L " + n(x1) + "," + n(y + 5) +
           "' style='fill:none;stroke:#0000ff;stroke-width:1' korvanell:satin_column='True' " + extra + "/>";
}

std::string line(const std::string& id, const std::string& d, const std::string& extra = "") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#ff0000;stroke-width:1' " + extra + "/>";
}

// Keeps the elements behind the raw pointers that satin() and stroke() return. Such a pointer
// holds until the next make(); further calls of satin() or stroke() may move the entries of owned,
// but not the elements themselves.
struct AutoSatinEngine : ::testing::Test {
    std::unique_ptr<host::Document> document;
    std::vector<std::unique_ptr<EmbroideryElement>> owned;

    void make(const std::string& body) {
        // The elements go first, while the document they were made from still exists.
        owned.clear();
        document = test::make_document(body);
    }
    const SatinColumn* satin(const std::string& id) {
        owned.push_back(std::make_unique<SatinColumn>(document->get_element_by_id(id)));
        return static_cast<const SatinColumn*>(owned.back().get());
    }
    const Stroke* stroke(const std::string& id) {
        owned.push_back(std::make_unique<Stroke>(document->get_element_by_id(id)));
        return static_cast<const Stroke*>(owned.back().get());
    }
};

// Adds up both rails, so a straight satin from 10 to 110 has 200. The cast to a reference throws
// std::bad_cast if the element is no satin.
double rail_length(const EmbroideryElement& element) {
    const auto& satin = dynamic_cast<const SatinColumn&>(element);
    double total = 0;
    for (const auto& rail : satin.line_string_rails()) total += rail.length();
    return total;
}

TEST_F(AutoSatinEngine, SatinsAreCutIntoPiecesOfAboutOneMillimetre) {
    // The centre line runs between the first and the last needle pair: 3.5 mm here.
    make(horizontal("s", 10, 10 + 3.5 * PIXELS_PER_MM, 50));
    const SatinColumn* s = satin("s");
    ASSERT_NEAR(s->center_line().length(), 3.5 * PIXELS_PER_MM, 0.2);
    const auto pieces = satin_pieces(*s);
    // The pieces are equal shares of the satin, not whole millimetres with a rest: 3.5 mm gives
    // four pieces of a quarter, about 0.875 mm each.
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_DOUBLE_EQ(pieces[i]->start, 0.25 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(pieces[i]->end, 0.25 * static_cast<double>(i + 1));
        EXPECT_FALSE(pieces[i]->reverse);
        if (i > 0) {
            // The points must be exactly equal, as the graph's nodes are made from them: two
            // pieces are connected only where they lead to the same node.
            EXPECT_EQ(pieces[i - 1]->end_point(), pieces[i]->start_point()) << "neighbours share their end";
        }
    }
    // Positions given backwards make a reversed piece; direction does not count for equality.
    const SatinSegment backwards(s, 0.5, 0.25);
    // The constructor puts the smaller position into start and keeps the direction in reverse, so
    // 0.5 to 0.25 covers the same stretch as pieces[1].
    EXPECT_TRUE(backwards.reverse);
    EXPECT_EQ(backwards.start, 0.25);
    EXPECT_TRUE(backwards == *pieces[1]);
    EXPECT_EQ(backwards.center_line().first_coord(), pieces[1]->end_point()) << "sewn from its end";
}

TEST_F(AutoSatinEngine, NeighbouringPiecesMergeOnlyTheSameWayAlong) {
    make(horizontal("s", 10, 110, 50) + horizontal("t", 10, 110, 80));
    const SatinColumn* s = satin("s");
    const SatinColumn* t = satin("t");
    // Positions are given in sewing order. The backward row is stored as 0.5-0.75 and 0.25-0.5,
    // both reversed, and merges to 0.25-0.75. In the row with opposite ways the stored stretches
    // touch at 0.5 as well, but only one of them is reversed.
    const struct {
        const char* what;
        SatinSegment first, second;
        bool sequential;
        double start, end;
    } cases[] = {
        {"forward, touching", {s, 0.0, 0.5}, {s, 0.5, 0.75}, true, 0.0, 0.75},
        {"backward, touching", {s, 0.75, 0.5}, {s, 0.5, 0.25}, true, 0.25, 0.75},
        {"forward, gap", {s, 0.0, 0.5}, {s, 0.6, 0.75}, false, 0, 0},
        {"opposite ways", {s, 0.0, 0.5}, {s, 0.75, 0.5}, false, 0, 0},
        {"other satin", {s, 0.0, 0.5}, {t, 0.5, 0.75}, false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first.is_sequential(c.second), c.sequential) << c.what;
        // Only pieces that follow each other are merged; the zeros in the other rows are never
        // compared.
        if (!c.sequential) continue;
        const auto merged = c.first.merge(c.second);
        EXPECT_EQ(merged->start, c.start) << c.what;
        EXPECT_EQ(merged->end, c.end) << c.what;
        EXPECT_EQ(merged->reverse, c.first.reverse) << c.what;
    }
}

TEST_F(AutoSatinEngine, RunningStitchesMergeWhenTheyContinueEachOther) {
    make(line("a", "M 0,0 L 10,0", "korvanell:bean_stitch_repeats='2'") + line("b", "M 0,0 L 10,0") +
         horizontal("s", 10, 110, 50));
    const Stroke* a = stroke("a");
    const Stroke* b = stroke("b");
    const SatinColumn* s = satin("s");
    const auto run = [](std::vector<Point> points, const EmbroideryElement* e) {
        return RunningStitch(Geometry::line_string(points), e);
    };
    // A gap between the end of one run and the start of the next is bridged at 0.3 but not at 1. A
    // run that goes straight back over the first stays separate even though the ends meet.
    const struct {
        const char* what;
        RunningStitch first, second;
        bool sequential;
    } cases[] = {
        {"continues", run({{0, 0}, {5, 0}}, s), run({{5, 0}, {5, 5}}, s), true},
        {"0.3 apart", run({{0, 0}, {5, 0}}, s), run({{5, 0.3}, {5, 5}}, s), true},
        {"1 apart", run({{0, 0}, {5, 0}}, s), run({{5, 1}, {5, 5}}, s), false},
        {"straight back", run({{0, 0}, {5, 0}}, s), run({{5, 0}, {0, 0}}, s), false},
        {"other element", run({{0, 0}, {5, 0}}, s), run({{5, 0}, {5, 5}}, b), false},
        {"other bean repeats", run({{0, 0}, {5, 0}}, a), run({{5, 0}, {5, 5}}, a), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.first.is_sequential(c.second), c.sequential) << c.what;
    // The stitch picks up the bean repeats from the element it is made for.
    const RunningStitch with_beans = run({{0, 0}, {5, 0}}, a);
    EXPECT_EQ(with_beans.bean_stitch_repeats, std::optional<std::string>("2"));
    EXPECT_FALSE(with_beans.is_sequential(run({{5, 0}, {5, 5}}, b)));

    const auto merged = run({{0, 0}, {5, 0}}, s).merge(run({{5, 0}, {5, 5}}, s));
    // The shared point (5,0) appears once in the merged line.
    EXPECT_EQ(merged->coords(), (std::vector<Point>{{0, 0}, {5, 0}, {5, 5}}));
    EXPECT_EQ(merged->original_element, s);
    EXPECT_EQ(run({{0.000001, 0}, {5, 0}}, s).start_point(), (Point{0, 0})) << "on the grid of 0.00001";
}

TEST_F(AutoSatinEngine, OutAndBackAlongASatinIsRunningStitchThenSatin) {
    // 1.9 mm gives two pieces, so the graph has two edges in a row between the nodes n0, n1 and
    // n2.
    make(horizontal("s", 10, 10 + 1.9 * PIXELS_PER_MM, 50));
    const SatinColumn* s = satin("s");
    const RoutingGraph graph = build_auto_satin_graph({s}, false);
    ASSERT_EQ(graph.number_of_edges(), 2u);
    const auto pieces = satin_pieces(*s);
    const RouteNode n0 = route_node(pieces[0]->start_point()), n1 = route_node(pieces[1]->start_point()),
                    n2 = route_node(pieces[1]->end_point());

    // The walk goes out to n2 and back, so each edge is passed twice. As long as an edge will be
    // passed again its operation is a running stitch; the final pass makes the satin that covers
    // it.
    const auto operations = path_to_operations(graph, {{n0, n1}, {n1, n2}, {n2, n1}, {n1, n0}});
    ASSERT_EQ(operations.size(), 4u);
    for (std::size_t i : {0u, 1u}) {
        const auto* running = std::get_if<std::shared_ptr<RunningStitch>>(&operations[i]);
        ASSERT_TRUE(running) << "earlier pass " << i << " runs underneath";
        EXPECT_EQ((*running)->original_element, s);
    }
    for (std::size_t i : {2u, 3u}) {
        const auto* piece = std::get_if<std::shared_ptr<SatinSegment>>(&operations[i]);
        ASSERT_TRUE(piece) << "last pass " << i << " is satin";
        // The way back runs against the satin's own direction.
        EXPECT_TRUE((*piece)->reverse);
    }

    // The four operations shrink to two. The running stitches join into one along the whole centre
    // line, and the reversed pieces 0.5-1 and 0-0.5 join into 0-1, still reversed. Running stitch
    // and satin do not merge with each other.
    const auto merged = collapse_sequential_segments(operations);
    ASSERT_EQ(merged.size(), 2u);
    const auto& running = std::get<std::shared_ptr<RunningStitch>>(merged[0]);
    EXPECT_NEAR(running->path().length(), s->center_line().length(), 1e-3);
    const auto& piece = std::get<std::shared_ptr<SatinSegment>>(merged[1]);
    EXPECT_EQ(piece->start, 0.0);
    EXPECT_EQ(piece->end, 1.0);
    EXPECT_TRUE(piece->reverse);
}

TEST_F(AutoSatinEngine, PiecesBecomeSatinsWithEvenCentreWalkRepeats) {
    // Odd numbers go down to the next even one, 3 to 2 and 5 to 4, but 1 goes up to 2 instead of
    // down to 0. A satin without the parameter does not get one.
    const struct {
        const char* repeats;   // null: none
        const char* expected;  // null: none written
    } cases[] = {{nullptr, nullptr}, {"1", "2"}, {"3", "2"}, {"4", "4"}, {"5", "4"}};
    for (const auto& c : cases) {
        make(horizontal("s", 10, 110, 50,
                        c.repeats ? std::string("korvanell:center_walk_underlay_repeats='") + c.repeats + "'" : ""));
        const auto made = SatinSegment(satin("s"), 0, 1).to_satin();
        ASSERT_TRUE(made);
        const auto written = made->node.get("korvanell:center_walk_underlay_repeats");
        EXPECT_EQ(written, c.expected ? std::optional<std::string>(c.expected) : std::nullopt)
            << (c.repeats ? c.repeats : "none");
    }

    make(horizontal("s", 10, 110, 50, "transform='translate(5,0)'"));
    const SatinColumn* s = satin("s");
    // Positions 1.0 to 0.5 are the right half, sewn backwards. The rails run from x = 10 to 110,
    // and the translation moves them to 15 to 115, so this half starts near 115 and ends near 65.
    const auto half = SatinSegment(s, 1.0, 0.5).to_satin();
    ASSERT_TRUE(half);
    EXPECT_NEAR(rail_length(*half), rail_length(*s) / 2, 1.0);
    // The translation is already in the new coordinates; a transform kept on the node would apply
    // it a second time.
    EXPECT_FALSE(half->node.has("transform"));
    EXPECT_TRUE(s->node.parent()) << "the original stays";
    const auto& rails = half->line_string_rails();
    ASSERT_EQ(rails.size(), 2u);
    EXPECT_GT(rails[0].first_coord().x, rails[0].last_coord().x) << "reversed: sewn from right to left";
    EXPECT_NEAR(rails[0].last_coord().x, 65, 1.0) << "in document coordinates";
    EXPECT_EQ(half->get_style("fill"), std::nullopt);
    EXPECT_DOUBLE_EQ(half->stroke_width(), 1.0);
}

TEST_F(AutoSatinEngine, OnlyJumpsThatLeaveTheDesignAreCut) {
    make(horizontal("s", 10, 110, 50) + horizontal("t", 10, 110, 80));
    const SatinColumn* s = satin("s");
    const SatinColumn* t = satin("t");
    const double mm = PIXELS_PER_MM;
    // The first two rows lie to the right of both satins, which end at x = 110, and put the limit
    // between 0.8 and 1.2 mm. The third has the same length as the second but follows the upper
    // rail of s at y = 45, so it is not cut. The fourth crosses the open gap from 55 to 75.
    // Without elements nothing can cover the jump.
    const struct {
        const char* what;
        JumpStitch jump;
        bool trims;
    } cases[] = {
        {"0.8 mm", {{120, 50}, {120 + 0.8 * mm, 50}, s, t}, false},
        {"1.2 mm in the open", {{120, 50}, {120 + 1.2 * mm, 50}, s, t}, true},
        {"1.2 mm along a rail", {{20, 45}, {20 + 1.2 * mm, 45}, s, t}, false},
        {"between the satins", {{60, 55}, {60, 75}, s, t}, true},
        {"no elements", {{0, 0}, {0, 2 * mm}, nullptr, nullptr}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.jump.should_trim(), c.trims) << c.what;
}

TEST_F(AutoSatinEngine, AStopRequestEndsTheRunBeforeTheDocumentChanges) {
    // The path effect is there because a routing run removes it; if that happened before the stop
    // was noticed, the comparison at the end would show it.
    const std::string body = horizontal("s", 10, 110, 50, "inkscape:path-effect='#e' inkscape:original-d='M 0,0'") +
                             horizontal("t", 10, 110, 80);
    make(body);
    const std::vector<const EmbroideryElement*> elements{satin("s"), satin("t")};
    // The request is set before the run starts. The flag object is declared after stop and so is
    // destroyed before it.
    std::atomic<bool> stop{true};
    const ScopedStopFlag flag(stop);
    EXPECT_THROW(auto_satin(elements, true), ExitThread);
    EXPECT_EQ(document->to_string(), test::make_document(body)->to_string());
}

TEST_F(AutoSatinEngine, PathEffectsComeOffTheRoutedShapesAlsoWhenTheyStay) {
    make(horizontal("s", 10, 110, 50, "inkscape:path-effect='#e' inkscape:original-d='M 0,0'"));
    // The last argument keeps the original shapes in the document, so "s" can still be looked up
    // after the run.
    const auto result = auto_satin({satin("s")}, false, std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(result.size(), 1u);
    const host::Node kept = document->get_element_by_id("s");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept.has("inkscape:path-effect"));
    EXPECT_FALSE(kept.has("inkscape:original-d"));

    // A satin without length gives no piece: nothing to route, nothing changes.
    const std::string flat = horizontal("z", 10, 10, 50, "inkscape:path-effect='#e'");
    make(flat);
    // Here even the path effect stays: it comes off only when there is something to route.
    EXPECT_TRUE(auto_satin({satin("z")}).empty());
    EXPECT_EQ(document->to_string(), test::make_document(flat)->to_string());
}

TEST_F(AutoSatinEngine, TrimsFollowLongJumpsAndDropTheTravelAfterThem) {
    // A long jump from the first satin to the stroke; the stroke leads straight into the
    // second satin.
    make("<g id='g'>" + horizontal("s", 10, 60, 50) + line("r", "M 60,100 L 100,100") + horizontal("t", 100, 150, 100) +
         "</g>");
    // The first satin ends at (60,50) and the stroke begins at (60,100), which is the long jump.
    // The stroke then ends at (100,100), where the second satin begins.
    const std::vector<const EmbroideryElement*> elements{satin("s"), stroke("r"), satin("t")};
    const auto result = auto_satin(elements, true, std::nullopt, std::nullopt, true);
    // This call does not ask to keep the originals, so the satin and the stroke leave the
    // document; new elements take the place of the satins.
    EXPECT_FALSE(document->get_element_by_id("s"));
    EXPECT_FALSE(document->get_element_by_id("r"));
    ASSERT_EQ(result.size(), 2u) << "the travel right after the trim is dropped";
    for (const auto& element : result) {
        EXPECT_TRUE(dynamic_cast<const SatinColumn*>(element.get()));
        EXPECT_TRUE(element->node.parent()) << "in the document";
        EXPECT_TRUE(element->has_command("trim")) << "after the long jump, and at the end";
    }
    // The dropped travel must not remain in the document either, so the whole tree is searched and
    // not just the result.
    EXPECT_TRUE(find_elements(document->root(), "//svg:path[@korvanell:path_type='satin-underpath']").empty());

    // Both satins meet at x = 60, so there is no jump between them and only the trim at the end
    // remains.
    make(horizontal("s", 10, 60, 50) + horizontal("t", 60, 110, 50));
    const auto joined = auto_satin({satin("s"), satin("t")}, false, std::nullopt, std::nullopt, true);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_FALSE(joined[0]->has_command("trim")) << "no trim where the satins touch";
    EXPECT_TRUE(joined[1]->has_command("trim"));
}

TEST_F(AutoSatinEngine, ALoneSatinWithAStartGetsARunToItsBeginning) {
    make("<g id='g'>" + horizontal("s", 10, 110, 50) + "</g>");
    const SatinColumn* s = satin("s");
    // The start lies in the middle of the satin, which runs from 10 to 110. The route first
    // travels from 60 back to the left end and then sews the whole satin in its own direction.
    const auto result = auto_satin({s}, false, Point{60, 52});
    // The result does not list the run, so the test looks for it among the children of the group.
    // Their order matters: the run has to come before the satin that covers it.
    EXPECT_TRUE(result.empty());
    const auto children = document->get_element_by_id("g").children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].id(), std::optional<std::string>("s")) << "the satin stays, after the run";
    EXPECT_EQ(children[0].get("korvanell:path_type", ""), "satin-underpath");
    const Stroke run(children[0]);
    const auto& lines = run.as_multi_line_string();
    ASSERT_FALSE(lines.is_empty());
    // Only x is checked, since the given start at y = 52 lies beside the centre line at 50. The
    // run has to end near x = 10, where the satin begins.
    EXPECT_NEAR(lines.geometry_n(0).first_coord().x, 60, 0.5);
    EXPECT_LT(lines.geometry_n(0).last_coord().x, 15);
}

}  // namespace
}  // namespace korvanell
