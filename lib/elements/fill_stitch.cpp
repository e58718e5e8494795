/*
 * Turns a filled outline into stitch groups and reports what stands in the way of sewing it. The
 * outline runs through a chain of cached steps: paths() flattens and orders the subpaths,
 * original_shape() makes one polygon of them, and cached_shape() clips and repairs it, possibly
 * with a result that prepare_shape() had a worker make. to_stitch_groups() splits that shape into
 * parts, orders them and sews underlay and top for each with the chosen method, every part
 * starting where the one before it ended. The accessors bound the stored settings, so the
 * stitching code relies on them instead of reading attributes itself.
 */
#include "lib/elements/fill_stitch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "host/errors.h"
#include "lib/elements/sewn_ahead.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/stitches/auto_fill.h"
#include "lib/stitches/circular_fill.h"
#include "lib/stitches/contour_fill.h"
#include "lib/stitches/cross_stitch.h"
#include "lib/stitches/fill.h"
#include "lib/stitches/fill_common.h"
#include "lib/stitches/guided_fill.h"
#include "lib/stitches/linear_gradient_fill.h"
#include "lib/stitches/meander_fill.h"
#include "lib/stitches/tartan_fill.h"
#include "lib/svg/units.h"
#include "lib/tartan/utils.h"
#include "lib/tiles.h"
#include "lib/utils/clamp_path.h"
#include "lib/utils/grid_snap.h"
#include "toolkit/parse.h"

