/*
 * Turns a path made of two long rails and short crossing rungs into pairs of needle points, one
 * point on either rail. The subpaths are sorted into rails and rungs, the rails are brought to a
 * common direction, adjusted for push compensation and cut into sections at the rungs, and the
 * sections are walked at the wanted spacing. These stages run on demand and keep their results in
 * members. The centre line, the compensated edges, the cut points and the validation build on
 * them. Editing methods write their result to a copy of the node and leave this element as it was.
 */
#include "lib/elements/satin_column.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/path.h"
#include "host/superpath.h"
#include "lib/elements/capabilities.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/indexed_line.h"
#include "lib/utils/prng.h"

namespace korvanell {

using geos::GeomType;

std::optional<std::string> SatinColumn::element_name() const { return _("Satin Column"); }

// ---------------------------------------------------------------------------
// Declarations

namespace {

using json = Param::json;

ParamOption option(std::string id, std::string label) {
    return ParamOption{std::move(id), std::move(label), std::nullopt};
}

// One letter per split method: D default, S staggered (simple shows no extra rows).
ParamSelect shown_for_split(std::string_view methods) {
    // The string "DS" gives two entries, default and staggered. Other letters add nothing, and an
    // empty string, which add passes unless told otherwise, gives an empty list.
    ParamSelect out;
    for (char m : methods) {
        if (m == 'D') out.emplace_back("split_method", "default");
        if (m == 'S') out.emplace_back("split_method", "staggered");
    }
    return out;
}

std::vector<ParamChoice> choices(const std::vector<ParamOption>& options) { return {options.begin(), options.end()}; }

const std::vector<ParamDeclaration>& satin_params() {
    // Built once, by a lambda called on the first use. The labels pass through _() at that moment
    // and are stored as plain strings, so the language has to be set before the first call.
    static const std::vector<ParamDeclaration> params = [] {
        std::vector<ParamDeclaration> d;
        // main tab rows, and rows of a named tab
        auto add = [&](std::string property, std::string name, std::string description, std::optional<std::string> type,
                       json default_value, int sort_index, std::optional<std::string> unit = std::nullopt,
                       std::optional<std::string> tooltip = std::nullopt, std::string_view methods = "") -> Param& {
            // The callers below use the returned reference before they add another row, because
            // growth of d can move its elements.
            return add_param(d, &shown_for_split, std::move(property), std::move(name), std::move(description),
                             std::move(type), std::move(default_value), sort_index, methods, std::move(unit),
                             std::move(tooltip));
        };
        // The same row with a group name added. It takes no split method letters, so underlay rows
        // do not depend on the split method.
        auto tab = [&](std::string group, std::string property, std::string name, std::string description,
                       std::optional<std::string> type, json default_value, int sort_index,
                       std::optional<std::string> unit = std::nullopt,
                       std::optional<std::string> tooltip = std::nullopt) -> Param& {
            Param& p = add(std::move(property), std::move(name), std::move(description), std::move(type),
                           std::move(default_value), sort_index, std::move(unit), std::move(tooltip));
            p.group = std::move(group);
            return p;
        };
        const std::optional<std::string> no_unit;
        const std::string mm = "mm";
        const std::string each_side_mm = _("mm (each side)");
        const std::string each_side_percent = _("% (each side)");
        const std::string tolerance_tip =
            _("All stitches must be within this distance from the path. A lower tolerance means stitches will be "
              "closer together. A higher tolerance means sharp corners may be rounded.");

        // In these rows the first argument is the name of the accessor and the second the stored
        // name that the accessor reads: swap_rails() reads swap_satin_rails, and
        // pull_compensation_px() reads pull_compensation_mm. Rename an entry in both places. The
        // accessors also hold fallback values of their own, separate from the defaults given here.
        add("satin_column", "satin_column", _("Custom satin column"), "toggle", nullptr, 0);
        add("satin_method", "satin_method", _("Method"), "combo", 0, 0).options =
            choices(SatinColumn::_satin_methods());
        add("short_stitch_inset", "short_stitch_inset", _("Short stitch inset"), "float", 15, 3, "%",
            _("Stitches in areas with high density will be inset by this amount.Two values separated by a space "
              "define inset levels if there are multiple consecutive short stitches."));
        add("short_stitch_distance", "short_stitch_distance_mm", _("Short stitch distance"), "float", 0.25, 4, mm,
            _("Inset stitches if the distance between stitches is smaller than this."));
        add("zigzag_spacing", "zigzag_spacing_mm", _("Zig-zag spacing (peak-to-peak)"), "float", 0.4, 5, "mm/cycle",
            _("Peak-to-peak distance between zig-zags. This is double the mm/stitch measurement used by most "
              "mechanical machines."));
        add("pull_compensation_percent", "pull_compensation_percent", _("Pull compensation percentage"), "float", 0, 6,
            each_side_percent,
            _("Additional pull compensation which varies as a percentage of stitch width. Two values separated by a "
              "space may be used for an asymmetric effect."));
        add("pull_compensation_px", "pull_compensation_mm", _("Pull compensation"), "float", 0, 7, each_side_mm,
            _("Satin stitches pull the fabric together, resulting in a column narrower than you draw in Inkscape. "
              "This setting expands each pair of needle penetrations outward from the center of the satin column by "
              "a fixed length. Two values separated by a space may be used for an asymmetric effect."));
        add("push_compensation_px", "push_compensation_mm", _("Push compensation"), "float", 0, 8, each_side_mm,
            _("Shrinks the column at start and/or end."));
        add("reverse_rails", "reverse_rails", _("Reverse rails"), "combo", "automatic", 10, no_unit,
            _("This may help if your satin renders very strangely.  Default: automatically detect and fix a reversed "
              "rail."))
            .options = choices(SatinColumn::_reverse_rails_options());
        add("swap_rails", "swap_satin_rails", _("Swap rails"), "boolean", "false", 11, no_unit,
            _("Swaps the first and second rails of the satin column, affecting which side the thread finished on as "
              "well as any sided properties"));
        add("running_stitch_length", "running_stitch_length_mm", _("Running stitch length"), "float", 2.5, 20, mm,
            _("Length of stitches for start and end point connections."));
        add("running_stitch_tolerance", "running_stitch_tolerance_mm", _("Running stitch tolerance"), "float", 0.1, 21,
            mm,
            _("Determines how hard Korvanell tries to avoid stitching outside the shape.Lower numbers are less likely "
              "to stitch outside the shape but require more stitches."));
        add("running_stitch_position", "running_stitch_position", _("Running Stitch Position"), "float", 50, 22, "%",
            _("Position of running stitches between the rails. 0% is along the first rail, 50% is centered, 100% is "
              "along the second rail."));
        add("start_at_nearest_point", "start_at_nearest_point", _("Start at nearest point"), "boolean", true, 23,
            no_unit,
            _("Start at nearest point to previous element. A start position command will overwrite this setting."));
        add("end_at_nearest_point", "end_at_nearest_point", _("End at nearest point"), "boolean", true, 24, no_unit,
            _("End at nearest point to the next element. An end position command will overwrite this setting."));
        add("random_width_increase", "random_width_increase_percent", _("Random percentage of satin width increase"),
            "float", 0, 90, each_side_percent,
            _("lengthen stitch across rails at most this percent. Two values separated by a space may be used for an "
              "asymmetric effect."));
        add("random_width_decrease", "random_width_decrease_percent", _("Random percentage of satin width decrease"),
            "float", 0, 91, each_side_percent,
            _("shorten stitch across rails at most this percent. Two values separated by a space may be used for an "
              "asymmetric effect."));
        add("random_zigzag_spacing", "random_zigzag_spacing_percent", _("Random zig-zag spacing percentage"), "float",
            0, 92, "± %", _("Amount of random jitter added to zigzag spacing."));
        add("split_method", "split_method", _("Split Method"), "combo", 0, 93, no_unit,
            _("Display needle penetration points in simulator to see the effect of each split method."))
            .options = choices(SatinColumn::_split_methods());
        add("max_stitch_length_px", "max_stitch_length_mm", _("Maximum stitch length"), "float", nullptr, 94, mm,
            _("Maximum stitch length for split stitches."));
        // The final D ties this row and the next two to the default split method; split_staggers
        // further down is tied to the staggered one by its S.
        add("random_split_jitter", "random_split_jitter_percent", _("Random jitter for split stitches"), "float", 0, 95,
            "± %", _("Randomizes split stitch length if random phase is enabled, stitch position if disabled."), "D");
        add("random_split_phase", "random_split_phase", _("Random phase for split stitches"), "boolean", false, 96,
            no_unit,
            _("Controls whether split stitches are centered or with a random phase (which may increase stitch "
              "count)."),
            "D");
        // The default is an empty text rather than a number because the fallback depends on
        // another setting: min_random_split_length_px() then returns the maximum stitch length.
        add("min_random_split_length_px", "min_random_split_length_mm", _("Minimum length for random-phase split"),
            "float", "", 97, mm,
            _("Defaults to maximum stitch length. Smaller values allow for a transition between single-stitch and "
              "split-stitch."),
            "D");
        add("split_staggers", "split_staggers", _("Stagger split stitches this many times before repeating"), "float",
            4, 98, no_unit,
            _("Length of the cycle by which successive stitch rows are staggered. Fractional values are allowed and "
              "can have less visible diagonals than integer values."),
            "S");
        add("random_seed", "random_seed", _("Random seed"), "random_seed", "", 100, no_unit,
            _("Use a specific seed for randomized attributes. Uses the element ID if empty."));

        const std::string contour = _("Contour Underlay");
        tab(contour, "contour_underlay", "contour_underlay", _("Contour underlay"), "toggle", nullptr, 0);
        tab(contour, "contour_underlay_stitch_length", "contour_underlay_stitch_length_mm", _("Stitch length"), "float",
            3, 0, mm);
        tab(contour, "contour_underlay_stitch_tolerance", "contour_underlay_stitch_tolerance_mm", _("Stitch tolerance"),
            "float", 0.2, 0, mm, tolerance_tip + " ");
        tab(contour, "contour_underlay_inset_px", "contour_underlay_inset_mm", _("Inset distance (fixed)"), "float",
            0.4, 2, each_side_mm,
            _("Shrink the outline by a fixed length, to prevent the underlay from showing around the outside of the "
              "satin column."));
        tab(contour, "contour_underlay_inset_percent", "contour_underlay_inset_percent",
            _("Inset distance (proportional)"), "float", 0, 3, each_side_percent,
            _("Shrink the outline by a proportion of the column width, to prevent the underlay from showing around "
              "the outside of the satin column."));

        const std::string center = _("Center-Walk Underlay");
        tab(center, "center_walk_underlay", "center_walk_underlay", _("Center-walk underlay"), "toggle", nullptr, 0);
        tab(center, "center_walk_underlay_stitch_length", "center_walk_underlay_stitch_length_mm", _("Stitch length"),
            "float", 3, 0, mm);
        tab(center, "center_walk_underlay_stitch_tolerance", "center_walk_underlay_stitch_tolerance_mm",
            _("Stitch tolerance"), "float", 0.2, 0, mm, tolerance_tip + _("Defaults to stitch length."));
        tab(center, "center_walk_underlay_repeats", "center_walk_underlay_repeats", _("Repeats"), "int", 2, 2, no_unit,
            _("For an odd number of repeats, this will reverse the direction the satin column is stitched, causing "
              "stitching to both begin and end at the start point."));
        tab(center, "center_walk_underlay_position", "center_walk_underlay_position", _("Position"), "float", 50, 3,
            "%",
            _("Position of underlay from between the rails. 0% is along the first rail, 50% is centered, 100% is "
              "along the second rail."));

        const std::string zigzag = _("Zig-zag Underlay");
        const std::string half_contour = _("default: half of contour underlay inset");
        tab(zigzag, "zigzag_underlay", "zigzag_underlay", _("Zig-zag underlay"), "toggle", nullptr, 0);
        tab(zigzag, "zigzag_underlay_spacing", "zigzag_underlay_spacing_mm", _("Zig-Zag spacing (peak-to-peak)"),
            "float", 3, 0, mm, _("Distance between peaks of the zig-zags."));
        // Empty for a similar reason: with no value set, the accessor takes half of the contour
        // underlay's inset, so a changed contour inset moves the zigzag inset with it.
        tab(zigzag, "zigzag_underlay_inset_px", "zigzag_underlay_inset_mm", _("Inset amount (fixed)"), "float", "", 0,
            each_side_mm, half_contour);
        tab(zigzag, "zigzag_underlay_inset_percent", "zigzag_underlay_inset_percent", _("Inset amount (proportional)"),
            "float", "", 0, each_side_percent, half_contour);
        tab(zigzag, "zigzag_underlay_max_stitch_length", "zigzag_underlay_max_stitch_length_mm",
            _("Maximum stitch length"), "float", "", 0, mm,
            _("Split stitch if distance of maximum stitch length is exceeded"));
        return d;
    }();
    return params;
}

}  // namespace

std::vector<ParamOption> SatinColumn::_satin_methods() {
    return {option("satin_column", _("Satin Column")), option("e_stitch", _("\"E\" Stitch")),
            option("s_stitch", _("\"S\" Stitch")), option("zigzag", _("Zig-zag"))};
}

std::vector<ParamOption> SatinColumn::_split_methods() {
    return {option("default", _("Default")), option("simple", _("Simple")), option("staggered", _("Staggered"))};
}

std::vector<ParamOption> SatinColumn::_reverse_rails_options() {
    return {option("automatic", _("Automatic")), option("none", _("Don't reverse")),
            option("first", _("Reverse first rail")), option("second", _("Reverse second rail")),
            option("both", _("Reverse both rails"))};
}

std::vector<ParamDeclaration> SatinColumn::get_params() {
    std::vector<ParamDeclaration> all = common_params();
    const auto& own = satin_params();
    // The rows are copied, so the shared static list stays as built while the combined list is
    // sorted.
    all.insert(all.end(), own.begin(), own.end());
    return sorted_params(std::move(all));
}

// ---------------------------------------------------------------------------
// Parameters

namespace {
SatinColumn::Pair divided(SatinColumn::Pair p, double by) { return {p.first / by, p.second / by}; }
}  // namespace

bool SatinColumn::satin_column() const { return get_boolean_param("satin_column", false); }
std::string SatinColumn::satin_method() const { return get_param("satin_method", "satin_column"); }

std::vector<double> SatinColumn::short_stitch_inset() const {
    std::vector<double> values = get_multiple_float_param("short_stitch_inset", "15");
    // Turns percentages into fractions and caps them at one half: 15 becomes 0.15, while 80
    // becomes 0.5. The list keeps its length, one entry for each inset level.
    for (double& v : values) v = std::min(v / 100.0, 0.5);
    return values;
}

// The dereference here and in the accessors below relies on get_float_param returning a value
// whenever a default is passed. Where no default is passed, as in max_stitch_length_px, the result
// may be empty and is tested first.
double SatinColumn::short_stitch_distance() const { return *get_float_param("short_stitch_distance_mm", 0.25); }
// The floor keeps the spacing above zero. stitch_estimate divides by it, and
// compute_points_on_rails returns no pairs for a spacing that is not positive.
double SatinColumn::zigzag_spacing() const { return std::max(*get_float_param("zigzag_spacing_mm", 0.4), 0.01); }

// Stays in percent, so users divide by 100 themselves, as compensated_shape and stitch_estimate
// do. The random width accessors below differ: they return fractions.
SatinColumn::Pair SatinColumn::pull_compensation_percent() const {
    return pull_compensation_percent_.get([this] {
        return get_split_float_param("pull_compensation_percent", {0, 0});
    });
}
SatinColumn::Pair SatinColumn::pull_compensation_px() const {
    return pull_compensation_px_.get([this] { return get_split_mm_param_as_px("pull_compensation_mm", {0, 0}); });
}
SatinColumn::Pair SatinColumn::push_compensation_px() const {
    return push_compensation_px_.get([this] { return get_split_mm_param_as_px("push_compensation_mm", {0, 0}); });
}

std::string SatinColumn::reverse_rails() const { return get_param("reverse_rails", "automatic"); }
bool SatinColumn::swap_rails() const { return get_boolean_param("swap_satin_rails", false); }

double SatinColumn::running_stitch_length() const {
    return std::max(*get_float_param("running_stitch_length_mm", 2.5), 0.01);
}
double SatinColumn::running_stitch_tolerance() const {
    return std::max(*get_float_param("running_stitch_tolerance_mm", 0.2), 0.01);
}
double SatinColumn::running_stitch_position() const {
    // Kept within 0 to 100 so that the point stays between the rails; _get_center_line_stitches
    // splits the value into two shares that add up to the whole width.
    return std::clamp(*get_float_param("running_stitch_position", 50), 0.0, 100.0);
}
bool SatinColumn::start_at_nearest_point() const { return get_boolean_param("start_at_nearest_point", true); }
bool SatinColumn::end_at_nearest_point() const { return get_boolean_param("end_at_nearest_point", true); }

SatinColumn::Pair SatinColumn::random_width_increase() const {
    return random_width_increase_.get([this] {
        return divided(get_split_float_param("random_width_increase_percent", {0, 0}), 100.0);
    });
}
SatinColumn::Pair SatinColumn::random_width_decrease() const {
    return random_width_decrease_.get([this] {
        return divided(get_split_float_param("random_width_decrease_percent", {0, 0}), 100.0);
    });
}
double SatinColumn::random_zigzag_spacing() const {
    return std::max(*get_float_param("random_zigzag_spacing_percent", 0), 0.0) / 100.0;
}

std::string SatinColumn::split_method() const { return get_param("split_method", "default"); }

std::optional<double> SatinColumn::max_stitch_length_px() const {
    auto v = get_float_param("max_stitch_length_mm");
    // An empty result means that no maximum applies, and zero or a negative number counts as not
    // set. stitch_estimate then reckons one part for each stitch.
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

double SatinColumn::random_split_jitter() const {
    return std::clamp(*get_float_param("random_split_jitter_percent", 0), 0.0, 100.0) / 100.0;
}
bool SatinColumn::random_split_phase() const { return get_boolean_param("random_split_phase", false); }

std::optional<double> SatinColumn::min_random_split_length_px() const {
    const auto maximum = max_stitch_length_px();
    if (!maximum) return std::nullopt;
    const auto v = get_float_param("min_random_split_length_mm");
    // Held to the maximum stitch length at most. With a maximum of 5, a setting of 8 gives 5, a
    // setting of 3 gives 3, and no setting gives 5. Without a maximum there is no minimum either.
    return std::min(*maximum, v.value_or(*maximum));
}

double SatinColumn::split_staggers() const { return *get_float_param("split_staggers", 4); }

std::string SatinColumn::random_seed() const {
    // Without a seed of its own the satin uses its node id, so two otherwise equal satins with
    // different ids get different random stitches. A node without an id falls back to the empty
    // string.
    return random_seed_.get([this] {
        if (auto seed = get_param("random_seed")) return *seed;
        return node.id().value_or("");
    });
}

bool SatinColumn::contour_underlay() const { return get_boolean_param("contour_underlay", false); }
double SatinColumn::contour_underlay_stitch_length() const {
    return std::max(*get_float_param("contour_underlay_stitch_length_mm", 3), 0.01);
}
double SatinColumn::contour_underlay_stitch_tolerance() const {
    return std::max(*get_float_param("contour_underlay_stitch_tolerance_mm", 0.2), 0.01 * PIXELS_PER_MM);
}
SatinColumn::Pair SatinColumn::contour_underlay_inset_px() const {
    return contour_underlay_inset_px_.get([this] {
        return get_split_mm_param_as_px("contour_underlay_inset_mm", {0.4, 0.4});
    });
}
SatinColumn::Pair SatinColumn::contour_underlay_inset_percent() const {
    return contour_underlay_inset_percent_.get([this] {
        return get_split_float_param("contour_underlay_inset_percent", {0, 0});
    });
}

bool SatinColumn::center_walk_underlay() const { return get_boolean_param("center_walk_underlay", false); }
double SatinColumn::center_walk_underlay_stitch_length() const {
    return std::max(*get_float_param("center_walk_underlay_stitch_length_mm", 3), 0.01);
}
double SatinColumn::center_walk_underlay_stitch_tolerance() const {
    return std::max(*get_float_param("center_walk_underlay_stitch_tolerance_mm", 0.2), 0.01 * PIXELS_PER_MM);
}
long long SatinColumn::center_walk_underlay_repeats() const {
    // At least one pass, whatever number is stored; an unreadable value counts as two.
    return std::max(1LL, get_int_param("center_walk_underlay_repeats", 2).value_or(2));
}
double SatinColumn::center_walk_underlay_position() const {
    return std::clamp(*get_float_param("center_walk_underlay_position", 50), 0.0, 100.0);
}

bool SatinColumn::zigzag_underlay() const { return get_boolean_param("zigzag_underlay", false); }
double SatinColumn::zigzag_underlay_spacing() const {
    return std::max(*get_float_param("zigzag_underlay_spacing_mm", 3), 0.01);
}

SatinColumn::Pair SatinColumn::zigzag_underlay_inset_px() const {
    // Missing or unreadable: half of the contour underlay's inset.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks a missing value because zero is a valid inset. The test comes before the
    // conversion to pixels, and the contour inset is already in pixels, so it is only halved: a
    // contour inset of 0.4 mm gives 0.2 mm here.
    const Pair v = get_split_float_param("zigzag_underlay_inset_mm", {nan, nan});
    if (std::isnan(v.first)) return divided(contour_underlay_inset_px(), 2.0);
    return {v.first * PIXELS_PER_MM, v.second * PIXELS_PER_MM};
}

SatinColumn::Pair SatinColumn::zigzag_underlay_inset_percent() const {
    return zigzag_underlay_inset_percent_.get([this] {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        const Pair v = get_split_float_param("zigzag_underlay_inset_percent", {nan, nan});
        // The same fallback in percent: a contour inset of 10 and 20 percent gives 5 and 10 here.
        // No unit conversion is needed.
        if (std::isnan(v.first)) return divided(contour_underlay_inset_percent(), 2.0);
        return v;
    });
}

std::optional<double> SatinColumn::zigzag_underlay_max_stitch_length() const {
    // Zero or below splits nothing; a negative length would make the splitting meaningless.
    auto v = get_float_param("zigzag_underlay_max_stitch_length_mm");
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------
// Geometry: subpaths, rails and rungs

namespace {

Geometry line_of(const std::vector<Point>& points) { return Geometry::line_string(points); }

// The segment a-b scaled by `factor` about its midpoint.
std::vector<Point> scaled(Point a, Point b, double factor) {
    // Both ends move, so a factor of 1.1 makes a segment of length 10 reach 0.5 past either end.
    // Rungs made from points on the rails use this to cross the rails clearly instead of just
    // touching them.
    const Point mid = (a + b) * 0.5;
    return {mid + (a - mid) * factor, mid + (b - mid) * factor};
}

// With normalized set, distance is a fraction of the length from 0 to 1; otherwise it is a length
// in the line's own units.
Point point_at(const GeometryView& line, double distance, bool normalized) {
    return from_geometry_point(line.interpolate(distance, normalized));
}

}  // namespace

const EmbroideryElement::PointLists& SatinColumn::filtered_subpaths() const {
    return filtered_subpaths_.get([this] { return satin_subpaths(); });
}

// Finds which two subpaths are the rails, judging by how many others each one meets and, when that
// does not single out two, by length. The fallback lists the longest first, so the indices may not
// be in drawing order; rails() and reverse() sort them. With fewer than two subpaths the list is
// shorter than two, which users have to check.
const std::vector<std::size_t>& SatinColumn::rail_indices() const {
    return rail_indices_.get([this] {
        const PointLists& subpaths = filtered_subpaths();
        const std::size_t n = subpaths.size();
        std::vector<std::size_t> indices;
        if (n <= 2) {
            for (std::size_t i = 0; i < n; ++i) indices.push_back(i);
            return indices;
        }
        std::vector<Geometry> lines;
        lines.reserve(n);
        for (const auto& s : subpaths) lines.push_back(line_of(s));
        std::vector<double> lengths;
        for (const auto& l : lines) lengths.push_back(l.length());

        // How many other subpaths each one meets (touching counts). Meeting is symmetric, so
        // each pair is tested once, against the one of the two with more points, prepared
        // once: a rung is then tested against an indexed rail, not a rail walked per rung.
        geos::STRtree tree(lines);
        std::vector<std::size_t> counts(n, 0);
        std::vector<std::optional<geos::PreparedGeometry>> prepared(n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j : tree.query(lines[i])) {
                // Skips the subpath itself and pairs already tested from the other side; one hit
                // then counts for both members of the pair.
                if (j <= i) continue;
                const bool i_larger = lines[i].num_coordinates() >= lines[j].num_coordinates();
                const std::size_t larger = i_larger ? i : j, smaller = i_larger ? j : i;
                // The prepared geometry borrows the line, so lines must outlive it and stay
                // unchanged from here on.
                if (!prepared[larger]) prepared[larger].emplace(geos::PreparedGeometry::borrowing(lines[larger]));
                if (prepared[larger]->intersects(lines[smaller])) {
                    ++counts[i];
                    ++counts[j];
                }
            }
        }
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < n; ++i) {
            // With one rung, the rung meets two lines and a rail meets one. With three rungs, a
            // rail meets three and a rung two, so more than two marks a rail. With two rungs,
            // rails and rungs both meet two, so there are no candidates and length decides.
            const bool candidate = n == 3 ? counts[i] == 1 : counts[i] > 2;
            // A tiny subpath of 0.1 or shorter is no rail, however many lines it touches.
            if (candidate && lengths[i] > 0.1) candidates.push_back(i);
        }
        if (candidates.size() == 2) return candidates;

        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // The sort is stable, so subpaths of equal length keep their drawing order and the choice
        // does not vary between runs.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
        return std::vector<std::size_t>{order[0], order[1]};
    });
}

// Drawing order is restored first, so the first rail is the one drawn first. The swap follows, and
// later steps, including the choice to reverse the first or second rail, count in the swapped
// order. The points still run as drawn here; line_string_rails() applies the reversal.
const EmbroideryElement::PointLists& SatinColumn::rails() const {
    return rails_.get([this] {
        std::vector<std::size_t> indices = rail_indices();
        std::sort(indices.begin(), indices.end());
        PointLists out;
        for (std::size_t i : indices) out.push_back(filtered_subpaths()[i]);
        if (out.size() == 2 && swap_rails()) std::swap(out[0], out[1]);
        return out;
    });
}

const EmbroideryElement::PointLists& SatinColumn::rungs() const {
    return rungs_.get([this] {
        const PointLists& subpaths = filtered_subpaths();
        // Two subpaths are both rails and leave nothing to serve as a rung, so rungs are made from
        // the rails' nodes. In the other cases the subpaths that are not rails are returned in
        // drawing order, which gives an empty list for a single subpath.
        if (subpaths.size() == 2) return _synthesize_rungs();
        const auto& indices = rail_indices();
        PointLists out;
        for (std::size_t i = 0; i < subpaths.size(); ++i)
            if (std::find(indices.begin(), indices.end(), i) == indices.end()) out.push_back(subpaths[i]);
        return out;
    });
}

// Joins the nodes of the two rails by their position in the list, after turning the rails to a
// common direction. The path is parsed anew because the pairing needs the drawn nodes without
// their control points. Paths that do not give exactly two usable node lists get no rungs.
EmbroideryElement::PointLists SatinColumn::_synthesize_rungs() const {
    std::vector<std::vector<Point>> node_lists;
    for (const auto& subpath : parse_path()) {
        std::vector<Point> nodes = strip_control_points(subpath);
        // At least two nodes are required because the trimming below drops the first and the last
        // one.
        if (nodes.size() > 1) node_lists.push_back(std::move(nodes));
    }
    if (node_lists.size() != 2) return {};
    const bool equal_counts = node_lists[0].size() == node_lists[1].size();
    const auto [reverse0, reverse1] = _get_rails_to_reverse();
    const bool flags[2] = {reverse0, reverse1};
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<Point>& nodes = node_lists[k];
        if (flags[k]) std::reverse(nodes.begin(), nodes.end());
        if (nodes.size() > 2 || !equal_counts) {
            // The end nodes mark the column's ends, where a rung would cut nothing off. Rails of 4
            // and 5 nodes keep 2 and 3 inner ones and give 2 rungs; the surplus node is ignored. A
            // rail of two nodes beside a longer one keeps none, so no rung is made.
            nodes = std::vector<Point>(nodes.begin() + 1, nodes.end() - 1);
        } else {
            // Two straight rails of two nodes: one rung just after their start.
            const Point a = nodes.front(), b = nodes.back();
            nodes = {a + (b - a).unit() * 0.2};
        }
    }
    PointLists out;
    const std::size_t count = std::min(node_lists[0].size(), node_lists[1].size());
    for (std::size_t i = 0; i < count; ++i) out.push_back(scaled(node_lists[0][i], node_lists[1][i], 1.1));
    return out;
}

