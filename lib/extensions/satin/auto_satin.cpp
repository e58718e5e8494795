/*
 * Narrows the selected elements to satins and strokes that have a length, works out where the
 * route may start and end and where its group belongs, and hands all of it to auto_satin(). The
 * list passed on holds plain pointers into elements, which must stay unchanged until that call
 * returns. The start and end commands are read before elements without length are dropped, so a
 * command attached to such an element still counts.
 */
#include "lib/extensions/satin/auto_satin.h"

#include <optional>

#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/routing/auto_satin.h"
#include "lib/svg/tags.h"
#include "lib/utils/system_exit.h"

namespace korvanell {

namespace {

// The target point of the command of that name on the elements; a second element with one
// is an error the user has to resolve (signalled by the flag).
std::optional<Point> command_point(const std::vector<const EmbroideryElement*>& elements, std::string_view name,
                                   bool& ambiguous) {
    std::optional<Point> point;
    for (const EmbroideryElement* element : elements) {
        const auto command = element->get_command(name);
        if (!command) continue;
        if (point) {
            // The flag is only ever set, never cleared, so one variable can serve the searches for
            // both the start and the end.
            ambiguous = true;
            return point;
        }
        point = command->target_point;
    }
    return point;
}

bool has_length(const EmbroideryElement& element) {
    if (const auto* satin = dynamic_cast<const SatinColumn*>(&element)) {
        const Geometry& line = satin->center_line();
        return !line.is_null() && !line.is_empty() && line.length() != 0;
    }
    // The cast is unchecked: callers may pass only satin columns and strokes, which the filter in
    // effect() ensures.
    const Geometry& lines = static_cast<const Stroke&>(element).as_multi_line_string();
    return !lines.is_null() && !lines.is_empty() && lines.length() != 0;
}

}  // namespace

AutoSatin::AutoSatin() : CommandsExtension(COMMANDS) {
    // Here the trim goes after long jumps, not after one chosen object.
    arg_parser.add_option("trim", host::OptionType::Bool, false,
                          {.label = "Trim jump stitches", .description = "Add trim commands after long jumps"});
    arg_parser.add_option("preserve_order", host::OptionType::Bool, false,
                          {.label = "Preserve order", .description = "Keep the elements in their order"});
    arg_parser.add_option("keep_originals", host::OptionType::Bool, false, {.label = "Keep original elements"});
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

void AutoSatin::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more satin columns."));
        return;
    }

    std::vector<const EmbroideryElement*> routed;
    bool any_satin = false;
    for (const auto& element : elements) {
        if (dynamic_cast<const SatinColumn*>(element.get())) {
            any_satin = true;
            routed.push_back(element.get());
        } else if (dynamic_cast<const Stroke*>(element.get())) {
            routed.push_back(element.get());
        }
    }
    // Strokes alone are not routed; they only join a route that has at least one satin.
    if (!any_satin) {
        host::errormsg(_("Please select at least one satin column."));
        return;
    }

    bool ambiguous = false;
    const std::optional<Point> starting_point = command_point(routed, "autoroute_start", ambiguous);
    const std::optional<Point> ending_point = command_point(routed, "autoroute_end", ambiguous);
    if (ambiguous) {
        host::errormsg(
            _("Please ensure that at most one start and end command is attached to the selected satin "
              "columns."));
        throw SystemExit(0);
    }

    // Elements whose line is null, empty or of zero length give the routing nothing to sew along.
    std::erase_if(routed, [](const EmbroideryElement* element) { return !has_length(*element); });
    if (routed.empty()) return;

    // A selected group as the last object: the new group goes right after it.
    host::Node parent;
    std::optional<std::size_t> index;
    // The selection was found non-empty above, so back() is valid.
    const host::Node last = document->selection().back();
    if (last.has_tag(SVG_GROUP_TAG) && last.parent()) {
        parent = last.parent();
        // A group at index 3 gives 4, the place just behind it. In any other case parent stays
        // null and index empty, which leaves the placement to auto_satin().
        index = last.index() + 1;
    }

    auto_satin(routed, options.get_bool("preserve_order"), starting_point, ending_point, options.get_bool("trim"),
               options.get_bool("keep_originals"), parent, index);
}

}  // namespace korvanell
