#pragma once

// Rewrites a line drawn back and forth between the two edges of a column (a square wave, a
// sawtooth or a zig-zag) as a satin column of the same node: the line's nodes are dealt out
// to two rails, the strokes across become rungs, and the rails may be smoothed into curves.
// The node keeps its id, style and transform; its path stays in its own coordinates.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "lib/extensions/base.h"
#include "toolkit/point.h"

namespace korvanell {

class ZigzagLineToSatin : public KorvanellExtension {
public:
    using Point = toolkit::Point;
    using Rung = std::array<Point, 2>;

    struct RailsAndRungs {
        std::array<std::vector<Point>, 2> rails;
        std::vector<Rung> rungs;
    };

    static constexpr double SMOOTHING_FACTOR = 0.4;
    // The distances below are px on the page. The path is rewritten in the node's own
    // coordinates, so the functions take `px`, the length of one px there: a millimetre
    // document or a scaled group gets the rungs and corners of a px document.
    // Nodes closer than this are one node drawn twice: a sharp corner.
    static constexpr double SHARP_CORNER_DISTANCE = 0.3;
    // How far written rungs reach beyond the rails.
    static constexpr double RUNG_EXTENSION = 0.8;
    // How far beyond its ends a zig-zag rung is followed to find the smoothed rail.
    static constexpr double RUNG_REACH = 50;

    ZigzagLineToSatin();
    void effect() override;

    // The path nodes among the nodes and inside the groups among them, each once, in document
    // order.
    std::vector<host::Node> get_selection(const std::vector<host::Node>& nodes) const;
    // The points with every doubled node reduced to one, and the nodes that were doubled.
    static std::pair<std::vector<Point>, std::vector<Point>> _get_sharp_edge_nodes(const std::vector<Point>& points,
                                                                                   double px = 1);
    RailsAndRungs _get_rails_and_rungs(const std::vector<Point>& points) const;
    // Both rails as smooth cubic curves through their nodes; for the zig-zag pattern the
    // rungs are moved to end on the curves.
    std::string _smooth_path(const std::array<std::vector<Point>, 2>& rails, std::vector<Rung>& rungs,
                             const std::vector<Point>& sharp_corners, double px = 1) const;
    // The handle of a curve at `point`, pointing along `direction` (from its first to its
    // second point) at `handle_length`; the point itself at a sharp corner, the direction's
    // first point when the direction has no length.
    static Point _get_handle_position(Point point, const std::array<Point, 2>& direction,
                                      const std::vector<Point>& sharp_corners, double handle_length);
    // The rung moved to end where it crosses the curve, seen from the rail's opposite side;
    // unchanged when it does not cross it.
    static Rung _update_rungs(const Rung& rung, const std::array<Point, 4>& curve, std::size_t rail, double px = 1);
    // The inner rungs (all but the first and the last) lengthened at both ends, as path
    // texts; none with fewer than three rungs.
    static std::vector<std::string> _rung_path(const std::vector<Rung>& rungs, double px = 1);

    // The new path data of a line of these points; empty for fewer than two points.
    std::string convert(const std::vector<Point>& points, double px = 1) const;

private:
    std::string pattern() const;
};

}  // namespace korvanell
