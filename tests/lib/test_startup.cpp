/*
 * Runs commands and whole program starts, then compares their exit status and the text that
 * reaches descriptor 2. A CaptureDescriptor is set up before each such run and finished before its
 * text is checked, so output that bypasses the C++ streams is seen too. Program starts use a
 * ProgramFolder, a temporary tree whose files decide whether the run counts as development or
 * installed. ThrowingCommand keeps its arguments in a static member, shared by the tests, which
 * shows whether dispatch reached it. The splitting of the command line is also tested alone.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "host/errors.h"
#include "host/extension.h"
#include "lib/debug/logging.h"
#include "lib/exceptions.h"
#include "lib/startup.h"
#include "tests/lib/support.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

// Writes to the descriptor itself, past the buffers of stdio and of std::cerr. The result is named
// only to silence the warning about an ignored return value.
void write_fd2(const char* text) { [[maybe_unused]] auto n = ::write(2, text, std::strlen(text)); }

const std::string XML_MESSAGE =
    "Korvanell cannot read your SVG file. This is often the case when you use a file which has been created with "
    "Adobe Illustrator.\n\nTry to import the file into Inkscape through 'File > Import...' (Ctrl+I)\n";

}  // namespace

// Pairs what a command throws with the text shown and the status returned. Status 0 does not mean
// that nothing went wrong: a KorvanellException, an XML syntax error and exhausted memory are
// reported and still end with 0.
TEST(FailureHandling, OutcomesAndStatuses) {
    // A case that leaves contains empty passes that check trivially, since an empty string is
    // found at position 0.
    struct Case {
        const char* name;
        std::function<void()> command;
        std::string expected_start;
        int status;
        std::string contains = {};
    };
    // An int has no what(), so the report falls back on its type name. The vector of 2^62 doubles
    // is beyond max_size(), so it throws std::length_error instead of std::bad_alloc and shows
    // that both lead to the same text.
    const std::vector<Case> cases = {
        {"normal end", [] { host::errormsg("note"); }, "note\n", 0},
        {"KorvanellException", [] { throw KorvanellException("abc"); }, "abc\n", 0},
        // A user's mistake: its sentence alone, and status 1.
        {"UserError", [] { throw UserError("Put it right."); }, "Put it right.\n", 1},
        {"option", [] { throw host::ArgumentError("Invalid option --n=x: expected a number"); },
         "Invalid option --n=x: expected a number\n", 1},
        {"file", [] { throw host::OSError("The file \"x.svg\" does not exist."); },
         "The file \"x.svg\" does not exist.\n", 1},
        {"ExitThread", [] { throw ExitThread(); }, "\n", 0},
        {"XML syntax", [] { throw host::XMLSyntaxError("line 1: bad"); }, XML_MESSAGE, 0},
        {"exit request",
         [] {
             // A message given before the exit request must still come out, and the requested
             // status 4 is passed on unchanged.
             host::errormsg("before");
             throw SystemExit{4};
         },
         "before\n", 4},
        {"unexpected", [] { throw std::logic_error("oops"); }, "Korvanell experienced an unexpected error.", 1,
         "\nstd::logic_error: oops\n"},
        {"not an exception class", [] { throw 42; }, "Korvanell experienced an unexpected error.", 1, "\nint\n"},
        // Memory that runs out, or a container asked to hold more than it can, is a design too
        // large for the computer: told plainly, as the fills' bound on their stitches is.
        {"out of memory", [] { throw std::bad_alloc(); }, out_of_memory_text() + "\n", 0},
        {"container too large", [] { std::vector<double>(std::size_t{1} << 62); }, out_of_memory_text() + "\n", 0},
        {"document beyond the bound", [] { throw host::DocumentLimitError("too many entities"); },
         "too many entities\n", 1},
    };
    for (const auto& c : cases) {
        test::CaptureDescriptor capture(2);
        const int status = run_with_failure_handling(c.command);
        const std::string err = capture.finish();
        EXPECT_EQ(status, c.status) << c.name;
        // Only the start is compared, because the report of an unexpected error goes on with
        // details; contains picks one of them out.
        EXPECT_EQ(err.substr(0, c.expected_start.size()), c.expected_start) << c.name;
        EXPECT_NE(err.find(c.contains), std::string::npos) << c.name;
        // The error stream must be std::cerr again after each run, or later messages would go to a
        // stream that belonged to the finished one.
        EXPECT_EQ(&host::error_stream(), &std::cerr) << c.name;
    }
}

// Covers the three ways of writing to standard error directly: the descriptor, C stdio and
// std::cerr. None of that text survives; what is left is the two messages in order, then the text
// of the exception.
TEST(FailureHandling, DirectWritesToDescriptorTwoAreLostAndMessagesComeAfterwards) {
    test::CaptureDescriptor capture(2);
    const int status = run_with_failure_handling([] {
        write_fd2("from a library\n");
        std::fprintf(stderr, "from C stdio\n");
        std::cerr << "from the C++ stream\n";
        host::errormsg("first");
        host::errormsg("second");
        throw KorvanellException("abc");
    });
    EXPECT_EQ(capture.finish(), "first\nsecond\nabc\n");
    EXPECT_EQ(status, 0);
}

// Both spellings of the option, with "=" and with a separate value, are removed along with their
// value. When it is repeated the last one wins, and a help flag is taken out of the rest as well.
TEST(Dispatch, ExtensionIsTakenOutAndTheRestKeepsItsOrder) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> extension;
        std::vector<std::string> rest;
        bool help;
    };
    const std::vector<Case> cases = {
        {{"--extension=flip", "--id=a", "x.svg"}, "flip", {"--id=a", "x.svg"}, false},
        {{"--id=a", "--extension", "cut_satin", "x.svg"}, "cut_satin", {"--id=a", "x.svg"}, false},
        {{"--extension=a", "--extension=b"}, "b", {}, false},
        {{"x.svg"}, std::nullopt, {"x.svg"}, false},
        {{"--extension=flip", "-h"}, "flip", {}, true},
        {{"--help"}, std::nullopt, {}, true},
    };
    for (const auto& c : cases) {
        const auto d = parse_dispatch_arguments(c.args);
        EXPECT_EQ(d.extension, c.extension);
        EXPECT_EQ(d.rest, c.rest);
        EXPECT_EQ(d.help, c.help);
    }
    // With nothing after it the option has no value to take, and that is flagged instead of being
    // read as an empty name.
    EXPECT_TRUE(parse_dispatch_arguments({"--extension"}).missing_value);
}

namespace {

// The tests hand over the type, not an object, so what run() received has to be left in a static
// member. It stays there from one test to the next until it is overwritten or cleared.
struct ThrowingCommand {
    static inline std::vector<std::string> seen;
    void run(std::vector<std::string> args) {
        seen = args;
        write_fd2("written straight to descriptor 2\n");
        host::errormsg("collected");
        throw KorvanellException("abc");
    }
};

// A program folder inside a throwaway build tree, so runs count as development runs.
struct ProgramFolder {
    // The process id and the test name keep test processes running side by side out of each
    // other's folder. Leftovers under the same name are removed before the tree is built.
    fs::path root, bin;
    ProgramFolder() {
        root = fs::temp_directory_path() / ("korvanell_startup_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        bin = root / "bin";
        fs::create_directories(bin);
        // A CMake cache above bin that names the source folder is what marks the tree as a build
        // tree.
        std::ofstream(root / "CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=" << KORVANELL_SOURCE_DIR << "\n";
    }
    ~ProgramFolder() {
        // Logging is reset first because a development run logs to a file inside the folder that
        // is about to be removed.
        apply_logging_config({});
        fs::remove_all(root);
    }
};

}  // namespace

TEST(Startup, CommandRunsUnderTheFailureHandling) {
    ProgramFolder p;
    const std::vector<CommandEntry> registry = {KORVANELL_COMMAND(ThrowingCommand)};
    test::CaptureDescriptor capture(2);
    // No file called korvanell is created. The path only tells the program which folder to look in
    // for its settings and where to log.
    const int status = run_program(p.bin / "korvanell", {"--id=a", "--extension=throwing_command", "x.svg"}, registry);
    EXPECT_EQ(capture.finish(), "collected\nabc\n");
    EXPECT_EQ(status, 0);
    // The command gets the arguments in their order, without the option that selected it.
    EXPECT_EQ(ThrowingCommand::seen, (std::vector<std::string>{"--id=a", "x.svg"}));
    // A development run logs beside the program.
    std::ifstream log(p.bin / "korvanell.log");
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("Running as frozen: False"), std::string::npos);
}

TEST(Startup, InstalledProgramShowsTheNoArgumentsMessageInABox) {
    // The last field is the expected outcome: the message appears in a box only if the program
    // counts as installed and the box can be shown.
    const struct {
        const char* name;
        bool installed;
        bool box_can_show;
        bool boxed;
    } cases[] = {
        {"installed", true, true, true},
        {"installed without a display", true, false, false},
        {"development", false, true, false},
    };
    for (const auto& c : cases) {
        ProgramFolder p;
        // Forces the run to count as installed although it starts inside a build tree. The stream
        // closes at the end of the statement, before the program reads the file.
        if (c.installed) std::ofstream(p.bin / "DEBUG.toml") << "[DEBUG]\nforce_frozen = true\n";
        std::vector<std::pair<std::string, std::string>> shown;
        // Stands in for the real box and records each request. Returning false says that it could
        // not be shown, which must send the message to standard error instead.
        const ErrorBox previous = set_error_box([&](const std::string& title, const std::string& message) {
            shown.emplace_back(title, message);
            return c.box_can_show;
        });
        test::CaptureDescriptor capture(2);
        const int status = run_program(p.bin / "korvanell", {}, {});
        const std::string err = capture.finish();
        set_error_box(previous);
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(err, c.boxed ? "" : std::string(NO_ARGUMENTS_MESSAGE) + "\n") << c.name;
        if (c.installed) {
            // The box is tried once even when it cannot be shown; the fallback comes after the
            // attempt, not in place of it.
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(shown[0].first, "Korvanell");
            EXPECT_EQ(shown[0].second, NO_ARGUMENTS_MESSAGE);
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
        }
    }
}

// Each case stops at a different point of the start, from the settings files to the choice of
// command, always with status 1 and without running the command.
TEST(Startup, StopsEarlyWithTheRightMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const ProgramFolder&)> prepare;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"DEBUG.ini",
         {"--extension=throwing_command", "x.svg"},
         [](const ProgramFolder& p) { std::ofstream(p.bin / "DEBUG.ini") << "[DEBUG]\n"; },
         std::string(DEBUG_INI_MESSAGE) + "\n"},
        {"no arguments", {}, nullptr, std::string(NO_ARGUMENTS_MESSAGE) + "\n"},
        {"broken DEBUG.toml",
         {"--extension=throwing_command"},
         [](const ProgramFolder& p) { std::ofstream(p.bin / "DEBUG.toml") << "[DEBUG\n"; },
         "ERROR: cannot read "},
        {"missing log configuration",
         {"--extension=throwing_command"},
         [](const ProgramFolder& p) {
             std::ofstream(p.bin / "DEBUG.toml") << "[LOGGING]\nlog_config_file = \"/nonexistent/log.toml\"\n";
         },
         "ERROR: /nonexistent/log.toml file not found\n"},
        {"unknown debugger",
         {"--extension=throwing_command"},
         [](const ProgramFolder& p) {
             std::ofstream(p.bin / "DEBUG.toml") << "[DEBUG]\ndebug_enable = true\ndebug_type = \"vscode\"\n";
         },
         "ERROR: unknown debugger: 'vscode'\n"},
        {"unknown command", {"--extension=no_such", "x.svg"}, nullptr, "ERROR: unknown command 'no_such'\n"},
        {"no command", {"x.svg"}, nullptr, "ERROR: no command given"},
    };
    const std::vector<CommandEntry> registry = {KORVANELL_COMMAND(ThrowingCommand)};
    for (const auto& c : cases) {
        ProgramFolder p;
        // Cases that need no extra file have an empty function here, and calling that would throw
        // std::bad_function_call.
        if (c.prepare) c.prepare(p);
        // An earlier test may have left arguments in the static member, which would make the last
        // check fail wrongly.
        ThrowingCommand::seen.clear();
        test::CaptureDescriptor capture(2);
        const int status = run_program(p.bin / "korvanell", c.args, registry);
        const std::string err = capture.finish();
        EXPECT_EQ(status, 1) << c.name;
        // Some expected texts are only the beginning, such as "ERROR: cannot read ", so the
        // comparison stops at their length.
        EXPECT_EQ(err.substr(0, c.expected.size()), c.expected) << c.name << ": " << err;
        EXPECT_TRUE(ThrowingCommand::seen.empty()) << c.name;
    }
}
