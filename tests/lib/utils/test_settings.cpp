/*
 * Checks that GlobalSettings lays the values stored in a JSON file over an ordered list of
 * defaults, and that set writes the result back to that file. The fixture gives each test its own
 * folder; a test that needs stored content writes it before constructing the settings, and
 * compares the raw bytes afterwards where the text form matters.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "lib/utils/settings.h"

namespace fs = std::filesystem;
using korvanell::GlobalSettings;
using json = nlohmann::ordered_json;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique, so tests can run in parallel.
        // Just the folder is created, so a test that never calls write starts without a settings
        // file.
        dir = fs::temp_directory_path() / ("korvanell_settings_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string read() {
        // Binary mode leaves line ends untouched, which the check for a missing final newline
        // relies on. A file that cannot be opened reads as an empty string.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir, file;
};

TEST_F(SettingsTest, WithoutFileHoldsTheDefaultsInOrder) {
    GlobalSettings s(file);
    EXPECT_EQ(s.size(), 54u);
    EXPECT_EQ(s.get("cache_size"), 100);
    const auto keys = s.keys();
    EXPECT_EQ(keys.front(), "default_min_stitch_len_mm");
    EXPECT_EQ(keys[3], "cache_size");
    EXPECT_EQ(keys.back(), "cross_bitmap_remove_background");
    EXPECT_TRUE(s.get("default_min_stitch_len_mm").is_number_float());
    EXPECT_TRUE(s.get("default_collapse_len_mm").is_number_integer());
    EXPECT_THROW(s.get("no_such_setting"), std::out_of_range);
}

TEST_F(SettingsTest, StoredValuesReplaceDefaultsInPlaceAndUnknownKeysFollow) {
    // An overridden key keeps its default position, here index 3, while an unknown one is added at
    // the end: 54 defaults and foo make 55.
    write(R"({"foo": 1, "cache_size": 0})");
    GlobalSettings s(file);
    EXPECT_EQ(s.get("cache_size"), 0);
    EXPECT_EQ(s.keys()[3], "cache_size");
    EXPECT_EQ(s.keys().back(), "foo");
    EXPECT_EQ(s.size(), 55u);
}

TEST_F(SettingsTest, UnreadableFilesLeaveTheDefaults) {
    // Valid JSON that is not an object is ignored just like broken or empty text, without an
    // exception.
    for (const char* text : {"{not json", "[1, 2]", "42", ""}) {
        write(text);
        GlobalSettings s(file);
        EXPECT_EQ(s.size(), 54u) << text;
        EXPECT_EQ(s.get("cache_size"), 100) << text;
    }
}

TEST_F(SettingsTest, AssignmentRewritesTheWholeFileAtomically) {
    GlobalSettings s(file);
    s.set("simulator_speed", 20);
    const std::string text = read();
    // rfind with position 0 can match only at the start, so this tests the beginning of the file.
    EXPECT_EQ(text.rfind(R"({"default_min_stitch_len_mm": 0.1, "default_collapse_len_mm": 3, )", 0), 0u) << text;
    EXPECT_NE(text.find(R"("simulator_speed": 20)"), std::string::npos);
    EXPECT_NE(text.find(R"("cross_assist_grid_color": [0, 153, 229])"), std::string::npos);
    EXPECT_NE(text.find(R"("cross_bitmap_background_color": [0, 0, 0])"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    // Only the settings file is left behind; a reload sees the change.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(GlobalSettings(file).get("simulator_speed"), 20);
}

TEST_F(SettingsTest, TextOutsideAsciiIsEscaped) {
    GlobalSettings s(file);
    s.set("last_font", "Schrift \xC3\xBC");
    // The two bytes are UTF-8 for U+00FC; in the raw string the backslash is literal, so six ASCII
    // characters are searched for.
    EXPECT_NE(read().find(R"("last_font": "Schrift \u00fc")"), std::string::npos);
}

TEST_F(SettingsTest, MissingFolderKeepsChangesInMemoryOnly) {
    GlobalSettings s(dir / "missing" / "settings.json");
    // set neither throws nor creates the folder when the file cannot be written.
    EXPECT_NO_THROW(s.set("cache_size", 5));
    EXPECT_EQ(s.get("cache_size"), 5);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(SettingsTest, DeletionDoesNotRewriteTheFile) {
    GlobalSettings s(file);
    s.set("foo", 1);
    const std::string before = read();
    s.erase("foo");
    EXPECT_FALSE(s.contains("foo"));
    EXPECT_EQ(read(), before);
}

}  // namespace
