/*
 * Runs the cross-stitch assistant from selection to finished document. effect() gathers fills,
 * images and stroke colours, hands the window a preview with the default settings, and takes the
 * edited settings back; they steer all later steps. After Apply the page grid comes first, then
 * either the combined route (_prepare_fills and pixelize_combined) or the route element by element
 * (_process_elements). The preview and both routes get their image converters from one cache, and
 * the palette must be filled before the first converter is made.
 */
#include "lib/extensions/fill/cross_stitch_assistant.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "host/color.h"
#include "host/gradient.h"
#include "host/shapes.h"
#include "lib/elements/image.h"
#include "lib/elements/stroke.h"
#include "lib/extensions/utils/bitmap_to_cross_stitch.h"
#include "lib/extensions/utils/cross_stitch_preview.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/window_module.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

// Marks the grids made by this command, so that a later run can tell them from the user's own.
// With another prefix, grids already in documents would be treated as foreign.
constexpr std::string_view GRID_ID_PREFIX = "korvanell_cross_stitch_grid_";

// A setting as attribute text: whole numbers as such ("50"), floating-point numbers in their
// shortest form that reads back as the same value ("3.0", "2.5"), text unchanged.
std::string setting_text(const CrossStitchSettings& settings, std::string_view key) {
    // A missing or null setting takes the text of its default, and a key that has no default
    // either gives an empty text. Lists and objects also end as an empty text.
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null()) {
        const auto& defaults = cross_setting_defaults();
        const auto d = defaults.find(key);
        return d == defaults.end() ? std::string() : setting_text(defaults, key);
    }
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_float()) return toolkit::shortest_text(it->get<double>());
    return std::string();
}

// Width units per user unit: the viewport width as written, in its own unit, divided by the
// viewBox width (the height and the viewBox height when the width is missing or relative).
// Read from the attribute's own number, so that a page of 100mm over a viewBox 100 wide
// gives exactly 1.
double inkscape_scale(const host::Document& document) {
    // A width of 200mm over a viewBox 100 wide gives 2. A width of "100%" is skipped and the
    // height is tried; without a viewBox, or with one of size 0, the result is 1.
    const auto view_box = document.view_box();
    for (const char* side : {"width", "height"}) {
        const std::string text = document.root().get(side, "");
        const auto number = toolkit::scan_number(text, {.blanks = true});
        if (!number || text.find('%') != std::string::npos || !std::isfinite(number->value) || number->value <= 0)
            continue;
        const double value = number->value;
        const double user = view_box ? (*view_box)[side[0] == 'w' ? 2 : 3] : 0;
        return user > 0 ? value / user : 1.0;
    }
    return 1.0;
}

void remove_from_parent(host::Node node) {
    if (node.parent()) node.remove();
}

}  // namespace

// True says that the window was shown, not that the user agreed: the answer travels back in the
// request's settings under "applied". On false the message has already been given.
bool CrossStitchAssistant::show_window(CrossStitchAssistantRequest& request) {
    const auto no_display = [] {
        host::errormsg(_("The cross-stitch assistant needs a display to show its window; none is available here."));
        return false;
    };
    if (!display_available()) return no_display();
    if (!open_window(CROSS_STITCH_ASSISTANT_WINDOW, request)) return no_display();
    return true;
}

// The cache is keyed by the element's address, which kept_elements keeps alive through its shared
// pointers. A null result is stored as well, so an unusable image is tried once and not again in
// the later steps.
std::shared_ptr<const BitmapToCrossStitch> CrossStitchAssistant::converter(const ImageObject& image) {
    auto it = converters_.find(&image);
    if (it != converters_.end()) return it->second;
    auto made = std::make_shared<const BitmapToCrossStitch>(document.get(), image, palette);
    // An image that cannot be used is skipped without a message.
    if (!made->original_image()) made = nullptr;
    converters_.emplace(&image, made);
    return made;
}

