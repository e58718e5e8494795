#pragma once

// Replaces filled shapes by their centre lines: strokes along the middle of each shape, taken
// from the Voronoi edges of a dense outline, with short side branches pruned and the forks at
// rounded or pointed ends joined into one line. Strokes selected with the fills cut them first,
// so that the user can break a centre line where it should not run on; optionally the lines are
// then drawn back together across the cuts.

#include <optional>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"

namespace korvanell {

class FillStitch;

class FillToStroke : public KorvanellExtension {
public:
    FillToStroke();
    void effect() override;

    // Cuts the fill by the cut lines, computes and writes its centre lines. A fill that gives
    // none is not removed: it stays as it is, and the run names it (see kept_fills_message).
    // Whether the fill was converted.
    bool _convert_to_centerline(const FillStitch& fill, const std::vector<Geometry>& cut_lines);
    // The one message that names every fill that stayed, by why it did: the threshold, when
    // the lines were there before it pruned them, or the shape itself. Empty when none stayed.
    std::string kept_fills_message() const;

    // ---- the skeleton; all lengths in px --------------------------------------------------
    // Centre lines of every polygon of area 0.5 or more, in order.
    static std::vector<Geometry> _get_lines(const GeometryView& multipolygon, double threshold);
    // Centre lines of one polygon (none when it is too small or gives no skeleton).
    static std::vector<Geometry> _get_centerline(const GeometryView& polygon, double threshold);
    // The outline resampled at 1 px steps; nothing when the exterior gives fewer than 3 points.
    static std::optional<Geometry> _get_high_res_polygon(const GeometryView& polygon);
    // The Voronoi edges that the polygon covers, merged into lines.
    static std::vector<Geometry> _get_voronoi_centerline(const GeometryView& polygon);
    // Indices of the lines with an end that no other line starts or ends at.
    static std::vector<std::size_t> _get_dead_end_lines(const std::vector<Geometry>& lines);
    // Joins each pair of short dead ends forking from one point into one line to the midpoint
    // of their tips, where the polygon covers the way between the tips; then merges.
    static std::vector<Geometry> _repair_splitted_ends(const GeometryView& polygon, std::vector<Geometry> lines,
                                                       double threshold);
    // The line from the midpoint of the tips a and b to the shared point, when the polygon
    // covers the straight line between the tips.
    static std::optional<Geometry> _join_end(const geos::PreparedGeometry& polygon, Point a, Point b, Point shared);
    // Drops the dead ends shorter than the threshold and merges the rest.
    static std::vector<Geometry> _filter_short_dead_ends(std::vector<Geometry> lines, double threshold);

    // ---- cutting and gap closing ---------------------------------------------------------
    // The polygons of the shape split by every cut line in turn, as a multipolygon.
    static Geometry _apply_cut_lines(const GeometryView& shape, const std::vector<Geometry>& cut_lines);
    // Moves the ends that lie at a cut line onto the nearest other centre line.
    static void _close_gaps(std::vector<Geometry>& lines, const std::vector<Geometry>& cut_lines);
    // The point `distance` beyond p1 on the line from p2 through p1.
    static Point _extend_line(Point p1, Point p2, double distance);

    // ---- writing -------------------------------------------------------------------------
    // `correction` is the transform text that undoes the fill's parents.
    void _insert_elements(const std::vector<Geometry>& lines, const FillStitch& fill, host::Node group,
                          host::Node parent, std::size_t fill_index, bool fill_removed, const std::string& correction);
    // Deletes the cut line nodes, but those with a line that crosses a fill that stays.
    void _remove_cutlines(const std::vector<Geometry>& cut_lines);

private:
    // A fill that gives no centre line, by its name in messages.
    struct KeptFill {
        std::string name;
        bool pruned = false;  // the threshold took lines that were there
        Geometry shape;       // uncut: the cut lines that cross it stay with it
    };

    double threshold_ = 0;
    std::vector<host::Node> cut_line_nodes_;
    // The cut line node that each cut line comes from, by index into cut_line_nodes_.
    std::vector<std::size_t> cut_line_owner_;
    std::vector<KeptFill> kept_fills_;
};

}  // namespace korvanell