// Tells which rails must be turned so that both run the same way, in the order of rails(). An
// explicit choice wins. The automatic mode leaves the first rail alone and at most turns the
// second, so the first rail sets the direction of sewing. Anything but two rails gives no
// reversal.
std::pair<bool, bool> SatinColumn::_get_rails_to_reverse() const {
    return rails_to_reverse_.get([this]() -> std::pair<bool, bool> {
        const std::string choice = reverse_rails();
        if (choice == "first") return {true, false};
        if (choice == "second") return {false, true};
        if (choice == "both") return {true, true};
        if (choice != "automatic" || rails().size() != 2) return {false, false};
        // Rails that pair better with one of them reversed run opposite ways.
        const Geometry rail0 = line_of(rails()[0]), rail1 = line_of(rails()[1]);
        double same = 0, opposite = 0;
        // Sums the gaps at ten matching points, once with both rails read forwards and once with
        // the second read backwards. For parallel rails 100 long and 10 apart that run opposite
        // ways, the backward sum is 10 times 10, or 100, and the forward sum is larger, so the
        // second is turned. A tie turns nothing.
        for (int k = 0; k < 10; ++k) {
            const double f = k / 10.0;
            const Point p = point_at(rail0, f, true);
            same += p.distance(point_at(rail1, f, true));
            opposite += p.distance(point_at(rail1, 1.0 - f, true));
        }
        if (same > opposite) return {false, true};
        return {false, false};
    });
}

