/*
 * Turns a stroked path into stitch groups by one of four methods, and declares the parameters that
 * steer them. Getters read a parameter from the node, and many bring it into a range the stitching
 * can work with. The method, path lists, line geometry and guide lines are built on first request
 * and held in members, so later steps share one result. Stitching takes the clipped paths one by
 * one through a builder for the method and then adds bean repeats, while a ripple branches off
 * before that loop. Validation estimates the stitch count from the same getters, before anything
 * is sewn.
 */
#include "lib/elements/stroke.h"

#include <algorithm>
#include <cmath>

#include "lib/elements/satin_column.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/units.h"

namespace korvanell {

std::optional<std::string> Stroke::element_name() const { return _("Stroke"); }

// ---------------------------------------------------------------------------
// Declarations

namespace {

using json = Param::json;
using Select = ParamSelect;

// One letter per method: R running, P ripple, Z zig-zag, M manual.
Select shown_for_stroke(std::string_view methods) {
    // Gives one stroke_method condition per known letter: "RP" yields two, for running and ripple.
    // An unknown letter adds nothing, and an empty string gives an empty list, as for the
    // satin_column and stroke_method declarations.
    Select out;
    for (char m : methods) {
        std::optional<StrokeMethod> method;
        switch (m) {
            case 'R': method = StrokeMethod::running_stitch; break;
            case 'P': method = StrokeMethod::ripple_stitch; break;
            case 'Z': method = StrokeMethod::zigzag_stitch; break;
            case 'M': method = StrokeMethod::manual_stitch; break;
            default: break;
        }
        if (method) out.emplace_back("stroke_method", method_id(*method));
    }
    return out;
}

// The methods in the order the dialog offers them, with their translated names.
std::vector<std::pair<StrokeMethod, std::string>> stroke_method_names() {
    // Both the dialog's options and method_name() draw on this list, so a label changed here
    // changes in error messages too.
    return {{StrokeMethod::running_stitch, _("Running Stitch / Bean Stitch")},
            {StrokeMethod::ripple_stitch, _("Ripple Stitch")},
            {StrokeMethod::zigzag_stitch, _("ZigZag Stitch")},
            {StrokeMethod::manual_stitch, _("Manual Stitch")}};
}

// Pairs each stored id with its label. The items of an initializer list are const, so both are
// copied rather than moved.
std::vector<ParamChoice> options_of(std::initializer_list<std::pair<const char*, std::string>> items) {
    std::vector<ParamChoice> out;
    for (const auto& [id, label] : items) out.emplace_back(ParamOption{std::string(id), label, std::nullopt});
    return out;
}

const std::vector<ParamDeclaration>& stroke_params() {
    // Built once, on the first call, and shared by all strokes afterwards. The translated texts
    // are therefore those of the language in use at that first call.
    static const std::vector<ParamDeclaration> params = [] {
        std::vector<ParamDeclaration> d;
        // Adds one declaration to the list, with shown_for_stroke to read its method letters, and
        // returns the Param so that extra fields can be set. Set them at once, before another add
        // can make the vector grow.
        auto add = [&](auto&&... args) -> Param& {
            return add_param(d, &shown_for_stroke, std::forward<decltype(args)>(args)...);
        };

        // Marked inverse because the label speaks of running stitch while the stored flag, read by
        // satin_column(), speaks of satin.
        add("satin_column", "satin_column", _("Running stitch along paths"), "toggle", nullptr, 0, "").inverse = true;
        {
            Param& p = add("stroke_method", "stroke_method", _("Method"), "combo", 0, 0, "");
            // The option ids come from method_id, as do the conditions made by shown_for_stroke,
            // so a chosen method and the parameters shown for it match. The labels can be moved
            // because the list is a temporary made for this loop.
            for (auto& [method, label] : stroke_method_names())
                p.options.emplace_back(ParamOption{std::string(method_id(method)), std::move(label), std::nullopt});
        }
        // The getters further down read the second name, which is not always the first with a unit
        // added: swap_rails is stored as swap_satin_rails. Manual stitch is missing from the
        // letters here because manual_stitch_group lays a single pass and ignores repeats.
        add("repeats", "repeats", _("Repeats"), "int", "1", 2, "RPZ", std::nullopt,
            _("Defines how many times to run down and back along the path."));
        add("bean_stitch_repeats", "bean_stitch_repeats", _("Bean stitch number of repeats"), "str", 0, 3, "RPMZ",
            std::nullopt,
            _("Backtrack each stitch this many times.  A value of 1 would triple each stitch (forward, back, "
              "forward).  A value of 2 would quintuple each stitch, etc.") +
                "\n\n" +
                _("A pattern with various repeats can be created with a list of values separated by a space."));
        add("manual_pattern_placement", "manual_pattern_placement", _("Manual stitch placement"), "boolean", false, 3,
            "P", std::nullopt,
            _("No extra stitches will be added to the original ripple pattern and the running stitch length value "
              "will be ignored."));
        add("running_stitch_length", "running_stitch_length_mm", _("Running stitch length"), "string", "2.5", 4, "RP",
            "mm",
            _("Length of stitches. Stitches can be shorter according to the stitch tolerance setting.") + "\n" +
                _("It is possible to create stitch length patterns by adding multiple values separately."));
        add("running_stitch_tolerance", "running_stitch_tolerance_mm", _("Stitch tolerance"), "float", 0.2, 4, "RP",
            "mm",
            _("All stitches must be within this distance from the path.  A lower tolerance means stitches will be "
              "closer together.  A higher tolerance means sharp corners may be rounded."));
        // The parameter it enables is listed by its second name, the one with the _percent ending,
        // not by the shorter first one.
        add("enable_random_stitch_length", "enable_random_stitch_length", _("Randomize stitch length"), "boolean",
            false, 5, "RP", std::nullopt,
            _("Randomize stitch length and phase instead of dividing evenly or staggering. This is recommended for "
              "closely-spaced curved fills to avoid Moiré artefacts."))
            .enables = std::vector<std::string>{"random_stitch_length_jitter_percent"};
        // Declared in percent, but random_stitch_length_jitter() hands out a fraction, so the
        // default 10 becomes 0.1.
        add("random_stitch_length_jitter", "random_stitch_length_jitter_percent", _("Random stitch length jitter"),
            "float", 10, 6, "RP", "± %", _("Amount to vary the length of each stitch by when randomizing."));
        add("max_stitch_length", "max_stitch_length_mm", _("Max stitch length"), "float", nullptr, 5, "M", "mm",
            _("Split stitches longer than this."));
        add("zigzag_spacing", "zigzag_spacing_mm", _("Zig-zag spacing (peak-to-peak)"), "string", "0.4", 6, "Z", "mm",
            _("Length of stitches in zig-zag mode."));
        add("pull_compensation", "stroke_pull_compensation_mm", _("Pull compensation"), "float", 0, 6, "Z",
            "mm (each side)",
            _("Zigzag stitches pull the fabric together, resulting in a column narrower than you draw in Inkscape. "
              "This widens the zigzag line width."));
        add("zigzag_angle", "zigzag_angle", _("Zig-zag angle"), "float", 0, 7, "Z", "°",
            _("Rotate zig-zag direction by this angle (degrees). Creates spoke/radial effects on curves."));
        add("line_count", "line_count", _("Number of lines"), "int", 10, 7, "P", std::nullopt,
            _("Number of lines from start to finish"));
        add("min_line_dist", "min_line_dist_mm", _("Minimum line distance"), "float", nullptr, 8, "P", "mm",
            _("Overrides the number of lines setting."));
        // The ids in these options are the strings that satin_guide_pattern_position() returns
        // when one is stored, so code comparing against them depends on their spelling.
        add("satin_guide_pattern_position", "satin_guide_pattern_position", _("Pattern position"), "combo", "default",
            9, "P", std::nullopt, _("Pattern position for satin guided ripples."))
            .options = options_of({{"default", _("Line count / Minimum line distance")},
                                   {"render_at_rungs", _("Render at rungs")},
                                   {"adaptive", _("Adaptive + minimum line distance")}});
        add("staggers", "staggers", _("Stagger lines this many times before repeating"), "int", 0, 15, "P",
            std::nullopt,
            _("Length of the cycle by which successive stitch lines are staggered. Fractional values are allowed and "
              "can have less visible diagonals than integer values. A value of 0 (default) disables staggering and "
              "instead stitches evenly.For linear ripples only."));
        add("skip_start", "skip_start", _("Skip first lines"), "int", 0, 16, "P", std::nullopt,
            _("Skip this number of lines at the beginning."));
        add("skip_end", "skip_end", _("Skip last lines"), "int", 0, 17, "P", std::nullopt,
            _("Skip this number of lines at the end"));
        add("flip_copies", "flip_copies", _("Flip every second line"), "boolean", true, 18, "P", std::nullopt,
            _("Linear ripple: wether to flip the pattern every second line or not."));
        add("exponent", "exponent", _("Line distance exponent"), "float", 1, 19, "P", std::nullopt,
            _("Increase density towards one side."));
        add("flip_exponent", "flip_exponent", _("Flip exponent"), "boolean", false, 20, "P", std::nullopt,
            _("Reverse exponent effect."));
        add("reverse", "reverse", _("Reverse"), "boolean", false, 21, "P", std::nullopt, _("Flip start and end point"));
        add("reverse_rails", "reverse_rails", _("Reverse rails"), "combo", "automatic", 22, "P", std::nullopt,
            _("Reverse satin ripple rails. Default: automatically detect and fix a reversed rail."))
            .options = options_of({{"automatic", _("Automatic")},
                                   {"none", _("Don't reverse")},
                                   {"first", _("Reverse first rail")},
                                   {"second", _("Reverse second rail")},
                                   {"both", _("Reverse both rails")}});
        add("swap_rails", "swap_satin_rails", _("Swap rails"), "boolean", "false", 23, "P", std::nullopt,
            _("Swaps the first and second rails of a satin ripple, affecting which side the thread finished on as "
              "well as any sided properties"));
        add("grid_size", "grid_size_mm", _("Grid size"), "float", 0, 24, "P", "mm",
            _("Render as grid. Use with care and watch your stitch density."));
        add("grid_first", "grid_first", _("Stitch grid first"), "boolean", false, 25, "P", std::nullopt,
            _("Reverse the stitch paths, so that the grid will be stitched first"));
        {
            // Raises the first letter of the shared lowercase word for use as a label. The cast to
            // unsigned char matters because toupper is undefined for negative char values, which
            // bytes of a translated text can have, and the check keeps an empty translation from
            // being indexed.
            std::string none = _("none");
            if (!none.empty()) none[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(none[0])));
            // These options are bare labels without ids, while scale_axis() reads a number. Keep
            // their order, or stored numbers would come to mean another axis.
            add("scale_axis", "scale_axis", _("Scale axis"), "dropdown", 0, 25, "P", std::nullopt,
                _("Scale axis for satin guided ripple stitches."))
                .options = {_("X Y"), _("X"), _("Y"), none};
        }
        add("scale_start", "scale_start", _("Starting scale"), "float", 100, 26, "P", "%",
            _("How big the first copy of the line should be, in percent.") + " " +
                _("Used only for ripple stitch with a guide line."));
        add("scale_end", "scale_end", _("Ending scale"), "float", 0.0, 27, "P", "%",
            _("How big the last copy of the line should be, in percent.") + " " +
                _("Used only for ripple stitch with a guide line."));
        add("rotate_ripples", "rotate_ripples", _("Rotate"), "boolean", true, 30, "P", std::nullopt,
            _("Rotate satin guided ripple stitches"));
        // As with the scale axis, join_style() reads a number and the labels carry no ids, so the
        // order of the two matters.
        add("join_style", "join_style", _("Join style"), "dropdown", 0, 31, "P", std::nullopt,
            _("Join style for non circular ripples."))
            .options = {_("flat"), _("point")};
        add("random_seed", "random_seed", _("Random seed"), "random_seed", "", 100, "RP", std::nullopt,
            _("Use a specific seed for randomized attributes. Uses the element ID if empty."));
        return d;
    }();
    return params;
}

}  // namespace

