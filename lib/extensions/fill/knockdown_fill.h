#pragma once

// A knockdown layer for the selected embroidery: a light, open fill sewn first to flatten
// the fabric's pile under the design. It covers the area that the elements will cover when
// stitched, or, as an embossed shape, a rectangle or circle around it with that area cut out.

#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/geometry.h"

namespace korvanell {

class EmbroideryElement;

class KnockdownFill : public KorvanellExtension {
public:
    KnockdownFill();
    void effect() override;

    // The area the element covers when stitched, as polygons in document px; nothing for
    // kinds that sew nothing.
    static std::vector<Geometry> covered_area(EmbroideryElement& element);
    // The united area, grown by the offset option and simplified, as a multi-polygon.
    Geometry knockdown_shape(const std::vector<std::shared_ptr<EmbroideryElement>>& elements) const;
    // Path data of the knockdown path(s): one text per path to insert.
    std::vector<std::string> path_data(const GeometryView& shape) const;

private:
    void insert_path(const std::string& d, const host::Node& anchor);
};

}  // namespace korvanell
