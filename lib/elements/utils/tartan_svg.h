#pragma once

// A tartan drawn into the document as plain shapes the user can edit further: one fill path
// per stripe piece and one stroke path per narrow stripe line, in the stripe's colour and
// already in sewing order, with stroke paths for the travel between them, all in one group
// that also holds the hidden outline. `prepare_tartan_fill_element` undoes the drawing when
// the outline is to be sewn as a tartan fill again.

#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/tartan/palette.h"
#include "lib/tartan/utils.h"
#include "lib/utils/geometry.h"

namespace korvanell::tartan {

// Ids of the groups the drawing writes begin with this.
inline constexpr std::string_view TARTAN_GROUP_ID_PREFIX = "korvanell-tartan";

class TartanSvgGroup {
public:
    // Every key of the settings but `symmetry` and `equal_warp_weft` must be there; a missing
    // one throws KorvanellException naming it.
    explicit TartanSvgGroup(const Settings& settings);

    // Draws the tartan of the outline's fill shape into a group that takes the outline's
    // place (the outline's tartan group itself when it is in one already, its earlier
    // drawing replaced) and hides the outline as the group's last child. Throws
    // KorvanellException "outline must have a parent" for an outline outside any tree.
    host::Node generate(host::Node outline);

    // "TartanPattern(rotate, scale, (offset_x, offset_y), symmetry, warp, weft)" for logs.
    std::string to_string() const;

    double rotate = 0;  // degrees
    double scale = 100;
    double min_stripe_width = 1;  // mm
    std::string stitch_type;
    double row_spacing = 0;  // mm
    double angle_warp = 0, angle_weft = 0;
    long long bean_stitch_repeats = 0;
    double offset_x = 0, offset_y = 0;  // px
    Palette palette;
    bool symmetry = true;
    StripeList warp, weft;

    // One piece of the drawing before it becomes a node: a band (fill path) or a line (stroke
    // path), with the routed entry and exit points of a band.
    struct Shape {
        bool is_band = false;
        bool is_travel = false;
        Geometry polygon;         // bands
        std::vector<Point> line;  // lines
        std::optional<Point> start, end;
    };

    // The pattern box of one polygon, and the point the pattern turns about.
    std::pair<Box, Point> _get_dimensions(const GeometryView& polygon) const;
    // Per band polygon the line the band is routed along (absent when none can be found).
    std::vector<std::optional<std::vector<Point>>> _get_routing_lines(const std::vector<Geometry>& bands,
                                                                      const GeometryView& polygon) const;
    // The colour's bands (or lines) in sewing order with the travel between them.
    std::vector<Shape> _route_shapes(const GeometryView& polygon, const std::vector<Geometry>& bands,
                                     const std::vector<std::vector<Point>>& lines, bool weft, bool for_bands) const;

private:
    struct ColorPaths {
        std::vector<host::Node> fills;
        std::vector<host::Node> strokes;
    };

    void polygon_elements(host::Node group, const GeometryView& polygon, const std::string& transform);
    std::vector<host::Node> _shapes_to_elements(host::Node group, const std::vector<Shape>& shapes,
                                                const std::string& color, bool weft, const std::string& transform);
    void _adapt_legacy_fill_params(host::Node path, Point start) const;
};

// Takes the node out of its tartan group (which is deleted with its drawing, keeping the node
// where it shows on the canvas); in any case sets its `display` to "inline".
void prepare_tartan_fill_element(host::Node node);

}  // namespace korvanell::tartan
