/*
 * Runs a program without a shell and hands back what it wrote to standard output. inkscape() is
 * the top layer: it arranges the arguments and the time limit, then goes through call(), where
 * which() finds the file, to_args() builds the list and _call() starts the child and turns
 * failures into exceptions. On Linux the child gets the environment made by child_environment(). A
 * long action list travels on standard input instead, and the reply then passes through
 * clean_shell_output().
 */
#include "lib/extensions/utils/inkscape_command.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "lib/i18n.h"
#include "lib/utils/env.h"
#include "lib/utils/process.h"
#include "lib/utils/system_exit.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

constexpr size_t MAX_ACTIONS_ON_COMMAND_LINE = 7000;

bool is_executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Inkscape renders filters (the realistic stitches among them) on OpenMP threads, whose
// default wait is a spin: on processors shared with other work they starve each other, and an
// export of seconds takes minutes. A passive wait costs nothing on idle processors.
constexpr std::string_view CHILD_WAIT_POLICY = "OMP_WAIT_POLICY=PASSIVE";

// With LD_LIBRARY_PATH=/app and LD_LIBRARY_PATH_ORIG=/usr/x the child sees LD_LIBRARY_PATH=/usr/x;
// the _ORIG entry itself stays in the list.
std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    std::optional<std::string> orig;
    for (auto& entry : environment_copy()) {
        // The equals sign is part of the match: without it the first test would also drop
        // LD_LIBRARY_PATH_ORIG.
        if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0 || entry.rfind("OMP_WAIT_POLICY=", 0) == 0) continue;
        // 21 is the length of the prefix with its equals sign. The value is copied out before the
        // next line moves the entry away.
        if (entry.rfind("LD_LIBRARY_PATH_ORIG=", 0) == 0) orig = entry.substr(21);
        env.push_back(std::move(entry));
    }
    if (orig) env.push_back("LD_LIBRARY_PATH=" + *orig);
    env.emplace_back(CHILD_WAIT_POLICY);
    return env;
}

std::string describe_run_error(const std::string& program, int returncode, const std::string& err) {
    std::string text = "Return Code: " + std::to_string(returncode) + ": " + program;
    if (!err.empty()) text += "\n" + err;
    return text;
}

}  // namespace

// The base class is initialised first, so the message is built from program_ and stderr_ before
// the members move them away.
ProgramRunError::ProgramRunError(std::string program_, int returncode_, std::string stderr_, std::string stdout_,
                                 std::vector<std::string> args_)
    : std::runtime_error(describe_run_error(program_, returncode_, stderr_)),
      program(std::move(program_)),
      returncode(returncode_),
      stderr_text(std::move(stderr_)),
      stdout_text(std::move(stdout_)),
      args(std::move(args_)) {}

ArgValue::ArgValue(double v) : value_(toolkit::shortest_text(v)) {}

const std::string& inkscape_executable_name() {
    static const std::string name = get_env("INKSCAPE_COMMAND")
                                        .value_or(
#ifdef _WIN32
                                            "inkscape.exe"
#else
                                            "inkscape"
#endif
                                        );
    return name;
}

std::optional<std::string> to_arg(std::string_view name, const ArgValue& value, bool oldie) {
    std::string clean(toolkit::trim(name));
    for (char& c : clean) {
        if (c == '_') c = '-';
    }
    std::string option = "-" + clean;
    // A size of 2 is one dash and one letter: "o" stays "-o", while "export_type" becomes
    // "--export-type".
    if (option.size() > 2 && !oldie) option = "-" + option;
    if (value.is_bool()) {
        if (!value.as_bool()) return std::nullopt;
        return option;
    }
    return option + "=" + value.text();
}

std::vector<std::string> to_args(const std::string& program, const PositionalArgs& positional,
                                 const std::vector<NamedArg>& named, bool oldie) {
    std::vector<std::string> args{program};
    // An entry with several values repeats its option in their order; an entry with none, or only
    // false, adds nothing.
    for (const auto& arg : named) {
        for (const auto& value : arg.values) {
            if (auto text = to_arg(arg.name, value, oldie)) args.push_back(std::move(*text));
        }
    }
    for (const auto& p : positional) {
        if (p) args.push_back(*p);
    }
    return args;
}

