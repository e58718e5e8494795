// The font sample without its window: how the glyph list is broken into lines, when the list
// counts as outdated, how the sample is placed into its layer, and that a run without a window
// leaves no layer behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/lettering/lettering_font_sample.h"
#include "lib/gui/lettering/lettering_request.h"
#include "lib/utils/settings.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::FontHome;
using test::glyph_document;
using test::glyph_layer;

// The drawing is 10 wide, but the line widths expected below count 12 per glyph, the advance that
// sample_font writes as horiz_adv_x_default.
constexpr const char* GLYPH_LINE = "<path style=\"fill:none;stroke:#000000\" d=\"M 0,0 L 10,0 L 10,-20\"/>";

// A font "Sample" whose glyph file holds `layers`; `glyphs` is its glyph list (JSON array).
Font sample_font(const FontHome& home, const std::string& glyphs, const std::string& layers,
                 const std::string& extra = {}) {
    // The folder is the same for every call on one home, so a second call overwrites the first
    // font's files. Use the earlier Font before making the next one, as the case loop below does.
    const fs::path folder = home.dot_fonts() / "sample";
    // `extra` is pasted in before the closing brace, so it has to start with its own comma.
    home.write(folder / "font.json", "{\"name\": \"Sample\", \"glyphs\": " + glyphs +
                                         ", \"horiz_adv_x_default\": 12, \"leading\": 30" + extra + "}");
    home.write(folder / "ltr.svg", glyph_document(layers));
    Font font(folder, false);
    // The callers read font.variants directly, so the variants have to be loaded before the font
    // is handed out.
    font._load_variants();
    return font;
}

std::string abc() { return glyph_layer("a", GLYPH_LINE) + glyph_layer("b", GLYPH_LINE) + glyph_layer("c", GLYPH_LINE); }

// With an advance of 12, "ab" takes 24 and still fits a width of 24, so a line breaks only when
// the next glyph would exceed the width. The scaled cases hit the same limit: at k = 0.5 three
// glyphs take exactly 18, at k = 2 two glyphs take exactly 48.
TEST(FontSampleLines, BreakWhereALineIsFull) {
    FontHome home;
    Font font = sample_font(home, R"(["a", "b", "c"])", abc());
    // A reference into the font's own variants, so `font` must stay alive as long as it is used.
    const FontVariant& variant = *font.variants.at("ltr");
    struct Case {
        double k, max_width;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, 100, "abc"},
        {1, 30, "ab\nc"},
        {1, 24, "ab\nc"},
        // Narrower than one glyph: every glyph on a line of its own, none empty.
        {1, 5, "a\nb\nc"},
        {1, 0, "a\nb\nc"},
        // k turns glyph units into user units.
        {0.5, 18, "abc"},
        {2, 48, "ab\nc"},
    };
    for (const Case& c : cases) {
        const FontSampleText sample = fill_sample_lines(font, variant, c.k, c.max_width);
        EXPECT_EQ(sample.text, c.text) << c.k << " " << c.max_width;
        EXPECT_FALSE(sample.outdated);
    }
}

TEST(FontSampleLines, KerningNarrowsTheLine) {
    FontHome home;
    Font font = sample_font(home, R"(["a", "b", "c"])", abc(), R"(, "kerning_pairs": {"a b": 6})");
    // a 12, b -6 + 12: 18 fits into 20 only with the kerning.
    EXPECT_EQ(fill_sample_lines(font, *font.variants.at("ltr"), 1, 20).text, "ab\nc");
    // One unit less than the 18 that "ab" needs with kerning, so the pair is split as well.
    // Together with the width of 20 above, where the unkerned 24 would not fit, this brackets the
    // kerned width from both sides.
    EXPECT_EQ(fill_sample_lines(font, *font.variants.at("ltr"), 1, 17).text, "a\nb\nc");
}

// A locked glyph drops out of the text but does not make the list outdated, because list and file
// still name the same glyphs. A repeated name stays in the text twice, and a listed glyph without
// a layer is skipped; both set the flag.
TEST(FontSampleLines, LockedGlyphsAreLeftOutAndOutdatedListsAreNoticed) {
    FontHome home;
    struct Case {
        const char* what;
        std::string glyphs, layers;
        const char* text;
        bool outdated;
    };
    const std::vector<Case> cases = {
        {"locked layer", R"(["a", "b", "c"])",
         glyph_layer("a", GLYPH_LINE) + glyph_layer("b", GLYPH_LINE, "sodipodi:insensitive=\"true\"") +
             glyph_layer("c", GLYPH_LINE),
         "ac", false},
        {"a name twice", R"(["a", "b", "a", "c"])", abc(), "abac", true},
        {"a glyph missing from the list", R"(["a", "b"])", abc(), "ab", true},
        {"a listed glyph missing from the file", R"(["a", "z", "b", "c"])", abc(), "abc", true},
    };
    for (const Case& c : cases) {
        Font font = sample_font(home, c.glyphs, c.layers);
        // The longest text here is four glyphs, 48 wide, so a width of 1000 keeps line breaks out
        // of the comparison.
        const FontSampleText sample = fill_sample_lines(font, *font.variants.at("ltr"), 1, 1000);
        EXPECT_EQ(sample.text, c.text) << c.what;
        EXPECT_EQ(sample.outdated, c.outdated) << c.what;
    }
}

