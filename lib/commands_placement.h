#pragma once

// Placing new object commands around an element: where a symbol goes near the element's
// outline, and adding the command group (symbol and connector) for each command name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/commands.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

class EmbroideryElement;

// Makes the shifts that get_command_pos draws on the calling thread from now on the same on
// every run (for comparing placements).
void seed_command_placement(std::uint64_t seed);

// A point on the outline of the element buffered by `distance` px, about index / total
// of the way round (shifted by a small random amount so that symbols of repeated runs do
// not pile up). Round the lines of a stroke the outline is traced, at a cost that grows with
// their stitches however large or tangled they are (within a tenth of the distance of the
// exact one for an ordinary run), round the part the exact buffer would give last, and the
// way starts at its leftmost point. Absent when the element's outline is empty.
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

// Object commands for many paths read as strokes, recorded first and added together by
// place(): the document ends up exactly as with add_commands_to_stroke called for each in the
// same order, so long as nothing else changes the paths, their ancestors or the ids in
// between. Finding a long run's outline is the largest part of placing its symbols, so
// place() finds the outlines of the paths ahead on all cores while it adds the commands of
// the earlier ones in order.
class StrokeCommandBatch {
public:
    // Records into this batch, which must outlive it.
    StrokeCommandAdder adder();
    // `drawn`: as for a StrokeCommandAdder.
    void add(host::Node path, std::vector<std::string> commands, std::span<const Point> drawn = {});
    // Adds the recorded commands and forgets them. An error of one path (its own message)
    // passes to the caller after the commands before it have been added.
    void place();

private:
    struct Call {
        host::Node path;
        std::vector<std::string> commands;
        std::vector<Point> drawn;
    };
    std::vector<Call> calls_;
};

}  // namespace korvanell
