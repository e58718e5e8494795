#pragma once

// Development tooling that DEBUG.toml switches on: debugger and profiler choice, the offline
// script that re-runs a command from a console, and the start-up facts written to the log.
//
// Debuggers: "none" (the default) and "file", which attaches nothing; a native debugger is
// attached from outside (gdb -p, or starting the program under one) and is detected.
// Profilers: "none" and "time", which reports wall-clock and processor seconds.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace korvanell {

// Follows the keys through nested tables; the default as soon as one is missing.
template <class T>
T safe_get(const toml::table& table, std::initializer_list<std::string_view> keys, T fallback) {
    toml::node_view<const toml::node> node{table};
    for (auto key : keys) {
        node = node[key];
        if (!node) return fallback;
    }
    return node.value_or(fallback);
}

// Reads a DEBUG.toml-style file: an empty table when the file does not exist; throws
// std::runtime_error naming the file and the reason when it cannot be read or parsed.
toml::table read_toml_file(const std::filesystem::path& file);

// The parsed DEBUG.toml of the installation folder, or an empty table.
toml::table get_ini();

// True when a debugger (any tracer) is attached to this process.
bool debugger_attached();

// Development runs: the debugger type when KORVANELL_DEBUG_ENABLE or debug_enable asks for
// one, else "none"; the same for the profiler with KORVANELL_PROFILE_ENABLE/profile_enable.
std::string resolve_debug_type(const toml::table& config);
std::string resolve_profiler_type(const toml::table& config);

// Throws std::runtime_error("unknown debugger: 'NAME'") for a name it does not know.
void init_debugger(std::string_view debug_type, const toml::table& config);

// Runs the command under the profiler. Failures of the command pass through. Throws
// std::runtime_error("unknown profiler type: 'NAME'") for a name it does not know.
void profile(std::string_view profiler_type, const std::filesystem::path& program_dir, const toml::table& config,
             const std::function<void()>& command);

// Shell text of one word, safe to paste into a bash command line: 'a b' -> 'a b',
// it's -> 'it'"'"'s'.
std::string shell_quote(std::string_view word);

// Writes <bash_file_base>.sh beside the program (and copies the input document to
// <bash_file_base>.svg) so that the same command can be re-run from a console.
// `args` are the command-line arguments without the program itself.
void write_offline_debug_script(const std::filesystem::path& program_dir, const toml::table& config,
                                const std::filesystem::path& program, const std::vector<std::string>& args);

// Writes the start-up facts at INFO level (and the details at DEBUG).
void startup_info(bool installed, bool started_from_inkscape, bool debugger_is_attached, std::string_view debug_type,
                  std::string_view profiler_type, const std::vector<std::string>& argv);

}  // namespace korvanell