std::vector<ParamDeclaration> Stroke::get_params() {
    std::vector<ParamDeclaration> all = common_params();
    // The shared list is const and is copied into the result, so sorting the combined parameters
    // leaves it untouched for the next caller.
    const auto& own = stroke_params();
    all.insert(all.end(), own.begin(), own.end());
    return sorted_params(std::move(all));
}

// ---------------------------------------------------------------------------
// Parameters

bool Stroke::satin_column() const { return get_boolean_param("satin_column", false); }
std::string Stroke::stroke_method() const { return stroke_method_text(); }
StrokeMethod Stroke::method() const {
    // Parses the stored text once and keeps the result, since stitching, path building, the
    // estimate and validation each ask for the method.
    return method_.get([this] { return parse_stroke_method(stroke_method()); });
}
std::string Stroke::method_name(StrokeMethod method) {
    // Moving the label out is fine because the list is a fresh temporary.
    for (auto& [m, label] : stroke_method_names())
        if (m == method) return std::move(label);
    // A method without an entry in the list is named by its plain id, so an error message still
    // has something to show.
    return std::string(method_id(method));
}
// Never below one pass: a missing value, 0 and negative counts all give 1. The upper limit is
// applied later, in join_passes and stitch_estimate.
long long Stroke::repeats() const { return std::max(1LL, get_int_param("repeats", 1).value_or(1)); }