// Gives the rails as lines in sewing direction, with coordinates rounded to a fine grid. It is all
// or nothing: if one rail collapses to something other than a line, the whole list is empty. The
// validation and the section code read an empty list as a satin that cannot be sewn.
const std::vector<Geometry>& SatinColumn::line_string_rails() const {
    return line_string_rails_.get([this] {
        const auto [reverse0, reverse1] = _get_rails_to_reverse();
        const bool flags[2] = {reverse0, reverse1};
        std::vector<Geometry> lines;
        for (std::size_t k = 0; k < rails().size(); ++k) {
            Geometry line = line_of(rails()[k]).set_precision(0.00001);
            if (line.is_empty() || line.type() != GeomType::LineString) return std::vector<Geometry>{};
            if (k < 2 && flags[k]) line = reverse_line_string(line);
            lines.push_back(std::move(line));
        }
        return lines;
    });
}

const std::vector<Geometry>& SatinColumn::line_string_rungs() const {
    return line_string_rungs_.get([this] {
        std::vector<Geometry> lines;
        for (const auto& rung : rungs()) lines.push_back(line_of(rung));
        return lines;
    });
}

// Two open lines and not an area. The result has no lines when the rails are unusable.
Geometry SatinColumn::shape() const {
    std::vector<Geometry> lines;
    for (const auto& l : line_string_rails()) lines.push_back(l.clone());
    return Geometry::multi_line_string(std::move(lines));
}

