/*
 * Checks the way from a command name to a running command: class_name_for_command turns the name
 * into a class name, find_command_class gives the entry of that name or null, and the entry's
 * create() builds the object to run. The name conversion is tested by itself first, then lookup
 * and run on a small registry made for the test. The last two tests use the program's own
 * registry, once from a table of names and once from its entries back through command_name_of.
 * Those build commands at most and run none.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "lib/extensions/base.h"
#include "lib/extensions/cleanup/update_svg.h"
#include "lib/extensions/export/input.h"
#include "lib/extensions/export/output.h"
#include "lib/extensions/registry.h"
#include "lib/extensions/stroke/auto_run.h"
#include "lib/extensions/symbols/commands_scale_symbols.h"
#include "lib/extensions/symbols/global_commands.h"
#include "lib/extensions/symbols/layer_commands.h"
#include "lib/extensions/symbols/object_commands.h"
#include "lib/extensions/symbols/object_commands_toggle_visibility.h"

using namespace korvanell;

TEST(Registry, CommandNamesTurnIntoClassNames) {
    // A letter at the start, after an underscore or after a digit becomes a capital and the others
    // small, so "Fill_TO_satin" gives "FillToSatin" and the x of "png2x_view" is raised in
    // "Png2XView".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"output", "Output"},
        {"print", "Print"},
        {"png_realistic", "PngRealistic"},
        {"Fill_TO_satin", "FillToSatin"},
        {"object_commands_toggle_visibility", "ObjectCommandsToggleVisibility"},
        {"lettering_edit_json", "LetteringEditJson"},
        {"png2x_view", "Png2XView"},
        {"", ""},
    };
    for (const auto& [command, class_name] : cases) EXPECT_EQ(class_name_for_command(command), class_name) << command;
}

namespace {
struct Recorder {
    // Static, because the object that create() builds is gone at the end of the statement that
    // runs it, before the test compares the arguments.
    static inline std::vector<std::string> seen;
    void run(std::vector<std::string> args) { seen = std::move(args); }
};

// True when the object the entry builds runs a command of class T.
template <class T>
bool builds(const CommandEntry& entry) {
    const std::unique_ptr<RunnableCommand> command = entry.create();
    // The cast names the adapter around T, since that is what the entry builds; an adapter around
    // an unrelated class gives null and so false.
    return dynamic_cast<CommandAdapter<T>*>(command.get()) != nullptr;
}
}  // namespace

TEST(Registry, ClassesAreFoundByNameBuiltWithoutArgumentsAndRun) {
    const std::vector<CommandEntry> registry = {KORVANELL_COMMAND(Recorder)};
    EXPECT_EQ(find_command_class("NoSuch", registry), nullptr);
    const CommandEntry* entry = find_command_class("Recorder", registry);
    ASSERT_NE(entry, nullptr);
    entry->create()->run({"--id=a", "doc.svg"});
    EXPECT_EQ(Recorder::seen, (std::vector<std::string>{"--id=a", "doc.svg"}));
}

// What runs for the name given with --extension: the command of that name whatever the case
// of its letters, and nothing for a name that only resembles one.
TEST(Registry, CommandNamesRunTheirOwnCommand) {
    const struct {
        const char* command;
        std::function<bool(const CommandEntry&)> builds_expected;  // null: no such command
    } cases[] = {
        {"input", builds<Input>},
        {"output", builds<Output>},
        {"update_svg", builds<UpdateSvg>},
        {"layer_commands", builds<LayerCommands>},
        {"global_commands", builds<GlobalCommands>},
        {"object_commands", builds<ObjectCommands>},
        {"object_commands_toggle_visibility", builds<ObjectCommandsToggleVisibility>},
        {"commands_scale_symbols", builds<CommandsScaleSymbols>},
        {"auto_run", builds<AutoRun>},
        {"OUTPUT", builds<Output>},
        {"Update_SVG", builds<UpdateSvg>},
        {"updatesvg", nullptr},
        {"update-svg", nullptr},
        {"outputs", nullptr},
        {"no_such", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // "Update_SVG" and "update_svg" both arrive here as "UpdateSvg", while "updatesvg" has no
        // underscore to mark the second capital and finds nothing.
        const CommandEntry* entry = find_command_class(class_name_for_command(c.command));
        // An empty std::function tests as false; calling it further down would throw, hence the
        // continue.
        if (!c.builds_expected) {
            EXPECT_EQ(entry, nullptr) << c.command;
            continue;
        }
        // ASSERT ends the test here, as the next line dereferences the entry.
        ASSERT_NE(entry, nullptr) << c.command;
        EXPECT_TRUE(c.builds_expected(*entry)) << c.command << " runs " << entry->class_name;
    }
}

// Every registered class is run by the command name derived from it, and by no other class.
TEST(Registry, EveryRegisteredClassIsReachedByItsCommandName) {
    for (const CommandEntry& entry : extensions()) {
        const std::string command = command_name_of(entry.class_name);
        // Compares addresses, so a second entry with the same class name fails even though the
        // names agree. The loop must therefore take its entries by reference: a copy would have
        // another address.
        EXPECT_EQ(find_command_class(class_name_for_command(command)), &entry)
            << entry.class_name << " is not reached by --extension=" << command;
    }
}
