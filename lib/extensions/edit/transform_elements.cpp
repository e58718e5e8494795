#include "lib/extensions/edit/transform_elements.h"

#include <string>

#include "host/errors.h"
#include "host/json.h"
#include "host/shapes.h"
#include "host/style.h"
#include "host/transform.h"
#include "lib/i18n.h"
#include "lib/tartan/utils.h"
#include "toolkit/box.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

// A turned angle as the parameter text: one decimal place at least, and never "-0.0".
std::string angle_text(double value) { return toolkit::shortest_text(value == 0 ? 0.0 : value); }

// Turns one angle parameter: missing values count as `fallback` (none: left alone), values
// that are not one number (an underlay angle of several) stay as they are.
void adapt_angle(host::Node node, std::string_view name, std::optional<std::string_view> fallback, double rotation,
                 double factor) {
    const auto stored = node.get(name);
    if (!stored && !fallback) return;
    const auto value = toolkit::parse_number(stored ? std::string_view(*stored) : *fallback, toolkit::kLenientSyntax);
    if (!value) return;
    node.set(name, angle_text(*value * factor - rotation));
}

bool has_fill(const host::Node& node) {
    try {
        return !host::computed_paint(node, "fill").is_none();
    } catch (const host::ValueError&) {
        return false;
    }
}

void transform_node(host::Node node, const host::Point& c, double rotate, bool flip_h, bool flip_v) {
    const host::Node parent = node.parent();
    const host::Transform inverse_parent = host::inverse(parent ? parent.composed_transform() : host::Transform());
    // Each step maps the node's placement in document coordinates, then back into its
    // parent's coordinates.
    auto place = [&](const host::Transform& r) { node.set_transform(inverse_parent * r * node.composed_transform()); };
    if (rotate != 0) {
        place(host::Transform::rotate(rotate, c.x, c.y));
        TransformElements::adapt_angles(node, rotate, 1);
    }
    if (flip_h) {
        place(host::Transform(-1, 0, 0, 1, 2 * c.x, 0));
        TransformElements::adapt_angles(node, 0, -1);
    }
    if (flip_v) {
        place(host::Transform(1, 0, 0, -1, 0, 2 * c.y));
        TransformElements::adapt_angles(node, 0, -1);
    }
    if (node.has_tag("svg:path")) host::apply_transform_to_path(node);
}

}  // namespace

TransformElements::TransformElements() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    // Any angle turns the elements (a whole turn more or less turns them alike); the dialog
    // offers one turn each way.
    arg_parser.add_option("rotate", host::OptionType::Float, 0.0,
                          {.label = "Rotate (degrees)",
                           .description = "Clockwise on screen",
                           .min = -360,
                           .max = 360,
                           .held_by_command = true,
                           .precision = 2});
    arg_parser.add_option("flip-horizontally", host::OptionType::Bool, false,
                          {.label = "Flip horizontally", .description = "Mirror left to right"});
    arg_parser.add_option("flip-vertically", host::OptionType::Bool, false,
                          {.label = "Flip vertically", .description = "Mirror top to bottom"});
    arg_parser.add_alias('r', "rotate");
    arg_parser.add_alias('f', "flip-horizontally");
    arg_parser.add_alias('v', "flip-vertically");
}

void TransformElements::adapt_angles(host::Node node, double rotation, double factor) {
    if (!has_fill(node)) return;
    adapt_angle(node, "korvanell:fill_underlay_angle", std::nullopt, rotation, factor);
    const std::string method = node.get("korvanell:fill_method", "");
    if (method == "meander_fill") {
        adapt_angle(node, "korvanell:meander_angle", "0", rotation, factor);
    } else if (method == "tartan_fill") {
        auto settings = tartan::get_tartan_settings(node);
        if (!settings.is_object()) return;
        double rotate = 0;
        if (auto it = settings.find("rotate"); it != settings.end()) {
            if (!it->is_number()) return;
            rotate = it->get<double>();
        }
        // The tartan turns with the shape: it counts its rotation the other way round.
        settings["rotate"] = rotate * factor + rotation;
        node.set("korvanell:tartan", host::json_dumps(settings));
    } else {
        adapt_angle(node, "korvanell:angle", "0", rotation, factor);
    }
}

void TransformElements::effect() {
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more elements."));
        return;
    }
    toolkit::Box box;
    for (const host::Node& node : document->selection()) {
        const host::Node parent = node.parent();
        box.add(host::bounding_box(node, parent ? parent.composed_transform() : host::Transform()));
    }
    if (box.empty()) return;
    const host::Point c = box.center();

    const double rotate = options.get_float("rotate");
    const bool flip_h = options.get_bool("flip-horizontally");
    const bool flip_v = options.get_bool("flip-vertically");

    for (host::Node node : get_nodes()) {
        try {
            transform_node(node, c, rotate, flip_h, flip_v);
        } catch (const host::ValueError& error) {
            // A transform that cannot be read or undone: the object stays where it is.
            host::errormsg(_("Cannot transform this object:") + " " + node.get("id", node.local_name()) + " (" +
                           error.what() + ")");
        }
    }
}

}  // namespace korvanell