namespace korvanell {

InvalidLocation parse_invalid_reason(const std::string& explanation) {
    InvalidLocation out;
    const auto open = explanation.find('[');
    out.reason = explanation.substr(0, open);
    if (open == std::string::npos) return out;
    const auto close = explanation.find(']', open);
    if (close == std::string::npos) return out;
    std::string_view inside(explanation.data() + open + 1, close - open - 1);
    const auto blank = inside.find(' ');
    if (blank == std::string_view::npos) return out;
    auto x = toolkit::parse_number(inside.substr(0, blank));
    auto y = toolkit::parse_number(inside.substr(blank + 1));
    if (x && y) out.position = Point(*x, *y);
    return out;
}

std::optional<std::string> FillStitch::element_name() const { return _("FillStitch"); }

// ---------------------------------------------------------------------------
// Declarations

namespace {

using json = Param::json;
using Select = ParamSelect;

ParamOption option(std::string id, std::string label) {
    return ParamOption{std::move(id), std::move(label), std::nullopt};
}
ParamOption option(FillMethod method, std::string label) {
    return option(std::string(method_id(method)), std::move(label));
}

// One letter per method: T tatami, C circular, O contour, X cross stitch, G guided,
// L linear gradient, M meander, A tartan, Y legacy.
Select shown_for_fill(std::string_view methods) {
    // One entry is added for each known letter, every one of them under the key "fill_method".
    // "TG" gives two entries, tatami and guided. An unknown letter is skipped without a word, so a
    // typing error in a declaration shows only as a parameter that is missing from that method. An
    // empty string gives an empty selection.
    Select out;
    for (char m : methods) {
        std::optional<FillMethod> method;
        switch (m) {
            case 'T': method = FillMethod::tatami_fill; break;
            case 'C': method = FillMethod::circular_fill; break;
            case 'O': method = FillMethod::contour_fill; break;
            case 'X': method = FillMethod::cross_stitch; break;
            case 'G': method = FillMethod::guided_fill; break;
            case 'L': method = FillMethod::linear_gradient_fill; break;
            case 'M': method = FillMethod::meander_fill; break;
            case 'A': method = FillMethod::tartan_fill; break;
            case 'Y': method = FillMethod::legacy_fill; break;
            default: break;
        }
        if (method) out.emplace_back("fill_method", method_id(*method));
    }
    return out;
}

std::vector<ParamChoice> choices(const std::vector<ParamOption>& options) { return {options.begin(), options.end()}; }

// The list is built on the first call and shared afterwards. Its translated labels and the meander
// tiles are therefore those of that moment; a later change of language or tiles does not reach it.
// The sort numbers given here decide nothing by their place in the code, because get_params()
// passes the list through sorted_params().
const std::vector<ParamDeclaration>& fill_params() {
    static const std::vector<ParamDeclaration> params = [] {
        std::vector<ParamDeclaration> d;
        // Each call appends to d and hands back a reference for the extra settings, such as
        // options or enables. The reference has to be used before the next add, because a growing
        // vector may move what it holds.
        auto add = [&](auto&&... args) -> Param& {
            return add_param(d, &shown_for_fill, std::forward<decltype(args)>(args)...);
        };
        // Underlay declarations share the sort number 0 and an empty method string, and differ
        // from the others by their group. Legacy fill shows them too in this declaration, although
        // to_stitch_groups() sews no underlay for it.
        auto underlay = [&](std::string property, std::string name, std::string description, std::string type,
                            json default_value, std::optional<std::string> unit,
                            std::optional<std::string> tooltip) -> Param& {
            Param& p = add(std::move(property), std::move(name), std::move(description), std::move(type),
                           std::move(default_value), 0, "", std::move(unit), std::move(tooltip));
            p.group = _("Fill Underlay");
            return p;
        };
        const std::optional<std::string> none;
        const std::string skip_last_tip =
            _("The last stitch in each row is quite close to the first stitch in the next row.  Skipping it "
              "decreases stitch count and density.");
        const std::string underpath_tip =
            _("Travel inside the shape when moving from section to section.  Underpath stitches avoid traveling in "
              "the direction of the row angle so that they are not visible.  This gives them a jagged appearance.");
        const std::string stitch_length_tip =
            _("The length of each stitch in a row.  Shorter stitch may be used at the start or end of a row.");

        add("fill", "fill", _("Fill stitching"), "toggle", true, 1, "");
        // The choices come from fill_methods(), whose first entry, tatami, is also what
        // fill_method() returns when nothing is stored. Keep the two in step when the list is
        // reordered.
        add("fill_method", "fill_method", _("Fill method"), "combo", 0, 2, "").options =
            choices(FillStitch::fill_methods());
        add("guided_fill_strategy", "guided_fill_strategy", _("Guided Fill Strategy"), "dropdown", 0, 10, "G", none,
            _("Copy (the default) will fill the shape with shifted copies of the line. Parallel offset will ensure "
              "that each line is always a consistent distance from its neighbor. Sharp corners may be introduced."))
            .options = {_("Copy"), _("Parallel Offset"), _("Buffer")};
        add("contour_strategy", "contour_strategy", _("Contour Fill Strategy"), "dropdown", 0, 10, "O")
            .options = {_("Inner to Outer"), _("Single spiral"), _("Double spiral")};
        add("join_style", "join_style", _("Join Style"), "dropdown", 0, 11, "O").options = {_("Round"), _("Mitered"),
                                                                                            _("Beveled")};
        add("avoid_self_crossing", "avoid_self_crossing", _("Avoid self-crossing"), "boolean", false, 12, "O");
        add("clockwise", "clockwise", _("Clockwise"), "boolean", true, 13, "O");
        {
            Param& p = add("meander_pattern", "meander_pattern", _("Meander Pattern"), "combo", 0, 10, "M");
            for (const auto& tile : all_tiles())
                p.options.emplace_back(ParamOption{tile.id(), tile.name(), std::nullopt});
        }
        add("meander_angle", "meander_angle", _("Meander pattern angle"), "float", 0, 11, "M", _("degrees"));
        add("meander_scale", "meander_scale_percent", _("Meander pattern scale"), "float", 100, 12, "M", "%",
            _("Percentage to stretch or compress the meander pattern.  You can scale horizontally and vertically "
              "individually by giving two percentages separated by a space. "));
        add("clip", "clip", _("Clip path"), "boolean", false, 13, "M", none,
            _("Constrain stitching to the shape.  Useful when smoothing and expand are used."));
        add("smoothness", "smoothness_mm", _("Smoothness"), "float", 0, 14, "OGM", "mm",
            _("Smooth the stitch path.  Smoothness limits how far the smoothed stitch path is allowed to deviate "
              "from the original path.  Try low numbers like 0.2.  Hint: a lower running stitch tolerance may be "
              "needed too."));
        add("expand", "expand_mm", _("Expand"), "float", 0, 20, "", "mm",
            _("Expand the shape before fill stitching, to compensate for gaps between shapes.  Negative values "
              "contract instead."));
        add("gap_fill_rows", "gap_fill_rows", _("Gap Filling"), "int", 0, 21, "T", _("rows"),
            _("Add extra rows to compensate for gaps between sections caused by distortion.Rows are always added in "
              "pairs, so this number will be rounded up to the nearest multiple of 2."));
        add("angle", "angle", _("Angle of lines of stitches"), "float", 0, 21, "TY", _("deg"),
            _("The angle increases in a counter-clockwise direction.  0 is horizontal.  Negative angles are "
              "allowed."));
        {
            Param& p = add("guided_fill_angle", "guided_fill_angle", _("Guide copy angle"), "float", nullptr, 21, "G",
                           _("deg"),
                           _("Angle for guide line shifting. Changing the angle may have a huge impact on the actual "
                             "spacing between the rows. Ensure the guide line is large enough to fill the area when "
                             "shifted into the given angle."));
            // The angle matters only when the guide line is copied, so the declaration also names
            // strategy "0". That is the position of Copy in the guided_fill_strategy dropdown
            // above; a new option placed before it would shift this number.
            p.select_items->emplace_back("guided_fill_strategy", "0");
        }
        add("tartan_angle", "tartan_angle", _("Angle of lines of stitches"), "float", -45, 21, "A", _("deg"),
            _("Relative to the tartan stripe direction."));
        add("max_stitch_length", "max_stitch_length_mm", _("Maximum fill stitch length"), "float", 4.0, 22, "TOGLAY",
            "mm", stitch_length_tip);
        add("row_spacing", "row_spacing_mm", _("Spacing between rows"), "float", 0.25, 23, "TOGCLAY", "mm",
            _("Distance between rows of stitches."));
        add("end_row_spacing", "end_row_spacing_mm", _("End row spacing"), "float", nullptr, 24, "TCY", "mm",
            _("Increases or decreases the row spacing towards the end."));
        add("stitch_position_method", "stitch_position_method", _("Stitch position method"), "combo", 0, 25, "G", none,
            _("Flexible: adapts stitch lenghts accordingly to the tolerance value while keeping stitch length "
              "consistent on each curve segment.") +
                "\n" +
                _("Flexible (stagger): adapts stitch length accordingly to the tolerance value while also optimizing "
                  "for stagger."))
            .options = choices(FillStitch::stitch_position_options());
        add("staggers", "staggers", _("Stagger rows this many times before repeating"), "int", 4, 26, "TGLAY", none,
            _("Length of the cycle by which successive stitch rows are staggered. Fractional values are allowed and "
              "can have less visible diagonals than integer values."));
        add("pull_compensation_px", "pull_compensation_mm", _("Pull compensation"), "float", 0, 26, "T",
            _("mm (each side)"),
            _("Fill stitch can pull the fabric together, resulting in a shape narrower than you draw in Inkscape. "
              "This setting expands each row of stitches outward from the center of the row by a fixed length. Two "
              "values separated by a space may be used for an asymmetric effect."));
        add("pull_compensation_percent", "pull_compensation_percent", _("Pull compensation percentage"), "float", 0, 27,
            "T", _("% (each side)"),
            _("Additional pull compensation which varies as a percentage of row width. Two values separated by a "
              "space may be used for an asymmetric effect."));
        add("skip_last", "skip_last", _("Skip last stitch in each row"), "boolean", false, 30, "TGLY", none,
            skip_last_tip);
        add("flip", "flip", _("Flip fill (start right-to-left)"), "boolean", false, 31, "Y", none,
            _("The flip option can help you with routing your stitch path.  When you enable flip, stitching goes from "
              "right-to-left instead of left-to-right."));
        add("reverse", "reverse", _("Reverse fill"), "boolean", false, 32, "Y", none, _("Reverses fill path."));
        add("stop_at_ending_point", "stop_at_ending_point", _("Stop at ending point"), "boolean", false, 33, "LA", none,
            _("If this option is disabled, the ending point will only be used to define a general direction for "
              "stitch routing. When enabled the last section will end at the defined spot."));
        add("underpath", "underpath", _("Underpath"), "boolean", true, 40, "TGC", none, underpath_tip);
        add("running_stitch_length", "running_stitch_length_mm", _("Running stitch length"), "float", 2.5, 41, "TGMCLA",
            "mm",
            _("Length of stitches around the outline of the fill region used when moving from section to section. "
              "Also used for meander and circular fill."));
        add("running_stitch_tolerance", "running_stitch_tolerance_mm", _("Running stitch tolerance"), "float", 0.1, 43,
            "TOGMCLA", "mm",
            _("Determines how hard Korvanell tries to avoid stitching outside the shape.Lower numbers are less likely "
              "to stitch outside the shape but require more stitches."));
        // The enables list has to hold the stored name of the parameter declared next, with its
        // _percent ending, and not the property name random_stitch_length_jitter.
        add("enable_random_stitch_length", "enable_random_stitch_length", _("Randomize stitch length"), "boolean",
            false, 44, "TOGCL", none,
            _("Randomize stitch length and phase instead of dividing evenly or staggering. This is recommended for "
              "closely-spaced curved fills to avoid Moiré artefacts."))
            .enables = std::vector<std::string>{"random_stitch_length_jitter_percent"};
        add("random_stitch_length_jitter", "random_stitch_length_jitter_percent", _("Random stitch length jitter"),
            "float", 10, 46, "TOGCL", "± %", _("Amount to vary the length of each stitch by when randomizing."));
        add("repeats", "repeats", _("Repeats"), "int", "1", 50, "MOC", none,
            _("Defines how many times to run down and back along the path."));
        add("bean_stitch_repeats", "bean_stitch_repeats", _("Bean stitch number of repeats"), "str", 0, 51, "MCOGA",
            none,
            _("Backtrack each stitch this many times.  A value of 1 would triple each stitch (forward, back, "
              "forward).  A value of 2 would quintuple each stitch, etc.") +
                "\n\n" +
                _("A pattern with various repeats can be created with a list of values separated by a space."));
        add("zigzag_spacing", "zigzag_spacing_mm", _("Zig-zag spacing (peak-to-peak)"), "float", 0, 60, "M", "mm",
            _("Length of stitches in zig-zag mode."));
        add("zigzag_width", "zigzag_width_mm", _("Zig-zag width"), "float", 3, 61, "M", "mm",
            _("Width of the zig-zag line."));
        add("rows_per_thread", "rows_per_thread", _("Rows per tartan thread"), "int", "2", 62, "A", none,
            _("Consecutive rows of the same color"));
        add("herringbone_width", "herringbone_width_mm", _("Herringbone width"), "int", 0, 63, "A", "mm",
            _("Defines width of a herringbone pattern. Use 0 for regular rows."));
        underlay("fill_underlay", "fill_underlay", _("Underlay"), "toggle", true, none, none);
        underlay("fill_underlay_angle", "fill_underlay_angle", _("Fill angle"), "float", nullptr, _("deg"),
                 _("Default: fill angle + 90 deg. Insert a list for multiple layers separated by a space."));
        underlay("fill_underlay_row_spacing", "fill_underlay_row_spacing_mm", _("Row spacing"), "float", nullptr, "mm",
                 _("default: 3x fill row spacing"));
        underlay("fill_underlay_max_stitch_length", "fill_underlay_max_stitch_length_mm", _("Max stitch length"),
                 "float", nullptr, "mm", _("default: equal to fill max stitch length"));
        underlay("fill_underlay_inset", "fill_underlay_inset_mm", _("Inset"), "float", 0, "mm",
                 _("Shrink the shape before doing underlay, to prevent underlay from showing around the outside of "
                   "the fill."));
        underlay("fill_underlay_skip_last", "fill_underlay_skip_last", _("Skip last stitch in each row"), "boolean",
                 false, none, skip_last_tip);
        underlay("underlay_underpath", "underlay_underpath", _("Underpath"), "boolean", true, none, underpath_tip);
        add("random_seed", "random_seed", _("Random seed"), "random_seed", "", 100, "TOGCML", none,
            _("Use a specific seed for randomized attributes. Uses the element ID if empty."));
        add("cross_stitch_method", "cross_stitch_method", _("Cross stitch method"), "combo", 0, 9, "X").options =
            choices(FillStitch::cross_stitch_options());
        add("cross_thread_count", "cross_thread_count", _("Thread count"), "int", 4, 11, "X", none,
            _("Defines the thread count for each stitch.") + "\n" + _("Thread count must be an even number.") + "\n" +
                _("Half crosses are stitched with an odd thread count."));
        add("pattern_size", "pattern_size_mm", _("Pattern size"), "float", 3, 11, "X", _("mm (x y)"),
            _("Cross stitch pattern size in mm, x and y values are separated by a space. Only one input value returns "
              "a square pattern."));
        add("canvas_grid_origin", "canvas_grid_origin", _("Align grid with canvas"), "boolean", true, 12, "X", none,
            _("This ensures good alignment for adjacent cross stitch areas, but it also means that the outcome may "
              "change when the element is moved off the grid.") +
                "\n\n" +
                _("Disable this option to ensure, that this element stitches the same, independently on its position "
                  "on the canvas."));
        add("cross_offset", "cross_offset_mm", _("Grid Offset"), "float", 0, 13, "X", _("mm (x y)"),
            _("Shifts the cross stitch grid by given values. X and Y values are separated by a space. Only one input "
              "value offsets the pattern evenly for x and y."));
        add("cross_rotation", "cross_rotation", _("Grid Rotation"), "float", 0, 14, "X", _("deg"),
            _("Rotates the cross stitch grid by the given value."));
        add("fill_coverage", "fill_coverage", _("Fill coverage"), "int", "50", 15, "X", "%",
            _("Percentage of overlap for each cross with the fill area"));
        add("max_cross_stitch_length", "max_cross_stitch_length_mm", _("Maximum stitch length"), "float", 11.0, 23, "X",
            "mm", stitch_length_tip);
        return d;
    }();
    return params;
}

}  // namespace

// The ids come from method_id(), so the list offers the same spellings as those used by
// fill_method() for its default and by shown_for_fill() for its selections. method_name() searches
// this list for the label to show in messages.
const std::vector<ParamOption>& FillStitch::fill_methods() {
    static const std::vector<ParamOption> methods = {
        option(FillMethod::tatami_fill, _("Tatami Fill")),
        option(FillMethod::circular_fill, _("Circular Fill")),
        option(FillMethod::contour_fill, _("Contour Fill")),
        option(FillMethod::cross_stitch, _("Cross Stitch")),
        option(FillMethod::guided_fill, _("Guided Fill")),
        option(FillMethod::linear_gradient_fill, _("Linear Gradient Fill")),
        option(FillMethod::meander_fill, _("Meander Fill")),
        option(FillMethod::tartan_fill, _("Tartan Fill")),
        option(FillMethod::legacy_fill, _("Legacy Fill")),
    };
    return methods;
}

// The first id is the one that stitch_position_method() falls back to, and do_guided_fill()
// compares the stored value with exactly "flexible". Any other text, "flexible_stagger" included,
// turns the flexible flag off.
const std::vector<ParamOption>& FillStitch::stitch_position_options() {
    static const std::vector<ParamOption> options = {option("flexible", _("Flexible")),
                                                     option("flexible_stagger", _("Flexible (stagger)"))};
    return options;
}

// The ids are handed on as plain text: cross_stitch_method() returns the stored one and
// do_cross_stitch() passes it along. The first entry equals that accessor's fallback,
// "simple_cross".
const std::vector<ParamOption>& FillStitch::cross_stitch_options() {
    static const std::vector<ParamOption> options = {
        option("simple_cross", _("Cross")),
        option("simple_cross_flipped", _("Cross Flipped")),
        option("half_cross", _("Half Cross")),
        option("half_cross_flipped", _("Half Cross Flipped")),
        option("upright_cross", _("Upright Cross")),
        option("upright_cross_flipped", _("Upright Cross Flipped")),
        option("dense_upright_cross", _("Dense Upright Cross")),
        option("dense_upright_cross_flipped", _("Dense Upright Cross Flipped")),
        option("double_cross", _("Double Cross")),
        option("double_cross_flipped", _("Double Cross Flipped")),
        option("smyrna_cross", _("Smyrna Cross")),
        option("smyrna_cross_flipped", _("Smyrna Cross Flipped")),
    };
    return options;
}

// Looks the method up by its id. A method that is not in the list, or has no label there, is shown
// by its bare id, so a message can still name it.
std::string FillStitch::method_name(FillMethod method) {
    for (const auto& o : fill_methods())
        if (o.id == method_id(method) && o.name) return *o.name;
    return std::string(method_id(method));
}

// Works on a copy of the shared declarations and appends the fill's own, so the static list stays
// as it was built. The order of the result comes from sorted_params() and not from the order of
// appending.
std::vector<ParamDeclaration> FillStitch::get_params() {
    std::vector<ParamDeclaration> all = common_params();
    const auto& own = fill_params();
    all.insert(all.end(), own.begin(), own.end());
    return sorted_params(std::move(all));
}

// ---------------------------------------------------------------------------
// Parameters

namespace {
constexpr double DEG = std::numbers::pi / 180.0;
// A tenth of a millimetre expressed in pixels. It is the floor for row spacings, stitch lengths
// and the cross pattern size, which are later used as divisors or as step widths; a zero there
// would mean endless rows.
constexpr double MIN_MM = 0.1 * PIXELS_PER_MM;

// A stored count bounded so that a crafted value cannot ask for an absurd amount of work.
long long bounded(long long v) { return std::clamp(v, -1000000LL, 1000000LL); }
}  // namespace

bool FillStitch::fill() const { return get_boolean_param("fill", true); }
std::string FillStitch::fill_method() const { return get_param("fill_method", method_id(FillMethod::tatami_fill)); }
// The stored id is parsed once and the result kept in method_, so the many places that branch on
// the method agree with each other and do not read the attribute again.
FillMethod FillStitch::method() const {
    return method_.get([this] { return parse_fill_method(fill_method()); });
}
long long FillStitch::guided_fill_strategy() const { return get_int_param("guided_fill_strategy", 0).value_or(0); }
long long FillStitch::contour_strategy() const { return get_int_param("contour_strategy", 0).value_or(0); }
long long FillStitch::join_style() const { return get_int_param("join_style", 0).value_or(0); }
bool FillStitch::avoid_self_crossing() const { return get_boolean_param("avoid_self_crossing", false); }
bool FillStitch::clockwise() const { return get_boolean_param("clockwise", true); }

// The fallback is the id of the first tile, so the default depends on the order in which
// all_tiles() returns them.
std::string FillStitch::meander_pattern() const {
    const auto& tiles = all_tiles();
    // Without any tile there is nothing to fall back to but the empty id.
    return get_param("meander_pattern", tiles.empty() ? std::string() : tiles.front().id());
}

double FillStitch::meander_angle() const { return *get_float_param("meander_angle", 0) * DEG; }
// Turns percentages into factors, one for each axis: "50 200" gives 0.5 and 2.0. Values below one
// percent, zero and negative ones included, are raised to one percent, so the smallest factor is
// 0.01 and the pattern cannot collapse to nothing or be mirrored.
std::pair<double, double> FillStitch::meander_scale() const {
    auto [x, y] = get_split_float_param("meander_scale_percent", {100, 100});
    return {std::max(x, 1.0) / 100.0, std::max(y, 1.0) / 100.0};
}
bool FillStitch::clip() const { return get_boolean_param("clip", false); }
double FillStitch::smoothness() const { return *get_float_param("smoothness_mm", 0); }
double FillStitch::expand() const { return *get_float_param("expand_mm", 0); }
long long FillStitch::gap_fill_rows() const {
    // Gap rows are sewn at every break between sections; a crafted count in the millions
    // would multiply the fill without bound while a few rows already close any real gap.
    return std::clamp(get_int_param("gap_fill_rows", 0).value_or(0), 0LL, MAX_GAP_FILL_ROWS);
}
double FillStitch::angle() const { return *get_float_param("angle", 0) * DEG; }
// Unset and zero are different answers here: without a stored value the result is empty, while a
// stored 0 gives an angle of 0 radians. Callers must test the optional and not the number.
std::optional<double> FillStitch::guided_fill_angle() const {
    auto v = get_float_param("guided_fill_angle");
    if (!v) return std::nullopt;
    return *v * DEG;
}
// Stays in degrees, unlike angle() and meander_angle(), which multiply by DEG. cross_rotation() is
// in degrees as well. Converting here would turn the tartan fill by the wrong amount.
double FillStitch::tartan_angle() const { return *get_float_param("tartan_angle", -45); }
double FillStitch::max_stitch_length() const { return std::max(*get_float_param("max_stitch_length_mm", 4.0), MIN_MM); }
double FillStitch::row_spacing() const { return std::max(*get_float_param("row_spacing_mm", 0.25), MIN_MM); }
// Unset and 0 both mean that the spacing does not change towards the end. A negative value becomes
// 0 and not an empty optional, so a caller that divides by the result needs a floor of its own:
// check_row_density() and do_circular_fill() each apply one.
std::optional<double> FillStitch::end_row_spacing() const {
    auto v = get_float_param("end_row_spacing_mm");
    if (!v || *v == 0) return std::nullopt;
    return std::max(*v, 0.0);
}
std::string FillStitch::stitch_position_method() const { return get_param("stitch_position_method", "flexible"); }
double FillStitch::staggers() const { return *get_float_param("staggers", 4); }
// The two values are for the two sides of a row. Negative ones count as 0, so the setting can
// widen a row but not narrow it. foreseen_end() relies on this when it takes a pair of zeros to
// mean that there is no compensation.
std::pair<double, double> FillStitch::pull_compensation_px() const {
    auto [a, b] = get_split_mm_param_as_px("pull_compensation_mm", {0, 0});
    return {std::max(a, 0.0), std::max(b, 0.0)};
}
std::pair<double, double> FillStitch::pull_compensation_percent() const {
    auto [a, b] = get_split_float_param("pull_compensation_percent", {0, 0});
    return {std::max(a, 0.0), std::max(b, 0.0)};
}
bool FillStitch::skip_last() const { return get_boolean_param("skip_last", false); }
bool FillStitch::flip() const { return get_boolean_param("flip", false); }
bool FillStitch::reverse() const { return get_boolean_param("reverse", false); }
bool FillStitch::stop_at_ending_point() const { return get_boolean_param("stop_at_ending_point", false); }
bool FillStitch::underpath() const { return get_boolean_param("underpath", true); }
double FillStitch::running_stitch_length() const {
    return std::max(*get_float_param("running_stitch_length_mm", 2.5), 0.01);
}
double FillStitch::running_stitch_tolerance() const {
    return std::max(*get_float_param("running_stitch_tolerance_mm", 0.2), 0.01);
}
bool FillStitch::enable_random_stitch_length() const { return get_boolean_param("enable_random_stitch_length", false); }
// Stored as a percentage and returned as a fraction, so 10 becomes 0.1. A negative value is read
// as 0, that is, no variation.
double FillStitch::random_stitch_length_jitter() const {
    return std::max(*get_float_param("random_stitch_length_jitter_percent", 10), 0.0) / 100.0;
}
// At least one pass is sewn, whatever is stored. There is no upper limit here;
// find_validation_errors() reports counts above MAX_DOUBLING_REPEATS for the contour, circular and
// meander methods.
long long FillStitch::repeats() const { return std::max(1LL, get_int_param("repeats", 1).value_or(1)); }

// Returns one entry for each number in the stored list, so a pattern of different repeats keeps
// its order. Negative entries are kept, down to -1000, which is why check_row_density() takes
// absolute values.
std::vector<int> FillStitch::bean_stitch_repeats() const {
    std::vector<int> out;
    for (double v : get_multiple_int_param("bean_stitch_repeats", "0")) {
        // A crafted huge count would multiply the stitch list without bound.
        out.push_back(static_cast<int>(std::clamp(v, -1000.0, 1000.0)));
    }
    return out;
}

double FillStitch::zigzag_spacing() const { return *get_float_param("zigzag_spacing_mm", 0); }
double FillStitch::zigzag_width() const { return *get_float_param("zigzag_width_mm", 3); }
// The count is limited at the top by bounded() and at the bottom by 1, because a thread of no rows
// would not advance through the stripes.
long long FillStitch::rows_per_thread() const {
    return std::max(1LL, bounded(get_int_param("rows_per_thread", 2).value_or(2)));
}
double FillStitch::herringbone_width() const { return *get_float_param("herringbone_width_mm", 0); }
bool FillStitch::fill_underlay() const { return get_boolean_param("fill_underlay", true); }

// Gives one angle in radians for each underlay layer, in sewing order. "45, 90" is cut at the
// blank into "45," and "90", the comma is dropped, and the result is about 0.785 and 1.571. One
// unreadable piece discards the whole list, and the default crossing angle is used instead. The
// result is cached, since the density check and do_underlay() both ask for it.
std::vector<double> FillStitch::fill_underlay_angle() const {
    return fill_underlay_angle_.get([this] {
        std::vector<double> angles;
        if (auto text = get_param("fill_underlay_angle")) {
            std::string_view rest = *text;
            bool readable = true;
            while (true) {
                const auto blank = rest.find(' ');
                std::string_view piece = rest.substr(0, blank);
                // A comma is removed only where it directly ends the piece, so this has to come
                // before the other blanks are trimmed. Commas without a blank after them stay
                // inside the piece, which is then parsed as one number.
                if (!piece.empty() && piece.back() == ',') piece.remove_suffix(1);
                // Tabs and line breaks around a number still read as the number.
                constexpr std::string_view other_blanks = "\t\n\r\f\v";
                const auto first = piece.find_first_not_of(other_blanks);
                piece = first == std::string_view::npos
                            ? std::string_view{}
                            : piece.substr(first, piece.find_last_not_of(other_blanks) - first + 1);
                auto value = toolkit::parse_number(piece);
                if (!value) {
                    readable = false;
                    break;
                }
                angles.push_back(*value * DEG);
                // The last piece has no blank after it. Without this exit, blank + 1 would wrap
                // round to 0, nothing would be removed from rest and the loop would read the same
                // piece for ever.
                if (blank == std::string_view::npos) break;
                rest.remove_prefix(blank + 1);
            }
            if (readable) return angles;
        }
        // A gradient fill lays its underlay along the gradient line, unless the attribute says
        // otherwise; an unreadable list falls back to the crossing angle like any other.
        if (!get_param("fill_underlay_angle") && method() == FillMethod::linear_gradient_fill) {
            // Reading the gradient may fail with a ValueError. It is swallowed here, because the
            // angle has a usable default below; do_linear_gradient_fill() reads the gradient again
            // and reports the failure.
            try {
                if (auto a = gradient_angle(node, gradient())) return std::vector<double>{-*a};
            } catch (const host::ValueError&) {}
        }
        // A quarter turn from the top stitching: with a fill angle of 0 the underlay runs at pi /
        // 2, so its rows cross those of the top rather than lie between them.
        return std::vector<double>{angle() + std::numbers::pi / 2};
    });
}

// Unset and 0 both mean three times the spacing of the top, so a top spacing of 0.25 mm gives an
// underlay spacing of 0.75 mm. The default follows row_spacing() after its floor has been applied,
// and is thus above zero too.
double FillStitch::fill_underlay_row_spacing() const {
    auto v = get_float_param("fill_underlay_row_spacing_mm");
    if (!v || *v == 0) return row_spacing() * 3;
    // A negative spacing cannot lay rows; the top fill's bound applies.
    return std::max(*v, MIN_MM);
}

// Unset and 0 both take over the top's maximum, which already has its floor. Another value gets
// the same floor here, because check_row_density() divides by it.
double FillStitch::fill_underlay_max_stitch_length() const {
    auto v = get_float_param("fill_underlay_max_stitch_length_mm");
    if (!v || *v == 0) return max_stitch_length();
    return std::max(*v, MIN_MM);
}

double FillStitch::fill_underlay_inset() const { return *get_float_param("fill_underlay_inset_mm", 0); }
bool FillStitch::fill_underlay_skip_last() const { return get_boolean_param("fill_underlay_skip_last", false); }
bool FillStitch::underlay_underpath() const { return get_boolean_param("underlay_underpath", true); }

// A stored seed wins. Otherwise the node's id is used, which gives two elements with the same
// settings different random stitches but lets each repeat its own. get_cache_key_data() includes
// this result for that reason.
std::string FillStitch::random_seed() const {
    if (auto seed = get_param("random_seed")) return *seed;
    return node.id().value_or("");
}

std::string FillStitch::cross_stitch_method() const { return get_param("cross_stitch_method", "simple_cross"); }
long long FillStitch::cross_thread_count() const { return bounded(get_int_param("cross_thread_count", 4).value_or(4)); }
std::pair<double, double> FillStitch::pattern_size() const {
    auto [x, y] = get_split_mm_param_as_px("pattern_size_mm", {3, 3});
    return {std::max(x, MIN_MM), std::max(y, MIN_MM)};
}
bool FillStitch::canvas_grid_origin() const { return get_boolean_param("canvas_grid_origin", true); }
// Both values are cut at 0, so the grid can be moved in the positive direction of each axis only.
std::pair<double, double> FillStitch::cross_offset() const {
    auto [x, y] = get_split_mm_param_as_px("cross_offset_mm", {0, 0});
    return {std::max(x, 0.0), std::max(y, 0.0)};
}
double FillStitch::cross_rotation() const { return *get_float_param("cross_rotation", 0); }
// Stays a percentage, at least 1. A coverage of 0 would accept crosses that do not touch the shape
// at all.
long long FillStitch::fill_coverage() const {
    return std::max(1LL, bounded(get_int_param("fill_coverage", 50).value_or(50)));
}
double FillStitch::max_cross_stitch_length() const {
    return std::max(*get_float_param("max_cross_stitch_length_mm", 11.0), MIN_MM);
}

// ---------------------------------------------------------------------------
// Geometry

EmbroideryElement::PointLists FillStitch::paths() const {
    // Flattens the path once and puts it into the order that original_shape() expects: largest
    // area first, no empty lists. The result is cached, and callers receive a copy that they may
    // change.
    return paths_.get([this] {
        PointLists lists = flatten(parse_path());
        for (auto& list : lists) {
            // A subpath of one or two points cannot form a ring, so it is replaced by a small
            // triangle at its first point. A lone point at (10, 10) becomes (10, 10), (11, 10),
            // (10, 11), with an area of 0.5. Its second point, if there is one, is lost.
            if (list.size() < 3 && !list.empty()) {
                const Point p = list.front();
                list = {p, Point(p.x + 1, p.y), Point(p.x, p.y + 1)};
            }
        }
        std::erase_if(lists, [](const auto& l) { return l.empty(); });
        // The largest subpath becomes the shell; the sort is stable so equal areas keep
        // their drawing order.
        std::vector<std::pair<double, std::size_t>> keyed;
        keyed.reserve(lists.size());
        // The absolute value is taken because the sign of the area only tells in which direction
        // the subpath was drawn. Without it, a large outline drawn the other way round would sort
        // behind its own holes.
        for (std::size_t i = 0; i < lists.size(); ++i) keyed.emplace_back(std::abs(geos::signed_area(lists[i])), i);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        PointLists sorted;
        sorted.reserve(lists.size());
        // Every index occurs once in keyed, so each list is moved out exactly once and none is
        // read after its move.
        for (const auto& [area, i] : keyed) sorted.push_back(std::move(lists[i]));
        return sorted;
    });
}

namespace {
// Keeps the first point and the first one that differs from it, and succeeds at a point that
// differs from both. A, B, A, B fails, while A, A, B, C succeeds. The number of points alone would
// not do, because a subpath may run back and forth over the same two.
bool has_three_distinct_points(const std::vector<Point>& points) {
    if (points.empty()) return false;
    const Point a = points.front();
    std::optional<Point> b;
    for (const Point& p : points) {
        if (p == a) continue;
        if (!b) {
            b = p;
        } else if (p != *b) {
            return true;
        }
    }
    return false;
}
}  // namespace

// Builds a single polygon from the subpaths: the largest is the shell and every other one a hole,
// wherever it lies. A subpath outside the shell thus makes the polygon invalid, which
// validation_warnings() reports and repaired_shape() mends. The reference points into the cache,
// so it lives as long as this element.
const Geometry& FillStitch::original_shape() const {
    return original_shape_.get([this] {
        PointLists lists = paths();
        // A subpath drawn over fewer than three distinct points encloses nothing and cannot
        // be a ring; it is left out rather than failing the whole shape.
        std::erase_if(lists, [](const std::vector<Point>& l) { return !has_three_distinct_points(l); });
        if (lists.empty()) return Geometry::empty(geos::GeomType::MultiPolygon);
        // Leaving out subpaths does not disturb the order from paths(), so the front one is still
        // the largest of those that remain. The early return above makes sure that there is a
        // front one.
        std::vector<std::vector<Point>> holes(lists.begin() + 1, lists.end());
        std::vector<Geometry> polygons;
        polygons.push_back(Geometry::polygon(lists.front(), holes));
        return Geometry::multi_polygon(std::move(polygons));
    });
}

// The caller gets a geometry of its own. Code in this class uses cached_shape() instead, to spare
// the copy.
Geometry FillStitch::shape() const { return cached_shape().clone(); }

namespace {
// Vertices of outline and clip together.
constexpr std::size_t kOutlineWorthAWorker = 256;

// `valid`, when known, is whether the unclipped outline is valid. `known_valid`, when given, is
// set to whether the result is valid without the engine's being asked.
Geometry repaired_shape(const Geometry& original, const std::optional<Geometry>& clip_geometry,
                        std::optional<bool> valid = std::nullopt, bool* known_valid = nullptr) {
    Geometry clipped;  // stays null when there is no clip or clipping fails
    if (clip_geometry) {
        try {
            // Both sides are made valid first, because the engine may refuse to intersect invalid
            // geometry. If it fails all the same, the null geometry stays in clipped and the shape
            // is sewn without its clip, rather than not at all.
            clipped = clip_geometry->make_valid().intersection(original.make_valid());
        } catch (const geos::GeosError&) {}
    }
    const GeometryView result = clipped ? GeometryView(clipped) : GeometryView(original);
    // What the caller knows concerns the outline before clipping. The intersection is another
    // geometry, so its validity has to be found out afresh.
    if (clipped) valid.reset();
    Geometry precise;
    // A known true goes straight in, an unknown validity is asked for, and a known false goes to
    // the repair without a second, costly check.
    if (valid.value_or(false) || (!valid && shape_is_valid(result))) {
        // The engine's snap rounding of a large outline costs more than the whole fill;
        // a shape whose rings keep clear of each other comes out the same from a
        // vertex-by-vertex rounding.
        auto quick = quick_set_precision(result, 1e-10);
        // Its rounding keeps a valid shape valid (see quick_set_precision), and so does
        // leaving out small polygons.
        if (quick && known_valid) *known_valid = true;
        precise = quick ? std::move(*quick) : result.set_precision(1e-10);
    } else {
        // The repair may split a self-crossing outline into several polygons, or leave lines and
        // points beside them; ensure_multi_polygon() brings the result into the one form that the
        // rest of the class expects.
        precise = result.make_valid().set_precision(1e-11);
    }
    // Small polygons are left out here, so the result can be empty even when the outline was not.
    // Code that takes parts or a point from the shape checks for emptiness first.
    return ensure_multi_polygon(precise, 3);
}
}  // namespace

// The shape that gets sewn, worked out on the first request. A prepared result is taken if there
// is one, which may mean waiting for the worker; otherwise the repair runs on this thread. The
// reference and the part views derived from it stay good for the life of the cached value.
const Geometry& FillStitch::cached_shape() const {
    return shape_.get([this] {
        // The prepared shape was made from the same outline and clip, either by prepare_shape() or
        // after the comparison in adopt_prepared_shape(), so it can stand in for the repair below.
        if (std::optional<PreparedShape> prepared = take_prepared_shape()) return prepared->shape.get();
        std::optional<bool> valid;
        {
            // The lock covers only the reading of the flag. Holding it through the repair would
            // make every other user of the prepared state wait.
            std::lock_guard lock(prepared_mutex_);
            valid = outline_valid_;
        }
        bool known_valid = false;
        Geometry shape = repaired_shape(original_shape(), clip_shape(), valid, &known_valid);
        // Fills the cache of cached_shape_valid() in advance, so that the engine is not asked
        // about a shape whose validity has just been settled.
        if (known_valid) shape_valid_.get([] { return true; });
        return shape;
    });
}

// Answers from its own cache, apart from the shape's. Where cached_shape() could not settle the
// question on the way, the engine is asked once, and the whole sewing and validation then share
// the answer.
bool FillStitch::cached_shape_valid() const {
    return shape_valid_.get([this] { return shape_is_valid(cached_shape()); });
}

// Starts the repair on a worker before the shape is needed; cached_shape() collects the result
// later. It does something only the first time, and nothing once the shape exists. Calling it is
// optional, because cached_shape() can do the same work itself.
void FillStitch::prepare_shape() const {
    std::lock_guard lock(prepared_mutex_);
    if (prepare_started_ || shape_.has_value()) return;
    // Set before the work and not after it, so an attempt that fails, or that decides against a
    // worker, is not made again.
    prepare_started_ = true;
    try {
        // The worker gets copies of its own: the engine's geometries are not safe to read from
        // two threads, and this element's are read here meanwhile.
        const Geometry& original = original_shape();
        const std::optional<Geometry>& clip = clip_shape();
        // A small outline is repaired in less time than it takes to hand it to a worker, unless
        // it crosses itself: the engine's repair of a few dozen such vertices takes a millisecond,
        // and clones repeat one small outline hundreds of times. Its validity is kept, so that
        // a valid one is not checked twice.
        if (original.num_coordinates() + (clip ? clip->num_coordinates() : 0) < kOutlineWorthAWorker) {
            // A small outline with a clip is left to cached_shape(). Its validity is not checked
            // here, because the clipped shape would need a check of its own anyway.
            if (clip) return;
            outline_valid_ = shape_is_valid(original);
            // A small valid outline needs no worker, and outline_valid_ now spares cached_shape()
            // the check. An invalid one goes on to the worker below, which receives the false and
            // starts with the repair.
            if (*outline_valid_) return;
        }
        // Called twice: one copy goes to the worker with the outline, the other stays in the
        // PreparedShape, where adopt_prepared_shape() compares it with the clip of another
        // element.
        auto copy_clip = [&] { return clip ? std::optional<Geometry>(clip->clone()) : std::nullopt; };
        Beside<Geometry> shape([original = original.clone(), clip = copy_clip(),
                                valid = outline_valid_] { return repaired_shape(original, clip, valid); },
                               true);
        prepared_ = PreparedShape{original.clone(), copy_clip(), std::move(shape)};
    } catch (...) {
        // Worked out, and failing again, where the shape is needed.
    }
}

// Hands the prepared shape out once. The reset is needed because an optional that was moved from
// still counts as holding a value; without it a second caller would receive an emptied shape.
std::optional<FillStitch::PreparedShape> FillStitch::take_prepared_shape() const {
    std::lock_guard lock(prepared_mutex_);
    std::optional<PreparedShape> out = std::move(prepared_);
    prepared_.reset();
    return out;
}

// Takes over a shape that was prepared for another element, provided that both would be repaired
// from the same input. Outline and clip must match in type and in every coordinate, with a
// tolerance of 0, and either both or neither must have a clip. On a mismatch, or on an error while
// comparing, the offer is dropped and this element works out its own shape.
void FillStitch::adopt_prepared_shape(PreparedShape prepared) const {
    const auto same = [](const GeometryView& a, const GeometryView& b) {
        return a.type() == b.type() && a.equals_exact(b, 0);
    };
    std::lock_guard lock(prepared_mutex_);
    if (prepare_started_ || shape_.has_value()) return;
    try {
        const std::optional<Geometry>& clip = clip_shape();
        if (!same(original_shape(), prepared.original) || clip.has_value() != prepared.clip.has_value()) return;
        if (clip && !same(*clip, *prepared.clip)) return;
    } catch (...) {
        return;
    }
    // Marks the preparation as done, so that a later prepare_shape() does not start a worker for a
    // shape that is already at hand.
    prepare_started_ = true;
    prepared_ = std::move(prepared);
}

std::size_t fill_shapes_ahead() { return worker_count(); }

std::optional<ElementPaint> FillStitch::color() const { return fill_color(); }

// Empty for a missing paint, a plain colour, a paint without a reference and a reference to
// something other than a linear gradient. The kind is checked before the object is built, so
// callers need only test the optional.
std::optional<host::LinearGradient> FillStitch::gradient() const {
    auto paint = fill_color();
    if (!paint || paint->is_color() || !paint->reference) return std::nullopt;
    if (!host::LinearGradient::is_linear_gradient(paint->reference)) return std::nullopt;
    return host::LinearGradient(paint->reference);
}

// A plain colour is used as it is, and a gradient is represented by its first stop. When there is
// no paint, no stop or no readable stop colour, the default thread colour is returned, so a group
// can be built in any case.
ThreadColor FillStitch::thread_color() const {
    auto paint = fill_color();
    if (!paint) return ThreadColor();
    if (paint->is_color()) return ThreadColor(*paint->color);
    if (auto g = gradient()) {
        auto stops = g->stops();
        if (!stops.empty())
            if (auto c = host::Color::try_parse(stops.front().color)) return ThreadColor(*c);
    }
    return ThreadColor();
}

// A positive amount grows the shape and a negative one shrinks it. If nothing is left, the result
// depends on validate: sewing gets the unchanged shape back, while validation gets the empty one
// and can warn. A square 4 wide shrunk by 3 on each side vanishes, so its underlay is sewn over
// the full square and the user sees a warning.
Geometry FillStitch::shrink_or_grow_shape(const GeometryView& shape, double amount, bool validate) {
    if (amount == 0) return ensure_multi_polygon(shape);
    Geometry grown = shape.buffer(amount);
    if (grown.is_empty() && !validate) return ensure_multi_polygon(shape);
    return ensure_multi_polygon(grown);
}

// The inset is stored as a positive amount of shrinking, hence the minus sign. A negative inset
// makes the underlay larger than the shape.
Geometry FillStitch::underlay_shape(const GeometryView& shape) const {
    return shrink_or_grow_shape(shape, -fill_underlay_inset());
}

Geometry FillStitch::fill_shape(const GeometryView& shape) const { return shrink_or_grow_shape(shape, expand()); }

// ---------------------------------------------------------------------------
// Stitching

std::optional<Point> FillStitch::first_stitch() const {
    if (auto command = get_command("starting_point")) return command->target_point;
    return std::nullopt;
}

// The previous stitch matters only when no command fixes the start. This has to follow the order
// of choice in get_starting_point(), just as uses_next_element() has to follow get_ending_point().
bool FillStitch::uses_previous_stitch() const { return !has_command("starting_point"); }
bool FillStitch::uses_next_element() const { return !has_command("ending_point"); }

// A starting command wins over the last stitch of the previous group. With neither, or with a
// previous group that has no stitches, the result is empty and the fill methods choose for
// themselves.
std::optional<Point> FillStitch::get_starting_point(const StitchGroup* previous_stitch_group) const {
    if (auto command = get_command("starting_point")) return command->target_point;
    if (previous_stitch_group && !previous_stitch_group->stitches.empty()) {
        const Stitch& s = previous_stitch_group->stitches.back();
        return Point(s.x, s.y);
    }
    return std::nullopt;
}

std::optional<Point> FillStitch::get_ending_point(std::optional<Point> next_stitch) const {
    if (auto command = get_command("ending_point")) return command->target_point;
    return next_stitch;
}

// Gathers the settings that the methods have in common. to_stitch_groups() does this once and
// passes the result to every part, so the attributes are not read again for each polygon.
FillCommon FillStitch::fill_common() const {
    FillCommon c;
    c.angle = angle();
    c.row_spacing = row_spacing();
    c.max_stitch_length = max_stitch_length();
    c.staggers = staggers();
    c.skip_last = skip_last();
    c.underpath = underpath();
    c.running_stitch_length = running_stitch_length();
    c.running_stitch_tolerance = running_stitch_tolerance();
    c.enable_random_stitch_length = enable_random_stitch_length();
    c.random_sigma = random_stitch_length_jitter();
    c.random_seed = random_seed();
    return c;
}

namespace {
// A method's parameters, starting from the fields that all methods share.
template <class Params>
Params method_params(const FillCommon& common) {
    Params p;
    // The cast assigns only the shared base part of the parameters; the fields that a method adds
    // keep their defaults until the caller sets them. Params therefore has to derive from
    // FillCommon.
    static_cast<FillCommon&>(p) = common;
    return p;
}
}  // namespace

// Estimates the number of rows and stitches from the size of the shape and hands both to
// check_fill_density() before any row is laid. The number of rows is the diagonal of the box over
// the spacing, which covers every angle; the number of stitches is the area over spacing times
// stitch length. Top and underlay are measured separately, since each has its own spacing and its
// own growth.
void FillStitch::check_row_density(FillMethod chosen, const GeometryView& shape, const FillCommon& common) const {
    if (shape.is_empty()) return;
    const Box box = shape.bounds();
    // The top is sewn on the shape grown by the expand setting, the underlay on the shape
    // grown by its negative inset: a shape grown by g is at most g·perimeter of the box, and
    // g² at each corner, larger.
    double diagonal = 0;
    double area = 0;
    const auto grown_by = [&](double grow) {
        // A shrunken shape is counted at its full size, because shrink_or_grow_shape() falls back
        // to that when nothing is left.
        grow = std::max(grow, 0.0);
        diagonal = std::hypot(box.width() + 2 * grow, box.height() + 2 * grow);
        // For a box of 100 by 50 grown by 2, this adds 2 * 150 * 2 + 4 * 4 = 616, which takes a
        // full rectangle from 5000 to 5616, exactly 104 * 54.
        area = shape.area() + 2 * (box.width() + box.height()) * grow + 4 * grow * grow;
    };
    // grown_by() leaves its results in diagonal and area, and check() reads them there. It must
    // therefore run before each group of checks, and once more before the one for the underlay.
    grown_by(expand());
    auto check = [&](double spacing, double stitch_length) {
        check_fill_density(diagonal / spacing, area / (spacing * stitch_length));
    };
    const bool rows = chosen == FillMethod::tatami_fill || chosen == FillMethod::legacy_fill ||
                      chosen == FillMethod::linear_gradient_fill || chosen == FillMethod::guided_fill;
    if (rows) {
        // An end spacing brings the rows closer, but never closer than the grating's smallest
        // step, a thousandth of the spacing.
        const auto end = end_row_spacing();
        // The narrower of the two spacings counts, because it gives the most rows. With a row
        // spacing of 1 and an end spacing of 0.5 the estimate uses 0.5; an end spacing of 0 is
        // raised to 0.001, which also keeps the division finite.
        const double spacing =
            end ? std::max(std::min(common.row_spacing, *end), common.row_spacing * 1e-3) : common.row_spacing;
        check(spacing, common.max_stitch_length);
    }
    if (chosen == FillMethod::contour_fill || chosen == FillMethod::circular_fill) {
        // Rings (or a spiral) a row spacing apart are about as long as the area over the
        // spacing; each bean stitch sews its stitch over again (the repeats are counted as
        // they are laid).
        const double stitch_length =
            chosen == FillMethod::contour_fill ? common.max_stitch_length : common.running_stitch_length;
        int bean = 0;
        // The largest entry of the pattern is taken for every stitch, so the estimate errs on the
        // high side. A repeat of 1 sews a stitch three times, which is the 1 + 2 * bean below.
        for (int r : bean_stitch_repeats()) bean = std::max(bean, std::abs(r));
        check_fill_density(diagonal / common.row_spacing, (1 + 2 * bean) * area / (common.row_spacing * stitch_length));
    }
    // These are the conditions under which to_stitch_groups() sews underlay. Only one layer is
    // measured; further angles in the list use the same spacing and length.
    if (fill_underlay() && chosen != FillMethod::legacy_fill && !fill_underlay_angle().empty()) {
        grown_by(-fill_underlay_inset());
        check(fill_underlay_row_spacing(), fill_underlay_max_stitch_length());
    }
}

// Sews one layer for each underlay angle and returns the groups together with the point where the
// last one ended. Every layer starts where the one before it stopped, and the caller uses the
// returned point as the start of the next polygon or of the top. valid passes on what is known
// about the polygon; empty means that it is unknown.
std::pair<std::vector<StitchGroup>, std::optional<Point>> FillStitch::do_underlay(const GeometryView& polygon,
                                                                                  std::optional<Point> start,
                                                                                  std::optional<bool> valid) const {
    std::vector<StitchGroup> groups;
    for (double a : fill_underlay_angle()) {
        check_stop_flag();
        // Filled field by field and not from FillCommon, because skipping, underpath, spacing and
        // length have settings of their own for the underlay. Only the staggers and the running
        // stitch values are taken from the top, and the randomizing of the top does not carry
        // over.
        TatamiFillParams p;
        p.angle = a;
        p.row_spacing = fill_underlay_row_spacing();
        p.end_row_spacing = p.row_spacing;
        p.max_stitch_length = fill_underlay_max_stitch_length();
        p.running_stitch_length = running_stitch_length();
        p.running_stitch_tolerance = running_stitch_tolerance();
        p.staggers = staggers();
        p.skip_last = fill_underlay_skip_last();
        p.starting_point = start;
        p.underpath = underlay_underpath();
        StitchGroup group(thread_color(), tatami_fill(polygon, p, valid), std::nullopt, false, false, lock_stitches(),
                          false, TagSet{"tatami_fill", "fill_underlay"});
        // A layer without stitches leaves the start where it was, so the next layer still joins on
        // to the last real stitch.
        if (!group.stitches.empty()) start = Point(group.stitches.back().x, group.stitches.back().y);
        groups.push_back(std::move(group));
    }
    return {std::move(groups), start};
}

// Used for the sewing itself, for the preparation on a worker and for foreseen_end(). They have to
// agree, so a new setting belongs here and not in one of the callers. Start and end are left open,
// because the preparation does not know them yet.
TatamiFillParams FillStitch::tatami_fill_params(const FillCommon& common) const {
    auto p = method_params<TatamiFillParams>(common);
    p.end_row_spacing = end_row_spacing();
    p.gap_fill_rows = static_cast<int>(gap_fill_rows());
    p.pull_compensation_px = pull_compensation_px();
    auto [pa, pb] = pull_compensation_percent();
    // Percentages become fractions here: 20 is passed on as 0.2.
    p.pull_compensation_percent = {pa / 100.0, pb / 100.0};
    return p;
}

std::vector<StitchGroup> FillStitch::do_tatami_fill(const FillCommon& common, const GeometryView& polygon,
                                                    std::optional<Point> start, std::optional<Point> end,
                                                    Beside<TatamiPreparation>* prepared) const {
    std::vector<Stitch> stitches;
    if (prepared) {
        // The rows were worked out beside the underlay, and get() waits for them if necessary.
        // Start and end come in only now, since the start is known only after the last underlay
        // stitch.
        stitches = prepared->get().stitches(start, end);
    } else {
        TatamiFillParams p = tatami_fill_params(common);
        p.starting_point = start;
        p.ending_point = end;
        stitches = tatami_fill(polygon, p);
    }
    std::vector<StitchGroup> out;
    out.emplace_back(thread_color(), std::move(stitches), std::nullopt, false, false, lock_stitches(),
                     force_lock_stitches(), TagSet{"tatami_fill", "fill_top"});
    return out;
}

// Takes neither a start nor an end point. Flip and reverse are the settings that steer its route,
// and the fill may come back as several runs, each of which becomes a group of its own.
std::vector<StitchGroup> FillStitch::do_legacy_fill(const FillCommon& common, const GeometryView& polygon) const {
    auto p = method_params<LegacyFillParams>(common);
    p.end_row_spacing = end_row_spacing();
    p.flip = flip();
    p.reverse = reverse();
    std::vector<StitchGroup> out;
    for (auto& stitches : legacy_fill(polygon, p)) {
        out.emplace_back(thread_color(), std::move(stitches), std::nullopt, false, false, lock_stitches(),
                         force_lock_stitches());
    }
    return out;
}

ContourFillParams FillStitch::contour_fill_params(const FillCommon& common) const {
    auto p = method_params<ContourFillParams>(common);
    p.strategy = contour_strategy();
    // Join styles beyond the three the dialog offers (only a hand edit stores one) round.
    const long long join = join_style();
    // The stored values 0, 1 and 2 become 1, 2 and 3, and anything else becomes 1, the same as a
    // stored 0.
    p.join_style = join >= 0 && join <= 2 ? static_cast<int>(join) + 1 : 1;
    p.clockwise = clockwise();
    p.avoid_self_crossing = avoid_self_crossing();
    p.smoothness = smoothness();
    p.bean_stitch_repeats = bean_stitch_repeats();
    p.repeats = repeats();
    return p;
}

// Uses the tree of rings that was prepared beside the underlay, when there is one, and builds it
// otherwise. Both ways go through contour_fill_params(), so the rings are the same. There is no
// end point: the strategy decides where the path stops.
std::vector<StitchGroup> FillStitch::do_contour_fill(const FillCommon& common, const GeometryView& polygon,
                                                     std::optional<Point> start, Beside<Tree>* prepared) const {
    const ContourFillParams p = contour_fill_params(common);
    // Without a start point the search for the nearest place to begin is made from the origin.
    const Point from = start.value_or(Point(0, 0));
    const std::vector<Point> points =
        prepared ? contour_fill(polygon, p, from, prepared->get()) : contour_fill(polygon, p, from);
    std::vector<Stitch> stitches(points.begin(), points.end());
    std::vector<StitchGroup> out;
    out.emplace_back(thread_color(), std::move(stitches), std::nullopt, false, false, lock_stitches(),
                     force_lock_stitches(), TagSet{"tatami_fill", "fill_top"});
    return out;
}

std::vector<StitchGroup> FillStitch::do_circular_fill(const FillCommon& common, const GeometryView& polygon,
                                                      std::optional<Point> start, std::optional<Point> end) const {
    auto p = method_params<CircularFillParams>(common);
    // The centre of the circles is the target command if the element has one, and otherwise the
    // centroid of the polygon. Both emptiness checks are needed, because an empty centroid has no
    // coordinates to read; the target then keeps its default.
    if (auto command = get_command("target_point")) {
        p.target = command->target_point;
    } else if (!polygon.is_empty()) {
        const Geometry c = polygon.centroid();
        if (!c.is_empty()) p.target = Point(c.x(), c.y());
    }
    // The end spacing gets the row spacing's lower bound, so that the circles cannot crowd without limit.
    p.end_row_spacing = end_row_spacing();
    if (p.end_row_spacing) p.end_row_spacing = std::max(*p.end_row_spacing, MIN_MM);
    p.bean_stitch_repeats = bean_stitch_repeats();
    p.repeats = repeats();
    std::vector<StitchGroup> out;
    out.emplace_back(thread_color(), circular_fill(polygon, p, start, end), std::nullopt, false, false, lock_stitches(),
                     force_lock_stitches(), TagSet{"circular_fill", "circular_fill_top"});
    return out;
}

// The grown polygon is filled, while original is the part before growing and index the place of
// the polygon among those grown from it. A failure to build the graph is turned into a message for
// the user instead of passing out of the element as an internal exception.
std::vector<StitchGroup> FillStitch::do_meander_fill(const FillCommon& common, const GeometryView& polygon,
                                                     const GeometryView& original, std::size_t index,
                                                     std::optional<Point> start, std::optional<Point> end) const {
    auto p = method_params<MeanderFillParams>(common);
    p.meander_pattern = meander_pattern();
    p.meander_scale = meander_scale();
    p.meander_angle = meander_angle();
    p.smoothness = smoothness();
    p.zigzag_spacing = zigzag_spacing();
    p.zigzag_width = zigzag_width();
    p.clip = clip();
    p.bean_stitch_repeats = bean_stitch_repeats();
    p.repeats = repeats();
    std::vector<Point> points;
    try {
        points = meander_fill(p, polygon, original, index, start, end);
    } catch (const MeanderGraphError& e) {
        fatal(e.what());
    }
    std::vector<StitchGroup> out;
    out.emplace_back(thread_color(), std::vector<Stitch>(points.begin(), points.end()), std::nullopt, false, false,
                     lock_stitches(), force_lock_stitches(), TagSet{"meander_fill", "meander_fill_top"});
    return out;
}

std::vector<StitchGroup> FillStitch::do_linear_gradient_fill(const FillCommon& common, const GeometryView& polygon,
                                                             std::optional<Point> start,
                                                             std::optional<Point> end) const {
    auto p = method_params<LinearGradientFillParams>(common);
    // An element without a linear gradient is not stopped here: the parameters keep their default
    // gradient, and validation_warnings() tells the user. A gradient that is there but cannot be
    // read ends the sewing with the reason.
    if (auto g = gradient()) {
        try {
            p.gradient = read_gradient(node, *g);
        } catch (const host::ValueError& e) {
            fatal(_("The linear gradient of this fill cannot be read: ") + e.what());
        }
    }
    p.color = thread_color();
    p.fill_underlay = fill_underlay();
    p.stop_at_ending_point = stop_at_ending_point();
    p.lock_stitches = lock_stitches();
    p.force_lock_stitches = force_lock_stitches();
    // A trim can come from a command attached to the element or from its own setting; either is
    // enough. The tartan fill decides in the same way.
    p.trim_after = has_command("trim") || trim_after();
    return linear_gradient_fill(polygon, p, start, end);
}

std::vector<StitchGroup> FillStitch::do_tartan_fill(const FillCommon& common, const GeometryView& polygon,
                                                    std::optional<Point> start, std::optional<Point> end) const {
    auto p = method_params<TartanFillParams>(common);
    // The settings are read from the node for every polygon. Settings that cannot be read raise
    // their error here, which validation_warnings() leaves to this call on purpose.
    p.settings = tartan::get_tartan_settings(node);
    p.herringbone_width = herringbone_width();
    p.rows_per_thread = rows_per_thread();
    p.tartan_angle = tartan_angle();
    p.stop_at_ending_point = stop_at_ending_point();
    p.fill_underlay = fill_underlay();
    p.bean_stitch_repeats = bean_stitch_repeats();
    p.lock_stitches = lock_stitches();
    p.force_lock_stitches = force_lock_stitches();
    p.trim_after = has_command("trim") || trim_after();
    try {
        return tartan_fill(polygon, p, start, end);
    } catch (const TartanFillTooLarge& e) {
        fatal(e.what());
    }
}

// Groups of one colour are brought together, with the colours in the order of their first
// appearance. Red, blue, red, green get the ranks 0, 1, 0, 2 and come out as red, red, blue,
// green. The stable sort keeps the sewing order within a colour, on which the routing depends.
void FillStitch::color_sort(std::vector<StitchGroup>& groups) {
    std::vector<std::optional<ThreadColor>> order;
    // Returns the place of the colour in order and adds a new colour at the end. A group without a
    // colour is a rank of its own, since the optionals are compared as they are.
    auto rank = [&](const std::optional<ThreadColor>& c) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == c) return i;
        order.push_back(c);
        return order.size() - 1;
    };
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    keyed.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) keyed.emplace_back(rank(groups[i].color), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StitchGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto& [r, i] : keyed) sorted.push_back(std::move(groups[i]));
    groups = std::move(sorted);
}

