#pragma once

// Replaces each selected line by a satin column as wide as the line's stroke: the line's
// outline on both sides becomes the rails, with rungs across where the line runs straight.

#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "toolkit/point.h"

namespace korvanell {

class EmbroideryElement;

class StrokeToSatin : public KorvanellExtension {
public:
    using PointLists = std::vector<std::vector<toolkit::Point>>;

    StrokeToSatin();
    void effect() override;

    // The rungs that cross the two rails together at exactly two points.
    static PointLists filtered_rungs(const PointLists& rails, const PointLists& rungs);
    // A new path element (not placed) holding the rails and then the rungs, marked as a satin.
    host::Node satin_to_svg_node(const PointLists& rails, const PointLists& rungs);
    // The label of the satin made from subpath `index`: none when the node has no label, the
    // node's label for a single subpath, else the label and the subpath's number from 1.
    static std::optional<std::string> _get_target_path_label(const EmbroideryElement& element, std::size_t index,
                                                             bool multiple);
    static std::string path_style(const EmbroideryElement& element);
};

// The path text the satin tools write: "M" and then "x,y" with `separator` after each point,
// numbers in the system's shortest round-trip form.
std::string point_list_path_text(const std::vector<toolkit::Point>& points, std::string_view separator);

}  // namespace korvanell
