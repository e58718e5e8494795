/*
 * Loads tile folders and lays a tile's lines over a shape as a graph. load_tiles() builds a Tile
 * from each entry, and the constructor reports a bad folder as TileError, which the loader logs
 * and skips. to_graph() takes the lines and the two repeat vectors from read_geometry(), scales
 * and rotates them, places copies around the centre of the shape's box and keeps the lines that
 * the shape contains. It then strips dead ends, so the result can be empty even where lines
 * fitted. all_tiles() holds the list shared by the whole process.
 */
#include "lib/tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "host/errors.h"
#include "host/shapes.h"
#include "host/superpath.h"
#include "lib/debug/debug.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/utils/paths.h"

namespace korvanell {

namespace fs = std::filesystem;

namespace {

// Upper bound on tile copies per direction, so that a tiny tile over a huge
// shape fails instead of running for hours.
constexpr double kMaxCopiesPerSide = 20000;

// An empty file gives an empty text and no error here; it is left to the parsers to judge it.
std::string read_text_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TileError("cannot open " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw TileError("cannot read " + file.string());
    return ss.str();
}

// The nodes of every subpath of what the element draws, in document coordinates.
std::vector<std::vector<Point>> element_subpaths(const host::Node& node) {
    host::Path path = host::element_path(node).transform(get_node_transform(node));
    host::CubicSuperPath csp(path);
    std::vector<std::vector<Point>> out;
    for (const auto& sub : csp) {
        std::vector<Point> pts;
        for (const auto& v : host::strip_control_points(sub)) pts.emplace_back(v.x, v.y);
        if (!pts.empty()) out.push_back(std::move(pts));
    }
    return out;
}

}  // namespace

// Needs tile.svg and tile.json; preview.png is optional. Syntax errors of both parsers are turned
// into TileError, because load_tiles() skips a tile for that type but passes unexpected exceptions
// on.
Tile::Tile(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw TileError("not a folder: " + folder.string());
    try {
        svg_ = host::Document::parse(read_text_file(folder / "tile.svg"));
    } catch (const host::XMLSyntaxError& e) {
        throw TileError(e.what());
    }
    fs::path preview = folder / "preview.png";
    if (fs::exists(preview, ec)) preview_ = preview;

    nlohmann::json meta;
    try {
        meta = nlohmann::json::parse(read_text_file(folder / "tile.json"));
    } catch (const nlohmann::json::parse_error& e) {
        throw TileError(e.what());
    }
    if (!meta.is_object() || !meta.contains("name") || !meta.contains("id"))
        throw TileError("tile.json needs the keys name and id");
    // Checked before get<std::string>(), which would throw a JSON type error instead of a
    // TileError and so end the loading of all tiles.
    if (!meta["name"].is_string() || !meta["id"].is_string()) throw TileError("tile.json: name and id must be texts");
    // The name is run through the translation, while the id stays as written in the file and does
    // not change with the language.
    name_ = _(meta["name"].get<std::string>());
    id_ = meta["id"].get<std::string>();
}

std::string Tile::to_string() const {
    return "Tile(" + name_ + ", " + id_ + ", " + (preview_ ? preview_->string() : std::string("None")) + ")";
}

// Reduces each subpath to a straight line from its first to its last node; nodes in between are
// ignored. The lines are then moved so that the middle of their common bounding box is the origin,
// which lets to_graph() scale and rotate them about the tile's centre.
TileGeometry Tile::read_geometry() const {
    TileGeometry g;
    for (const auto& node : svg_->xpath("//svg:path")) {
        for (const auto& sub : element_subpaths(node)) g.lines.push_back({sub.front(), sub.back()});
    }
    if (!g.lines.empty()) {
        double minx = std::numeric_limits<double>::infinity(), miny = minx, maxx = -minx, maxy = -minx;
        for (const auto& l : g.lines)
            for (const Point& p : {l.start, l.end}) {
                minx = std::min(minx, p.x);
                maxx = std::max(maxx, p.x);
                miny = std::min(miny, p.y);
                maxy = std::max(maxy, p.y);
            }
        Point centre{(minx + maxx) / 2, (miny + maxy) / 2};
        for (auto& l : g.lines) {
            l.start -= centre;
            l.end -= centre;
        }
    }
    g.width = svg_->viewport_width();
    g.height = svg_->viewport_height();
    // Without further hints the tile repeats as a rectangle of the size of its viewport.
    g.shift0 = {g.width, 0};
    g.shift1 = {0, g.height};
    auto para = svg_->xpath("//*[@class='para']");
    // An element of class "para" replaces the rectangle with a slanted repeat taken from its first
    // three nodes: (0,0), (10,0), (15,8) give the vectors (10,0) and (5,8). These are differences,
    // so the centring above does not affect them.
    if (!para.empty()) {
        auto subs = element_subpaths(para.front());
        if (!subs.empty() && subs.front().size() >= 3) {
            const auto& p = subs.front();
            g.shift0 = p[1] - p[0];
            g.shift1 = p[2] - p[1];
        }
    }
    return g;
}

TileGraph Tile::to_graph(const geos::Geometry& shape, std::pair<double, double> scale, double angle) const {
    auto timer = debug().time_this("tile graph");
    TileGeometry g = read_geometry();
    // Lines and repeat vectors must go through the same transform, or neighbouring copies would no
    // longer join.
    auto transform = [&](Point p) { return p.scale(scale.first, scale.second).rotate(angle); };
    for (auto& l : g.lines) {
        l.start = transform(l.start);
        l.end = transform(l.end);
    }
    Point shift0 = transform(g.shift0), shift1 = transform(g.shift1);

    TileGraph graph(false, false);
    if (shape.is_empty() || g.lines.empty()) return graph;
    Box b = shape.bounds();
    Point c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    double w = b.width(), h = b.height();
    double min_shift = std::min(shift0.length(), shift1.length());
    // Written as a negated comparison so that NaN is refused along with zero; the division below
    // needs a positive length.
    if (!(min_shift > 0)) throw std::invalid_argument("tile: the repeat vectors must not be zero");
    // Enough steps of the shorter vector to span the box's diagonal: a box of 300 by 400 has
    // diagonal 500, and a shortest repeat of 20 gives 25, so both counters run from -25 to 24.
    double copies = std::ceil(std::sqrt(w * w + h * h) / min_shift);
    // Also stops NaN and infinity, which must not reach the cast to long.
    if (!(copies <= kMaxCopiesPerSide)) throw std::invalid_argument("tile: the pattern is too small for this shape");
    long n = static_cast<long>(copies);
    double d = (shift0 + shift1).length();
    // Offsets are measured from the centre of the box, hence half its size, plus a margin of the
    // length of both vectors together. Copies farther out are skipped without looking at their
    // lines.
    double cut_x = w / 2 + d, cut_y = h / 2 + d;
    debug().log("num_tiles: %s", n);

    geos::PreparedGeometry prepared = geos::PreparedGeometry::borrowing(shape);
    // Most copies of a tile's lines lie far from the outline. A grid over the shape's box marks
    // the cells that any outline segment's box reaches; a line whose box covers only unmarked cells
    // meets no outline, so it lies wholly inside or wholly outside, as does every point of a cell
    // it starts in. The engine places one point per such cell and tests only the lines near the
    // outline.
    bool polygons = true;
    // The grid reasons with rings, so one part that is not a polygon leaves it empty and sends
    // every line to the exact test.
    for (const geos::GeometryView& part : shape.parts()) polygons = polygons && part.type() == geos::GeomType::Polygon;
    // Cells are no smaller than a 1024th of the longer side, which caps the grid at 1024 by 1024
    // bytes however fine the tile is.
    const double cell = std::max(min_shift, std::max(w, h) / 1024);
    // The extra cell takes the right edge: with w = 300 and cell = 20 the edge falls into column
    // 15, the last of 16.
    const auto cells_x = static_cast<long>(std::min(1024.0, std::floor(w / cell) + 1));
    const auto cells_y = static_cast<long>(std::min(1024.0, std::floor(h / cell) + 1));
    // Monotone in the coordinate: boxes that meet cover cells that share one.
    auto column = [&](double x) {
        return std::clamp(static_cast<long>(std::floor((x - b.left) / cell)), 0L, cells_x - 1);
    };
    auto row = [&](double y) { return std::clamp(static_cast<long>(std::floor((y - b.top) / cell)), 0L, cells_y - 1); };
    // 1 near the outline; else 2 inside, 3 outside once known, 0 before.
    std::vector<std::uint8_t> grid;
    if (polygons && std::isfinite(cell) && cell > 0) {
        grid.assign(static_cast<std::size_t>(cells_x * cells_y), 0);
        // Marks the whole box of each segment rather than the cells it crosses. That may mark too
        // many, which costs exact tests but does not change a result.
        auto mark = [&](const geos::GeometryView& ring) {
            const std::vector<Point> pts = ring.coords();
            for (std::size_t j = 0; j + 1 < pts.size(); ++j)
                for (long y = row(std::min(pts[j].y, pts[j + 1].y)); y <= row(std::max(pts[j].y, pts[j + 1].y)); ++y)
                    for (long x = column(std::min(pts[j].x, pts[j + 1].x));
                         x <= column(std::max(pts[j].x, pts[j + 1].x)); ++x)
                        grid[static_cast<std::size_t>(y * cells_x + x)] = 1;
        };
        for (const geos::GeometryView& part : shape.parts()) {
            if (part.is_empty()) continue;
            mark(part.exterior_ring());
            for (const geos::GeometryView& hole : part.interior_rings()) mark(hole);
        }
    }
    auto inside = [&](Point a, Point e) {
        // Non-finite coordinates must not reach column() and row(), where the cast to long would
        // be undefined.
        if (grid.empty() || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(e.x) || !std::isfinite(e.y))
            return prepared.contains(geos::Geometry::line_string({a, e}));
        // A line reaching out of the shape's box is not inside it.
        if (!(std::min(a.x, e.x) >= b.left && std::max(a.x, e.x) <= b.right && std::min(a.y, e.y) >= b.top &&
              std::max(a.y, e.y) <= b.bottom))
            return false;
        const long x0 = column(std::min(a.x, e.x)), x1 = column(std::max(a.x, e.x));
        const long y0 = row(std::min(a.y, e.y)), y1 = row(std::max(a.y, e.y));
        for (long y = y0; y <= y1; ++y)
            for (long x = x0; x <= x1; ++x)
                if (grid[static_cast<std::size_t>(y * cells_x + x)] == 1)
                    return prepared.contains(geos::Geometry::line_string({a, e}));
        // A reference into the grid, so the answer for this cell is kept for later lines. The cell
        // is unmarked, so no outline passes through it and one point speaks for all of it.
        std::uint8_t& known = grid[static_cast<std::size_t>(row(a.y) * cells_x + column(a.x))];
        if (known == 0) known = prepared.contains(a) ? 2 : 3;
        return known == 2;
    };
    {
        auto gen = debug().time_this("generate tile graph");
        for (long r0 = -n; r0 < n; ++r0) {
            for (long r1 = -n; r1 < n; ++r1) {
                check_stop_flag();
                // For the vectors (10,0) and (5,8), r0 = 2 and r1 = -1 give the offset (15,-8).
                Point offset = shift0 * static_cast<double>(r0) + shift1 * static_cast<double>(r1);
                if (std::abs(offset.x) > cut_x || std::abs(offset.y) > cut_y) continue;
                for (const auto& l : g.lines) {
                    // The ends after as_int() are the keys of the graph's nodes, so lines of
                    // neighbouring copies connect where these points are equal.
                    Point a = (l.start + offset + c).as_int(), e = (l.end + offset + c).as_int();
                    if (a == e) continue;  // a self-loop would be removed again below
                    // A line that crosses the outline is dropped whole, not cut at it. The loose
                    // ends this leaves are what the pruning below removes.
                    if (inside(a, e)) graph.add_edge(a.as_tuple(), e.as_tuple());
                }
            }
        }
    }

    // Peel off dead ends until only circuits and the paths between them remain.
    auto prune = debug().time_this("remove dead ends");
    // Starts with the nodes of degree 0 and 1. On a chain A-B-C hanging from a circuit, A goes
    // first, which lowers B to 1 and queues it, then C follows; the circuit's node drops from 3 to
    // 2 and stays.
    std::vector<std::size_t> degree(graph.index_bound(), 0), queue;
    for (std::size_t i : graph.node_indices()) {
        degree[i] = graph.degree_at(i);
        if (degree[i] <= 1) queue.push_back(i);
    }
    std::vector<char> removed(graph.index_bound(), 0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        std::size_t i = queue[head];
        if (removed[i]) continue;
        removed[i] = 1;
        for (const auto& nb : graph.adjacency_at(i)) {
            if (removed[nb.node]) continue;
            // Testing for exactly 1 queues a node at the moment it becomes a dead end and not
            // again when it falls to 0.
            if (--degree[nb.node] == 1) queue.push_back(nb.node);
        }
    }
    // Nodes are taken out after the walk, so the adjacency read above stays intact while removed[]
    // stands in for the deletions.
    for (std::size_t i = 0; i < removed.size(); ++i)
        if (removed[i]) graph.remove_node(graph.node_at(i));
    return graph;
}

std::vector<fs::path> all_tile_paths() { return {guess_inkscape_config_path() / "tiles", get_bundled_dir("tiles")}; }

// Folders keep the order given, and a tile present in two of them is loaded twice.
std::vector<Tile> load_tiles(const std::vector<fs::path>& folders) {
    std::vector<Tile> tiles;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            entries.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting by name makes the list repeatable.
        std::sort(entries.begin(), entries.end());
        for (const auto& name : entries) {
            try {
                tiles.emplace_back(folder / name);
            } catch (const TileError& e) {
                // Stray files end up here too, since the constructor refuses an entry that is not
                // a folder.
                debug().log("error loading tile %s/%s: %s", folder.string(), name, std::string(e.what()));
            } catch (const fs::filesystem_error& e) {
                debug().log("error loading tile %s/%s: %s", folder.string(), name, std::string(e.what()));
            } catch (const std::exception& e) {
                debug().log("unexpected error loading tile %s/%s: %s", folder.string(), name, std::string(e.what()));
                // Anything else is logged with the tile's name and passed on, which abandons the
                // whole load.
                throw;
            }
        }
    }
    return tiles;
}

const std::vector<Tile>& all_tiles() {
    // Read on the first call and kept until the process ends, so tiles added later do not show up.
    // If loading throws, the static stays uninitialised and the next call tries again.
    static const std::vector<Tile> tiles = load_tiles(all_tile_paths());
    return tiles;
}

}  // namespace korvanell