void CrossStitchAssistant::effect() {
    settings = cross_setting_defaults();
    kept_elements.clear();
    palette.clear();
    // Without a selection nothing is kept, but the window still opens, since the page grid can be
    // set up without any element.
    if (!document->selection().empty()) {
        get_elements(true);
        for (const auto& element : elements) {
            if (element->name() == "Image" || element->name() == FillStitch::NAME) kept_elements.push_back(element);
        }
        // Strokes are not kept as elements; they count just through their colours. This has to
        // precede the converter calls below, which pass the palette on.
        palette = _get_stroke_palette();
    }

    std::vector<CrossStitchPreview::Fill> fills;
    std::vector<std::shared_ptr<const BitmapToCrossStitch>> images;
    for (const auto& element : kept_elements) {
        if (element->name() == FillStitch::NAME) {
            try {
                fills.push_back(CrossStitchPreview::snapshot(static_cast<const FillStitch&>(*element)));
            } catch (const std::exception&) {
                // A fill whose outline cannot be read is left out of the preview only.
            }
        } else if (auto made = converter(static_cast<const ImageObject&>(*element))) {
            images.push_back(std::move(made));
        }
    }

    CrossStitchAssistantRequest request;
    request.settings = settings;
    // Fills go in as snapshots and images as shared converters, so the command can later reuse an
    // image that is already decoded.
    request.preview = std::make_shared<const CrossStitchPreview>(std::move(fills), std::move(images));
    if (!show_window(request)) return;
    settings = std::move(request.settings);
    if (!cross_setting_bool(settings, "applied")) return;

    // Done before the check for kept elements, so that the grid is made for an empty selection
    // too.
    if (cross_setting_bool(settings, "set_grid")) setup_page_grid();
    if (kept_elements.empty()) return;
    if (cross_setting_bool(settings, "remove_overlaps")) {
        const auto list = _prepare_fills();
        // The list is empty when fills are not pixelated and no image is converted. _prepare_fills
        // has then written any parameters itself, and pixelize_combined needs at least one fill.
        if (!list.empty()) pixelize_combined(list);
    } else {
        _process_elements();
    }
}

// Reads elements, not kept_elements, which holds no strokes. A red and a blue stroke give 255, 0,
// 0, 0, 0, 255; repeated colours stay in the list, and a stroke whose colour cannot be found adds
// nothing.
std::vector<int> CrossStitchAssistant::_get_stroke_palette() const {
    std::vector<int> colors;
    for (const auto& element : elements) {
        if (element->name() != Stroke::NAME) continue;
        const auto paint = element->stroke_color();
        if (!paint) continue;
        std::optional<host::Color> color = paint->color;
        // A gradient stroke has no single colour: its first stop stands for it.
        if (!color && paint->reference && host::LinearGradient::is_linear_gradient(paint->reference)) {
            try {
                const auto stops = host::LinearGradient(paint->reference).stops();
                if (!stops.empty()) color = host::Color::try_parse(stops.front().color);
            } catch (const std::exception&) {}
        }
        if (!color) continue;
        colors.insert(colors.end(), {color->red, color->green, color->blue});
    }
    return colors;
}

// Grids from earlier runs are deleted if the user asked for it and otherwise left as they are.
// Foreign grids are switched off but stay in the document.
void CrossStitchAssistant::setup_page_grid() {
    const bool remove = cross_setting_bool(settings, "remove_grids");
    for (host::Node grid : document->xpath("//inkscape:grid")) {
        if (grid.get("id", "").starts_with(GRID_ID_PREFIX)) {
            if (remove) grid.remove();
        } else {
            grid.set("enabled", "false");
        }
    }

    const std::string unit = document->document_unit();
    // Document units per millimetre as one ratio, so that a document in mm keeps the typed
    // spacing exactly.
    const double mm_per_unit = *host::unit_in_px("mm") / host::unit_in_px(unit).value_or(1.0);
    const double scale = inkscape_scale(*document);
    auto spacing = [&](std::string_view key) {
        // In a document in mm with a scale of 2, a box of 3 mm gives 3 / 2 * 1 = 1.5.
        return toolkit::shortest_text(cross_setting_number(settings, key) / scale * mm_per_unit);
    };
    host::Color color;
    // Channels are rounded and held within 0 to 255, so 300 becomes 255, and an entry that is not
    // a number becomes 0. A missing or shorter list falls back to the fixed blue below.
    if (const auto it = settings.find("grid_color"); it != settings.end() && it->is_array() && it->size() >= 3) {
        auto channel = [&](std::size_t i) {
            const auto& v = (*it)[i];
            return v.is_number() ? static_cast<int>(std::clamp(std::lround(v.get<double>()), 0L, 255L)) : 0;
        };
        color = host::Color(channel(0), channel(1), channel(2));
    } else {
        color = host::Color(0, 153, 229);
    }
    const std::string color_text = color.to_named();

    host::Node grid = document->create_element("inkscape:grid");
    grid.set("id", document->generate_unique_id(GRID_ID_PREFIX));
    grid.set("units", unit);
    grid.set("originx", "0");
    grid.set("originy", "0");
    grid.set("spacingx", spacing("box_x"));
    grid.set("spacingy", spacing("box_y"));
    grid.set("empcolor", color_text);
    grid.set("empopacity", "0.30196078");
    grid.set("color", color_text);
    grid.set("opacity", "0.14901961");
    grid.set("empspacing", "1");
    grid.set("enabled", "true");
    grid.set("visible", "true");
    document->namedview(true).append(grid);
}

