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
ParamSelect shown_for(std::string_view methods) {
    ParamSelect out;
    for (char m : methods) {
        if (m == 'D') out.emplace_back("split_method", "default");
        if (m == 'S') out.emplace_back("split_method", "staggered");
    }
    return out;
}

std::vector<ParamChoice> choices(const std::vector<ParamOption>& options) { return {options.begin(), options.end()}; }

const std::vector<ParamDeclaration>& satin_params() {
    static const std::vector<ParamDeclaration> params = [] {
        std::vector<ParamDeclaration> d;
        // main tab rows, and rows of a named tab
        auto add = [&](std::string property, std::string name, std::string description, std::optional<std::string> type,
                       json default_value, int sort_index, std::optional<std::string> unit = std::nullopt,
                       std::optional<std::string> tooltip = std::nullopt, std::string_view methods = "") -> Param& {
            return add_param(d, &shown_for, std::move(property), std::move(name), std::move(description),
                             std::move(type), std::move(default_value), sort_index, methods, std::move(unit),
                             std::move(tooltip));
        };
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
        add("random_split_jitter", "random_split_jitter_percent", _("Random jitter for split stitches"), "float", 0, 95,
            "± %", _("Randomizes split stitch length if random phase is enabled, stitch position if disabled."), "D");
        add("random_split_phase", "random_split_phase", _("Random phase for split stitches"), "boolean", false, 96,
            no_unit,
            _("Controls whether split stitches are centered or with a random phase (which may increase stitch "
              "count)."),
            "D");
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
    for (double& v : values) v = std::min(v / 100.0, 0.5);
    return values;
}

double SatinColumn::short_stitch_distance() const { return *get_float_param("short_stitch_distance_mm", 0.25); }
double SatinColumn::zigzag_spacing() const { return std::max(*get_float_param("zigzag_spacing_mm", 0.4), 0.01); }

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
    return std::min(*maximum, v.value_or(*maximum));
}

double SatinColumn::split_staggers() const { return *get_float_param("split_staggers", 4); }

std::string SatinColumn::random_seed() const {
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
    const Pair v = get_split_float_param("zigzag_underlay_inset_mm", {nan, nan});
    if (std::isnan(v.first)) return divided(contour_underlay_inset_px(), 2.0);
    return {v.first * PIXELS_PER_MM, v.second * PIXELS_PER_MM};
}

SatinColumn::Pair SatinColumn::zigzag_underlay_inset_percent() const {
    return zigzag_underlay_inset_percent_.get([this] {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        const Pair v = get_split_float_param("zigzag_underlay_inset_percent", {nan, nan});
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
    const Point mid = (a + b) * 0.5;
    return {mid + (a - mid) * factor, mid + (b - mid) * factor};
}

Point point_at(const GeometryView& line, double distance, bool normalized) {
    return from_geometry_point(line.interpolate(distance, normalized));
}

}  // namespace

const EmbroideryElement::PointLists& SatinColumn::filtered_subpaths() const {
    return filtered_subpaths_.get([this] { return satin_subpaths(); });
}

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
                if (j <= i) continue;
                const bool i_larger = lines[i].num_coordinates() >= lines[j].num_coordinates();
                const std::size_t larger = i_larger ? i : j, smaller = i_larger ? j : i;
                if (!prepared[larger]) prepared[larger].emplace(geos::PreparedGeometry::borrowing(lines[larger]));
                if (prepared[larger]->intersects(lines[smaller])) {
                    ++counts[i];
                    ++counts[j];
                }
            }
        }
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < n; ++i) {
            const bool candidate = n == 3 ? counts[i] == 1 : counts[i] > 2;
            if (candidate && lengths[i] > 0.1) candidates.push_back(i);
        }
        if (candidates.size() == 2) return candidates;

        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
        return std::vector<std::size_t>{order[0], order[1]};
    });
}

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
        if (subpaths.size() == 2) return _synthesize_rungs();
        const auto& indices = rail_indices();
        PointLists out;
        for (std::size_t i = 0; i < subpaths.size(); ++i)
            if (std::find(indices.begin(), indices.end(), i) == indices.end()) out.push_back(subpaths[i]);
        return out;
    });
}

EmbroideryElement::PointLists SatinColumn::_synthesize_rungs() const {
    std::vector<std::vector<Point>> node_lists;
    for (const auto& subpath : parse_path()) {
        std::vector<Point> nodes = strip_control_points(subpath);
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
    const double factor = (length - value) / length;
    points.insert(points.begin(), p1 + (p0 - p1) * factor);
    if (at_end) std::reverse(points.begin(), points.end());
    return Geometry::line_string(points);
}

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
    if (end == 0) end = 0.00000001;
    const double length = line.length();
    // A column is never shortened to less than half a pixel.
    if (start + end >= length - 0.5) return line;
    return line.substring(start, length - end);
}

std::vector<Point> SatinColumn::_apply_push_comp_on_point_list(const std::vector<Point>& points, double start,
                                                               double end) {
    if (points.size() < 2) return points;
    return _apply_push_comp(Geometry::line_string(points), start, end).coords();
}

