// Child processes: working folder, discarded output and a time limit.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "lib/utils/process.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

TEST(Process, TheChildRunsInTheFolderGivenAndItsOutputCanBeDiscarded) {
    const fs::path folder = fs::canonical(fs::temp_directory_path());
    const std::vector<std::string> args = {"/bin/sh", "-c", "pwd -P; echo err >&2; head -c 3000000 /dev/zero; exit 4"};
    ProcessOptions options;
    options.working_directory = folder.string();
    const ProcessResult kept = run_process(args, options);
    EXPECT_EQ(kept.status, 4);
    EXPECT_EQ(kept.stdout_bytes.substr(0, kept.stdout_bytes.find('\n')), folder.string());
    EXPECT_EQ(kept.stderr_bytes, "err\n");

    options.discard_output = true;
    const ProcessResult discarded = run_process(args, options);
    EXPECT_EQ(discarded.status, 4);
    EXPECT_EQ(discarded.stdout_bytes, "");
    EXPECT_EQ(discarded.stderr_bytes, "");

    options.working_directory = (folder / "no such folder here").string();
    EXPECT_THROW(run_process(args, options), std::system_error);
}

TEST(Process, AChildThatOutlivesItsTimeIsKilledWithWhatItStarted) {
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    // Within its time, a child runs as ever.
    EXPECT_EQ(run_process({"/bin/sh", "-c", "echo done; exit 2"}, options).stdout_bytes, "done\n");

    options.timeout = std::chrono::seconds(2);
    const fs::path pid_file = fs::temp_directory_path() / ("korvanell_timeout_" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"writing nothing", "sleep 600 & echo $! > " + pid_file.string() + "; wait"},
        // Its output closed, only the wait for its end is left.
        {"with its output closed", "sleep 600 & echo $! > " + pid_file.string() + "; exec >&- 2>&-; wait"},
    };
    for (const Case& c : cases) {
        const std::string& script = c.script;
        EXPECT_THROW(run_process({"/bin/sh", "-c", script}, options), ProcessTimedOut) << c.name;
        pid_t helper = 0;
        std::ifstream(pid_file) >> helper;
        fs::remove(pid_file);
        // (A shell too slow to start its helper in time has nothing left behind to look at.)
        if (helper > 0) {
            EXPECT_TRUE(test::process_ends(helper)) << c.name;
        }
    }
}

}  // namespace
}  // namespace korvanell
