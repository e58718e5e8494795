/*
 * Renders short texts with small fonts written to disk and checks the SVG tree that results.
 * make_font writes a description and its variant files and returns the Font; render() draws with
 * it into a new document, taking its options from Args. The other helpers then read the tree back
 * through the korvanell:letter-group attribute, the labels and the transforms. They walk in
 * document order, so an expected string such as "hgfe" states the order in which glyphs are
 * stored, not the order in which they are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/shapes.h"
#include "lib/exceptions.h"
#include "lib/lettering/font.h"
#include "lib/lettering/font_render.h"
#include "lib/svg/units.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::FontHome;
using test::glyph_document;
using test::glyph_layer;

// A stitchable line glyph 10 wide, from x = `left`; `label` tells the variants apart.
std::string variant_line_glyph(const std::string& name, const std::string& label = "ltr", double left = 0) {
    // The line runs 10 to the right along the baseline at y 0 and then 20 up, which is negative y
    // in SVG. The bounding box therefore starts at `left` and is 10 wide, numbers that the
    // position checks build on.
    const std::string l = std::to_string(left), r = std::to_string(left + 10);
    return glyph_layer(name, "<path inkscape:label=\"" + label + "\" style=\"" + test::RUNNING_STYLE + "\" d=\"M " + l +
                                 ",0 L " + r + ",0 L " + r + ",-20\"/>");
}

std::string line_glyphs(const std::string& names, const std::string& label) {
    std::string out;
    // Goes byte by byte, so `names` has to be ASCII; a letter of several bytes would be torn into
    // broken layer names.
    for (char c : names) out += variant_line_glyph(std::string(1, c), label);
    return out;
}

// A font folder of ~/.korvanell/fonts with its description and variant files.
Font make_font(const FontHome& home, const std::string& json, const std::map<std::string, std::string>& variants,
               const std::string& id = "f") {
    // The id names the folder, so two fonts with the same id in one home share their files. Tests
    // that build fonts in a loop pass a different id each time.
    const fs::path folder = home.dot_fonts() / id;
    home.write(folder / "font.json", json);
    // The map key becomes the file name and thereby the variant: "ltr" is written as ltr.svg.
    for (const auto& [code, content] : variants) home.write(folder / (code + ".svg"), glyph_document(content));
    return Font(folder);
}

// The letters font: a to h, x and y, 12 apart, word space 20; ltr and rtl variants.
Font letters_font(const FontHome& home, const std::string& extra = {}) {
    const std::string names = "abcdefghxy";
    std::string advances;
    // The separator is left out before the first entry, since JSON allows no stray comma: "a": 12,
    // "b": 12 and so on.
    for (char c : names) advances += std::string(advances.empty() ? "" : ", ") + "\"" + c + "\": 12";
    return make_font(home,
                     "{\"name\": \"Letters\", \"leading\": 50, \"auto_satin\": false, \"horiz_adv_x\": {" + advances +
                         "}" + extra + "}",
                     {{"ltr", line_glyphs(names, "ltr")}, {"rtl", line_glyphs(names, "rtl")}});
}

// Holds the document together with the group drawn into it, so that a test can look up ids and
// definitions in the document after the render. The document is created before the constructor
// body asks it for its root.
struct Rendered {
    std::unique_ptr<host::Document> document = host::Document::create();
    host::Node group;
    Rendered() { group = document->root().add_child("svg:g"); }
};

// Designated initialisers must follow the order of declaration, so moving a member breaks the
// calls that name several. Spacings and line height are in millimetres, while scale is a
// percentage, with 100 for the original size.
struct Args {
    std::optional<std::string> variant = std::nullopt;
    bool back_and_forth = true;
    int trim_option = 0;
    bool use_trim_symbols = false;
    int color_sort = 0;
    int text_align = 0;
    double letter_spacing = 0, word_spacing = 0, line_height = 0, scale = 100;
};

std::unique_ptr<Rendered> render(Font& font, const std::string& text, const Args& a = {}) {
    // Each call gets a document of its own, so ids and definitions left by an earlier render
    // cannot influence the next result.
    auto r = std::make_unique<Rendered>();
    font.render_text(text, r->group, a.variant, a.back_and_forth, a.trim_option, a.use_trim_symbols, a.color_sort,
                     a.text_align, a.letter_spacing, a.word_spacing, a.line_height, a.scale);
    return r;
}

std::vector<host::Node> glyph_groups(const host::Node& within) {
    std::vector<host::Node> out;
    for (const host::Node& n : within.descendants()) {
        // Lines and words carry the same attribute with the values "line" and "word", so the value
        // has to be compared, not just its presence.
        if (n.get("korvanell:letter-group", "") == "glyph") out.push_back(n);
    }
    return out;
}

std::string labels(const std::vector<host::Node>& nodes) {
    std::string out;
    // A missing label shows up as "?" in the joined string instead of vanishing from it.
    for (const host::Node& n : nodes) out += n.get("inkscape:label", "?");
    return out;
}

// The first path's label inside a glyph group: the variant it came from.
std::string variant_of(const host::Node& glyph) {
    for (const host::Node& n : glyph.descendants()) {
        if (n.has_tag("svg:path")) return n.get("inkscape:label", "");
    }
    return "";
}

// Reads the glyph's own horizontal translation only; shifts on the line or word around it are not
// added.
double x_of(const host::Node& glyph) { return glyph.transform().e; }

TEST(RenderText, LinesWordsAndGlyphsWithTheirLineHeights) {
    FontHome home;
    Font font = letters_font(home);
    const auto r = render(font, "ab\n\ncd", {.line_height = 1.5});
    const std::vector<host::Node> lines = r->group.children();
    ASSERT_EQ(lines.size(), 2u);  // the empty line is removed but keeps its height
    // Checks the nesting of line, word and glyph. With no blank in the text, each line holds
    // exactly one word.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].get("korvanell:letter-group", ""), "line");
        ASSERT_EQ(lines[i].children().size(), 1u);
        EXPECT_EQ(lines[i].children()[0].get("korvanell:letter-group", ""), "word");
    }
    EXPECT_EQ(labels(lines), "abcd");
    const std::vector<host::Node> glyphs = glyph_groups(r->group);
    ASSERT_EQ(labels(glyphs), "abcd");
    std::set<std::string> ids;
    for (const host::Node& g : glyphs) {
        EXPECT_TRUE(g.id().value_or("").starts_with("glyph")) << g.id().value_or("");
        // insert() reports false in `second` for an id already seen, so this fails on the first
        // repeated id.
        EXPECT_TRUE(ids.insert(g.id().value_or("")).second) << "twice: " << g.id().value_or("");
        EXPECT_EQ(variant_of(g), "ltr");  // lines 0 and 2 use the chosen variant
    }
    // One line step is the leading of 50 plus 1.5 mm in pixels. "c" stands on the third line,
    // counting the empty one, and so lies two steps down.
    EXPECT_DOUBLE_EQ(glyphs[2].transform().f, 2 * (50 + 1.5 * PIXELS_PER_MM));
    EXPECT_EQ(glyphs[0].get("transform", ""), "translate(0.0, 0.0)");
    EXPECT_EQ(x_of(glyphs[1]), 12);

    // Nothing to draw leaves the group empty.
    for (const char* empty : {"", " \n\t", "\r\n"}) EXPECT_TRUE(render(font, empty)->group.children().empty()) << empty;
}

TEST(RenderText, SewingOrderOfLinesFollowsVariantAndBackAndForth) {
    FontHome home;
    Font font = letters_font(home);
    // Both fonts live in the folder "f", so this call writes over the first font's description.
    // The rows that expect `font` to reverse its second line rely on it having read its
    // description already. The variant files are the same for both.
    Font fixed = letters_font(home, ", \"reversible\": false");
    Font vertical = make_font(home, "{\"name\": \"V\", \"auto_satin\": false}",
                              {{"ttb", line_glyphs("abcdefgh", "ttb")}, {"btt", line_glyphs("abcdefgh", "btt")}}, "v");
    const struct {
        Font* font;
        std::optional<std::string> variant;
        bool back_and_forth;
        std::string line0, line1, variant1;
    } cases[] = {
        {&font, "ltr", true, "abcd", "hgfe", "rtl"},
        {&font, "\u2192", true, "abcd", "hgfe", "rtl"},
        {&font, std::nullopt, true, "abcd", "hgfe", "rtl"},
        {&font, "ltr", false, "abcd", "efgh", "ltr"},
        {&fixed, "ltr", true, "abcd", "efgh", "ltr"},
        {&font, "rtl", false, "dcba", "hgfe", "rtl"},
        {&font, "rtl", true, "dcba", "efgh", "ltr"},
        // Vertical variants alternate but are never reversed.
        {&vertical, "ttb", true, "abcd", "efgh", "btt"},
    };
    for (const auto& c : cases) {
        const auto r = render(*c.font, "ab cd\nef gh", {.variant = c.variant, .back_and_forth = c.back_and_forth});
        const std::vector<host::Node> lines = r->group.children();
        const std::string where = c.variant.value_or("default") + (c.back_and_forth ? " back and forth" : "");
        ASSERT_EQ(lines.size(), 2u) << where;
        EXPECT_EQ(labels(glyph_groups(lines[0])), c.line0) << where;
        EXPECT_EQ(labels(glyph_groups(lines[1])), c.line1) << where;
        // One glyph is enough to identify the line's variant, as the glyphs in a variant file
        // share their path label.
        EXPECT_EQ(variant_of(glyph_groups(lines[1])[0]), c.variant1) << where;
        // The line's label keeps the reading order even where its glyphs are stored reversed.
        EXPECT_EQ(lines[1].get("inkscape:label", ""), "ef gh") << where;
    }
}

TEST(RenderText, RightToLeftTextIsSetFromTheRight) {
    FontHome home;
    Font font = letters_font(home, ", \"text_direction\": \"rtl\"");
    // Back and forth is off, so the reversed order checked below can come only from the text
    // direction.
    const auto r = render(font, "ab cd", {.back_and_forth = false});
    const std::vector<host::Node> words = r->group.children()[0].children();
    ASSERT_EQ(words.size(), 2u);
    // Words keep their reading-order labels; the last word of the reading is set first.
    EXPECT_EQ(words[0].get("inkscape:label", ""), "cd");
    EXPECT_EQ(words[1].get("inkscape:label", ""), "ab");
    const std::vector<host::Node> glyphs = glyph_groups(r->group);
    EXPECT_EQ(labels(glyphs), "dcba");
    // Labels run d, c, b, a while x grows, so someone starting at the right edge reads a, b, c, d.
    for (std::size_t i = 1; i < glyphs.size(); ++i) EXPECT_GT(x_of(glyphs[i]), x_of(glyphs[i - 1]));
}

TEST(RenderText, Alignment) {
    FontHome home;
    Font font = letters_font(home);
    // Line widths before alignment: 66 (two words), 42 (two one-letter words), 22 (one word).
    const struct {
        // 0 starts lines at x 0, 1 centres them on it and 2 ends them there, so a width of 66
        // gives a left edge of 0, -33 or -66. 3 widens lines to the longest one through their word
        // gaps, which leaves the single word at 22. 4 stretches that word to 66 as well.
        int align;
        // In "ab cd", b stands at 12, c at 12 + 12 + 20 = 44 and d at 56; d is 10 wide, which
        // makes 66. In "x y", y stands at 32 and ends at 42.
        std::vector<double> lefts, widths;
    } cases[] = {
        {0, {0, 0, 0}, {66, 42, 22}}, {1, {-33, -21, -11}, {66, 42, 22}}, {2, {-66, -42, -22}, {66, 42, 22}},
        {3, {0, 0, 0}, {66, 66, 22}}, {4, {0, 0, 0}, {66, 66, 66}},
    };
    for (const auto& c : cases) {
        const auto r = render(font, "ab cd\nx y\nef", {.back_and_forth = false, .text_align = c.align});
        const std::vector<host::Node> lines = r->group.children();
        ASSERT_EQ(lines.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const toolkit::Box box = host::bounding_box(lines[i]);
            EXPECT_NEAR(box.left, c.lefts[i], 1e-9) << c.align << " line " << i;
            EXPECT_NEAR(box.right - box.left, c.widths[i], 1e-9) << c.align << " line " << i;
        }
    }
}

// Follows the horizontal position through a line. Inside a word, a glyph stands at the previous
// glyph's place plus its advance and the letter spacing, less the kerning, with corrections for
// the left edges. Kerning is thus subtracted: a pair value of 5 moves V from 20 to 15.
TEST(RenderText, KerningAdvancesAndSpacing) {
    FontHome home;
    const double mm = PIXELS_PER_MM;
    // A and V start 2 px from their layer's left edge; only A has an advance of its own.
    const std::string glyphs =
        variant_line_glyph("A", "ltr", 2) + variant_line_glyph("V", "ltr", 2) + variant_line_glyph("a");
    const struct {
        // Pasted in after the shared advance table, so each row adds only the members it is about.
        // An advance of 20 for A is present in every row.
        std::string description;  // the JSON members after the name
        std::string text;
        Args args;
        // This is the last glyph in document order. In the right-to-left row that is A, although
        // the text reads "AV".
        std::string glyph;  // the glyph whose position is checked
        // With no kerning, A leaves the position at 20 - 2 = 18, and V inside a word adds its own
        // left edge back to reach 20. At the start of a word V does not, hence 18 + 20 = 38 after
        // a blank. V's own advance is 10 + 2 = 12. "A V" is preferred to the key "AV", giving 20 -
        // 5 = 15 and not 20 - 9 = 11.
        double x;
    } cases[] = {
        {"\"kerning_pairs\": {\"A V\": 5, \"AV\": 9}", "AV", {}, "V", 15},
        {"\"kerning_pairs\": {\"AV\": 9}", "AV", {}, "V", 11},
        {"\"kerning_pairs\": {}", "AV", {}, "V", 20},
        {"\"kerning_pairs\": {}", "AV", {.letter_spacing = 1}, "V", 20 + mm},
        // V has no advance of its own: its width and left edge, or the font's default advance.
        {"\"kerning_pairs\": {}", "VA", {}, "A", 12},
        {"\"horiz_adv_x_default\": 15", "VA", {}, "A", 15},
        // The first glyph of a word gets neither kerning nor letter spacing.
        {"\"kerning_pairs\": {\"A V\": 5}", "A V", {.letter_spacing = 1}, "V", 18 + 20},
        {"\"kerning_pairs\": {}", "A V", {.word_spacing = 1}, "V", 18 + 20 + mm},
        // Right to left: the pair is read in reading order.
        {"\"kerning_pairs\": {\"A V\": 4}, \"text_direction\": \"rtl\"", "AV", {.back_and_forth = false}, "A", 8},
        // Two blanks give an empty word and two word spaces; a character without glyph (and
        // without a default glyph) is a word space and ends the kerning.
        {"\"horiz_adv_x_default\": 12", "a  a", {}, "a", 52},
        {"\"horiz_adv_x_default\": 12, \"kerning_pairs\": {\"aa\": 3}", "aza", {}, "a", 32},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new id for every row keeps each description in its own folder.
        Font font =
            make_font(home,
                      "{\"name\": \"K\", \"auto_satin\": false, \"horiz_adv_x\": {\"A\": 20}, " + c.description + "}",
                      {{"ltr", glyphs}}, "k" + std::to_string(n++));
        const auto r = render(font, c.text, c.args);
        const std::vector<host::Node> placed = glyph_groups(r->group);
        const host::Node last = placed.back();
        EXPECT_EQ(last.get("inkscape:label", ""), c.glyph) << c.description << " " << c.text;
        EXPECT_NEAR(x_of(last), c.x, 1e-9) << c.description << " " << c.text;
    }
    Font font = make_font(home, "{\"name\": \"K\", \"auto_satin\": false}", {{"ltr", glyphs}}, "blanks");
    const auto r = render(font, "a  a");
    const std::vector<host::Node> words = r->group.children()[0].children();
    // Splitting at every blank gives "a", "" and "a". The empty word keeps its group, so the words
    // in the tree still match the text by position.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_TRUE(words[1].children().empty());
}

TEST(RenderText, LettersFollowTheFontsCaseAndMarksAreLabelledApart) {
    FontHome home;
    // The font holds capitals only. A lower-case letter can be found only if the text is converted
    // before the glyph lookup.
    Font upper = make_font(home, "{\"name\": \"U\", \"auto_satin\": false, \"letter_case\": \"upper\"}",
                           {{"ltr", variant_line_glyph("A") + variant_line_glyph("\u00c4") + variant_line_glyph("X") +
                                        variant_line_glyph("\u0301")}},
                           "u");
    // The second letter shows that the conversion is not limited to ASCII.
    EXPECT_EQ(labels(glyph_groups(render(upper, "a\u00e4")->group)), "A\u00c4");
    // A combining mark alone would sit on the label before it in the editor's layer list.
    EXPECT_EQ(labels(glyph_groups(render(upper, "x\u0301")->group)), "X \u0301");
}

// A short stitchable line at x, with a colour sort index unless it is empty.
std::string shape(const std::string& index, double x) {
    const std::string a = std::to_string(x), b = std::to_string(x + 5);
    // An empty index leaves the attribute out altogether, which is how the sorting tests get a
    // shape without an index.
    return "<path style=\"" + std::string(test::RUNNING_STYLE) + "\" " +
           (index.empty() ? "" : "korvanell:color_sort_index=\"" + index + "\" ") + "d=\"M " + a + ",0 L " + b +
           ",0\"/>";
}

// The shapes of the glyph groups carrying a trim, by glyph label.
std::string trimmed(const host::Node& group) {
    std::string out;
    for (const host::Node& g : glyph_groups(group)) {
        for (const host::Node& n : g.descendants()) {
            // A glyph is added once for each trimmed shape in it, so "abc" also proves that no
            // glyph carries two trims.
            if (n.get("korvanell:trim_after", "") == "true") {
                out += g.get("inkscape:label", "?");
                // This check sits in the helper, so every test that collects trims also requires
                // an underscore in the ids of the trimmed shapes.
                EXPECT_NE(n.get("id", "").find('_'), std::string::npos);
            }
        }
    }
    return out;
}

TEST(RenderText, TrimsAfterLettersWordsOrLines) {
    FontHome home;
    Font font = letters_font(home);
    const struct {
        // 0 sets no trims, 1 trims after lines, 2 after words and 3 after letters. For "ab
        // cd\nef", lines and words get no trim at the very end of the text, so 1 gives "d" and 2
        // gives "bd"; 3 does trim the last letter too.
        int option;
        bool back_and_forth;
        std::string expected;
    } cases[] = {
        {0, false, ""},
        {1, false, "d"},
        {2, false, "bd"},
        {3, false, "abcdef"},
        // The reference text has its second line reversed: "fe" sits in document order e, f.
        {2, true, "bd"},
        {3, true, "abcdfe"},
    };
    for (const auto& c : cases) {
        const auto r = render(font, "ab cd\nef", {.back_and_forth = c.back_and_forth, .trim_option = c.option});
        EXPECT_EQ(trimmed(r->group), c.expected) << c.option << " " << c.back_and_forth;
    }

    // With symbols a trim command follows the shape, and its symbol is in the definitions.
    const auto r = render(font, "ab", {.trim_option = 3, .use_trim_symbols = true});
    // A trim is either an attribute or a command symbol, not both. In symbol mode the attribute
    // search must come up empty.
    EXPECT_EQ(trimmed(r->group), "");
    int commands = 0;
    for (const host::Node& n : r->group.descendants()) {
        if (n.get("xlink:href", "") == "#korvanell_trim") ++commands;
    }
    // One use of the symbol for each of the two letters.
    EXPECT_EQ(commands, 2);
    EXPECT_TRUE(r->document->get_element_by_id("korvanell_trim"));
}

TEST(RenderText, SortedTextTrimsTheLastShapeOfEachColour) {
    FontHome home;
    // Colour 2 appears before and after colour 1, so its last shape is the last of the glyph,
    // while colour 1 ends in the middle.
    const std::string glyphs = glyph_layer("m", shape("2", 0) + shape("1", 5) + shape("2", 10));
    Font font = make_font(home, "{\"name\": \"S\", \"auto_satin\": false, \"sortable\": true}", {{"ltr", glyphs}});
    const struct {
        // Unsorted, the letter gets one trim, on its final shape of colour 2. Sorted, colours 1
        // and 2 are sewn apart, so the last shape of each needs its own.
        int color_sort;
        std::vector<std::string> trimmed;  // the colour sort index of each trimmed shape
    } cases[] = {{0, {"2"}}, {1, {"1", "2"}}};
    for (const auto& c : cases) {
        const auto r = render(font, "m", {.trim_option = 3, .color_sort = c.color_sort});
        std::vector<std::string> indices;
        for (const host::Node& n : r->group.descendants()) {
            if (n.has("korvanell:trim_after")) indices.push_back(n.get("korvanell:color_sort_index", ""));
        }
        // Only the set of trimmed colours matters here, not where the groups stand in the
        // document.
        std::sort(indices.begin(), indices.end());
        EXPECT_EQ(indices, c.trimmed) << c.color_sort;
    }
}

TEST(RenderText, CrossStitchPatternSizeFollowsTheScale) {
    const struct {
        // No value leaves the attribute off the shape, and the default of 3 is scaled instead: 3
        // at 50 percent is 1.5. Two equal results are written as one number, so "3 3" at 200
        // becomes "6.0". The lower limit applies before scaling: "0 0.05" becomes 0.1 and 0.1,
        // then 0.2.
        std::optional<std::string> size;
        double scale;
        std::string expected;
    } cases[] = {
        {"3 3", 200, "6.0"},       {"2 4", 200, "4.0 8.0"},
        {std::nullopt, 50, "1.5"}, {"0 0.05", 200, "0.2"},  // each value is at least 0.1 mm
        {"x", 200, "6.0"},                                  // unreadable: the default
    };
    for (const auto& c : cases) {
        auto document = host::Document::create();
        host::Node g = document->root().add_child("svg:g");
        host::Node shape = g.add_child("svg:path");
        shape.set("d", "M 0,0 L 10,0 L 10,10 Z");
        shape.set("korvanell:fill_method", "cross_stitch");
        if (c.size) shape.set("korvanell:pattern_size_mm", *c.size);
        // A path without the cross stitch fill method must not be given a pattern size.
        host::Node tatami = g.add_child("svg:path");
        tatami.set("d", "M 0,0 L 10,0 L 10,10 Z");
        scale_cross_stitch_pattern(g, c.scale);
        EXPECT_EQ(shape.get("korvanell:pattern_size_mm", ""), c.expected) << c.size.value_or("none");
        EXPECT_FALSE(tatami.has("korvanell:pattern_size_mm"));
    }

    FontHome home;
    const std::string glyph = glyph_layer(
        "c",
        "<path style=\"fill:#000000\" korvanell:fill_method=\"cross_stitch\" korvanell:pattern_size_mm=\"3 3\" "
        "d=\"M 0,0 L 10,0 L 10,-10 Z\"/>");
    // The same glyph is rendered with the font's scaling switch on and off. Only the switch
    // together with a scale other than 100 changes the size; otherwise the text "3 3" stays as
    // written and is not even reformatted.
    for (const bool scales : {true, false}) {
        Font font = make_font(home,
                              std::string("{\"name\": \"C\", \"auto_satin\": false, \"scale_cross_stitch_pattern\": ") +
                                  (scales ? "true" : "false") + "}",
                              {{"ltr", glyph}}, scales ? "c1" : "c2");
        for (const double scale : {200.0, 100.0}) {
            const auto r = render(font, "c", {.scale = scale});
            const std::string size = glyph_groups(r->group)[0].first_child().get("korvanell:pattern_size_mm", "");
            EXPECT_EQ(size, scales && scale == 200 ? "6.0" : "3 3") << scales << " " << scale;
        }
    }
}

TEST(RenderText, CommandsAndClipsOfEachCopyPointAtItsOwnIds) {
    FontHome home;
    // One shape is clipped by clip1 and has two commands, a trim and a stop. Each command is a
    // connector running from its symbol to the shape, so a copy of the glyph has three kinds of
    // reference to keep right.
    const std::string content =
        "<defs><clipPath id=\"clip1\"><path d=\"M 0,-30 L 40,-30 L 40,10 L 0,10 Z\"/></clipPath></defs>" +
        glyph_layer("t", std::string("<path id=\"shape\" style=\"") + test::RUNNING_STYLE +
                             "\" d=\"M 0,0 L 30,0\" clip-path=\"url(#clip1)\"/>"
                             "<g id=\"command_group1\"><path id=\"con1\" d=\"M 5,-10 L 10,0\" "
                             "inkscape:connection-start=\"#sym1\" inkscape:connection-end=\"#shape\"/>"
                             "<use id=\"sym1\" xlink:href=\"#korvanell_trim\" x=\"5\" y=\"-10\"/></g>"
                             "<g id=\"command_group2\"><path id=\"con2\" d=\"M 20,-10 L 15,0\" "
                             "inkscape:connection-start=\"#sym2\" inkscape:connection-end=\"#shape\"/>"
                             "<use id=\"sym2\" xlink:href=\"#korvanell_stop\" x=\"20\" y=\"-10\"/></g>");
    Font font = make_font(home, "{\"name\": \"T\", \"auto_satin\": false}", {{"ltr", content}});
    const auto r = render(font, "tt");
    const std::vector<host::Node> copies = glyph_groups(r->group);
    ASSERT_EQ(copies.size(), 2u);
    std::set<std::string> targets;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        host::Node target;
        std::vector<host::Node> connectors;
        for (const host::Node& n : copies[i].descendants()) {
            // The target is recognised by its clip and the connectors by their end attribute,
            // because the ids differ from those in the font file.
            if (n.has("inkscape:connection-end")) connectors.push_back(n);
            if (n.get("clip-path", "") != "") target = n;
        }
        ASSERT_TRUE(target);
        // The clip reference keeps its name, since both copies use the one definition.
        EXPECT_EQ(target.get("clip-path", ""), "url(#clip1)");
        const std::string target_id = target.get("id", "");
        // The third number is the copy's position in the word, so the second t gives an id that
        // begins "shape-0-0-1-".
        EXPECT_TRUE(target_id.starts_with("shape-0-0-" + std::to_string(i) + "-")) << target_id;
        targets.insert(target_id);
        ASSERT_EQ(connectors.size(), 2u);
        std::set<std::string> symbols;
        for (const host::Node& connector : connectors) {
            EXPECT_EQ(connector.get("inkscape:connection-end", ""), "#" + target_id);
            // substr(1) strips the "#". The fallback "#" keeps that call in range when the
            // attribute is absent, and the lookup assertion then reports the failure.
            const host::Node symbol =
                r->document->get_element_by_id(connector.get("inkscape:connection-start", "#").substr(1));
            ASSERT_TRUE(symbol);
            // The symbol must lie in the same copy. A reference still pointing into the other copy
            // would resolve, but to the wrong place.
            EXPECT_TRUE(copies[i].is_ancestor_of(symbol));
            EXPECT_TRUE(symbol.get("id", "").starts_with("sym")) << symbol.get("id", "");
            symbols.insert(symbol.get("id", ""));
        }
        // Two distinct ids show that the trim and the stop connector do not end up on the same
        // symbol.
        EXPECT_EQ(symbols.size(), 2u);
    }
    EXPECT_EQ(targets.size(), 2u);

    // One clip serves both copies; both command symbols are defined; no id repeats.
    int clips = 0;
    std::map<std::string, int> ids;
    for (const host::Node& n : r->document->root().descendants()) {
        if (n.has_tag("svg:clipPath")) ++clips;
        // Counts ids over the whole document, definitions included, so a clash between a glyph
        // copy and a definition is found too.
        if (n.id()) ++ids[*n.id()];
    }
    EXPECT_EQ(clips, 1);
    for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << id;
    EXPECT_TRUE(r->document->get_element_by_id("korvanell_trim"));
    EXPECT_TRUE(r->document->get_element_by_id("korvanell_stop"));
}

TEST(RenderText, ColourSortGroupsShapesByIndex) {
    FontHome home;
    // The four shapes cover two whole-number indices, a missing one and "1.5", which does not
    // count as an index. The last two fall into the group labelled 404, behind the real colours.
    const std::string glyphs = glyph_layer("m", shape("2", 0) + shape("1", 5) + shape("", 10) + shape("1.5", 15));
    Font font = make_font(home, "{\"name\": \"S\", \"auto_satin\": false, \"sortable\": true}", {{"ltr", glyphs}});

    const auto sorted = render(font, "mm", {.color_sort = 1});
    const std::vector<host::Node> groups = sorted->group.children();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].get("inkscape:label", ""), "Color Group 1");
    EXPECT_EQ(groups[1].get("inkscape:label", ""), "Color Group 2");
    EXPECT_EQ(groups[2].get("inkscape:label", ""), "Color Group 404");
    // Each shape keeps its place: the second copy's shapes carry the glyph's translation.
    const std::vector<host::Node> ones = groups[0].children();
    ASSERT_EQ(ones.size(), 2u);
    // Both shapes come from the same place in the glyph, so equal left edges would mean that the
    // second glyph's translation was lost when its shape moved to the colour group.
    EXPECT_LT(host::bounding_box(ones[0]).left, host::bounding_box(ones[1]).left);
    EXPECT_EQ(groups[2].children().size(), 4u);  // no index and "1.5", twice

    // Per line: each line regroups on its own.
    const auto per_line = render(font, "m\nm", {.back_and_forth = false, .color_sort = 2});
    ASSERT_EQ(per_line->group.children().size(), 2u);
    // Colours 1, 2 and 404 occur in both lines, so each line ends up with three groups.
    for (const host::Node& line : per_line->group.children()) EXPECT_EQ(line.children().size(), 3u);

    // An unsortable font ignores the request.
    Font plain = make_font(home, "{\"name\": \"P\", \"auto_satin\": false}", {{"ltr", glyphs}}, "p");
    // The glyph groups are still there, which shows that the shapes were not regrouped.
    EXPECT_EQ(glyph_groups(render(plain, "mm", {.color_sort = 1})->group).size(), 2u);
}

TEST(RenderText, CombinedSortIndexJoinsItsShapes) {
    FontHome home;
    const std::string glyphs = glyph_layer("m", shape("1", 0) + shape("2", 5));
    Font font =
        make_font(home,
                  "{\"name\": \"S\", \"auto_satin\": false, \"sortable\": true, \"combine_at_sort_indices\": [1]}",
                  {{"ltr", glyphs}});
    const auto r = render(font, "mm", {.color_sort = 1});
    const std::vector<host::Node> groups = r->group.children();
    ASSERT_EQ(groups.size(), 2u);
    // The two shapes with index 1, one from each copy, have become a single path.
    const std::vector<host::Node> combined = groups[0].children();
    ASSERT_EQ(combined.size(), 1u);
    // Shapes from different glyphs have different translations, so one transform could not serve
    // the joined path; the shifts have to be in its coordinates.
    EXPECT_FALSE(combined[0].has("transform"));
    const toolkit::Box box = host::bounding_box(combined[0]);
    EXPECT_NEAR(box.left, 0, 1e-9);
    // The glyph is 10 wide, so the second copy starts at 10 and its shape covers 10 to 15. Without
    // the shift the joined path would end at 5.
    EXPECT_GT(box.right, 12);  // the second copy's shape, moved by its glyph's place
    // Index 2 is not in the combine list, so its two shapes stay separate.
    EXPECT_EQ(groups[1].children().size(), 2u);
}

TEST(RenderText, DisplayStyleOfUnfilledPaths) {
    FontHome home;
    const std::string glyphs = glyph_layer(
        "d",
        "<path id=\"dash\" style=\"fill:none;stroke:#000000;stroke-dasharray:2,2;stroke-width:3\" d=\"M 0,0 L 9,0\"/>"
        "<path id=\"plain\" style=\"fill:none;stroke:#000000;stroke-width:3\" d=\"M 0,2 L 9,2\"/>"
        "<path id=\"filled\" style=\"fill:#ff0000;stroke-width:3\" d=\"M 0,0 L 9,0 L 9,-9 Z\"/>");
    // The satin routing switch changes one thing here, the width of the dashed line: 0.5px with it
    // and 1px without. The plain line gets 1px either way, and the filled path keeps its style
    // untouched.
    for (const bool routed : {false, true}) {
        Font font =
            make_font(home, std::string("{\"name\": \"D\", \"auto_satin\": ") + (routed ? "true" : "false") + "}",
                      {{"ltr", glyphs}}, routed ? "d1" : "d2");
        const auto r = render(font, "d");
        std::map<std::string, std::string> styles;
        // Keyed by the ids written in the glyph. If a shape came out under another id, the lookup
        // below would create an empty entry and the comparison would fail.
        for (const host::Node& n : glyph_groups(r->group)[0].children()) styles[n.get("id", "")] = n.get("style", "");
        // Only the values are replaced; the properties keep their order, which the string
        // comparison depends on.
        EXPECT_EQ(styles["dash"], std::string("fill:none;stroke:#000000;stroke-dasharray:3, 1;stroke-width:") +
                                      (routed ? "0.5px" : "1px"));
        EXPECT_EQ(styles["plain"], "fill:none;stroke:#000000;stroke-width:1px");
        EXPECT_EQ(styles["filled"], "fill:#ff0000;stroke-width:3");
    }
}

// Two satin columns: rails 4 px apart with a rung.
std::string satin_glyph(const std::string& name) {
    // The path has three subpaths: rails at x 0 and x 4, both 20 high, and a rung at half height
    // that reaches 1 px past each rail so that it crosses both.
    return glyph_layer(name,
                       "<path korvanell:satin_column=\"True\" style=\"fill:none;stroke:#000000\" "
                       "d=\"M 0,0 L 0,-20 M 4,0 L 4,-20 M -1,-10 L 5,-10\"/>");
}

TEST(RenderText, SatinFontsAreRoutedInTheirGlyphGroups) {
    FontHome home;
    // The description has no auto_satin member and the glyphs are routed all the same, so routing
    // is on unless a font turns it off.
    Font font = make_font(home, "{\"name\": \"Satin\", \"horiz_adv_x_default\": 30}",
                          {{"ltr", satin_glyph("l")}, {"rtl", satin_glyph("l")}});
    const auto r = render(font, "ll");
    const std::vector<host::Node> glyphs = glyph_groups(r->group);
    ASSERT_EQ(glyphs.size(), 2u);
    for (const host::Node& g : glyphs) {
        bool satin = false;
        // Routed columns are recognised by the start of their id. Searching inside each glyph
        // group shows that the routing put its result back where the letter belongs.
        for (const host::Node& n : g.descendants()) satin = satin || n.get("id", "").starts_with("autosatin");
        EXPECT_TRUE(satin) << g.to_string();
    }

    // A stop request ends the render inside the routing.
    std::atomic<bool> stop{true};
    ScopedStopFlag flag(stop);
    EXPECT_THROW(render(font, "ll"), ExitThread);
}

TEST(RenderText, FontWithoutVariantsFailsBeforeDrawing) {
    FontHome home;
    // Only font.json is written, so the folder exists but holds no variant file.
    Font font = make_font(home, "{\"name\": \"Empty\"}", {});
    // The result is held here and not made by render(), because the group must still be there to
    // inspect after the exception.
    Rendered r;
    try {
        font.render_text("abc", r.group);
        // Reached only if nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const FontError& e) {
        // The message takes the name from the description, not the folder name "f".
        EXPECT_STREQ(e.what(), "The font 'Empty' has no variants.");
    }
    EXPECT_TRUE(r.group.children().empty());
}

}  // namespace
}  // namespace korvanell