std::vector<Geometry> SatinColumn::_get_compensated_line_string_rails(double start, double end) const {
    std::vector<Geometry> out;
    for (const auto& rail : line_string_rails()) out.push_back(_apply_push_comp(rail, start, end));
    return out;
}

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
                    if (nearest[0][0] == nearest[0][1] && nearest[1][0] == nearest[1][1]) {
                        std::vector<Geometry> parts;
                        for (const auto& l : local)
                            for (const auto& part : l.parts()) parts.push_back(part.clone());
                        Geometry hits = rung.intersection(Geometry::multi_line_string(std::move(parts)));
                        if (hits.type() == GeomType::MultiPoint && hits.num_geometries() > 2) continue;
                        for (std::size_t k = 0; k < 2; ++k) distances[k].push_back(indexed[k].project(nearest[k][1]));
                        continue;
                    }
                }
            }
            Geometry hits = rung.intersection(both);
            if (hits.type() == GeomType::MultiPoint && hits.num_geometries() > 2) continue;
            for (std::size_t k = 0; k < 2; ++k) {
                const Point on_rail = rung.nearest_points(rails[k])[1];
                distances[k].push_back(indexed[k].project(on_rail));
            }
        }
        std::vector<OptGeometry> pieces[2] = {cut_multiple(rails[0], distances[0]),
                                              cut_multiple(rails[1], distances[1])};
        const std::size_t count = std::min(pieces[0].size(), pieces[1].size());
        for (std::size_t i = 0; i < count; ++i) {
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

double point_segment_distance(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double length2 = ab * ab;
    if (length2 == 0) return p.distance(a);
    const double t = std::clamp(((p - a) * ab) / length2, 0.0, 1.0);
    return p.distance(a + ab * t);
}

// How far the candidate stitch p0-p1 lies from the previous stitch q0-q1, measured across
// the previous stitch.
double stitch_distance(const PointPair& p, const PointPair& q) {
    const Point along = q.second - q.first;
    if (along.length() < 0.01) return point_segment_distance(q.first, p.first, p.second);
    const Point n = along.unit().rotate_left();
    return std::max(std::abs((p.first - q.first) * n), std::abs((p.second - q.second) * n));
}

}  // namespace

SatinProcessor::SatinProcessor(const SatinColumn& satin, std::pair<double, double> offset_px,
                               std::pair<double, double> offset_proportional, bool use_random)
    : offset_px_(offset_px), offset_proportional_(offset_proportional), use_random_(use_random) {
    if (use_random_) {
        seed_ = join_args(satin.random_seed(), "satin-points");
        width_increase_ = satin.random_width_increase();
        width_decrease_ = satin.random_width_decrease();
        zigzag_spacing_ = satin.random_zigzag_spacing();
    }
}

std::array<double, 8> SatinProcessor::draw() { return uniform_floats(seed_, counter_++); }

PointPair SatinProcessor::process_points(Point p0, Point p1) {
    if (!use_random_) return offset_points(p0, p1, offset_px_, offset_proportional_);
    const auto r = draw();
    const std::pair<double, double> proportional = {offset_proportional_.first - width_decrease_.first +
                                                        r[0] * (width_increase_.first + width_decrease_.first),
                                                    offset_proportional_.second - width_decrease_.second +
                                                        r[1] * (width_increase_.second + width_decrease_.second)};
    return offset_points(p0, p1, offset_px_, proportional);
}

double SatinProcessor::get_stitch_spacing_multiple() {
    if (!use_random_) return 1.0;
    const auto r = draw();
    return std::max(1.0 + (r[0] - 0.5) * 2.0 * zigzag_spacing_, 0.01);
}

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
    std::vector<PointPair> pairs = compute_points_on_rails(spacing, offset_px, offset_proportional, use_random);
    std::lock_guard lock(plot_mutex_);
    plots_.try_emplace(key, pairs);
    return pairs;
}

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
        const double step = spacing / std::max({line0.length(), line1.length(), 0.01});
        double multiple = processor.get_stitch_spacing_multiple();
        double current_spacing = spacing * multiple;
        // A new section continues the rhythm of the one before.
        const double gap = stitch_distance(section_start, previous);
        double move = (1.0 - std::min(gap / spacing, 1.0)) * step * multiple;
        double position = 0;
        int tries = 0;
        while (position + move <= 1.0) {
            ++tries;
            const double at = position + move;
            const PointPair candidate{line0.at_fraction(at), line1.at_fraction(at)};
            if (tries <= 2) {
                const double d = stitch_distance(candidate, previous);
                if (d > 0.01 && std::abs(current_spacing - d) / current_spacing > 0.05) {
                    move = move * current_spacing / d;
                    if (tries == 1) move = std::min(move, 1.0 - position);
                    continue;
                }
            }
            position += move;
            multiple = processor.get_stitch_spacing_multiple();
            move = step * multiple;
            current_spacing = spacing * multiple;
            previous = candidate;
            add(candidate);
            tries = 0;
        }
    }
    if (!pairs.empty()) {
        const PointPair end{sections.back().first.back(), sections.back().second.back()};
        if (stitch_distance(end, previous) > 0.1 * PIXELS_PER_MM) add(end);
    }
    return pairs;
}

const Geometry& SatinColumn::center_line() const {
    return center_line_.get([this] {
        std::vector<Point> points;
        for (const auto& pair : plot_points_on_rails(zigzag_spacing(), {0, 0}, {-0.5, -0.5}))
            points.push_back(pair.first);
        if (points.empty()) return Geometry::empty(GeomType::LineString);
        if (points.size() == 1) points.push_back(points.front());
        return Geometry::line_string(points);
    });
}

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

const Geometry& SatinColumn::offset_center_line() const {
    return offset_center_line_.get([this] {
        std::vector<Point> stitches = _get_center_line_stitches(running_stitch_position(), running_stitch_length());
        if (stitches.size() < 2) return Geometry::empty(GeomType::LineString);
        return Geometry::line_string(stitches);
    });
}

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
    if (index % 2 == 0) return PointPair{entry(index), entry(index + 1)};
    return PointPair{entry(index - 1), entry(index)};
}

// ---------------------------------------------------------------------------
// Editing

