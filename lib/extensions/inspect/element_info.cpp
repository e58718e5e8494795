/*
 * Turns the stitchable elements of the selection into rows for a window and into tab-separated
 * text. effect() first makes sure there is something to describe and a display to show it on, then
 * gives collect() the two length limits. collect() walks `elements` in order, handing the last
 * stitch group of one element to the next, while _element_info() appends rows and records the
 * longest and shortest stitch. _general_info() has to run last, because it reads those records and
 * puts its totals in front of the rows already collected.
 */
#include "lib/extensions/inspect/element_info.h"

#include <algorithm>

#include "lib/command_index.h"
#include "lib/elements/capabilities.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/extensions/utils/small_windows.h"
#include "lib/gui/abort_message_request.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"
#include "lib/window_module.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr const char* ELEMENT_INFO_URL = "https://korvanell.org/docs/troubleshoot/#element-info";

std::string two_decimals(double v) { return toolkit::fixed_text(v, 2); }

std::string count(std::size_t n) { return std::to_string(n); }
// Counts that leave out the plan's first jump; never below zero.
std::string count_less_one(std::size_t n) { return std::to_string(n > 0 ? n - 1 : 0); }

std::string dimensions_text(const StitchPlan& plan) {
    const auto [width, height] = plan.dimensions_mm();
    return two_decimals(width) + " x " + two_decimals(height);
}

// With the label "Leaf" and the id "path12" this gives "Leaf (path12)"; without a label, or with
// an empty one, the id stands alone.
std::string headline_name(const EmbroideryElement& element) {
    const std::optional<std::string> label = element.node.label();
    const std::string id = element.id().value_or("");
    if (!label || label->empty()) return id;
    return *label + " (" + id + ")";
}

}  // namespace

// Fills and satins look up their method id directly in a table of options. A stroke goes through
// STROKE_METHOD_CAPABILITIES first, which turns the stored id into the key that
// Stroke::method_name() takes.
std::optional<std::string> element_method_name(const EmbroideryElement& element) {
    const auto find = [](const std::vector<ParamOption>& table, const std::string& id) -> std::string {
        for (const ParamOption& option : table)
            if (option.id == id) return option.name.value_or("");
        return {};
    };
    if (const auto* fill = dynamic_cast<const FillStitch*>(&element))
        return find(FillStitch::fill_methods(), fill->fill_method());
    if (const auto* satin = dynamic_cast<const SatinColumn*>(&element))
        return find(SatinColumn::_satin_methods(), satin->satin_method());
    if (const auto* stroke = dynamic_cast<const Stroke*>(&element)) {
        const std::string stored = stroke->stroke_method();
        for (const auto& row : STROKE_METHOD_CAPABILITIES)
            if (row.id == stored) return Stroke::method_name(row.key);
        return std::string();
    }
    return std::nullopt;
}

// Tests the same three classes as element_method_name(), so a label exists exactly when a name,
// even an empty one, does. A kind added to one function belongs in the other too.
std::optional<std::string> element_method_label(const EmbroideryElement& element) {
    if (dynamic_cast<const FillStitch*>(&element)) return _("Fill Method");
    if (dynamic_cast<const SatinColumn*>(&element)) return _("Satin Method");
    if (dynamic_cast<const Stroke*>(&element)) return _("Stroke Method");
    return std::nullopt;
}

void ElementInfo::effect() {
    const std::string select = _("Please select at least one element.");
    if (document->selection().empty()) {
        show_abort_message(select, std::string(ELEMENT_INFO_URL));
        return;
    }
    // Without a display nobody could read the window: say so before anything is read that
    // writes (the metadata fills in its defaults), so the document goes back as it came.
    if (!display_available()) {
        host::errormsg(_("The element information needs a display to show its window; none is available here."));
        return;
    }
    // The selection is not empty at this point, but it may still hold nothing that can be
    // stitched.
    if (!get_elements()) {
        show_abort_message(select, std::string(ELEMENT_INFO_URL));
        return;
    }
    KorvanellMetadata metadata = get_korvanell_metadata();
    collect(metadata.number("collapse_len_mm").value_or(3.0), metadata.number("min_stitch_len_mm").value_or(0.1));
    // Constructing the window is its whole use here, so the rows and the text must be complete
    // before this line.
    [[maybe_unused]] const ElementInfoApp window(list_items, export_txt);
}

