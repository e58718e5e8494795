/*
 * Offers the parameters that can be varied in test swatches, matched to the kinds of element
 * selected. Three fixed tables, for strokes, fills and satins, pair a parameter id with the name
 * shown for it. The effect checks the selection, then the display, then the elements themselves,
 * joins the tables that apply and hands the result to the window. The order of those checks
 * matters, because reading the elements can already change the document.
 */
#include "lib/extensions/settings/test_swatches.h"

#include <string>

#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/extensions/utils/small_windows.h"
#include "lib/i18n.h"
#include "lib/window_module.h"

namespace korvanell {

namespace {

// The names are shown as they stand, untranslated.
std::vector<ParamOption> table(std::initializer_list<std::pair<const char*, const char*>> rows) {
    // Copies the literals into owned strings, so the finished table does not depend on the
    // temporary row list it was built from.
    std::vector<ParamOption> out;
    for (const auto& [id, name] : rows) out.push_back({std::string(id), std::string(name), std::nullopt});
    return out;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and later calls cost nothing. The rows keep the order written here.
const std::vector<ParamOption>& stroke_choices() {
    static const std::vector<ParamOption> choices = table({
        {"running_stitch_tolerance_mm", "Running Stitch Tolerance mm"},
        {"repeats", "Repeats"},
        {"running_stitch_length_mm", "Running Stitch Length mm"},
        {"bean_stitch_repeats", "Bean Stitch Repeats (Bean Stitch)"},
        {"exponent", "Exponent (Ripple)"},
        {"grid_size_mm", "Grid Size mm (Ripple)"},
        {"line_count", "Line Count (Ripple)"},
        {"min_line_dist_mm", "Minimum Line Distanse mm (Ripple)"},
        {"scale_end", "Scale End (Ripple)"},
        {"scale_start", "Scale Start (Ripple)"},
        {"skip_end", "Skip End (Ripple)"},
        {"skip_start", "Skip Start (Ripple)"},
        {"max_stitch_length_mm", "Maximum Stitch Length mm (Manual Stitch)"},
        {"pull_compensation_mm", "Pull Compensation mm (ZigZag)"},
        {"zigzag_spacing_mm", "Zigzag Spacing mm (Satin, Zigzag)"},
    });
    return choices;
}

// Shares some ids with the stroke table, such as "repeats" and "running_stitch_length_mm", but
// with names of its own. An id is therefore unique within one table only, not across a joined
// list.
const std::vector<ParamOption>& fill_choices() {
    static const std::vector<ParamOption> choices = table({
        {"running_stitch_length_mm", "Running Stitch Length mm"},
        {"running_stitch_tolerance_mm", "Running Stitch Tolerance mm"},
        {"max_stitch_length_mm", "Maximum Stitch Length mm (Tatami Fill, Contour Fill, Guided Fill)"},
        {"angle", "Angle (Tatami Fill)"},
        {"row_spacing_mm", "Row Spacing mm"},
        {"end_row_spacing_mm", "End Row Spacing mm"},
        {"expand_mm", "Expand mm"},
        {"repeats", "Repeats (Circular Fill, Meander Fill)"},
        {"bean_stitch_repeats", "Bean Stitch Repeats (Circular Fill, Meander Fill)"},
        {"meander_angle", "Meander Pattern: Angle (Meander Fill)"},
        {"meander_scale_percent", "Meander Pattern: Scale Percent (Meander Fill)"},
        {"smoothness_mm", "Smoothness mm (Contour Fill, Meander Fill)"},
        {"staggers", "Staggers (Tatami Fill, Guided Fill"},
        {"fill_underlay_angle", "Fill Underlay: Angle"},
        {"fill_underlay_inset_mm", "Fill Underlay: Inset mm"},
        {"fill_underlay_max_stitch_length_mm", "Fill Underlay: Maximum Stitch Length mm"},
        {"fill_underlay_row_spacing_mm", "Fill Underlay: Row Spacing mm"},
    });
    return choices;
}

// Kept in a static like the other two tables. Several lengths come both in mm and in percent, for
// example the pull compensation and the underlay insets; these are separate parameters with
// separate ids, so each has its own row.
const std::vector<ParamOption>& satin_choices() {
    static const std::vector<ParamOption> choices = table({
        {"zigzag_spacing_mm", "Zigzag Spacing mm"},
        {"random_zigzag_spacing_percent", "Random Zigzag Spacing percent"},
        {"pull_compensation_mm", "Pull Compensation mm"},
        {"pull_compensation_percent", "Pull Compensation percent"},
        {"random_width_decrease_percent", "Random Width Decrease percent"},
        {"random_width_increase_percent", "Random width Increase percent"},
        {"short_stitch_inset", "Short Stitch: Inset"},
        {"max_stitch_length_mm", "Maximum Stitch Length mm"},
        {"split_staggers", "Split Staggers"},
        {"short_stitch_distance_mm", "Short Stitch: Distance mm"},
        {"min_random_split_length_mm", "Minimum Random Split Length mm"},
        {"random_split_jitter_percent", "Random Split Jitter percent"},
        {"center_walk_underlay_position", "Center Walk Underlay: Position"},
        {"center_walk_underlay_repeats", "Center Walk Underlay: Repeats"},
        {"center_walk_underlay_stitch_length_mm", "center Walk Underlay: Stitch Length mm"},
        {"contour_underlay_inset_mm", "Contour Underlay: Inset mm"},
        {"contour_underlay_inset_percent", "Contour Underlay: Inset percent"},
        {"contour_underlay_stitch_length_mm", "Contour Underlay: Stitch Length mm"},
        {"zigzag_underlay_inset_mm", "Zigzag Underlay: Inset_mm"},
        {"zigzag_underlay_inset_percent", "Zigzag Underlay: Inset percent"},
        {"zigzag_underlay_max_stitch_length_mm", "ZigZag Underlay: Maximum Stitch Length mm"},
        {"zigzag_underlay_spacing_mm", "Zigzag Underlay: Spacing mm"},
    });
    return choices;
}

// Joins the tables in the order in which their kinds first appear among the elements. A stroke, a
// fill and another stroke give the 15 stroke rows followed by the 17 fill rows, 32 in all.
// Elements of other kinds add nothing, so the result can be empty.
std::vector<ParamOption> swatch_choices(const std::vector<std::shared_ptr<EmbroideryElement>>& elements) {
    std::vector<ParamOption> out;
    bool fill = false, satin = false, stroke = false;
    // The flag is taken by reference, so each kind remembers that its table is already in and
    // further elements of that kind add no repeated rows. The rows are copied, leaving the shared
    // table untouched.
    const auto add = [&](bool& added, const std::vector<ParamOption>& choices) {
        if (added) return;
        added = true;
        out.insert(out.end(), choices.begin(), choices.end());
    };
    // Kinds are told apart by the element's name, and an element matches at most one branch.
    for (const auto& element : elements) {
        if (element->name() == FillStitch::NAME)
            add(fill, fill_choices());
        else if (element->name() == SatinColumn::NAME)
            add(satin, satin_choices());
        else if (element->name() == Stroke::NAME)
            add(stroke, stroke_choices());
    }
    return out;
}

void TestSwatches::effect() {
    const std::string select = _("Please select one or more elements.");
    // Tested before the elements are collected, so an empty selection ends here without anything
    // being read.
    if (document->selection().empty()) {
        host::errormsg(select);
        return;
    }
    // Without a display nobody could choose anything: say so before anything is read that
    // writes (reading the elements fills in the metadata defaults).
    if (!display_available()) {
        host::errormsg(_("The test swatches need a display to show their window; none is available here."));
        return;
    }
    // Something is selected but it yields no elements; the user sees the same request as for an
    // empty selection.
    if (!get_elements()) {
        host::errormsg(select);
        return;
    }
    // Constructing the object is what runs the window, so it looks unused but must stay. The
    // elements were filled in by the check above, which therefore has to come first.
    [[maybe_unused]] const GenerateSwatchesApp window(*this, swatch_choices(elements));
}

}  // namespace korvanell
