#pragma once

// The entry program's work: start-up, command dispatch and the top-level failure handling.
// korvanell/main.cpp only calls run_program and turns its result into the exit status.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/registry.h"

namespace korvanell {

inline constexpr std::string_view NO_ARGUMENTS_MESSAGE =
    "No arguments given, exiting!\n\nKorvanell is an Inkscape extension.\n\n"
    "Please enter arguments or run Korvanell through the Inkscape extensions menu.";

inline constexpr std::string_view DEBUG_INI_MESSAGE =
    "ERROR: old DEBUG.ini exists, please reformat it to DEBUG.toml and remove DEBUG.ini file";

struct DispatchArguments {
    std::optional<std::string> extension;  // the command name
    std::vector<std::string> rest;         // every other argument, in order
    bool help = false;                     // -h or --help was given
    bool missing_value = false;            // "--extension" was the last argument
};

// Shows a modal error message box and returns once the user has dismissed it; false when no
// window can be shown here.
using ErrorBox = std::function<bool(const std::string& title, const std::string& message)>;

// Replaces the error box (the entry program installs the window toolkit's) and returns the
// previous one. Without one, messages that would be boxed go to standard error.
ErrorBox set_error_box(ErrorBox box);

// Takes --extension (as "--extension=NAME" or "--extension NAME"; the last one counts) out of
// the arguments.
DispatchArguments parse_dispatch_arguments(const std::vector<std::string>& args);

// The dispatcher's usage text.
std::string usage_text();

// Runs the command with standard error redirected and decides what the user sees:
// normal end: 0; unreadable XML: the two-part message, 0; KorvanellException: its text, 0,
// but 1 for a UserError; an option the command cannot take (host::ArgumentError) or a file
// that cannot be read or written (host::OSError): its text, 1; a cancel (ExitThread): an empty
// message, 0; SystemExit: its status; anything else: the error report, 1. The collected messages are
// written to standard error in every case before this returns.
int run_with_failure_handling(const std::function<void()>& command);

// The whole start-up sequence and one command run. `program` is the path of the running
// executable and `args` the arguments after it. Failures before the command runs
// (unreadable DEBUG.toml, unknown debugger, ...) are reported and give status 1.
int run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::vector<CommandEntry>& registry = extensions());

}  // namespace korvanell