std::string which(std::string_view program) {
    const fs::path p{std::string(program)};
    std::error_code ec;
    // An absolute path needs only to be a regular file here; the execute permission is not tested.
    // One that fails this test falls through to the folder branch and ends in the exception.
    if (p.is_absolute() && fs::is_regular_file(p, ec)) return p.string();
    if (p.has_parent_path()) {
        if (is_executable_file(p)) return p.string();
    } else if (!program.empty()) {
        const std::string path = get_env("PATH").value_or("");
        size_t start = 0;
        while (true) {
            const size_t colon = path.find(':', start);
            std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            // An empty PATH entry means the current folder, so "/a::/b" tries /a, then ".", then
            // /b. An unset PATH counts as one empty entry.
            if (dir.empty()) dir = ".";
            const fs::path candidate = fs::path(dir) / p;
            if (is_executable_file(candidate)) return candidate.string();
            // Tested after the candidate, so that the last entry, which has no colon behind it, is
            // tried too.
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    throw CommandNotFound("Can not find the command: '" + std::string(program) + "'");
}

// `args` must hold at least the program, since the error paths read args.front(); to_args() puts
// it there.
std::string _call(const std::vector<std::string>& args, const std::optional<std::string>& input,
                  std::optional<std::chrono::seconds> timeout) {
    ProcessOptions options;
    if (input && !input->empty()) options.input = *input;
    options.timeout = timeout;
#ifdef __linux__
    options.environment = child_environment();
#endif
    ProcessResult result;
    try {
        result = run_process(args, options);
    } catch (const std::system_error& e) {
        // A failure to start is reported like a missing program, with the system's reason added.
        throw CommandNotFound("Can not run the command: '" + args.front() + "': " + e.what());
    }
    if (result.status != 0) {
        throw ProgramRunError(args.front(), result.status, std::move(result.stderr_bytes),
                              std::move(result.stdout_bytes), args);
    }
    // A member of a local is not moved implicitly on return; without std::move the whole output
    // would be copied.
    return std::move(result.stdout_bytes);
}

std::string call(std::string_view program, const PositionalArgs& positional, const std::vector<NamedArg>& named,
                 const std::optional<std::string>& input, std::optional<std::chrono::seconds> timeout) {
    const std::string path = which(program);
    return _call(to_args(path, positional, named), input, timeout);
}

std::chrono::seconds inkscape_timeout() {
    if (const auto text = get_env_nonempty("KORVANELL_INKSCAPE_TIMEOUT")) {
        const auto seconds = toolkit::parse_number(*text);
        // Values outside the range, such as 0.5 or 90000, fall back to the default instead of
        // being clamped. A fraction is cut: 90.7 gives 90.
        if (seconds && *seconds >= 1 && *seconds <= 86400)
            return std::chrono::seconds(static_cast<long long>(*seconds));
    }
    return DEFAULT_INKSCAPE_TIMEOUT;
}

// Keeps what stands between the first and second prompt, less the rest of the first prompt's line.
// "Hi\n> run\nA\nB\n> " gives "A\nB". Output without a prompt comes back unchanged, and a part
// without a line break gives an empty text.
std::string clean_shell_output(const std::string& output) {
    const std::string prompt = "\n> ";
    const size_t first = output.find(prompt);
    if (first == std::string::npos) return output;
    const size_t second_start = first + prompt.size();
    const size_t second_end = output.find(prompt, second_start);
    const std::string second =
        output.substr(second_start, second_end == std::string::npos ? std::string::npos : second_end - second_start);
    const size_t line_end = second.find('\n');
    return line_end == std::string::npos ? std::string() : second.substr(line_end + 1);
}

std::string inkscape(const std::string& svg_file, PositionalArgs positional, std::vector<NamedArg> named) {
    // Set before the run, because the child's environment is copied from this process when it
    // starts.
    set_env("SELF_CALL", "true");
    std::optional<std::string> input;
    for (auto it = named.begin(); it != named.end(); ++it) {
        // The name is trimmed as to_arg() does. Booleans are passed over because text() throws for
        // them.
        if (toolkit::trim(it->name) != "actions" || it->values.size() != 1 || it->values.front().is_bool()) continue;
        if (it->values.front().text().size() > MAX_ACTIONS_ON_COMMAND_LINE) {
            // Copied before the erase destroys it. The erase also invalidates the iterator, so the
            // loop must end at the break below.
            input = it->values.front().text();
            named.erase(it);
            positional.emplace_back("--shell");
        }
        break;
    }
    positional.insert(positional.begin(), svg_file);
    // Read once, so that the message below names the same limit that stopped the run.
    const std::chrono::seconds timeout = inkscape_timeout();
    std::string output;
    try {
        output = call(inkscape_executable_name(), positional, named, input, timeout);
    } catch (const ProcessTimedOut&) {
        refuse(toolkit::replace_all(_("Inkscape did not finish within %d seconds and was stopped. Please try again "
                                      "with a lower resolution or a smaller part of the design."),
                                    "%d", std::to_string(timeout.count())));
    }
    // Only a shell run prints prompts; other output is returned untouched.
    return input ? clean_shell_output(output) : output;
}

}  // namespace korvanell
