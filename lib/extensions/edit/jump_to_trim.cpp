/*
 * Embroiders the elements in order and measures the gap from the last stitch of one to the first
 * stitch of the next. Where the colour stays the same and the gap lies within the limits, the
 * earlier element gets the command. The last stitch group is carried from element to element, both
 * as input to the next embroider call and as the start of the next measurement. Gaps between the
 * groups inside one element are not examined.
 */
#include "lib/extensions/edit/jump_to_trim.h"

#include <optional>
#include <string>

#include "lib/command_index.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/element.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"

namespace korvanell {

JumpToTrim::JumpToTrim() {
    arg_parser.add_option("command", host::OptionType::String, std::string("trim"),
                          {.label = "Command", .choices = {{"trim", "Trim"}, {"stop", "Stop"}}});
    arg_parser.add_alias('c', "command");
    arg_parser.add_option("minimum-jump-length", host::OptionType::Float, 3.0,
                          {.label = "Minimum jump length (mm)",
                           .description = "Shorter jumps are left alone",
                           .min = 0,
                           .max = 1000,
                           .precision = 2});
    arg_parser.add_alias('i', "minimum-jump-length");
    arg_parser.add_option("maximum-jump-length", host::OptionType::Float, 0.0,
                          {.label = "Maximum jump length (mm)",
                           .description = "Longer jumps are left alone; 0 for no maximum",
                           .min = 0,
                           .max = 1000,
                           .precision = 2});
    arg_parser.add_alias('a', "maximum-jump-length");
    arg_parser.add_option("use-command-symbols", host::OptionType::Bool, false,
                          {.label = "Use command symbols",
                           .description = "Attach a command symbol instead of setting the parameter"});
    arg_parser.add_alias('t', "use-command-symbols");
    // The tab of the command's dialog; it changes nothing.
    arg_parser.add_option("tab", host::OptionType::String, std::string());
}

void JumpToTrim::effect() {
    if (!get_elements()) return;
    const double minimum = options.get_float("minimum-jump-length") * PIXELS_PER_MM;
    const double maximum = options.get_float("maximum-jump-length") * PIXELS_PER_MM;

    std::optional<StitchGroup> last_stitch_group;
    // Points into elements, so that list must not change while the loop runs.
    EmbroideryElement* last_element = nullptr;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EmbroideryElement& element = *elements[i];
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        std::vector<StitchGroup> stitch_groups;
        {
            // The scope covers the embroider call alone and ends before add_command can change the
            // document's commands.
            const CommandIndexScope command_index(document.get());
            stitch_groups = element.embroider(last_stitch_group ? &*last_stitch_group : nullptr, next);
        }
        // After this each group has a first and a last stitch, which the front() and back() calls
        // below rely on. An element left without groups is skipped entirely, so the next gap is
        // measured from the element before it.
        std::erase_if(stitch_groups, [](const StitchGroup& g) { return g.stitches.empty(); });
        if (stitch_groups.empty()) continue;

        EmbroideryElement* before = last_element;
        last_element = &element;
        const StitchGroup& first = stitch_groups.front();
        // The first element has nothing before it, and at a colour change no command is added;
        // both only become the new starting point.
        if (!last_stitch_group || last_stitch_group->color != first.color) {
            last_stitch_group = stitch_groups.back();
            continue;
        }
        // Must be computed before the next line replaces the group it measures from.
        const double distance = (first.stitches.front() - last_stitch_group->stitches.back()).length();
        last_stitch_group = stitch_groups.back();
        // Both limits are inclusive: with a minimum of 3 mm and a maximum of 10 mm, gaps of 3 and
        // 10 mm qualify while 2.9 and 12 mm do not.
        if (distance >= minimum && (maximum == 0 || distance <= maximum) && before) add_command(*before);
    }
}

// Does nothing when the element already has the command, whether as an attached symbol or as a
// parameter that is switched on, so a repeated run does not add it twice.
void JumpToTrim::add_command(EmbroideryElement& element) {
    const bool stop = options.get_str("command") == "stop";
    const std::string command = stop ? "stop" : "trim";
    const std::string param = stop ? "stop_after" : "trim_after";
    // Read from the node, not the element: another element of the same node (its fill and
    // its stroke) may have got the command earlier in this run.
    for (const Command& attached : find_commands(element.node))
        if (attached.command == command) return;
    if (is_true_text(element.node.get(KORVANELL_ATTRIBS.at(param), ""))) return;
    if (options.get_bool("use-command-symbols")) {
        add_commands(element, {command});
    } else {
        element.set_param(param, std::string_view("True"));
    }
}

}  // namespace korvanell
