#include "lib/extensions/inspect/density_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/inspect/layer_style.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/workers.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr std::string_view COLOR_NAMES[] = {"red", "yellow", "green"};

// The largest radius the dialog offers; more tells nothing about crowding.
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

namespace {

std::vector<toolkit::Point> stitch_points(const StitchPlan& plan) {
    std::vector<toolkit::Point> points;
    for (const ColorBlock& block : plan)
        for (const Stitch& stitch : block.stitches) points.emplace_back(stitch.x, stitch.y);
    return points;
}

// The points in a 2-d tree whose nodes know their box and how many points they hold. A circle
// takes a node that lies wholly inside it at once and skips one wholly outside, so a count
// costs the nodes along the circle's edge rather than the points within it, whatever the
// radius; and it stops once it reaches the number the caller asks about. Only the points of
// the nodes on the edge are measured one by one, exactly as a plain count would measure
// them, so the counts are the same.
class PointCounter {
public:
    explicit PointCounter(const std::vector<toolkit::Point>& points) {
        // A point off the plane is within no distance of anything, itself included.
        for (const toolkit::Point& p : points)
            if (std::isfinite(p.x) && std::isfinite(p.y)) points_.push_back(p);
        if (points_.empty()) return;
        nodes_.push_back({{}, 0, static_cast<std::uint32_t>(points_.size()), 0});
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            // The box first, which decides the axis the node is split across.
            Node node = nodes_[i];
            toolkit::Box box(points_[node.begin].x, points_[node.begin].y, points_[node.begin].x,
                             points_[node.begin].y);
            for (std::uint32_t k = node.begin + 1; k < node.end; ++k) box.add(points_[k]);
            nodes_[i].box = box;
            if (node.end - node.begin <= LEAF_SIZE) continue;
            const std::uint32_t middle = node.begin + (node.end - node.begin) / 2;
            const bool across_x = box.right - box.left >= box.bottom - box.top;
            std::nth_element(points_.begin() + node.begin, points_.begin() + middle, points_.begin() + node.end,
                             [across_x](const toolkit::Point& a, const toolkit::Point& b) {
                                 return across_x ? a.x < b.x : a.y < b.y;
                             });
            nodes_[i].first_child = static_cast<std::uint32_t>(nodes_.size());
            nodes_.push_back({{}, node.begin, middle, 0});
            nodes_.push_back({{}, middle, node.end, 0});
        }
    }

    // How many points lie within `radius` of `centre` (as std::hypot measures it), or `limit`
    // when at least that many do.
    std::size_t count(const toolkit::Point& centre, double radius, std::size_t limit) const {
        std::size_t found = 0;
        if (nodes_.empty() || limit == 0) return 0;
        // A node is taken or skipped whole only with a margin far above the rounding of the
        // distances, so that a point near the edge is always measured as the plain count
        // measures it.
        const double surely_inside = radius * (1 - 1e-9), surely_outside = radius * (1 + 1e-9);
        std::vector<std::uint32_t>& stack = scratch();
        stack.assign(1, 0);
        while (!stack.empty()) {
            const Node& node = nodes_[stack.back()];
            stack.pop_back();
            const toolkit::Box& box = node.box;
            const double near_x = std::max({box.left - centre.x, centre.x - box.right, 0.0});
            const double near_y = std::max({box.top - centre.y, centre.y - box.bottom, 0.0});
            if (std::hypot(near_x, near_y) > surely_outside) continue;
            const double far_x = std::max(std::abs(box.left - centre.x), std::abs(box.right - centre.x));
            const double far_y = std::max(std::abs(box.top - centre.y), std::abs(box.bottom - centre.y));
            if (std::hypot(far_x, far_y) <= surely_inside) {
                found += node.end - node.begin;
            } else if (node.first_child) {
                stack.push_back(node.first_child + 1);
                stack.push_back(node.first_child);
                continue;
            } else {
                for (std::uint32_t k = node.begin; k < node.end; ++k)
                    if (std::hypot(points_[k].x - centre.x, points_[k].y - centre.y) <= radius) ++found;
            }
            if (found >= limit) return limit;
        }
        return found;
    }

private:
    static constexpr std::uint32_t LEAF_SIZE = 8;
    struct Node {
        toolkit::Box box;
        std::uint32_t begin, end;
        std::uint32_t first_child;  // its sibling follows it; 0 for a leaf
    };

    static std::vector<std::uint32_t>& scratch() {
        thread_local std::vector<std::uint32_t> stack;
        return stack;
    }

    std::vector<toolkit::Point> points_;
    std::vector<Node> nodes_;
};

std::size_t count_limit(long long threshold) { return threshold <= 0 ? 0 : static_cast<std::size_t>(threshold); }

}  // namespace

std::pair<std::vector<std::size_t>, std::vector<toolkit::Point>> get_stitch_density(const StitchPlan& plan,
                                                                                    double radius, std::size_t limit) {
    std::vector<toolkit::Point> points = stitch_points(plan);
    const PointCounter counter(points);
    std::vector<std::size_t> counts(points.size());
    run_in_slices(points.size(), 4096, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) counts[i] = counter.count(points[i], radius, limit);
    });
    return {std::move(counts), std::move(points)};
}

void color_block_to_density_markers(const host::Node& svg, const std::array<host::Node, 3>& groups,
                                    const StitchPlan& plan, const DensityOption& red, const DensityOption& yellow,
                                    double indicator_size) {
    const std::vector<toolkit::Point> points = stitch_points(plan);
    // A colour only asks whether a count reaches its threshold, so no count goes beyond it, and
    // a red stitch is never counted for yellow.
    std::vector<std::uint8_t> colors(points.size());
    {
        const PointCounter counter(points);
        const double red_radius = red.radius_mm * PIXELS_PER_MM, yellow_radius = yellow.radius_mm * PIXELS_PER_MM;
        const std::size_t red_limit = count_limit(red.threshold), yellow_limit = count_limit(yellow.threshold);
        run_in_slices(points.size(), 4096, [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                if (counter.count(points[i], red_radius, red_limit) >= red_limit) {
                    colors[i] = 0;
                } else if (counter.count(points[i], yellow_radius, yellow_limit) >= yellow_limit) {
                    colors[i] = 1;
                } else {
                    colors[i] = 2;
                }
            }
        });
    }
    // Every marker shares the one transform that puts page coordinates in place.
    const std::string transform = get_correction_transform(svg, true);
    const std::string radius = toolkit::shortest_text(indicator_size * 2);
    host::Document& document = svg.document();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t color = colors[i];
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
