#include "lib/extensions/inspect/density_map.h"

#include <cmath>
#include <tuple>

#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/inspect/layer_style.h"
#include "lib/geometry/geos.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr std::string_view COLOR_NAMES[] = {"red", "yellow", "green"};

// Every stitch counts the stitches within the radius, so a radius that takes in the whole
// design costs the square of its stitch count; the dialog offers no more than this.
constexpr double MAX_RADIUS_MM = 100;

}  // namespace

host::Node reset_density_plan(const host::Node& svg) {
    host::Document& document = svg.document();
    host::Node layer = document.get_element_by_id(DENSITY_LAYER_ID);
    if (!layer) {
        layer = document.create_element(SVG_GROUP_TAG);
        layer.set("id", DENSITY_LAYER_ID);
        layer.set(INKSCAPE_LABEL, _("Density Plan"));
        layer.set(INKSCAPE_GROUPMODE, "layer");
        host::Node root = svg;
        layer = root.append(layer);
    } else {
        std::vector<host::Node> children;
        for (host::Node child = layer.first_child(); child; child = child.next_sibling()) children.push_back(child);
        for (host::Node& child : children) child.remove();
        layer.set("style", "display:inline");
    }
    add_layer_commands(layer, {"ignore_layer"});
    return layer;
}

std::array<host::Node, 3> create_color_groups(host::Node layer) {
    std::array<host::Node, 3> groups;
    const char* const words[] = {N_("Red").data(), N_("Yellow").data(), N_("Green").data()};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string color = _(words[i]);
        host::Node group = layer.add_child(SVG_GROUP_TAG);
        group.set("id", "__" + toolkit::lower(color) + "_density_layer__");
        group.set(INKSCAPE_LABEL, toolkit::replace_all(_("%s density"), "%s", color));
        groups[i] = group;
    }
    return groups;
}

std::pair<std::vector<std::size_t>, std::vector<toolkit::Point>> get_stitch_density(const StitchPlan& plan,
                                                                                    double radius) {
    std::vector<toolkit::Point> points;
    for (const ColorBlock& block : plan)
        for (const Stitch& stitch : block.stitches) points.emplace_back(stitch.x, stitch.y);

    std::vector<geos::Geometry> geometries;
    geometries.reserve(points.size());
    for (const toolkit::Point& p : points) geometries.push_back(geos::Geometry::point(p));
    const geos::STRtree tree(geometries);
    std::vector<std::size_t> counts;
    counts.reserve(points.size());
    for (const toolkit::Point& p : points) {
        // The candidates of the box around the circle, then the true distance; the items are
        // points, whose distance needs no geometry call.
        std::size_t count = 0;
        for (const std::size_t i : tree.query(toolkit::Box(p.x - radius, p.y - radius, p.x + radius, p.y + radius)))
            if (std::hypot(points[i].x - p.x, points[i].y - p.y) <= radius) ++count;
        counts.push_back(count);
    }
    return {std::move(counts), std::move(points)};
}

void color_block_to_density_markers(const host::Node& svg, const std::array<host::Node, 3>& groups,
                                    const StitchPlan& plan, const DensityOption& red, const DensityOption& yellow,
                                    double indicator_size) {
    const auto [red_counts, points] = get_stitch_density(plan, red.radius_mm * PIXELS_PER_MM);
    const std::vector<std::size_t> yellow_counts = get_stitch_density(plan, yellow.radius_mm * PIXELS_PER_MM).first;
    // Every marker shares the one transform that puts page coordinates in place.
    const std::string transform = get_correction_transform(svg, true);
    const std::string radius = toolkit::shortest_text(indicator_size * 2);
    host::Document& document = svg.document();
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::size_t color = 2;
        if (static_cast<long long>(red_counts[i]) >= red.threshold) {
            color = 0;
        } else if (static_cast<long long>(yellow_counts[i]) >= yellow.threshold) {
            color = 1;
        }
        host::Node group = groups[color];
        host::Node circle = group.add_child("svg:circle");
        circle.set("id", document.generate_unique_id("density_marker"));
        circle.set("style", "fill: " + std::string(COLOR_NAMES[color]) + "; stroke: #7e7e7e; stroke-width: 0.02%;");
        circle.set("cx", toolkit::shortest_text(points[i].x));
        circle.set("cy", toolkit::shortest_text(points[i].y));
        circle.set("r", radius);
        if (!transform.empty()) circle.set("transform", transform);
    }
}

DensityMap::DensityMap() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("layer-visibility", host::OptionType::Int, 0LL,
                          {.label = "Design layer visibility",
                           .choices = {{"0", "Unchanged"}, {"1", "Hidden"}, {"2", "Lower opacity"}}});
    // Red is tried first, then yellow; a stitch that reaches neither is green.
    for (const auto& [color, label, neighbors] : {std::tuple{"red", "Red", 6LL}, std::tuple{"yellow", "Yellow", 3LL}}) {
        const std::string name = color;
        arg_parser.add_option("num-neighbors-" + name, host::OptionType::Int, neighbors,
                              {.label = std::string(label) + ": stitches within the radius",
                               .description = "A stitch with at least this many stitches within the radius, itself "
                                              "included, takes this color.",
                               .min = 1,
                               .max = 1000});
        arg_parser.add_option("density-radius-" + name, host::OptionType::Float, 0.5,
                              {.label = std::string(label) + ": radius (mm)",
                               .min = 0.01,
                               .max = MAX_RADIUS_MM,
                               .precision = 2});
    }
    arg_parser.add_option("indicator-size", host::OptionType::Float, 0.5,
                          {.label = "Indicator size",
                           .description = "Half the radius of a marker, in user units of the page.",
                           .min = 0.01,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_alias('v', "layer-visibility");
    arg_parser.add_alias('l', "num-neighbors-red");
    arg_parser.add_alias('r', "density-radius-red");
    arg_parser.add_alias('m', "num-neighbors-yellow");
    arg_parser.add_alias('s', "density-radius-yellow");
    arg_parser.add_alias('i', "indicator-size");
}

void DensityMap::effect() {
    const host::Node root = svg();
    reset_density_plan(root);

    KorvanellMetadata metadata = get_korvanell_metadata();
    if (!get_elements()) return;
    const StitchPlan plan = elements_stitch_plan(*this, metadata);

    const host::Node layer = document->get_element_by_id(DENSITY_LAYER_ID);
    const std::array<host::Node, 3> color_groups = create_color_groups(layer);
    const DensityOption red{options.get_int("num-neighbors-red"), options.get_float("density-radius-red")};
    const DensityOption yellow{options.get_int("num-neighbors-yellow"), options.get_float("density-radius-yellow")};
    color_block_to_density_markers(root, color_groups, plan, red, yellow, options.get_float("indicator-size"));

    const long long visibility = options.get_int("layer-visibility");
    if (visibility == 1) {
        hide_all_layers();
        set_style_property(layer, "display", "inline");
    } else if (visibility == 2) {
        lower_layer_opacity(root, layer);
    }
}

}  // namespace korvanell
