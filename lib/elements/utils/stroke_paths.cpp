/*
 * Turns an element's path into the point lists a stroke is sewn along. Manual stitch keeps the
 * nodes and is always passed through the clip; other methods flatten the path and clip it on
 * request. The clip helper cuts lists only when the element has a clip shape, and an empty result
 * means nothing is left to sew.
 */
#include "lib/elements/utils/stroke_paths.h"

#include <exception>
#include <utility>
#include <vector>

namespace korvanell {

namespace {

// Lists under two points are dropped here because they make no line. If the geometry engine
// throws, or the cut yields neither a line nor several lines, the lists come back uncut.
EmbroideryElement::PointLists clip(const EmbroideryElement& element, EmbroideryElement::PointLists lists) {
    const auto& clip_geometry = element.clip_shape();
    if (!clip_geometry) return lists;
    try {
        std::vector<Geometry> lines;
        for (const auto& l : lists)
            if (l.size() >= 2) lines.push_back(Geometry::line_string(l));
        Geometry result = Geometry::multi_line_string(std::move(lines)).intersection(*clip_geometry);
        if (result.is_empty()) return {};
        if (result.type() == geos::GeomType::MultiLineString) {
            EmbroideryElement::PointLists out;
            for (const auto& part : result.parts()) out.push_back(part.coords());
            return out;
        }
        if (result.type() == geos::GeomType::LineString) return {result.coords()};
        return lists;
    } catch (const std::exception&) {
        return lists;
    }
}

}  // namespace

std::string stroke_method_text(const EmbroideryElement& element) {
    return element.get_param("stroke_method", method_id(StrokeMethod::running_stitch));
}

EmbroideryElement::PointLists stroke_paths(const EmbroideryElement& element, StrokeMethod method, bool clipped) {
    using PointLists = EmbroideryElement::PointLists;
    if (method == StrokeMethod::manual_stitch) {
        PointLists lists;
        for (const auto& sub : element.parse_path())
            if (sub.size() >= 2) lists.push_back(EmbroideryElement::strip_control_points(sub));
        return clip(element, std::move(lists));
    }
    PointLists lists = EmbroideryElement::flatten(element.parse_path());
    if (clipped) {
        lists = clip(element, std::move(lists));
        if (lists.empty()) return {};
    }
    // A dot at (5, 5) becomes the line from (5, 5) to (6, 5).
    if (!lists.empty() && lists.front().size() == 1) {
        Point p = lists.front().front();
        return {{p, Point(p.x + 1.0, p.y)}};
    }
    return lists;
}

}  // namespace korvanell