void CrossStitchAssistant::set_element_cross_stitch_params(host::Node node) const {
    node.set("korvanell:fill_method", "cross_stitch");
    node.set("korvanell:cross_stitch_method", setting_text(settings, "cross_method"));
    std::string size = setting_text(settings, "box_x");
    // Compared as numbers, so 3 and 3.0 count as equal. A square box is written as one value,
    // "3.0", any other as width and height, "3.0 2.5".
    if (cross_setting_number(settings, "box_y") != cross_setting_number(settings, "box_x")) {
        size += " " + setting_text(settings, "box_y");
    }
    node.set("korvanell:pattern_size_mm", size);
    node.set("korvanell:expand_mm", "0.1");
    node.set("korvanell:fill_coverage", setting_text(settings, "coverage"));
    node.set("korvanell:cross_offset_mm", setting_text(settings, "grid_offset"));
    node.set("korvanell:canvas_grid_origin", cross_setting_bool(settings, "align_with_canvas") ? "True" : "False");
}

// Replaces one fill by a path for each polygon of its pixelated outline. A template path beside
// the node supplies the attributes and marks the place, and is removed at the end.
void CrossStitchAssistant::pixelize_single(const FillStitch& element) {
    host::Node node = element.node;
    const std::string type = node.get("sodipodi:type", "");
    const std::string transform = get_correction_transform(node);
    const std::string id = node.get("id", "path");
    const bool set_params = cross_setting_bool(settings, "set_params");

    host::Node template_path;
    // Inkscape draws stars and box sides from their own shape attributes, so a duplicate with a
    // new "d" would still be treated as that shape. These start from a bare path instead.
    if (!node.has_tag("svg:path") || type == "star" || type == "inkscape:box3dside") {
        // What the host's conversion keeps of a shape: its outline and its style.
        template_path = document->create_element("svg:path");
        template_path.set("d", host::element_path(node).to_string());
        if (const auto style = node.get("style")) template_path.set("style", *style);
        node.add_previous(template_path);
    } else {
        template_path = node.duplicate();
    }

    const Geometry outline = pixelate_element(element, settings);
    for (const GeometryView& polygon : outline.parts()) {
        // Each copy goes directly behind the template, so the polygons A, B, C end up in the order
        // C, B, A.
        host::Node path = template_path.add_next(template_path.copy());
        path.set("d", pixelated_path_data(polygon));
        path.set("id", document->generate_unique_id(id + "_"));
        // The transform that came along with the template is replaced by the node's correction, or
        // dropped when there is none.
        if (transform.empty()) {
            path.remove_attribute("transform");
        } else {
            path.set("transform", transform);
        }
        if (set_params) set_element_cross_stitch_params(path);
    }
    template_path.remove();
    node.remove();
}

std::vector<std::shared_ptr<FillStitch>> CrossStitchAssistant::_prepare_fills() {
    std::vector<std::shared_ptr<FillStitch>> list;
    const bool pixelize = cross_setting_bool(settings, "pixelize");
    const bool set_params = cross_setting_bool(settings, "set_params");
    const bool convert = cross_setting_bool(settings, "convert_bitmap");
    for (const auto& element : kept_elements) {
        if (element->name() == FillStitch::NAME) {
            // With pixelize on, the parameters are not written here: the source fill is about to
            // be replaced, and pixelize_combined sets them on the new paths.
            if (pixelize) {
                list.push_back(std::static_pointer_cast<FillStitch>(element));
            } else if (set_params) {
                set_element_cross_stitch_params(element->node);
            }
        } else if (convert) {
            const auto made = converter(static_cast<const ImageObject&>(*element));
            if (!made) continue;
            // The converted paths join the list as ordinary fills, so overlaps between images and
            // drawn fills are removed in the same pass.
            for (const host::Node& group : made->svg_nodes(*document, settings, false)) {
                for (const host::Node& path : group.children()) list.push_back(std::make_shared<FillStitch>(path));
            }
        }
    }
    return list;
}