std::vector<int> Stroke::bean_stitch_repeats() const {
    std::vector<int> out;
    // The clamp comes before the cast because turning a double outside the range of int into an
    // int is undefined. Negative counts are kept, which is why stitch_estimate takes their
    // absolute value.
    for (double v : get_multiple_int_param("bean_stitch_repeats", "0")) {
        // A crafted huge count would multiply the stitch list without bound.
        out.push_back(static_cast<int>(std::clamp(v, -1000.0, 1000.0)));
    }
    return out;
}

bool Stroke::manual_pattern_placement() const { return get_boolean_param("manual_pattern_placement", false); }

std::vector<double> Stroke::running_stitch_length() const {
    auto values = get_multiple_float_param("running_stitch_length_mm", "2.5");
    // The floor applies to each entry of a length pattern. It also keeps stitch_estimate, which
    // divides by the shortest entry, from dividing by zero.
    for (double& v : values) v = std::max(v, 0.01);
    return values;
}

double Stroke::running_stitch_tolerance() const {
    return std::max(*get_float_param("running_stitch_tolerance_mm", 0.2), 0.01);
}

bool Stroke::enable_random_stitch_length() const { return get_boolean_param("enable_random_stitch_length", false); }
double Stroke::random_stitch_length_jitter() const {
    // Percent to fraction, with negative values treated as no jitter: 25 gives 0.25 and -5 gives
    // 0.
    return std::max(*get_float_param("random_stitch_length_jitter_percent", 10), 0.0) / 100.0;
}

