#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/extensions/utils/inkscape_command.h"
#include "tests/lib/support.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

// A stand-in for Inkscape: prints its arguments and environment; "--shell" answers a
// prompt session read from standard input; "--fail" ends with status 3; "--noisy" fills
// the error pipe before reading any input; "--hang" starts a helper that writes its process
// id into the file HANG_PID_FILE names, and then waits for ever.
const fs::path& fake_inkscape() {
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / ("korvanell_fake_inkscape_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path script = dir / "fake-inkscape";
        std::ofstream(script) << R"(#!/bin/sh
shell=0
for a in "$@"; do
  case "$a" in
    --fail) echo "it broke" >&2; exit 3 ;;
    --noisy) head -c 1000000 /dev/zero | tr '\0' e >&2 ;;
    --shell) shell=1 ;;
    --hang) sleep 600 & echo $! > "$HANG_PID_FILE"; wait; exit 0 ;;
  esac
done
if [ $shell = 1 ]; then
  input=$(cat)
  printf 'Inkscape interactive shell mode\n> read %s chars\nresult line\n> ' "${#input}"
  exit 0
fi
for a in "$@"; do echo "[$a]"; done
echo "SELF_CALL=$SELF_CALL"
echo "LD_LIBRARY_PATH=${LD_LIBRARY_PATH-unset}"
echo "OMP_WAIT_POLICY=${OMP_WAIT_POLICY-unset}"
)";
        fs::permissions(script, fs::perms(0755));
        ::setenv("INKSCAPE_COMMAND", script.c_str(), 1);
        return script;
    }();
    return path;
}

// The executable name is fixed on first use, so the stand-in is put in place before that.
const bool fake_ready = !fake_inkscape().empty();

}  // namespace

TEST(InkscapeCommand, NamedArgumentsBecomeOptions) {
    struct Case {
        std::string name;
        ArgValue value;
        bool oldie;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"d", true, false, "-d"},
        {"d", false, false, std::nullopt},
        {"export_dpi", 300, false, "--export-dpi=300"},
        {" query_id ", "path1", false, "--query-id=path1"},
        {"export_dpi", 300, true, "-export-dpi=300"},
        {"opacity", 0.5, false, "--opacity=0.5"},
        {"export_overwrite", true, false, "--export-overwrite"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_arg(c.name, c.value, c.oldie), c.expected) << c.name;
}

TEST(InkscapeCommand, NamedEntriesComeFirstAndListsRepeat) {
    const auto args = to_args("inkscape", {"file.svg", "-X", std::nullopt, "-Y"},
                              {{"query_id", "t1"}, {"actions", std::vector<ArgValue>{"a", false, "b"}}, {"x", false}});
    EXPECT_EQ(args, (std::vector<std::string>{"inkscape", "--query-id=t1", "--actions=a", "--actions=b", "file.svg",
                                              "-X", "-Y"}));
}

TEST(InkscapeCommand, WhichFindsPrograms) {
    ASSERT_TRUE(fake_ready);
    EXPECT_EQ(which(fake_inkscape().string()), fake_inkscape().string());
    EXPECT_FALSE(which("sh").empty());
    try {
        which("no-such-program-here");
        FAIL();
    } catch (const CommandNotFound& e) {
        EXPECT_STREQ(e.what(), "Can not find the command: 'no-such-program-here'");
    }
}

