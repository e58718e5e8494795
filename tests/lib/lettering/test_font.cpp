/*
 * Covers how a Font is loaded and found: reading the description with its defaults, the messages
 * for files that cannot be read, the order of the search folders, lookup by id and name,
 * recognition of custom fonts, and variants under current and legacy names. Each folder case
 * writes small files below a FontHome and then builds the Font, since the description is read
 * during construction. ids_of condenses a font list into its ids, with custom fonts marked by a
 * star.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/lettering/categories.h"
#include "lib/lettering/font.h"
#include "lib/lettering/utils.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::FontHome;

// A document without any glyph layer. It is enough wherever only the name and place of a variant
// file matter.
constexpr const char* ANY_GLYPHS = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

std::vector<std::string> ids_of(const std::vector<Font>& fonts) {
    std::vector<std::string> ids;
    for (const Font& font : fonts) ids.push_back(font.marked_custom_font_id());
    return ids;
}

// Each value in the full description differs from the default checked further down, so a getter
// that ignored its key would fail here. The byte-order mark in front must not disturb the reading.
TEST(Font, DescriptionKeysReadWithTheirDefaults) {
    FontHome home;
    const fs::path full = home.dot_fonts() / "full";
    home.write(full / "font.json",
               "\xEF\xBB\xBF"
               R"({"name": "Full", "description": "plain", "font_license": "Own",
        "keywords": ["satin", "tiny"], "text_direction": "rtl", "letter_case": "upper", "default_glyph": "?",
        "leading": 90, "kerning_pairs": {"A V": 3.5}, "auto_satin": false, "min_scale": 0.5, "max_scale": 2,
        "size": 12.5, "glyphs": ["a", "b"], "default_variant": "rtl", "horiz_adv_x": {"a": 11},
        "horiz_adv_x_default": 7, "horiz_adv_x_space": 9, "reversible": false, "sortable": true,
        "combine_at_sort_indices": [2, 5], "units_per_em": 1000})");
    const fs::path empty = home.dot_fonts() / "empty";
    home.write(empty / "font.json", "{}");

    const Font f(full);
    EXPECT_EQ(f.id(), "full");
    EXPECT_EQ(f.name(), "Full");
    EXPECT_EQ(f.untranslated_description(), "plain");
    EXPECT_EQ(f.font_license(), "Own");
    EXPECT_EQ(f.keywords(), (std::vector<std::string>{"satin", "tiny"}));
    EXPECT_EQ(f.text_direction(), "rtl");
    EXPECT_EQ(f.letter_case(), "upper");
    EXPECT_EQ(f.default_glyph(), "?");
    EXPECT_EQ(f.leading(), 90);
    EXPECT_EQ(f.kerning_pairs(), (std::map<std::string, double>{{"A V", 3.5}}));
    EXPECT_FALSE(f.auto_satin());
    EXPECT_EQ(f.min_scale(), 0.5);
    EXPECT_EQ(f.max_scale(), 2);
    EXPECT_EQ(f.size(), 12.5);
    EXPECT_EQ(f.available_glyphs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.json_variant(), "rtl");
    EXPECT_EQ(f.horiz_adv_x(), (std::map<std::string, double>{{"a", 11}}));
    EXPECT_EQ(f.horiz_adv_x_default(), 7);
    EXPECT_EQ(f.word_spacing(), 9);
    EXPECT_FALSE(f.reversible());
    EXPECT_TRUE(f.sortable());
    EXPECT_EQ(f.combine_at_sort_indices(), (std::vector<long long>{2, 5}));

    const Font d(empty);
    EXPECT_EQ(d.name(), "");
    EXPECT_EQ(d.description(), "");
    EXPECT_EQ(d.font_license(), "SIL Open Font License v1.1");
    EXPECT_TRUE(d.keywords().empty());
    EXPECT_EQ(d.text_direction(), "ltr");
    EXPECT_EQ(d.default_glyph(), "\uFFFD");
    EXPECT_EQ(d.leading(), 100);
    EXPECT_TRUE(d.auto_satin());
    EXPECT_EQ(d.min_scale(), 1.0);
    EXPECT_EQ(d.max_scale(), 1.0);
    EXPECT_EQ(d.size(), 0);
    EXPECT_EQ(d.json_variant(), "ltr");
    // No value at all, unlike an advance of 0, which would be a real setting.
    EXPECT_EQ(d.horiz_adv_x_default(), std::nullopt);
    EXPECT_EQ(d.word_spacing(), 20);
    EXPECT_TRUE(d.reversible());
    EXPECT_FALSE(d.sortable());
    EXPECT_FALSE(d.license.has_value());
    EXPECT_FALSE(d.preview_image().has_value());
}

TEST(Font, DescriptionFollowsTheLanguageList) {
    FontHome home;
    const fs::path folder = home.dot_fonts() / "f";
    // The first language in the list that has a key wins, whatever the order in the file. An empty
    // translation still counts as present, so "description_de": "" hides the plain text, which is
    // used only when no listed language has a key.
    const struct {
        std::string json;
        std::string expected;
    } cases[] = {
        {R"({"description": "plain", "description_de": "deutsch", "description_fr": "francais"})", "deutsch"},
        {R"({"description": "plain", "description_fr": "francais", "description_C": "c"})", "francais"},
        {R"({"description": "plain", "description_C": "c"})", "c"},
        {R"({"description": "plain", "description_de": ""})", ""},
        {R"({"description": "plain"})", "plain"},
    };
    for (const auto& c : cases) {
        home.write(folder / "font.json", c.json);
        // A new Font is built for each case, as the file has just been rewritten.
        EXPECT_EQ(Font(folder).description({"de", "fr", "C"}), c.expected) << c.json;
    }
}

TEST(Font, ReadFailuresReportTheFileAndLeaveTheDescriptionEmpty) {
    FontHome home;
    const fs::path base = home.dot_fonts();
    home.write(base / "missing" / "ltr.svg", ANY_GLYPHS);
    home.write(base / "corrupt" / "font.json", "{\"name\": ");
    home.write(base / "array" / "font.json", "[1, 2]");
    // A lone E9 byte is Latin-1 and not valid UTF-8, so this counts as a failure to read and not
    // as corrupt JSON.
    home.write(base / "latin1" / "font.json", "{\"name\": \"caf\xE9\"}");
    // Twenty bytes take in the 12-byte stream header and break off inside the data that follows.
    home.write(base / "damaged_xz" / "font.json.xz", test::xz_compress("{\"name\": \"x\"}").substr(0, 20));
    // The blanks pack into a tiny file that unpacks to one byte more than allowed, so the limit
    // has to apply to the unpacked size.
    home.write(base / "bomb" / "font.json.xz", test::xz_compress(std::string(MAX_FONT_JSON_SIZE + 1, ' ')));

    const struct {
        const char* folder;
        const char* file;
        std::string message_start;
    } cases[] = {
        {"missing", "font.json", "JSON file missing. Expected a JSON file at the following location:\n"},
        {"corrupt", "font.json", "Corrupt JSON file ("},
        {"array", "font.json", "Corrupt JSON file ("},
        {"latin1", "font.json", "Failed to read the JSON file ("},
        {"damaged_xz", "font.json.xz", "Failed to read the JSON file ("},
        {"bomb", "font.json.xz", "Failed to read the JSON file ("},
    };
    for (const auto& c : cases) {
        // Has to exist before the Font, whose constructor reports the problem. Being local to the
        // loop, it holds the text of one case only.
        test::Messages messages;
        const Font font(base / c.folder);
        EXPECT_TRUE(font.metadata.empty()) << c.folder;
        EXPECT_EQ(font.name(), "") << c.folder;
        const std::string text = messages.text();
        EXPECT_TRUE(text.starts_with(c.message_start)) << c.folder << ": " << text;
        EXPECT_NE(text.find("\n" + (base / c.folder / c.file).string() + "\n\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Extensions > Korvanell > Font Management > Generate JSON..."), std::string::npos);
    }
    {
        test::Messages quiet;
        // The second argument turns the report off, and the missing file then passes silently.
        const Font font(base / "missing", false);
        EXPECT_EQ(quiet.text(), "");
    }
    test::Messages messages;
    // Building the list skips these unreadable folders without stopping, yet still reports them,
    // as the last check shows for the missing file.
    const std::vector<std::string> ids = ids_of(get_font_list());
    for (const char* left_out : {"missing", "corrupt", "latin1", "damaged_xz", "bomb"}) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), left_out), 0) << left_out;
    }
    EXPECT_NE(messages.text().find((base / "missing" / "font.json").string()), std::string::npos);
}

TEST(Font, PlainDescriptionIsPreferredToTheCompressedOne) {
    FontHome home;
    const fs::path both = home.dot_fonts() / "both";
    home.write(both / "font.json", R"({"name": "Plain"})");
    home.write(both / "font.json.xz", test::xz_compress(R"({"name": "Packed"})"));
    const fs::path packed = home.dot_fonts() / "packed";
    // The mark sits inside the compressed data, so it can only be skipped after unpacking. The
    // licence text below has its own mark, which must not show up in the result either.
    home.write(packed / "font.json.xz", test::xz_compress("\xEF\xBB\xBF{\"name\": \"Packed\"}"));
    home.write(packed / "LICENSE", "\xEF\xBB\xBFOwn licence");
    home.write(packed / "preview.png", "png");
    EXPECT_EQ(Font(both).name(), "Plain");
    const Font font(packed);
    EXPECT_EQ(font.name(), "Packed");
    EXPECT_EQ(font.license, "Own licence");
    EXPECT_EQ(font.preview_image(), packed / "preview.png");
}

TEST(Font, SearchFoldersAreListedInOrderAndLookupsTakeTheFirst) {
    FontHome home;
    const fs::path custom = home.home() / "my fonts";
    home.set_custom_dir(custom);
    // The id "same" exists in three search folders, so both the order of the list and the choice
    // made by a lookup can be seen.
    home.write(home.dot_fonts() / "same" / "font.json", R"({"name": "Same"})");
    home.write(home.dot_fonts() / "b_font" / "font.json", R"({"name": "B"})");
    home.write(home.dot_fonts() / "a_font" / "font.json", R"({"name": "A"})");
    home.write(home.dot_fonts() / ".hidden" / "font.json", R"({"name": "Hidden"})");
    home.write(home.dot_fonts() / "plain_file", "not a font");
    home.write(home.user_fonts() / "same" / "font.json", R"({"name": "Same"})");
    home.write(home.user_fonts() / "nameless" / "font.json", R"({})");
    home.write(custom / "mine" / "font.json", R"({"name": "Mine"})");
    home.write(custom / "same" / "font.json", R"({})");

    const std::vector<std::string> paths = get_font_paths();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_TRUE(paths[0].ends_with("fonts/src")) << paths[0];
    // Paths compare by component and a trailing slash counts as an empty last one, so this folder
    // is expected with its slash and the next two without.
    EXPECT_EQ(fs::path(paths[1]), home.dot_fonts() / "");
    EXPECT_EQ(fs::path(paths[2]), home.user_fonts());
    EXPECT_EQ(fs::path(paths[3]), custom);
    EXPECT_EQ(get_custom_font_cfg_file(), (home.config() / "custom_dirs.json").string());

    const std::vector<Font> fonts = get_font_list();
    std::vector<std::string> ids = ids_of(fonts);
    // The bundled fonts come first; the rest is ours.
    ids.erase(ids.begin(), std::find(ids.begin(), ids.end(), "a_font"));
    // Folders keep the search order and are sorted by name within each. The hidden folder and the
    // plain file are left out, and so is "nameless". The custom "same" has no name either but is
    // listed, its marked name being "*".
    EXPECT_EQ(ids, (std::vector<std::string>{"a_font", "b_font", "same", "same", "mine*", "same*"}));
    EXPECT_EQ(fonts.back().marked_custom_font_name(), "*");

    // An id is found with or without the star. An empty name finds "nameless" although the list
    // leaves it out, and finds it ahead of the custom "same" because the per-user folder is
    // searched earlier.
    const struct {
        std::string key;
        bool by_id;
        std::optional<fs::path> expected;
    } lookups[] = {
        {"same", true, home.dot_fonts() / "same"},
        {"mine", true, custom / "mine"},
        {"mine*", true, custom / "mine"},
        {"Mine*", false, custom / "mine"},
        {"Same", false, home.dot_fonts() / "same"},
        {"", false, home.user_fonts() / "nameless"},
        {"nothing", true, std::nullopt},
    };
    for (const auto& l : lookups) {
        const std::optional<Font> font = l.by_id ? get_font_by_id(l.key) : get_font_by_name(l.key);
        // Compares presence first, so that l.expected may be dereferenced whenever a font was
        // found.
        ASSERT_EQ(font.has_value(), l.expected.has_value()) << l.key;
        if (font) {
            EXPECT_EQ(font->path, *l.expected) << l.key;
        }
    }
}

TEST(Font, CustomFolderSettingIsReadSafely) {
    FontHome home;
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"custom_font_dir": "/x/y"})", "/x/y"},
        {R"(["/x/y"])", ""},
        {R"({"custom_font_dir": 3})", ""},
        {R"({"other": "/x/y"})", ""},
        {"{not json", ""},
        {"{\"custom_font_dir\": \"\xFF\"}", ""},
    };
    // Before the settings file exists the answer is already an empty string. A wrong top-level
    // type, a wrong value type, a missing key, broken JSON and invalid UTF-8 all give the same
    // result instead of an exception.
    EXPECT_EQ(get_custom_font_dir(), "");
    for (const auto& c : cases) {
        home.write(home.config() / "custom_dirs.json", c.text);
        EXPECT_EQ(get_custom_font_dir(), c.expected) << c.text;
    }
}

TEST(Font, CustomFontsAreMatchedByWholePathComponents) {
    FontHome home;
    // As text, "a/f" is a prefix of "a/fonts", so a plain string comparison would take the font x
    // for a custom one.
    const fs::path short_folder = home.home() / "a" / "f";
    home.write(home.home() / "a" / "fonts" / "x" / "font.json", R"({"name": "X"})");
    home.write(short_folder / "y" / "font.json", R"({"name": "Y"})");
    home.set_custom_dir(short_folder);
    EXPECT_FALSE(Font(home.home() / "a" / "fonts" / "x").is_custom_font());
    EXPECT_TRUE(Font(short_folder / "y").is_custom_font());
    // A trailing slash in the setting must not change the outcome.
    home.set_custom_dir(short_folder.string() + "/");
    EXPECT_TRUE(Font(short_folder / "y").is_custom_font());
    EXPECT_EQ(Font(short_folder / "y").marked_custom_font_id(), "y*");
}

TEST(Font, VariantsAreFoundUnderCodesAndLegacyNames) {
    FontHome home;
    const fs::path base = home.dot_fonts();
    // The arrows stand for the codes: right is ltr, left is rtl, down is ttb and up is btt. A
    // variant may be a single file, compressed or not, or a folder holding at least one such file;
    // an "ltr" folder with only a text file does not count. Where the description names a variant
    // that is not there, the default falls back to one that is.
    const struct {
        const char* folder;
        std::vector<std::string> files;
        std::string json_variant;
        std::vector<std::string> variants;
        std::string default_variant;
    } cases[] = {
        {"arrow_default", {"ltr.svg", "rtl.svg"}, "\u2192", {"ltr", "rtl"}, "ltr"},
        {"only_ltr", {"ltr.svg"}, "rtl", {"ltr"}, "ltr"},
        {"down_folder", {"\u2193/a.svg"}, "ltr", {"ttb"}, "ttb"},
        {"legacy_files", {"\u2190.svg", "\u2191.svg.xz"}, "\u2190", {"rtl", "btt"}, "rtl"},
        {"folder_without_svg", {"ltr/readme.txt", "btt/b.svg.xz"}, "ltr", {"btt"}, "btt"},
    };
    for (const auto& c : cases) {
        for (const std::string& file : c.files) home.write(base / c.folder / file, ANY_GLYPHS);
        home.write(base / c.folder / "font.json", "{\"default_variant\": \"" + c.json_variant + "\"}");
        const Font font(base / c.folder);
        EXPECT_EQ(font.has_variants(), c.variants) << c.folder;
        EXPECT_EQ(font.default_variant(), c.default_variant) << c.folder;
    }
    // The arrow stored in the description is translated to its code before it is returned.
    EXPECT_EQ(Font(base / "arrow_default").json_default_variant(), "ltr");

    home.write(base / "none" / "font.json", R"({"name": "Empty Font"})");
    Font none(base / "none");
    // Caught by hand and not with EXPECT_THROW, because the message is checked too. ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        none.default_variant();
        ADD_FAILURE() << "a font without variants has no default variant";
    } catch (const FontError& e) {
        EXPECT_STREQ(e.what(), "The font 'Empty Font' has no variants.");
    }
    EXPECT_THROW(none.has_variants(), KorvanellException);
}

TEST(Font, CategoriesKeepTheirOrder) {
    const std::vector<FontCategory>& categories = FONT_CATEGORIES();
    // The exact count guards the indexed reads, and together with the first, eighth and last
    // entries it reveals a category that was added, removed or moved across those places.
    ASSERT_EQ(categories.size(), 20u);
    EXPECT_EQ(categories.front().to_string(), "FontCategory(applique, Applique)");
    EXPECT_EQ(categories[7].to_string(), "FontCategory(ripple, Ripple Stitch)");
    EXPECT_EQ(categories.back().to_string(), "FontCategory(latin, Script: latin)");
}

}  // namespace
}  // namespace korvanell