std::optional<Point> SatinColumn::first_stitch() const {
    // Starting at the nearest point depends on the element before, so no first stitch is known.
    if (start_at_nearest_point() || line_string_rails().empty()) return std::nullopt;
    return line_string_rails().front().first_coord();
}

std::optional<ElementPaint> SatinColumn::color() const { return stroke_color(); }

// ---------------------------------------------------------------------------
// Geometry: push compensation and sections

Geometry SatinColumn::_extend_line(const GeometryView& line, double value, bool at_end) {
    std::vector<Point> points = line.coords();
    if (points.size() < 2) return line.clone();
    if (at_end) std::reverse(points.begin(), points.end());
    const Point p0 = points[0], p1 = points[1];
    const double length = p0.distance(p1);
    if (length == 0) return line.clone();  // no direction to extend in
    // With a first segment of 10 and a value of -2 the factor is 1.2, which puts the new point 2
    // beyond the old start. It is inserted in front, so the old start stays as a bend-free point
    // on the line.
    const double factor = (length - value) / length;
    points.insert(points.begin(), p1 + (p0 - p1) * factor);
    if (at_end) std::reverse(points.begin(), points.end());
    return Geometry::line_string(points);
}

// Positive values shorten an end and negative ones lengthen it. Extensions are made first and
// their values set to zero, so that the later cut measures the line at its new length and does not
// take the extension away again.
Geometry SatinColumn::_apply_push_comp(const GeometryView& line_in, double start, double end) {
    Geometry line = line_in.clone();
    if (start < 0) {
        line = _extend_line(line, start, false);
        start = 0;
    }
    if (end < 0) {
        line = _extend_line(line, end, true);
        end = 0;
    }
    if (start == 0 && end == 0) return line;
    // A tiny amount replaces zero, which puts the far bound of the substring just inside the line
    // when only the start is shortened.
    if (end == 0) end = 0.00000001;
    const double length = line.length();
    // A column is never shortened to less than half a pixel.
    if (start + end >= length - 0.5) return line;
    return line.substring(start, length - end);
}

std::vector<Point> SatinColumn::_apply_push_comp_on_point_list(const std::vector<Point>& points, double start,
                                                               double end) {
    // A line needs two points, so shorter lists are handed back before one is built.
    if (points.size() < 2) return points;
    return _apply_push_comp(Geometry::line_string(points), start, end).coords();
}

std::vector<Geometry> SatinColumn::_get_compensated_line_string_rails(double start, double end) const {
    std::vector<Geometry> out;
    for (const auto& rail : line_string_rails()) out.push_back(_apply_push_comp(rail, start, end));
    return out;
}

