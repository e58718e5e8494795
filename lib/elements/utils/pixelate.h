#pragma once

// Pixelation of fill outlines on the cross-stitch grid: an outline made only of whole grid
// boxes, so that a fill later stitched with the cross-stitch method covers exactly the boxes
// that are drawn. One fill by itself, or several on one common grid with their overlaps
// removed and every box given the colour that covers most of it.
//
// The functions keep no state. They read the cross-stitch settings (a flat JSON object of the
// assistant's keys) each time they need a value, so a preview thread may run them while the
// window writes a newer snapshot elsewhere.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/color.h"
#include "host/document.h"
#include "lib/elements/fill_stitch.h"
#include "lib/geometry/geos.h"

namespace korvanell {

// The cross-stitch settings dictionary: one flat JSON object keyed by setting name.
using CrossStitchSettings = nlohmann::ordered_json;

// The assistant's defaults for all its keys, in the assistant's order, so that a dictionary
// missing a key still pixelates as a fresh assistant would.
const CrossStitchSettings& cross_setting_defaults();

// Readers of single settings. A missing key, or a value of another kind, gives the
// assistant's default for that key (box_x and box_y 3 mm, coverage 50, grid_offset "0",
// align_with_canvas true, nodes false, ...); a missing key without a default gives `fallback`.
double cross_setting_number(const CrossStitchSettings& settings, std::string_view key, double fallback = 0);
bool cross_setting_bool(const CrossStitchSettings& settings, std::string_view key, bool fallback = false);
std::string cross_setting_text(const CrossStitchSettings& settings, std::string_view key,
                               std::string_view fallback = {});

// Colour text of a colour: its SVG keyword when one names exactly that colour, else "#rrggbb".
std::string pixelate_color_text(const host::Color& color);
// The colour text of a fill (the first stop of a linear gradient).
std::string pixelate_color_text(const FillStitch& fill);

// The grid offset in px from the `grid_offset` text: one number for both axes, or x and y
// separated by exactly one blank, in mm (decimals and signs allowed). Anything else gives (0, 0).
std::pair<double, double> _get_grid_offset(const CrossStitchSettings& settings);

// A list of grid boxes (axis-parallel rectangles) to one clean outline: union, grown by
// 0.001 px so that boxes touching at a corner join, straight runs simplified away, repaired,
// and with `nodes` densified to a node at about every horizontal grid spacing. Only polygons,
// as a multipolygon (empty for no boxes).
geos::Geometry _prepare_outline(std::vector<geos::Geometry> boxes, const CrossStitchSettings& settings);

// Path data of one polygon: the outer ring, then each hole, every ring a move to its first
// point and straight lines back to it; each hole closed, and the path closed at the end.
std::string pixelated_path_data(const geos::GeometryView& polygon);

// The grid boxes of several fills (in document order, the last topmost) on one shared grid,
// by colour text: only what is visible counts, and each box goes to the colour that covers
// the largest part of it (ties to the colour met first). Colours in the order of their first
// box, boxes in scan order.
using ColoredBoxes = std::vector<std::pair<std::string, std::vector<geos::Geometry>>>;
ColoredBoxes _get_colored_boxes(const std::vector<const FillStitch*>& fills, const CrossStitchSettings& settings);

// The pixelated outline of one fill (a multipolygon in document px; empty when no box
// qualifies).
geos::Geometry pixelate_element(const FillStitch& element, const CrossStitchSettings& settings);

// Appends to `destination_group` one path per connected area of each colour (a colour of
// several areas gets a group labelled with its colour text), then orders the group's children
// by their number of child elements, largest first. Returns `destination_group`.
host::Node pixelate_multiple(host::Node destination_group, const std::vector<const FillStitch*>& fills,
                             const CrossStitchSettings& settings);

// A new path element of `document` (not placed) with the polygon's path data and the style
// "fill:" followed by the colour text.
host::Node pixelated_path(host::Document& document, const geos::GeometryView& polygon, std::string_view color_text);

}  // namespace korvanell
