#include "lib/extensions/stroke/auto_run.h"

#include <optional>

#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/routing/auto_run.h"
#include "lib/routing/autoroute.h"
#include "lib/svg/svg.h"

namespace korvanell {

namespace {

// The target point of the first command of that name on the elements, in element order.
std::optional<Point> command_point(const std::vector<std::shared_ptr<EmbroideryElement>>& elements,
                                   std::string_view name) {
    for (const auto& element : elements)
        if (auto command = element->get_command(name)) return command->target_point;
    return std::nullopt;
}

}  // namespace

AutoRun::AutoRun() : CommandsExtension(COMMANDS) {
    // The base declares the trim option without the dialog's words for this command.
    arg_parser.add_option("trim", host::OptionType::Bool, false,
                          {.label = "Add trims", .description = "Trims after jumps longer than 0.75 mm."});
    arg_parser.add_option("break_up", host::OptionType::Bool, true,
                          {.label = "Break up strokes", .description = "Cuts strokes at crossings and near points."});
    arg_parser.add_option("preserve_order", host::OptionType::Bool, false,
                          {.label = "Preserve order", .description = "Keeps the strokes' order and groups."});
    // The tabs of the command's dialog; they change nothing.
    arg_parser.add_option("options", host::OptionType::String, std::string());
    arg_parser.add_option("info", host::OptionType::String, std::string());
}

void AutoRun::effect() {
    const std::vector<host::Node> selection = document->selection();
    if (selection.empty()) {
        host::errormsg(_("Please select one or more stroke elements."));
        return;
    }
    if (!get_elements()) return;

    std::vector<const Stroke*> strokes;
    for (const auto& element : elements)
        if (const auto* stroke = dynamic_cast<const Stroke*>(element.get())) strokes.push_back(stroke);
    if (strokes.empty()) {
        host::errormsg(_("Please select at least one stroke element."));
        return;
    }

    const std::optional<Point> starting_point = command_point(elements, "autoroute_start");
    const std::optional<Point> ending_point = command_point(elements, "autoroute_end");
    const bool preserve_order = options.get_bool("preserve_order");

    host::Node group;
    if (!preserve_order) {
        // The new paths go right after the selected object that comes last in the document.
        const host::Node last = document->selection_in_document_order().back();
        group = create_new_group(last.parent(), last.index() + 1, _("Auto-Route"), false);
    }

    autorun(strokes, preserve_order, options.get_bool("break_up"), starting_point, ending_point,
            options.get_bool("trim"), group);

    // A route without any piece leaves the group empty.
    if (group && !group.first_child()) group.remove();
    delete_empty_groups(selection);
}

}  // namespace korvanell
