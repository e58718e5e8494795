#pragma once

// The auto-satin engine: one sewing order for satin columns and the running-stitch strokes
// between them. Every satin is cut into pieces of about 1 mm along its centre line, the
// pieces and strokes become the edges of a routing graph, and the walk through it is
// written back: the last pass over every piece is satin, earlier passes are running stitch
// along the centre line, and the satins are split and reversed where the walk needs it.
// The new elements replace the given ones; trims can be added after long jumps.
//
// Also called by the lettering renderer in its preview worker: nothing here keeps state,
// and a stop request ends the run before the document changes (but for the path effects
// taken off the routed nodes).

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/document.h"
#include "lib/routing/autoroute.h"
#include "lib/utils/geometry.h"
#include "toolkit/point.h"

namespace korvanell {

class EmbroideryElement;
class SatinColumn;
class Stroke;

// A part of one satin along its centre line, between two fractions of its length.
class SatinSegment : public RoutingSegment {
public:
    // Positions given in the opposite order are swapped and the piece reversed.
    SatinSegment(const SatinColumn* satin, double start, double end, bool reverse = false,
                 const SatinColumn* original_satin = nullptr);

    const SatinColumn* satin;
    const SatinColumn* original_satin;
    double start;
    double end;
    bool reverse;

    // The centre line's points at `start` and `end`, whatever the direction.
    Point start_point() const;
    Point end_point() const;
    // The part of the centre line between the positions, in the direction of sewing.
    Geometry center_line() const;

    std::shared_ptr<SatinSegment> reversed() const;
    // A satin piece that follows this one on the same satin, the same way, with no gap.
    bool is_sequential(const SatinSegment& next) const;
    std::shared_ptr<SatinSegment> merge(const SatinSegment& next) const;

    // The piece as a new satin column (a copy outside the document, in document
    // coordinates); null when the cut leaves nothing.
    std::shared_ptr<SatinColumn> to_satin() const;

    // Same satin and positions, whatever the direction.
    bool operator==(const SatinSegment& other) const {
        return satin == other.satin && start == other.start && end == other.end;
    }

private:
    mutable std::optional<Point> start_point_;
    mutable std::optional<Point> end_point_;
};

// A straight travel between two pieces.
struct JumpStitch {
    Point start;
    Point end;
    const EmbroideryElement* source_element = nullptr;
    const EmbroideryElement* destination_element = nullptr;

    double length() const;
    // Whether the thread should be cut: the part of the jump that runs along neither end's
    // element is longer than 1 mm.
    bool should_trim() const;
};

// A line sewn as running stitch, and the element whose parameters it takes.
class RunningStitch : public RoutingSegment {
public:
    // The line's coordinates are put on a grid of 0.00001.
    RunningStitch(const GeometryView& line, const EmbroideryElement* original_element);
    // The first subpath of the stroke.
    explicit RunningStitch(const Stroke& stroke);

    const EmbroideryElement* original_element;
    // The texts of the source's parameters (empty / absent when it has none).
    std::string running_stitch_length;
    std::optional<std::string> min_jump_stitch_length;
    std::optional<std::string> bean_stitch_repeats;

    const std::vector<Point>& coords() const { return coords_; }
    Point start_point() const { return coords_.front(); }
    Point end_point() const { return coords_.back(); }
    const Geometry& path() const;

    // The same reversed copy every time.
    std::shared_ptr<RunningStitch> reversed() const;
    bool is_sequential(const RunningStitch& next) const;
    std::shared_ptr<RunningStitch> merge(const RunningStitch& next) const;

    // A new path element (outside the tree) that sews the line.
    host::Node to_element(host::Document& document) const;

private:
    RunningStitch(std::vector<Point> coords, const RunningStitch& like);
    void read_params();

    std::vector<Point> coords_;
    mutable Geometry path_;
    mutable std::shared_ptr<RunningStitch> reversed_;
};

using SatinOperation = std::variant<std::shared_ptr<SatinSegment>, std::shared_ptr<RunningStitch>, JumpStitch>;

// The pieces of a satin: ceil(centre line length / 1 mm) of them, forward; none for a
// satin whose centre line has no length.
std::vector<std::shared_ptr<SatinSegment>> satin_pieces(const SatinColumn& satin);

// The routing graph of the elements' pieces and strokes (each edge both ways when the order
// is kept). Checks the stop flag once per element.
RoutingGraph build_auto_satin_graph(const std::vector<const EmbroideryElement*>& elements, bool preserve_order);

// The walk as pieces, running stitches and jumps: the last pass over a piece is satin,
// earlier passes run along its centre line.
std::vector<SatinOperation> path_to_operations(const RoutingGraph& graph, const std::vector<RouteStep>& walk);

// Joins neighbouring operations that continue each other.
std::vector<SatinOperation> collapse_sequential_segments(const std::vector<SatinOperation>& operations);

// The run. `elements` are satin columns and strokes of nodes in the document, in document
// order. The result: the new elements (in the document) in sewing order; nothing when a
// lone satin is routed from a starting point, or when there is nothing to route.
std::vector<std::shared_ptr<EmbroideryElement>> auto_satin(const std::vector<const EmbroideryElement*>& elements,
                                                           bool preserve_order = false,
                                                           std::optional<Point> starting_point = std::nullopt,
                                                           std::optional<Point> ending_point = std::nullopt,
                                                           bool trim = false, bool keep_originals = false,
                                                           host::Node parent = {},
                                                           std::optional<std::size_t> index = std::nullopt);

}  // namespace korvanell