TEST(FontSampleRender, OneLineGroupPerLineWithTheGlyphsPlaced) {
    FontHome home;
    Font font = sample_font(home, R"(["a", "b", "c"])", abc());
    auto document = host::Document::parse(test::svg_document(""));
    host::Node layer = document->get_element_by_id("layer");
    render_sample(font, *font.variants.at("ltr"), layer, "ab\nc", false);

    const std::vector<host::Node> lines = layer.children();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].label().value_or(""), "ab");
    EXPECT_EQ(lines[0].get("korvanell:letter-group", ""), "line");
    std::vector<std::string> placed;
    for (const host::Node& line : lines) {
        for (const host::Node& glyph : line.children()) {
            EXPECT_EQ(glyph.get("korvanell:letter-group", ""), "glyph");
            placed.push_back(glyph.get("transform", ""));
        }
    }
    // "b" stands one advance (12) to the right of "a". The second line starts again at x = 0 and
    // is moved down by the font's leading of 30.
    EXPECT_EQ(placed,
              (std::vector<std::string>{"translate(0.0, 0.0)", "translate(12.0, 0.0)", "translate(0.0, 30.0)"}));
}

TEST(FontSampleApply, ScalesTheLayerAndStoresTheChoices) {
    FontHome home;
    // Called for the files it writes; the returned font is dropped. The Font built next has not
    // had its variants loaded here, so apply_font_sample has to cope with a font in that state.
    sample_font(home, R"(["a", "b", "c"])", abc());
    Font font(home.dot_fonts() / "sample", false);
    auto document = host::Document::parse(test::svg_document(""));
    host::Node layer = document->get_element_by_id("layer");
    // This scale has to enter the line filling: with the 50 % alone k would be 0.5, "abc" would
    // take 18 of the 24 units, and a single line would come out instead of two.
    layer.set("transform", "scale(2)");

    FontSampleRequest choices;
    choices.applied = true;
    choices.variant = "ltr";
    choices.scale = 50;
    choices.max_line_width = 24;
    test::Messages messages;
    apply_font_sample(font, layer, choices);
    // k = 2 × 0.5: two glyphs of 12 fill a line of 24.
    EXPECT_TRUE(layer.transform().is_identity()) << layer.get("transform", "");
    ASSERT_EQ(layer.children().size(), 2u);
    EXPECT_EQ(layer.children()[0].label().value_or(""), "ab");
    // The width is stored as it was chosen, in the units of the request, and the scale as the
    // percentage 50, not as the factor 0.5.
    EXPECT_EQ(global_settings().get("font_sampling_max_line_width"), 24);
    EXPECT_EQ(global_settings().get("font_sampling_scale_spinner"), 50);
    EXPECT_EQ(messages.text(), "");
}

TEST(FontSampleApply, AnOutdatedListIsReportedAndStillRendered) {
    FontHome home;
    // Outdated in two ways at once: "a" is listed twice, and "c" has a layer but is not listed.
    sample_font(home, R"(["a", "a", "b"])", abc());
    Font font(home.dot_fonts() / "sample", false);
    auto document = host::Document::parse(test::svg_document(""));
    host::Node layer = document->get_element_by_id("layer");
    FontSampleRequest choices;
    choices.variant = "ltr";
    choices.max_line_width = 1000;
    test::Messages messages;
    apply_font_sample(font, layer, choices);
    EXPECT_EQ(messages.text(),
              "The glyphlist for this font seems to be outdated.\n\nPlease update the glyph list for Sample:\n"
              "* Open Extensions > Korvanell > Font Management > Edit JSON\n* Select this font and apply.\n");
    // The list is rendered as it stands, repeated "a" included: "aab" gives one line of three
    // glyphs.
    ASSERT_EQ(layer.children().size(), 1u);
    EXPECT_EQ(layer.children()[0].children().size(), 3u);
}

}  // namespace
}  // namespace korvanell
