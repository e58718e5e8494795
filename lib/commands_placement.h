#pragma once

// Placing new object commands around an element: where a symbol goes near the element's
// outline, and adding the command group (symbol and connector) for each command name.

#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

class EmbroideryElement;

// A point on the outline of the element buffered by `distance` px, about index / total
// of the way round (shifted by a small random amount so that symbols of repeated runs do
// not pile up). Absent when the element's outline is empty.
std::optional<Point> get_command_pos(const EmbroideryElement& element, std::size_t index, std::size_t total,
                                     double distance = 10);

// The connector path of a new object command, inserted as the first child of the
// symbol's group, from the symbol towards the element's centre.
host::Node add_connector(const host::Node& svg, const host::Node& symbol, std::string_view command,
                         const EmbroideryElement& element);

// One object command per name, each group placed right after the element's node; at
// `position` when given, else spread round the element's outline. A name whose position
// cannot be found leaves an empty command group.
void add_commands(const EmbroideryElement& element, const std::vector<std::string>& commands,
                  std::optional<Point> position = std::nullopt);

// The path read as a stroke gets one object command per name (a StrokeCommandAdder, for the
// stitch-plan rendering).
void add_commands_to_stroke(host::Node path, const std::vector<std::string>& commands);

}  // namespace korvanell
