/*
 * Reads the shapes beside a node that carry a given marker, turns them into plain geometry, and
 * uses the result to describe them for a cache key or to change finished stitch groups. Every
 * reader here goes through get_marker_elements, so keys and patterns see the same shapes in the
 * same order. Strokes and their interval data are two lists matched by index. Reading elements may
 * change the document, so the sibling list is copied before it is walked.
 */
#include "lib/elements/utils/markers.h"

#include <algorithm>
#include <vector>

#include "lib/elements/element.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/utils/stroke_paths.h"
#include "lib/svg/tags.h"

namespace korvanell {

namespace {

// The fill area of a marked shape: the flattened subpaths as rings, combined even-odd so
// that inner subpaths cut holes.
Geometry fill_shape(const EmbroideryElement& element) {
    Geometry area = Geometry::empty(geos::GeomType::MultiPolygon);
    for (const auto& points : element.paths()) {
        if (points.size() < 3) continue;
        std::vector<Point> ring = points;
        if (!(ring.front() == ring.back())) ring.push_back(ring.front());
        // Three points whose first and last coincide get no closing point and stay at three, one
        // short of what a polygon ring needs.
        if (ring.size() < 4) continue;
        try {
            Geometry polygon = Geometry::polygon(ring).make_valid();
            // The symmetric difference flips coverage with each ring: a 10 by 10 square with a 4
            // by 4 square inside leaves 100 - 16 = 84, and a third ring inside the second would be
            // filled again.
            area = area.sym_difference(polygon);
        } catch (const std::exception&) {
            // A ring the geometry library rejects is dropped; the area keeps its last good value,
            // so the other subpaths still count.
            continue;
        }
    }
    return ensure_multi_polygon(area);
}

// The lines of a marked stroke, read as a stroke of its method reads them, unclipped.
Geometry stroke_lines(const EmbroideryElement& element) {
    std::vector<Geometry> lines;
    for (const auto& l : stroke_paths(element, parse_stroke_method(stroke_method_text(element)), false))
        if (l.size() >= 2) lines.push_back(Geometry::line_string(l));
    // With no usable line this is an empty geometry rather than an error, so the caller can still
    // pair it with its stroke data.
    return Geometry::multi_line_string(std::move(lines));
}

std::vector<long long> read_interval(const EmbroideryElement& element) {
    std::vector<long long> out;
    for (double v : element.get_multiple_int_param("pattern_interval", "1")) {
        // Zero or negative intervals cannot be counted to; they read as 1.
        out.push_back(v >= 1 ? static_cast<long long>(std::min(v, 1e9)) : 1);
    }
    // Callers can rely on at least one interval.
    if (out.empty()) out.push_back(1);
    return out;
}

}  // namespace

// A shape with both fill and stroke can land in two lists, but its stroke goes either to the
// strokes or to the satins, as satin_column decides.
MarkerElements get_marker_elements(const host::Node& node, std::string_view marker, bool get_fills, bool get_strokes,
                                   bool get_satins) {
    MarkerElements out;
    // A copy: reading the elements below may change the document and so the cache.
    const std::vector<host::Node> marked = marked_siblings(node);
    for (const host::Node& child : marked) {
        // The siblings carry any marker of ours, so those with a different one are dropped here.
        if (!has_marker(child, {marker})) continue;
        if (!tag_in(child.tag(), EMBROIDERABLE_TAGS)) continue;
        EmbroideryElement element(child);
        const bool has_fill = element.fill_color().has_value();
        const bool has_stroke = element.stroke_color().has_value();
        const bool satin = element.get_boolean_param("satin_column", false);
        if (get_fills && has_fill) out.fill.push_back(fill_shape(element));
        if (get_strokes && has_stroke && !satin) {
            out.stroke.push_back(stroke_lines(element));
            // Pushed together with the stroke above: apply_patterns looks both up by the same
            // index.
            out.stroke_data.push_back(
                {child, read_interval(element), element.get_int_param("pattern_offset", 0).value_or(0)});
        }
        if (get_satins && has_stroke && satin) out.satin.push_back(child);
    }
    return out;
}

namespace {

// The JSON keeps insertion order, so equal collections give equal data.
nlohmann::ordered_json marker_elements_cache_key_data(const MarkerElements& elements) {
    using json = nlohmann::ordered_json;
    json data = json::object();
    json fills = json::array(), strokes = json::array(), satins = json::array(), stroke_data = json::array();
    for (const auto& g : elements.fill) fills.push_back(g.wkt());
    for (const auto& g : elements.stroke) strokes.push_back(g.wkt());
    for (const auto& satin : elements.satin) {
        // The satin's rails and rungs in document coordinates stand for the satin itself.
        SatinColumn element(satin);
        json subpaths = json::array();
        for (const auto& sub : element.filtered_subpaths()) {
            json points = json::array();
            for (const auto& p : sub) points.push_back(json::array({p.x, p.y}));
            subpaths.push_back(std::move(points));
        }
        satins.push_back(std::move(subpaths));
    }
    for (const auto& d : elements.stroke_data) {
        host::Node n = d.marker_element;
        // The id keeps two strokes of equal geometry apart in the key.
        stroke_data.push_back(json::object({{"marker_element", n.ensure_id()},
                                            {"pattern_interval", d.pattern_interval},
                                            {"pattern_offset", d.pattern_offset}}));
    }
    data["fill"] = std::move(fills);
    data["stroke"] = std::move(strokes);
    data["satin"] = std::move(satins);
    data["stroke_data"] = std::move(stroke_data);
    return data;
}

}  // namespace

nlohmann::ordered_json get_marker_elements_cache_key_data(const host::Node& node, std::string_view marker) {
    return marker_elements_cache_key_data(get_marker_elements(node, marker, true, true, true));
}

const nlohmann::ordered_json& empty_marker_elements_cache_key_data() {
    // Built by the same function as real key data, so it equals what a node without marked
    // siblings yields.
    static const nlohmann::ordered_json empty = marker_elements_cache_key_data(MarkerElements{});
    return empty;
}

std::vector<std::string> get_patterns_cache_key_data(const host::Node& node) {
    MarkerElements elements = get_marker_elements(node, "pattern");
    std::vector<std::string> out;
    for (const auto& g : elements.fill) out.push_back(g.wkt());
    for (const auto& g : elements.stroke) out.push_back(g.wkt());
    return out;
}

void apply_patterns(std::vector<StitchGroup>& groups, const host::Node& node) {
    MarkerElements patterns = get_marker_elements(node, "pattern");
    // Fill patterns run before stroke patterns; the other way round, they could remove the needle
    // points that strokes have just added.
    for (const auto& fill : patterns.fill) apply_fill_pattern(groups, fill);
    for (std::size_t i = 0; i < patterns.stroke.size(); ++i)
        apply_stroke_pattern(groups, patterns.stroke[i], patterns.stroke_data[i].pattern_interval,
                             patterns.stroke_data[i].pattern_offset);
}

}  // namespace korvanell
