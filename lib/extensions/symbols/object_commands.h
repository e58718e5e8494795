#pragma once

// Attaches the chosen object commands to every selected object, spread along its outline or
// all at one corner of it.

#include <array>
#include <optional>
#include <string_view>

#include "lib/commands.h"
#include "lib/extensions/symbols/commands.h"
#include "toolkit/point.h"

namespace korvanell {

class EmbroideryElement;

// The point of the element's outline (its lines for a stroke, else its shape, grown by
// 0.001) nearest to one corner of the outline's box: "top_left", "top_right", "bottom_left"
// or "bottom_right". Absent for any other position and for an empty outline.
std::optional<Point> command_corner_position(const EmbroideryElement& element, std::string_view position);

class ObjectCommands : public CommandsExtension {
public:
    static constexpr std::array<std::string_view, OBJECT_COMMANDS.size()> COMMANDS = OBJECT_COMMANDS;

    ObjectCommands();
    void effect() override;
};

}  // namespace korvanell
