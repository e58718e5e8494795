#pragma once

// Contour fill: rings that follow a polygon's outline at a constant spacing,
// sewn as one continuous running stitch. `offset_polygon` builds the tree of
// rings (each ring's children are the rings nested directly inside it), and
// one of three path builders turns the tree into stitch points:
// `inner_to_outer` (every ring, entering nested rings as early as possible),
// `single_spiral` (one spiral inward) and `double_spiral` (inward on every
// other ring and back outward on the others). Geometry in px.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/fill_common.h"
#include "lib/workers.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// One ring of the tree.
struct ContourNode {
    std::string name;                   // "root" for the outer boundary, else the tree's counter
    std::string type;                   // "node": bounds material from outside; "hole": runs around a hole
    std::optional<std::string> parent;  // absent for root (and a hole until it is attached)
    std::vector<Point> val;             // the ring, closed: its last point repeats its first
    std::vector<std::size_t> children;  // in the order their edges were added
};

class Tree {
public:
    static constexpr std::size_t root = 0;

    // The first node added is "root"; every later one takes the next counter value.
    std::size_t add_node(std::string type, std::vector<Point> val);
    // An edge from `parent` to `child` (the child records its parent's name).
    void add_edge(std::size_t parent, std::size_t child);

    std::size_t size() const { return nodes_.size(); }
    const ContourNode& node(std::size_t i) const { return nodes_[i]; }
    ContourNode& node(std::size_t i) { return nodes_[i]; }
    const std::vector<ContourNode>& nodes() const { return nodes_; }

private:
    std::string generate_node_name();

    std::vector<ContourNode> nodes_;
    int counter_ = 0;
};

// The tree of rings of `polygon` (holes allowed). Join style 1 round, 2 mitre,
// 3 bevel (any other value rounds). Every ring ends up with a positive shoelace
// sum in document coordinates when `clockwise` (clockwise on the page, since y
// points down), a negative one otherwise.
Tree offset_polygon(const geos::GeometryView& polygon, double spacing, int join_style, bool clockwise);

// Every ring of the tree, entering each nested ring where it first comes within
// reach of its parent and finishing every ring from the inside out. Rolls the
// tree's rings in place, so a tree serves one path builder.
std::vector<Point> inner_to_outer(Tree& tree, const geos::GeometryView& polygon, double spacing, double stitch_length,
                                  double tolerance, double smoothness, Point starting_point, bool avoid_self_crossing,
                                  bool enable_random_stitch_length, double jitter, const std::string& random_seed);

// One spiral from the outer ring inward along the chain of rings.
std::vector<Point> single_spiral(const Tree& tree, double stitch_length, double tolerance, Point starting_point,
                                 bool enable_random_stitch_length, double jitter, const std::string& random_seed);

// A spiral inward over every other ring of the chain and back outward over the others.
std::vector<Point> double_spiral(const Tree& tree, double stitch_length, double tolerance, Point starting_point,
                                 bool enable_random_stitch_length, double jitter, const std::string& random_seed);

// What the fill element hands over of its parameters. The rings lie `row_spacing` apart and
// are sewn with stitches of up to `max_stitch_length` (random ones when asked for) at the
// running stitch tolerance; the angle, staggers, skip, underpath and running stitch length
// are not read.
struct ContourFillParams : FillCommon {
    long long strategy = 0;  // 0 inner to outer, 1 single spiral, 2 double spiral; others sew nothing
    int join_style = 1;      // as offset_polygon takes it
    bool clockwise = true;
    bool avoid_self_crossing = false;
    double smoothness = 0;  // inner to outer only
    std::vector<int> bean_stitch_repeats;
    long long repeats = 1;
};

// The stitch points of one polygon: its tree of rings, the chosen path through it from the
// starting point, bean stitches and repeats.
std::vector<Point> contour_fill(const geos::GeometryView& polygon, const ContourFillParams& params,
                                Point starting_point);
// The same from the polygon's tree of rings as contour_tree made it.
std::vector<Point> contour_fill(const geos::GeometryView& polygon, const ContourFillParams& params,
                                Point starting_point, Tree tree);

// The tree of rings contour_fill works from. It does not depend on the starting point, so it can
// be made while whatever comes before the fill (its underlay) is still being worked out.
Tree contour_tree(const geos::GeometryView& polygon, const ContourFillParams& params);
// contour_tree worked out beside the caller, on its own copy of the polygon.
Beside<Tree> prepare_contour_tree(const geos::GeometryView& polygon, const ContourFillParams& params);

// For every further repeat the whole list built so far is appended to itself,
// reversed on odd rounds: `repeats` 1, 2, 3, 4 give 1, 2, 4, 8 passes. Throws FillTooDense,
// before anything is appended, when the passes would hold more stitches than a fill may lay.
template <class T>
void append_doubling_repeats(std::vector<T>& list, long long repeats) {
    if (repeats > 1)
        check_fill_density(0, std::ldexp(static_cast<double>(list.size()),
                                         static_cast<int>(std::min(repeats - 1, 1000LL))));
    for (long long k = 1; k < repeats; ++k) {
        const std::size_t n = list.size();
        list.reserve(2 * n);
        if (k % 2 == 1)
            for (std::size_t i = n; i-- > 0;) list.push_back(list[i]);
        else
            for (std::size_t i = 0; i < n; ++i) list.push_back(list[i]);
    }
}

