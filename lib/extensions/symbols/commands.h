#pragma once

// The base of the commands that offer a choice of command symbols as options: one boolean
// option per command name of the class, in the class's order, then where object commands
// go. Subclasses declare their own options after these.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class CommandsExtension : public KorvanellExtension {
public:
    // Where object commands are placed: "random" (spread along the outline) or one corner.
    static constexpr std::string_view COMMAND_POSITION_DEFAULT = "random";

    // The names whose option is true, in the class's order.
    std::vector<std::string> chosen_commands() const;

protected:
    explicit CommandsExtension(std::span<const std::string_view> commands);

private:
    std::vector<std::string> commands_;
};

}  // namespace korvanell
