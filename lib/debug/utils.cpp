/*
 * Reads the DEBUG.toml settings and turns them into development tooling: the choice of debugger
 * and profiler, a timed run, a bash script that repeats one command, and start-up lines in the
 * log. The settings table is passed into the functions that need it, so no state is kept here
 * between calls. An environment switch or a flag in the table turns a tool on, while the table
 * alone names which tool. The generated script sets those same environment switches, so a re-run
 * passes through the same choice.
 */
#include "lib/debug/utils.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <sys/resource.h>
#include <sys/utsname.h>

#include "lib/debug/logging.h"
#include "lib/utils/env.h"
#include "lib/utils/paths.h"
#include "toolkit/number_text.h"

namespace fs = std::filesystem;

namespace korvanell {

toml::table read_toml_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    try {
        return toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << "cannot read " << file.string() << ": " << e.description() << " (line " << e.source().begin.line
            << ", column " << e.source().begin.column << ")";
        throw std::runtime_error(msg.str());
    }
}

toml::table get_ini() { return read_toml_file(get_bundled_dir("DEBUG.toml")); }

// Linux reports the tracing process in /proc/self/status, with 0 for none. Where that file cannot
// be opened the loop never runs and the answer is false.
bool debugger_attached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // The label is 10 characters long, so the rest is a tab and the number. "\t0" holds
            // nothing but blanks and zeros and gives false; "\t1200" gives true because of its 1.
            const auto value = line.substr(10);
            return value.find_first_not_of(" \t0") != std::string::npos;
        }
    }
    return false;
}

// Being enabled is not enough: with the environment switch set but no debug_type in the table, the
// result is still "none".
std::string resolve_debug_type(const toml::table& config) {
    if (env_flag("KORVANELL_DEBUG_ENABLE") || safe_get(config, {"DEBUG", "debug_enable"}, false)) {
        return safe_get(config, {"DEBUG", "debug_type"}, std::string("none"));
    }
    return "none";
}

std::string resolve_profiler_type(const toml::table& config) {
    if (env_flag("KORVANELL_PROFILE_ENABLE") || safe_get(config, {"PROFILE", "profile_enable"}, false)) {
        return safe_get(config, {"PROFILE", "profiler_type"}, std::string("none"));
    }
    return "none";
}

// Accepted names need no set-up, so this acts as a check that stops a run with a mistyped debugger
// name.
void init_debugger(std::string_view debug_type, const toml::table&) {
    if (debug_type == "none" || debug_type == "file") return;
    throw std::runtime_error("unknown debugger: '" + std::string(debug_type) + "'");
}

void profile(std::string_view profiler_type, const fs::path& program_dir, const toml::table& config,
             const std::function<void()>& command) {
    // Checked before anything else, so an unknown name throws without running the command.
    if (profiler_type != "time")
        throw std::runtime_error("unknown profiler type: '" + std::string(profiler_type) + "'");
    const fs::path base =
        program_dir / safe_get(config, {"PROFILE", "profile_file_base"}, std::string("debug_profile"));
    std::error_code ec;
    fs::create_directories(base.parent_path(), ec);

    // User plus system time of the whole process, all threads included, so it can exceed the
    // wall-clock time. For example, 1 s and 500000 µs count as 1.5.
    auto cpu_seconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    // If the command throws, the report below is skipped and the exception reaches the caller.
    command();
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double proc = cpu_seconds() - cpu_start;
    std::cerr << "Profiler: Time: real: " << toolkit::fixed_text(real, 2)
              << "s, proc (user+sys): " << toolkit::fixed_text(proc, 2) << "s" << std::endl;
}

// Nothing is special to bash inside single quotes except the closing quote itself. Each quote in
// the word therefore ends the quoted part, adds a double-quoted ' and opens a new part. An empty
// word becomes '' and so survives as an argument.
std::string shell_quote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\"'\"'";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

namespace {

// A value written into a comment line must stay on that line.
std::string comment_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::string join_quoted(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += shell_quote(w);
    }
    return out;
}

}  // namespace