std::vector<StitchGroup> FillStitch::do_guided_fill(const FillCommon& common, const GeometryView& polygon,
                                                    std::optional<Point> start, std::optional<Point> end) const {
    const std::vector<Geometry> guides = get_guide_lines();
    // Without a usable guide line the part is filled with tatami rows instead, so the user gets
    // stitches along with the warning about the missing guide.
    if (guides.empty() || guides.front().is_empty()) return do_tatami_fill(common, polygon, start, end);
    auto p = method_params<GuidedFillParams>(common);
    // Strategies past the three the dialog offers (only a hand edit stores one) copy the guide.
    const long long strategy = guided_fill_strategy();
    p.strategy = strategy >= 0 && strategy <= 2 ? static_cast<int>(strategy) : 0;
    p.guide_angle = guided_fill_angle();
    p.flexible = stitch_position_method() == "flexible";
    p.smoothness = smoothness();
    p.bean_stitch_repeats = bean_stitch_repeats();
    // The element's own minimum wins, then the one in the document's metadata, and then 0.1 mm.
    // The metadata value is in millimetres and is converted here. get_cache_key_data() follows the
    // same order, so a change here has to be made there too.
    if (auto own = min_stitch_length()) {
        p.min_stitch_length = *own;
    } else {
        auto value = get_korvanell_metadata()["min_stitch_len_mm"];
        p.min_stitch_length = (value && value->is_number() ? value->get<double>() : 0.1) * PIXELS_PER_MM;
    }
    std::vector<StitchGroup> out;
    for (auto& stitches : guided_fill(polygon, guides.front(), get_anchor_line(true), start, end, p))
        out.emplace_back(thread_color(), std::move(stitches), std::nullopt, false, false, lock_stitches(),
                         force_lock_stitches(), TagSet{"guided_fill", "guided_fill_top"});
    return out;
}

