/*
 * Loads tiles from folders, reads their lines and repeat vectors, and fills shapes with graphs
 * built from them. Most tests write small tiles through the TileFolders fixture so that the
 * expected lengths can be worked out by hand; the last one uses the tiles in the source tree. The
 * graph tests share one rule: no node may be a dead end, so lines that close no circuit disappear.
 * Edges must also stay inside the shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "lib/tiles.h"

using namespace korvanell;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, named after the process and the test, so parallel runs do not
// meet. It is emptied before use and removed afterwards.
class TileFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("korvanell_tiles_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes the two files of a tile, with the name plus "-id" as its id, and returns the folder
    // so that the call can be passed straight to the Tile constructor.
    fs::path make_tile(const fs::path& folder, const std::string& name, const std::string& body,
                       const std::string& size = R"(width="20" height="10")") {
        fs::create_directories(folder);
        std::ofstream(folder / "tile.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" " << size << ">" << body << "</svg>";
        std::ofstream(folder / "tile.json") << R"({"name": ")" << name << R"(", "id": ")" << name << "-id\"}";
        return folder;
    }

    fs::path root_;
};

// Prints the whole point on failure, since one coordinate alone says little.
void expect_point(Point got, Point want) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << got.to_string();
    EXPECT_NEAR(got.y, want.y, 1e-9) << got.to_string();
}

// The order of the given folders comes first, then the order of the subfolders by name, not by
// tile name: Gamma in folder a precedes Beta in folder b. Broken XML, a missing tile.json, a plain
// file and a root that does not exist are passed over without stopping the load.
TEST_F(TileFolders, LoadingOrderAndBrokenFolders) {
    fs::path user = root_ / "user", program = root_ / "program";
    make_tile(user / "z", "Zeta", "<path d='M 0,0 L 1,1'/>");
    make_tile(program / "b", "Beta", "<path d='M 0,0 L 1,1'/>");
    make_tile(program / "a", "Gamma", "<path d='M 0,0 L 1,1'/>");
    make_tile(program / "c_broken_xml", "Broken", "<path d='M 0,0 L 1,1'>");
    make_tile(program / "d_no_json", "NoJson", "<path d='M 0,0 L 1,1'/>");
    fs::remove(program / "d_no_json" / "tile.json");
    std::ofstream(program / "e_plain_file") << "not a folder";
    std::ofstream(program / "b" / "preview.png") << "png";

    auto tiles = load_tiles({user, program, root_ / "missing"});
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].name(), "Zeta");
    EXPECT_EQ(tiles[1].name(), "Gamma");  // folder a before folder b
    EXPECT_EQ(tiles[2].name(), "Beta");
    EXPECT_EQ(tiles[2].to_string(), "Tile(Beta, Beta-id, " + (program / "b" / "preview.png").string() + ")");
    EXPECT_EQ(tiles[1].to_string(), "Tile(Gamma, Gamma-id, None)");
    std::sort(tiles.begin(), tiles.end());
    EXPECT_EQ(tiles[0].name(), "Beta");
}

TEST_F(TileFolders, LinesAndRepeatVectors) {
    // The transform puts the chord from (1, 1) to (11, 1). Centring then takes away both the
    // offset and half the length, which gives -5 to 5.
    Tile plain(make_tile(root_ / "plain", "p", "<g transform='translate(1,1)'><path d='M 0,0 C 3,5 7,5 10,0'/></g>"));
    TileGeometry g = plain.read_geometry();
    EXPECT_EQ(g.width, 20);
    EXPECT_EQ(g.height, 10);
    // Without a para path the repeat vectors are the width and the height of the tile.
    expect_point(g.shift0, {20, 0});
    expect_point(g.shift1, {0, 10});
    ASSERT_EQ(g.lines.size(), 1u);  // a curve counts as its chord, centred on the origin
    expect_point(g.lines[0].start, {-5, 0});
    expect_point(g.lines[0].end, {5, 0});

    Tile para(make_tile(root_ / "para", "q",
                        "<path d='M 0,0 L 4,0'/><path class='para' d='M 0,0 L 10,0 L 15,10 L 5,10 Z'/>",
                        R"(width="40mm" height="20mm" viewBox="0 0 40 20")"));
    TileGeometry h = para.read_geometry();
    // The unrounded factor 96 / 25.4 would differ by about 4.4e-6 over ten units, far more than
    // the tolerance of expect_point allows.
    const double k = 3.779528;  // the viewBox mapping counts, its factor rounded to six decimals
    // The vectors follow two sides of the parallelogram from its first corner, to (10, 0) and to
    // (5, 10), and not the 40 by 20 page.
    expect_point(h.shift0, {10 * k, 0});
    expect_point(h.shift1, {5 * k, 10 * k});
    EXPECT_EQ(h.lines.size(), 2u);  // the para path is a tile line too
}

TEST_F(TileFolders, GraphOfAGrid) {
    // Two sides of a square are enough: repeated every 10 units they join into a full grid.
    Tile grid(make_tile(root_ / "grid", "g", "<path d='M 0,0 L 10,0 M 0,0 L 0,10'/>", R"(width="10" height="10")"));
    auto shape = geos::Geometry::box(0, 0, 100, 100);
    TileGraph g = grid.to_graph(shape, {1, 1}, 0);
    // Makes sure that the loops below have something to check; they would pass on an empty graph.
    ASSERT_GT(g.number_of_nodes(), 50u);
    for (std::size_t i : g.node_indices()) EXPECT_GE(g.degree_at(i), 2u);
    for (const auto& e : g.edges()) {
        EXPECT_TRUE(shape.covers(geos::Geometry::line_string({{e.u.first, e.u.second}, {e.v.first, e.v.second}})));
        EXPECT_EQ(e.u.first, std::round(e.u.first));
    }

    // The longest edge in each direction shows the scale of the tile, whatever shorter edges there
    // may be.
    auto lengths = [](const TileGraph& t) {
        std::pair<double, double> most{0, 0};  // longest horizontal and vertical edge
        for (const auto& e : t.edges()) {
            double dx = std::abs(e.u.first - e.v.first), dy = std::abs(e.u.second - e.v.second);
            most.first = std::max(most.first, dx);
            most.second = std::max(most.second, dy);
        }
        return most;
    };
    // Doubling the x scale stretches the horizontal lines from 10 to 20 and leaves the vertical
    // ones at 10. The quarter turn below swaps the two, so scaling comes before rotation.
    EXPECT_EQ(lengths(grid.to_graph(shape, {2, 1}, 0)), (std::pair<double, double>{20, 10}));
    EXPECT_EQ(lengths(grid.to_graph(shape, {2, 1}, M_PI / 2)), (std::pair<double, double>{10, 20}));

    // No line of length 10 along an axis fits into a box 3 wide, so the graph is empty rather than
    // an error.
    EXPECT_EQ(grid.to_graph(geos::Geometry::box(0, 0, 3, 3), {1, 1}, 0).number_of_nodes(), 0u);
}

TEST_F(TileFolders, GraphEdgesStayInsideShapesWithHolesAndParts) {
    // Lines far from the outline are placed cell by cell; those over holes or between the parts
    // must still be left out, and those beside them kept.
    Tile grid(make_tile(root_ / "grid", "g", "<path d='M 0,0 L 10,0 M 0,0 L 0,10'/>", R"(width="10" height="10")"));
    std::vector<Point> hole1, hole2;
    // Approximates two round holes by polygons of 24 corners, with radii 41 and 17.
    for (int i = 0; i < 24; ++i) {
        const double a = 2 * M_PI * i / 24;
        hole1.push_back(Point(150, 120) + Point(std::cos(a), std::sin(a)) * 41);
        hole2.push_back(Point(260, 300) + Point(std::cos(a), std::sin(a)) * 17);
    }
    std::vector<geos::Geometry> parts;
    parts.push_back(geos::Geometry::polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}}, {hole1, hole2}));
    // A triangle that starts 30 units to the right of the square, so a line across the gap would
    // leave the shape.
    parts.push_back(geos::Geometry::polygon({{430, 0}, {600, 0}, {600, 170}}));
    const geos::Geometry shape = geos::Geometry::multi_polygon(std::move(parts));
    // The slanted angle matters because the grid is then no longer parallel to the square's sides.
    for (double angle : {0.0, 0.4}) {
        const TileGraph g = grid.to_graph(shape, {1.3, 1}, angle);
        const geos::Geometry holes = geos::Geometry::polygon(hole1).union_(geos::Geometry::polygon(hole2));
        std::size_t beside_holes = 0;
        for (const auto& e : g.edges()) {
            const auto line = geos::Geometry::line_string({{e.u.first, e.u.second}, {e.v.first, e.v.second}});
            EXPECT_TRUE(shape.contains(line)) << angle;
            // Leaving out too many lines would satisfy the containment check, so edges within 15
            // units of a hole are counted to show that they were kept.
            if (holes.distance(line) < 15) ++beside_holes;
        }
        EXPECT_GT(g.number_of_nodes(), 1000u) << angle;
        EXPECT_GT(beside_holes, 20u) << angle;
    }
}

TEST_F(TileFolders, OpenLinesLeaveNoGraph) {
    // The two lines meet at (10, 5) and join the next tile at (20, 0), but the rows lie 20 apart
    // and never touch. These chains close no circuit, so nothing remains.
    Tile zigzag(make_tile(root_ / "zz", "z", "<path d='M 0,0 L 10,5 M 10,5 L 20,0'/>", R"(width="20" height="20")"));
    EXPECT_EQ(zigzag.to_graph(geos::Geometry::box(0, 0, 200, 200), {1, 1}, 0).number_of_nodes(), 0u);
}

TEST(Tiles, InstalledTilesMakeCircuits) {
    auto tiles = load_tiles({fs::path(KORVANELL_SOURCE_DIR) / "resources" / "tiles"});
    ASSERT_GE(tiles.size(), 3u);
    for (const auto& t : tiles) {
        EXPECT_TRUE(t.preview_image()) << t.name();
        // Scaled and turned by 0.3 radians, a tile must still give a graph without dead ends
        // inside a modest box.
        TileGraph g = t.to_graph(geos::Geometry::box(0, 0, 150, 120), {1.5, 1.5}, 0.3);
        EXPECT_GT(g.number_of_edges(), 20u) << t.name();
        for (std::size_t i : g.node_indices()) EXPECT_GE(g.degree_at(i), 2u) << t.name();
    }
}

}  // namespace
