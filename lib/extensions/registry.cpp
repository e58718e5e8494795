#include "lib/extensions/registry.h"

#include "lib/extensions/input.h"
#include "lib/extensions/output.h"
#include "lib/extensions/simulator.h"
#include "lib/extensions/update_svg.h"

namespace korvanell {

const std::vector<CommandEntry>& extensions() {
    // One line per command class, in the order of the command list.
    static const std::vector<CommandEntry> registry = {
        KORVANELL_COMMAND(Input),
        KORVANELL_COMMAND(Output),
        KORVANELL_COMMAND(UpdateSvg),
        KORVANELL_COMMAND(Simulator),
    };
    return registry;
}

std::string class_name_for_command(std::string_view command_name) {
    std::string out;
    out.reserve(command_name.size());
    bool previous_is_letter = false;
    for (char c : command_name) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            if (previous_is_letter) {
                out += upper ? static_cast<char>(c - 'A' + 'a') : c;
            } else {
                out += lower ? static_cast<char>(c - 'a' + 'A') : c;
            }
            previous_is_letter = true;
        } else {
            previous_is_letter = false;
            if (c != '_') out += c;
        }
    }
    return out;
}

const CommandEntry* find_command_class(std::string_view class_name, const std::vector<CommandEntry>& registry) {
    for (const auto& entry : registry) {
        if (entry.class_name == class_name) return &entry;
    }
    return nullptr;
}

}  // namespace korvanell
