// Break apart: fill paths that are no valid area become valid fill paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "lib/extensions/fill/break_apart.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;

// Three relative sides are drawn and Z closes the fourth. The coordinates have six decimals, so a
// side of sqrt(3) gives an area of 3 only approximately.
std::string square(double x, double y, double side) {
    return "M " + std::to_string(x) + "," + std::to_string(y) + " h " + std::to_string(side) + " v " +
           std::to_string(side) + " h " + std::to_string(-side) + " Z ";
}

// A polygon of 36 corners, one every 10 degrees, stands in for the circle, so its area is slightly
// below that of the true circle, about 3.126 r² instead of 3.142 r².
std::string circle(double cx, double cy, double r) {
    std::string d;
    for (int i = 0; i < 36; ++i) {
        const double a = i * std::numbers::pi / 18;
        d += (i == 0 ? "M " : "L ") + std::to_string(cx + r * std::cos(a)) + "," +
             std::to_string(cy + r * std::sin(a)) + " ";
    }
    return d + "Z ";
}

// Absolute values make the result independent of the direction in which a ring is drawn. An
// outline of 8100 with a hole of 2500 gives 5600. The outline must come first, or the result turns
// negative.
double path_area(const std::string& d) {
    // The first subpath is the outline, the others its holes.
    double area = 0;
    bool first = true;
    for (const auto& points : subpath_points(d)) {
        const double a = std::abs(geos::signed_area(points));
        area += first ? a : -a;
        first = false;
    }
    return area;
}

// Only direct children are looked at, in document order, so paths inside a nested group would not
// be found.
std::vector<host::Node> paths_of(const host::Node& layer) {
    std::vector<host::Node> out;
    for (const auto& child : layer.children())
        if (child.has_tag("svg:path")) out.push_back(child);
    return out;
}

