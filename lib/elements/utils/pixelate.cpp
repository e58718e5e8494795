/*
 * Turns fill shapes into outlines built from the boxes of a cross stitch grid. pixelate_element
 * outlines one fill by itself; pixelate_multiple first has _get_colored_boxes give each box to at
 * most one colour, then outlines the boxes colour by colour and appends the paths to a group. Both
 * take their boxes from grid_boxes and merge them in _prepare_outline, so grid and outline
 * settings act alike on either route. Settings are read through the cross_setting functions, which
 * turn to the table of defaults when a key is missing or of the wrong type.
 */
#include "lib/elements/utils/pixelate.h"

#include <algorithm>
#include <cmath>

#include "lib/stitches/cross_geometries.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;

// Built on first use and shared from then on. The type of each entry matters as much as its value,
// because a getter accepts a default only of the type it was asked for.
const CrossStitchSettings& cross_setting_defaults() {
    static const CrossStitchSettings defaults = [] {
        CrossStitchSettings d = CrossStitchSettings::object();
        d["applied"] = false;
        d["square"] = true;
        d["box_x"] = 3;
        d["box_y"] = 3;
        d["set_params"] = true;
        d["cross_method"] = "simple_cross";
        d["pixelize"] = false;
        d["remove_overlaps"] = true;
        d["coverage"] = 50;
        // Text rather than a number, since it may hold one offset for both axes or two separated
        // by a blank.
        d["grid_offset"] = "0";
        d["align_with_canvas"] = true;
        d["nodes"] = false;
        d["set_grid"] = false;
        d["grid_color"] = {0, 153, 229};
        d["remove_grids"] = false;
        d["color_method"] = 0;
        d["convert_bitmap"] = false;
        d["pixel_by_pixel"] = false;
        d["bitmap_num_colors"] = 5;
        d["bitmap_quantize_method"] = 1;
        d["bitmap_rgb_colors"] = "";
        d["bitmap_gimp_palette"] = "";
        d["bitmap_saturation"] = 1;
        d["bitmap_brightness"] = 1;
        d["bitmap_contrast"] = 1;
        d["bitmap_transparency_threshold"] = 50;
        d["bitmap_background_color"] = {0, 0, 0};
        d["bitmap_remove_background"] = 0;
        d["bitmap_display_svg_image"] = false;
        return d;
    }();
    return defaults;
}

namespace {

// The pointer leads into the settings object and is good only while that object lives unchanged.
// Null stands for a missing key and for settings that are no JSON object.
const CrossStitchSettings* setting_value(const CrossStitchSettings& settings, std::string_view key) {
    if (settings.is_object()) {
        auto it = settings.find(key);
        if (it != settings.end()) return &*it;
    }
    return nullptr;
}

const CrossStitchSettings* default_value(std::string_view key) {
    const auto& d = cross_setting_defaults();
    auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

std::optional<double> as_number(const CrossStitchSettings* v) {
    if (v && v->is_number()) {
        const double d = v->get<double>();
        // Infinity and NaN count as missing, so the caller moves on to the default.
        if (std::isfinite(d)) return d;
    }
    return std::nullopt;
}

// Grid boxes of a shape as the pixelation reads them: plain simple crosses, four threads.
std::vector<Geometry> grid_boxes(const GeometryView& shape, const CrossStitchSettings& settings) {
    CrossGridParams params;
    // Box sizes are set in millimetres while the shape is in pixels, hence the conversion.
    params.pattern_size = {cross_setting_number(settings, "box_x") * PIXELS_PER_MM,
                           cross_setting_number(settings, "box_y") * PIXELS_PER_MM};
    params.coverage = cross_setting_number(settings, "coverage");
    params.cross_stitch_method = "simple_cross";
    params.cross_offset = _get_grid_offset(settings);
    params.canvas_grid_origin = cross_setting_bool(settings, "align_with_canvas");
    params.thread_count = 4;
    const CrossGeometries grid(shape, params);
    std::vector<Geometry> boxes;
    boxes.reserve(grid.boxes.size());
    // Corners 0 and 2 are taken as opposite ones, which is enough to rebuild an upright box.
    for (const auto& b : grid.boxes) boxes.push_back(Geometry::box(b[0].x, b[0].y, b[2].x, b[2].y));
    return boxes;
}

void append_ring(std::string& d, const GeometryView& ring) {
    const std::vector<Point> points = ring.coords();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The blank is left out only at the very start of the text, so rings can be appended one
        // after another. The points 0 0 and 10 0 give "M 0 0 L 10 0", and a further ring begins
        // with " M".
        if (!d.empty()) d += ' ';
        d += i == 0 ? "M " : "L ";
        toolkit::append_shortest_text(d, points[i].x);
        d += ' ';
        toolkit::append_shortest_text(d, points[i].y);
    }
}

}  // namespace

// Tries the setting, then the table of defaults, then the fallback. A coverage stored as the text
// "40" is no number and so gives the default 50; the fallback counts only for keys without a
// numeric default.
double cross_setting_number(const CrossStitchSettings& settings, std::string_view key, double fallback) {
    if (auto v = as_number(setting_value(settings, key))) return *v;
    if (auto v = as_number(default_value(key))) return *v;
    return fallback;
}