std::optional<double> Stroke::max_stitch_length() const {
    auto v = get_float_param("max_stitch_length_mm");
    // Zero and negative limits mean no limit, the same as an unset one. Callers can then divide by
    // any value they receive.
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

std::vector<double> Stroke::zigzag_spacing() const {
    auto values = get_multiple_float_param("zigzag_spacing_mm", "0.4");
    // Has the same floor as the running stitch length, for the same division in stitch_estimate.
    // The builder halves these values, so its step can be as small as half the floor.
    for (double& v : values) v = std::max(v, 0.01);
    return values;
}

std::pair<double, double> Stroke::pull_compensation() const {
    // Two values, one for each side of the line, already converted to pixels; unset means no
    // widening.
    return get_split_mm_param_as_px("stroke_pull_compensation_mm", {0, 0});
}

// Kept short of a right angle either way: 120 is read as 89 and -120 as -89.
double Stroke::zigzag_angle() const { return std::clamp(*get_float_param("zigzag_angle", 0), -89.0, 89.0); }
// At least one line is asked for, even when 0 or a negative number is stored.
long long Stroke::line_count() const { return std::max(1LL, get_int_param("line_count", 10).value_or(10)); }
std::optional<double> Stroke::min_line_dist() const { return get_float_param("min_line_dist_mm"); }
std::string Stroke::satin_guide_pattern_position() const {
    return get_param("satin_guide_pattern_position", "line_count");
}
double Stroke::staggers() const { return *get_float_param("staggers", 1); }
// The sign is dropped, so -3 skips three lines just as 3 does; skip_end works alike.
long long Stroke::skip_start() const { return std::llabs(get_int_param("skip_start", 0).value_or(0)); }
long long Stroke::skip_end() const { return std::llabs(get_int_param("skip_end", 0).value_or(0)); }
bool Stroke::flip_copies() const { return get_boolean_param("flip_copies", true); }
// The floor keeps the exponent positive: 0 and negative values become 0.1.
double Stroke::exponent() const { return std::max(*get_float_param("exponent", 1), 0.1); }
bool Stroke::flip_exponent() const { return get_boolean_param("flip_exponent", false); }
bool Stroke::reverse() const { return get_boolean_param("reverse", false); }
std::string Stroke::reverse_rails() const { return get_param("reverse_rails", "automatic"); }
bool Stroke::swap_rails() const { return get_boolean_param("swap_satin_rails", false); }
double Stroke::grid_size() const { return std::abs(*get_float_param("grid_size_mm", 0)); }
bool Stroke::grid_first() const { return get_boolean_param("grid_first", false); }
long long Stroke::scale_axis() const { return get_int_param("scale_axis", 0).value_or(0); }
double Stroke::scale_start() const { return *get_float_param("scale_start", 100); }
double Stroke::scale_end() const { return *get_float_param("scale_end", 0); }
bool Stroke::rotate_ripples() const { return get_boolean_param("rotate_ripples", true); }
long long Stroke::join_style() const { return get_int_param("join_style", 0).value_or(0); }

std::string Stroke::random_seed() const {
    // Without a seed of its own a stroke uses its node's id, so its random stitches come out the
    // same on each run while differing from those of a stroke with another id. get_cache_key_data
    // includes the result for that reason.
    auto seed = get_param("random_seed");
    if (seed) return *seed;
    return host::Node(node).ensure_id();
}

std::optional<std::string> Stroke::cutwork_needle() const {
    // Unset and 0 both mean no cutwork. Needle 3 gives "Cut 3", which goes into the thread colour
    // and the cache key.
    auto needle = get_int_param("cutwork_needle");
    if (!needle || *needle == 0) return std::nullopt;
    return "Cut " + std::to_string(*needle);
}

// ---------------------------------------------------------------------------
// Geometry

std::optional<ElementPaint> Stroke::color() const { return stroke_color(); }

ThreadColor Stroke::thread_color() const {
    auto paint = stroke_color();
    ThreadColor color = paint ? paint->thread_color() : ThreadColor();
    // Only the description and chart are replaced. The colour itself stays the one from the paint,
    // or the default when the stroke has no paint.
    if (auto needle = cutwork_needle()) {
        color.description = *needle;
        color.chart = *needle;
    }
    return color;
}

EmbroideryElement::PointLists Stroke::paths() const {
    // The second argument chooses between clipped and unclipped paths. These clipped ones are what
    // gets sewn; the unclipped ones serve the questions that clipping must not change, such as the
    // ripple target.
    return paths_.get([this] { return stroke_paths(method(), true); });
}

EmbroideryElement::PointLists Stroke::unclipped_paths() const {
    // Held apart from the clipped lists, so asking for one kind never hands back the other.
    return unclipped_paths_.get([this] { return stroke_paths(method(), false); });
}

const Geometry& Stroke::as_multi_line_string(bool clipped) const {
    auto build = [this, clipped] {
        std::vector<Geometry> lines;
        // A line string needs two points, so shorter paths are left out. The n-th line here is
        // therefore not necessarily the n-th entry of paths(), which the stitch loop still visits
        // in full.
        for (const auto& l : clipped ? paths() : unclipped_paths())
            if (l.size() >= 2) lines.push_back(Geometry::line_string(l));
        return Geometry::multi_line_string(std::move(lines));
    };
    // Each variant has its own store, and the returned reference points into it, so hold it no
    // longer than the element itself.
    return clipped ? clipped_lines_.get(build) : unclipped_lines_.get(build);
}

// The hull of a straight line is a line rather than a polygon, and with no usable path it is
// empty. representative_point handles both cases.
Geometry Stroke::shape() const { return as_multi_line_string(true).convex_hull(); }
Geometry Stroke::unclipped_shape() const { return as_multi_line_string(false).convex_hull(); }

std::optional<Point> Stroke::first_stitch() const {
    const Geometry& lines = as_multi_line_string(true);
    // Without this check an empty multi-line would be asked for its first geometry. The point
    // returned is the start of the first path that has at least two points.
    if (lines.is_empty()) return std::nullopt;
    return lines.geometry_n(0).first_coord();
}

namespace {
bool single_closed_line(const GeometryView& lines) {
    // Several lines count as open even if each one is a loop of its own, since callers ask about
    // the stroke as a whole.
    if (lines.num_geometries() != 1) return false;
    GeometryView line = lines.geometry_n(0);
    if (line.is_empty()) return false;
    Point a = line.first_coord(), b = line.last_coord();
    // Ends less than 0.05 apart count as meeting, so a path that closes with a small rounding gap
    // is still taken as closed.
    return std::hypot(a.x - b.x, a.y - b.y) < 0.05;
}
}  // namespace

bool Stroke::is_closed_unclipped() const { return single_closed_line(as_multi_line_string(false)); }
bool Stroke::is_closed_clipped() const { return single_closed_line(as_multi_line_string(true)); }

const std::optional<Stroke::GuideLine>& Stroke::get_guide_line(bool force_satin) const {
    // There are two places because the answer depends on force_satin: the same marker can be a
    // plain line for one caller and a satin column for another. An answer of no guide line is also
    // a result, held as an empty optional.
    return guide_lines_[force_satin ? 1 : 0].get([&]() -> std::optional<GuideLine> {
        auto markers = get_marker_elements(node, "guide-line", false, true, true);
        // A satin marker wins over a stroke marker, and just the first of its kind is used.
        // validation_warnings tells the user when there are more.
        if (!markers.satin.empty()) return GuideLine(std::make_shared<SatinColumn>(markers.satin.front()));
        if (markers.stroke.empty()) return std::nullopt;
        // Only a stroke marker with more than one line can be read as a satin column, and only on
        // request. A single line stays a line guide even when satin is forced.
        if (force_satin && markers.stroke.front().num_geometries() > 1)
            return GuideLine(std::make_shared<SatinColumn>(markers.stroke_data.front().marker_element));
        return GuideLine(std::move(markers.stroke.front()));
    });
}

Point Stroke::get_ripple_target() const {
    // A target command placed by the user wins. Otherwise the centre of the unclipped hull is
    // used, so adding or moving a clip does not shift the target; with no line at all the result
    // is a default point.
    if (auto command = get_command("target_point")) return command->target_point;
    Geometry hull = unclipped_shape();
    if (hull.is_empty()) return {};
    Geometry c = hull.centroid();
    return {c.x(), c.y()};
}

// ---------------------------------------------------------------------------
// Stitching

std::vector<Point> Stroke::split_long_segments(const std::vector<Point>& points, double max_length) {
    // Written as a negation so that a NaN limit also returns the points unchanged, as do zero and
    // negative limits.
    if (points.empty() || !(max_length > 0)) return points;
    std::vector<Point> out;
    out.reserve(points.size());
    out.push_back(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1], b = points[i];
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        // A segment of length 10 with a limit of 4 gives ceil(2.5) = 3 parts of 3.33 each, so two
        // points are added. A segment exactly at the limit is left whole.
        if (d > max_length) {
            // Bounded so that a tiny limit on a huge path cannot exhaust memory.
            const double parts = std::min(std::ceil(d / max_length), 1e6);
            // The cap was applied while the count was still a double, so this cast cannot
            // overflow. Beyond a million parts the pieces become longer than the limit instead.
            const int n = static_cast<int>(parts);
            // Runs over the inner points only: the start was pushed by the step before and the end
            // is pushed below, so the original points are all kept and none is doubled.
            for (int k = 1; k < n; ++k) {
                const double t = static_cast<double>(k) / n;
                out.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            }
        }
        out.push_back(b);
    }
    return out;
}