std::shared_ptr<SatinColumn> SatinColumn::_coordinates_to_satin(const PointLists& point_lists) const {
    host::Node copy = node.copy(true);
    copy.set("d", point_lists_to_csp(point_lists).to_path().to_string());
    if (copy.has("transform")) copy.remove_attribute("transform");
    return std::make_shared<SatinColumn>(copy);
}

std::shared_ptr<SatinColumn> SatinColumn::_path_list_to_satins(const std::optional<SatinPathList>& path_list) const {
    if (!path_list) return nullptr;
    PointLists coordinates = line_strings_to_coordinate_lists(std::span<const Geometry>(*path_list));
    std::erase_if(coordinates, [](const std::vector<Point>& c) { return c.empty(); });
    if (coordinates.empty()) return nullptr;
    return _coordinates_to_satin(coordinates);
}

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
            if (prepared[i] && (*prepared[i])[0].intersects(rung) && (*prepared[i])[1].intersects(rung))
                split_rails[i]->push_back(rung.clone());
        }
    }
}

void SatinColumn::_add_rung(SatinPathList& path_list, double position, bool normalized) const {
    if (path_list.size() < 2) return;
    const auto [reverse0, reverse1] = _get_rails_to_reverse();
    // Negative positions count from the end.
    auto at = [normalized](const GeometryView& line, double pos) {
        const double length = normalized ? 1.0 : line.length();
        return point_at(line, pos < 0 ? length + pos : pos, normalized);
    };
    const Point start = at(path_list[0], position);
    const Point end = at(path_list[1], reverse0 == reverse1 ? position : -position);
    std::vector<Point> rung = scaled(start, end, 1.1);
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
    if (indices.size() != 2) return apply_transform();
    std::vector<Point> rail0 = filtered_subpaths()[indices[0]], rail1 = filtered_subpaths()[indices[1]];
    std::reverse(rail0.begin(), rail0.end());
    std::reverse(rail1.begin(), rail1.end());
    if (!rungs().empty()) {
        PointLists lists{std::move(rail0), std::move(rail1)};
        lists.insert(lists.end(), rungs().begin(), rungs().end());
        return _coordinates_to_satin(lists);
    }
    SatinPathList list;
    list.push_back(Geometry::line_string(rail1));
    list.push_back(Geometry::line_string(rail0));
    const Point a = point_at(list[0], 0.2, false), b = point_at(list[1], 0.2, false);
    list.push_back(Geometry::line_string(scaled(a, b, 1.1)));
    return _path_list_to_satins(std::move(list));
}

std::shared_ptr<SatinColumn> SatinColumn::flip() const {
    PointLists subpaths = filtered_subpaths();
    const auto& indices = rail_indices();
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
        if (hits.type() == GeomType::MultiPoint && hits.num_geometries() == 2) out.push_back(rung);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Top layers and split stitches

namespace {

// A split of one stitch into more parts than this is no design a machine can sew; the bound
// keeps a hand-edited tiny maximum from exhausting memory.
constexpr double MAX_SPLIT_PARTS = 10000;

// The maximum stitch length for a stitch of this length, raised where it would split the
// stitch into more parts than MAX_SPLIT_PARTS.
double bounded_length(double distance, double maximum) { return std::max(maximum, distance / MAX_SPLIT_PARTS); }

// More repeats than this walk the same line so often that it only costs memory.
constexpr long long MAX_CENTER_WALK_REPEATS = 1000;

std::vector<Point> points_of(const std::vector<Stitch>& stitches) {
    std::vector<Point> points;
    points.reserve(stitches.size());
    for (const Stitch& s : stitches) points.emplace_back(s.x, s.y);
    return points;
}

void add_points(StitchGroup& group, const std::vector<Point>& points, const TagSet& tags) {
    for (const Point& p : points) group.add_stitch(p, tags);
}

void add_points_reversed(StitchGroup& group, const std::vector<Point>& points, const TagSet& tags) {
    for (auto it = points.rbegin(); it != points.rend(); ++it) group.add_stitch(*it, tags);
}

const TagSet& satin_edge_tags() {
    static const TagSet tags{"satin_column", "satin_column_edge"};
    return tags;
}
const TagSet& satin_split_tags() {
    static const TagSet tags{"satin_column", "satin_split_stitch"};
    return tags;
}
const TagSet& peak_a_tags() {
    static const TagSet tags{"satin_column", "peak_a", "peak_stitch"};
    return tags;
}
const TagSet& peak_b_tags() {
    static const TagSet tags{"satin_column", "peak_b", "peak_stitch"};
    return tags;
}
const TagSet& zigzag_split_tags() {
    static const TagSet tags{"satin_column", "zigzag_split_stitch"};
    return tags;
}
const TagSet& center_walk_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_center_walk"};
    return tags;
}
const TagSet& contour_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_contour_underlay"};
    return tags;
}
const TagSet& zigzag_underlay_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay", "satin_zigzag_underlay"};
    return tags;
}
const TagSet& travel_tags() {
    static const TagSet tags{"satin_column", "satin_column_underlay"};
    return tags;
}

// The stitch's seed for row `row`.
std::string row_seed(const std::string& seed, long long row) { return join_args(seed, "satin-split", row); }

// The split settings a top layer reads once.
struct SplitSettings {
    std::optional<double> maximum;
    double jitter = 0;
    bool random_phase = false;
    std::optional<double> minimum;
    std::string seed;

    SatinColumn::SplitRequest request(long long row, std::optional<int> count = std::nullopt,
                                      bool from_end = false) const {
        return {maximum, count, jitter, random_phase, minimum, row_seed(seed, row), row, from_end};
    }
};

SplitSettings split_settings(const SatinColumn& satin) {
    std::optional<double> maximum = satin.max_stitch_length_px();
    // Parts shorter than the shortest stitch the plan keeps would only be dropped again.
    if (maximum) maximum = std::max(*maximum, satin.min_stitch_len());
    return {maximum, satin.random_split_jitter(), satin.random_split_phase(), satin.min_random_split_length_px(),
            satin.random_seed()};
}