// The geometry engine's validity of a shape, proven here where that is certain (see detail::surely_valid).
bool shape_is_valid(const geos::GeometryView& shape);

namespace detail {

// A polyline with its cumulative lengths, for walking it by distance.
class Polyline {
public:
    Polyline() = default;
    explicit Polyline(std::vector<Point> pts);

    const std::vector<Point>& points() const { return pts_; }
    double length() const { return cum_.empty() ? 0.0 : cum_.back(); }
    // The distance along the line to each of its points.
    const std::vector<double>& lengths() const { return cum_; }
    bool empty() const { return pts_.empty(); }
    // The point at a distance along the line (clamped to its ends).
    Point interpolate(double distance) const;
    // Distance along the line of the point on it nearest `p` (the first on a tie).
    double project(Point p) const;
    // The points from distance a to distance b; backwards when b < a.
    std::vector<Point> substring(double a, double b) const;
    // The same closed ring starting at the given distance.
    std::vector<Point> rolled(double distance) const;

private:
    std::size_t segment_at(double distance) const;

    std::vector<Point> pts_;
    std::vector<double> cum_;
};

// Line simplification that may change topology (end points stay).
std::vector<Point> simplify(const std::vector<Point>& pts, double tolerance);
// The same points, found faster on long lines sampled far more finely than the tolerance (and slower on lines
// that keep most of their points, such as offset rings).
std::vector<Point> simplify_dense(const std::vector<Point>& pts, double tolerance);

// The usable rings of `ring` offset by `distance` (negative: inward), simplified
// to 0.01 px; rings that double back are left out.
std::vector<std::vector<Point>> offset_linear_ring(const std::vector<Point>& ring, double distance, int join_style);

// Whether a closed ring without repeated consecutive points is certainly simple, so that the engine finds the
// polygon it bounds valid: its points are finite, no two segments that do not follow each other come within
// `margin`, and no segment folds back along the one before it. False only means not known.
bool surely_simple(const std::vector<Point>& ring, double margin);

// Whether the engine certainly finds a polygonal shape valid: its polygons have no holes, their outlines are
// surely simple and their boxes lie apart. False only means not known.
bool surely_valid(const geos::GeometryView& shape);

// The engine's difference of a single region without holes and closed rings that surely lie apart inside it:
// the same rings in the same order, from the same points. Null where that is not certain.
geos::Geometry holes_cut_apart(const geos::GeometryView& region, const std::vector<std::vector<Point>>& holes);

// The regions bounded by the outer ring's offsets, less the grown holes.
std::vector<geos::Geometry> match_polygons_and_holes(const std::vector<std::vector<Point>>& outer,
                                                     const std::vector<std::vector<Point>>& holes);

// Whether the polygon bounded by a ring covers a line, answered without the engine where the
// two lie clearly apart: the line then lies wholly inside or wholly outside, as its first point
// does. Meant for the valid rings of the offset regions, whose even-odd inside is the engine's.
// nullopt where they come within rounding of each other, or either is degenerate.
class RingCover {
public:
    // Keeps a reference to the ring.
    explicit RingCover(const std::vector<Point>& ring);
    std::optional<bool> covers(const std::vector<Point>& line);

private:
    const std::vector<Point>& ring_;
    double margin_ = 0;
};

// The path through a ring and everything below it (no stitches yet).
std::vector<Point> find_path_inner_to_outer(Tree& tree, double spacing, Point starting_point, bool avoid_self_crossing);

// The chain of rings the spirals follow: from root, always into the child whose
// centroid is nearest the ring just taken.
std::vector<std::vector<Point>> get_spiral_rings(const Tree& tree);

// One turn from ring 1 to ring 2, sampled at twenty points per stitch length of ring 1: the points blend
// each ring's samples, rotated to start nearest `start`, with a weight growing from ring 1 to ring 2.
std::vector<Point> blend_rings(const std::vector<Point>& ring1, const std::vector<Point>& ring2, double stitch_length,
                               Point start);
// blend_rings' points simplified to 0.1 px.
std::vector<Point> interpolate_linear_rings(const std::vector<Point>& ring1, const std::vector<Point>& ring2,
                                            double stitch_length, Point start);
std::vector<Point> make_spiral(const std::vector<std::vector<Point>>& rings, double stitch_length, Point start);
// Inward over rings 0, 2, 4, ... and back outward over rings 1, 3, 5, ...
std::vector<Point> make_fermat_spiral(const std::vector<std::vector<Point>>& rings, double stitch_length, Point start);

}  // namespace detail

}  // namespace korvanell
