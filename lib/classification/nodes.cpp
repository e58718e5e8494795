#include "lib/classification/nodes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/errors.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/debug/debug.h"
#include "lib/elements/capabilities.h"
#include "lib/elements/empty_d_object.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/image.h"
#include "lib/elements/marker.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/elements/text.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/exceptions.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/svg/tags.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// The element's own style says display:none. Every shape of a design is asked this, and few
// styles name the property at all: only those are read whole.
bool hidden_by_own_style(const host::Node& node) {
    const std::optional<std::string> text = node.get("style");
    if (!text || toolkit::lower(*text).find("display") == std::string::npos) return false;
    return host::Style(*text).get("display") == "none";
}

// Whether the shape's path data reads as no path at all; nullopt when it cannot be read. Such
// data ("nan", a number that overflows, a cut-off command) is no empty shape: the user drew
// something there, and the elements made of it name the object when they are stitched.
std::optional<bool> has_empty_path(const host::Node& node) {
    try {
        return host::shape_path(node).empty();
    } catch (const host::ValueError&) {
        return std::nullopt;
    }
}

// What a clone's copy is read with.
std::vector<ElementPtr> copy_elements(const host::Node& node) { return node_to_elements(node); }

}  // namespace

std::shared_ptr<Clone> make_clone(const host::Node& node) { return std::make_shared<Clone>(node, &copy_elements); }

std::vector<ElementPtr> node_to_elements(const host::Node& node, bool clone_to_element) {
    if (hidden_by_own_style(node)) return {};

    const bool clone = is_clone(node);
    if (clone && !clone_to_element) return {make_clone(node)};

    const bool shape = is_stitchable_shape(node);
    const std::optional<bool> empty = shape ? has_empty_path(node) : false;
    if (empty.value_or(false)) return {std::make_shared<EmptyDObject>(node)};
    if (has_marker(node)) return {std::make_shared<MarkerObject>(node)};

    if (shape || clone) {
        std::vector<ElementPtr> elements;
        static_assert(is_built(ElementKind::stitch_layers), "classification makes the stitch-layer element");
        const EmbroideryElement element(node);
        // The stitch-layer element is only kept under the development switch; without it only
        // its flag counts, and building the element (its stored layers) for every shape of a
        // design would be wasted.
        const bool with_layers = sew_stack_enabled();
        std::shared_ptr<SewStack> stack;
        if (with_layers) stack = std::make_shared<SewStack>(node);
        const bool sew_stack_only =
            with_layers ? stack->sew_stack_only : element.get_boolean_param("sew_stack_only", false);
        if (!sew_stack_only) {
            if (element.fill_color() && element.style().get("fill-opacity") != "0") {
                elements.push_back(std::make_shared<FillStitch>(node));
            }
            if (element.stroke_color()) {
                bool satin = false;
                if (element.get_boolean_param("satin_column", false)) {
                    try {
                        satin = element.path().size() > 1 || element.stroke_width() > element.satin_threshold();
                    } catch (const KorvanellException&) {
                        // Path data, a transform or a width that cannot be read: the satin the
                        // user asked for names it when it is stitched.
                        satin = true;
                    }
                }
                if (satin) {
                    elements.push_back(std::make_shared<SatinColumn>(node));
                } else if (!is_command(node)) {
                    elements.push_back(std::make_shared<Stroke>(node));
                }
            }
            if (element.get_boolean_param("stroke_first", false)) std::reverse(elements.begin(), elements.end());
        }
        // Stitch layers join only under a development switch, so an object that asks to be
        // stitched by its layers alone gives nothing while it is off.
        if (with_layers) elements.push_back(std::move(stack));
        return elements;
    }

    if (node.has_tag(SVG_IMAGE_TAG)) return {std::make_shared<ImageObject>(node)};
    if (node.has_tag(SVG_TEXT_TAG)) return {std::make_shared<TextObject>(node)};
    return {};
}

std::vector<ElementPtr> nodes_to_elements(const std::vector<host::Node>& nodes) {
    std::vector<ElementPtr> elements;
    for (const host::Node& node : nodes) {
        std::vector<ElementPtr> more = node_to_elements(node);
        elements.insert(elements.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return elements;
}

}  // namespace korvanell
