#pragma once

// The cross-stitch grid: equal boxes laid over a shape, one cross in every box that the
// shape covers well enough, and the lookup tables that the cross routing walks.
//
// Every point of the grid is computed so that neighbouring boxes share their corner and
// midpoint coordinates exactly (positions advance by repeated addition, a corner is a
// position plus 0 or plus the box size). The routing joins crosses through equal
// coordinates, so points are interned once into small integer ids and the tables are
// indexed by those ids. Geometry is in px, y growing downwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/exceptions.h"
#include "lib/geometry/geos.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// A grid whose scan would hold more boxes than MAX_BOXES, or that would make more crosses
// (or, for a fill, more stitches) than the limits of CrossGeometries: a tiny pattern on a
// large shape, refused before it exhausts memory.
class CrossGridTooLarge : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

enum class CrossKind : std::uint8_t { Cross, UprightCross, DoubleCross, SmyrnaCross };

// The kind a method id asks for: "upright", then "double", then "smyrna", else a simple cross.
CrossKind cross_kind_of(std::string_view method);

// The nine points of a cross, in the order the tours name them.
enum class CrossSlot : std::uint8_t {
    center,
    top_left,
    top_right,
    bottom_right,
    bottom_left,
    middle_left,
    middle_top,
    middle_right,
    middle_bottom,
};
inline constexpr std::size_t CROSS_SLOTS = 9;

// The closed tour of one cross of `kind` entered at `start`, as slots: the start is not
// repeated at the beginning and ends the tour. Empty when `start` is no connection point
// of the kind. `nb_repeats` must be at least 1 for the tour to close.
std::vector<CrossSlot> cross_tour(CrossKind kind, CrossSlot start, int nb_repeats);

// The connection points of a kind, and which of them are good and bad starting points.
std::vector<CrossSlot> connection_slots(CrossKind kind);
std::vector<CrossSlot> good_slots(CrossKind kind);
std::vector<CrossSlot> bad_slots(CrossKind kind);

struct Cross {
    CrossKind kind = CrossKind::Cross;
    int nb_repeats = 1;
    std::array<Point, CROSS_SLOTS> points{};  // indexed by CrossSlot

    Point point(CrossSlot s) const { return points[static_cast<std::size_t>(s)]; }
    Point center_point() const { return point(CrossSlot::center); }
    Point top_left() const { return point(CrossSlot::top_left); }
    Point top_right() const { return point(CrossSlot::top_right); }
    Point bottom_right() const { return point(CrossSlot::bottom_right); }
    Point bottom_left() const { return point(CrossSlot::bottom_left); }
    Point middle_left() const { return point(CrossSlot::middle_left); }
    Point middle_top() const { return point(CrossSlot::middle_top); }
    Point middle_right() const { return point(CrossSlot::middle_right); }
    Point middle_bottom() const { return point(CrossSlot::middle_bottom); }
    std::array<Point, 4> corners() const { return {top_left(), top_right(), bottom_right(), bottom_left()}; }
    std::array<Point, 4> middle_points() const {
        return {middle_left(), middle_top(), middle_right(), middle_bottom()};
    }

    std::vector<Point> good_points() const;
    std::vector<Point> bad_points() const;
    std::vector<Point> all_connection_points() const;

    // The closed tour from a connection point; empty for any other point.
    std::vector<Point> cycle_from_point(Point p) const;
    std::vector<Point> cycle_from_top_left() const { return cycle_from(CrossSlot::top_left); }
    std::vector<Point> cycle_from_top_right() const { return cycle_from(CrossSlot::top_right); }
    std::vector<Point> cycle_from_bottom_left() const { return cycle_from(CrossSlot::bottom_left); }
    std::vector<Point> cycle_from_bottom_right() const { return cycle_from(CrossSlot::bottom_right); }
    std::vector<Point> cycle_from_middle_top() const { return cycle_from(CrossSlot::middle_top); }
    std::vector<Point> cycle_from_middle_bottom() const { return cycle_from(CrossSlot::middle_bottom); }
    std::vector<Point> cycle_from_middle_left() const { return cycle_from(CrossSlot::middle_left); }
    std::vector<Point> cycle_from_middle_right() const { return cycle_from(CrossSlot::middle_right); }
    std::vector<Point> cycle_from(CrossSlot start) const;

private:
    std::vector<Point> points_of(const std::vector<CrossSlot>& slots) const;
};

