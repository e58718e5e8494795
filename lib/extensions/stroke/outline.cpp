/*
 * Turns each selected path into the closed outline of the area its line covers. `effect` reads the
 * options into the px members first, because `get_outline` works from those members and they are
 * zero until then. Control then passes to `element_to_outline`, which sorts groups, paths and
 * other elements, and for a path asks `get_outline` for new data. That data is built by widening
 * the line into an area, shrinking the area by the inset and smoothing the rings that remain.
 * Empty data stands for failure, and the path is then left as it was.
 */
#include "lib/extensions/stroke/outline.h"

#include <algorithm>
#include <cmath>

#include "host/path.h"
#include "host/superpath.h"
#include "lib/i18n.h"
#include "lib/stitches/smoothing.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Rings of a polygonal area: every exterior and interior ring.
void append_rings(const GeometryView& area, std::vector<std::vector<Point>>& rings) {
    // Multi-part geometry is walked recursively. Points and lines left by a buffer or inset match
    // neither branch and add nothing.
    for (const GeometryView part : area.parts()) {
        if (part.type() == geos::GeomType::Polygon) {
            if (part.is_empty()) continue;
            rings.push_back(part.exterior_ring().coords());
            for (const GeometryView hole : part.interior_rings()) rings.push_back(hole.coords());
        } else if (part.is_multi()) {
            append_rings(part, rings);
        }
    }
}

std::string label_or_id(const host::Node& node) { return node.label().value_or(node.id().value_or("")); }

}  // namespace

Outline::Outline() {
    arg_parser.add_option("keep-original", host::OptionType::Bool, false,
                          {.label = "Keep original",
                           .description = "Writes the outline into a duplicate and keeps the path."});
    arg_parser.add_option("buffer", host::OptionType::Float, 0.001,
                          {.label = "Buffer (mm)",
                           .description = "Half the width of the area drawn around the line.",
                           .min = 0.001,
                           .max = 100,
                           // A narrower buffer is raised to 0.001 px (see effect).
                           .raised_to_min = true,
                           .precision = 3});
    arg_parser.add_option(
        "smoothness", host::OptionType::Float, 0.3,
        {.label = "Smoothness (mm)", .description = "Smoothing of the outline.", .min = 0, .max = 100, .precision = 2});
    arg_parser.add_option("threshold", host::OptionType::Float, 10.0,
                          {.label = "Threshold",
                           .description = "Rings enclosing a smaller area are dropped.",
                           .min = 0,
                           .max = 10000,
                           .precision = 2});
    arg_parser.add_option("inset", host::OptionType::Float, 0.001,
                          {.label = "Inset (mm)",
                           .description = "How far the outline is moved inward; a negative inset moves it outward.",
                           .min = -100,
                           .max = 100,
                           .precision = 3});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
}

std::string Outline::get_outline(const host::Node& path) const {
    // Document coordinates, where the buffer, inset, smoothness and threshold are px.
    const host::Transform transform = get_node_transform(path);
    // The result is written into the same `d` while the node keeps its transform, so the points
    // have to be taken back through the inverse.
    const host::Transform back = host::inverse(transform);
    const host::CubicSuperPath superpath = host::CubicSuperPath(host::Path(path.get("d", ""))).transform(transform);
    host::Path out;
    for (const host::CspSubpath& subpath : superpath) {
        // Only the nodes stay, so a curved segment is treated as the straight line between its
        // ends.
        const std::vector<Point> points = host::strip_control_points(subpath);
        if (points.empty()) continue;
        // A line string needs at least two points; a lone point is buffered into a disc instead.
        const Geometry line = points.size() == 1 ? Geometry::point(points.front()) : Geometry::line_string(points);
        // Rows of stitches closer together than twice the buffer fuse into one area, which is what
        // makes a filled region yield a single outline. With a buffer of 2 mm and an inset of 0.5
        // mm, a straight line ends up with an edge 1.5 mm to each side; an inset of -0.5 mm gives
        // 2.5 mm.
        const Geometry area = line.buffer(buffer_, geos::BufferOptions{});
        // Moving the outline inward by the inset is the area shrunk by it.
        const Geometry inset = area.buffer(-inset_, geos::BufferOptions{});
        std::vector<std::vector<Point>> rings;
        append_rings(inset, rings);
        for (const auto& ring : rings) {
            // A closed ring repeats its first point, so fewer than four coordinates cannot enclose
            // an area. The sign of the area depends only on the ring's direction, hence the
            // absolute value. Holes pass the same test as outer rings, so small holes are filled
            // in.
            if (ring.size() < 4 || std::abs(geos::signed_area(ring)) < threshold_) continue;
            const std::vector<Point> smooth = smooth_path(ring, smoothness_);
            if (smooth.size() <= 2) continue;
            bool first = true;
            for (const Point& p : smooth) {
                const Point q = back.apply(p);
                // Each ring starts with its own M and so becomes a separate subpath of the one
                // path.
                out.append(host::PathCommand(first ? 'M' : 'L', {q.x, q.y}));
                first = false;
            }
            // The ring is closed by an explicit line to its first point rather than by a closing
            // command.
            const Point start = back.apply(smooth.front());
            out.append(host::PathCommand('L', {start.x, start.y}));
        }
    }
    return out.to_string();
}

void Outline::element_to_outline(const host::Node& node) {
    if (node.has_tag("svg:g")) {
        // Only paths are handed on, so the call never enters the group branch again; nested groups
        // are covered by the walk over descendants.
        for (const host::Node& child : node.descendants())
            if (child.has_tag("svg:path")) element_to_outline(child);
        return;
    }
    if (!node.has_tag("svg:path")) {
        host::errormsg(toolkit::replace_all(_("{element_id} is not a path element. This extension is designed to "
                                              "generate an outline of an embroidery pattern."),
                                            "{element_id}", label_or_id(node)));
        return;
    }
    std::string d;
    try {
        d = get_outline(node);
    } catch (const std::exception&) {
        // An exception counts as an empty outline: this path gets the message below and the rest
        // of the selection is still handled.
        d.clear();
    }
    if (d.empty()) {
        host::errormsg(
            toolkit::replace_all(_("Could not generate path from element {element_id} with the given settings."),
                                 "{element_id}", label_or_id(node)));
        return;
    }
    // The duplicate is made only once the data is known, so a failed outline leaves no stray copy
    // behind.
    host::Node target = node;
    if (options.get_bool("keep-original")) target = target.duplicate();
    target.set("d", d);
}

void Outline::effect() {
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more shapes to convert to their outline."));
        return;
    }
    threshold_ = options.get_float("threshold") * PIXELS_PER_MM;
    // The lower bound keeps the buffer positive, since a line buffered by zero has no area and
    // would give no rings.
    buffer_ = std::max(options.get_float("buffer") * PIXELS_PER_MM, 0.001);
    smoothness_ = options.get_float("smoothness") * PIXELS_PER_MM;
    inset_ = options.get_float("inset") * PIXELS_PER_MM;
    for (const host::Node& node : document->selection()) element_to_outline(node);
}

}  // namespace korvanell