// Grows the shape as a whole before it is split, so parts that meet through the growth are sewn as
// one. The other methods split first and grow each part afterwards. The parts are views into
// whole, which is why both are returned together.
FillStitch::CrossStitchParts FillStitch::_prepare_cross_stitch_shape(std::optional<Point> start) const {
    CrossStitchParts out;
    out.whole = ensure_multi_polygon(fill_shape(cached_shape()).make_valid());
    out.parts = parts_in_order(out.whole, start);
    return out;
}

std::vector<StitchGroup> FillStitch::do_cross_stitch(const StitchGroup* previous_stitch_group,
                                                     std::optional<Point> start, std::optional<Point> end) const {
    CrossStitchParams params;
    params.cross_stitch_method = cross_stitch_method();
    params.cross_thread_count = cross_thread_count();
    params.cross_rotation = cross_rotation();
    params.canvas_grid_origin = canvas_grid_origin();
    params.cross_offset = cross_offset();
    params.pattern_size = pattern_size();
    params.fill_coverage = static_cast<double>(fill_coverage());
    params.max_cross_stitch_length = max_cross_stitch_length();
    const auto center_x = node.get("inkscape:transform-center-x");
    const auto center_y = node.get("inkscape:transform-center-y");
    if (center_x && center_y) {
        auto x = toolkit::parse_number(*center_x), y = toolkit::parse_number(*center_y);
        // Both coordinates must be readable and finite; otherwise the transform centre stays
        // unset, as it does when one of the attributes is missing.
        if (x && y && std::isfinite(*x) && std::isfinite(*y)) {
            // Stored in the document's units.
            const double px = host::unit_in_px(node.document().document_unit()).value_or(1.0);
            params.transform_center = Point(*x * px, *y * px);
        }
    }

    // The start passed in only decides the order of the parts. Inside the loop it is replaced for
    // every part by the place where the thread really is.
    const CrossStitchParts prepared = _prepare_cross_stitch_shape(start);
    std::vector<StitchGroup> groups;
    for (std::size_t k = 0; k < prepared.parts.size(); ++k) {
        check_stop_flag();
        start = get_starting_point(groups.empty() ? previous_stitch_group : &groups.back());
        std::optional<Point> part_end = end;
        // Each part but the last ends at its point nearest the next one, which keeps the jump
        // between them short. The last part aims at the end point of the whole element.
        if (k + 1 < prepared.parts.size()) part_end = prepared.parts[k].nearest_points(prepared.parts[k + 1])[0];
        std::vector<std::vector<Stitch>> cycles;
        try {
            cycles = cross_stitch(params, prepared.parts[k], start, part_end);
        } catch (const CrossGridTooLarge& e) {
            fatal(e.what());
        }
        // One part can give several runs, each of which becomes a group. The next part starts from
        // the last stitch of the last of these groups.
        for (auto& stitches : cycles)
            groups.emplace_back(thread_color(), std::move(stitches), std::nullopt, false, false, lock_stitches(),
                                force_lock_stitches(), TagSet{"cross_stitch"});
    }
    return groups;
}