// The limits are stored before the loop because _element_info() and _general_info() read them from
// the members. Clearing the results lets a second call start afresh instead of adding to the
// first.
void ElementInfo::collect(double collapse_len_mm, double min_stitch_len_mm) {
    collapse_len_mm_ = collapse_len_mm;
    min_stitch_len_mm_ = min_stitch_len_mm;
    list_items.clear();
    max_lengths_.clear();
    min_lengths_.clear();
    // These eight columns must keep the order in which _element_info() joins its fields.
    export_txt = "element_id\ttype\tmethod\tdimensions\tstitches\tjumps\tmax_stitch_length\tmin_stitch_length\n";

    std::optional<StitchGroup> previous;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        // `previous` owns the group that the pointer refers to, so it is replaced only after the
        // call. The first element gets no previous group and the last one no next element.
        auto [line, last] = _element_info(*elements[i], previous ? &*previous : nullptr, next);
        export_txt += line;
        previous = std::move(last);
    }
    _general_info();
}

std::pair<std::string, std::optional<StitchGroup>> ElementInfo::_element_info(EmbroideryElement& element,
                                                                              const StitchGroup* previous,
                                                                              const EmbroideryElement* next) {
    std::vector<StitchGroup> groups;
    {
        const CommandIndexScope command_index(document.get());
        groups = element.embroider(previous, next);
    }
    // An element without groups passes on the group it was given: with A, an empty B and C, C
    // still receives the last group of A. The group is copied, since `groups` is read again below.
    std::optional<StitchGroup> pass_on =
        groups.empty() ? (previous ? std::optional(*previous) : std::nullopt) : std::optional(groups.back());

    ListItem headline{headline_name(element), "", true, false};
    if (!groups.empty() && groups.front().color) headline.value = groups.front().color->to_hex_str();
    list_items.push_back(headline);
    const std::string type = element.element_name().value_or("");
    list_items.push_back({_("Type"), type});
    const std::optional<std::string> method = element_method_name(element);
    if (const auto label = element_method_label(element)) list_items.push_back({*label, method.value_or("")});
    // An element without stitch groups has no plan (building one would end the run).
    std::optional<StitchPlan> plan;
    std::string dimensions;
    if (!groups.empty()) {
        plan = stitch_groups_to_stitch_plan(groups, collapse_len_mm_, min_stitch_len_mm_);
        dimensions = dimensions_text(*plan);
        list_items.push_back({_("Dimensions (mm)"), dimensions});
    }

    // Stitches shorter than the minimum are dropped when the design is written.
    std::vector<double> lengths;
    std::size_t small_stitches = 0;
    for (const StitchGroup& group : groups) {
        if (group.stitches.empty()) continue;
        // Each group starts from its own first stitch, so the distance between two groups is not
        // counted as a stitch length.
        Point last_kept = group.stitches.front();
        for (std::size_t s = 1; s < group.stitches.size(); ++s) {
            // Measured from the last kept stitch, so short steps add up. With a minimum of 0.1 mm
            // and stitches at 0, 0.06 and 0.12 mm, the second counts as small and the third is
            // kept with a length of 0.12 mm. A length equal to the minimum is left out as well.
            const double length = (group.stitches[s] - last_kept).length() / PIXELS_PER_MM;
            if (length <= min_stitch_len_mm_) {
                ++small_stitches;
                continue;
            }
            lengths.push_back(length);
            last_kept = group.stitches[s];
        }
    }

    // Also reached when groups exist but every step in them was too short. The zeros keep one
    // entry per element in both vectors, and the empty line leaves the element out of the exported
    // text.
    if (lengths.empty()) {
        max_lengths_.push_back(0);
        min_lengths_.push_back(0);
        list_items.push_back({_("Stitches"), "0", false, true});
        list_items.push_back({_("Small stitches (removed)"), count(small_stitches)});
        return {std::string(), std::move(pass_on)};
    }

    // A recorded length implies a group, so `plan` is set here. std::min keeps the unsigned
    // subtraction from wrapping round when jumps outnumber stitches; 120 stitches with 3 jumps
    // give 117.
    std::string stitches = count(plan->num_stitches() - std::min(plan->num_stitches(), plan->num_jumps()));
    // Several groups add their own sizes, as in "117 (60, 58)". These are taken from the groups
    // and not from the plan, so they need not add up to the number in front.
    if (groups.size() > 1) {
        stitches += " (";
        for (std::size_t g = 0; g < groups.size(); ++g) stitches += (g ? ", " : "") + count(groups[g].stitches.size());
        stitches += ")";
    }
    const std::string jumps = count_less_one(plan->num_jumps());
    const double longest = *std::max_element(lengths.begin(), lengths.end());
    const double shortest = *std::min_element(lengths.begin(), lengths.end());
    max_lengths_.push_back(longest);
    min_lengths_.push_back(shortest);

    list_items.push_back({_("Stitches"), stitches});
    list_items.push_back({_("Small stitches (removed)"), count(small_stitches)});
    list_items.push_back({_("Jumps"), jumps});
    list_items.push_back({_("Max stitch length"), two_decimals(longest)});
    list_items.push_back({_("Min stitch length"), two_decimals(shortest)});
    list_items.push_back({});

    std::string line = element.id().value_or("");
    for (const std::string& field :
         {type, method.value_or(""), dimensions, stitches, jumps, two_decimals(longest), two_decimals(shortest)})
        line += "\t" + field;
    return {line + "\n", std::move(pass_on)};
}