void Stroke::apply_bean_repeats(StitchGroup& group) const {
    auto repeats_list = bean_stitch_repeats();
    // The default of a single 0 leaves the stitches as they are. A mixed list such as 0 1 is
    // passed on whole, zeros included, because they are part of the pattern.
    bool any = std::any_of(repeats_list.begin(), repeats_list.end(), [](int v) { return v != 0; });
    if (any) group.stitches = bean_stitch(group.stitches, repeats_list);
}

namespace {
// Lays the pass forward and backward in turn. For a pass A B C and three repeats the result is A B
// C C B A A B C, or A B C B A B C when the turning stitch is dropped.
template <class P>
std::vector<P> join_passes(const std::vector<P>& pass, long long repeats, bool drop_turning_stitch) {
    std::vector<P> out;
    // The same limits are used in stitch_estimate; change both together, or the estimate no longer
    // fits what is sewn.
    const std::size_t passes = static_cast<std::size_t>(std::clamp(repeats, 1LL, 10000LL));
    out.reserve(pass.size() * passes);
    for (std::size_t i = 0; i < passes; ++i) {
        const bool reversed = i % 2 == 1;
        // The first pass has nothing before it to share a point with, so it is kept whole. The
        // check for an empty pass keeps the iterators below from moving past its end.
        std::size_t skip = (drop_turning_stitch && i > 0 && !pass.empty()) ? 1 : 0;
        if (reversed)
            for (auto it = pass.rbegin() + static_cast<std::ptrdiff_t>(skip); it != pass.rend(); ++it)
                out.push_back(*it);
        else
            out.insert(out.end(), pass.begin() + static_cast<std::ptrdiff_t>(skip), pass.end());
    }
    return out;
}
}  // namespace

