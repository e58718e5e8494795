#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/shapes.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "lib/geometry/geos.h"
#include "lib/geometry/outline.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "tests/lib/crafted_runs.h"
#include "tests/lib/elements/test_support.h"
#include "toolkit/box.h"
#include "toolkit/parse.h"

namespace korvanell {
namespace {

using geos::Geometry;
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

// How far round the outline of the line (0,0)-(100,0) buffered by 10 the point lies, as a
// fraction of the whole: from the leftmost point (-10,0) on towards positive y (clockwise in
// a y-up frame), along the ideal curve.
double fraction_round_capsule(Point p) {
    const double quarter = 5 * M_PI, total = 200 + 20 * M_PI;
    double s;
    if (p.x < 0 && p.y >= 0) {
        s = 10 * std::atan2(p.y, -p.x);
    } else if (p.x <= 100 && p.y > 0) {
        s = quarter + p.x;
    } else if (p.x > 100) {
        s = quarter + 100 + 10 * std::atan2(p.x - 100, p.y);
    } else if (p.x >= 0) {
        s = 3 * quarter + 100 + (100 - p.x);
    } else {
        s = 3 * quarter + 200 + 10 * std::atan2(-p.x, -p.y);
    }
    return s / total;
}

TEST(CommandPlacement, SymbolsSpreadRoundTheOutline) {
    auto doc = make_document(R"~(<g><path id="s" d="M 0 0 L 100 0" style="stroke:red"/></g>)~");
    Stroke stroke(doc->get_element_by_id("s"));
    add_commands(stroke, {"trim", "stop", "ignore_object"});
    auto groups = groups_after(stroke.node);
    ASSERT_EQ(groups.size(), 3u);
    // Each later group is placed right after the object, before the earlier ones.
    const std::vector<std::string> order{"ignore_object", "stop", "trim"};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(groups[i].children().size(), 2u);
        host::Node connector = groups[i].children()[0];
        host::Node use = groups[i].children()[1];
        EXPECT_EQ(use.get("xlink:href"), "#korvanell_" + order[i]);
        EXPECT_EQ(connector.get("inkscape:connection-start"), "#" + use.get("id", ""));
        EXPECT_EQ(connector.get("inkscape:connection-end"), "#s");
        // Untyped: Inkscape would route a typed one on every opening of the document.
        EXPECT_FALSE(connector.has("inkscape:connector-type"));
        EXPECT_EQ(connector.get("d", "").rfind("M " + use.get("x", "") + "," + use.get("y", "") + " ", 0), 0u);
        // 10 px from the line, about name_index / 3 of the way round from its leftmost point
        // (up to 5 % further), give or take the polygon's corners.
        const Point at = use_point(groups[i]);
        EXPECT_NEAR(Geometry::line_string({{0, 0}, {100, 0}}).distance(Geometry::point(at)), 10, 0.05) << order[i];
        const std::size_t name_index = 2 - i;  // place of the name in the given list
        const double fraction = fraction_round_capsule(at);
        EXPECT_GE(fraction, name_index / 3.0 - 0.002) << order[i];
        EXPECT_LT(fraction, name_index / 3.0 + 0.052) << order[i];
    }
    // The element reads them back as its commands.
    Stroke again(doc->get_element_by_id("s"));
    EXPECT_TRUE(again.has_command("trim"));
    EXPECT_TRUE(again.has_command("stop"));
}

TEST(CommandPlacement, ALongTangledRunHasItsSymbolBesideItFromTheLeftmostPoint) {
    // Rows of a fill 100 wide and about 50 high, hundreds of stitches: its outline is a
    // rounded box from x = -10, and the symbol of the one command goes within the first 5 %
    // of the way round from the box's leftmost, topmost point, down its left side.
    std::string d = "M";
    for (int r = 0; r <= 100; ++r)
        for (int x = 0; x <= 100; x += 10)
            d += " " + std::to_string(r % 2 ? 100 - x : x) + " " + std::to_string(r / 2.0);
    auto doc = make_document(R"~(<g><path id="s" d=")~" + d + R"~(" style="stroke:red"/></g>)~");
    for (std::uint64_t seed : {1, 2, 3}) {
        seed_command_placement(seed);
        Stroke stroke(doc->get_element_by_id("s"));
        const std::optional<Point> at = get_command_pos(stroke, 0, 1);
        ASSERT_TRUE(at);
        const double length = 2 * (100 + 50) + 20 * M_PI;
        EXPECT_NEAR(at->x, -10, 0.6);
        EXPECT_GE(at->y, -0.6);
        EXPECT_LE(at->y, 0.05 * length + 0.6);
        // Half way round it is at the right side, the other way up.
        const std::optional<Point> opposite = get_command_pos(stroke, 1, 2);
        ASSERT_TRUE(opposite);
        EXPECT_NEAR(opposite->x, 110, 0.6);
        EXPECT_LE(opposite->y, 50.6);
    }
}

// The path of a stroke through the points, given in tenths of a millimetre.
std::string path_through(const std::vector<Point>& tenths) {
    std::string d = "M";
    for (const Point& p : tenths)
        d += " " + std::to_string(p.x * PIXELS_PER_MM / 10) + " " + std::to_string(p.y * PIXELS_PER_MM / 10);
    return d;
}

struct Placement {
    std::optional<Point> at;
    Geometry lines;
    std::size_t segments = 0;
    std::size_t grid_points = 0;  // what tracing its outline took
};

// The symbol of one command placed round the stroke `d`, on a thread of its own that is waited
// for at most `limit` (absent past it: the thread is left to end with the process).
std::optional<Placement> place_within(const std::string& d, std::chrono::seconds limit) {
    auto task = std::make_shared<std::packaged_task<Placement()>>([d] {
        auto doc = make_document(R"~(<path id="s" d=")~" + d + R"~(" style="stroke:red"/>)~");
        Stroke stroke(doc->get_element_by_id("s"));
        Placement placement;
        placement.lines = stroke.as_multi_line_string().clone();
        for (const auto& line : placement.lines.parts()) placement.segments += line.coords().size() - 1;
        const std::size_t before = traced_grid_points();
        placement.at = get_command_pos(stroke, 0, 1);
        placement.grid_points = traced_grid_points() - before;
        return placement;
    });
    std::future<Placement> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

TEST(CommandPlacement, AnyRunCostsItsStitchesWhateverItsSizeOrCrossings) {
    // Runs a machine file may hold: stitches that cross one another by the thousand in a box
    // wider than a hoop, and few stitches spread over a large box. The engine's exact buffer
    // takes most of a minute and gigabytes on the first two; a grid as fine over their whole box
    // costs its area. The symbol still goes beside the lines, about 10 px away.
    std::vector<Point> tangle = crafted::tangle(967);
    crafted::add_tail(tangle, 680);
    std::vector<Point> zigzag = crafted::crossing_zigzag(960, 50);
    crafted::add_tail(zigzag, 680);
    const std::pair<const char*, std::vector<Point>> cases[] = {
        {"967 crossing stitches and a 680 mm tail", tangle},
        {"a zig-zag of 960 stitches crossing 50 others each, and a 680 mm tail", zigzag},
        {"17 stitches over 102 mm", crafted::staircase(17)},
        {"a 2-stitch run", {{0, 0}, {30, 10}}},
    };
    for (const auto& [name, points] : cases) {
        const std::optional<Placement> placed = place_within(path_through(points), std::chrono::seconds(10));
        ASSERT_TRUE(placed) << name << ": still placing after 10 s";
        ASSERT_TRUE(placed->at) << name;
        EXPECT_LE(placed->grid_points, 2048 * (placed->segments + 1)) << name;
        EXPECT_NEAR(placed->lines.distance(Geometry::point(*placed->at)), 10, 1.5) << name;
    }
}

TEST(CommandPlacement, ARunOfAMillionStitchesHasItsSymbolBesideIt) {
    // Every segment costs a few grid points however coarse the grid: a budget that a million of
    // them overrun would leave the grid as coarse as the run's box, and the symbol as far away.
    const std::optional<Placement> placed =
        place_within(path_through(crafted::rows(999'999)), std::chrono::seconds(300));
    ASSERT_TRUE(placed && placed->at);
    const double distance = placed->lines.distance(Geometry::point(*placed->at));
    EXPECT_GE(distance, 9);
    EXPECT_LE(distance, 25);
    EXPECT_LE(placed->grid_points, 128 * placed->segments);
}

// The lines of a stroke buffered by the geometry engine: the exterior of its last part.
Geometry engine_last_ring(const GeometryView& lines) {
    const Geometry area = ensure_multi_polygon(lines.buffer(10));
    return area.geometry_n(area.num_geometries() - 1).exterior_ring().clone();
}

TEST(CommandPlacement, SeparatePartsTakeThePartTheEngineGivesLast) {
    // The engine's buffer gives the part whose rightmost point lies furthest left last; of parts
    // whose rightmost points tie, the one whose offset curve starts last, which the lines' way
    // and turns decide.
    std::vector<std::string> strokes = {
        "M 100,100 H 200 M 100,400 H 200",
        "M 100,400 H 200 M 100,100 H 200",
        "M 200,100 H 100 M 100,400 H 200",
        "M 100,100 H 200 M 200,400 H 100",
        "M 200,100 H 100 M 200,400 H 100",
        "M 100,100 H 200 M 100,400 L 150,450 L 200,400",
        "M 100,100 L 150,150 L 200,100 M 100,400 H 200",
        "M 100,100 L 150,50 L 200,100 M 100,400 H 200",
        "M 100,100 H 200 M 100,400 L 150,400 L 200,400",
        "M 200,100 H 100 M 120,400 H 200 M 200,700 H 100",
        "M 100,100 H 200 M 120,400 H 200 M 100,700 H 200",
        "M 0,0 H 10 M 100,0 H 110 M 200,0 H 210",
        "M 200,0 H 210 M 100,0 H 110 M 0,0 H 10",
        "M 100,100 H 200 M 100,400 H 201",
    };
    // Parts of a few random stitches each, well apart.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int s = 0; s < 20; ++s) {
        std::string d;
        for (int part = 0; part < 3; ++part) {
            Point p(300 * part + 100 * unit(rng), 300 * unit(rng));
            d += " M " + std::to_string(p.x) + "," + std::to_string(p.y);
            for (int i = 0; i < 6; ++i) {
                p = p + Point(60 * unit(rng) - 30, 60 * unit(rng) - 30);
                d += " L " + std::to_string(p.x) + "," + std::to_string(p.y);
            }
        }
        strokes.push_back(d);
    }
    for (const std::string& d : strokes) {
        const std::optional<Placement> placed = place_within(d, std::chrono::seconds(60));
        ASSERT_TRUE(placed && placed->at) << d;
        EXPECT_LT(engine_last_ring(placed->lines).distance(Geometry::point(*placed->at)), 1) << d;
    }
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
    EXPECT_FALSE(start.has("inkscape:connector-type"));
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

TEST(CommandPlacement, AStraightRunsConnectorEndsWhereTheEnginesIntersectionDoes) {
    // A run of two stitches is a segment, and the way from its symbol to the centre of its box
    // ends on it, misses it or crosses it a rounding short of the centre: the end is worked out
    // without the engine there, and must be written as the engine's intersection would give it.
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> tenths(-40000, 40000), step(-60, 60);
    for (int n = 0; n < 300; ++n) {
        const Point a(tenths(rng), tenths(rng));
        const Point b = a + Point(step(rng), step(rng));
        if (a == b) continue;
        auto doc = make_document(R"~(<path id="s" d=")~" + path_through({a, b}) + R"~(" style="stroke:red"/>)~");
        Stroke stroke(doc->get_element_by_id("s"));
        add_commands(stroke, {"trim"});
        const host::Node connector = groups_after(stroke.node).at(0).children().at(0);
        double sx, sy, ex, ey;
        ASSERT_EQ(std::sscanf(connector.get("d", "").c_str(), "M %lf,%lf %lf,%lf", &sx, &sy, &ex, &ey), 4);
        const Geometry lines = stroke.as_multi_line_string().clone();
        const toolkit::Box box = host::bounding_box(stroke.node, get_node_transform(stroke.node.parent()));
        const Point centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        Point end = centre;
        const Geometry hit = Geometry::line_string({{sx, sy}, centre}).intersection(lines.convex_hull());
        if (!hit.is_empty()) end = hit.first_coord();
        EXPECT_EQ(ex, end.x) << n;
        EXPECT_EQ(ey, end.y) << n;
    }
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
    for (const auto& [id, commands] : calls) adder(batched->get_element_by_id(id), commands, {});
    // Nothing is added until the batch is placed.
    EXPECT_EQ(batched->to_string(), make_document(batch_fixture())->to_string());
    batch.place();

    EXPECT_EQ(batched->to_string(), one_by_one->to_string());
    // Placing again adds nothing more.
    batch.place();
    EXPECT_EQ(batched->to_string(), one_by_one->to_string());

    // A drawing that hands over the polylines its paths were written from gets the same
    // document, inside the moved group and out of it.
    auto handed = make_document(batch_fixture());
    seed_command_placement(11);
    StrokeCommandBatch handed_batch;
    const StrokeCommandAdder handed_adder = handed_batch.adder();
    for (const auto& [id, commands] : calls) {
        const host::Node path = handed->get_element_by_id(id);
        std::vector<Point> drawn;
        const std::string d = path.get("d", "");
        for (const char* at = d.empty() ? d.c_str() : d.c_str() + 1;;) {
            char* end = nullptr;
            const double x = std::strtod(at, &end);
            if (end == at) break;
            at = end;
            const double y = std::strtod(at, &end);
            at = end;
            drawn.emplace_back(x, y);
        }
        handed_adder(path, commands, drawn);
    }
    handed_batch.place();
    EXPECT_EQ(handed->to_string(), one_by_one->to_string());
}

}  // namespace
}  // namespace korvanell
