#pragma once

// The auto-run engine: turns running-stitch strokes into one continuous route. The strokes
// are cut into segments at their crossings and near points, the segments become the edges
// of a routing graph, and the walk through it is written back as new paths: every segment
// is sewn visibly once (a top path), every earlier pass over it becomes an underpath that
// the top pass covers. The new paths replace the strokes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/geometry/geos.h"
#include "lib/routing/autoroute.h"
#include "toolkit/point.h"

namespace korvanell {

class Stroke;

// The pass labels of a walk's steps.
inline constexpr std::string_view AUTORUN_TOP = "autorun";
inline constexpr std::string_view AUTORUN_UNDERPATH = "underpath";

// Jumps longer than this (px) get a trim when trims are asked for.
double autorun_trim_length();

// Path data of straight lines through `points` ("M x,y L x,y ...").
std::string polyline_data(const std::vector<Point>& points);

// The strokes' lines cut into segments: every subpath is a line (a subpath that crosses
// itself falls into the pieces between its crossings), and each line is cut where another
// line within 50 px comes nearest and where lines cross or overlap. Pieces of 0.1 px or
// less are dropped.
class LineSegments {
public:
    struct Segment {
        geos::Geometry line;
        const Stroke* element = nullptr;
    };

    explicit LineSegments(const std::vector<const Stroke*>& strokes);

    std::vector<Segment> segments;

private:
    struct Line {
        geos::Geometry line;
        const Stroke* element = nullptr;
        std::vector<Point> cut_points;
    };
    void collect_lines(const std::vector<const Stroke*>& strokes);
    void find_cut_points();
    void cut_lines();

    std::vector<Line> lines_;
};

// One step of the walk with its pass label.
struct LabeledStep {
    RouteNode from;
    RouteNode to;
    std::string_view label;
};

// Labels the walk from its end: the last pass over every edge is the top, every earlier one
// an underpath.
std::vector<LabeledStep> label_passes(const std::vector<RouteStep>& walk);

// The routing graph of the segments (each segment's consecutive coordinates an edge of its
// stroke; with the order kept, each edge both ways).
RoutingGraph build_autorun_graph(const std::vector<LineSegments::Segment>& segments, bool preserve_order);

// The new paths of a labelled walk, with the positions (in `elements`) that get a trim and
// the parent recorded for each path.
struct AutoRunPaths {
    std::vector<host::Node> elements;
    std::vector<std::size_t> trims;
    std::vector<host::Node> parents;
};

// Writes the walk as path elements of `document` (not yet in the tree): a new path where the
// stroke of the top pass changes, where the pass label changes and at every jump. Their
// geometry is put into the coordinates of `group` (when the order is free) or of the source
// stroke's parent.
AutoRunPaths path_to_elements(host::Document& document, const RoutingGraph& graph, const std::vector<LabeledStep>& walk,
                              bool trim, host::Node group, bool preserve_order);

// One new path: `points` in document coordinates, the label's id, inkscape label, path type,
// style and parameters taken from `stroke`, its geometry put into `parent`'s coordinates.
host::Node create_element(host::Document& document, const std::vector<Point>& points, std::size_t position,
                          std::string_view label, const Stroke& stroke, host::Node parent);

// The whole run. The strokes are removed from the document with their command symbols and
// the new paths placed: into `group` in order when the order is free, else at the end of
// their source strokes' parents. Without any segment nothing changes; the result then is
// false.
bool autorun(const std::vector<const Stroke*>& elements, bool preserve_order = false, bool break_up = false,
             std::optional<Point> starting_point = std::nullopt, std::optional<Point> ending_point = std::nullopt,
             bool trim = false, host::Node group = {});

}  // namespace korvanell
