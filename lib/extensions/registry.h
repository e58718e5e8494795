#pragma once

// The command registry: the ordered list of command classes, looked up by class name.
// A command class is built with no arguments and offers `run(std::vector<std::string>)`,
// which takes the command-line arguments left after the command name.
//
// Adding a command: include its header in registry.cpp and add one line
//     KORVANELL_COMMAND(FillToSatin, "Tools: Satin", "Fill to Satin"),
// to the list there: the class, then the submenu of the editor's Extensions > Korvanell menu it
// stands in and its title there. The command name on the command line (fill_to_satin) finds the
// class through class_name_for_command(); no other table maps names to classes. Commands that
// are no menu entries (those that save or open files, and those only for development) name no
// place: KORVANELL_COMMAND(Zip).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/extension.h"

namespace korvanell {

// What the dispatcher needs of a command object.
class RunnableCommand {
public:
    virtual ~RunnableCommand() = default;
    virtual void run(std::vector<std::string> args) = 0;
};

template <class T>
class CommandAdapter final : public RunnableCommand {
public:
    void run(std::vector<std::string> args) override { command_.run(std::move(args)); }
    T& command() { return command_; }

private:
    T command_;
};

struct CommandEntry {
    std::string_view class_name;
    std::function<std::unique_ptr<RunnableCommand>()> create;
    // The class's DEVELOPMENT_ONLY: such commands are not offered in the installed program.
    bool development_only = false;
    // The class's OPENS_WINDOW: the command asks its user in a window of its own, so the editor
    // shows no dialog of options before it.
    bool opens_window = false;
    // The options a new command object declares, for the editor's dialog; none for a class
    // without an option parser.
    std::function<std::vector<host::OptionDeclaration>()> options;
    // The class's FILE_TYPE: the command writes a file of that type, which the editor offers
    // among the types it saves to, not as a menu command.
    std::optional<host::FileType> file_type;
    // Where the editor's Extensions > Korvanell menu offers the command: the submenus below
    // Korvanell, outermost first and joined by " > " (empty: Korvanell itself), and the title
    // of the entry. The editor adds "..." to the title of a command that shows a dialog of
    // options, so titles never end in it. Messages that send users to a command name it by
    // this place.
    std::string_view menu;
    std::string_view title;
};

template <class T>
CommandEntry command_entry(std::string_view class_name, std::string_view menu = {}, std::string_view title = {}) {
    CommandEntry entry;
    entry.class_name = class_name;
    entry.menu = menu;
    entry.title = title;
    entry.create = [] { return std::unique_ptr<RunnableCommand>(std::make_unique<CommandAdapter<T>>()); };
    if constexpr (requires { T::DEVELOPMENT_ONLY; }) entry.development_only = T::DEVELOPMENT_ONLY;
    if constexpr (requires { T::OPENS_WINDOW; }) entry.opens_window = T::OPENS_WINDOW;
    if constexpr (requires { T::FILE_TYPE; }) entry.file_type = T::FILE_TYPE;
    if constexpr (requires(const T& command) { command.arg_parser.declarations(); }) {
        entry.options = [] { return std::make_unique<T>()->arg_parser.declarations(); };
    }
    return entry;
}

#define KORVANELL_COMMAND(ClassName, ...) ::korvanell::command_entry<ClassName>(#ClassName __VA_OPT__(, ) __VA_ARGS__)

// The registry `extensions`: every command class that exists, in order.
const std::vector<CommandEntry>& extensions();

// The command name turned into its class name: the first letter of every run of letters
// upper-cased, every other letter lower-cased, then all underscores removed
// (fill_to_satin and Fill_TO_satin give FillToSatin).
std::string class_name_for_command(std::string_view command_name);

// The entry of that class name, or nullptr.
const CommandEntry* find_command_class(std::string_view class_name,
                                       const std::vector<CommandEntry>& registry = extensions());

}  // namespace korvanell
