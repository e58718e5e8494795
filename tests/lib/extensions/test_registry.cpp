#include <gtest/gtest.h>

#include "lib/extensions/registry.h"

using namespace korvanell;

TEST(Registry, CommandNamesTurnIntoClassNames) {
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
    static inline std::vector<std::string> seen;
    void run(std::vector<std::string> args) { seen = std::move(args); }
};
}  // namespace

TEST(Registry, ClassesAreFoundByNameBuiltWithoutArgumentsAndRun) {
    const std::vector<CommandEntry> registry = {KORVANELL_COMMAND(Recorder)};
    EXPECT_EQ(find_command_class("NoSuch", registry), nullptr);
    const CommandEntry* entry = find_command_class("Recorder", registry);
    ASSERT_NE(entry, nullptr);
    entry->create()->run({"--id=a", "doc.svg"});
    EXPECT_EQ(Recorder::seen, (std::vector<std::string>{"--id=a", "doc.svg"}));
}

TEST(Registry, EveryRegisteredClassIsUniqueAndReachableByItsName) {
    const auto& registry = extensions();
    for (const auto& entry : registry) {
        EXPECT_EQ(find_command_class(entry.class_name), &entry) << entry.class_name;
        EXPECT_TRUE(entry.create) << entry.class_name;
    }
}