TEST(InkscapeCommand, RunsTheConfiguredExecutableWithoutAShell) {
    ASSERT_EQ(inkscape_executable_name(), fake_inkscape().string());
    ::unsetenv("SELF_CALL");
    ::setenv("LD_LIBRARY_PATH", "/inherited", 1);
    ::unsetenv("LD_LIBRARY_PATH_ORIG");
    // Inkscape's filter threads must not spin, whatever this process was given.
    ::setenv("OMP_WAIT_POLICY", "ACTIVE", 1);
    const std::string out = inkscape("my file;rm -rf x.svg", {"-X"}, {{"query_id", "a'b"}});
    EXPECT_EQ(out,
              "[--query-id=a'b]\n[my file;rm -rf x.svg]\n[-X]\nSELF_CALL=true\nLD_LIBRARY_PATH=unset\n"
              "OMP_WAIT_POLICY=PASSIVE\n");
    ::unsetenv("OMP_WAIT_POLICY");
    ASSERT_NE(std::getenv("SELF_CALL"), nullptr);
    EXPECT_STREQ(std::getenv("SELF_CALL"), "true");

    ::setenv("LD_LIBRARY_PATH_ORIG", "/original", 1);
    EXPECT_NE(inkscape("f.svg").find("LD_LIBRARY_PATH=/original\n"), std::string::npos);
    ::unsetenv("LD_LIBRARY_PATH_ORIG");
    ::unsetenv("LD_LIBRARY_PATH");
}

TEST(InkscapeCommand, LongActionListsGoThroughTheShell) {
    const std::string at_limit(7000, 'a');
    const std::string out = inkscape("f.svg", {}, {{"actions", at_limit}});
    EXPECT_NE(out.find("[--actions=" + at_limit + "]"), std::string::npos);

    const std::string over(7001, 'a');
    EXPECT_EQ(inkscape("f.svg", {}, {{"actions", over}}), "result line");
}

TEST(InkscapeCommand, FailedRunsCarryStatusAndOutput) {
    try {
        inkscape("f.svg", {"--fail"});
        FAIL();
    } catch (const ProgramRunError& e) {
        EXPECT_EQ(e.returncode, 3);
        EXPECT_EQ(e.stderr_text, "it broke\n");
        EXPECT_EQ(e.args.back(), "--fail");
    }
}

TEST(InkscapeCommand, ARunThatDoesNotEndIsStoppedWithAPlainMessage) {
    const fs::path pid_file = fake_inkscape().parent_path() / "hang.pid";
    fs::remove(pid_file);
    ::setenv("HANG_PID_FILE", pid_file.c_str(), 1);
    ::setenv("KORVANELL_INKSCAPE_TIMEOUT", "1", 1);
    EXPECT_EQ(inkscape_timeout(), std::chrono::seconds(1));
    test::Messages messages;
    EXPECT_EQ(test::exit_status([] { inkscape("f.svg", {"--hang"}); }), 1);
    EXPECT_EQ(messages.text(),
              "Inkscape did not finish within 1 seconds and was stopped. Please try again with a lower resolution or "
              "a smaller part of the design.\n");
    ::unsetenv("KORVANELL_INKSCAPE_TIMEOUT");
    ::unsetenv("HANG_PID_FILE");

    // What the run started went with it.
    pid_t helper = 0;
    std::ifstream(pid_file) >> helper;
    // (A stand-in too slow to start its helper in time has nothing left behind to look at.)
    if (helper > 0) {
        EXPECT_TRUE(test::process_ends(helper));
    }

    // A value out of range is the default.
    for (const char* bad : {"0", "-5", "soon", "1e9"}) {
        ::setenv("KORVANELL_INKSCAPE_TIMEOUT", bad, 1);
        EXPECT_EQ(inkscape_timeout(), DEFAULT_INKSCAPE_TIMEOUT) << bad;
    }
    ::unsetenv("KORVANELL_INKSCAPE_TIMEOUT");
}

TEST(InkscapeCommand, BothPipesAreDrainedWhileInputIsWritten) {
    // The child fills its error pipe before it reads a large input.
    const std::string big(500000, 'b');
    EXPECT_EQ(inkscape("f.svg", {"--noisy"}, {{"actions", big}}), "result line");
}

TEST(InkscapeCommand, ShellOutputCleaning) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no prompt at all\n", "no prompt at all\n"},
        {"banner\n> first\nsecond\n> rest\n> more", "second"},
        {"banner\n> no line end", ""},
        {"banner\n> one\n", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_shell_output(in), out) << in;
}
