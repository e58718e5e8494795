/*
 * Tests the meander fill step by step: loose pieces of a graph are joined, a start and an end are
 * chosen, a random walk is grown between them, and the walk is smoothed and turned into stitches.
 * Small graphs of rings and lattices serve the early steps, and the last tests run the whole fill
 * on the bundled tiles. Nodes are plain coordinate pairs, so lengths can be measured straight from
 * them. The random choices depend on seeds, which lets the tests ask for equal results from equal
 * seeds.
 */
#include "lib/stitches/meander_fill.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "lib/exceptions.h"
#include "lib/graph/algorithms.h"
#include "lib/stitches/running_stitch.h"
#include "lib/stitches/smoothing.h"
#include "lib/utils/prng.h"

namespace korvanell {
namespace {

using geos::Geometry;

// The corners are listed without repeating the first; the modulo adds the closing edge from the
// last corner back to it.
TileGraph ring(std::vector<std::pair<double, double>> corners) {
    TileGraph g(false, false);
    for (std::size_t i = 0; i < corners.size(); ++i) g.add_edge(corners[i], corners[(i + 1) % corners.size()]);
    return g;
}

void add_ring(TileGraph& g, const std::vector<std::pair<double, double>>& corners) {
    for (std::size_t i = 0; i < corners.size(); ++i) g.add_edge(corners[i], corners[(i + 1) % corners.size()]);
}

// A w x h lattice of nodes 10 apart with its horizontal and vertical edges.
TileGraph lattice(int w, int h) {
    TileGraph g(false, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each node links only to its right and lower neighbours, which adds every lattice
            // edge once. Nodes run from 0 to 10 * (w - 1), so ten nodes a side end at 90 and
            // eleven at 100.
            if (x + 1 < w) g.add_edge({x * 10.0, y * 10.0}, {(x + 1) * 10.0, y * 10.0});
            if (y + 1 < h) g.add_edge({x * 10.0, y * 10.0}, {x * 10.0, (y + 1) * 10.0});
        }
    return g;
}

double dist(const MeanderNode& a, const MeanderNode& b) { return std::hypot(a.first - b.first, a.second - b.second); }

std::vector<Tile> bundled_tiles() {
    return load_tiles({std::filesystem::path(KORVANELL_SOURCE_DIR) / "resources/tiles"});
}

TEST(MeanderConnect, TwoPiecesAreJoinedByTheirShortestConnectingEdge) {
    TileGraph g = ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    add_ring(g, {{22, 2}, {32, 2}, {32, 14}, {22, 14}});
    const auto added = ensure_connected(g);
    ASSERT_EQ(added.size(), 1u);
    // Held as a set because either end of the added edge may come first. The gap from (10, 0) to
    // (22, 2) is about 12.17, just under the 12.65 from (10, 10) to (22, 14).
    std::set<MeanderNode> ends{added[0].first, added[0].second};
    EXPECT_EQ(ends, (std::set<MeanderNode>{{10, 0}, {22, 2}}));
    EXPECT_TRUE(graph::is_connected(g));
    EXPECT_TRUE(ensure_connected(g).empty());
}

// The added edges weigh as little as the cheapest tree over the components, with each pair of
// components joined at its closest nodes (found here by comparing every pair).
TEST(MeanderConnect, AddedEdgesFormTheCheapestTreeOverTheComponents) {
    for (int seed = 0; seed < 12; ++seed) {
        TileGraph g(false, false);
        const auto numbers = n_uniform_floats(200, "connect", seed);
        std::size_t k = 0;
        // Gives 2 to 6 rings. Each uses three numbers, so at most 18 of the 200 are read.
        const int pieces = 2 + seed % 5;
        for (int p = 0; p < pieces; ++p) {
            const double x = std::round(numbers[k++] * 200), y = std::round(numbers[k++] * 200);
            const double s = 3 + std::round(numbers[k++] * 10);
            add_ring(g, {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
        }
        // Components are taken from the graph and not from pieces, since rings that share a corner
        // node are already one component.
        const auto comps = graph::connected_components(g);
        // Brute force: closest distance per component pair, then Prim.
        const std::size_t c = comps.size();
        std::vector<std::vector<double>> w(c, std::vector<double>(c, 0));
        for (std::size_t a = 0; a < c; ++a)
            for (std::size_t b = a + 1; b < c; ++b) {
                double best = std::numeric_limits<double>::infinity();
                for (const auto& u : comps[a])
                    for (const auto& v : comps[b]) best = std::min(best, dist(u, v));
                w[a][b] = w[b][a] = best;
            }
        double tree = 0;
        std::vector<char> in(c, 0);
        std::vector<double> cost(c, std::numeric_limits<double>::infinity());
        // Makes component 0 the first pick at no cost. After that, cost[i] is the shortest link
        // from i to the components already in the tree.
        cost[0] = 0;
        for (std::size_t step = 0; step < c; ++step) {
            // c is no valid index and stands for nothing picked yet.
            std::size_t pick = c;
            for (std::size_t i = 0; i < c; ++i)
                if (!in[i] && (pick == c || cost[i] < cost[pick])) pick = i;
            in[pick] = 1;
            tree += cost[pick];
            for (std::size_t i = 0; i < c; ++i)
                if (!in[i]) cost[i] = std::min(cost[i], w[pick][i]);
        }

        const auto added = ensure_connected(g);
        EXPECT_EQ(added.size(), c - 1) << seed;
        double total = 0;
        for (const auto& [u, v] : added) total += dist(u, v);
        // Only the total is compared: when distances tie, different edges can form equally cheap
        // trees.
        EXPECT_NEAR(total, tree, 1e-9) << seed;
        EXPECT_TRUE(graph::is_connected(g)) << seed;
    }
}

// The outline is 400 long, so the point opposite (0, 0) lies 200 along it, at (100, 100).
TEST(MeanderEnds, DefaultsAreTheOutlineStartAndItsOppositePoint) {
    const TileGraph g = lattice(11, 11);
    const Geometry square = Geometry::polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    auto [start, end] = find_starting_and_ending_nodes(g, square, std::nullopt, std::nullopt);
    EXPECT_EQ(start, MeanderNode(0, 0));
    EXPECT_EQ(end, MeanderNode(100, 100));

    // Given points win; the same nearest node for both moves the end to the next nearest.
    std::tie(start, end) = find_starting_and_ending_nodes(g, square, Point(41, 39), Point(42, 38));
    EXPECT_EQ(start, MeanderNode(40, 40));
    EXPECT_NE(end, start);
    // Both given points are nearest to (40, 40). For (42, 38) the next nodes, (40, 30) and (50,
    // 40), are equally far at about 8.25, so the test accepts either by checking the distance
    // alone.
    EXPECT_LE(dist(end, {42, 38}), 10.0);
}

// Holds a walk together with what is left of the graph after its edges were taken out.
struct Grown {
    std::vector<MeanderEdge> path;
    TileGraph rest;
};

// The walk is grown on a copy in out.rest, because generate_meander_path changes the graph it is
// given. The caller's g stays whole for checking the edges afterwards.
Grown grow(const TileGraph& g, const std::string& seed) {
    Grown out{{}, g};
    UniformFloatIterator numbers = iter_uniform_floats(seed, "meander-fill", 0);
    out.path = generate_meander_path(out.rest, {0, 0}, {90, 90}, [&] { return numbers.next(); });
    return out;
}

TEST(MeanderPath, GrowsASimpleWalkOverTheGraphThatRepeatsForItsSeed) {
    const TileGraph g = lattice(10, 10);
    const Grown a = grow(g, "seed");
    ASSERT_FALSE(a.path.empty());
    EXPECT_EQ(a.path.front().first, MeanderNode(0, 0));
    EXPECT_EQ(a.path.back().second, MeanderNode(90, 90));
    // The start node is entered first, so a walk that returns to it is caught as a repeat too.
    std::set<MeanderNode> seen{a.path.front().first};
    for (std::size_t i = 0; i < a.path.size(); ++i) {
        const auto& [u, v] = a.path[i];
        EXPECT_TRUE(g.has_edge(u, v)) << i;        // along the graph's lines
        EXPECT_FALSE(a.rest.has_edge(u, v)) << i;  // and taken out of it
        if (i + 1 < a.path.size()) {
            EXPECT_EQ(v, a.path[i + 1].first);
        }
        EXPECT_TRUE(seen.insert(v).second) << "node visited twice";
    }
    // Detours until none is left: the walk covers most of the lattice, far more than the
    // 19 nodes of a shortest way.
    EXPECT_GT(seen.size(), 80u);

    EXPECT_EQ(grow(g, "seed").path, a.path);
    EXPECT_NE(grow(g, "other").path, a.path);
    EXPECT_EQ(path_to_points(a.path).size(), a.path.size() + 1);
}

TEST(MeanderZigzag, StitchesAlternateSidesOfTheirStep) {
    const std::vector<Point> line{{0, 0}, {10, 0}, {10, 0}, {20, 0}, {30, 0}};
    // Half the width of 4 goes to either side. The repeated point at (10, 0) has no direction and
    // stays in place but still uses up its turn, so the next shifts are +2 and then -2. The last
    // point stays on the line. The points are 10 apart although 5 is passed, and none are added
    // between them.
    const auto out = zigzag_stitch(line, 5, 4);
    // The left of a step along +x is +y here: d turned to (-d.y, d.x).
    const std::vector<Point> expected{{0, 2}, {10, 0}, {10, 2}, {20, -2}, {30, 0}};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-12) << i;
    }
}

TEST(MeanderPostProcess, WithoutZigzagOrClipTheSmoothedPathIsSewnOnce) {
    const std::vector<Point> points{{0, 0}, {30, 0}, {30, 30}, {60, 30}};
    const Geometry shape = Geometry::polygon({{-5, -5}, {65, -5}, {65, 35}, {-5, 35}});
    MeanderFillParams p;
    p.smoothness = 2;
    p.running_stitch_length = 7;
    p.running_stitch_tolerance = 0.5;
    const auto once = post_process(points, shape, p);
    EXPECT_EQ(once, even_running_stitch(smooth_path(points, 2), {7}, 0.5));

    // A value of 3 yields four passes, while 1 below yields a single one. Passes alternate in
    // direction, so an even number ends where the first began.
    p.repeats = 3;
    const auto four = post_process(points, shape, p);
    ASSERT_EQ(four.size(), once.size() * 4);
    EXPECT_EQ(four[2 * once.size() - 1], once.front());  // the second pass runs backwards
    EXPECT_EQ(four.back(), once.front());

    // With a zig-zag the zig-zag points are the stitches.
    p.repeats = 1;
    p.zigzag_spacing = 4;
    p.zigzag_width = 3;
    // The running stitch length is now 2, half the zig-zag spacing, in place of 7. Points
    // alternate sides, so those on the same side come 4 apart along the path.
    EXPECT_EQ(post_process(points, shape, p),
              zigzag_stitch(even_running_stitch(smooth_path(points, 2), {2}, 0.5), 4, 3));
}

MeanderFillParams bundled(const std::string& pattern) {
    MeanderFillParams p;
    p.meander_pattern = pattern;
    p.random_seed = "shape";
    // Converts millimetres to pixels at 96 to the inch: 2.5 mm is about 9.45 and the 0.2 mm
    // tolerance about 0.76.
    p.running_stitch_length = 2.5 * 96 / 25.4;
    p.running_stitch_tolerance = 0.2 * 96 / 25.4;
    return p;
}

TEST(MeanderFill, EachBundledTileSewsASquareTheSameWayEveryRun) {
    const auto tiles = bundled_tiles();
    ASSERT_EQ(tiles.size(), 3u);
    const Geometry square = Geometry::polygon({{0, 0}, {150, 0}, {150, 150}, {0, 150}});
    // Stitches may stray past the square by less than one unit.
    const Geometry outside = square.buffer(1);
    for (const auto& tile : tiles) {
        MeanderFillParams p = bundled(tile.id());
        const auto a = meander_fill(tiles, p, square, square, 0, std::nullopt, std::nullopt);
        EXPECT_GT(a.size(), 100u) << tile.id();
        for (const auto& s : a) EXPECT_TRUE(outside.contains(Geometry::point(s))) << tile.id();
        EXPECT_EQ(meander_fill(tiles, p, square, square, 0, std::nullopt, std::nullopt), a) << tile.id();
        // The number passed after the two shapes varies the result just as random_seed does, so
        // changing either one must give other stitches.
        EXPECT_NE(meander_fill(tiles, p, square, square, 1, std::nullopt, std::nullopt), a) << tile.id();
        p.random_seed = "another";
        EXPECT_NE(meander_fill(tiles, p, square, square, 0, std::nullopt, std::nullopt), a) << tile.id();
    }
}

TEST(MeanderFill, TileChoiceAndShapesWithoutAGraph) {
    const auto tiles = bundled_tiles();
    EXPECT_EQ(get_tile(tiles, "grid")->id(), "grid");
    // An unknown name falls back to the last tile. The result points into the list passed in, so
    // that list has to outlive it.
    EXPECT_EQ(get_tile(tiles, "no such tile"), &tiles.back());
    EXPECT_EQ(get_tile({}, "grid"), nullptr);
    const Geometry square = Geometry::polygon({{0, 0}, {150, 0}, {150, 150}, {0, 150}});
    // Without any pattern only the underlay would be sewn: the run stops with a message instead.
    EXPECT_THROW(meander_fill({}, bundled("grid"), square, square, 0, std::nullopt, std::nullopt), UserError);

    const Geometry tiny = Geometry::polygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    EXPECT_THROW(meander_fill(tiles, bundled("grid"), tiny, tiny, 0, std::nullopt, std::nullopt), MeanderGraphError);
    EXPECT_THROW(meander_fill(tiles, bundled("grid"), Geometry::empty(geos::GeomType::Polygon),
                              Geometry::empty(geos::GeomType::Polygon), 0, std::nullopt, std::nullopt),
                 MeanderGraphError);

    // The smallest scale on a large shape is refused before any graph is built.
    const Geometry large = Geometry::polygon({{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}});
    MeanderFillParams p = bundled("grid");
    p.meander_scale = {0.01, 0.01};
    EXPECT_THROW(meander_fill(tiles, p, large, large, 0, std::nullopt, std::nullopt), MeanderGraphError);
}

}  // namespace
}  // namespace korvanell