void reverse_stitches(StitchGroup& group) { std::reverse(group.stitches.begin(), group.stitches.end()); }

}  // namespace

ThreadColor SatinColumn::thread_color() const {
    const auto paint = color();
    return paint ? paint->thread_color() : ThreadColor();
}

std::vector<PointPair> SatinColumn::top_layer_pairs(double spacing) const {
    return plot_points_on_rails(spacing, pull_compensation_px(), divided(pull_compensation_percent(), 100.0), true);
}

StitchGroup SatinColumn::_do_top_layer_stitch_group() const {
    const std::string method = satin_method();
    if (method == "e_stitch") return do_e_stitch();
    if (method == "s_stitch") return do_s_stitch();
    if (method == "zigzag") return do_zigzag();
    return do_satin();
}

StitchGroup SatinColumn::do_satin() const {
    const auto pairs = top_layer_pairs(zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(pairs);
    const SplitSettings settings = split_settings(*this);
    StitchGroup group(thread_color());
    std::optional<int> count;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        if (i > 0) {
            // The return stitch from the previous pair is split into as many parts as the
            // stitch across before it.
            const auto request = settings.request(2 * row, count, true);
            add_points(group,
                       get_split_points(pairs[i - 1].second, a, short_pairs[i - 1].second, a_short, request).first,
                       satin_split_tags());
        }
        group.add_stitch(a_short, satin_edge_tags());
        auto [split, parts] = get_split_points(a, b, a_short, b_short, settings.request(2 * row + 1));
        add_points(group, split, satin_split_tags());
        count = parts;
        group.add_stitch(b_short, satin_edge_tags());
    }
    if (_center_walk_is_odd()) reverse_stitches(group);
    return group;
}

StitchGroup SatinColumn::do_e_stitch() const {
    const auto pairs = top_layer_pairs(zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(pairs);
    const SplitSettings settings = split_settings(*this);
    const bool split_travel = settings.maximum && zigzag_spacing() > *settings.maximum;
    static const TagSet left{"edge", "left"};
    static const TagSet edge{"edge"};
    static const TagSet split_tag{"split_stitch"};
    StitchGroup group(thread_color());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        check_stop_flag();
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        const auto split = get_split_points(a, b, a_short, b_short, settings.request(2 * row + 1)).first;
        if (i > 0 && split_travel) {
            const Point from = short_pairs[i - 1].first;
            SplitRequest travel;
            travel.length = settings.maximum;
            add_points(group, get_split_points(from, a, from, a, travel).first, {});
        }
        group.add_stitch(a_short, left);
        add_points(group, split, split_tag);
        group.add_stitch(b_short, edge);
        add_points_reversed(group, split, split_tag);
        group.add_stitch(a_short, edge);
    }
    group.add_tags({"satin_column", "e_stitch"});
    if (_center_walk_is_odd()) reverse_stitches(group);
    return group;
}

StitchGroup SatinColumn::do_s_stitch() const {
    const auto pairs = top_layer_pairs(zigzag_spacing());
    const auto short_pairs = inset_short_stitches_sawtooth(pairs);
    const SplitSettings settings = split_settings(*this);
    const bool split_travel = settings.maximum && zigzag_spacing() > *settings.maximum;
    StitchGroup group(thread_color());
    std::optional<Point> previous_last;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        check_stop_flag();
        const auto& [a, b] = pairs[i];
        const auto& [a_short, b_short] = short_pairs[i];
        std::vector<Point> row{a_short};
        const auto split = get_split_points(a, b, a_short, b_short, settings.request(static_cast<long long>(i))).first;
        row.insert(row.end(), split.begin(), split.end());
        row.push_back(b_short);
        // Rows alternate: row 0 runs from rail 1 to rail 0.
        if (i % 2 == 0) std::reverse(row.begin(), row.end());
        if (previous_last && split_travel) {
            SplitRequest travel;
            travel.length = settings.maximum;
            add_points(group, get_split_points(*previous_last, row.front(), *previous_last, row.front(), travel).first,
                       {});
        }
        add_points(group, row, {});
        previous_last = row.back();
    }
    group.add_tags({"satin_column", "s_stitch"});
    if (_center_walk_is_odd()) reverse_stitches(group);
    return group;
}

StitchGroup SatinColumn::do_zigzag() const {
    const auto pairs = top_layer_pairs(zigzag_spacing() / 2.0);
    // Rail 0 of pair 0, rail 1 of pair 1, rail 0 of pair 2, ...; two by two they make the
    // diagonal stitches, a last single point is dropped.
    std::vector<PointPair> diagonals;
    diagonals.reserve(pairs.size() / 2);
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) diagonals.emplace_back(pairs[k].first, pairs[k + 1].second);
    const auto short_pairs = inset_short_stitches_sawtooth(diagonals);
    const SplitSettings settings = split_settings(*this);
    StitchGroup group(thread_color());
    for (std::size_t i = 0; i < diagonals.size(); ++i) {
        const auto& [a, b] = diagonals[i];
        const auto& [a_short, b_short] = short_pairs[i];
        const auto row = static_cast<long long>(i);
        if (i > 0) {
            const auto request = settings.request(2 * row, std::nullopt, true);
            add_points(group,
                       get_split_points(diagonals[i - 1].second, a, short_pairs[i - 1].second, a_short, request).first,
                       zigzag_split_tags());
        }
        group.add_stitch(a_short, peak_a_tags());
        add_points(group, get_split_points(a, b, a_short, b_short, settings.request(2 * row + 1)).first,
                   zigzag_split_tags());
        group.add_stitch(b_short, peak_b_tags());
    }
    if (_center_walk_is_odd()) reverse_stitches(group);
    return group;
}

