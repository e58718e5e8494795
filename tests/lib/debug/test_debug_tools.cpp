/*
 * Checks the helpers behind debugging and profiling: nested lookup in TOML tables, reading TOML
 * files, choosing a debugger and a profiler, shell quoting, and writing a bash script that replays
 * a run. Three tests make a temp directory whose name ends in the process id and remove it at the
 * end. Environment variables belong to the whole process, so the tests that set them unset them
 * again. The replay test goes furthest: it writes the script, runs it with bash and compares what
 * a fake program printed.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/debug/utils.h"
#include "lib/utils/process.h"
#include "tests/lib/support.h"

namespace fs = std::filesystem;
using namespace korvanell;

TEST(DebugTools, SafeGetFollowsNestedKeys) {
    auto config = toml::parse("[DEBUG]\ndebug_type = \"file\"\n[PROFILE]\nprofile_enable = true\n");
    EXPECT_EQ(safe_get(config, {"DEBUG", "debug_type"}, std::string("none")), "file");
    EXPECT_EQ(safe_get(config, {"DEBUG", "missing"}, std::string("none")), "none");
    // The very first key is absent, so the other two have no table to be looked up in; the default
    // must still come back.
    EXPECT_EQ(safe_get(config, {"NOPE", "x", "y"}, 3), 3);
}

TEST(DebugTools, TomlFilesReadOrFailClearly) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_toml_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Nothing has been written yet: a missing file reads as an empty table, while the malformed
    // one below has to throw.
    EXPECT_TRUE(read_toml_file(dir / "DEBUG.toml").empty());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // it is read back.
    std::ofstream(dir / "good.toml") << "[DEBUG]\nforce_frozen = true\n";
    EXPECT_EQ(read_toml_file(dir / "good.toml")["DEBUG"]["force_frozen"].value_or(false), true);
    std::ofstream(dir / "bad.toml") << "[DEBUG\nx = \n";
    try {
        read_toml_file(dir / "bad.toml");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bad.toml"), std::string::npos);
    }
    fs::remove_all(dir);
}

TEST(DebugTools, DebuggerAndProfilerChoice) {
    ::unsetenv("KORVANELL_DEBUG_ENABLE");
    ::unsetenv("KORVANELL_PROFILE_ENABLE");
    auto config = toml::parse("[DEBUG]\ndebug_type = \"file\"\n[PROFILE]\nprofiler_type = \"time\"\n");
    // The config names a type, yet the answer stays "none" until the environment variable holds an
    // accepting value: "Y" and "True" do, "no" does not.
    EXPECT_EQ(resolve_debug_type(config), "none");
    EXPECT_EQ(resolve_profiler_type(config), "none");
    ::setenv("KORVANELL_DEBUG_ENABLE", "Y", 1);
    ::setenv("KORVANELL_PROFILE_ENABLE", "True", 1);
    EXPECT_EQ(resolve_debug_type(config), "file");
    EXPECT_EQ(resolve_profiler_type(config), "time");
    ::setenv("KORVANELL_DEBUG_ENABLE", "no", 1);
    EXPECT_EQ(resolve_debug_type(config), "none");
    ::unsetenv("KORVANELL_DEBUG_ENABLE");
    ::unsetenv("KORVANELL_PROFILE_ENABLE");

    EXPECT_NO_THROW(init_debugger("none", config));
    EXPECT_NO_THROW(init_debugger("file", config));
    try {
        init_debugger("vscode", config);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unknown debugger: 'vscode'");
    }
    EXPECT_THROW(profile("cprofile", fs::temp_directory_path(), config, [] {}), std::runtime_error);
    bool ran = false;
    profile("time", fs::temp_directory_path(), config, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DebugTools, ShellQuoting) {
    // A single quote cannot stand inside single quotes in a shell, so it's is built from three
    // joined pieces: 'it', then "'", then 's'. The empty word must give '' or the argument would
    // vanish from the command.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "'plain'"}, {"a b", "'a b'"}, {"it's", "'it'\"'\"'s'"}, {"$(rm -rf /)", "'$(rm -rf /)'"}, {"", "''"},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(shell_quote(word), quoted);
}

TEST(DebugTools, OfflineScriptReplaysTheCommandWithQuotedValues) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_script_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path input = dir / "in put's.svg";
    std::ofstream(input) << "<svg/>";
    const fs::path fake_program = dir / "fake";
    // Each argument is printed in brackets on its own line, so a lost quote shows: "--id=a b"
    // would come out as [--id=a] and [b].
    std::ofstream(fake_program)
        << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\necho \"doc=[$DOCUMENT_PATH]\"\n";
    fs::permissions(fake_program, fs::perms(0755));
    // A value that would run a command if it were written unquoted, or broke out of a comment.
    ::setenv("DOCUMENT_PATH", "x'; touch INJECTED; '\n$(touch INJECTED2)", 1);
    ::setenv("SELF_CALL", "true\ntouch INJECTED3", 1);
    auto config = toml::parse("[DEBUG]\nbash_file_base = \"replay\"\n");
    write_offline_debug_script(dir, config, fake_program, {"--id=a b", input.string()});
    ::unsetenv("DOCUMENT_PATH");
    ::unsetenv("SELF_CALL");

    const fs::path script = dir / "replay.sh";
    ASSERT_TRUE(fs::exists(script));
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(test::read_file(dir / "replay.svg"), "<svg/>");
    EXPECT_EQ(test::read_file(script).rfind("#!/usr/bin/env bash\n", 0), 0u);

    // With bash -c, the word after the command text becomes $0, so the directory arrives as $1.
    // DOCUMENT_PATH is already unset here, so the doc= line shows the value stored in the script.
    const auto result = run_process({"/bin/bash", "-c", "cd \"$1\" && ./replay.sh", "bash", dir.string()});
    EXPECT_EQ(result.status, 0) << result.stderr_bytes;
    // The document argument comes back as the copy beside the script, not as the original path.
    EXPECT_EQ(result.stdout_bytes,
              "[--id=a b]\n[" + (dir / "replay.svg").string() + "]\ndoc=[x'; touch INJECTED; '\n$(touch INJECTED2)]\n");
    EXPECT_FALSE(fs::exists(dir / "INJECTED"));
    EXPECT_FALSE(fs::exists(dir / "INJECTED2"));
    EXPECT_FALSE(fs::exists(dir / "INJECTED3"));

    const auto bad_option = run_process({"/bin/bash", (dir / "replay.sh").string(), "-x"});
    EXPECT_EQ(bad_option.status, 1);
    fs::remove_all(dir);
}

TEST(DebugTools, OfflineScriptNeedsExactlyOneDocument) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_script2_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Two documents, then none: in both cases the call returns without throwing and leaves no
    // script.
    write_offline_debug_script(dir, {}, "/bin/true", {"a.svg", "b.svg"});
    write_offline_debug_script(dir, {}, "/bin/true", {"--only-options"});
    EXPECT_FALSE(fs::exists(dir / "debug_korvanell.sh"));
    fs::remove_all(dir);
}
