#pragma once

// Tile patterns for meander fill: one folder per tile with `tile.svg` (the
// lines, and optionally an element of class "para" whose first three nodes give
// the repeat vectors), `tile.json` (name and id) and an optional `preview.png`.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/graph/graph.h"
#include "toolkit/point.h"

namespace host {
class Document;
}

namespace korvanell {

using toolkit::Point;

// A tile folder that cannot be read: a missing file, malformed XML or JSON, a
// missing key. Such tiles are skipped when the list is loaded.
class TileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Undirected simple graph of the repeated tile lines; nodes are the rounded
// (x, y) ends.
using TileGraph = graph::Graph<std::pair<double, double>, graph::NoData, graph::NoData, int>;

struct TileLine {
    Point start, end;
};

// What `to_graph` reads from the tile document, afresh on every call.
struct TileGeometry {
    std::vector<TileLine> lines;  // centred on the middle of their bounding box
    double width = 0, height = 0;
    Point shift0, shift1;
};

class Tile {
public:
    // Reads `tile.svg` and `tile.json` of the folder. Throws TileError.
    explicit Tile(const std::filesystem::path& folder);

    const std::string& name() const { return name_; }
    const std::string& id() const { return id_; }
    const std::optional<std::filesystem::path>& preview_image() const { return preview_; }

    TileGeometry read_geometry() const;

    // The graph of the tile lines repeated over the shape's bounding box whose
    // straight lines lie inside the shape, with dead ends removed: only closed
    // circuits and the paths between them remain. `scale` is (x factor, y factor),
    // `angle` in radians. Checks the stop flag for every tile copy.
    TileGraph to_graph(const geos::Geometry& shape, std::pair<double, double> scale, double angle) const;

    // "Tile(name, id, preview)"
    std::string to_string() const;
    bool operator<(const Tile& o) const { return name_ < o.name_; }

private:
    std::string name_, id_;
    std::optional<std::filesystem::path> preview_;
    // Shared and only read after loading, so copies and threads may use it at once.
    std::shared_ptr<const host::Document> svg_;
};

// The user's tile folder, then the program's.
std::vector<std::filesystem::path> all_tile_paths();
// The loadable tiles of the given folders: each folder's entries in code-point
// order of their names; broken entries are skipped with a debug line.
std::vector<Tile> load_tiles(const std::vector<std::filesystem::path>& folders);
// load_tiles(all_tile_paths()), read once per process.
const std::vector<Tile>& all_tiles();

}  // namespace korvanell