// With a start point the parts are sorted by their distance from it, and without one by their left
// edge. Distances of 30, 5 and 12 give the second, the third and then the first part. The
// distances are all measured from the start, not from part to part, and equal ones keep their
// order. The result consists of views, so whole has to outlive it.
std::vector<GeometryView> FillStitch::parts_in_order(const Geometry& whole, std::optional<Point> start) {
    std::vector<GeometryView> parts;
    if (!whole.is_empty()) parts = whole.parts();
    // Most fills are one polygon: there is no order to find, and no distance to ask the engine for.
    if (parts.size() <= 1) return parts;
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(parts.size());
    const Geometry start_point = start ? Geometry::point(*start) : Geometry();
    for (std::size_t i = 0; i < parts.size(); ++i)
        keyed.emplace_back(start ? parts[i].distance(start_point) : parts[i].bounds().left, i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GeometryView> sorted;
    sorted.reserve(parts.size());
    for (const auto& [key, i] : keyed) sorted.push_back(parts[i]);
    return sorted;
}

// Asks the free function of the same name whether the outline with this row spacing is big enough.
// The namespace in the call is required, because the member hides that function. An error counts
// as no, since this is only a question of speed.
bool FillStitch::worth_a_worker() const {
    try {
        const Geometry& outline = original_shape();
        return !outline.is_empty() && korvanell::worth_a_worker(outline, row_spacing());
    } catch (const std::exception&) {
        return false;  // the sewing in order tells what is wrong
    }
}

// Tells where this fill will end without sewing it, so that whatever follows can be started early.
// It gives an answer only for a switched-on tatami fill without an ending command and without pull
// compensation. An empty result means that the end cannot be foreseen, not that there is none.
std::optional<Point> FillStitch::foreseen_end(std::optional<Point> start, Point end) const {
    if (!fill() || method() != FillMethod::tatami_fill || has_command("ending_point")) return std::nullopt;
    // A pull-compensated top is sewn on another shape than its part's.
    const TatamiFillParams params = tatami_fill_params(fill_common());
    if (params.pull_compensation_px != std::pair{0.0, 0.0} || params.pull_compensation_percent != std::pair{0.0, 0.0})
        return std::nullopt;
    if (auto command = get_command("starting_point")) start = command->target_point;
    // The parts have to be ordered exactly as in to_stitch_groups(), including the start command
    // that takes precedence. Only then is the back one the part that will be sewn last.
    const std::vector<GeometryView> parts = parts_in_order(cached_shape(), start);
    if (parts.empty()) return std::nullopt;
    const Geometry grown = fill_shape(parts.back());
    if (grown.is_empty()) return std::nullopt;
    // The last polygon of the last grown part is the last thing sewn, so the end lies on its
    // outline, at the point nearest the wanted one.
    return tatami_end_on_outline(grown.parts().back(), end);
}

// Sews the whole element. The shape is split into parts, each part gets its underlay and then its
// top, and each starts from the last stitch before it. Tatami parts may be sewn on workers in
// advance, but they are put together in order here. Gradient and tartan fills of several parts are
// finally regrouped by colour.
std::vector<StitchGroup> FillStitch::to_stitch_groups(const StitchGroup* last_stitch_group,
                                                      const EmbroideryElement* next_element) {
    if (!fill()) return {};
    const FillMethod chosen = method();
    // Validation keeps such an element out of the pipeline; a direct caller is stopped here,
    // since sewing another method in its place would give the user a different design.
    if (!is_built(chosen)) fatal(method_name(chosen) + ": " + FillMethodNotAvailableError::kind_description());

    std::optional<Point> start = get_starting_point(last_stitch_group);
    const std::optional<Point> final_end = get_ending_point(next_stitch(next_element));
    // Cross stitch sews its own parts, without underlay.
    if (chosen == FillMethod::cross_stitch) return do_cross_stitch(last_stitch_group, start, final_end);

    const FillCommon common = fill_common();
    const Geometry& whole = cached_shape();
    const std::vector<GeometryView> parts = parts_in_order(whole, start);

    // The underlays and the top stitching of a part clamp their travel to the same outline.
    const PolygonClampSharing share_clamp_shapes;
    const bool legacy = chosen == FillMethod::legacy_fill;
    // Done for the whole shape before the first part is sewn or given to a worker, so an excessive
    // fill is stopped before it costs anything.
    check_row_density(chosen, whole, common);
    // Each piece but the last ends at its point nearest the next one.
    std::vector<std::optional<Point>> ends(parts.size(), final_end);
    // Only the parts before the last one are changed; the last keeps the end point of the element,
    // with which the vector was filled. With a single part the loop does nothing.
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) ends[k] = parts[k].nearest_points(parts[k + 1])[0];

    // One piece: its underlays, then its top, from `start` towards `end`, onto `out`.
    const auto sew_part = [&](const GeometryView& part, std::optional<Point> start, std::optional<Point> end,
                              std::vector<StitchGroup>& out) {
        // The views in grown_parts point into this geometry, so it is declared before them and
        // before the prepared work, and goes away after both.
        Geometry grown = fill_shape(part);
        const std::vector<GeometryView> grown_parts = grown.is_empty() ? std::vector<GeometryView>{} : grown.parts();
        // A tatami top's rows and travel lines do not depend on where the underlay ends, so
        // they are worked out beside it.
        std::vector<Beside<TatamiPreparation>> prepared_tops;
        // So are a contour top's rings.
        std::vector<Beside<Tree>> prepared_contours;
        const bool tatami_top = chosen == FillMethod::tatami_fill;
        // Parts of a valid shape are valid, and so are the underlay's and the top's polygons
        // where they are those parts as they stand.
        const auto valid_unless = [&](bool changed) {
            // Gives true or nothing, but not false: a polygon that was grown or inset is of
            // unknown validity, and the fill then has to check for itself.
            return !changed && cached_shape_valid() ? std::optional<bool>(true) : std::nullopt;
        };
        if (fill_underlay() && !legacy) {
            // The preparation pays only when there is underlay to sew meanwhile. Each list gets
            // one entry for every polygon in grown_parts, in the same order, because the loop over
            // the tops finds its entry by the index j.
            if (tatami_top)
                for (const auto& polygon : grown_parts)
                    prepared_tops.push_back(
                        prepare_tatami_fill(polygon, tatami_fill_params(common), valid_unless(expand() != 0)));
            if (chosen == FillMethod::contour_fill)
                for (const auto& polygon : grown_parts)
                    prepared_contours.push_back(prepare_contour_tree(polygon, contour_fill_params(common)));
            Geometry inset = underlay_shape(part);
            for (const auto& polygon : inset.is_empty() ? std::vector<GeometryView>{} : inset.parts()) {
                auto [underlay, next_start] = do_underlay(polygon, start, valid_unless(fill_underlay_inset() != 0));
                for (auto& g : underlay) out.push_back(std::move(g));
                // Carries the end of one underlay polygon to the next and finally to the top.
                // start is this lambda's own copy, so the value outside is not touched.
                start = next_start;
            }
        }

        std::size_t j = 0;
        for (const auto& polygon : grown_parts) {
            check_stop_flag();
            std::vector<StitchGroup> top;
            switch (chosen) {
                case FillMethod::meander_fill: top = do_meander_fill(common, polygon, part, j, start, end); break;
                case FillMethod::linear_gradient_fill:
                    top = do_linear_gradient_fill(common, polygon, start, end);
                    break;
                case FillMethod::legacy_fill: top = do_legacy_fill(common, polygon); break;
                case FillMethod::contour_fill:
                    top = do_contour_fill(common, polygon, start,
                                          prepared_contours.empty() ? nullptr : &prepared_contours[j]);
                    break;
                case FillMethod::circular_fill: top = do_circular_fill(common, polygon, start, end); break;
                case FillMethod::guided_fill: top = do_guided_fill(common, polygon, start, end); break;
                case FillMethod::tartan_fill: top = do_tartan_fill(common, polygon, start, end); break;
                // Tatami arrives here. Cross stitch has left the function further up, and a method
                // that is not built was stopped at the beginning.
                default:
                    top = do_tatami_fill(common, polygon, start, end,
                                         prepared_tops.empty() ? nullptr : &prepared_tops[j]);
                    break;
            }
            for (auto& g : top) out.push_back(std::move(g));
            ++j;
        }
    };

    // A tatami fill's pieces after the first are sewn on the workers, each from where the piece
    // before it is foreseen to end: on that piece's outline, nearest its end point.
    SewingsAhead ahead(parts.size());
    // Sewing in advance needs a second part to sew, and workers to sew it on. Other methods do not
    // qualify, because the place where their parts end is not foreseen.
    if (parts.size() > 1 && chosen == FillMethod::tatami_fill && worker_count() > 1 && !loops_stay_here() &&
        !debug().enabled()) {
        // Read by the pieces' sewing: worked out here, so that the shape is not read on two threads.
        (void)cached_shape_valid();
        const std::optional<Point> fixed_start = first_stitch();  // every piece starts there
        // The first part is left out: it is sewn on this thread while the workers deal with the
        // later ones.
        for (std::size_t k = 1; k < parts.size(); ++k) {
            if (!korvanell::worth_a_worker(parts[k], row_spacing())) continue;
            std::optional<Point> from = fixed_start;
            if (!from) {
                // Predicts the end of the previous part in the same way as foreseen_end() does for
                // a whole element: the last polygon of the grown part, at the point on its outline
                // nearest the planned end. Without an outline there is nothing to predict, and the
                // part waits for its turn.
                const Geometry grown = fill_shape(parts[k - 1]);
                if (grown.is_empty()) continue;
                from = tatami_end_on_outline(grown.parts().back(), *ends[k - 1]);
                if (!from) continue;
            }
            // The worker gets a detached copy of the part and its own copies of start and end.
            // sew_part is captured by reference, with all that it refers to, so these have to stay
            // in place while the task runs.
            ahead.start(k, true, from,
                        [&sew_part, piece = parts[k].detached(), from,
                         end = ends[k]]() -> std::optional<std::vector<StitchGroup>> {
                            try {
                                const PolygonClampSharing share;
                                std::vector<StitchGroup> out;
                                sew_part(piece, from, end, out);
                                return out;
                            } catch (...) {
                                // An error on the worker only withdraws the early result. The part
                                // is then sewn in order below, where the same error comes up at
                                // the right moment and reaches the caller.
                                return std::nullopt;
                            }
                        });
        }
    }

    std::vector<StitchGroup> groups;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        check_stop_flag();
        // The real start of this part: the starting command, or else the last stitch sewn so far.
        // For the first part that is the stitch before this element.
        start = get_starting_point(groups.empty() ? last_stitch_group : &groups.back());
        // take() is given the real start, to be held against the one assumed when the part was
        // sent to a worker. When it returns nothing, the part is sewn here as if no attempt had
        // been made.
        if (std::optional<std::vector<StitchGroup>> sewn = ahead.take(k, start)) {
            for (auto& g : *sewn) groups.push_back(std::move(g));
            continue;
        }
        sew_part(parts[k], start, ends[k], groups);
    }
    // Every part brings its own sequence of colours. Without the sorting, two parts with the same
    // three colours would need five colour changes instead of two. A single part is already in
    // order.
    if (chosen == FillMethod::linear_gradient_fill && parts.size() > 1) color_sort(groups);
    if (chosen == FillMethod::tartan_fill && parts.size() > 1) {
        // Running-stitch lines follow all fills, so that each colour is threaded once per kind.
        std::vector<StitchGroup> fills, runs;
        for (auto& g : groups) {
            // The first stitch of a group decides its kind, and a group without stitches counts as
            // a fill.
            const bool run = !g.stitches.empty() && g.stitches.front().has_tag("tartan_run");
            (run ? runs : fills).push_back(std::move(g));
        }
        color_sort(fills);
        color_sort(runs);
        for (auto& g : runs) fills.push_back(std::move(g));
        groups = std::move(fills);
    }
    return groups;
}