// Cuts both rails at the same rungs, so that piece i of one rail lies opposite piece i of the
// other. Three usable rungs give three cut distances on either rail and up to four sections.
// Distances are measured on the compensated rails, since these are the lines that get cut. Without
// exactly two rails there are no sections.
const std::vector<SatinSection>& SatinColumn::flattened_sections() const {
    return flattened_sections_.get([this] {
        std::vector<SatinSection> sections;
        if (line_string_rails().size() != 2) return sections;
        const auto [start, end] = push_compensation_px();
        std::vector<Geometry> rails = _get_compensated_line_string_rails(start, end);
        std::vector<Geometry> parts;
        for (const auto& r : rails) parts.push_back(r.clone());
        const Geometry both = Geometry::multi_line_string(std::move(parts));

        const IndexedLine indexed[2] = {IndexedLine(rails[0].coords()), IndexedLine(rails[1].coords())};
        std::vector<double> distances[2];
        std::vector<std::size_t> near[2];
        for (const auto& rung : line_string_rungs()) {
            // A straight rung that crosses both rails meets them only in the segments whose
            // boxes meet its own: asking those alone gives the same crossings and the same
            // first crossing, without a walk over both whole rails per rung.
            if (rung.num_coordinates() == 2) {
                const std::vector<Point> ends = rung.coords();
                const toolkit::Box box(ends[0].x, ends[0].y, ends[1].x, ends[1].y);
                indexed[0].segments_meeting(box, near[0]);
                indexed[1].segments_meeting(box, near[1]);
                if (!near[0].empty() && !near[1].empty()) {
                    Geometry local[2] = {indexed[0].segments_geometry(near[0]), indexed[1].segments_geometry(near[1])};
                    std::array<Point, 2> nearest[2] = {rung.nearest_points(local[0]), rung.nearest_points(local[1])};
                    // Equal nearest points mean that the rung really touches the rail. If it
                    // misses one of them in this local search, the general code below handles it
                    // with the whole rails.
                    if (nearest[0][0] == nearest[0][1] && nearest[1][0] == nearest[1][1]) {
                        std::vector<Geometry> parts;
                        for (const auto& l : local)
                            for (const auto& part : l.parts()) parts.push_back(part.clone());
                        Geometry hits = rung.intersection(Geometry::multi_line_string(std::move(parts)));
                        // A rung with more than two crossings does not say which points belong
                        // together. It is skipped for both rails at once, which keeps the two
                        // distance lists equally long.
                        if (hits.type() == GeomType::MultiPoint && hits.num_geometries() > 2) continue;
                        for (std::size_t k = 0; k < 2; ++k) distances[k].push_back(indexed[k].project(nearest[k][1]));
                        continue;
                    }
                }
            }
            Geometry hits = rung.intersection(both);
            if (hits.type() == GeomType::MultiPoint && hits.num_geometries() > 2) continue;
            for (std::size_t k = 0; k < 2; ++k) {
                // A rung that stops short of a rail still divides the column: the point of the
                // rail nearest to it serves as the cut.
                const Point on_rail = rung.nearest_points(rails[k])[1];
                distances[k].push_back(indexed[k].project(on_rail));
            }
        }
        std::vector<OptGeometry> pieces[2] = {cut_multiple(rails[0], distances[0]),
                                              cut_multiple(rails[1], distances[1])};
        const std::size_t count = std::min(pieces[0].size(), pieces[1].size());
        for (std::size_t i = 0; i < count; ++i) {
            // A section needs a piece from both rails, so a missing piece on one side drops its
            // partner on the other.
            if (!pieces[0][i] || !pieces[1][i]) continue;
            sections.emplace_back(pieces[0][i]->coords(), pieces[1][i]->coords());
        }
        return sections;
    });
}

// ---------------------------------------------------------------------------
// Needle pairs

namespace {

// Points at fractions of a polyline's length, in logarithmic time, so that plotting stays
// linear in the length of the column.
class PolylineWalker {
public:
    // along_ holds the distance from the start to each point, so it rises or stays level and can
    // be searched by halving. The walker refers to the caller's points without copying them, so
    // they must outlive it. The point getters need at least one point.
    explicit PolylineWalker(const std::vector<Point>& points) : points_(points) {
        along_.reserve(points.size());
        double total = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0) total += points[i - 1].distance(points[i]);
            along_.push_back(total);
        }
    }

    double length() const { return along_.empty() ? 0.0 : along_.back(); }
    Point front() const { return points_.front(); }
    Point back() const { return points_.back(); }

    Point at_fraction(double fraction) const {
        const double d = std::clamp(fraction, 0.0, 1.0) * length();
        // Finds the first point beyond d; the answer lies on the segment that ends there. With
        // distances 0, 3 and 7 and a fraction of 0.5, d is 3.5, i is 2 and t is 0.5 / 4 = 0.125.
        // At the full length nothing lies beyond, so the last point is returned.
        auto it = std::upper_bound(along_.begin(), along_.end(), d);
        if (it == along_.end()) return points_.back();
        const auto i = static_cast<std::size_t>(it - along_.begin());
        if (i == 0) return points_.front();
        const double span = along_[i] - along_[i - 1];
        const double t = span > 0 ? (d - along_[i - 1]) / span : 0.0;
        return points_[i - 1] + (points_[i] - points_[i - 1]) * t;
    }

private:
    const std::vector<Point>& points_;
    std::vector<double> along_;
};

// How far the candidate stitch p0-p1 lies from the previous stitch q0-q1, measured across
// the previous stitch.
double stitch_distance(const PointPair& p, const PointPair& q) {
    const Point along = q.second - q.first;
    // A previous stitch this short has no usable direction, so the distance from its first point
    // to the candidate segment is taken instead.
    if (along.length() < 0.01) return point_segment_distance(q.first, p.first, p.second);
    const Point n = along.unit().rotate_left();
    // The larger of the two ends counts, so spacing is kept on the outer side of a curve. From a
    // stitch (0, 0) to (0, 10), a candidate (1, 0) to (3, 10) is 1 away at one end and 3 at the
    // other, which gives 3.
    return std::max(std::abs((p.first - q.first) * n), std::abs((p.second - q.second) * n));
}

}  // namespace

SatinProcessor::SatinProcessor(const SatinColumn& satin, std::pair<double, double> offset_px,
                               std::pair<double, double> offset_proportional, bool use_random)
    : offset_px_(offset_px), offset_proportional_(offset_proportional), use_random_(use_random) {
    if (use_random_) {
        // The text added to the seed keeps these numbers apart from those drawn for other purposes
        // with the same seed.
        seed_ = join_args(satin.random_seed(), "satin-points");
        width_increase_ = satin.random_width_increase();
        width_decrease_ = satin.random_width_decrease();
        zigzag_spacing_ = satin.random_zigzag_spacing();
    }
}

// Every draw moves the counter on, so a result depends on how many draws came before it. The same
// seed and the same order of calls repeat the same column; an added, removed or reordered call
// changes the random values after it.
std::array<double, 8> SatinProcessor::draw() { return uniform_floats(seed_, counter_++); }

PointPair SatinProcessor::process_points(Point p0, Point p1) {
    if (!use_random_) return offset_points(p0, p1, offset_px_, offset_proportional_);
    const auto r = draw();
    // Maps the random number from the largest decrease to the largest increase, separately for
    // either side. With a decrease of 0.1, an increase of 0.2 and no other offset, 0 gives -0.1,
    // 0.5 gives 0.05 and 1 gives 0.2.
    const std::pair<double, double> proportional = {offset_proportional_.first - width_decrease_.first +
                                                        r[0] * (width_increase_.first + width_decrease_.first),
                                                    offset_proportional_.second - width_decrease_.second +
                                                        r[1] * (width_increase_.second + width_decrease_.second)};
    return offset_points(p0, p1, offset_px_, proportional);
}

double SatinProcessor::get_stitch_spacing_multiple() {
    if (!use_random_) return 1.0;
    const auto r = draw();
    // A setting of 0.3 spreads the multiple from 0.7 to 1.3. The floor keeps it positive for large
    // settings, since the plotting divides by the spacing scaled with it.
    return std::max(1.0 + (r[0] - 0.5) * 2.0 * zigzag_spacing_, 0.01);
}

// Remembers the pairs by their full set of arguments and hands out copies. An argument added here
// that affects the result must also go into the key, or calls that differ in it would share one
// result.
std::vector<PointPair> SatinColumn::plot_points_on_rails(double spacing, Pair offset_px, Pair offset_proportional,
                                                         bool use_random) const {
    const PlotKey key{spacing,
                      offset_px.first,
                      offset_px.second,
                      offset_proportional.first,
                      offset_proportional.second,
                      use_random};
    {
        std::lock_guard lock(plot_mutex_);
        if (auto it = plots_.find(key); it != plots_.end()) return it->second;
    }
    // Computed without holding the lock, so other threads are not held up. Two of them may work
    // out the same key at once; try_emplace then keeps the entry stored first.
    std::vector<PointPair> pairs = compute_points_on_rails(spacing, offset_px, offset_proportional, use_random);
    std::lock_guard lock(plot_mutex_);
    plots_.try_emplace(key, pairs);
    return pairs;
}