// Both early returns come before any file is written, so an earlier script and copy stay as they
// were.
void write_offline_debug_script(const fs::path& program_dir, const toml::table& config, const fs::path& program,
                                const std::vector<std::string>& args) {
    std::vector<std::string> documents;
    for (const auto& a : args) {
        // Whatever does not start with '-' counts as a document, including an empty argument and a
        // value given separately after its option.
        if (a.empty() || a.front() != '-') documents.push_back(a);
    }
    if (documents.size() != 1) {
        std::string list;
        for (const auto& d : documents) list += (list.empty() ? "'" : ", '") + d + "'";
        std::cerr << "WARN: " << documents.size() << " svg files found, expected 1, [" << list
                  << "]. No script created in write debug script." << std::endl;
        return;
    }
    const std::string base = safe_get(config, {"DEBUG", "bash_file_base"}, std::string("debug_korvanell"));
    const fs::path script = program_dir / (base + ".sh");
    const fs::path copy = program_dir / (base + ".svg");
    const fs::path input = documents.front();
    std::error_code ec;
    // Compares the files themselves rather than the path text, so a link or another spelling of
    // the same path is caught too. This happens when the command being run already came from the
    // script.
    if (fs::exists(input, ec) && fs::exists(copy, ec) && fs::equivalent(input, copy, ec)) {
        std::cerr << "WARN: input svg file is same as output svg file. No script created in write debug script."
                  << std::endl;
        return;
    }
    fs::copy_file(input, copy, fs::copy_options::overwrite_existing, ec);

    std::vector<std::string> run_args;
    run_args.push_back(program.string());
    // Only the document is swapped for its copy: "--id=a in.svg" becomes "--id=a" and the path of
    // debug_korvanell.svg, so the re-run does not depend on the input file still existing.
    for (const auto& a : args) run_args.push_back(a == documents.front() ? copy.string() : a);

    std::vector<std::string> original{program.string()};
    original.insert(original.end(), args.begin(), args.end());

    std::ofstream out(script, std::ios::trunc);
    out << "#!/usr/bin/env bash\n\n";
    out << "# Re-runs one command outside Inkscape: -d switches the debugger on, -p the profiler.\n";
    out << "set -e\n\n";
    // The leading colon in ":dp" silences the messages of getopts itself, so the two error cases
    // below print their own.
    out << "while getopts \":dp\" opt; do\n"
           "  case $opt in\n"
           "    d) export KORVANELL_DEBUG_ENABLE=\"True\" ;;\n"
           "    p) export KORVANELL_PROFILE_ENABLE=\"True\" ;;\n"
           "    \\?) echo \"Invalid option: -$OPTARG\" >&2; exit 1 ;;\n"
           "    :) echo \"Option -$OPTARG requires an argument.\" >&2; exit 1 ;;\n"
           "  esac\n"
           "done\n\n";
    out << "# compiler: " << comment_text(__VERSION__) << ", C++ " << __cplusplus << "\n";
    out << "# command line: " << comment_text(join_quoted(original)) << "\n";
    out << "# PATH=" << comment_text(shell_quote(get_env("PATH").value_or(""))) << "\n";
    if (auto self_call = get_env("SELF_CALL")) out << "# SELF_CALL=" << comment_text(shell_quote(*self_call)) << "\n";
    out << "\n";
    // Unset variables are left out instead of being exported empty. Line breaks stay as they are
    // here, since inside single quotes they are part of the value.
    for (std::string_view name : {"INKSCAPE_PROFILE_DIR", "DOCUMENT_PATH", "LD_LIBRARY_PATH"}) {
        if (auto value = get_env(name)) out << "export " << name << "=" << shell_quote(*value) << "\n";
    }
    out << "export KORVANELL_OFFLINE_SCRIPT=\"True\"\n\n";
    out << join_quoted(run_args) << "\n";
    // Closed first, so the complete text is written out before the script is made executable.
    out.close();
    fs::permissions(script, fs::perms(0755), fs::perm_options::replace, ec);
}

void startup_info(bool installed, bool started_from_inkscape, bool debugger_is_attached, std::string_view debug_type,
                  std::string_view profiler_type, const std::vector<std::string>& argv) {
    const Logger logger = get_logger("korvanell");
    // The texts below are built before the logger sees them, so this skips that work, and the
    // uname call, when INFO is off.
    if (!logger.is_enabled_for(LogLevel::Info)) return;
    auto bool_text = [](bool b) { return std::string(b ? "True" : "False"); };
    logger.info("Running as frozen: " + bool_text(installed));
    logger.info("Running from inkscape: " + bool_text(started_from_inkscape));
    logger.info("Debugger active: " + bool_text(debugger_is_attached));
    logger.info("Debugger type: '" + std::string(debug_type) + "'");
    logger.info("Profiler type: '" + std::string(profiler_type) + "'");
    logger.info(std::string("Compiler: ") + __VERSION__ + ", C++ " + std::to_string(__cplusplus));
    utsname u{};
    std::string platform = "unknown";
    if (uname(&u) == 0) platform = std::string(u.sysname) + "-" + u.release + "-" + u.machine;
    logger.info("Platform: " + platform);
    std::string args = "[";
    // Gives ['a', 'b'] for two arguments and [] for none; quotes inside an argument are not
    // escaped.
    for (size_t i = 0; i < argv.size(); ++i) args += (i ? ", '" : "'") + argv[i] + "'";
    args += "]";
    logger.info("Command line arguments: " + args);
    logger.debug("Library search path: " + get_env("LD_LIBRARY_PATH").value_or(""));
}

}  // namespace korvanell
