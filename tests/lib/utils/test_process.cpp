// Child processes: working folder and discarded output.

#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "lib/utils/process.h"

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

}  // namespace
}  // namespace korvanell
