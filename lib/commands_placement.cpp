#include "lib/commands_placement.h"

#include <algorithm>
#include <random>

#include "host/path.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/commands.h"
#include "lib/elements/element.h"
#include "lib/elements/stroke.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/utils/geometry.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

constexpr std::string_view CONNECTOR_STYLE =
    "fill:none;stroke:#000000;stroke-width:1;stroke-opacity:0.5;vector-effect: non-scaling-stroke;-inkscape-stroke: "
    "hairline;";

template <std::size_t N>
bool listed(std::string_view name, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Symbol placement only needs to differ between runs, not to be reproducible.
double random_shift() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 0.05)(engine);
}

std::string number_text(double v) {
    std::string out;
    host::append_path_number(out, v);
    return out;
}

}  // namespace

std::optional<Point> get_command_pos(const EmbroideryElement& element, std::size_t index, std::size_t total,
                                     double distance) {
    Geometry shape;  // owns the outline unless the element keeps it
    GeometryView outline;
    if (auto* stroke = dynamic_cast<const Stroke*>(&element)) {
        outline = stroke->as_multi_line_string();
    } else {
        shape = element.shape();
        outline = shape;
    }
    if (outline.is_null() || outline.is_empty()) return std::nullopt;
    Geometry area = ensure_multi_polygon(outline.buffer(distance));
    if (area.is_empty() || area.num_geometries() == 0) return std::nullopt;
    GeometryView ring = area.geometry_n(area.num_geometries() - 1).exterior_ring();
    const double fraction = (total ? static_cast<double>(index) / static_cast<double>(total) : 0.0) + random_shift();
    Geometry point = ring.interpolate(std::min(fraction, 1.0), true);
    return Point(point.x(), point.y());
}

host::Node add_connector(const host::Node& svg, const host::Node& symbol, std::string_view command,
                         const EmbroideryElement& element) {
    const std::string sx = symbol.get("x", "0"), sy = symbol.get("y", "0");
    const Point start(toolkit::parse_number(sx, toolkit::kLenientSyntax).value_or(0),
                      toolkit::parse_number(sy, toolkit::kLenientSyntax).value_or(0));

    host::Node target = element.node;
    host::Transform parent_transform;
    if (target.parent()) parent_transform = get_node_transform(target.parent());
    const toolkit::Box box = host::bounding_box(target, parent_transform);
    if (box.empty()) throw std::runtime_error("the object of a command has no extent");
    Point end((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    try {
        Geometry hit = Geometry::line_string({start, end}).intersection(element.shape());
        if (!hit.is_empty()) end = hit.first_coord();
    } catch (const std::exception&) {
        // Without a usable shape the connector simply points at the centre.
    }

    const std::string target_id = target.ensure_id("object");
    host::Document& document = svg.document();
    host::Node path = document.create_element(SVG_PATH_TAG);
    path.set("id", generate_unique_id(document, "command_connector"));
    path.set("d", "M " + sx + "," + sy + " " + number_text(end.x) + "," + number_text(end.y));
    host::Style style(CONNECTOR_STYLE);
    if (listed(command, HIDDEN_CONNECTOR_COMMANDS)) style.set("display", "none");
    path.set("style", style.to_string());
    path.set(CONNECTION_START, "#" + symbol.get("id", ""));
    path.set(CONNECTION_END, "#" + target_id);
    path.set(INKSCAPE_LABEL, "connector");
    if (!listed(command, FREE_MOVEMENT_OBJECT_COMMANDS)) path.set(CONNECTOR_TYPE, "polyline");
    return symbol.parent().insert(0, path);
}

void add_commands(const EmbroideryElement& element, const std::vector<std::string>& commands,
                  std::optional<Point> position) {
    host::Node svg = element.node.root();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& command = commands[i];
        ensure_symbol(svg, command);
        host::Node group = add_group(svg, element.node, command);
        std::optional<Point> pos = position;
        if (!pos) pos = get_command_pos(element, i, commands.size(), listed(command, HIDDEN_CONNECTOR_COMMANDS) ? 0.1 : 10);
        if (!pos) continue;
        host::Node symbol = add_symbol(svg, group, command, *pos);
        add_connector(svg, symbol, command, element);
    }
}

void add_commands_to_stroke(host::Node path, const std::vector<std::string>& commands) {
    Stroke stroke(path);
    add_commands(stroke, commands);
}

}  // namespace korvanell
