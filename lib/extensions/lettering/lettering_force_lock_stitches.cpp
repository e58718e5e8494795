/*
 * Sets the force_lock_stitches attribute on elements picked by up to three rules, each switched on
 * by its own option. The command gathers layers and glyph layers in one walk, makes the layers
 * visible and applies the chosen rules to each glyph layer. Without glyph layers the distance rule
 * alone can run, then on the whole document. The last-element rule looks at nodes and their
 * attributes, while the distance rule has to generate the stitches in order, because each element
 * is stitched with its neighbours known.
 */
#include "lib/extensions/lettering/lettering_force_lock_stitches.h"

#include <vector>

#include "host/shapes.h"
#include "host/style.h"
#include "lib/classification/nodes.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/geometry/geos.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"

namespace korvanell {

namespace {

constexpr std::string_view FORCE_LOCK_STITCHES = "korvanell:force_lock_stitches";

void mark(host::Node node) { node.set(FORCE_LOCK_STITCHES, "True"); }

// Rewrites one property and keeps the rest of the node's style.
void set_display(const host::Node& node, std::string_view display) {
    host::Style style = host::node_style(node);
    style.set("display", display);
    host::set_node_style(node, style);
}

// A colour change follows unless the group ends in the next element's colour.
bool same_color(const StitchGroup& group, const EmbroideryElement& next) {
    const std::optional<ElementPaint> paint = next.color();
    // Two sides without a color match each other; a side with a color and one without do not.
    if (!group.color || !paint) return !group.color && !paint;
    return *group.color == paint->thread_color();
}

}  // namespace

LetteringForceLockStitches::LetteringForceLockStitches() {
    using host::OptionType;
    arg_parser.add_option("notebook", OptionType::String, std::string());
    arg_parser.add_option("satin_only", OptionType::Bool, false,
                          {.label = "Satin columns only", .description = "Marks only satin columns."});
    arg_parser.add_alias('s', "satin_only");
    arg_parser.add_option("distance", OptionType::Bool, false,
                          {.label = "By distance",
                           .description = "Marks every element that ends within the distances below before the next "
                                          "element of the same color."});
    arg_parser.add_alias('d', "distance");
    // The distances count only with the distance rule: without it they are ignored, so they
    // are held to their range only when it applies.
    arg_parser
        .add_option("max_distance", OptionType::Float, 3.0,
                    {.label = "Maximum distance (mm)", .min = 0, .max = 100, .held_by_command = true, .precision = 2});
    arg_parser.add_alias('a', "max_distance");
    arg_parser
        .add_option("min_distance", OptionType::Float, 1.0,
                    {.label = "Minimum distance (mm)", .min = 0, .max = 100, .held_by_command = true, .precision = 2});
    arg_parser.add_alias('i', "min_distance");
    arg_parser.add_option("last_element", OptionType::Bool, false,
                          {.label = "Last element of each glyph",
                           .description = "Marks the last element of each "
                                          "glyph layer."});
    arg_parser.add_alias('l', "last_element");
    arg_parser.add_option("last_group_element", OptionType::Bool, false,
                          {.label = "Last element of each group",
                           .description = "Marks the last element of every group inside each glyph layer."});
    arg_parser.add_alias('g', "last_group_element");
}

void LetteringForceLockStitches::effect() {
    if (options.get_bool("distance")) {
        arg_parser.hold_to_range(options, "max_distance");
        arg_parser.hold_to_range(options, "min_distance");
    }
    if (options.get_float("max_distance") < options.get_float("min_distance")) {
        host::errormsg(_("The maximum value is smaller than the minimum value."));
    }

    std::vector<host::Node> glyph_layers;
    std::vector<host::Node> layers;
    svg().walk([&](host::Node n) {
        if (!n.has_tag(SVG_GROUP_TAG)) return true;
        // A group can land in both lists. The first list decides where the rules are applied, the
        // second whose display is changed.
        if (n.get(INKSCAPE_LABEL, "").starts_with("GlyphLayer")) glyph_layers.push_back(n);
        if (n.is_layer()) layers.push_back(n);
        return true;
    });

    if (glyph_layers.empty()) {
        if (options.get_bool("distance")) distance_rule(svg());
        return;
    }

    // The document walk passes hidden layers over, and glyph layers are mostly hidden.
    for (const host::Node& layer : layers) set_display(layer, "inline");
    for (const host::Node& layer : glyph_layers) {
        if (options.get_bool("last_group_element")) {
            // Nested groups are each taken on their own, so an inner and an outer group may pick
            // the same element; setting the attribute twice changes nothing.
            for (const host::Node& group : layer.descendants()) {
                if (group.has_tag(SVG_GROUP_TAG)) last_element_rule(group);
            }
        }
        if (options.get_bool("last_element")) last_element_rule(layer);
        if (options.get_bool("distance")) distance_rule(layer);
    }
    for (const host::Node& layer : layers) set_display(layer, "none");
}

void LetteringForceLockStitches::last_element_rule(const host::Node& container) const {
    // Later matches overwrite earlier ones, so the loop ends with the last fitting shape at
    // whatever depth below the container.
    host::Node last;
    for (const host::Node& node : container.descendants()) {
        // Shapes with a marker and command connectors are passed over; otherwise one at the end of
        // a glyph would take the mark in place of the element before it.
        if (!host::is_shape(node) || has_marker(node)) continue;
        if (node.get("id", "").starts_with("command_connector")) continue;
        last = node;
    }
    if (!last) return;
    // The satin test follows the choice. A container with a satin column and then another kind of
    // element gets no mark, rather than one on the satin.
    if (options.get_bool("satin_only") && last.get("korvanell:satin_column", "").empty()) return;
    mark(last);
}

void LetteringForceLockStitches::distance_rule(const host::Node& container) const {
    // The options are in millimetres, the stitch positions in px.
    const double lo = options.get_float("min_distance") * PIXELS_PER_MM;
    const double hi = options.get_float("max_distance") * PIXELS_PER_MM;
    const bool satin_only = options.get_bool("satin_only");

    const std::vector<ElementPtr> elements = nodes_to_elements(iterate_nodes(container));
    std::optional<StitchGroup> previous;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EmbroideryElement& element = *elements[i];
        // Null for the last element, which this rule can therefore never mark.
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        std::vector<StitchGroup> groups = element.to_stitch_groups(previous ? &*previous : nullptr, next);
        // An element without stitch groups is passed over, and the next one still gets the group
        // before it as its predecessor.
        if (groups.empty()) continue;
        StitchGroup& last = groups.back();

        if (next && !last.stitches.empty() && same_color(last, *next)) {
            const Point end = last.stitches.back();
            std::optional<double> distance;
            // The gap runs to the first stitch of the next element where that is known, else to
            // the nearest point of its shape. Without either there is no distance and no mark.
            if (const std::optional<Point> start = next->first_stitch()) {
                distance = end.distance(*start);
            } else if (const Geometry shape = next->shape(); !shape.is_empty()) {
                distance = shape.distance(Geometry::point(end));
            }
            const bool kind_ok = !satin_only || element.name() == SatinColumn::NAME;
            // Both bounds are exclusive: with 1 and 3 mm a gap of 2 mm is marked, one of exactly 3
            // mm is not.
            if (distance && lo < *distance && *distance < hi && kind_ok) mark(element.node);
        }
        // Moved only at the end of the round, since last refers into groups and is read until
        // here.
        previous = std::move(last);
    }
}

}  // namespace korvanell