// The list must not be empty, because its last fill serves as the anchor when nothing is selected.
void CrossStitchAssistant::pixelize_combined(const std::vector<std::shared_ptr<FillStitch>>& fills) {
    std::vector<const FillStitch*> pointers;
    pointers.reserve(fills.size());
    for (const auto& fill : fills) pointers.push_back(fill.get());

    host::Node group = document->create_element("svg:g");
    group.set_label(_("Cross stitch group"));
    pixelate_multiple(group, pointers, settings);

    const auto selection = document->selection_in_document_order();
    // The last selected node in document order is the anchor, so the group is painted above the
    // whole selection. A fill on a loose path has no place in the document; the root's last child
    // then stands in.
    host::Node anchor = selection.empty() ? fills.back()->node : selection.back();
    if (!anchor.parent()) anchor = document->root().last_child();
    if (!anchor) {
        document->root().append(group);
    } else {
        const std::string transform = get_correction_transform(anchor);
        if (!transform.empty()) group.set("transform", transform);
        anchor.add_next(group);
    }
    // Ids are handed out once the paths are in the document, so each is unique there.
    const bool set_params = cross_setting_bool(settings, "set_params");
    for (host::Node node : group.descendants()) {
        if (!node.has_tag("svg:path")) continue;
        if (set_params) set_element_cross_stitch_params(node);
        node.set("id", document->generate_unique_id("cross_stitch_"));
    }

    // The sources go last, because the anchor may be one of them and must still have its place
    // when the group is inserted. For converted images this takes apart the loose groups.
    for (const auto& fill : fills) _remove_empty(fill->node);
}

// Pixelizing comes before the plain parameter case because pixelize_single writes the parameters
// on its new paths itself. With both settings off a fill stays as it was.
void CrossStitchAssistant::_process_elements() {
    const bool pixelize = cross_setting_bool(settings, "pixelize");
    const bool set_params = cross_setting_bool(settings, "set_params");
    const bool convert = cross_setting_bool(settings, "convert_bitmap");
    for (const auto& element : kept_elements) {
        if (element->name() == FillStitch::NAME) {
            if (pixelize) {
                pixelize_single(static_cast<const FillStitch&>(*element));
            } else if (set_params) {
                set_element_cross_stitch_params(element->node);
            }
        } else if (convert) {
            _process_image(static_cast<const ImageObject&>(*element));
        }
    }
}

// Places the converted fills right after the image, so they are painted above it; the image node
// itself is not removed here.
void CrossStitchAssistant::_process_image(const ImageObject& image) {
    const auto made = converter(image);
    if (!made) return;
    std::vector<host::Node> groups = made->svg_nodes(*document, settings, true);
    if (groups.empty()) return;
    if (cross_setting_bool(settings, "set_params")) {
        for (const host::Node& group : groups) {
            for (const host::Node& path : group.children()) set_element_cross_stitch_params(path);
        }
    }
    host::Node inserted;
    // A single group goes in as it is. Several are wrapped in one group that carries the image's
    // label, or its id if it has no label, so that they stay together.
    if (groups.size() == 1) {
        inserted = groups.front();
    } else {
        inserted = document->create_element("svg:g");
        inserted.set_label(image.node.label().value_or(image.node.get("id", "")));
        for (host::Node& group : groups) inserted.append(group);
    }
    host::Node image_node = image.node;
    image_node.add_next(inserted);
}

void CrossStitchAssistant::_remove_empty(host::Node node) {
    const host::Node root = document->root();
    if (node == root) return;
    // Read first, because the node has no parent once it is removed. For a path alone in group B,
    // itself alone in group A, the loop deletes B and then A; a sibling in A would stop it there.
    host::Node parent = node.parent();
    node.remove();
    while (parent && parent != root && parent.children().empty()) {
        host::Node next = parent.parent();
        // The top group of a loose tree has no parent to be removed from, so the helper passes
        // over it and the loop ends.
        remove_from_parent(parent);
        parent = next;
    }
}

}  // namespace korvanell