std::vector<PointPair> SatinColumn::inset_short_stitches_sawtooth(const std::vector<PointPair>& pairs) const {
    const double distance = short_stitch_distance();
    const std::vector<double> insets = short_stitch_inset();
    if (distance == 0 || insets.empty()) return pairs;
    const std::optional<double> max_length = random_split_phase() ? std::nullopt : max_stitch_length_px();
    std::optional<Point> last0, last1;
    std::size_t index0 = 0, index1 = 0;
    std::vector<PointPair> out;
    out.reserve(pairs.size());
    for (const auto& [a, b] : pairs) {
        double offset0, offset1;
        std::tie(offset0, last0, index0) = _get_offset_px(a, b, last0, index0, max_length);
        std::tie(offset1, last1, index1) = _get_offset_px(b, a, last1, index1, max_length);
        out.push_back(offset_points(a, b, {offset0, offset1}, {0, 0}));
    }
    return out;
}

std::tuple<double, std::optional<Point>, std::size_t> SatinColumn::_get_offset_px(
    Point p, Point q, std::optional<Point> last_full, std::size_t index, std::optional<double> max_length) const {
    const std::vector<double> insets = short_stitch_inset();
    if (insets.empty()) return {0.0, p, 0};
    if (index >= insets.size()) index = 0;
    double inset = insets[index] * p.distance(q);
    // A default split puts points at thirds at the least: an inset beyond a third of the
    // maximum would crowd the first split point.
    if (split_method() == "default" && max_length && !random_split_phase()) inset = std::min(inset, *max_length / 3.0);
    if (!last_full || p.distance(*last_full) >= short_stitch_distance()) return {0.0, p, 0};
    return {-inset, last_full, index + 1};
}

Point SatinColumn::_get_inset_point(Point point1, Point point2, double fraction) {
    return point1 * (1.0 - fraction) + point2 * fraction;
}

SatinColumn::SplitPoints SatinColumn::get_split_points(Point a, Point b, Point a_short, Point b_short,
                                                       const SplitRequest& request) const {
    const std::string method = split_method();
    if (method == "simple") return _get_split_points_simple(a, b, a_short, b_short, request);
    if (method == "staggered") return _get_split_points_staggered(a, b, a_short, b_short, request);
    // A hand-edited method outside the table sews as the default one.
    return _get_split_points_default(a, b, a_short, b_short, request);
}

SatinColumn::SplitPoints SatinColumn::_get_split_points_default(Point a, Point b, Point a_short, Point b_short,
                                                                const SplitRequest& request) const {
    if (!request.length || !(*request.length > 0)) return {{}, std::nullopt};
    const double distance = a.distance(b);
    const double maximum = bounded_length(distance, *request.length);
    const double minimum = request.min_split_length.value_or(maximum);
    if (distance <= minimum) return {{}, 1};
    if (request.random_phase) {
        std::vector<Point> points =
            split_segment_random_phase(a_short, b_short, maximum, request.length_sigma, request.seed.value_or(""));
        const double shortest = min_stitch_len();
        if (points.size() > 1 && points.front().distance(a) < shortest) points.erase(points.begin());
        if (points.size() > 1 && points.back().distance(b) < shortest) points.pop_back();
        return {std::move(points), std::nullopt};
    }
    if (request.count) {
        const int parts = static_cast<int>(std::min<double>(*request.count, MAX_SPLIT_PARTS));
        return {split_segment_even_n(a, b, parts, request.length_sigma, request.seed), request.count};
    }
    std::vector<Point> points = split_segment_even_dist(a, b, maximum, request.length_sigma, request.seed);
    const int parts = static_cast<int>(points.size()) + 1;
    return {std::move(points), parts};
}

SatinColumn::SplitPoints SatinColumn::_get_split_points_simple(Point a, Point b, Point a_short, Point b_short,
                                                               const SplitRequest& request) const {
    return _get_split_points_staggered(a, b, a_short, b_short, request, 1.0);
}

SatinColumn::SplitPoints SatinColumn::_get_split_points_staggered(Point a, Point b, Point a_short, Point b_short,
                                                                  const SplitRequest& request,
                                                                  std::optional<double> staggers) const {
    if (!request.length || !(*request.length > 0)) return {{}, std::nullopt};
    const double distance = a.distance(b);
    if (distance <= *request.length) return {{}, std::nullopt};
    double cycle = staggers.value_or(split_staggers());
    // Zero (or a value that is no number) would leave the stagger phase undefined.
    if (cycle == 0 || !std::isfinite(cycle)) cycle = 1;
    if (request.from_end) {
        std::swap(a, b);
        std::swap(a_short, b_short);
    }
    const Geometry segment = Geometry::line_string({a, b});
    const double lo = segment.project(a_short), hi = segment.project(b_short);
    const int row = static_cast<int>(std::clamp<long long>(request.row_num, 0, std::numeric_limits<int>::max()));
    std::vector<Point> points =
        split_segment_stagger_phase(a, b, bounded_length(distance, *request.length), cycle, row, lo, hi);
    if (request.from_end) std::reverse(points.begin(), points.end());
    return {std::move(points), std::nullopt};
}

// ---------------------------------------------------------------------------
// Stitch sequence

bool SatinColumn::_center_walk_is_odd() const {
    return center_walk_underlay() && center_walk_underlay_repeats() % 2 == 1;
}

std::optional<Point> SatinColumn::_get_command_point(std::string_view command) const {
    if (auto c = get_command(command)) return c->target_point;
    return std::nullopt;
}