void ElementInfo::_general_info() {
    std::vector<ListItem> rows;
    rows.push_back({_("All Selected Elements"), "", true, false});
    std::vector<StitchGroup> groups = elements_to_stitch_groups(elements);
    // Empty groups are removed first, so a selection with no stitches at all takes the else branch
    // and no plan is built for it.
    std::erase_if(groups, [](const StitchGroup& g) { return g.stitches.empty(); });
    if (!groups.empty()) {
        const StitchPlan plan = stitch_groups_to_stitch_plan(std::move(groups), collapse_len_mm_, min_stitch_len_mm_);
        rows.push_back({_("Dimensions (mm)"), dimensions_text(plan)});
        rows.push_back({_("Colors"), count(plan.num_colors())});
        // The changes lie between the blocks: 4 colour blocks make 3 changes, and a single block
        // makes none.
        rows.push_back({_("Color Changes"), count_less_one(plan.num_color_blocks())});
        rows.push_back({_("Jumps"), count_less_one(plan.num_jumps())});
        rows.push_back({_("Trims"), count(plan.num_trims())});
        rows.push_back({_("Stops"), count(plan.num_stops())});
        rows.push_back({_("Stitches"), count(plan.num_stitches() - std::min(plan.num_stitches(), plan.num_jumps()))});
    } else {
        rows.push_back({_("Stitches"), "0", false, true});
    }
    // Without elements both vectors are empty and the searches return end(), which must not be
    // dereferenced; 0 is shown instead.
    const auto smallest = std::min_element(min_lengths_.begin(), min_lengths_.end());
    const auto largest = std::max_element(max_lengths_.begin(), max_lengths_.end());
    rows.push_back({_("Min stitch length"), two_decimals(smallest == min_lengths_.end() ? 0 : *smallest)});
    rows.push_back({_("Max stitch length"), two_decimals(largest == max_lengths_.end() ? 0 : *largest)});
    rows.push_back({_("Filter stitches smaller than (mm)"), toolkit::shortest_text(min_stitch_len_mm_)});
    rows.push_back({});
    list_items.insert(list_items.begin(), rows.begin(), rows.end());
}

}  // namespace korvanell
