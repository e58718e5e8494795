#include "lib/extensions/symbols/commands.h"

#include "lib/commands.h"

namespace korvanell {

CommandsExtension::CommandsExtension(std::span<const std::string_view> commands)
    : commands_(commands.begin(), commands.end()) {
    for (const std::string& command : commands_)
        arg_parser.add_option(command, host::OptionType::Bool, false,
                              {.label = std::string(get_command_description(command))});
    // Only object commands have a place on their object: ObjectCommands offers it in the dialog.
    arg_parser.add_option("command_position", host::OptionType::String, std::string(COMMAND_POSITION_DEFAULT));
}

std::vector<std::string> CommandsExtension::chosen_commands() const {
    std::vector<std::string> chosen;
    for (const std::string& command : commands_)
        if (options.get_bool(command)) chosen.push_back(command);
    return chosen;
}

}  // namespace korvanell
