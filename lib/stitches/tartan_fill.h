#pragma once

// Tartan fill: rows across one polygon that alternate in blocks between warp and weft, every
// piece of a warp row taking the colour of the warp band it lies in (weft rows likewise), so
// that the colours interleave like the threads of a cloth. Stripes at or below the minimum
// stripe width are sewn as running-stitch lines along the stripe. A herringbone variant lays
// columns of rows that slope one way and then the other. The pieces of each colour are joined
// where they can be and routed as one graph, giving one stitch group per colour; the running-
// stitch lines follow, one group per colour, after all fills. Lengths px, angles as stated.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/stitches/fill_common.h"
#include "lib/tartan/utils.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// A tartan fill that would lay more rows or columns than any real design needs (a herringbone
// width or row spacing far too small for the shape, or hand-edited offsets far away). The text
// is meant for the user.
class TartanFillTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fill's `angle` only orients the travel graph; the rows follow the stripes.
struct TartanFillParams : FillCommon {
    // The outline's `korvanell:tartan` settings (see tartan::get_tartan_settings).
    tartan::Settings settings;
    double herringbone_width = 0;  // above 0: herringbone columns of this width
    long long rows_per_thread = 2;
    double tartan_angle = -45;  // degrees, relative to the stripes (plain rows only)
    bool stop_at_ending_point = false;
    bool fill_underlay = false;
    std::vector<int> bean_stitch_repeats;
    LockStitchPair lock_stitches;
    bool force_lock_stitches = false;
    bool trim_after = false;
};

// The fill groups (tagged "tartan_fill" and "fill_top"), then the running-stitch groups (also
// "tartan_run"), one per colour. Empty when the settings give no stripes or no piece of any
// colour lies inside the outline. Throws tartan settings errors (KorvanellException) and
// TartanFillTooLarge.
std::vector<StitchGroup> tartan_fill(const geos::GeometryView& outline, const TartanFillParams& params,
                                     std::optional<Point> starting_point, std::optional<Point> ending_point);

namespace tartan_detail {

using Line = std::vector<Point>;
using Lines = std::vector<Line>;

// More rows, herringbone columns or row points than these are refused.
inline constexpr std::size_t MAX_ROWS = 400000;
inline constexpr std::size_t MAX_HERRINGBONE_COLUMNS = 20000;
inline constexpr double MAX_ROW_POINTS = 8e6;

// The centre of the outline's bounding box: the point the pattern turns about.
Point _get_rotation_center(const geos::GeometryView& outline);

// The box the pattern is laid over: the outline's minimum bounding circle as a square about
// the centre, grown on every side by the widest of the warp width, the weft width (both mm)
// and two blocks of rows, its minimum corner then moved by the offsets (mm, taken as absolute).
Box _get_dimensions(const geos::GeometryView& outline, Point center, double warp_width_mm, double weft_width_mm,
                    double row_spacing, long long rows_per_thread, double offset_x_mm, double offset_y_mm);

// Divides a straight line into the fewest equal pieces not longer than `length`: both ends
// and the points between them.
Line divide(Point a, Point b, double length);
// Every segment of the line divided so.
Line divide_line(const Line& line, double length);

// Plain rows across the box at `row_angle` degrees about the centre, each with its stitch
// points; row k is the k-th in the list.
Lines plain_rows(const Box& box, Point center, double row_angle, double row_spacing, double max_stitch_length,
                 int staggers);

// Warp rows (blocks 0, 2, 4, ... of `rows_per_thread` rows) and weft rows (blocks 1, 3, ...).
std::pair<Lines, Lines> _split_warp_weft(Lines rows, long long rows_per_thread);

// Sorted by their first point (x, then y), every second row reversed.
void _sort_lines(Lines& rows);

// One herringbone column: its rows, already turned by the tartan's rotation, and whether it
// rises (its rows climb to the right before rotation).
struct HerringboneColumn {
    Lines rows;
    bool rising = false;
};
std::vector<HerringboneColumn> _generate_herringbone_lines(const Box& box, Point center, double rotation, double width,
                                                           double row_spacing, double max_stitch_length, int staggers);

// Per column: its warp rows (sorted), and its weft rows joined into one polyline by straight
// connectors. Warp row sets come rising columns first, then falling ones, each in x order.
struct HerringboneSplit {
    std::vector<Lines> warp;
    std::vector<Lines> weft;
};
HerringboneSplit _split_herringbone_warp_weft(const std::vector<HerringboneColumn>& columns, long long rows_per_thread,
                                              double running_stitch_length);

// The lines joined end to end wherever exactly two ends meet, in the order, direction and
// points the geometry engine's merging gives them; nullopt where the engine must decide (two
// edges leaving a node in directions too close to order, or a line of a single point).
std::optional<Lines> merge_lines_directly(const Lines& lines);

}  // namespace tartan_detail

}  // namespace korvanell