// ---------------------------------------------------------------------------
// Validation

Point FillStitch::point_inside_shape() const {
    // The representative point is used because it lies within the shape, which a centroid need not
    // do in a ring or a crescent. An empty shape gives the default point.
    const Geometry& s = cached_shape();
    if (s.is_empty()) return {};
    Geometry p = s.representative_point();
    return {p.x(), p.y()};
}

namespace {
Point location_of(const InvalidLocation& where, const GeometryView& fallback) {
    // The engine's own coordinates are the most precise and come first. After them comes a point
    // on the fallback shape, and the default point if that is empty or the engine fails once more.
    if (where.position) return *where.position;
    // Without a location the problem is shown on the shape itself.
    try {
        if (!fallback.is_empty()) {
            Geometry p = fallback.representative_point();
            return {p.x(), p.y()};
        }
    } catch (const geos::GeosError&) {}
    return {};
}

Point centroid_of(const GeometryView& g) {
    if (g.is_empty()) return {};
    Geometry c = g.centroid();
    // The second check is for geometry whose centroid has no coordinates although the geometry
    // itself is not empty.
    if (c.is_empty()) return {};
    return {c.x(), c.y()};
}
}  // namespace

std::vector<ValidationErrorPtr> FillStitch::validation_errors() const {
    // Asked twice of a fill sewn ahead (there, and where it is embroidered in order); the
    // validity of a large shape is worth keeping.
    return validation_errors_.get([this] { return find_validation_errors(); });
}

