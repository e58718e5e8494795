/*
 * Attaches the chosen command symbols to the selected objects. `effect` first reports clones,
 * which cannot take commands, and then goes through the remaining elements, handling each node
 * once. For each it asks `command_corner_position` for a point and passes that on to
 * `add_commands`; an absent point means that no corner was chosen or none could be found.
 */
#include "lib/extensions/symbols/object_commands.h"

#include <string>
#include <unordered_set>

#include "lib/commands_placement.h"
#include "lib/elements/clone.h"
#include "lib/elements/stroke.h"
#include "lib/i18n.h"
#include "lib/utils/geometry.h"

namespace korvanell {

std::optional<Point> command_corner_position(const EmbroideryElement& element, std::string_view position) {
    const bool left = position == "top_left" || position == "bottom_left";
    const bool top = position == "top_left" || position == "top_right";
    // Any name but the four corners ends here, including the default "random".
    if (!left && position != "top_right" && position != "bottom_right") return std::nullopt;

    Geometry shape;
    if (const auto* stroke = dynamic_cast<const Stroke*>(&element)) {
        shape = stroke->as_multi_line_string().clone();
    } else {
        shape = element.shape();
    }
    if (shape.is_null() || shape.is_empty()) return std::nullopt;
    // Even a tiny buffer turns lines into areas, so open strokes also have an exterior ring to
    // search.
    const Geometry grown = ensure_multi_polygon(shape.buffer(0.001));
    if (grown.is_empty() || grown.num_geometries() == 0) return std::nullopt;
    // When the outline falls into several parts, just the last one supplies both the box and the
    // point.
    const GeometryView ring = grown.geometry_n(grown.num_geometries() - 1).exterior_ring();
    const Box box = ring.bounds();
    const Point corner(left ? box.left : box.right, top ? box.top : box.bottom);
    // The box corner often lies off the outline, so the nearest ring point is taken. For a circle
    // of radius 10 around the origin, the top left corner is (-10, -10) and the point is about
    // (-7.07, -7.07).
    return ring.nearest_points(Geometry::point(corner))[0];
}

ObjectCommands::ObjectCommands() : CommandsExtension(COMMANDS) {
    arg_parser.add_option("command_position", host::OptionType::String, std::string(COMMAND_POSITION_DEFAULT),
                          {.label = "Position",
                           .description = "Where the symbols go: spread along the outline, or all at one corner",
                           .choices = {{std::string(COMMAND_POSITION_DEFAULT), "Random"},
                                       {"top_left", "Top left"},
                                       {"top_right", "Top right"},
                                       {"bottom_left", "Bottom left"},
                                       {"bottom_right", "Bottom right"}}});
}

void ObjectCommands::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more objects to which to attach commands."));
        return;
    }
    const std::vector<std::string> commands = chosen_commands();
    if (commands.empty()) {
        host::errormsg(_("Please choose one or more commands to attach."));
        return;
    }

    // Clones are gathered into one message instead of one each, and they do not stop the run: the
    // other elements still get their commands.
    std::string clones;
    for (const auto& element : elements) {
        if (element->name() != Clone::NAME) continue;
        if (!clones.empty()) clones += ", ";
        clones += element->id().value_or("");
    }
    if (!clones.empty()) {
        std::string message =
            _("Cannot attach commands to Clone element(s) {clones}. They must be unlinked to add commands.");
        // The 8 is the length of "{clones}". A translation without the placeholder is shown
        // unchanged.
        if (const std::size_t at = message.find("{clones}"); at != std::string::npos) message.replace(at, 8, clones);
        host::errormsg(message + "\n* " + _("Select the clone(s)") + "\n* " +
                       _("Run: Extensions > Korvanell > Edit > Unlink Clone..."));
    }

    const std::string& position = options.get_str("command_position");
    // A node that gave two elements (a fill and a stroke) gets the commands once.
    std::unordered_set<host::Node> seen;
    for (const auto& element : elements) {
        // The clone test comes first, so a clone's node is never entered in `seen`.
        if (element->name() == Clone::NAME || !seen.insert(element->node).second) continue;
        const Geometry shape = element->shape();
        if (shape.is_null() || shape.is_empty()) continue;
        add_commands(*element, commands, command_corner_position(*element, position));
    }
}

}  // namespace korvanell
