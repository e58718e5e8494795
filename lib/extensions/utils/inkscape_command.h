#pragma once

// Running Inkscape (or another program) as a child process: named and positional
// arguments become a command line, the program runs without a shell, and its standard
// output comes back.
//
//   inkscape(svg_path, {}, {{"export_type", "png"}, {"export_dpi", 300}, {"export_filename", out}});
//   // runs: inkscape --export-type=png --export-dpi=300 --export-filename=OUT SVG_PATH

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvanell {

// The program could not be found.
class CommandNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program ended with a status other than 0.
class ProgramRunError : public std::runtime_error {
public:
    ProgramRunError(std::string program, int returncode, std::string stderr_text, std::string stdout_text,
                    std::vector<std::string> args);
    std::string program;
    int returncode;
    std::string stderr_text;
    std::string stdout_text;
    std::vector<std::string> args;
};

// One value of a named argument: true gives the bare option, false leaves it out, anything
// else gives "--name=value". Numbers take their usual text form (300, 1.5).
class ArgValue {
public:
    ArgValue(bool v) : value_(v) {}
    ArgValue(const char* v) : value_(std::string(v)) {}
    ArgValue(std::string v) : value_(std::move(v)) {}
    ArgValue(std::string_view v) : value_(std::string(v)) {}
    ArgValue(int v) : value_(std::to_string(v)) {}
    ArgValue(long v) : value_(std::to_string(v)) {}
    ArgValue(long long v) : value_(std::to_string(v)) {}
    ArgValue(double v);

    bool is_bool() const { return std::holds_alternative<bool>(value_); }
    bool as_bool() const { return std::get<bool>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }

private:
    std::variant<bool, std::string> value_;
};

// A named argument; several values repeat the option.
struct NamedArg {
    std::string name;
    std::vector<ArgValue> values;

    NamedArg(std::string n, ArgValue v) : name(std::move(n)), values{std::move(v)} {}
    NamedArg(std::string n, std::vector<ArgValue> vs) : name(std::move(n)), values(std::move(vs)) {}
};

// Positional arguments; absent ones are skipped.
using PositionalArgs = std::vector<std::optional<std::string>>;

// The executable that inkscape() runs: INKSCAPE_COMMAND when set, else "inkscape"
// ("inkscape.exe" on Windows). Read once.
const std::string& inkscape_executable_name();

// The option text for one name and value, or nullopt for the value false. The name has
// "_" replaced by "-" and surrounding blanks removed; one dash for single letters, two
// otherwise (one always with `oldie`).
std::optional<std::string> to_arg(std::string_view name, const ArgValue& value, bool oldie = false);

// The program, then every named entry in the caller's order, then the positional ones.
std::vector<std::string> to_args(const std::string& program, const PositionalArgs& positional,
                                 const std::vector<NamedArg>& named, bool oldie = false);

// The path to run: an absolute path of an existing file as it is, a path with a folder
// when it is executable, else the first executable match on PATH. Throws CommandNotFound
// ("Can not find the command: 'NAME'").
std::string which(std::string_view program);

// Runs the program and returns its standard output bytes. `input` goes to the child's
// standard input (only when not empty; the child inherits ours otherwise). The child runs
// with LD_LIBRARY_PATH taken from LD_LIBRARY_PATH_ORIG (removed when that is not set) and
// OMP_WAIT_POLICY=PASSIVE, and, with a timeout, is killed with what it started when the time
// is up. Throws CommandNotFound, ProgramRunError or ProcessTimedOut.
std::string call(std::string_view program, const PositionalArgs& positional, const std::vector<NamedArg>& named,
                 const std::optional<std::string>& input = std::nullopt,
                 std::optional<std::chrono::seconds> timeout = std::nullopt);

// The raw run of an argument list.
std::string _call(const std::vector<std::string>& args, const std::optional<std::string>& input,
                  std::optional<std::chrono::seconds> timeout = std::nullopt);

// How long an Inkscape run may take: KORVANELL_INKSCAPE_TIMEOUT seconds (a number from 1 to
// 86400), else DEFAULT_INKSCAPE_TIMEOUT.
inline constexpr std::chrono::seconds DEFAULT_INKSCAPE_TIMEOUT{300};
std::chrono::seconds inkscape_timeout();

// Runs Inkscape on an SVG file. Sets SELF_CALL=true in this process's environment first. An
// `actions` argument longer than 7000 characters goes to Inkscape's shell on standard input
// instead of the command line, and the shell's prompt is cleaned from the output. A run that
// outlives inkscape_timeout() is stopped, and the command ends with a message saying so.
std::string inkscape(const std::string& svg_file, PositionalArgs positional = {}, std::vector<NamedArg> named = {});

// The output of a "--shell" run without Inkscape's prompt lines.
std::string clean_shell_output(const std::string& output);

}  // namespace korvanell