// The small circle is drawn first, so the expected order shows that the results are sorted by area
// and not left as drawn. The source path is gone afterwards, and the new ids start with its id.
TEST(BreakApart, SeparateCirclesBecomeTwoFillsLargerFirst) {
    const std::string body = "<path id='p' d='" + circle(20, 20, 5) + circle(60, 60, 15) +
                             "' style='fill:#f00;fill-rule:nonzero;stroke:none'/>";
    auto ran = run_command<BreakApart>(svg_document(body), {"--id=p"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("p"));
    const auto paths = paths_of(ran.node("layer"));
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_GT(path_area(*paths[0].get("d")), path_area(*paths[1].get("d")));
    for (const auto& path : paths) {
        EXPECT_TRUE(path.id()->starts_with("p_")) << *path.id();
        // The old nonzero rule is replaced rather than kept beside the new one, and evenodd stands
        // at the end of the style.
        EXPECT_EQ(path.get("style"), "fill:#f00;stroke:none;fill-rule:evenodd;");
        EXPECT_EQ(subpath_points(*path.get("d")).size(), 1u);
    }
}

TEST(BreakApart, PartsOfInvalidFills) {
    struct Case {
        const char* name;
        std::string d;
        std::string method;
        std::vector<double> areas;  // of the written paths, in document order
    };
    // The areas follow from the shapes. The figure eight crosses at (30,30) and leaves two
    // triangles of base 40 and height 20, 400 each. The two squares of 1600 share a strip of 20 by
    // 40, so cancelling it leaves 800 on each side.
    const std::vector<Case> cases = {
        // One loop each side of the crossing.
        {"figure eight", "M 10,10 L 50,50 L 50,10 L 10,50 Z", "1", {400, 400}},
        // The overlap of two subpaths cancels out; or both squares stay whole.
        {"overlap cancels", square(10, 10, 40) + square(30, 10, 40), "1", {800, 800}},
        {"overlap kept", square(10, 10, 40) + square(30, 10, 40), "0", {1600, 1600}},
        // A hole of area 3 inside a larger part is written; a separate part of area 3 is not.
        {"small hole kept", square(10, 10, 40) + square(20, 20, std::sqrt(3.0)), "1", {1600 - 3}},
        {"small island dropped", square(10, 10, 40) + square(80, 80, std::sqrt(3.0)), "1", {1600}},
        // An island inside a hole is a fill of its own.
        {"island in hole", square(0, 0, 90) + square(20, 20, 50) + square(35, 35, 20), "1", {8100 - 2500, 400}},
    };
    for (const auto& c : cases) {
        const std::string body = "<path id='p' d='" + c.d + "' style='fill:#00f'/>";
        auto ran = run_command<BreakApart>(svg_document(body), {"--id=p", "--method=" + c.method});
        const auto paths = paths_of(ran.node("layer"));
        // A wrong count must stop the test here, because the loop below indexes the expected areas
        // by path.
        ASSERT_EQ(paths.size(), c.areas.size()) << c.name;
        // The tolerance is relative, 2 percent of the expected area, so 8 for an area of 400.
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_NEAR(path_area(*paths[i].get("d")), c.areas[i], 0.02 * c.areas[i]) << c.name << " " << i;
    }
}

// A valid fill keeps its id, path data and style exactly as written. Being valid does not save a
// tiny one, though: the second square has an area of 0.25 and is removed.
TEST(BreakApart, ValidFillsStayOrGoByTheirSize) {
    const std::string hole = "M 10,10 h 50 v 50 h -50 Z M 20,20 h 10 v 10 h -10 Z";
    auto ran = run_command<BreakApart>(svg_document("<path id='p' d='" + hole + "' style='fill:#00f'/>"), {"--id=p"});
    ASSERT_TRUE(ran.node("p"));
    EXPECT_EQ(ran.node("p").get("d"), hole);
    EXPECT_EQ(ran.node("p").get("style"), "fill:#00f");

    ran = run_command<BreakApart>(svg_document("<path id='p' d='M 10,10 h 0.5 v 0.5 h -0.5 Z' style='fill:#00f'/>"),
                                  {"--id=p"});
    EXPECT_FALSE(ran.node("p"));

    // Strokes without fill are not touched; nothing selected gives the message.
    const std::string stroke =
        "<path id='s' d='" + square(10, 10, 40) + square(30, 10, 40) + "' style='fill:none;stroke:#000'/>";
    // The two squares overlap and would be split if they were filled, so the path stays only
    // because its fill is none.
    ran = run_command<BreakApart>(svg_document(stroke), {"--id=s"});
    EXPECT_TRUE(ran.node("s"));
    EXPECT_EQ(run_command<BreakApart>(svg_document(stroke), {}).messages,
              "Please select one or more fill areas to break apart.\n");
}

// Degenerate input must come through without a crash or an endless loop. The result is not fixed
// in advance: a path may vanish, stay as it was, or be rewritten with at least four points in each
// subpath.
TEST(BreakApart, CraftedRingsNeitherCrashNorHang) {
    const std::vector<std::string> rings = {
        "M 10,10 L 10,10 L 10,10 Z",                            // one point
        "M 10,10 L 50,10 L 30,10 Z",                            // no area
        "M 10,10 L 50,10 L 50,50 L 30,10 L 10,50 Z",            // touches itself
        "M 10,10 L 50,50 L 10,50 L 50,10 L 10,10 L 50,50 Z",    // runs over itself
        "M 10,10 L 20,20",                                      // two points
        "M 10,10 h 40 v 40 h -40 Z M 10,10 h 40 v 40 h -40 Z",  // the same square twice
    };
    for (const auto& d : rings) {
        auto ran = run_command<BreakApart>(svg_document("<path id='p' d='" + d + "' style='fill:#00f'/>"), {"--id=p"});
        // What is written is an area; what cannot be one stays as it was drawn.
        for (const auto& path : paths_of(ran.node("layer"))) {
            // Unchanged path data marks a shape that was left alone, and such a shape may have
            // fewer than four points.
            if (path.get("d") == d) continue;
            for (const auto& points : subpath_points(*path.get("d"))) EXPECT_GE(points.size(), 4u) << d;
        }
    }
}

// The same search, restarted from the start of the list after every change.
std::vector<Geometry> combine_by_restarting(std::vector<Geometry> parts) {
    // The search ends after a full pass over all pairs without a change. Both inner loops also
    // test the flag, so the old indices are never used on the replaced list.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < parts.size() && !changed; ++i) {
            for (std::size_t j = i + 1; j < parts.size() && !changed; ++j) {
                // Two shapes overlap in the GEOS sense only if neither contains the other, so a
                // square lying wholly inside another is passed over and both stay.
                if (!parts[i].overlaps(parts[j])) continue;
                const Geometry difference = parts[i].sym_difference(parts[j]);
                const Geometry polygons = ensure_multi_polygon(difference);
                // A pair is replaced only when removing the common part leaves at least two
                // polygons; otherwise both shapes stay as they are.
                if (polygons.num_geometries() < 2) continue;
                std::vector<Geometry> next;
                // The untouched parts keep their order and the new pieces go to the end. This
                // order decides which pair is found next, and the caller compares the results by
                // index.
                for (std::size_t k = 0; k < parts.size(); ++k)
                    if (k != i && k != j) next.push_back(std::move(parts[k]));
                // The parts are views into a geometry that ends with this iteration, so each must
                // be cloned to outlive it.
                for (const GeometryView part : polygons.parts()) next.push_back(part.clone());
                parts = std::move(next);
                changed = true;
            }
        }
    }
    return parts;
}

// The slow search serves as the reference for the real one. The seed is fixed, so a failing round
// can be repeated, and eight boxes with sides from 5 to 30 and corners within 60 units make
// overlaps likely.
TEST(BreakApart, CombiningMatchesTheRestartingSearch) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0, 60), size(5, 30);
    for (int round = 0; round < 20; ++round) {
        std::vector<Geometry> parts, copy;
        for (int k = 0; k < 8; ++k) {
            const double x = place(random), y = place(random), s = size(random);
            parts.push_back(Geometry::box(x, y, x + s, y + s));
            // Each search consumes its list, so the second needs its own clones.
            copy.push_back(parts.back().clone());
        }
        const auto fast = BreakApart::combine_overlapping_polygons(std::move(parts));
        const auto slow = combine_by_restarting(std::move(copy));
        // Equal sizes are required before the results are compared index by index, which checks
        // the order of the pieces as well as their shapes.
        ASSERT_EQ(fast.size(), slow.size()) << round;
        for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_TRUE(fast[i].equals(slow[i])) << round << " " << i;
    }
}

}  // namespace
}  // namespace korvanell