// The checks go from the basic to the particular, and the first two end the search. Settings out
// of range come first, because the shape and the methods are worked out from them. Then the
// repaired shape must be valid, since the remaining errors are placed on a point inside it.
std::vector<ValidationErrorPtr> FillStitch::find_validation_errors() const {
    std::vector<ValidationErrorPtr> out = parameter_range_errors([this] { return first_path_point(); });
    if (!out.empty()) return out;
    const Geometry& s = cached_shape();
    if (!cached_shape_valid()) {
        auto where = parse_invalid_reason(s.is_valid_reason());
        // The envelope is handed over as the fallback because a point can be found in it even when
        // the outline itself is broken.
        out.push_back(std::make_shared<InvalidShapeError>(location_of(where, original_shape().envelope())));
        return out;
    }
    const FillMethod chosen = method();
    switch (chosen) {
        case FillMethod::contour_fill:
        case FillMethod::circular_fill:
        case FillMethod::meander_fill:
            // Only these three methods sew their path repeatedly by the repeats setting, so a high
            // value left over from another method does not block a fill.
            if (repeats() > MAX_DOUBLING_REPEATS)
                out.push_back(std::make_shared<TooManyRepeatsError>(point_inside_shape()));
            break;
        default: break;
    }
    // A fill that is switched off sews nothing, whatever its method.
    if (fill() && !is_built(chosen))
        out.push_back(std::make_shared<FillMethodNotAvailableError>(point_inside_shape(), method_name(chosen)));
    return out;
}