struct CrossGridParams {
    std::pair<double, double> pattern_size{0, 0};  // box width and height, px
    double coverage = 50;                          // percent of a box inside the shape
    std::string cross_stitch_method = "simple_cross";
    std::pair<double, double> cross_offset{0, 0};  // px
    bool canvas_grid_origin = true;
    long long thread_count = 4;
    // What a fill sews each cross with, for the bound on the whole fill; 0 for a grid that is
    // not sewn.
    double stitches_per_cross = 0;
};

class CrossGeometries {
public:
    // Scans for more positions than this are refused with CrossGridTooLarge, and so are
    // grids of more crosses, and fills of more stitches, than these. A cross costs some
    // hundreds of bytes in the grid, and each of its stitches as much again on its way to the
    // file; a million stitches is already more than a design for any hoop holds.
    static constexpr double MAX_BOXES = 2'000'000;
    static constexpr std::size_t MAX_CROSSES = 250'000;
    static constexpr double MAX_STITCHES = 1'000'000;

    // `original_shape` (when given) is the whole shape that `shape` was cut from, so that
    // every part aligns to one grid when the grid is not aligned to the canvas.
    CrossGeometries(const geos::GeometryView& shape, const CrossGridParams& params,
                    const geos::GeometryView& original_shape = geos::GeometryView());

    std::pair<double, double> pattern_size;
    double coverage;
    std::string cross_stitch_method;
    std::pair<double, double> cross_offset;
    bool canvas_grid_origin;
    long long thread_count;
    int nb_repeats;
    double full_square_area;

    // Parallel lists, in the order the boxes were taken.
    std::vector<std::array<Point, 4>> boxes;  // top left, top right, bottom right, bottom left
    std::vector<Point> center_points;
    std::vector<std::array<Point, 2>> diagonals;

    // Every cross made, in creation order; `alive` says which are still in the set.
    std::vector<Cross> crosses;
    std::vector<char> alive;
    std::size_t remaining() const { return remaining_; }

    // Interned points: every point of every cross has an id, equal coordinates share it.
    std::size_t point_count() const { return points_.size(); }
    Point point_at(int id) const { return points_[static_cast<std::size_t>(id)]; }
    std::optional<int> point_id(Point p) const;
    int id_of(std::size_t cross, CrossSlot slot) const { return ids_[cross][static_cast<std::size_t>(slot)]; }

    // The remaining crosses for which a point is a good (resp. bad) starting point, in
    // creation order. An unknown point has none.
    const std::vector<int>& crosses_by_good_point(int point) const { return good_[static_cast<std::size_t>(point)]; }
    const std::vector<int>& crosses_by_bad_point(int point) const { return bad_[static_cast<std::size_t>(point)]; }
    std::vector<int> crosses_by_good_point(Point p) const;
    std::vector<int> crosses_by_bad_point(Point p) const;

    // Makes a cross of the chosen kind for a box and its diamond (both as four corners in
    // ring order) and records it.
    void add_cross(const std::array<Point, 4>& box, const std::array<Point, 4>& diamond);
    // Takes a cross out of the point lists and out of the set.
    void remove_cross(int cross);

private:
    struct Key {
        double x, y;
        bool operator==(const Key&) const = default;
    };
    static Key key_of(Point p) { return {p.x == 0 ? 0.0 : p.x, p.y == 0 ? 0.0 : p.y}; }
    int intern(Point p);
    // The slot of the point's key in the table: the one holding it, or the empty one where it
    // belongs.
    std::size_t slot_of(const Key& key) const;
    void grow_table();
    // Throws CrossGridTooLarge when `crosses` crosses exceed a limit.
    void check_size(double crosses) const;
    void setup_crosses(const geos::GeometryView& shape, const geos::PreparedGeometry& prepared, double start_x,
                       double start_y, double end_x, double end_y, bool second_grid);

    CrossKind kind_;
    bool flipped_;
    bool dense_;
    double stitches_per_cross_ = 0;
    std::size_t remaining_ = 0;
    std::vector<Point> points_;
    // Point ids by exact coordinates, in an open-addressed table of a power-of-two size kept
    // at most half full: a large grid looks up every corner and midpoint of every cross, and
    // a node-based map pays an allocation per point and a scattered read per lookup.
    struct Slot {
        Key key{0, 0};
        int id = -1;
    };
    std::vector<Slot> table_;
    std::vector<std::array<int, CROSS_SLOTS>> ids_;
    std::vector<std::vector<int>> good_, bad_;
};

}  // namespace korvanell
