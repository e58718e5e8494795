/*
 * Works out which area the chosen elements will cover once stitched and inserts black fill paths
 * over that area below the design. The run goes one way: effect gathers the elements,
 * knockdown_shape merges their covered areas into one multi-polygon, path_data turns that into
 * path texts, and insert_path adds each text to the document with its stitch settings. Geometry is
 * in document px throughout, so options given in mm are multiplied by PIXELS_PER_MM where they are
 * used. The steps share no state but the parsed options and the document.
 */
#include "lib/extensions/fill/knockdown_fill.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/path.h"
#include "lib/elements/clone.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/stitches/ripple_stitch.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// Half the width of the band a running stitch presses down.
constexpr double RUNNING_STITCH_HALF_WIDTH_MM = 0.15;

// Clones each part because the parts are views into a local multi-polygon that is gone on return.
// Empty parts are dropped, so an empty list in knockdown_shape really means that nothing is
// covered.
void append_polygon_parts(const GeometryView& geometry, std::vector<Geometry>& out) {
    const Geometry polygons = ensure_multi_polygon(geometry);
    for (const GeometryView part : polygons.parts())
        if (!part.is_empty()) out.push_back(part.clone());
}

// With flat ends a band stops at the last point of its line; round or square ends would add half
// the band's width beyond the stitches.
geos::BufferOptions flat_band() {
    geos::BufferOptions options;
    options.cap = geos::CapStyle::Flat;
    return options;
}

// Corner style texts of the options: "1" round, "2" mitre, "3" bevel; the same number names
// the end style (round, flat, square).
geos::BufferOptions growth_options(const std::string& style, double mitre_limit) {
    geos::BufferOptions options;
    // Keeps the limit at 0.1 or more, the same lower bound as the option. Any style other than "2"
    // and "3" leaves the join and end styles at their defaults.
    options.mitre_limit = std::max(mitre_limit, 0.1);
    if (style == "2") {
        options.join = geos::JoinStyle::Mitre;
        options.cap = geos::CapStyle::Flat;
    } else if (style == "3") {
        options.join = geos::JoinStyle::Bevel;
        options.cap = geos::CapStyle::Square;
    }
    return options;
}

// Writes no closing command: the coordinates of a ring end with its first point again, so a square
// becomes one M and four L. An empty ring adds nothing.
void append_open_ring(host::Path& path, const std::vector<Point>& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i)
        path.append(host::PathCommand(i == 0 ? 'M' : 'L', {ring[i].x, ring[i].y}));
}

}  // namespace