// Numbers are not read as truth values: "nodes" stored as 1 gives its default, false.
bool cross_setting_bool(const CrossStitchSettings& settings, std::string_view key, bool fallback) {
    if (const auto* v = setting_value(settings, key); v && v->is_boolean()) return v->get<bool>();
    if (const auto* v = default_value(key); v && v->is_boolean()) return v->get<bool>();
    return fallback;
}

// Numbers are not turned into text: a grid_offset stored as the number 2 gives the default "0".
std::string cross_setting_text(const CrossStitchSettings& settings, std::string_view key, std::string_view fallback) {
    if (const auto* v = setting_value(settings, key); v && v->is_string()) return v->get<std::string>();
    if (const auto* v = default_value(key); v && v->is_string()) return v->get<std::string>();
    return std::string(fallback);
}

std::string pixelate_color_text(const host::Color& color) { return color.to_named(); }

std::string pixelate_color_text(const FillStitch& fill) {
    // _get_colored_boxes compares these texts, so fills whose colours round to the same value
    // share one set of boxes.
    return pixelate_color_text(fill.thread_color().rgb_rounded());
}

// The offset in pixels: "2 1" means 2 mm across and 1 mm down, and "2" means 2 mm both ways. One
// unreadable part voids the other too, so "2 abc" gives no offset at all.
std::pair<double, double> _get_grid_offset(const CrossStitchSettings& settings) {
    const std::string text = cross_setting_text(settings, "grid_offset");
    const auto parts = toolkit::split(text, " ");
    if (parts.size() != 1 && parts.size() != 2) return {0, 0};
    double values[2] = {0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto v = toolkit::parse_number(parts[i]);
        if (!v || !std::isfinite(*v)) return {0, 0};
        values[i] = *v * PIXELS_PER_MM;
    }
    if (parts.size() == 1) return {values[0], values[0]};
    return {values[0], values[1]};
}

Geometry _prepare_outline(std::vector<Geometry> boxes, const CrossStitchSettings& settings) {
    if (boxes.empty()) return Geometry::multi_polygon({});
    Geometry outline = geos::unary_union(std::move(boxes));
    // A mitred buffer keeps box corners square, so the simplification only has straight runs
    // to remove; boxes that touch at one corner overlap by the buffer and join there.
    geos::BufferOptions grow;
    grow.join = geos::JoinStyle::Mitre;
    outline = outline.buffer(0.001, grow);
    outline = outline.simplify(0.1, true);
    outline = outline.make_valid();
    // Has to follow the simplification, which would take points on straight runs out again.
    if (cross_setting_bool(settings, "nodes")) {
        const double box_x = cross_setting_number(settings, "box_x") * PIXELS_PER_MM;
        // The extra 0.002 matches the 0.001 the buffer adds at both ends. With boxes of 10, one
        // box side measures 10.002 and stays whole, while a run of three measures 30.002 and is
        // cut into three; a limit of 10 would cut them into two and four.
        if (box_x > 0) outline = outline.densify(box_x + 0.002);
    }
    return ensure_multi_polygon(outline);
}

std::string pixelated_path_data(const GeometryView& polygon) {
    std::string d;
    append_ring(d, polygon.exterior_ring());
    for (const GeometryView& hole : polygon.interior_rings()) {
        append_ring(d, hole);
        d += " Z";
    }
    if (!d.empty()) d += " Z";
    return d;
}

// The path is not placed in the tree here; the caller has to append it.
host::Node pixelated_path(host::Document& document, const GeometryView& polygon, std::string_view color_text) {
    host::Node path = document.create_element("svg:path");
    path.set("d", pixelated_path_data(polygon));
    path.set("style", "fill:" + std::string(color_text));
    return path;
}