StitchGroup Stroke::running_stitch_group(const std::vector<Point>& path) const {
    auto points = running_stitch(path, running_stitch_length(), running_stitch_tolerance(),
                                 enable_random_stitch_length(), random_stitch_length_jitter(), random_seed());
    // Turning stitches are kept here, so the point where the direction changes appears twice in a
    // row, unlike in the zig-zag.
    auto joined = join_passes(points, repeats(), false);
    StitchGroup group(thread_color(), {}, std::nullopt, false, false, lock_stitches(), force_lock_stitches());
    group.add_stitches(joined);
    return group;
}

StitchGroup Stroke::zigzag_stitch_group(const std::vector<Point>& path) const {
    std::vector<double> half;
    // The spacing is measured from peak to peak on the same side, and the needle crosses once in
    // between. A spacing of 0.4 thus needs a point along the path every 0.2.
    for (double v : zigzag_spacing()) half.push_back(v / 2);
    auto points = running_stitch(path, half, running_stitch_tolerance(), false, 0, "");
    auto zigzag = zigzag_stitch(points, zigzag_spacing(), stroke_width(), pull_compensation(), zigzag_angle());
    // On a single closed line the last stitch is placed on the first, so the ends of the column
    // meet. This comes before the passes are joined, so that each of them has the closed form.
    if (is_closed_unclipped() && zigzag.size() >= 2) zigzag.back() = zigzag.front();
    // Dropping the turning stitch keeps the peak at each turn from being sewn twice in the same
    // place.
    auto joined = join_passes(zigzag, repeats(), true);
    StitchGroup group(thread_color(), {}, std::nullopt, false, false, lock_stitches(), force_lock_stitches());
    group.add_stitches(joined);
    return group;
}

