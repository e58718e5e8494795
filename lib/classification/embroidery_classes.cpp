/*
 * Decides which kinds of stitch element an SVG node can become, and maps a kind to its name, its
 * parameters and a new element object. embroidery_classes() builds the list from the node's tag,
 * paint and subpath count, and has_valid_objects() only asks whether that list is empty. The
 * functions that take a kind each switch over it and throw logic_error for a value without a case.
 */
#include "lib/classification/embroidery_classes.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "lib/classification/nodes.h"
#include "lib/commands.h"
#include "lib/elements/clone.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/svg/tags.h"

namespace korvanell {

namespace {

bool is_embroiderable_tag(const host::Node& node) {
    return std::ranges::any_of(EMBROIDERABLE_TAGS, [&](std::string_view tag) { return node.has_tag(tag); });
}

}  // namespace

std::vector<ElementClass> embroidery_classes(const host::Node& node) {
    // These tests come before any path or paint is read: a command yields nothing however it is
    // painted, and a clone yields only the clone kind.
    if (is_command(node) || is_command_symbol(node)) return {};
    if (is_clone(node)) return {ElementClass::clone};

    const EmbroideryElement element(node);
    std::size_t subpaths = 0;
    try {
        subpaths = element.path().size();
    } catch (const std::exception&) {
        // Path data that cannot be read counts as none.
    }
    // Only the listed tags need a subpath. A node with another tag goes on with a count of 0 and
    // is judged by its paint.
    if (is_embroiderable_tag(node) && subpaths == 0) return {};

    std::vector<ElementClass> classes;
    // Only the exact text "0" makes a fill invisible; "0.0" still offers one.
    if (element.fill_color() && element.get_style("fill-opacity", "1") != "0") {
        classes.push_back(ElementClass::fill_stitch);
    }
    if (element.stroke_color()) {
        // The threshold itself counts as wide enough. With one subpath and a threshold of 2, a
        // width of 2 offers satin and then stroke, a width of 1.9 only stroke; two subpaths offer
        // both at any width.
        if (subpaths > 1 || element.stroke_width() >= element.satin_threshold()) {
            classes.push_back(ElementClass::satin_column);
        }
        classes.push_back(ElementClass::stroke);
    }
    return classes;
}

bool has_valid_objects(const std::vector<host::Node>& nodes) {
    // Stops at the first node that offers a class, and gives false for an empty list.
    return std::ranges::any_of(nodes, [](const host::Node& node) { return !embroidery_classes(node).empty(); });
}

std::string_view class_name(ElementClass kind) {
    switch (kind) {
        case ElementClass::clone: return Clone::NAME;
        case ElementClass::fill_stitch: return FillStitch::NAME;
        case ElementClass::satin_column: return SatinColumn::NAME;
        case ElementClass::stroke: return Stroke::NAME;
    }
    throw std::logic_error("unknown element class");
}

std::vector<ParamDeclaration> class_params(ElementClass kind) {
    switch (kind) {
        case ElementClass::clone: return Clone::get_params();
        case ElementClass::fill_stitch: return FillStitch::get_params();
        case ElementClass::satin_column: return SatinColumn::get_params();
        case ElementClass::stroke: return Stroke::get_params();
    }
    throw std::logic_error("unknown element class");
}

ElementPtr make_element(ElementClass kind, const host::Node& node) {
    switch (kind) {
        case ElementClass::clone: return make_clone(node);
        case ElementClass::fill_stitch: return std::make_shared<FillStitch>(node);
        case ElementClass::satin_column: return std::make_shared<SatinColumn>(node);
        case ElementClass::stroke: return std::make_shared<Stroke>(node);
    }
    throw std::logic_error("unknown element class");
}

}  // namespace korvanell