// Walks both rails of a section together, by the same fraction of their lengths, and adds a pair
// whenever the column has advanced by about one spacing. The position runs from 0 to 1 in a
// section, and move is the next advance as a fraction. Offsets and random widths touch only the
// stored pairs; spacing is measured between the raw points on the rails.
std::vector<PointPair> SatinColumn::compute_points_on_rails(double spacing, Pair offset_px, Pair offset_proportional,
                                                            bool use_random) const {
    std::vector<PointPair> pairs;
    // A spacing of nothing (or not a number) would never move along the rails.
    if (!(spacing > 0) || !std::isfinite(spacing)) return pairs;
    SatinProcessor processor(*this, offset_px, offset_proportional, use_random);
    const auto& sections = flattened_sections();
    auto add = [&](const PointPair& raw) { pairs.push_back(processor.process_points(raw.first, raw.second)); };

    PointPair previous;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        check_stop_flag();
        const PolylineWalker line0(sections[s].first), line1(sections[s].second);
        const PointPair section_start{line0.front(), line1.front()};
        if (s == 0) {
            previous = section_start;
            add(previous);
        }
        // One spacing as a fraction of the longer rail: a spacing of 2 on a length of 100 gives
        // 0.02. The lower bound of 0.01 avoids a division by zero in a section without length.
        const double step = spacing / std::max({line0.length(), line1.length(), 0.01});
        double multiple = processor.get_stitch_spacing_multiple();
        double current_spacing = spacing * multiple;
        // A new section continues the rhythm of the one before.
        const double gap = stitch_distance(section_start, previous);
        // With a spacing of 2 and the last pair 0.5 before this section, a quarter of the distance
        // is already covered and the first move is 0.75 of a step. A gap of a full spacing or more
        // gives a move of zero, so a pair is set right at the section's start.
        double move = (1.0 - std::min(gap / spacing, 1.0)) * step * multiple;
        double position = 0;
        int tries = 0;
        while (position + move <= 1.0) {
            ++tries;
            const double at = position + move;
            const PointPair candidate{line0.at_fraction(at), line1.at_fraction(at)};
            // The step assumes straight, parallel rails, so the real distance is measured and the
            // move corrected when it is off by more than 5 percent. With a wanted spacing of 2 and
            // a measured 3, the move shrinks to two thirds. After two corrections the third
            // candidate is taken as it is, which guarantees progress.
            if (tries <= 2) {
                const double d = stitch_distance(candidate, previous);
                // A candidate almost on top of the last pair is not corrected, because dividing by
                // its tiny distance would make the move enormous.
                if (d > 0.01 && std::abs(current_spacing - d) / current_spacing > 0.05) {
                    move = move * current_spacing / d;
                    // The first correction may not pass the section's end, so the end itself is
                    // tried once. If the second one passes it, the loop stops and the next section
                    // makes up the remaining distance.
                    if (tries == 1) move = std::min(move, 1.0 - position);
                    continue;
                }
            }
            position += move;
            multiple = processor.get_stitch_spacing_multiple();
            move = step * multiple;
            current_spacing = spacing * multiple;
            // Holds the raw points and not the offset ones, so pull compensation and random width
            // do not disturb the spacing.
            previous = candidate;
            add(candidate);
            tries = 0;
        }
    }
    // Having pairs implies having sections, so back() is valid here. The column's end gets a pair
    // of its own unless the last one is already within 0.1 mm.
    if (!pairs.empty()) {
        const PointPair end{sections.back().first.back(), sections.back().second.back()};
        if (stitch_distance(end, previous) > 0.1 * PIXELS_PER_MM) add(end);
    }
    return pairs;
}

const Geometry& SatinColumn::center_line() const {
    return center_line_.get([this] {
        std::vector<Point> points;
        // An inset of half the width from both sides brings the two points of a pair together in
        // the middle, so either one of them describes the centre.
        for (const auto& pair : plot_points_on_rails(zigzag_spacing(), {0, 0}, {-0.5, -0.5}))
            points.push_back(pair.first);
        if (points.empty()) return Geometry::empty(GeomType::LineString);
        // A line string needs two points, so a single one is doubled.
        if (points.size() == 1) points.push_back(points.front());
        return Geometry::line_string(points);
    });
}

// Runs a line along the column at a given percentage between the rails. The two insets add up to
// the full width, so both points of a pair meet: a position of 30 moves the first by 0.3 and the
// second by 0.7. The pairs are plotted as closely as the tolerance, and the dense line is then
// divided into running stitches.
std::vector<Point> SatinColumn::_get_center_line_stitches(double position, std::optional<double> stitch_length) const {
    const auto pairs =
        plot_points_on_rails(running_stitch_tolerance(), {0, 0}, {-position / 100.0, -(100.0 - position) / 100.0});
    std::vector<Point> points;
    points.reserve(pairs.size());
    for (const auto& pair : pairs) points.push_back(pair.first);
    if (points.empty()) return points;
    std::vector<Point> stitches =
        even_running_stitch(points, {stitch_length.value_or(running_stitch_length())}, running_stitch_tolerance());
    if (stitches.size() == 1) stitches.push_back(stitches.front());
    return stitches;
}

// The centre line in the form of running stitches. start_point() picks its nearest point from this
// line, and end_point() compares with its last point. It is empty when no pairs could be plotted.
const Geometry& SatinColumn::offset_center_line() const {
    return offset_center_line_.get([this] {
        std::vector<Point> stitches = _get_center_line_stitches(running_stitch_position(), running_stitch_length());
        if (stitches.size() < 2) return Geometry::empty(GeomType::LineString);
        return Geometry::line_string(stitches);
    });
}

// The outer edges with pull compensation and random width included, as two open lines. Because
// they enclose no area, a distance or nearest point found on them refers to an edge, even for a
// point inside the column.
const Geometry& SatinColumn::compensated_shape() const {
    return compensated_shape_.get([this] {
        const auto pairs = plot_points_on_rails(zigzag_spacing(), pull_compensation_px(),
                                                divided(pull_compensation_percent(), 100.0), true);
        if (pairs.empty()) return Geometry::empty(GeomType::MultiLineString);
        std::vector<Point> side0, side1;
        for (const auto& pair : pairs) {
            side0.push_back(pair.first);
            side1.push_back(pair.second);
        }
        if (pairs.size() == 1) {
            side0.push_back(side0.front());
            side1.push_back(side1.front());
        }
        std::vector<Geometry> lines;
        lines.push_back(Geometry::line_string(side0));
        lines.push_back(Geometry::line_string(side1));
        return Geometry::multi_line_string(std::move(lines));
    });
}

// Finds the needle pair at which to cut, either at a fraction of the column or nearest to a point.
// The result comes from the plotted pairs, so a cut falls where two needle points lie opposite
// each other. Without pairs there is nothing to cut.
std::optional<PointPair> SatinColumn::find_cut_points(const SplitPoint& split_point) const {
    const auto pairs = plot_points_on_rails(zigzag_spacing());
    if (pairs.empty()) return std::nullopt;
    // The pairs laid out as one list p0, q0, p1, q1, ...
    const std::size_t size = pairs.size() * 2;
    auto entry = [&](std::size_t i) { return i % 2 == 0 ? pairs[i / 2].first : pairs[i / 2].second; };
    std::size_t index = 0;
    if (const double* fraction = std::get_if<double>(&split_point)) {
        // Halves to the even index, as the default rounding mode does; past either end the
        // nearest end pair.
        const double at = std::nearbyint(static_cast<double>(size) * *fraction);
        // The negated comparison sends NaN to the first entry along with zero and negative values.
        index = !(at > 0) ? 0 : at >= static_cast<double>(size) ? size - 1 : static_cast<std::size_t>(at);
    } else {
        const Point target = std::get<Point>(split_point);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < size; ++i) {
            const double d = entry(i).distance(target);
            if (d < best) {
                best = d;
                index = i;
            }
        }
    }
    // Completes the pair around the entry found. With 10 pairs the list has 20 entries; a fraction
    // of 0.25 gives index 5, which is odd, so entries 4 and 5 are returned.
    if (index % 2 == 0) return PointPair{entry(index), entry(index + 1)};
    return PointPair{entry(index - 1), entry(index)};
}

// ---------------------------------------------------------------------------
// Editing

std::shared_ptr<SatinColumn> SatinColumn::_coordinates_to_satin(const PointLists& point_lists) const {
    host::Node copy = node.copy(true);
    copy.set("d", point_lists_to_csp(point_lists).to_path().to_string());
    // The new coordinates already include the transform; left on the copy, it would be applied a
    // second time.
    if (copy.has("transform")) copy.remove_attribute("transform");
    return std::make_shared<SatinColumn>(copy);
}

std::shared_ptr<SatinColumn> SatinColumn::_path_list_to_satins(const std::optional<SatinPathList>& path_list) const {
    if (!path_list) return nullptr;
    PointLists coordinates = line_strings_to_coordinate_lists(std::span<const Geometry>(*path_list));
    // Returns a null pointer both for an absent list and for one that holds no points, so callers
    // of split() must check each half.
    std::erase_if(coordinates, [](const std::vector<Point>& c) { return c.empty(); });
    if (coordinates.empty()) return nullptr;
    return _coordinates_to_satin(coordinates);
}

// Cuts the rails as drawn and then matches the pieces that lie opposite each other. A part is left
// empty when one of its pieces is missing or shorter than one zigzag spacing; the other part may
// still be usable.
std::array<std::optional<SatinPathList>, 2> SatinColumn::_cut_rails(const PointPair& cut_points) const {
    std::array<std::optional<SatinPathList>, 2> out;
    if (rails().size() != 2) return out;
    std::array<OptGeometry, 2> before, after;
    const Point points[2] = {cut_points.first, cut_points.second};
    for (std::size_t k = 0; k < 2; ++k) {
        Geometry rail = line_of(rails()[k]);
        auto [b, a] = cut(rail, rail.project(points[k]));
        before[k] = std::move(b);
        after[k] = std::move(a);
    }
    const auto [reverse0, reverse1] = _get_rails_to_reverse();
    std::array<std::array<OptGeometry, 2>, 2> lists;
    // Rails with the same reversal run the same way, so the two leading pieces belong together. If
    // they run opposite ways, the leading piece of the first rail lies beside the trailing piece
    // of the second.
    if (reverse0 == reverse1) {
        lists = {{{std::move(before[0]), std::move(before[1])}, {std::move(after[0]), std::move(after[1])}}};
    } else {
        lists = {{{std::move(before[0]), std::move(after[1])}, {std::move(after[0]), std::move(before[1])}}};
    }
    // The part at which sewing starts comes first.
    if (reverse0) std::swap(lists[0], lists[1]);
    const double shortest = zigzag_spacing();
    for (std::size_t i = 0; i < 2; ++i) {
        auto& [piece0, piece1] = lists[i];
        if (!piece0 || !piece1 || piece0->length() < shortest || piece1->length() < shortest) continue;
        SatinPathList list;
        list.push_back(std::move(*piece0));
        list.push_back(std::move(*piece1));
        out[i] = std::move(list);
    }
    return out;
}

