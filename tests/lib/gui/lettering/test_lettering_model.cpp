// What the lettering window decides without its controls: which fonts the filters let
// through, the scale it picks for a size, the size line, presets and the render into a
// lettering group.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/gui/lettering/lettering_model.h"
#include "lib/lettering/utils.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell::gui::lettering {
namespace {

namespace fs = std::filesystem;
using korvanell::test::FontHome;
using korvanell::test::glyph_document;
using korvanell::test::glyph_layer;

constexpr const char* LINE = "<path style=\"fill:none;stroke:#000000\" d=\"M 0,0 L 10,0 L 10,-20\"/>";

// The folder name comes from the id and the shown name from the JSON, so two fonts can share a
// name in different folders. Without a variant only font.json is written: the font is still
// listed, but it has nothing to draw with.
void write_font(const FontHome& home, const std::string& id, const std::string& description, bool with_variant = true) {
    const fs::path folder = home.dot_fonts() / id;
    home.write(folder / "font.json", description);
    if (with_variant) {
        home.write(folder / "ltr.svg",
                   glyph_document(glyph_layer("a", LINE) + glyph_layer("b", LINE) + glyph_layer("c", LINE)));
    }
}

// The fonts of the test's own folder, in the order the font list gives them (the bundled
// fonts left out).
std::vector<Font> own_fonts(const FontHome& home) {
    std::vector<Font> fonts;
    for (Font& font : get_font_list(false)) {
        if (font.path.parent_path() == home.dot_fonts()) fonts.push_back(std::move(font));
    }
    return fonts;
}

// The result points into the vector, so it holds only while the vector is neither resized nor
// destroyed. An unknown name gives null; several callers dereference the result directly and rely
// on having written that font first.
Font* by_name(std::vector<Font>& fonts, const std::string& name) {
    for (Font& font : fonts) {
        if (font.name() == name) return &font;
    }
    return nullptr;
}

// Scaling limits turn into sizes in mm: Wide covers 10 * 0.5 = 5 up to 10 * 2.0 = 20, while Fixed
// can only be 10. Only Fixed lacks the glyph "c", and only Wide has a keyword, so each filter can
// tell the two apart.
TEST(LetteringFilters, KeepTheFontsThatFitSizeGlyphsAndCategory) {
    FontHome home;
    write_font(home, "wide", R"({"name": "Wide", "size": 10, "min_scale": 0.5, "max_scale": 2.0,
                                 "glyphs": ["a", "b", "c"], "keywords": ["script"]})");
    write_font(home, "fixed", R"({"name": "Fixed", "size": 10, "min_scale": 1.0, "max_scale": 1.0,
                                  "glyphs": ["a", "b"]})");
    std::vector<Font> fonts = own_fonts(home);
    ASSERT_EQ(fonts.size(), 2u);

    struct Case {
        const char* what;
        FontFilter filter;
        std::vector<std::string> kept;
    };
    // The filter's values are size, glyph switch, text and category. A size of 0 means no size
    // filter: those rows keep both fonts although 0 lies outside either range. In "ab c\n" only a,
    // b and c count, so Fixed fails on the c and the blanks cost nothing.
    const std::vector<Case> cases = {
        {"no filter", {}, {"Fixed", "Wide"}},
        {"12 mm is within 5 to 20 mm only", {12, false, "", std::nullopt}, {"Wide"}},
        {"limits pass", {10, false, "", std::nullopt}, {"Fixed", "Wide"}},
        {"20 mm is the upper limit", {20, false, "", std::nullopt}, {"Wide"}},
        {"glyphs of a text with blanks", {0, true, "ab c\n", std::nullopt}, {"Wide"}},
        {"glyph filter with an empty text", {0, true, " \t", std::nullopt}, {"Fixed", "Wide"}},
        {"glyph filter off ignores the text", {0, false, "xyz", std::nullopt}, {"Fixed", "Wide"}},
        {"a category keeps fonts listing it", {0, false, "", "script"}, {"Wide"}},
        {"nothing passes", {0, true, "z", std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        const ListedFonts listed = list_fonts(fonts, c.filter);
        std::vector<std::string> names;
        // The names are compared as a list, so the order counts too: Fixed has to come before
        // Wide.
        for (const auto& [name, font] : listed.by_name) names.push_back(name);
        EXPECT_EQ(names, c.kept) << c.what;
        // Both indexes have the same size only because the names differ here; fonts sharing a name
        // would make by_id the larger one.
        EXPECT_EQ(listed.by_id.size(), c.kept.size()) << c.what;
        EXPECT_EQ(listed.empty(), c.kept.empty()) << c.what;
    }

    Font& wide = *by_name(fonts, "Wide");
    // 12 mm from a 10 mm font is 12 / 10 = 120 percent.
    EXPECT_EQ(scale_for_size(wide, 12), 120);
    EXPECT_EQ(scale_range(wide), std::make_pair(50, 200));
    EXPECT_EQ(scale_range(*by_name(fonts, "Fixed")), std::make_pair(100, 100));
}

TEST(LetteringFilters, ALaterFontOfTheSameNameTakesTheEarliersPlace) {
    FontHome home;
    write_font(home, "first", R"({"name": "Same", "size": 10})");
    write_font(home, "second", R"({"name": "Same", "size": 12})");
    std::vector<Font> fonts = own_fonts(home);
    ASSERT_EQ(fonts.size(), 2u);
    const ListedFonts listed = list_fonts(fonts, {});
    ASSERT_EQ(listed.by_name.size(), 1u);
    // The entry is the address of the caller's own font, so the vector has to outlive the list.
    // Comparing with back() ties the result to list order and not to a folder name. by_id still
    // holds both fonts.
    EXPECT_EQ(listed.by_name.begin()->second, &fonts.back());
    EXPECT_EQ(listed.by_id.size(), 2u);
}

TEST(LetteringFontInfo, SizeLineDescriptionAndDefaultFont) {
    FontHome home;
    write_font(home, "wide", R"({"name": "Wide", "size": 10, "min_scale": 0.5, "max_scale": 2.0,
                                 "description": "Round letters"})");
    // The odd limit exercises rounding: 0.333 shows as 33%, and 7.5 * 0.333 = 2.4975 shows as
    // 2.5mm.
    write_font(home, "thin", R"({"name": "Thin", "size": 7.5, "min_scale": 0.333, "max_scale": 1.0})");
    write_font(home, "empty", R"({"name": "Empty", "size": 10})", false);
    std::vector<Font> fonts = own_fonts(home);
    ASSERT_EQ(fonts.size(), 3u);

    const Font& wide = *by_name(fonts, "Wide");
    EXPECT_EQ(height_text(wide), "10");
    EXPECT_EQ(scale_percent_text(wide), "50% - 200%");
    EXPECT_EQ(scale_mm_text(wide), " (5.0mm - 20.0mm)");
    const Font& thin = *by_name(fonts, "Thin");
    EXPECT_EQ(height_text(thin), "7.5");
    EXPECT_EQ(scale_percent_text(thin), "33% - 100%");
    EXPECT_EQ(scale_mm_text(thin), " (2.5mm - 7.5mm)");

    EXPECT_EQ(description_line(wide).text, "Round letters");
    EXPECT_FALSE(description_line(wide).red);
    const DescriptionLine none = description_line(*by_name(fonts, "Empty"));
    EXPECT_TRUE(none.red);
    EXPECT_EQ(none.text, "This font has no available font variant. Please update or remove the font.");

    EXPECT_EQ(default_font(fonts, "Thin"), by_name(fonts, "Thin"));
    // An unknown name falls back to the first font of the list; only an empty list gives null.
    EXPECT_EQ(default_font(fonts, "Not installed"), &fonts.front());
    std::vector<Font> no_fonts;
    EXPECT_EQ(default_font(no_fonts, "Thin"), nullptr);
}

TEST(LetteringPresets, APresetHoldsNoTextAndKeepsTheTypedOne) {
    const json settings = json::parse(R"({"text": "Hello", "scale": 120, "font": "Wide", "extra": [1]})");
    const json preset = preset_of(settings);
    EXPECT_FALSE(preset.contains("text"));
    // Comparing the dumped text also fixes the key order: scale, font, extra is the order of the
    // input, not the alphabetical one. The unknown key "extra" has to survive as well.
    EXPECT_EQ(preset.dump(), R"({"scale":120,"font":"Wide","extra":[1]})");

    const json stored_with_text = json::parse(R"({"scale": 80, "text": "old"})");
    const json applied = settings_of_preset(stored_with_text, "Typed");
    EXPECT_EQ(applied.dump(), R"({"scale":80,"text":"Typed"})");
    // A stored preset that is no object, here the number 3, counts as empty, so only the typed
    // text is left.
    EXPECT_EQ(settings_of_preset(json(3), "T").dump(), R"({"text":"T"})");
}

TEST(LetteringRender, ReplacesTheGroupsContentAndReportsAFontWithoutVariants) {
    FontHome home;
    write_font(home, "wide", R"({"name": "Wide", "size": 10, "min_scale": 0.5, "max_scale": 2.0})");
    write_font(home, "empty", R"({"name": "Empty"})", false);
    std::vector<Font> fonts = own_fonts(home);
    auto document = host::Document::create();
    host::Node group = document->root().add_child("svg:g");
    // Content from an earlier render, which has to be gone afterwards; the single child checked
    // below is the newly made group.
    group.add_child("svg:path").set_id("old");

    json settings = json::parse(R"({"text": "ab", "scale": 150})");
    // No value means no error. A scale of 150 ends up as the factor 1.5 in the transform and as
    // 150% in the label.
    EXPECT_EQ(render_lettering(by_name(fonts, "Wide"), group, settings), std::nullopt);
    ASSERT_EQ(group.children().size(), 1u);
    host::Node destination = group.first_child();
    EXPECT_EQ(destination.get("transform", ""), "scale(1.5)");
    EXPECT_EQ(destination.label().value_or(""), "Wide scale 150%");
    int glyphs = 0;
    for (const host::Node& node : destination.descendants())
        glyphs += node.get("korvanell:letter-group", "") == "glyph";
    // One glyph group for each letter of "ab"; the loop adds each comparison as 0 or 1.
    EXPECT_EQ(glyphs, 2);

    const std::optional<std::string> error = render_lettering(by_name(fonts, "Empty"), group, settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("has no variants"), std::string::npos) << *error;
    // A failed render also replaces the old content: what stays is one new group, empty and
    // without a scale, so the earlier letters don't linger beside the error.
    ASSERT_EQ(group.children().size(), 1u);
    EXPECT_TRUE(group.first_child().children().empty());
    EXPECT_FALSE(group.first_child().has("transform"));

    // Without a font the group is left alone.
    EXPECT_EQ(render_lettering(nullptr, group, settings), std::nullopt);
    EXPECT_EQ(group.children().size(), 1u);
}

}  // namespace
}  // namespace korvanell::gui::lettering
