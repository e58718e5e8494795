#pragma once

// Drawing a stitch plan into the document as a layer of its own.
//
// The layer "__korvanell_stitch_plan__" holds one group per colour block, filled either with
// simple paths (one polyline per run of stitches, readable back as manual-stitch strokes) or
// with one small shaded thread shape per stitch, lit by the filter "realistic-stitch-filter".
// Paths carry the inverse of the viewBox mapping, so the numbers inside them are document
// coordinates.

#include <array>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/commands.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

inline constexpr std::string_view STITCH_PLAN_LAYER_ID = "__korvanell_stitch_plan__";
inline constexpr std::string_view REALISTIC_FILTER_ID = "realistic-stitch-filter";

// Height of the realistic stitch shape (px); half of it is the rotation centre's y.
inline constexpr double STITCH_HEIGHT = 1.398;

// The runs of the block, each of at least two points. Trims break runs; jumps break them
// only when they are not drawn (`render_jumps` false).
std::vector<std::vector<Point>> color_block_to_point_lists(const ColorBlock& block, bool render_jumps = true);

// Appends one simple path per run to `destination`; every break between runs and the
// block's own trim and stop are marked on the path before them, as command symbols placed by
// `visual_commands` (add_commands_to_stroke of lib/commands_placement), or, when it is empty,
// as the parameter attributes trim_after / stop_after. The paths undo the viewBox mapping, so
// that their points and `line_width` are document px: a line width is px on the page.
void color_block_to_paths(const ColorBlock& block, const host::Node& svg, host::Node destination,
                          const StrokeCommandAdder& visual_commands = {}, double line_width = 0.4,
                          bool render_jumps = true);

// Appends one realistic stitch path per pair of consecutive run points.
void color_block_to_realistic_stitches(const ColorBlock& block, const host::Node& svg, host::Node destination,
                                       bool render_jumps = true);

// One command of a realistic stitch's outline in absolute coordinates: 'M' and 'L' with one
// point, 'C' with two control points and its end; the outline closes after the last.
struct RealisticStitchStep {
    char letter;
    int points;
    Point point[3];
};

// The outline of the realistic stitch from `start` to `end`, as realistic_stitch writes it.
std::array<RealisticStitchStep, 12> realistic_stitch_steps(const Point& start, const Point& end);

// Path data of one realistic stitch from `start` to `end`: a capsule 0.2 mm shorter than
// the stitch, centred on its middle and lying along it.
std::string realistic_stitch(const Point& start, const Point& end);

// The numbers of that filter: the stitch's alpha blurred, lit as a surface by a distant light,
// laid atop the shape and mixed with its colour.
struct RealisticShading {
    static constexpr double BLUR_DEVIATION = 0.9;
    static constexpr double SURFACE_SCALE = 4.29;
    static constexpr double SPECULAR_CONSTANT = 0.65;
    static constexpr double SPECULAR_EXPONENT = 1.6;
    static constexpr double LIGHT_AZIMUTH = 154;
    static constexpr double LIGHT_ELEVATION = 112;
    static constexpr double LIGHT_WEIGHT = 0.8;  // the lit shape's share of the mix
    static constexpr double COLOR_WEIGHT = 1.2;  // the thread colour's share
};

// A new filter element of `document` (not placed) that shades realistic stitches.
host::Node generate_realistic_filter(host::Document& document);

// Replaces the stitch-plan layer of the document with a new, empty one; returns it.
host::Node new_stitch_plan_layer(const host::Node& svg);

// Appends the (empty) group of the colour block numbered `index` from 0 to the layer.
host::Node add_color_block_group(host::Node layer, std::size_t index);

// Replaces the stitch-plan layer of the document with a new drawing of `plan`; returns it.
// The layer's colour blocks are drawn one by one as new_stitch_plan_layer, add_color_block_group
// and color_block_to_paths (or color_block_to_realistic_stitches) draw them.
// Trims and stops are marked as in color_block_to_paths.
host::Node render_stitch_plan(const host::Node& svg, const StitchPlan& plan, bool realistic = false,
                              const StrokeCommandAdder& visual_commands = {}, bool render_jumps = true,
                              double line_width = 0.4);

}  // namespace korvanell