void SatinColumn::_assign_rungs_to_split_rails(std::array<std::optional<SatinPathList>, 2>& split_rails) const {
    // The rails prepared once, so that each rung is tested against their index.
    std::array<std::optional<std::array<geos::PreparedGeometry, 2>>, 2> prepared;
    for (std::size_t i = 0; i < 2; ++i) {
        if (split_rails[i])
            prepared[i].emplace(
                std::array<geos::PreparedGeometry, 2>{geos::PreparedGeometry::borrowing((*split_rails[i])[0]),
                                                      geos::PreparedGeometry::borrowing((*split_rails[i])[1])});
    }
    for (const auto& rung : line_string_rungs()) {
        for (std::size_t i = 0; i < 2; ++i) {
            // A rung goes to a part only if it crosses both of that part's rails. A slanted rung
            // over the cut may therefore belong to neither part, which is why
            // _add_rungs_if_necessary has to run afterwards.
            if (prepared[i] && (*prepared[i])[0].intersects(rung) && (*prepared[i])[1].intersects(rung))
                split_rails[i]->push_back(rung.clone());
        }
    }
}

// Appends a rung between matching positions on the two rails, which must be the first two entries
// of the list.
void SatinColumn::_add_rung(SatinPathList& path_list, double position, bool normalized) const {
    if (path_list.size() < 2) return;
    const auto [reverse0, reverse1] = _get_rails_to_reverse();
    // Negative positions count from the end.
    auto at = [normalized](const GeometryView& line, double pos) {
        const double length = normalized ? 1.0 : line.length();
        return point_at(line, pos < 0 ? length + pos : pos, normalized);
    };
    const Point start = at(path_list[0], position);
    // Rails that run opposite ways need mirrored positions. On rails 100 long, 0.3 on the first
    // goes with -0.3 on the second, which is 99.7 from its start.
    const Point end = at(path_list[1], reverse0 == reverse1 ? position : -position);
    std::vector<Point> rung = scaled(start, end, 1.1);
    // On a narrow column the usual lengthening adds very little. A gap of 3 first becomes 3.3,
    // which is below 5, and is then tripled to 9.9.
    if (rung[0].distance(rung[1]) < 5.0) rung = scaled(rung[0], rung[1], 3.0);
    path_list.push_back(Geometry::line_string(rung));
}

void SatinColumn::_add_rungs_if_necessary(std::array<std::optional<SatinPathList>, 2>& path_lists) const {
    for (auto& list : path_lists) {
        if (!list) continue;
        const std::size_t n = list->size();
        // Keeps the rail detection unambiguous: no part is left with none or two rungs.
        if (n == 2 || n == 4) _add_rung(*list, 0.3, false);
        if (n == 2) {
            _add_rung(*list, 0.5, true);
            _add_rung(*list, -0.3, false);
        }
    }
}

// Cut points given by the caller take precedence over the split point. The order of the steps
// matters: cutting creates the rails of both parts, the drawn rungs are then shared out, and
// missing ones are filled in last. Either result may be null, and both are when there is nowhere
// to cut.
std::array<std::shared_ptr<SatinColumn>, 2> SatinColumn::split(const SplitPoint& split_point,
                                                               const std::optional<PointPair>& cut_points) const {
    const std::optional<PointPair> points = cut_points ? cut_points : find_cut_points(split_point);
    if (!points) return {nullptr, nullptr};
    auto lists = _cut_rails(*points);
    _assign_rungs_to_split_rails(lists);
    _add_rungs_if_necessary(lists);
    return {_path_list_to_satins(lists[0]), _path_list_to_satins(lists[1])};
}

std::shared_ptr<SatinColumn> SatinColumn::reverse() const {
    // The rails as drawn (in subpath order): swap_satin_rails travels with the copy and
    // exchanges them again there.
    std::vector<std::size_t> indices = rail_indices();
    std::sort(indices.begin(), indices.end());
    // Without two rails there is nothing to turn, so the result is a plain copy with the transform
    // applied.
    if (indices.size() != 2) return apply_transform();
    std::vector<Point> rail0 = filtered_subpaths()[indices[0]], rail1 = filtered_subpaths()[indices[1]];
    std::reverse(rail0.begin(), rail0.end());
    std::reverse(rail1.begin(), rail1.end());
    // Rungs cross the column, so their own direction can stay. For a path of two subpaths these
    // are the ones made from the rails' nodes, and the copy then carries them as drawn subpaths.
    if (!rungs().empty()) {
        PointLists lists{std::move(rail0), std::move(rail1)};
        lists.insert(lists.end(), rungs().begin(), rungs().end());
        return _coordinates_to_satin(lists);
    }
    SatinPathList list;
    list.push_back(Geometry::line_string(rail1));
    list.push_back(Geometry::line_string(rail0));
    const Point a = point_at(list[0], 0.2, false), b = point_at(list[1], 0.2, false);
    // With no rungs to carry over, one is laid between points 0.2 from the new starts, lengthened
    // so that it crosses both rails.
    list.push_back(Geometry::line_string(scaled(a, b, 1.1)));
    return _path_list_to_satins(std::move(list));
}

std::shared_ptr<SatinColumn> SatinColumn::flip() const {
    PointLists subpaths = filtered_subpaths();
    const auto& indices = rail_indices();
    // The rails exchange their places in the list while the rungs keep theirs. The direction of
    // the points does not change, so the sides swap and the column still runs the same way.
    if (subpaths.size() > 1 && indices.size() == 2) std::swap(subpaths[indices[0]], subpaths[indices[1]]);
    return _coordinates_to_satin(subpaths);
}

std::shared_ptr<SatinColumn> SatinColumn::apply_transform() const { return _coordinates_to_satin(filtered_subpaths()); }

