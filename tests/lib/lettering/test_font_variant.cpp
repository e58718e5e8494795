/*
 * Checks how a font variant is read from disk into glyphs and how those glyphs are then picked for
 * text. The loading tests write small SVG documents into a FontHome, construct a FontVariant from
 * a folder and a direction, and compare the names, measurements and nodes that come out. The
 * lookup tests use a fixture variant and pass a word through get_next_glyph, handing the binding
 * state from one call to the next. The closing tests feed in cut-off, mislabelled or entity-laden
 * input, where an error or an absent variant is an accepted outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/path.h"
#include "host/style.h"
#include "lib/lettering/font.h"
#include "lib/lettering/font_variant.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/xz.h"
#include "lib/svg/tags.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::baseline_guide;
using test::FontHome;
using test::glyph_document;
using test::glyph_layer;

// A variant of one document holding layers for each name.
std::string layers_for(const std::vector<std::string>& names) {
    // Layers are appended in the order of the names, so the expected glyph lists can rely on
    // document order.
    std::string content;
    for (const std::string& name : names) content += glyph_layer(name);
    return glyph_document(content);
}

// Keeps the order of glyph_list and would show a duplicate twice, so comparing the result checks
// the reading order as well as the set of names.
std::vector<std::string> names_of(const FontVariant& variant) {
    std::vector<std::string> names;
    for (const auto& glyph : variant.glyph_list()) names.push_back(glyph->name);
    return names;
}

// The glyph names that get_next_glyph picks for a word, in order.
std::vector<std::string> shape(const FontVariant& variant, const std::string& word) {
    // Converted to code points so that the index and next.length count characters, not UTF-8
    // bytes.
    const std::u32string text = to_utf32(word);
    std::vector<std::string> out;
    // Nothing precedes the first letter, so it starts unjoined. Afterwards each call gets the
    // state the previous one returned, which is what separates an initial form from a medial or
    // final one.
    bool binding = false;
    // The loop has no increment of its own: it moves on by next.length, 2 for the ligature "ff". A
    // length of 0 would keep it here forever, so even a failed lookup has to consume something.
    for (std::size_t i = 0; i < text.size();) {
        const NextGlyph next = variant.get_next_glyph(text, i, binding);
        out.push_back(next.glyph ? next.glyph->name : "<none>");
        binding = next.binding;
        i += next.length;
    }
    return out;
}

TEST(FontVariant, NamesAndDirections) {
    // In these pairs the second member is the code such as "ltr" and the first is the legacy name,
    // hence the different members compared with the two arrays.
    EXPECT_EQ(FontVariant::VARIANT_TYPES[0], FontVariant::LEFT_TO_RIGHT.second);
    EXPECT_EQ(FontVariant::LEGACY_VARIANT_TYPES[3], FontVariant::BOTTOM_TO_TOP.first);
    // Legacy arrows are accepted as input, but the answer is a code: the right arrow gives "rtl",
    // not the left arrow. Unknown and empty names have no reverse.
    const std::pair<std::string, std::optional<std::string_view>> cases[] = {
        {"ltr", "rtl"},    {"\u2192", "rtl"}, {"rtl", "ltr"},    {"\u2190", "ltr"},    {"ttb", "btt"},
        {"\u2193", "btt"}, {"btt", "ttb"},    {"\u2191", "ttb"}, {"up", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [variant, reversed] : cases)
        EXPECT_EQ(FontVariant::reversed_variant(variant), reversed) << variant;
}

TEST(FontVariant, FilesAreReadInTheirOrder) {
    FontHome home;
    const fs::path base = home.dot_fonts();
    // The cases pin down which sources combine. A plain ltr.svg is read first, then the folder's
    // files sorted by name (1.svg before 2.svg, though written after it), and x.txt is ignored.
    // With ltr.svg.xz alone the folder is not read. Arrow names count when nothing is stored under
    // the code.
    const struct {
        const char* folder;
        std::vector<std::pair<std::string, std::string>> files;  // file, glyph name inside
        std::vector<std::string> glyphs;
    } cases[] = {
        {"svg_and_folder",
         {{"ltr.svg", "a"}, {"ltr/2.svg", "c"}, {"ltr/1.svg", "b"}, {"ltr/x.txt", "x"}},
         {"a", "b", "c"}},
        {"xz_and_folder", {{"ltr.svg.xz", "a"}, {"ltr/1.svg", "b"}}, {"a"}},
        {"svg_and_xz", {{"ltr.svg", "a"}, {"ltr.svg.xz", "b"}}, {"a", "b"}},
        {"legacy_file", {{"\u2192.svg", "a"}}, {"a"}},
        {"legacy_folder", {{"\u2192/1.svg", "a"}, {"\u2192/2.svg.xz", "b"}}, {"a", "b"}},
        {"code_wins", {{"ltr.svg", "a"}, {"\u2192.svg", "b"}}, {"a"}},
    };
    for (const auto& c : cases) {
        for (const auto& [file, glyph] : c.files) {
            // One glyph per file, so the list of glyph names tells exactly which files were read
            // and when.
            const std::string svg = layers_for({glyph});
            home.write(base / c.folder / file, file.ends_with(".xz") ? test::xz_compress(svg) : svg);
        }
        const FontVariant variant(base / c.folder, "ltr");
        EXPECT_EQ(names_of(variant), c.glyphs) << c.folder;
    }
}

// Five layers leave two glyphs. "broken" ends its path data with an L that has no coordinates and
// drops out together with "empty"; the second "a" takes over the first one's slot, so "a" still
// comes before the accented letter.
TEST(FontVariant, GlyphLayersAreCleanedAndLaterGlyphsReplaceEarlierOnes) {
    FontHome home;
    const fs::path folder = home.dot_fonts() / "f";
    // "e" + combining acute is stored under its NFC name; the second "a" replaces the first
    // in the first one's place; a layer with connectors only cannot be measured.
    const std::string content =
        glyph_layer("a", "<path id=\"first\" d=\"M 0,0 L 5,0\"/>") + glyph_layer("e\u0301") +
        glyph_layer("empty", "<path d=\"M 0,0 L 5,0\" inkscape:connection-end=\"#x\"/>") +
        glyph_layer("broken", "<path d=\"M 0,0 L\"/>") +
        glyph_layer("a", "<path id=\"second\" d=\"M 0,0 L 9,0\"/>", "style=\"display:none;fill:red\" display=\"none\"");
    home.write(folder / "ltr.svg", glyph_document(content));
    // The third argument names the default glyph. Indexing falls back on it for an unknown name,
    // while contains answers only for glyphs really stored.
    const FontVariant variant(folder, "ltr", "a");
    EXPECT_EQ(names_of(variant), (std::vector<std::string>{"a", "\u00e9"}));
    const Glyph* a = variant.find("a");
    ASSERT_NE(a, nullptr);
    // The first "a" is 5 wide and the second 9, so the width shows which of them was kept.
    EXPECT_EQ(a->width, 9);
    EXPECT_FALSE(a->node.has(INKSCAPE_GROUPMODE));
    // Hiding is undone in both places it can be written: the display attribute goes, and
    // display:none is cut out of the style while fill:red stays.
    EXPECT_FALSE(a->node.has("display"));
    EXPECT_EQ(a->node.get("style", ""), "fill:red");
    EXPECT_EQ(a->node.get(INKSCAPE_LABEL, ""), "a");
    EXPECT_EQ(variant["missing"], a);  // the default glyph
    EXPECT_FALSE(variant.contains("missing"));
    EXPECT_TRUE(variant.contains("\u00e9"));
}

TEST(FontVariant, GlyphsStartAtTheOriginWhateverTheTransforms) {
    FontHome home;
    // Each document puts the glyph's left edge at x 12 and its baseline at y 80 in document
    // coordinates, with the glyph 18 wide and 40 tall.
    const struct {
        const char* name;
        // All four drawings end at the same place. With the group transform, 2,60 moved by 10,20
        // gives 12,80. With the path transform, 6,40 doubled gives 12,80. In the last case a 400
        // px page over a 200 unit viewBox doubles the path and the guide at 40 alike.
        std::string document;
    } cases[] = {
        {"plain", glyph_document(glyph_layer("g", "<path d=\"M 12,80 L 30,80 L 30,40\"/>"),
                                 "width=\"200\" height=\"200\"", baseline_guide(80))},
        {"group_transform",
         glyph_document(glyph_layer("g", "<g transform=\"translate(10,20)\"><path d=\"m 2,60 18,0 0,-40\"/></g>",
                                    "transform=\"scale(1)\""),
                        "width=\"200\" height=\"200\" viewBox=\"0 0 200 200\"", baseline_guide(80))},
        {"path_transform",
         glyph_document(glyph_layer("g", "<path transform=\"scale(2)\" d=\"M 6,40 L 15,40 L 15,20\"/>"),
                        "width=\"200\" height=\"200\" viewBox=\"0 0 200 200\"", baseline_guide(80))},
        {"scaled_viewbox",
         glyph_document(glyph_layer("g", "<path d=\"M 6,40 L 15,40 L 15,20\"/>"),
                        "width=\"400\" height=\"400\" viewBox=\"0 0 200 200\"", baseline_guide(40, 200))},
    };
    for (const auto& c : cases) {
        const fs::path folder = home.dot_fonts() / c.name;
        home.write(folder / "ltr.svg", c.document);
        const FontVariant variant(folder, "ltr");
        const Glyph* g = variant.find("g");
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_NEAR(g->min_x, 12, 1e-9) << c.name;
        EXPECT_NEAR(g->baseline, 80, 1e-9) << c.name;
        EXPECT_NEAR(g->width, 18, 1e-9) << c.name;
        std::vector<host::Node> paths;
        for (const host::Node& n : g->node.descendants()) {
            if (n.has_tag(SVG_PATH_TAG)) paths.push_back(n);
        }
        // Stops this test before paths[0] is touched if the glyph lost its path or gained another.
        ASSERT_EQ(paths.size(), 1u) << c.name;
        // With no transform left on the path, its d must itself hold the moved coordinates: x 12
        // to 30 becomes 0 to 18, and y 40 to 80 becomes -40 to 0, since y grows downwards.
        EXPECT_FALSE(paths[0].has("transform"));
        const toolkit::Box box = host::Path(paths[0].get("d", "")).bounding_box();
        EXPECT_NEAR(box.left, 0, 1e-9) << c.name;
        EXPECT_NEAR(box.bottom, 0, 1e-9) << c.name;
        EXPECT_NEAR(box.top, -40, 1e-9) << c.name;
        EXPECT_FALSE(g->node.is_attached());
    }
}

TEST(FontVariant, CommandsAndClipsTravelWithTheGlyph) {
    FontHome home;
    const fs::path folder = home.dot_fonts() / "f";
    const std::string content =
        "<defs><clipPath id=\"clip1\"><path id=\"clipshape\" d=\"M 10,10 L 40,10 L 40,50 Z\"/></clipPath>"
        "<symbol id=\"korvanell_trim\"><path d=\"M 0,0 L 1,1\"/></symbol></defs>" +
        glyph_layer("t",
                    "<path id=\"shape\" d=\"M 10,50 L 40,50\" clip-path=\"url(#clip1)\"/>"
                    "<use id=\"sym\" xlink:href=\"#korvanell_trim\" x=\"30\" y=\"20\"/>"
                    "<path id=\"con\" d=\"M 30,20 L 20,50\" inkscape:connection-start=\"#sym\" "
                    "inkscape:connection-end=\"#shape\"/>"
                    "<use id=\"lonely\" xlink:href=\"#korvanell_stop\"/>");
    home.write(folder / "ltr.svg", glyph_document(content, "width=\"200\" height=\"200\"", baseline_guide(50)));
    const FontVariant variant(folder, "ltr");
    const Glyph* t = variant.find("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->min_x, 10);
    // The connector "con" runs from the symbol "sym" to "shape", so the entry is filed under the
    // shape as connector id, then symbol id. "lonely" has no connector and therefore does not
    // appear.
    EXPECT_EQ(t->commands,
              (std::map<std::string, std::vector<std::array<std::string, 2>>>{{"shape", {{"con", "sym"}}}}));
    ASSERT_EQ(t->clips.count("shape"), 1u);
    const host::Node clip = t->clips.at("shape");
    EXPECT_EQ(clip.id(), "clip1");
    // The clip moved with the glyph: its shape's left edge is at 0, its bottom on the baseline.
    const host::Node clip_shape = clip.first_child();
    // The shape's own transform is passed in, so the check holds whether the clip was moved by
    // rewriting its path or by a transform. Its left edge goes from 10 to 0 and its bottom from 50
    // to 0.
    const toolkit::Box box = host::Path(clip_shape.get("d", "")).bounding_box(clip_shape.transform());
    EXPECT_NEAR(box.left, 0, 1e-9);
    EXPECT_NEAR(box.bottom, 0, 1e-9);
    host::Node use;
    for (const host::Node& n : t->node.descendants()) {
        if (n.id() == "sym") use = n;
    }
    // The node stays empty if no descendant has the id, and this catches that before its
    // attributes are read.
    ASSERT_TRUE(use);
    // The symbol moves by the same offset as the outline: 30 - 10 = 20 and 20 - 50 = -30.
    EXPECT_EQ(use.get("x", ""), "20.0");
    EXPECT_EQ(use.get("y", ""), "-30.0");
}

// Gives each lookup test a freshly written font with a ligature, a dotted name, a combining mark,
// joining letters and a replacement glyph as the default.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::make_unique<FontHome>();
        const fs::path folder = home_->dot_fonts() / "f";
        // beh, teh, yeh with their contextual forms; alef only isolated and final.
        std::vector<std::string> names = {"o", "f", "ff", "a", "a.alt", "b", "\u0301", "\uFFFD"};
        for (const char* letter : {"\u0628", "\u062A", "\u064A"}) {
            for (const char* form : {".isol", ".init", ".medi", ".fina"}) names.push_back(std::string(letter) + form);
        }
        // Alef does not join the letter after it, so it needs no initial or medial form.
        names.push_back("\u0627.isol");
        names.push_back("\u0627.fina");
        home_->write(folder / "ltr.svg", layers_for(names));
        variant_ = std::make_unique<FontVariant>(folder, "ltr", "\uFFFD");
    }
    // Declared before the variant, so it is destroyed after it and the font folder outlives its
    // reader.
    std::unique_ptr<FontHome> home_;
    std::unique_ptr<FontVariant> variant_;
};

TEST_F(Lookup, WordsPickLigaturesFormsAndFallbacks) {
    // The longest matching name wins: "off" takes "ff" over two "f", and "a.alt" is matched as a
    // whole, whereas in "a.b" only "a" matches and the dot falls back to the default. In beh,
    // alef, beh the alef breaks the joining, so the last beh stands isolated instead of final.
    const struct {
        std::string word;
        std::vector<std::string> glyphs;
    } cases[] = {
        {"off", {"o", "ff"}},
        {"a.alt", {"a.alt"}},
        {"a.b", {"a", "\uFFFD", "b"}},
        {"\u0628\u062A\u064A", {"\u0628.init", "\u062A.medi", "\u064A.fina"}},
        {"\u0628\u0627\u0628", {"\u0628.init", "\u0627.fina", "\u0628.isol"}},
        {"\u0628", {"\u0628.isol"}},
        {"\u0628\u0628", {"\u0628.init", "\u0628.fina"}},
        // A mark between two letters keeps the joining state of the letter before it.
        {"\u0628\u0301\u062A", {"\u0628.init", "\u0301", "\u062A.fina"}},
        // Without any letter the contextual forms are passed over.
        {"\u0301", {"\u0301"}},
        {"z", {"\uFFFD"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(*variant_, c.word), c.glyphs) << c.word;
}

TEST_F(Lookup, PartsOfTheLookup) {
    // Candidates come longest name first, not in document order, where "f" precedes "ff". Taking
    // the first match then prefers the ligature.
    std::vector<std::string> f_names;
    for (const Glyph* g : variant_->glyphs_start_with(U'f')) f_names.push_back(g->name);
    EXPECT_EQ(f_names, (std::vector<std::string>{"ff", "f"}));
    std::vector<std::string> a_names;
    for (const Glyph* g : variant_->glyphs_start_with(U'a')) a_names.push_back(g->name);
    EXPECT_EQ(a_names, (std::vector<std::string>{"a.alt", "a"}));

    EXPECT_FALSE(FontVariant::is_binding(U'\u0627'));
    EXPECT_FALSE(FontVariant::is_binding(U'\uFE87'));
    EXPECT_TRUE(FontVariant::is_binding(U'\u0625'));
    EXPECT_TRUE(FontVariant::is_binding(U'\u0628'));
    EXPECT_TRUE(FontVariant::is_mark(U'\u0301'));
    EXPECT_FALSE(FontVariant::is_mark(U'a'));
    EXPECT_TRUE(FontVariant::is_letter(U'\u0628'));
    EXPECT_FALSE(FontVariant::is_letter(U'1'));

    // The length is the number of characters used up: 2 for the ligature, leaving the "o" for the
    // next call.
    const auto [glyph, length] = variant_->get_glyph(U'f', U"ffo");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->name, "ff");
    EXPECT_EQ(length, 2u);
    // The default glyph still uses up one character, so a caller can step past one the font lacks.
    const auto [fallback, one] = variant_->get_glyph(U'q', U"q");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->name, "\uFFFD");
    EXPECT_EQ(one, 1u);
}

TEST(FontVariant, DamagedFilesLeaveTheVariantOut) {
    FontHome home;
    const fs::path base = home.dot_fonts();
    const std::string good = layers_for({"a"});
    const struct {
        const char* folder;
        std::string file;
        // Three kinds of damage: half an SVG document, the first 30 bytes of an xz stream, and
        // plain SVG under an .xz name.
        std::string bytes;
    } cases[] = {
        {"truncated", "ltr.svg", good.substr(0, good.size() / 2)},
        {"damaged_xz", "ltr.svg.xz", test::xz_compress(good).substr(0, 30)},
        {"not_xz", "ltr.svg.xz", good},
    };
    for (const auto& c : cases) {
        home.write(base / c.folder / "font.json", R"({"name": "F"})");
        home.write(base / c.folder / c.file, c.bytes);
        // An intact second direction shows that one unreadable variant does not take the rest of
        // the font with it.
        home.write(base / c.folder / "rtl.svg", good);
        EXPECT_ANY_THROW(FontVariant(base / c.folder, "ltr")) << c.folder;
        Font font(base / c.folder);
        // Constructing the variant directly throws, but loading through the font must not: it
        // drops "ltr", keeps "rtl", and get_variant then answers a request for "ltr" with that
        // same "rtl" object.
        font._load_variants();
        EXPECT_EQ(font.variants.count("ltr"), 0u) << c.folder;
        ASSERT_EQ(font.variants.count("rtl"), 1u) << c.folder;
        EXPECT_EQ(font.get_variant("ltr"), font.variants.at("rtl").get()) << c.folder;
    }
}

TEST(FontVariant, EntitiesAreNeverExpanded) {
    FontHome home;
    const fs::path folder = home.dot_fonts() / "f";
    const std::string document =
        "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY big \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">"
        "<!ENTITY x \"&big;&big;&big;&big;&big;&big;&big;&big;&big;&big;\"><!ENTITY sys SYSTEM \"/etc/passwd\">]>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\">"
        "<g inkscape:label=\"GlyphLayer-&x;\"><path d=\"M 0,0 L 1,0\"/></g>"
        "<g inkscape:label=\"GlyphLayer-&sys;\"><path d=\"M 0,0 L 1,0\"/></g></svg>";
    home.write(folder / "ltr.svg", document);
    // Two outcomes pass: glyph names without the entities' text, or a FileReadError. Any other
    // exception leaves the try block and fails the test.
    try {
        const FontVariant variant(folder, "ltr");
        for (const auto& glyph : variant.glyph_list()) {
            // A run of x can only come from the nested internal entities, and "root:" is how the
            // file named by the external one usually begins.
            EXPECT_EQ(glyph->name.find("xxxx"), std::string::npos);
            EXPECT_EQ(glyph->name.find("root:"), std::string::npos);
        }
    } catch (const FileReadError&) {
        // Refusing the document is as good as reading it without the entities.
    }
}

TEST(Xz, OutputAndInputAreBounded) {
    const std::string text(5000, 'a');
    // The limit is inclusive: 5000 bytes fit a limit of 5000, and 4999 is refused instead of
    // returning shortened text. Empty input is an error too, not an empty result.
    EXPECT_EQ(xz_decompress(test::xz_compress(text), 5000), text);
    EXPECT_THROW(xz_decompress(test::xz_compress(text), 4999), FileReadError);
    EXPECT_THROW(xz_decompress("", 100), FileReadError);
    const std::string packed = test::xz_compress(text);
    // Tries each proper prefix, including those that lose only the last bytes of the stream, so
    // the decoder has to see the stream's end and not just all its data. The limit of 10000 is
    // well above 5000, so the error must come from the cut.
    for (std::size_t n = 0; n < packed.size(); ++n) {
        EXPECT_THROW(xz_decompress(packed.substr(0, n), 10000), FileReadError) << n;
    }
}

}  // namespace
}  // namespace korvanell