KnockdownFill::KnockdownFill() {
    // The keys are the texts that growth_options compares, so the two must change together. Both
    // join options share this list.
    const std::vector<std::pair<std::string, std::string>> join_styles = {{"1", "Round"},
                                                                          {"2", "Mitre"},
                                                                          {"3", "Bevel"}};
    arg_parser.add_option("stitch-length", host::OptionType::Float, 3.0,
                          {.label = "Stitch length (mm)",
                           .description = "Of the knockdown fill and of its underlay",
                           .min = 0.1,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_option("keep-holes", host::OptionType::Bool, true, {.label = "Keep holes"});
    arg_parser.add_option("offset", host::OptionType::Float, 0.0,
                          {.label = "Offset (mm)",
                           .description = "Grows the covered area; a negative offset shrinks it",
                           .min = -100,
                           .max = 100,
                           .precision = 2});
    arg_parser.add_option("join-style", host::OptionType::String, std::string("1"),
                          {.label = "Join style", .choices = join_styles});
    // One limit serves both the covered area and the rectangle or circle around it.
    arg_parser.add_option("mitre-limit", host::OptionType::Float, 5.0,
                          {.label = "Mitre limit", .min = 0.1, .max = 100, .raised_to_min = true, .precision = 2});
    arg_parser.add_option("shape", host::OptionType::String, std::string(),
                          {.label = "Embossed shape",
                           .description = "A shape around the covered area, with the area cut out of it",
                           .choices = {{"", "None"}, {"rect", "Rectangle"}, {"circle", "Circle"}}});
    arg_parser.add_option("simple-shape", host::OptionType::Bool, false,
                          {.label = "Simple shape", .description = "Leave the cut-out holes out of the shape"});
    // The growth of a rectangle or circle that no run without one uses: held to its range only
    // when there is a shape to grow.
    arg_parser
        .add_option("shape-offset", host::OptionType::Float, 0.0,
                    {.label = "Shape offset (mm)", .min = -100, .max = 100, .held_by_command = true, .precision = 2});
    arg_parser.add_option("shape-join-style", host::OptionType::String, std::string("1"),
                          {.label = "Shape join style", .choices = join_styles});
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_alias('l', "stitch-length");
    arg_parser.add_alias('k', "keep-holes");
    arg_parser.add_alias('o', "offset");
    arg_parser.add_alias('j', "join-style");
    arg_parser.add_alias('m', "mitre-limit");
    arg_parser.add_alias('s', "shape");
    arg_parser.add_alias('a', "simple-shape");
    arg_parser.add_alias('f', "shape-offset");
    arg_parser.add_alias('p', "shape-join-style");
}

// The casts rely on name() telling the real class of the element. A kind without a branch here
// yields an empty list.
std::vector<Geometry> KnockdownFill::covered_area(EmbroideryElement& element) {
    std::vector<Geometry> polygons;
    const std::string_view kind = element.name();
    if (kind == FillStitch::NAME) {
        auto& fill = static_cast<FillStitch&>(element);
        const Geometry shape = fill.shape();
        Geometry grown = FillStitch::shrink_or_grow_shape(shape, fill.expand());
        // When the expansion is so negative that nothing is left of the shape, the unexpanded
        // shape counts as covered instead.
        append_polygon_parts(grown.is_empty() ? GeometryView(shape) : GeometryView(grown), polygons);
    } else if (kind == SatinColumn::NAME) {
        auto& satin = static_cast<SatinColumn&>(element);
        const auto percent = satin.pull_compensation_percent();
        // The percentages are passed as fractions, so 50 becomes 0.5.
        const auto pairs =
            satin.plot_points_on_rails(0.3, satin.pull_compensation_px(), {percent.first / 100, percent.second / 100});
        std::vector<Point> outline;
        outline.reserve(pairs.size() * 2 + 1);
        // Goes along the first rail and back along the second to get one outline: pairs (a0,b0),
        // (a1,b1), (a2,b2) give a0 a1 a2 b2 b1 b0. A single pair gives only two points and is
        // skipped below.
        for (const auto& pair : pairs) outline.push_back(pair.first);
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) outline.push_back(it->second);
        if (outline.size() >= 3) {
            try {
                // Buffering by 0 turns an outline that may cross itself, as where the rails swap
                // sides, into valid polygons that can be united later.
                append_polygon_parts(Geometry::polygon(outline).buffer(0), polygons);
            } catch (const geos::GeosError&) {
                // A satin too short to enclose anything covers nothing.
            }
        }
    } else if (kind == Stroke::NAME) {
        auto& stroke = static_cast<Stroke&>(element);
        const double running_width = RUNNING_STITCH_HALF_WIDTH_MM * PIXELS_PER_MM;
        const std::string method = stroke.stroke_method();
        if (method == "ripple_stitch") {
            for (const auto& stitches : ripple_stitch(stroke.ripple_stroke())) {
                // A line needs two points; a shorter run has no length to cover.
                if (stitches.size() < 2) continue;
                std::vector<Point> points(stitches.begin(), stitches.end());
                append_polygon_parts(Geometry::line_string(points).buffer(running_width, flat_band()), polygons);
            }
        } else if (method == "zigzag_stitch") {
            const auto& lines = stroke.as_multi_line_string();
            const auto [first, second] = stroke.pull_compensation();
            // The compensation may differ between the two sides, but each buffer grows both sides
            // alike, so the union is as wide as the larger one. A stroke width of 10 with
            // compensations 2 and 4 gives half-widths 6 and 7, and so a band reaching 7 to each
            // side.
            const Geometry a = lines.buffer((stroke.stroke_width() + first) / 2, flat_band());
            const Geometry b = lines.buffer((stroke.stroke_width() + second) / 2, flat_band());
            append_polygon_parts(a.union_(b), polygons);
        } else {
            // Every other stroke method counts as a thin running line, whatever the stroke width.
            append_polygon_parts(stroke.as_multi_line_string().buffer(running_width, flat_band()), polygons);
        }
    } else if (kind == Clone::NAME) {
        const Clone::Elements resolved(static_cast<Clone&>(element));
        // Each resolved element goes through this same function, so a clone covers whatever its
        // elements would.
        for (const auto& inner : resolved.elements())
            for (auto& polygon : covered_area(*inner)) polygons.push_back(std::move(polygon));
    }
    return polygons;
}

Geometry KnockdownFill::knockdown_shape(const std::vector<std::shared_ptr<EmbroideryElement>>& list) const {
    std::vector<Geometry> polygons;
    for (const auto& element : list)
        for (auto& polygon : covered_area(*element)) polygons.push_back(std::move(polygon));
    if (polygons.empty()) return Geometry::empty(geos::GeomType::MultiPolygon);
    // Uniting comes before growing: a negative offset then shrinks only the edge of the joint
    // area, whereas shrinking each element alone would open gaps between neighbours that touch.
    const Geometry united = geos::unary_union(std::move(polygons));
    const Geometry grown =
        united.buffer(options.get_float("offset") * PIXELS_PER_MM,
                      growth_options(options.get_str("join-style"), options.get_float("mitre-limit")));
    // Simplifying comes last because rounded corners from the buffer consist of many short
    // segments, which would otherwise all end up in the path data. The tolerance is in px.
    return ensure_multi_polygon(grown.simplify(0.3, true));
}

// Without an embossed shape each polygon becomes its own path; with one, everything goes into a
// single path, since the cut-outs work only as subpaths of the outline they cut.
std::vector<std::string> KnockdownFill::path_data(const GeometryView& shape) const {
    const bool keep_holes = options.get_bool("keep-holes");
    const auto append_polygon = [&](host::Path& path, const GeometryView& polygon) {
        append_open_ring(path, polygon.exterior_ring().coords());
        // A hole that is not written is simply filled over.
        if (keep_holes)
            for (const GeometryView hole : polygon.interior_rings()) append_open_ring(path, hole.coords());
    };
    std::vector<std::string> out;
    const std::string outer = options.get_str("shape");
    if (outer.empty()) {
        for (const GeometryView polygon : shape.parts()) {
            if (polygon.is_empty()) continue;
            host::Path path;
            append_polygon(path, polygon);
            out.push_back(path.to_string());
        }
        return out;
    }
    if (shape.is_empty()) return out;
    // Any shape text other than "rect" that gets here means the circle.
    const Geometry around = outer == "rect" ? shape.envelope() : shape.minimum_bounding_circle();
    const Geometry grown =
        around.buffer(options.get_float("shape-offset") * PIXELS_PER_MM,
                      growth_options(options.get_str("shape-join-style"), options.get_float("mitre-limit")));
    const Geometry outline = ensure_multi_polygon(grown);
    // A shape offset that leaves nothing of the rectangle or circle leaves nothing to sew.
    if (outline.is_empty() || outline.num_geometries() == 0) return out;
    host::Path path;
    // The outline is reversed so that it runs against the exterior rings of the covered area. The
    // path's style sets no fill rule, so SVG's nonzero rule applies: inside the covered area the
    // windings +1 and -1 add up to 0 and leave it open. A kept hole adds +1 again and is filled
    // like the surroundings.
    for (const GeometryView part : outline.parts()) append_open_ring(path, part.exterior_ring().reverse().coords());
    if (!options.get_bool("simple-shape"))
        for (const GeometryView polygon : shape.parts()) append_polygon(path, polygon);
    out.push_back(path.to_string());
    return out;
}

void KnockdownFill::insert_path(const std::string& d, const host::Node& anchor) {
    host::Node parent = anchor ? anchor.parent() : host::Node();
    // Inserting at the anchor's own index moves the anchor up by one, so the path is drawn, and
    // sewn, before it. The index is read anew on each call, so several paths keep their order, all
    // below the anchor. Without a parent the path becomes the first child of the root.
    const std::size_t index = parent ? anchor.index() : 0;
    if (!parent) parent = svg();
    const double length = options.get_float("stitch-length");
    const std::string length_text = toolkit::shortest_text(length);
    // The row spacing is the height of an equilateral triangle whose side is the stitch length: 3
    // mm gives 2.5981 mm.
    const std::string spacing_text = toolkit::fixed_text(std::sqrt(3.0) * length / 2, 4);

    host::Node path = document->create_element("svg:path");
    path.set("d", d);
    path.set("style", "fill:black;");
    if (anchor) {
        // The path data is in document px, while the path lands inside the anchor's parent, whose
        // transforms would otherwise displace it.
        const std::string correction = get_correction_transform(anchor);
        if (!correction.empty()) path.set("transform", correction);
    }
    path.set_label(uniqueId("Knockdown "));
    path.set("korvanell:max_stitch_length_mm", length_text);
    path.set("korvanell:row_spacing_mm", spacing_text);
    path.set("korvanell:fill_underlay_angle", "60 -60");
    // The underlay takes the same length and spacing as the top layer, so both stay equally open.
    path.set("korvanell:fill_underlay_max_stitch_length_mm", length_text);
    path.set("korvanell:fill_underlay_row_spacing_mm", spacing_text);
    path.set("korvanell:underlay_underpath", "False");
    path.set("korvanell:underpath", "False");
    path.set("korvanell:staggers", "2");
    parent.insert(index, path);
}

void KnockdownFill::effect() {
    if (!options.get_str("shape").empty()) arg_parser.hold_to_range(options, "shape-offset");
    if (!get_elements()) return;
    // Without a selection the paths go below the first element of the document.
    const auto selected = document->selection_in_document_order();
    // The check above guarantees an element for front(). With a selection, its first node in
    // document order is the lowest one drawn, so the paths lie below all the selected nodes.
    const host::Node anchor = selected.empty() ? elements.front()->node : selected.front();
    // The whole area is computed before the first path is inserted, so the new paths never count
    // as covered area.
    const Geometry shape = knockdown_shape(elements);
    for (const std::string& d : path_data(shape)) insert_path(d, anchor);
}

}  // namespace korvanell