EmbroideryElement::PointLists SatinColumn::_get_filtered_rungs(const PointLists& rails, const PointLists& rungs) {
    std::vector<Geometry> lines;
    for (const auto& rail : rails)
        if (rail.size() >= 2) lines.push_back(line_of(rail));
    const Geometry both = Geometry::multi_line_string(std::move(lines));
    PointLists out;
    for (const auto& rung : rungs) {
        if (rung.size() < 2) continue;
        Geometry hits = line_of(rung).intersection(both);
        // Keeps a rung only if it meets the rails in exactly two separate points. A single hit is
        // a plain point and not a multipoint, so a rung that reaches one rail is dropped.
        if (hits.type() == GeomType::MultiPoint && hits.num_geometries() == 2) out.push_back(rung);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Stitching: the colour, where it starts and ends (satin_stitching.cpp sews it)

ThreadColor SatinColumn::thread_color() const {
    const auto paint = color();
    return paint ? paint->thread_color() : ThreadColor();
}

std::optional<Point> SatinColumn::_get_command_point(std::string_view command) const {
    if (auto c = get_command(command)) return c->target_point;
    return std::nullopt;
}

// A starting command fixes the start, so the element before has no influence then. This has to
// agree with the order of the tests in start_point(); uses_next_element() mirrors it for
// end_point().
bool SatinColumn::uses_previous_stitch() const { return start_at_nearest_point() && !has_command("starting_point"); }

bool SatinColumn::uses_next_element() const { return end_at_nearest_point() && !has_command("ending_point"); }

double SatinColumn::min_stitch_len() const {
    return min_stitch_len_.get([this] {
        // The element's own value wins and is returned without conversion; the document's value is
        // in millimetres and is converted. An own value of zero counts as not set.
        if (auto own = min_stitch_length(); own && *own != 0) return *own;
        auto value = get_korvanell_metadata()["min_stitch_len_mm"];
        const double mm = value && value->is_number() ? value->template get<double>() : 0.1;
        return mm * PIXELS_PER_MM;
    });
}

double SatinColumn::min_jump_stitch_len() const {
    if (auto own = min_jump_stitch_length(); own && *own != 0) return *own;
    auto value = get_korvanell_metadata()["collapse_len_mm"];
    const double mm = value && value->is_number() ? value->template get<double>() : 3.0;
    return mm * PIXELS_PER_MM;
}

// A command decides first. Otherwise the start is the point of the running line nearest to the
// last stitch, or an edge point when that saves a jump. Without a previous stitch, or with the
// nearest-point option off, the result is empty.
std::optional<Point> SatinColumn::start_point(const StitchGroup* last_stitch_group) const {
    if (auto point = _get_command_point("starting_point")) return point;
    if (!start_at_nearest_point() || !last_stitch_group || last_stitch_group->stitches.empty()) return std::nullopt;
    const Stitch& last = last_stitch_group->stitches.back();
    const Geometry p = Geometry::point(last.x, last.y);
    const Geometry& center = offset_center_line();
    if (center.is_empty()) return std::nullopt;
    Point s = center.nearest_points(p)[0];
    const double jump = min_jump_stitch_len();
    const Geometry& edges = compensated_shape();
    // The previous element ended at the satin's edge: start there, so no jump is needed.
    if (s.distance(Point(last.x, last.y)) > jump && !edges.is_empty() && edges.distance(p) < jump)
        s = edges.nearest_points(p)[0];
    return s;
}

std::optional<Point> SatinColumn::end_point(std::optional<Point> next_stitch) const {
    std::optional<Point> point = _get_command_point("ending_point");
    if (!point && end_at_nearest_point() && next_stitch) {
        const Geometry& edges = compensated_shape();
        if (!edges.is_empty()) point = edges.nearest_points(Geometry::point(*next_stitch))[0];
    }
    if (!point) return std::nullopt;
    // The satin ends there anyway.
    const Geometry& center = offset_center_line();
    // This applies to points from a command as well: a target 4 px from the end of the running
    // line gives an empty result.
    if (!center.is_empty() && point->distance(center.last_coord()) < 5.0) return std::nullopt;
    return point;
}

// Remembers only the latest point, which helps when the same point is asked for repeatedly. The
// lock is released during the search, and an empty answer is remembered too.
std::optional<PointPair> SatinColumn::cut_points_at(Point p) const {
    {
        std::lock_guard lock(cut_mutex_);
        if (last_cut_ && last_cut_->first == p) return last_cut_->second;
    }
    std::optional<PointPair> cut = find_cut_points(p);
    std::lock_guard lock(cut_mutex_);
    last_cut_.emplace(p, cut);
    return cut;
}

// ---------------------------------------------------------------------------
// Validation

namespace {
Point point_along(const GeometryView& line, double fraction) { return point_at(line, fraction, true); }
}  // namespace

// Reckons the number of stitches from lengths and settings, without plotting a single pair, so
// validation can turn down an excessive column before sewing it. It reads the rails as drawn.
double SatinColumn::stitch_estimate() const {
    const PointLists& drawn = rails();
    if (drawn.size() < 2) return 0;
    const double length = std::max(polyline_length(drawn[0]), polyline_length(drawn[1]));
    // A length that is not a number is passed on instead of becoming zero, so the comparison in
    // validation_errors() can reject it.
    if (!(length > 0)) return length == 0 ? 0 : length;
    // The mean width: the area between the rails over their length.
    double twice_area = 0;
    std::vector<Point> outline = drawn[0];
    // The second rail is added backwards to form one closed outline, whose area the loop sums up.
    // Two parallel rails 100 long and 10 apart, running the same way, give a doubled area of 2000
    // and a mean width of 10.
    outline.insert(outline.end(), drawn[1].rbegin(), drawn[1].rend());
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % outline.size()];
        twice_area += a.x * b.y - b.x * a.y;
    }
    double width = std::abs(twice_area) / 2 / length;
    const auto [pull0, pull1] = pull_compensation_px();
    const auto [percent0, percent1] = pull_compensation_percent();
    width = (width + std::abs(pull0) + std::abs(pull1)) * (1 + (std::abs(percent0) + std::abs(percent1)) / 100);
    // Two stitches a peak-to-peak spacing, each split into parts no longer than the maximum.
    // Parts are never shorter than the shortest stitch kept, as the splitting has them.
    const auto parts = [this, width](std::optional<double> maximum) {
        // A width of 10 with a maximum of 4 gives 2.5, rounded up to 3 parts. The upper bound
        // keeps the estimate finite for extreme widths.
        return maximum ? std::clamp(std::ceil(width / std::max(*maximum, min_stitch_len())), 1.0, 10000.0) : 1.0;
    };
    // Continuing with a length of 100, a spacing of 2 and 3 parts, this gives 2 * 100 / 2 * 3 =
    // 300 stitches before any underlay.
    double stitches = 2 * length / zigzag_spacing() * parts(max_stitch_length_px());
    if (contour_underlay()) stitches += 2 * length / contour_underlay_stitch_length();
    if (center_walk_underlay())
        stitches += length * static_cast<double>(std::min(center_walk_underlay_repeats(), 1000LL)) /
                    center_walk_underlay_stitch_length();
    if (zigzag_underlay())
        stitches += 2 * length / zigzag_underlay_spacing() * parts(zigzag_underlay_max_stitch_length());
    return stitches;
}

// The checks run from cheap to costly, and the first failure ends them: settings out of range,
// unusable rails, the estimated stitch count, and at last the sewing itself. The estimate must
// stay ahead of the sewing, or an excessive column would be sewn just to be refused.
std::vector<ValidationErrorPtr> SatinColumn::validation_errors() const {
    if (auto out = parameter_range_errors([this] { return first_path_point(); }); !out.empty()) return out;
    if (line_string_rails().empty()) return {std::make_shared<NotStitchableError>(first_path_point())};
    // Told before the satin is sewn (below, without its neighbours), as a fill too dense for
    // its shape is.
    if (const double stitches = stitch_estimate(); !(stitches <= kMaxElementStitches)) {
        return {std::make_shared<SewingLimitError>(
            first_path_point(), _("Too many stitches"),
            _("This satin column would need too many stitches for its length. Please make the zig-zag spacing or "
              "the stitch lengths larger, or the column shorter."))};
    }
    if (neighbourless().groups.empty()) {
        const Geometry point = line_string_rails().front().representative_point();
        return {
            std::make_shared<NotStitchableError>(point.is_empty() ? first_path_point() : from_geometry_point(point))};
    }
    return {};
}

std::vector<ValidationMessagePtr> SatinColumn::validation_warnings() const {
    std::vector<ValidationMessagePtr> out;
    const auto& rails = line_string_rails();
    // Where a message about the whole satin points when the satin has no rails or pairs.
    const Point fallback = first_path_point();

    bool closed = false;
    try {
        const host::Path path(node.get("d", ""));
        // Looks for a close command in the path data itself. If the data cannot be parsed, no
        // warning about a closed path is given.
        closed = std::any_of(path.begin(), path.end(), [](const host::PathCommand& c) { return c.kind() == 'Z'; });
    } catch (const std::exception&) {
        closed = false;
    }
    if (closed) out.push_back(std::make_shared<ClosedPathWarning>(rails.empty() ? fallback : rails[0].first_coord()));

    const std::size_t filtered = filtered_subpaths().size();
    // The cases exclude each other. A single subpath is reported as a stroke satin, and as narrow
    // too if its stroke is under 1 mm. The two messages sit at 0.5 and 0.8 of the centre line, so
    // they do not cover each other.
    if (paths().size() == 1) {
        const Geometry& center = center_line();
        out.push_back(std::make_shared<StrokeSatinWarning>(center.is_empty() ? fallback : point_along(center, 0.5)));
        if (stroke_width() < PIXELS_PER_MM)
            out.push_back(
                std::make_shared<NarrowSatinWarning>(center.is_empty() ? fallback : point_along(center, 0.8)));
    } else if (filtered == 4) {
        out.push_back(std::make_shared<TwoRungsWarning>(rails.empty() ? fallback : point_along(rails[0], 0.5)));
    } else if (filtered == 2) {
        Point on_rail1 = fallback;
        if (rails.size() == 2) {
            const Geometry p = rails[1].representative_point();
            if (!p.is_empty()) on_rail1 = from_geometry_point(p);
        }
        out.push_back(std::make_shared<NoRungWarning>(on_rail1));
        // The method has to be called through this because the local rails hides it. Point counts
        // matter here since rungs for such a satin are made by pairing nodes.
        const auto& drawn = this->rails();
        if (drawn.size() == 2 && drawn[0].size() != drawn[1].size())
            out.push_back(
                std::make_shared<UnequalPointsWarning>(rails.empty() ? fallback : point_along(rails[0], 0.5)));
    } else if (filtered > 2 && rails.size() == 2) {
        for (const Geometry& rung : line_string_rungs()) {
            for (const Geometry& rail : rails) {
                const Point middle = point_along(rung, 0.5);
                // A proper rung meets a rail in exactly one point. No contact is reported as
                // dangling, while several points or a shared stretch count as too many. Both rails
                // are tested, so one rung can give two messages at its middle.
                if (!rung.intersects(rail)) {
                    out.push_back(std::make_shared<DanglingRungWarning>(middle));
                } else if (rung.intersection(rail).type() != GeomType::Point) {
                    out.push_back(std::make_shared<TooManyIntersectionsWarning>(middle));
                }
            }
        }
    }
    return out;
}

EmbroideryElement::json SatinColumn::get_cache_key_data(const std::optional<Stitch>&, const EmbroideryElement*) const {
    // The seed falls back to the node's id, which no declared parameter carries: without it,
    // two satins that differ only there would share cached random stitches.
    json data = json::array();
    data.push_back(random_seed());
    return data;
}

}  // namespace korvanell