StitchGroup Stroke::manual_stitch_group(const std::vector<Point>& path) const {
    // The path's own points are the stitches; nothing is resampled or smoothed, and points are
    // only added where a segment exceeds the limit.
    std::vector<Point> points = path;
    if (auto limit = max_stitch_length()) points = split_long_segments(points, *limit);
    // Manual stitching gets lock stitches only when they are forced; otherwise an empty pair is
    // passed, whereas the other two builders always pass the element's own.
    LockStitchPair locks = force_lock_stitches() ? lock_stitches() : LockStitchPair{};
    StitchGroup group(thread_color(), {}, std::nullopt, false, false, locks, force_lock_stitches());
    group.add_stitches(points);
    return group;
}

std::vector<StitchGroup> Stroke::to_stitch_groups(const StitchGroup*, const EmbroideryElement*) {
    const StrokeMethod chosen = method();
    // Validation keeps such an element out of the pipeline; a direct caller is stopped here,
    // since sewing the stroke any other way would give the user a different design.
    if (!is_built(chosen)) fatal(method_name(chosen) + ": " + StrokeMethodNotAvailableError::kind_description());
    // A ripple leaves here with its groups as they are: neither the loop over single paths nor the
    // bean repeats below touch them.
    if (chosen == StrokeMethod::ripple_stitch) return ripple_stitch_groups();
    std::vector<StitchGroup> groups;
    for (const auto& path : paths()) {
        // Asked once per path, so a stroke of many paths can be abandoned between two of them.
        check_stop_flag();
        StitchGroup group;
        switch (chosen) {
            case StrokeMethod::manual_stitch: group = manual_stitch_group(path); break;
            case StrokeMethod::zigzag_stitch: group = zigzag_stitch_group(path); break;
            case StrokeMethod::running_stitch: group = running_stitch_group(path); break;
            case StrokeMethod::ripple_stitch: break;  // sewn above
        }
        // Works on the joined passes, so bean repeats multiply what repeats already laid: each
        // forward and backward pass is thickened.
        apply_bean_repeats(group);
        // A path that gave no stitches adds no group, so callers receive only groups with
        // something to sew.
        if (!group.stitches.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

Point Stroke::representative_point() const {
    Geometry hull = shape();
    if (hull.is_empty()) {
        // Everything clipped away: point at the unclipped line instead.
        hull = unclipped_shape();
        if (hull.is_empty()) return {};
    }
    // A polygon is reduced to its outer ring, while a hull that is a line or a point gives its
    // coordinates directly.
    std::vector<Point> coords = hull.type() == geos::GeomType::Polygon ? hull.exterior_ring().coords() : hull.coords();
    if (coords.empty()) return {};
    // Picks a vertex from the middle of the list, so the point lies on the hull itself. A
    // rectangle's ring has five entries and gives the third, the corner opposite the start; a
    // straight line of two gives its last.
    return coords[coords.size() / 2];
}

double Stroke::stitch_estimate() const {
    const StrokeMethod chosen = method();
    // A ripple bounds its own lines and stitches as it lays them out.
    if (chosen == StrokeMethod::ripple_stitch) return 0;
    // Doubles are used throughout, so a huge path gives a large number to compare with the limit
    // rather than an integer overflow.
    double length = 0;
    double points = 0;
    for (const auto& path : paths()) {
        points += static_cast<double>(path.size());
        length += polyline_length(path);
    }
    const auto shortest = [](const std::vector<double>& values) {
        // The shortest entry of a length pattern gives the highest count, so the estimate leans
        // towards too many. An empty list counts as 1, since it has no smallest element to read.
        return values.empty() ? 1.0 : *std::min_element(values.begin(), values.end());
    };
    // Starts from the path's own points and adds those the method lays between them. A path of 2
    // points and length 100, with stitch length 2.5, two repeats and one bean repeat, gives (2 +
    // 40) * 2 * 3 = 252.
    double stitches = points;
    switch (chosen) {
        case StrokeMethod::running_stitch: stitches += length / shortest(running_stitch_length()); break;
        // Each peak-to-peak spacing is two stitches.
        case StrokeMethod::zigzag_stitch: stitches += 2 * length / shortest(zigzag_spacing()); break;
        case StrokeMethod::manual_stitch:
            if (const auto limit = max_stitch_length()) stitches += length / *limit;
            break;
        case StrokeMethod::ripple_stitch: break;
    }
    // Manual stitching is left out because its builder sews the path once, whatever repeats says.
    if (chosen != StrokeMethod::manual_stitch) stitches *= static_cast<double>(std::clamp(repeats(), 1LL, 10000LL));
    int bean = 0;
    // The largest count in the pattern stands for all of them. Each bean repeat adds a stitch back
    // and one forward, so 1 makes three of a stitch and 2 makes five.
    for (int r : bean_stitch_repeats()) bean = std::max(bean, std::abs(r));
    return stitches * (1 + 2 * bean);
}

std::vector<ValidationErrorPtr> Stroke::validation_errors() const {
    // Range errors are returned alone, because the checks below calculate with those same
    // parameters.
    if (auto out = parameter_range_errors([this] { return first_path_point(); }); !out.empty()) return out;
    const StrokeMethod chosen = method();
    if (!is_built(chosen))
        return {std::make_shared<StrokeMethodNotAvailableError>(representative_point(), method_name(chosen))};
    // Told before the stitches are laid, as a fill too dense for its shape is: a path drawn
    // at a huge scale, or a tiny stitch length with many repeats.
    if (const double stitches = stitch_estimate(); !(stitches <= kMaxElementStitches)) {
        // The negated comparison also brings a NaN estimate here, which a plain "greater than"
        // would let through.
        return {std::make_shared<SewingLimitError>(
            first_path_point(), _("Too many stitches"),
            _("This stroke would need too many stitches for the length of its path. Please make the stitch length "
              "or the zig-zag spacing larger, the repeats fewer, or the path shorter."))};
    }
    return {};
}

std::vector<ValidationMessagePtr> Stroke::validation_warnings() const {
    std::vector<ValidationMessagePtr> out;
    // A width exactly at the threshold still counts as too narrow.
    if (satin_column() && stroke_width() <= satin_threshold())
        out.push_back(std::make_shared<TooNarrowSatinWarning>(representative_point()));
    if (method() == StrokeMethod::ripple_stitch) {
        auto markers = get_marker_elements(node, "guide-line", false, true, true);
        // Satin and stroke markers are counted together, since get_guide_line uses one of them in
        // total. The markers are fetched again here because that method keeps only the guide it
        // chose.
        if (markers.stroke.size() + markers.satin.size() > 1)
            out.push_back(std::make_shared<StrokeMultipleGuideLineWarning>(representative_point()));
    }
    return out;
}

EmbroideryElement::json Stroke::get_cache_key_data(const std::optional<Stitch>&, const EmbroideryElement*) const {
    // The seed falls back to the node's id and the needle renames the colour; neither is a
    // declared parameter, so without them two strokes that differ only there would share
    // cached stitches.
    return cache_key_data_.get([this] {
        // The array has two entries in a fixed order, with null where there is no needle. The
        // previous stitch and the next element are ignored here just as in to_stitch_groups;
        // should the stitches come to depend on either, it has to enter this key.
        json data = json::array();
        data.push_back(random_seed());
        auto needle = cutwork_needle();
        data.push_back(needle ? json(*needle) : json(nullptr));
        return data;
    });
}

}  // namespace korvanell
