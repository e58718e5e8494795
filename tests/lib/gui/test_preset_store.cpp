// The preset file without any window.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/gui/preset_store.h"

namespace korvanell::gui {
namespace {

namespace fs = std::filesystem;
using json = PresetStore::json;

// Gives each test a folder of its own, named after the process and the test, so that runs side by
// side do not meet. The path of the preset file is set but the file is not created: a test starts
// with no presets file unless it writes one.
class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("korvanell-presets-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended early may have left under the same name; a missing folder
        // is no error here.
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "presets.json";
    }
    void TearDown() override {
        // A test may end while the folder is still read-only, and its entries could not be removed
        // then.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    // Reads the file byte for byte. A file that cannot be opened gives an empty text, just like an
    // empty file.
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the store reads it.
    void put(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }

    fs::path folder;
    fs::path file;
};

TEST_F(PresetStoreTest, WritesOneLineInStoringOrderAndListsVisibleNamesByCharacterCode) {
    const PresetStore store(file);
    store.store("alpha", json{{"angle", 45}, {"spacing", 0.25}});
    store.store("Zeta", json{{"name", "Ä"}});
    store.store("__LAST__", json{{"angle", 0}});
    // Storing a name again keeps its place.
    store.store("alpha", json{{"angle", 30}, {"spacing", 0.25}});
    EXPECT_EQ(contents(file),
              "{\"alpha\": {\"angle\": 30, \"spacing\": 0.25}, \"Zeta\": {\"name\": \"\\u00c4\"}, "
              "\"__LAST__\": {\"angle\": 0}}");
    // Capitals sort before small letters by character code (Z is 90, a is 97). The hidden name is
    // left out of the list, yet find still returns it.
    EXPECT_EQ(store.listed_names(), (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(store.find("alpha"), (json{{"angle", 30}, {"spacing", 0.25}}));
    EXPECT_EQ(store.find("__LAST__"), (json{{"angle", 0}}));

    store.remove("alpha");
    EXPECT_EQ(store.listed_names(), std::vector<std::string>{"Zeta"});
    EXPECT_FALSE(store.find("alpha"));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PresetStoreTest, AFileThatHoldsNoObjectReadsAsNoPresetsAndIsReplacedOnTheNextStore) {
    // Covers valid JSON that is not an object, text that does not parse, an empty file, an object
    // cut off in the middle and bytes that are not UTF-8.
    for (const char* text : {"[1]", "nope", "\"text\"", "7", "", "{\"a\": 1", "\xff\xfe"}) {
        SCOPED_TRACE(text);
        put(text);
        const PresetStore store(file);
        EXPECT_EQ(store.read(), json::object());
        EXPECT_TRUE(store.listed_names().empty());
        store.store("b", json{{"x", 1}});
        EXPECT_EQ(contents(file), "{\"b\": {\"x\": 1}}");
    }
    // A missing file reads the same way as a broken one.
    fs::remove(file);
    EXPECT_EQ(PresetStore(file).read(), json::object());
}

TEST_F(PresetStoreTest, EmptyPresetsCountAsNotFound) {
    const PresetStore store(file);
    for (const json& empty :
         {json::object(), json::array(), json(""), json(0), json(0.0), json(false), json(nullptr)}) {
        SCOPED_TRACE(empty.dump());
        store.store("empty", empty);
        // The two lookups differ on purpose of the check: contains asks whether the name is
        // stored, while find also wants a value that is not empty.
        EXPECT_TRUE(store.contains("empty"));
        EXPECT_FALSE(store.find("empty"));
    }
    // The near misses of the list above: a container with one element is not empty even if that
    // element is 0, a blank is a character, and -1 and 0.5 are not zero.
    for (const json& kept : {json{{"a", 0}}, json::array({0}), json(" "), json(-1), json(0.5), json(true)}) {
        SCOPED_TRACE(kept.dump());
        store.store("kept", kept);
        EXPECT_EQ(store.find("kept"), kept);
    }
}

TEST(PresetStore, HiddenNamesAreTwoUnderscoresATextOfOneLineAndTwoUnderscores) {
    struct Case {
        const char* name;
        bool hidden;
    };
    // "____" is the shortest hidden name, with nothing between the pairs. "___" fails because the
    // two pairs may not share an underscore, and a line break in the middle or a blank in front
    // also makes a name visible.
    for (const Case& c :
         {Case{"__LAST__", true}, Case{"____", true}, Case{"__ x __", true}, Case{"___", false}, Case{"__LAST_", false},
          Case{"_LAST__", false}, Case{" __LAST__", false}, Case{"__a\nb__", false}, Case{"LAST", false}}) {
        EXPECT_EQ(PresetStore::is_hidden(c.name), c.hidden) << c.name;
    }
}

TEST_F(PresetStoreTest, AFailedWriteLeavesTheOldFileWhole) {
    const PresetStore store(file);
    store.store("old", json{{"a", 1}});
    const std::string before = contents(file);

    // Text that cannot be written as JSON fails before the file is touched.
    EXPECT_THROW(store.store("new", json{{"text", std::string("\xff")}}), std::exception);
    EXPECT_EQ(contents(file), before);

    // A folder that refuses new files (for a user that permissions bind).
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // A user whom permissions do not bind, such as root, can create the probe anyway; the check
    // below is then left out, as the store would succeed too.
    const bool refused = !std::ofstream(folder / "probe");
    if (refused) {
        EXPECT_THROW(store.store("new", json{{"a", 2}}), std::runtime_error);
        EXPECT_EQ(contents(file), before);
    }
    fs::permissions(folder, fs::perms::owner_all);
    // The probe exists only where the folder did not refuse it, and it would spoil the count of
    // files at the end.
    fs::remove(folder / "probe");

    // A disk that fills up in the middle of the write (for every user).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // turns into a write error that the store can report.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. 64 bytes hold the old
    // one-entry file, but not the new text with its 200 letters.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(store.store("new", json{{"long", std::string(200, 'x')}}), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(contents(file), before);
    // Just the presets file remains, so the broken-off write has cleaned up its partial file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace korvanell::gui