// Works from the last fill, which is drawn on top, down to the first, and keeps of each only what
// the fills above leave uncovered. The grid is then laid over all fills together, and each box
// goes to the colour that covers most of it. Colours that win no box are missing from the result.
ColoredBoxes _get_colored_boxes(const std::vector<const FillStitch*>& fills, const CrossStitchSettings& settings) {
    // Visible parts by colour, colours in the order of their topmost visible fill.
    std::vector<std::pair<std::string, std::vector<Geometry>>> visible;
    std::vector<Geometry> grown_shapes;
    Geometry covered;  // union of the grown shapes above the fill in hand
    for (auto it = fills.rbegin(); it != fills.rend(); ++it) {
        const FillStitch& fill = **it;
        const Geometry& shape = fill.cached_shape();
        // Nothing is covered yet for the topmost fill, so it is taken whole.
        Geometry part = covered ? shape.difference(covered) : shape.clone();
        if (!part.is_empty()) {
            const std::string color = pixelate_color_text(fill);
            auto entry = std::find_if(visible.begin(), visible.end(), [&](const auto& e) { return e.first == color; });
            if (entry == visible.end()) {
                visible.emplace_back(color, std::vector<Geometry>{});
                entry = std::prev(visible.end());
            }
            entry->second.push_back(std::move(part));
        }
        // Lower fills are cut by the grown shape, so one that sticks out by less than the growth
        // leaves no thin visible rim. The grown shape joins the full area even when the fill
        // itself is hidden.
        Geometry grown = FillStitch::shrink_or_grow_shape(shape, 0.1);
        // Cloned because the grown shape itself is moved into the list on the next line.
        covered = covered ? covered.union_(grown) : grown.clone();
        grown_shapes.push_back(std::move(grown));
    }
    if (visible.empty()) return {};

    // One grid for the union of all fills, so that boxes of different colours line up and none is
    // laid twice.
    const Geometry full_area = ensure_multi_polygon(geos::unary_union(std::move(grown_shapes)));
    std::vector<Geometry> boxes = grid_boxes(full_area, settings);

    struct ColorArea {
        Geometry area;
        // Borrows the area beside it, so the area must stay alive and unchanged as long as this is
        // in use.
        std::optional<geos::PreparedGeometry> prepared;
    };
    std::vector<ColorArea> areas;
    areas.reserve(visible.size());
    for (auto& [color, parts] : visible) {
        ColorArea a;
        a.area = geos::unary_union(std::move(parts)).make_valid();
        a.prepared.emplace(geos::PreparedGeometry::borrowing(a.area));
        areas.push_back(std::move(a));
    }

    ColoredBoxes result;
    // Where each colour's entry sits in the result, -1 until it wins its first box. Entries
    // therefore follow the order of first wins, not the order of the colours.
    std::vector<int> slot_of_color(areas.size(), -1);
    for (Geometry& box : boxes) {
        double best = 0;
        int winner = -1;
        const double box_area = box.area();
        for (std::size_t c = 0; c < areas.size(); ++c) {
            const auto& prepared = *areas[c].prepared;
            if (!prepared.intersects(box)) continue;
            // A box inside a colour area needs no overlay; only boxes on an edge are cut.
            const double overlap = prepared.contains(box) ? box_area : areas[c].area.intersection(box).area();
            // Strictly greater, so a tie stays with the earlier colour, the one whose visible fill
            // lies higher. For a box of area 100, overlaps of 40 and 60 choose the second colour,
            // 50 and 50 the first.
            if (overlap > best) {
                best = overlap;
                winner = static_cast<int>(c);
            }
        }
        // The grid covers the grown area, so a box on its rim may share no area with any visible
        // part; it is dropped.
        if (winner < 0) continue;
        int& slot = slot_of_color[static_cast<std::size_t>(winner)];
        if (slot < 0) {
            slot = static_cast<int>(result.size());
            result.emplace_back(visible[static_cast<std::size_t>(winner)].first, std::vector<Geometry>{});
        }
        // The box is moved out of the grid list, which is not read again.
        result[static_cast<std::size_t>(slot)].second.push_back(std::move(box));
    }
    return result;
}

Geometry pixelate_element(const FillStitch& element, const CrossStitchSettings& settings) {
    // The same growth as in _get_colored_boxes, so a fill meets the grid the same way alone or
    // among others.
    const Geometry grown = FillStitch::shrink_or_grow_shape(element.cached_shape(), 0.1);
    return _prepare_outline(grid_boxes(grown, settings), settings);
}

host::Node pixelate_multiple(host::Node destination_group, const std::vector<const FillStitch*>& fills,
                             const CrossStitchSettings& settings) {
    ColoredBoxes colored = _get_colored_boxes(fills, settings);
    // With no fills, or none that wins a box, the group is returned untouched, its children in
    // their old order.
    if (colored.empty()) return destination_group;
    host::Document& document = destination_group.document();
    for (auto& [color, boxes] : colored) {
        const Geometry outline = _prepare_outline(std::move(boxes), settings);
        std::vector<host::Node> paths;
        for (const GeometryView& polygon : outline.parts()) paths.push_back(pixelated_path(document, polygon, color));
        if (paths.empty()) continue;
        // A colour in one piece goes straight into the destination; one in several pieces gets a
        // group labelled with its colour.
        if (paths.size() == 1) {
            destination_group.append(paths.front());
            continue;
        }
        host::Node group = document.create_element("svg:g");
        group.set_label(color);
        for (host::Node& path : paths) group.append(path);
        destination_group.append(group);
    }
    // The list is taken before the reordering below, which changes the group's children as it
    // goes. It includes children that were there before this call.
    std::vector<host::Node> children = destination_group.children();
    std::vector<std::pair<std::size_t, host::Node>> counted;
    counted.reserve(children.size());
    for (const host::Node& child : children) counted.emplace_back(child.children().size(), child);
    // Nodes with the most children come first, and the stable sort keeps equal ones in their
    // order: counts 0, 3, 2, 0 become 3, 2, 0, 0. Groups thus end up before, and so beneath, the
    // single paths.
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Relies on append moving a node that is already in the group to its end.
    for (auto& [count, child] : counted) destination_group.append(child);
    return destination_group;
}

}  // namespace korvanell
