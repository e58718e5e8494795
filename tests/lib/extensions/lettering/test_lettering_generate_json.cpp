/*
 * Feeds small SVG fonts to the command that writes font.json and checks the resulting text.
 * generate() puts the font into a temporary folder, runs the command with the given options, and
 * returns the messages together with the font.json found beside the font. One test pins a whole
 * file, others pick single keys to show when the font's own value wins over an option, and the
 * rest cover values out of range and fonts that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/json.h"
#include "lib/extensions/lettering/lettering_generate_json.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// The default advance of 0 is deliberate input: the expected file has 100 for horiz_adv_x_default,
// so a zero in the font does not count as a value. Only the accented letter has a layer, which is
// why the space appears under horiz_adv_x but not under glyphs.
const std::string FONT =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>"
    "<defs><font horiz-adv-x='0'><font-face units-per-em='1000'/>"
    "<glyph unicode='\u00E9' horiz-adv-x='500'/><glyph glyph-name='space' unicode=' ' horiz-adv-x='250'/>"
    "<hkern u1='\u00E9' u2='\u00E9' k='12.5'/></font></defs>"
    "<g inkscape:label='GlyphLayer-\u00E9'/></svg>";

struct Generated {
    std::string messages;
    std::string json;  // font.json as written; empty when there is none
};

// Takes `args` by value because the font path is appended to it. A font.json already in `dir` is
// returned when the command writes none, which the last test relies on.
Generated generate(const test::TempDir& dir, const std::string& font, std::vector<std::string> args) {
    const std::string file = dir.write("font.svg", font);
    args.push_back("--font-file=" + file);
    const auto ran = run_command<LetteringGenerateJson>(svg_document(""), args);
    const std::string json = dir.file("font.json");
    return {ran.messages, std::filesystem::exists(json) ? test::read_file(json) : ""};
}

TEST(LetteringGenerateJson, WritesTheDescriptionInItsKeyOrder) {
    test::TempDir dir("generate-json");
    const Generated g =
        generate(dir, FONT,
                 {"--font-name=F\u00F6nt", "--latin=true", "--serif=true", "--notebook=info",
                  "--combine-at-sort-indices= 3,5, 3,", "-z", "12", "--min-scale=0.25", "--max-scale=2"});
    EXPECT_EQ(g.messages, "");
    // Comparing the whole text fixes key order, indentation and number format. The sort indices "
    // 3,5, 3," lose their blanks, the repeated 3 and the empty last entry; a min-scale of 0.25 is
    // written as 0.2. Numbers read from the font appear as floats (1000.0), while the default
    // advance of 100 appears as a whole number. The keywords come out as serif, latin although the
    // options name latin first.
    EXPECT_EQ(g.json, R"({
    "name": "Fönt",
    "description": "Description",
    "font_license": "SIL Open Font License v1.1",
    "default_variant": "ltr",
    "text_direction": "ltr",
    "keywords": [
        "serif",
        "latin"
    ],
    "original_font": "",
    "original_font_url": "",
    "leading": 1000.0,
    "auto_satin": true,
    "scale_cross_stitch_pattern": false,
    "reversible": true,
    "sortable": false,
    "combine_at_sort_indices": [
        3,
        5
    ],
    "letter_case": "",
    "default_glyph": "",
    "size": 12.0,
    "min_scale": 0.2,
    "max_scale": 2.0,
    "horiz_adv_x_default": 100,
    "horiz_adv_x_space": 250.0,
    "units_per_em": 1000.0,
    "horiz_adv_x": {
        "é": 500.0,
        " ": 250.0
    },
    "kerning_pairs": {
        "é é": 12.5
    },
    "glyphs": [
        "é"
    ]
})");
}

TEST(LetteringGenerateJson, OptionsChooseBetweenTheFileAndTheirOwnValues) {
    // This font brings its own default advance (600), em size (900) and space width (250);
    // bare_font brings none of them, so there the options decide.
    const std::string spaced_font =
        "<svg xmlns='http://www.w3.org/2000/svg'><defs><font horiz-adv-x='600'><font-face units-per-em='900'/>"
        "<glyph glyph-name='space' unicode=' ' horiz-adv-x='250'/></font></defs></svg>";
    const std::string bare_font = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    struct Case {
        std::string font;
        std::vector<std::string> args;
        // Only this key is compared. The other options in a case just have to be accepted, which
        // covers their short forms and spellings.
        std::string key;
        std::string value;
    };
    // The number format shows the source: 600.0 comes from the font, 70 from an option. The em
    // size supplies the leading unless --use-custom-leading is set, and even then units_per_em
    // stays at the font's 900.0; a font without an em size takes both from -l. In the index list
    // "2,x,1.5,-1,,2" whatever is not a whole number is dropped, and the rest comes out sorted and
    // without repeats as [-1, 2].
    const std::vector<Case> cases = {
        {spaced_font, {}, "horiz_adv_x_default", "600.0"},
        {spaced_font, {"--use-glyph-width=true"}, "horiz_adv_x_default", "null"},
        {spaced_font, {"--use-custom-letter-spacing=true", "-b", "70"}, "horiz_adv_x_default", "70"},
        {bare_font, {"--letter-spacing=70"}, "horiz_adv_x_default", "70"},
        {spaced_font, {"-w", "30"}, "horiz_adv_x_space", "250.0"},
        // A value the file's own replaces is ignored, whatever it holds.
        {spaced_font, {"-w", "-30", "-b", "-7", "-l", "-1"}, "horiz_adv_x_space", "250.0"},
        {spaced_font, {"--use-glyph-width=true", "-b", "-7"}, "horiz_adv_x_default", "null"},
        {spaced_font, {"-l", "-1"}, "units_per_em", "900.0"},
        {spaced_font, {"--use-custom-spacing=true", "-w", "30"}, "horiz_adv_x_space", "30"},
        {bare_font, {}, "horiz_adv_x_space", "20"},
        {spaced_font, {"-l", "90"}, "leading", "900.0"},
        {spaced_font, {"--use-custom-leading=true", "-l", "90"}, "leading", "90"},
        {spaced_font, {"--use-custom-leading=true", "-l", "90"}, "units_per_em", "900.0"},
        {bare_font, {"-l", "90"}, "units_per_em", "90"},
        {bare_font, {"-l", "90"}, "leading", "90"},
        {bare_font, {"-o", "2,x,1.5,-1,,2"}, "combine_at_sort_indices", "[-1, 2]"},
        {bare_font,
         {"--auto-satin=false", "-r", "false", "-t", "true", "--scale-cross_stitch=true"},
         "auto_satin",
         "false"},
        {bare_font,
         {"-s", "false", "--reversible=false", "--sortable=true", "--scale-cross_stitch=true"},
         "scale_cross_stitch_pattern",
         "true"},
        {bare_font,
         {"-x", "rtl", "-v", "rtl", "-u", "upper", "-g", "?", "-n", "N", "-d", "D"},
         "letter_case",
         "\"upper\""},
        {bare_font, {"--original_font=Orig", "--original_font_url=http://x"}, "original_font_url", "\"http://x\""},
        {bare_font, {}, "kerning_pairs", "{}"},
        {bare_font, {}, "glyphs", "[]"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the font.json that is read cannot stem from an earlier
        // one.
        test::TempDir dir("generate-json-options");
        const Generated g = generate(dir, c.font, c.args);
        const nlohmann::ordered_json json = host::json_loads(g.json);
        // Has to stop the test here: `json` is const, and indexing a const object with an absent
        // key is undefined behaviour.
        ASSERT_TRUE(json.contains(c.key)) << c.key;
        EXPECT_EQ(host::json_dumps(json[c.key]), c.value) << c.key << " " << testing::PrintToString(c.args);
    }
}

// A value that is written is held to the dialog's range.
TEST(LetteringGenerateJson, ValuesWrittenAreHeldToTheirRange) {
    test::TempDir dir("generate-json-range");
    const std::string bare_font = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    // bare_font is needed here. With a font that supplies these values the same options would be
    // ignored, as in the test above, and nothing would be thrown. The message names the long
    // option even though the short one was given.
    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"-w", "-30"}, "Invalid option --word-spacing=-30: expected a whole number from 0 to 100000"},
             {{"-l", "-1"}, "Invalid option --leading=-1: expected a whole number from 0 to 100000"},
         }) {
        try {
            generate(dir, bare_font, args);
            // Reached only when no exception came, so a value that is accepted by mistake fails
            // the test.
            ADD_FAILURE() << message;
        } catch (const host::ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(LetteringGenerateJson, WritesNothingWithoutAReadableFontFile) {
    test::TempDir dir("generate-json-missing");
    auto ran = run_command<LetteringGenerateJson>(svg_document(""), {"--font-file=" + dir.file("none.svg")});
    EXPECT_EQ(ran.messages, "Please specify a font file.\n");
    // A folder exists but is no font file, so a check for mere existence would not be enough.
    ran = run_command<LetteringGenerateJson>(svg_document(""), {"--font-file=" + dir.path().string()});
    EXPECT_EQ(ran.messages, "Please specify a font file.\n");
    ran = run_command<LetteringGenerateJson>(svg_document(""), {});
    EXPECT_EQ(ran.messages, "Please specify a font file.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("font.json")));

    // A file that is no XML is named, and the font.json already there stays as it was.
    dir.write("font.json", "{\"name\": \"old\"}");
    // The font.json put there beforehand shows that the font is parsed before the output is
    // touched; opening the output first would have emptied it.
    const Generated g = generate(dir, "<svg", {});
    EXPECT_NE(g.messages.find(dir.file("font.svg")), std::string::npos) << g.messages;
    EXPECT_EQ(g.json, "{\"name\": \"old\"}");
}

}  // namespace
}  // namespace korvanell
