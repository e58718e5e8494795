#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "lib/utils/cache.h"
#include "lib/utils/settings.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

// The process's cache comes from the per-user folder and the global settings, which are read
// once per process: the checks run in a process of their own (the test program started again
// for this test alone), whatever other tests have read before in this one. Whether they all
// held is its exit status.
int check_process_cache() {
    const fs::path home = fs::temp_directory_path() / ("korvanell-process-cache-" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path user = home / ".config" / "korvanell";
    fs::create_directories(user / "cache" / "stitch_plan");
    std::ofstream(user / "settings.json") << R"({"cache_size": 0})";
    std::ofstream(user / "cache" / "stitch_plan" / "cache.db", std::ios::binary) << std::string(3000, '\x01');
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(global_settings().file(), user / "settings.json");

    EXPECT_TRUE(is_cache_disabled());
    EXPECT_EQ(cache_size_limit(), 0);
    ::testing::internal::CaptureStderr();
    StitchPlanCache& cache = get_stitch_plan_cache();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(&cache, &get_stitch_plan_cache());
    EXPECT_EQ(cache.folder(), user / "cache" / "stitch_plan");
    EXPECT_TRUE(cache.check().empty());
    cache.set("k", "v");
    EXPECT_FALSE(cache.get("k"));

    global_settings().set("cache_size", 1);
    EXPECT_FALSE(is_cache_disabled());
    EXPECT_EQ(cache_size_limit(), 1024 * 1024);
    fs::remove_all(home);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(ProcessStitchCache, SizeZeroDisablesAndGarbageDatabaseIsReplacedQuietly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check_process_cache()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvanell
