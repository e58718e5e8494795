/*
 * Checks how the program finds its data folders: once through the location of the running test
 * binary itself, then through locate_program on folder layouts built under the system's temporary
 * directory. The user-folder tests point HOME at such a throwaway folder and put the old value
 * back if there was one, because the environment is shared by the whole process.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/utils/paths.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

struct TempDir {
    fs::path path;
    // The process id keeps parallel runs apart, and the name keeps the tests of one run apart. A
    // folder left behind under the same name is cleared first, so a test begins with an empty one.
    explicit TempDir(const std::string& name) {
        path = fs::temp_directory_path() / ("korvanell_paths_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(Paths, ThisTestRunsFromTheBuildTreeOfTheSource) {
    const auto& loc = program_location();
    EXPECT_TRUE(loc.development);
    EXPECT_TRUE(fs::exists(loc.source_root / "korvanell" / "main.cpp"));
    EXPECT_EQ(get_bundled_dir(), loc.source_root / "resources");
    EXPECT_EQ(get_resource_dir("locales"), loc.source_root / "resources" / "locales");
}

TEST(Paths, DevelopmentRunFindsEveryShippedItemWhereTheCodeLooks) {
    // What the source tree ships of the installation folder and of the resource folder.
    for (const char* name : {"symbols/korvanell.svg", "symbols/marker.svg", "palettes", "tiles",
                             "dbus/select_elements.py", "VERSION", "LICENSE", "addons/symbols/korvanell.svg"})
        EXPECT_TRUE(fs::exists(get_bundled_dir(name))) << name;
    EXPECT_TRUE(fs::exists(get_resource_dir("locales") / "de" / "LC_MESSAGES" / "korvanell.mo"));
}

TEST(Paths, InstalledProgramFindsItsDataAboveAndBesideItsFolder) {
    TempDir t("layout");
    fs::create_directories(t.path / "bin");
    // With no CMakeCache.txt above bin, the layout counts as installed: bundled data belongs to
    // the parent of bin, resources to bin itself. The expected paths are made canonical because
    // the temporary directory may be reached through a symbolic link.
    const auto loc = locate_program(t.path / "bin");
    EXPECT_EQ(bundled_dir_of(loc), fs::canonical(t.path));
    EXPECT_EQ(resource_dir_of(loc), fs::canonical(t.path / "bin"));
}

TEST(Paths, ProgramOutsideABuildTreeIsInstalled) {
    TempDir t("installed");
    fs::create_directories(t.path / "bin");
    const auto loc = locate_program(t.path / "bin");
    EXPECT_FALSE(loc.development);
    EXPECT_TRUE(loc.source_root.empty());
}

TEST(Paths, BuildTreeElsewhereFindsTheSourceThroughItsCache) {
    TempDir t("build");
    fs::create_directories(t.path / "bin");
    // The temporary stream closes at the end of this statement, so the cache is completely on disk
    // before locate_program looks for it one level above bin.
    std::ofstream(t.path / "CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=" << KORVANELL_SOURCE_DIR << "\n";
    const auto loc = locate_program(t.path / "bin");
    EXPECT_TRUE(loc.development);
    EXPECT_EQ(loc.source_root, fs::canonical(KORVANELL_SOURCE_DIR));
}

TEST(Paths, UserFolderFollowsTheEnvironmentAndIsCreatedOnDemand) {
    TempDir t("home");
    const char* old_home = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    const std::string saved_home = old_home ? old_home : "";
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", t.path.c_str(), 1);
    EXPECT_EQ(get_user_dir("settings.json", false), t.path / ".config" / "korvanell" / "settings.json");
    EXPECT_FALSE(fs::exists(t.path / ".config"));
    // Without the false argument the korvanell folder is created, but the named item inside it is
    // not.
    EXPECT_EQ(get_user_dir("cache"), t.path / ".config" / "korvanell" / "cache");
    EXPECT_TRUE(fs::is_directory(t.path / ".config" / "korvanell"));
    EXPECT_FALSE(fs::exists(t.path / ".config" / "korvanell" / "cache"));
    // Only HOME decides, so a test's HOME keeps it away from the user's real settings.
    ::setenv("XDG_CONFIG_HOME", (t.path / "xdg").c_str(), 1);
    EXPECT_EQ(get_user_dir({}, false), t.path / ".config" / "korvanell");
    ::unsetenv("XDG_CONFIG_HOME");
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(Paths, InkscapeConfigurationFolderOfADevelopmentRun) {
    TempDir t("inkscape");
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", t.path.c_str(), 1);
    EXPECT_EQ(guess_inkscape_config_path(), t.path / ".config" / "inkscape");
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}