// Looks at both stages of the shape: the outline as drawn for crossing borders and loose pieces,
// and the repaired one for size, insets and the needs of the chosen method. Such an outline is a
// warning and not an error, because the repair usually makes it usable.
std::vector<ValidationMessagePtr> FillStitch::validation_warnings() const {
    std::vector<ValidationMessagePtr> out;
    const Geometry& original = original_shape();
    if (!original.is_valid()) {
        auto where = parse_invalid_reason(original.is_valid_reason());
        Point at = location_of(where, original.envelope());
        if (where.reason.find("Hole lies outside shell") != std::string::npos)
            out.push_back(std::make_shared<UnconnectedWarning>(at));
        else
            out.push_back(std::make_shared<BorderCrossWarning>(at));
    }

    const Geometry& s = cached_shape();
    const std::vector<GeometryView> parts = s.is_empty() ? std::vector<GeometryView>{} : s.parts();
    const double total_area = s.area();
    std::string label = node.label().value_or(id().value_or(""));
    for (const auto& part : parts) {
        const Point c = centroid_of(part);
        // The total area is compared and not that of the part. Two parts of 8 and 9 make 17 and
        // give two warnings, while two of 15 make 30 and give none.
        if (total_area < 20) out.push_back(std::make_shared<SmallShapeWarning>(c, label));
        // The last argument asks for the true result of growing or shrinking. Without it an
        // emptied shape would be replaced by the original, and neither of these two warnings could
        // appear.
        if (shrink_or_grow_shape(part, expand(), true).is_empty()) out.push_back(std::make_shared<ExpandWarning>(c));
        if (shrink_or_grow_shape(part, -fill_underlay_inset(), true).is_empty())
            out.push_back(std::make_shared<UnderlayInsetWarning>(c));
    }

    const FillMethod chosen = method();
    if (chosen == FillMethod::guided_fill) {
        const Point c = centroid_of(s);
        auto lines = get_guide_lines();
        // The three cases exclude each other, and their order matters: front() may be used only
        // once the list is known to be filled. The test for several lines comes before the one for
        // position, as only the first line is used for sewing.
        if (lines.empty() || lines.front().is_empty())
            out.push_back(std::make_shared<MissingGuideLineWarning>(c));
        else if (lines.size() > 1)
            out.push_back(std::make_shared<MultipleGuideLineWarning>(c));
        else if (lines.front().disjoint(s))
            out.push_back(std::make_shared<DisjointGuideLineWarning>(c));
        // A guided fill ends here, so the checks for gradient, stroke, tartan and cross stitch
        // below are not made for it.
        return out;
    }

    if (chosen == FillMethod::linear_gradient_fill && !gradient())
        out.push_back(std::make_shared<NoGradientWarning>(point_inside_shape()));

    auto own_stroke = host::node_style(node).get("stroke");
    if (own_stroke && *own_stroke != "none") {
        Point at = point_inside_shape();
        // An empty repaired shape has no point inside it, so the warning is moved to the first
        // point of the drawn path, if there is one.
        if (s.is_empty()) {
            const auto lists = paths();
            if (!lists.empty() && !lists.front().empty()) at = lists.front().front();
        }
        out.push_back(std::make_shared<StrokeAndFillWarning>(at));
    }

    if (chosen == FillMethod::tartan_fill) {
        bool no_stripes = false;
        try {
            const auto stripes = tartan::get_tartan_stripes(tartan::get_tartan_settings(node));
            // The settings yield two sets of stripes, and one of them is enough for a pattern.
            // Only when both are empty is there nothing to sew.
            no_stripes = stripes[0].empty() && stripes[1].empty();
        } catch (const KorvanellException&) {
            // Settings that cannot be read are reported, naming the key, when the fill is sewn.
        }
        if (no_stripes) out.push_back(std::make_shared<NoTartanStripeWarning>(point_inside_shape()));
        auto tartan = node.get("korvanell:tartan");
        if (!tartan || tartan->empty())
            out.push_back(std::make_shared<DefaultTartanStripeWarning>(point_inside_shape()));
    }

    if (chosen == FillMethod::cross_stitch) {
        // Only whether a box fits counts here: the element's own method and rotation do not enter.
        CrossGridParams grid;
        grid.pattern_size = pattern_size();
        grid.coverage = static_cast<double>(fill_coverage());
        grid.cross_stitch_method = "simple_cross";
        grid.cross_offset = cross_offset();
        grid.canvas_grid_origin = canvas_grid_origin();
        grid.thread_count = cross_thread_count();
        // No start point is given, so the parts come from left to right. The growing and splitting
        // are the same as for sewing, which makes this test see the polygons that will be sewn.
        const CrossStitchParts prepared = _prepare_cross_stitch_shape(std::nullopt);
        for (const auto& polygon : prepared.parts) {
            try {
                // A part that receives at least one box can be stitched. Each part without one
                // gets a warning of its own, at a point inside it.
                if (!CrossGeometries(polygon, grid).boxes.empty()) continue;
            } catch (const CrossGridTooLarge&) {
                continue;  // boxes enough; stitching reports the size
            }
            Geometry at = polygon.representative_point();
            out.push_back(std::make_shared<CrossPatternCoverageWarning>(Point(at.x(), at.y())));
        }
    }
    return out;
}

// Collects what the stitches take from the gradient: offsets, colours with opacity, direction and
// transform. The gradient is an element of its own in the document, so a change to it does not
// show in the attributes of the fill. Without a gradient the object stays empty, and an unreadable
// value ends the collecting with what has been gathered so far.
EmbroideryElement::json FillStitch::gradient_cache_key_data() const {
    json data = json::object();
    const auto g = gradient();
    if (!g) return data;
    try {
        const auto stops = g->stops();
        json offsets = json::array(), styles = json::array();
        for (const auto& stop : stops) {
            offsets.push_back(stop.offset);
            styles.push_back(json::array({stop.color, stop.opacity}));
        }
        data["stops"] = std::move(offsets);
        data["orientation"] = json::array({g->x1(), g->x2(), g->y1(), g->y2()});
        data["styles"] = std::move(styles);
        // The gradient's own transform turns the rows as much as its vector does.
        data["transform"] = host::transform_text(g->gradient_transform());
    } catch (const host::ValueError&) {}
    return data;
}

EmbroideryElement::json FillStitch::get_cache_key_data(const std::optional<Stitch>&, const EmbroideryElement*) const {
    // The seed falls back to the node's id, which is no declared parameter; without it two
    // fills that differ only there would share cached stitches.
    json data = json::array();
    data.push_back(random_seed());
    // A guided fill without a minimum stitch length of its own takes the document's.
    if (method() == FillMethod::guided_fill && !min_stitch_length()) {
        // A document without the setting adds a null, so the key differs from that of a document
        // which stores a value, even if that value equals the default in do_guided_fill().
        auto value = get_korvanell_metadata()["min_stitch_len_mm"];
        data.push_back(value ? *value : json());
    }
    return data;
}

}  // namespace korvanell
