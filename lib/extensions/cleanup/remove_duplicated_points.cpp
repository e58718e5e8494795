/*
 * Rewrites each selected element's path from its own points, leaving out those too close to points
 * already kept. A node that is not a path is converted to one first; its subpaths are then thinned
 * one at a time and joined into a single path of straight segments. The result is mapped back
 * through the inverse of the node's transform before it is stored.
 */
#include "lib/extensions/cleanup/remove_duplicated_points.h"

#include <algorithm>
#include <unordered_set>

#include "host/path.h"
#include "host/shapes.h"
#include "lib/elements/element.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"

namespace korvanell {

RemoveDuplicatedPoints::RemoveDuplicatedPoints() {
    arg_parser.add_option("num_points", host::OptionType::Int, 10LL,
                          {.label = "Points to compare with",
                           .description = "How many of the last kept points a point is compared with",
                           .min = 1,
                           .max = 1000});
    arg_parser.add_option("distance", host::OptionType::Float, 0.01,
                          {.label = "Distance (px)",
                           .description = "A point this close to one of them, or closer, is removed",
                           .min = 0,
                           .max = 100,
                           .precision = 3});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

std::vector<toolkit::Point> RemoveDuplicatedPoints::remove_duplicates(const std::vector<toolkit::Point>& points,
                                                                      long long num_points, double distance) {
    std::vector<toolkit::Point> kept;
    kept.reserve(points.size());
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // window. With a window of 0 nothing is compared and every point stays.
    const std::size_t window = static_cast<std::size_t>(std::max(num_points, 0LL));
    for (const toolkit::Point& p : points) {
        // Only kept points count. With a window of 1 and a distance of 0.5, the x values 0, 0.2,
        // 1, 0 give 0, 1, 0; a window of 2 still sees the first 0 and drops the last one.
        const std::size_t first = kept.size() > window ? kept.size() - window : 0;
        const bool near = std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end(),
                                      [&](const toolkit::Point& k) { return (k - p).length() <= distance; });
        if (kept.empty() || !near) kept.push_back(p);
    }
    return kept;
}

void RemoveDuplicatedPoints::effect() {
    if (!get_elements()) return;
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more strokes."));
        return;
    }
    const long long num_points = options.get_int("num_points");
    const double distance = options.get_float("distance");
    std::unordered_set<host::Node> done;
    for (const auto& element : elements) {
        // Several elements can share a node, and its path needs rewriting just once.
        if (!done.insert(element->node).second) continue;
        host::Node node = element->node;
        std::unique_ptr<EmbroideryElement> converted;
        if (!node.has_tag("svg:path")) {
            if (!node.parent()) continue;
            node = host::convert_to_path(node);
            // The new path node gets an element of its own, so that the points are read from the
            // same node that receives the result.
            converted = std::make_unique<EmbroideryElement>(node);
        }
        const EmbroideryElement& reader = converted ? *converted : *element;
        host::Path path;
        for (const auto& subpath : reader.paths()) {
            const auto kept = remove_duplicates(subpath, num_points, distance);
            // Each subpath opens with its own M, so separate subpaths are not joined by a line; an
            // empty one adds nothing.
            for (std::size_t i = 0; i < kept.size(); ++i)
                path.append(host::PathCommand(i == 0 ? 'M' : 'L', {kept[i].x, kept[i].y}));
        }
        // The points are in document coordinates; the node's own transforms take them back.
        node.set("d", path.transform(host::inverse(get_node_transform(node))).to_string());
    }
}

}  // namespace korvanell
