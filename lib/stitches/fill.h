#pragma once

// Row fills: the grating that cuts a shape into rows of runs on a row grid
// shared by the whole document, stitch placement along one row on a stitch
// grid that is also shared (so neighbouring rows stagger regularly and
// separate shapes line up), the sectioned back-and-forth legacy fill, and two
// small row utilities. All lengths are px, angles radians.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitches/fill_common.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

// One piece of a grating line inside the shape: its two end points.
struct Run {
    Point start;
    Point end;
    bool operator==(const Run&) const = default;
};
using Row = std::vector<Run>;
using Rows = std::vector<Row>;
// Runs from consecutive rows (at most one per row), sewn back and forth as one piece.
using Section = std::vector<Run>;

// Along the rows: (cos a, -sin a) in the y-down document frame.
Point east(double angle);
// Across the rows: (sin a, cos a).
Point north(double angle);
// The grid row a point lies on (halves go to the even neighbour).
double row_num(Point p, double angle, double row_spacing);

// The stitch-grid point at or before `p` along east.
Point adjust_stagger(Point p, double angle, double row_spacing, double max_stitch_length, int staggers);

// The most stitches one element lays. A 100 mm square at the smallest row spacing and stitch
// length the fills take (0.1 mm) holds a million stitches; far more than any machine sews in
// one element, and already a second of work and hundreds of megabytes.
inline constexpr double kMaxElementStitches = 1e6;

// A row fill that would lay more rows or stitches than a design can hold: a row spacing or
// stitch length far too small for the shape, or a shape far too large. The text is meant for
// the user. It is a length_error because that is what holding the rows would end in.
class FillTooDense : public std::length_error {
public:
    using std::length_error::length_error;
};

// Throws FillTooDense when a fill of `rows` rows and `stitches` stitches in all (estimates
// that may be no number) is more than a fill may lay.
void check_fill_density(double rows, double stitches);

// Runs of the grating lines inside the shape, row by row. Throws FillTooDense for a shape
// too many rows across. Rows lie where
// p · north is a whole multiple of the row spacing (only the first row with an
// end row spacing). Runs of a row are sorted by the distance of their first
// point from the shape's bounding-box min corner; `flip` reverses their order
// and each run's direction. A caller that cuts several gratings of one shape
// may pass the shape prepared once (`prepared`, of `shape` itself) for the
// inside tests that finely drawn outlines need, and whether `shape` is valid
// (`shape_valid`), which costs more than cutting a small shape.
Rows intersect_region_with_grating(const geos::GeometryView& shape, double angle, double row_spacing,
                                   std::optional<double> end_row_spacing = std::nullopt, bool flip = false,
                                   const geos::PreparedGeometry* prepared = nullptr,
                                   std::optional<bool> shape_valid = std::nullopt);

// Appends the stitches of one row from `beg` to `end`.
void stitch_row(std::vector<Stitch>& stitches, Point beg, Point end, double angle, double row_spacing,
                double max_stitch_length, int staggers, bool skip_last, bool enable_random_stitch_length = false,
                double random_sigma = 0.0, const std::string& random_seed = "");

std::vector<Stitch> section_to_stitches(const Section& section, double angle, double row_spacing,
                                        double max_stitch_length, int staggers, bool skip_last);

geos::Geometry make_quadrilateral(const Run& run1, const Run& run2);
bool is_same_run(const Run& run1, const Run& run2, const geos::PreparedGeometry& shape, double row_spacing,
                 std::optional<double> end_row_spacing);
// Takes the rows apart into sections; `rows` is consumed.
std::vector<Section> pull_runs(Rows rows, const geos::GeometryView& shape, double row_spacing,
                               std::optional<double> end_row_spacing);

// The legacy fill reads the rows of the shared fields (neither travel nor randomness: its
// sections are sewn apart).
struct LegacyFillParams : FillCommon {
    std::optional<double> end_row_spacing;
    bool flip = false;     // rows start right to left
    bool reverse = false;  // the sections, and each section's stitches, in reverse order
};

// One stitch list per section.
std::vector<std::vector<Stitch>> legacy_fill(const geos::GeometryView& shape, const LegacyFillParams& params);

// Staggered points along a row plus the row's bends that lie farther than the
// threshold from them (default: half the row spacing).
std::vector<Point> apply_stitches(const std::vector<Point>& line, const std::vector<double>& max_stitch_length,
                                  int num_staggers, double row_spacing, double row_num,
                                  std::optional<double> threshold = std::nullopt);

// Drops every stitch that lies within `min_stitch_len` of the last one kept.
template <class S>
std::vector<S> filter_small_stitches(const std::vector<S>& stitches, double min_stitch_len = 0.1) {
    std::vector<S> out;
    if (stitches.empty()) return out;
    out.push_back(stitches.front());
    for (std::size_t i = 1; i < stitches.size(); ++i) {
        const S& s = stitches[i];
        const S& last = out.back();
        double dx = s.x - last.x, dy = s.y - last.y;
        if (std::sqrt(dx * dx + dy * dy) > min_stitch_len) out.push_back(s);
    }
    return out;
}

}  // namespace korvanell