bool SatinColumn::uses_previous_stitch() const { return start_at_nearest_point() && !has_command("starting_point"); }

bool SatinColumn::uses_next_element() const { return end_at_nearest_point() && !has_command("ending_point"); }

double SatinColumn::min_stitch_len() const {
    return min_stitch_len_.get([this] {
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
    if (!center.is_empty() && point->distance(center.last_coord()) < 5.0) return std::nullopt;
    return point;
}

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

namespace {
// The segment between two cut points snapped to the fine grid; empty when they fall together.
Geometry cut_line_of(const std::optional<PointPair>& cut) {
    if (!cut) return Geometry::empty(GeomType::LineString);
    return Geometry::line_string({cut->first, cut->second}).set_precision(0.00001);
}

// The distance along `line` of its point nearest to `target`.
double distance_along(const GeometryView& line, const GeometryView& target) {
    return line.project(line.nearest_points(target)[0]);
}
}  // namespace

std::pair<std::vector<Point>, std::vector<Point>> SatinColumn::_split_linestring_at_end_point(
    const std::vector<Point>& line, Point end) const {
    if (line.empty()) return {{}, {}};
    const Geometry cut_line = cut_line_of(cut_points_at(end));
    if (line.size() < 2 || cut_line.is_empty()) {
        if (line.front().distance(end) < 0.1) return {{line.front()}, line};
        return {line, {line.back()}};
    }
    const Geometry geometry = Geometry::line_string(line);
    const double length = geometry.length();
    const double d = distance_along(geometry, cut_line);
    return {geometry.substring(0, d).coords(), geometry.substring(d, length).coords()};
}

std::pair<StitchGroup, StitchGroup> SatinColumn::_split_top_layer(const StitchGroup& top_layer, Point end) const {
    auto [first, second] = _split_linestring_at_end_point(points_of(top_layer.stitches), end);
    StitchGroup head = top_layer, tail = top_layer;
    head.stitches.clear();
    add_points(head, first, {});
    tail.stitches.clear();
    add_points_reversed(tail, second, {});
    return {std::move(head), std::move(tail)};
}

StitchGroup SatinColumn::_to_stitch_group(const std::vector<Point>& line, const TagSet& tags, bool reverse) const {
    StitchGroup group(thread_color());
    if (reverse)
        add_points_reversed(group, line, tags);
    else
        add_points(group, line, tags);
    return group;
}

std::vector<StitchGroup> SatinColumn::do_center_walk(std::optional<Point> end) const {
    const std::vector<Point> stitches =
        _get_center_line_stitches(center_walk_underlay_position(), center_walk_underlay_stitch_length());
    std::vector<StitchGroup> groups;
    if (!end) {
        groups.push_back(_to_stitch_group(stitches, center_walk_tags()));
    } else {
        auto [first, second] = _split_linestring_at_end_point(stitches, *end);
        if (_center_walk_is_odd()) std::swap(first, second);
        groups.push_back(_to_stitch_group(first, center_walk_tags()));
        groups.push_back(_to_stitch_group(second, center_walk_tags(), true));
    }
    // Each group is walked back and forth `repeats` times in all; a hand-edited huge count is
    // bounded, keeping whether it is odd.
    long long repeats = center_walk_underlay_repeats();
    if (repeats > MAX_CENTER_WALK_REPEATS) repeats = MAX_CENTER_WALK_REPEATS - (repeats % 2 == 1 ? 1 : 0);
    for (StitchGroup& group : groups) {
        const std::size_t n = group.stitches.size();
        group.stitches.reserve(n * static_cast<std::size_t>(repeats));
        for (long long i = 0; i + 2 <= repeats; ++i) {
            check_stop_flag();
            if (i % 2 == 0) {
                for (std::size_t k = n; k-- > 0;) group.stitches.push_back(group.stitches[k]);
            } else {
                for (std::size_t k = 0; k < n; ++k) group.stitches.push_back(group.stitches[k]);
            }
        }
    }
    return groups;
}

std::optional<Stitch> SatinColumn::_get_peak(const std::vector<Stitch>& stitches, std::string_view tag) {
    for (const Stitch& s : stitches)
        if (s.has_tag(tag)) return s;
    return std::nullopt;
}

std::vector<Point> SatinColumn::_shorten_contour_underlay_for_zigzag(const std::vector<Point>& points,
                                                                     const std::optional<Stitch>& stitch,
                                                                     bool cut_at_end) const {
    if (!stitch || points.size() < 2) return points;
    const Geometry line = Geometry::line_string(points);
    const double d = line.project(Point(stitch->x, stitch->y));
    if (cut_at_end) return _apply_push_comp_on_point_list(points, 0, line.length() - d);
    return _apply_push_comp_on_point_list(points, d, 0);
}

std::vector<StitchGroup> SatinColumn::do_contour_underlay(const StitchGroup& top_layer,
                                                          std::optional<Point> end) const {
    const Pair inset = contour_underlay_inset_px();
    const Pair percent = contour_underlay_inset_percent();
    const auto pairs = plot_points_on_rails(contour_underlay_stitch_tolerance(), {-inset.first, -inset.second},
                                            {-percent.first / 100.0, -percent.second / 100.0});
    if (pairs.empty()) return {};
    std::vector<Point> rail0, rail1;
    rail0.reserve(pairs.size());
    rail1.reserve(pairs.size());
    for (const auto& [p, q] : pairs) {
        rail0.push_back(p);
        rail1.push_back(q);
    }
    const std::vector<double> length{contour_underlay_stitch_length()};
    const double tolerance = contour_underlay_stitch_tolerance();
    std::vector<Point> first = even_running_stitch(rail0, length, tolerance);
    std::vector<Point> second = even_running_stitch(rail1, length, tolerance);

    const bool odd = _center_walk_is_odd();
    if (satin_method() == "zigzag") {
        // The underlay ends level with the top layer's outermost peaks.
        const std::vector<Stitch>& top = top_layer.stitches;
        const std::vector<Stitch> backwards(top.rbegin(), top.rend());
        const std::vector<Stitch>& last_first = odd ? top : backwards;
        const std::vector<Stitch>& first_first = odd ? backwards : top;
        first = _shorten_contour_underlay_for_zigzag(first, _get_peak(last_first, "peak_a"), true);
        second = _shorten_contour_underlay_for_zigzag(second, _get_peak(last_first, "peak_b"), true);
        second = _shorten_contour_underlay_for_zigzag(second, _get_peak(first_first, "peak_b"), false);
    }
    first = _apply_push_comp_on_point_list(first, inset.first, inset.second);
    second = _apply_push_comp_on_point_list(second, inset.first, inset.second);
    // Up rail 0 and back down rail 1; the other way round after an odd centre walk.
    if (odd)
        std::reverse(first.begin(), first.end());
    else
        std::reverse(second.begin(), second.end());

    std::vector<StitchGroup> groups;
    if (!end) {
        StitchGroup group = _to_stitch_group(first, contour_tags());
        if (!group.stitches.empty() && !second.empty())
            add_running_stitches(group.stitches.back(), Stitch(second.front()), group);
        add_points(group, second, contour_tags());
        groups.push_back(std::move(group));
        return groups;
    }
    auto [first_start, first_end] = _split_linestring_at_end_point(first, *end);
    auto [second_end, second_start] = _split_linestring_at_end_point(second, *end);
    groups.push_back(_to_stitch_group(first_start, contour_tags()));
    groups.push_back(_to_stitch_group(second_end, contour_tags()));
    groups.push_back(_to_stitch_group(second_start, contour_tags()));
    groups.push_back(_to_stitch_group(first_end, contour_tags()));
    return groups;
}

StitchGroup SatinColumn::_generate_zigzag_stitch_group(const std::vector<Point>& points) const {
    static const TagSet edge{"edge"};
    static const TagSet split{"split_stitch"};
    const std::optional<double> maximum = zigzag_underlay_max_stitch_length();
    StitchGroup group(thread_color());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (maximum && i > 0) {
            const Point from = points[i - 1], to = points[i];
            const double distance = from.distance(to);
            if (distance > *maximum)
                add_points(group, split_segment_even_dist(from, to, bounded_length(distance, *maximum)), split);
        }
        group.add_stitch(points[i], edge);
    }
    group.add_tags(zigzag_underlay_tags());
    return group;
}

std::vector<StitchGroup> SatinColumn::do_zigzag_underlay(std::optional<Point> end) const {
    const Pair inset = zigzag_underlay_inset_px();
    const Pair percent = zigzag_underlay_inset_percent();
    auto pairs = plot_points_on_rails(zigzag_underlay_spacing() / 2.0, {-inset.first, -inset.second},
                                      {-percent.first / 100.0, -percent.second / 100.0});
    if (pairs.empty()) return {};
    if (_center_walk_is_odd()) std::reverse(pairs.begin(), pairs.end());
    // A zig-zags from the start to the end, B, the complementary zig-zag, back.
    std::vector<Point> a, b;
    a.reserve(pairs.size());
    b.reserve(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        a.push_back(k % 2 == 0 ? pairs[k].first : pairs[k].second);
        b.push_back(k % 2 == 0 ? pairs[k].second : pairs[k].first);
    }
    std::reverse(b.begin(), b.end());
    std::vector<StitchGroup> groups;
    if (!end) {
        groups.push_back(_generate_zigzag_stitch_group(a));
        groups.push_back(_generate_zigzag_stitch_group(b));
        return groups;
    }
    if (a.size() == 1) {
        a.push_back(a.front());
        b.push_back(b.front());
    }
    auto [a_first, a_second] = _split_linestring_at_end_point(a, *end);
    auto [b_first, b_second] = _split_linestring_at_end_point(b, *end);
    groups.push_back(connect_and_add(_generate_zigzag_stitch_group(a_first), _generate_zigzag_stitch_group(b_second)));
    groups.push_back(connect_and_add(_generate_zigzag_stitch_group(b_first), _generate_zigzag_stitch_group(a_second)));
    return groups;
}

std::vector<StitchGroup> SatinColumn::_do_underlay_stitch_groups(const StitchGroup& top_layer,
                                                                 std::optional<Point> end) const {
    std::vector<StitchGroup> groups;
    auto append = [&groups](std::vector<StitchGroup> more) {
        for (auto& g : more) groups.push_back(std::move(g));
    };
    if (center_walk_underlay()) append(do_center_walk(end));
    if (contour_underlay()) append(do_contour_underlay(top_layer, end));
    if (zigzag_underlay()) append(do_zigzag_underlay(end));
    return groups;
}

std::vector<StitchGroup> SatinColumn::_sort_stitch_groups(std::vector<StitchGroup> groups,
                                                          std::optional<Point> end) const {
    if (!end || groups.size() < 2) return groups;
    std::vector<StitchGroup> sorted;
    sorted.reserve(groups.size() + 1);
    for (std::size_t i = 0; i < groups.size(); i += 2) sorted.push_back(groups[i]);
    // The first pass ends at the end point's stitch pair; travel from there to where the
    // second pass starts.
    std::optional<Point> from;
    for (auto it = sorted.rbegin(); it != sorted.rend() && !from; ++it)
        if (!it->stitches.empty()) from = Point(it->stitches.back().x, it->stitches.back().y);
    if (from) sorted.push_back(_connect_stitch_group_with_point(groups[1], *from, end));
    for (std::size_t i = 1; i < groups.size(); i += 2) sorted.push_back(std::move(groups[i]));
    return sorted;
}

StitchGroup SatinColumn::_connect_stitch_group_with_point(const StitchGroup& first_group, Point start,
                                                          std::optional<Point> end) const {
    StitchGroup group(thread_color());
    group.add_stitch(start, travel_tags());
    const Geometry& center = offset_center_line();
    if (center.is_empty()) return group;
    const Point reference = end ? *end : start;
    const Geometry reference_cut = cut_line_of(cut_points_at(reference));
    const double a = reference_cut.is_empty() ? center.project(reference) : distance_along(center, reference_cut);
    double b = a;
    if (end && !_center_walk_is_odd()) {
        b = center.length();
    } else if (!first_group.stitches.empty()) {
        const Stitch& first = first_group.stitches.front();
        const Point p(first.x, first.y);
        const Geometry first_cut = cut_line_of(cut_points_at(p));
        b = first_cut.is_empty() ? center.project(p) : distance_along(center, first_cut);
    }
    std::vector<Point> piece = center.substring(std::min(a, b), std::max(a, b)).coords();
    if (b < a) std::reverse(piece.begin(), piece.end());
    if (!piece.empty()) add_running_stitches(group.stitches.back(), Stitch(piece.front()), group);
    add_points(group, piece, {});
    group.add_tags(travel_tags());
    return group;
}

StitchGroup SatinColumn::do_end_path(Point end) const {
    StitchGroup group(thread_color());
    group.add_stitch(end, {"satin_column"});
    return group;
}

void SatinColumn::add_running_stitches(const Stitch& start, const Stitch& end, StitchGroup& group) const {
    const double length = running_stitch_length();
    const Point a(start.x, start.y), b(end.x, end.y);
    const double distance = a.distance(b);
    if (distance <= length) return;
    add_points(group, split_segment_even_dist(a, b, bounded_length(distance, length)), {});
}

StitchGroup SatinColumn::connect_and_add(StitchGroup group, const StitchGroup& next) const {
    if (next.stitches.empty()) return group;
    if (!group.stitches.empty()) add_running_stitches(group.stitches.back(), next.stitches.front(), group);
    group.stitches.insert(group.stitches.end(), next.stitches.begin(), next.stitches.end());
    return group;
}

std::vector<StitchGroup> SatinColumn::stitch_between(std::optional<Point> start, std::optional<Point> end) const {
    // A satin without stitch pairs has nothing to start or end.
    if (flattened_sections().empty()) return {};
    const StitchGroup top = _do_top_layer_stitch_group();
    std::vector<StitchGroup> groups = _do_underlay_stitch_groups(top, end);
    if (!end) {
        groups.push_back(top);
    } else {
        auto [head, tail] = _split_top_layer(top, *end);
        groups.push_back(std::move(head));
        groups.push_back(std::move(tail));
        groups = _sort_stitch_groups(std::move(groups), end);
    }
    if (start) {
        auto first = std::find_if(groups.begin(), groups.end(), [](const StitchGroup& g) { return !g.empty(); });
        if (first != groups.end()) groups.insert(groups.begin(), _connect_stitch_group_with_point(*first, *start));
    }
    if (end) groups.push_back(do_end_path(*end));

    StitchGroup joined(thread_color(), {}, std::nullopt, false, false, lock_stitches(), force_lock_stitches());
    for (const StitchGroup& g : groups) {
        if (g.stitches.empty()) continue;
        joined = connect_and_add(std::move(joined), g);
    }
    if (joined.stitches.empty()) return {};
    std::vector<StitchGroup> out;
    out.push_back(std::move(joined));
    return out;
}

const SatinColumn::Neighbourless& SatinColumn::neighbourless() const {
    return neighbourless_.get([this] {
        Neighbourless n;
        n.start = start_point(nullptr);
        n.end = end_point(std::nullopt);
        n.groups = stitch_between(n.start, n.end);
        return n;
    });
}

std::vector<StitchGroup> SatinColumn::to_stitch_groups(const StitchGroup* last_stitch_group,
                                                       const EmbroideryElement* next_element) {
    if (flattened_sections().empty()) return {};
    const std::optional<Point> start = start_point(last_stitch_group);
    const std::optional<Point> end = end_point(next_stitch(next_element));
    // Validation has sewn the satin without neighbours already; where the neighbours change
    // neither end, that is the answer.
    if (start == start_point(nullptr) && end == end_point(std::nullopt)) return neighbourless().groups;
    return stitch_between(start, end);
}

// ---------------------------------------------------------------------------
// Validation

namespace {
Point point_along(const GeometryView& line, double fraction) { return point_at(line, fraction, true); }
}  // namespace

std::vector<ValidationErrorPtr> SatinColumn::validation_errors() const {
    if (line_string_rails().empty()) return {std::make_shared<NotStitchableError>(first_path_point())};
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
        closed = std::any_of(path.begin(), path.end(), [](const host::PathCommand& c) { return c.kind() == 'Z'; });
    } catch (const std::exception&) {
        closed = false;
    }
    if (closed) out.push_back(std::make_shared<ClosedPathWarning>(rails.empty() ? fallback : rails[0].first_coord()));

    const std::size_t filtered = filtered_subpaths().size();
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
        const auto& drawn = this->rails();
        if (drawn.size() == 2 && drawn[0].size() != drawn[1].size())
            out.push_back(
                std::make_shared<UnequalPointsWarning>(rails.empty() ? fallback : point_along(rails[0], 0.5)));
    } else if (filtered > 2 && rails.size() == 2) {
        for (const Geometry& rung : line_string_rungs()) {
            for (const Geometry& rail : rails) {
                const Point middle = point_along(rung, 0.5);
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
