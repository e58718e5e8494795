/*
 * Replaces a fill that has a linear gradient by a group of single-coloured blocks that blend into
 * each other. The shape is cut across the gradient at each colour stop; a band between two stops
 * is written twice, once in each colour with rows running in opposite directions, and the areas
 * outside the stops once. One method computes polygons and their attributes as two parallel lists,
 * and effect() turns them into paths. Both lists must keep the same order, since a polygon finds
 * its colour and angle by index alone.
 */
#include "lib/extensions/fill/gradient_blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/color.h"
#include "host/gradient.h"
#include "host/style.h"
#include "lib/elements/fill_stitch.h"
#include "lib/extensions/utils/korvanell_attributes.h"
#include "lib/i18n.h"
#include "lib/stitches/linear_gradient_fill.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// A block of exactly this area is still written. Smaller ones are skipped in effect(), not while
// cutting, so they do not disturb the cuts.
constexpr double MINIMUM_BLOCK_AREA = 15;  // px²

}  // namespace

GradientBlocks::GradientBlocks() {
    arg_parser.add_option("end-row-spacing", host::OptionType::Float, 0.0,
                          {.label = "End row spacing (mm)",
                           .description = "Of the blending blocks; 0 for twice the element's row spacing",
                           .min = 0,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_alias('e', "end-row-spacing");
    for (const char* page : {"notebook", "options", "info"})
        arg_parser.add_option(page, host::OptionType::String, std::string());
}

// Returns the text as it came, not a normalised form; text that cannot be parsed as a colour
// becomes black.
std::string GradientBlocks::verify_color(std::string_view color) {
    return host::Color::try_parse(color) ? std::string(color) : std::string("black");
}

// Numbers that are not negative get a leading space where the minus sign would stand: 0.5 gives "
// 0.50" and -45 gives "-45.00".
std::string GradientBlocks::number_text(double value) {
    std::string text = toolkit::fixed_text(value, 2);
    if (!text.starts_with('-')) text.insert(text.begin(), ' ');
    return text;
}

// Works from the first stop to the last. Each cut takes off the part on the start side and leaves
// the rest in `remaining` for the next stop. A fill without a gradient gives two empty lists.
std::pair<std::vector<Geometry>, std::vector<GradientBlock>> GradientBlocks::gradient_shapes_and_attributes(
    const FillStitch& fill) {
    std::pair<std::vector<Geometry>, std::vector<GradientBlock>> out;
    auto& [polygons, blocks] = out;
    const auto gradient = fill.gradient();
    if (!gradient) return out;
    // The gradient's own transform is resolved on the fly: the document's gradient may be
    // shared by other shapes and stays as it is.
    const auto [start, end] = gradient_start_end(fill.node, *gradient);
    // For a gradient running in the direction of +x, alpha is 0 and theta 90 degrees; the cuts
    // then run along y, and `back` is one unit towards -x.
    const double alpha = std::atan2(end.y - start.y, end.x - start.x);
    double theta = std::numbers::pi / 2 - alpha;
    // Along the cut lines, and one step back towards the gradient's start.
    const Point along(std::sin(alpha), -std::cos(alpha));
    const Point back(-std::cos(alpha), -std::sin(alpha));

    const Box box = fill.original_shape().bounds();
    const Geometry bounding_box = Geometry::box(box.left, box.top, box.right, box.bottom);
    std::vector<Geometry> remaining;
    append_polygons(fill.shape(), remaining);

    const auto emit = [&](const GeometryView& polygon, const std::string& color, double angle, bool is_gradient) {
        polygons.push_back(polygon.clone());
        blocks.push_back({color, angle, is_gradient});
    };

    const auto stops = gradient->stops();
    std::optional<std::string> previous_color;
    bool is_gradient = false;
    bool last_cut_outside = false;
    for (const auto& stop : stops) {
        const Point p = start + (end - start) * stop.offset;
        // The distance to the farthest corner of the box, plus a margin, so that the cut passes
        // right across the box from any stop position. With the stop at (0,0) and the farthest
        // corner at (30,40) the reach is 52 to each side.
        const double reach = Geometry::point(p).hausdorff_distance(bounding_box) + 2;
        const Geometry cut = Geometry::line_string({p - along * reach, p + along * reach});
        // The cut shifted one unit towards the start. A piece that meets it lies on the side
        // already passed, which tells finished pieces from those still ahead.
        const Geometry guide = Geometry::line_string({p - along * reach + back, p + along * reach + back});
        const std::string color = verify_color(stop.color);

        std::vector<Geometry> pieces;
        for (const auto& polygon : remaining) {
            try {
                append_polygons(geos::split(polygon, cut), pieces);
            } catch (const geos::GeosError&) {
                pieces.push_back(polygon.clone());
            }
        }
        // An unchanged number of pieces means that this cut divided nothing. After the loop the
        // value for the last stop decides how the leftover is coloured.
        last_cut_outside = pieces.size() == remaining.size();
        remaining.clear();
        for (auto& piece : pieces) {
            if (piece.is_valid() && piece.intersects(guide)) {
                // Before the first stop there is no previous colour, so that area gets one plain
                // block. From the second stop on, a band gets the previous colour at theta and the
                // new one half a turn from it.
                if (previous_color) emit(piece, *previous_color, theta, is_gradient);
                emit(piece, color, theta + std::numbers::pi, is_gradient);
            } else {
                remaining.push_back(std::move(piece));
            }
        }
        previous_color = color;
        is_gradient = true;
    }
    if (!remaining.empty() && !stops.empty()) {
        // If the last cut missed the shape, the leftover still lies between the last two stops and
        // needs a blending pair: the colour before last at theta, then the last one turned by half
        // a turn. Otherwise it lies beyond the last stop and gets a single plain block.
        if (last_cut_outside && stops.size() >= 2) {
            const std::string color = verify_color(stops[stops.size() - 2].color);
            for (const auto& polygon : remaining) emit(polygon, color, theta, true);
            theta += std::numbers::pi;
        } else {
            is_gradient = false;
        }
        const std::string color = verify_color(stops.back().color);
        for (const auto& polygon : remaining) emit(polygon, color, theta, is_gradient);
    }
    return out;
}

void GradientBlocks::effect() {
    const std::string message = _("Please select at least one object with a gradient fill.");
    if (document->selection().empty()) {
        host::errormsg(message);
        return;
    }
    if (!get_elements()) return;
    std::vector<const FillStitch*> fills;
    for (const auto& element : elements) {
        if (element->name() != FillStitch::NAME) continue;
        const auto& fill = static_cast<const FillStitch&>(*element);
        if (fill.gradient()) fills.push_back(&fill);
    }
    if (fills.empty()) {
        host::errormsg(message);
        return;
    }
    const double end_row_spacing_option = options.get_float("end-row-spacing");
    for (const FillStitch* fill : fills) {
        host::Node node = fill->node;
        host::Node parent = node.parent();
        if (!parent) continue;
        // Position, transform, style and attributes are all read while the fill is still in the
        // document, because the node is removed at the end.
        const std::size_t index = node.index();
        const std::string correction = get_correction_transform(node);
        const std::string style_text = node.get("style", "");
        const auto attributes = get_korvanell_attributes(node);

        auto [polygons, blocks] = gradient_shapes_and_attributes(*fill);
        // Reversed together so that indices still match. Later siblings are drawn on top in SVG,
        // so the blocks nearest the gradient's start end up above the others.
        std::reverse(polygons.begin(), polygons.end());
        std::reverse(blocks.begin(), blocks.end());
        // The option is in mm, but the element's row spacing is in px and needs converting. A row
        // spacing of 0.25 mm gives 0.5 mm.
        const double end_row_spacing =
            end_row_spacing_option != 0 ? end_row_spacing_option : fill->row_spacing() / PIXELS_PER_MM * 2;
        const std::string spacing_text = number_text(end_row_spacing);

        host::Node group = document->create_element("svg:g");
        group.set_label("Color Gradient Blocks");
        bool any = false;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (polygons[i].area() < MINIMUM_BLOCK_AREA) continue;
            const GradientBlock& block = blocks[i];
            // Starts from the source's whole style each time and replaces only the fill, so the
            // other properties carry over to every block.
            host::Style style(style_text);
            style.set("fill", verify_color(block.color));
            const std::string angle_text = number_text(block.angle * 180 / std::numbers::pi);

            host::Node path = document->create_element("svg:path");
            path.set_id(uniqueId("path"));
            path.set("style", style.to_string());
            if (!correction.empty()) path.set("transform", correction);
            path.set("d", polygon_to_path(polygons[i]));
            path.set("korvanell:angle", angle_text);
            // The block keeps its own angle: the two blocks of a blending pair must run in
            // opposite directions, so the source's angle is not copied over it.
            for (const auto& [name, value] : attributes)
                if (name != "korvanell:angle") path.set(name, value);
            // Set after the source's attributes are copied, so that these values win over copied
            // ones of the same name.
            path.set("korvanell:fill_underlay", "False");
            path.set("korvanell:underpath", "False");
            if (block.is_gradient) {
                path.set("korvanell:end_row_spacing_mm", spacing_text);
            } else {
                // The copied attributes may have brought an end row spacing along; a plain block
                // must not have one, or its rows would spread out as in a blending block.
                path.remove_attribute("korvanell:end_row_spacing_mm");
                path.set("korvanell:fill_underlay", "True");
                path.set("korvanell:fill_underlay_angle", angle_text);
                path.set("korvanell:fill_underlay_row_spacing_mm", spacing_text);
            }
            group.append(path);
            any = true;
        }
        // When every block was too small, the group is not inserted and the original fill stays in
        // place.
        if (!any) continue;
        // Inserted while the fill is still there, so the index is valid and the group takes the
        // fill's place in the drawing order.
        parent.insert(index, group);
        node.remove();
    }
}

}  // namespace korvanell
