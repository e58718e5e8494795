/*
 * Runs the glyph organizer on generated font files and compares the layers, groups and copies it
 * leaves behind. organize() is the common path: it writes the SVG to a temporary folder, captures
 * the command's output and messages, and parses the output again, so the checks look at the
 * document as written. The helpers after it turn parts of that document into lists of labels in
 * document order. The tests take the steps one at a time, then the duplicate check and the
 * sorting, and finally run step1 to step8 in sequence, each on the output of the one before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/extension.h"
#include "lib/extensions/lettering/lettering_organize_glyphs.h"
#include "lib/svg/tags.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

// Leaves the svg element open; whoever uses it adds the content and the closing tag.
const std::string GLYPHS_HEAD =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100\" height=\"100\">"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>";

// A font file with one glyph layer per name, each holding one path.
std::string font_file(const std::vector<std::string>& names, const std::string& extra = {}) {
    std::string body;
    for (const std::string& name : names) {
        // The name goes into the attribute unescaped, so a glyph such as a double quote, "&" or
        // "<" cannot be passed through here. An empty name gives the bare label "GlyphLayer-".
        body +=
            "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-" + name + "\"><path d=\"M 0,0 L 1,1\"/></g>";
    }
    return GLYPHS_HEAD + body + extra + "</svg>";
}

// `document` is parsed from `svg`, not taken from the command. `svg` can be passed to organize()
// again to run a further step.
struct Result {
    std::string svg;
    std::unique_ptr<host::Document> document;
    std::string messages;
};

Result organize(const std::string& svg, const std::vector<std::string>& options) {
    test::TempDir dir("organize");
    ::setenv("HOME", dir.path().c_str(), 1);
    const std::string file = dir.write("font.svg", svg);
    std::vector<std::string> args = options;
    // The input file is a positional argument and follows the options.
    args.push_back(file);
    std::ostringstream out;
    // The command writes its document to the host's output stream, so that stream is swapped for
    // the run and put back before the result is built.
    std::ostream* previous = host::set_output_stream(&out);
    test::Messages messages;
    LetteringOrganizeGlyphs().run(args);
    host::set_output_stream(previous);
    Result result{out.str(), nullptr, messages.text()};
    result.document = host::Document::parse(result.svg);
    return result;
}

// An element without a label shows up as its tag name, for instance "<g>", so a stray group is
// visible in a failed comparison.
std::string label_of(const host::Node& n) { return n.get(INKSCAPE_LABEL, "<" + n.local_name() + ">"); }

// The labels of the groups among an element's children, in order.
std::vector<std::string> group_labels(const host::Node& parent) {
    std::vector<std::string> labels;
    for (const host::Node& child : parent.children()) {
        // Paths are passed over, so for a glyph layer the list holds just the copies it received
        // and not its own outline.
        if (child.has_tag(SVG_GROUP_TAG)) labels.push_back(label_of(child));
    }
    return labels;
}

// Looks at direct children only and returns the first match. An empty node, which tests as false,
// means there is none; several checks below use that to show that a layer or group is gone.
host::Node child_labelled(const host::Node& parent, const std::string& label) {
    for (const host::Node& child : parent.children()) {
        if (child.get(INKSCAPE_LABEL, "") == label) return child;
    }
    return {};
}

// The labels of the groups inside the root-level group of that label.
std::vector<std::string> group_content(const Result& r, const std::string& label) {
    const host::Node group = child_labelled(r.document->root(), label);
    // A missing group yields a placeholder entry and so cannot be confused with a group that
    // exists but is empty.
    return group ? group_labels(group) : std::vector<std::string>{"<no group " + label + ">"};
}

TEST(LetteringOrganizeGlyphs, Step1CleansLocksHidesAndBringsUpTheBasicPunctuation) {
    const Result r = organize(font_file({"a", ",", "b", "", ".null", " ", "\u200B", "\uE000", ".", "c", "-", "d"}),
                              {"--action=step1"});
    // The layers with an empty name, ".null", the space and U+200B are deleted, while the
    // private-use U+E000 is kept. Comma, full stop and hyphen move to the end in that fixed order,
    // whatever their order in the font.
    EXPECT_EQ(group_labels(r.document->root()),
              (std::vector<std::string>{"GlyphLayer-a", "GlyphLayer-b", "GlyphLayer-\uE000", "GlyphLayer-c",
                                        "GlyphLayer-d", "GlyphLayer-,", "GlyphLayer-.", "GlyphLayer--"}));
    const struct {
        const char* label;
        bool locked;
    } cases[] = {
        {"GlyphLayer-a", false}, {"GlyphLayer-b", false}, {"GlyphLayer-\uE000", false}, {"GlyphLayer-c", false},
        {"GlyphLayer-d", true},  {"GlyphLayer-,", false}, {"GlyphLayer-.", false},      {"GlyphLayer--", false},
    };
    for (const auto& c : cases) {
        const host::Node layer = child_labelled(r.document->root(), c.label);
        EXPECT_EQ(layer.get("style", ""), "display:none") << c.label;
        // "d" is the last layer before the punctuation and the only one locked. On the others the
        // attribute is absent, not set to a false value.
        EXPECT_EQ(layer.get(SODIPODI_INSENSITIVE), c.locked ? std::optional<std::string>("True") : std::nullopt)
            << c.label;
    }
    EXPECT_EQ(r.messages, "");

    // Only the full stop exists here, so the comma and the hyphen are created and named in the
    // message, and the full stop still ends up between them.
    const Result added = organize(font_file({"a", "."}), {"-c", "step1"});
    EXPECT_EQ(group_labels(added.document->root()),
              (std::vector<std::string>{"GlyphLayer-a", "GlyphLayer-,", "GlyphLayer-.", "GlyphLayer--"}));
    EXPECT_EQ(added.messages, "This or these glyphs have been added:\n, - \nEither  fill them or delete them\n");
    const host::Node comma = child_labelled(added.document->root(), "GlyphLayer-,");
    EXPECT_EQ(comma.get("style", ""), "display:none");
    EXPECT_TRUE(comma.is_layer());
    EXPECT_TRUE(comma.children().empty());
    // A later step's cleanup deletes the added layer while it is still empty.
    const Result later = organize(added.svg, {"--action=step2"});
    EXPECT_FALSE(child_labelled(later.document->root(), "GlyphLayer-,"));
}

TEST(LetteringOrganizeGlyphs, DuplicatesAreReportedWithTheirNames) {
    // The duplicate action also reports when it finds nothing, while step1 mentions duplicates
    // only when there are some. A character without a name is given by its code point. The step1
    // cases include the basic punctuation, because otherwise the message about added glyphs would
    // appear too. The unknown action stays silent even with a repeated glyph.
    const struct {
        std::vector<std::string> glyphs;
        std::vector<std::string> options;
        std::string messages;
    } cases[] = {
        {{"a", "b"}, {"--action=duplicate"}, "No duplicated glyph found\n"},
        {{"a", "b", "a"}, {"--action=duplicate"}, "Found duplicated glyphs in font file: a\nLATIN SMALL LETTER A\n"},
        {{"\uE000", "\uE000", ",", ".", "-"},
         {"-cduplicate"},
         "Found duplicated glyphs in font file: \uE000\nU+E000\n"},
        {{"a", "b", "a", ",", ".", "-"},
         {"--action=step1"},
         "Found duplicated glyphs in font file: a\nLATIN SMALL LETTER A\n"},
        {{"a", "b", ",", ".", "-"}, {"--action=step1"}, ""},
        {{"a", "a"}, {"--action=other"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(organize(font_file(c.glyphs), c.options).messages, c.messages) << c.options[0];
}

TEST(LetteringOrganizeGlyphs, SortGroupsEveryGlyphByCategory) {
    const Result r = organize(font_file({"A", "a", "1", " ", "!", "$", "\uE000", "a", "2"}), {"--action=sort"});
    // Two layers remain ungrouped at the root: the space and one of the two "a" layers, since a
    // group takes a repeated name only once.
    EXPECT_EQ(group_labels(r.document->root()),
              (std::vector<std::string>{"GlyphLayer- ", "GlyphLayer-a", "Special", "Digits", "Symbols", "Punctuation",
                                        "Lower Case Letters", "Upper Case Letters"}));
    EXPECT_EQ(group_content(r, "Digits"), (std::vector<std::string>{"GlyphLayer-1", "GlyphLayer-2"}));
    EXPECT_EQ(group_content(r, "Lower Case Letters"), (std::vector<std::string>{"GlyphLayer-a"}));
    EXPECT_EQ(group_content(r, "Special"), (std::vector<std::string>{"GlyphLayer-\uE000"}));
}

TEST(LetteringOrganizeGlyphs, StepsGatherTheirGlyphsAndCopyTheirParts) {
    // One row checks two things that need not be connected: the full content of `group`, and the
    // copies found in `layer`, which may lie elsewhere. In step3 the colon receives the full stop
    // twice, once per dot, and "1" receives "l" and "I" as starting shapes. In step8 U+1E09 is
    // built from U+00E7 and U+0301, not from c and two marks, because the font has the larger
    // piece; U+1F82 has no such piece and receives its base letter and three marks.
    const struct {
        const char* action;
        std::vector<std::string> glyphs;
        const char* group;
        std::vector<std::string> group_layers;
        const char* layer;                // a layer inside the document
        std::vector<std::string> copies;  // the copies it received, in order
    } cases[] = {
        {"step2",
         {"b", "\u00E9", "e", "\u0301", "B", "\u05D0"},
         "Lower Case Letters",
         {"GlyphLayer-b", "GlyphLayer-e"},
         "GlyphLayer-b",
         {}},
        {"step2", {"b", "B", "\u05D0"}, "Other Letters", {"GlyphLayer-\u05D0"}, "GlyphLayer-B", {}},
        {"step3",
         {".", ":", "l", "I", "1", "9", ">", "+"},
         "Digits",
         {"GlyphLayer-1", "GlyphLayer-9"},
         "GlyphLayer-:",
         {" .", " ."}},
        {"step3", {".", ":", "l", "I", "1", "9", ">", "+"}, "Symbols", {"GlyphLayer-+"}, "GlyphLayer-1", {" l", " I"}},
        {"step4",
         {"(", ")", "/", "\\", "\u00BB"},
         "Closing Punctuation",
         {"GlyphLayer-)", "GlyphLayer-\u00BB", "GlyphLayer-/"},
         "GlyphLayer-/",
         {" \\"}},
        {"step7",
         {"\u00E9", "e", "\u0301"},
         "Two pieces letters",
         {"GlyphLayer-\u00E9"},
         "GlyphLayer-\u00E9",
         {" \u0301", " e"}},
        {"step7", {"\uFB01", "f", "i"}, "Two pieces letters", {"GlyphLayer-\uFB01"}, "GlyphLayer-\uFB01", {" i", " f"}},
        {"step8",
         {"\u1E09", "\u00E7", "\u0301", "c", "\u0327"},
         "Other composed letters",
         {"GlyphLayer-\u1E09"},
         "GlyphLayer-\u1E09",
         {" \u00E7", " \u0301"}},
        {"step8",
         {"\u1F82", "\u03B1", "\u0313", "\u0300", "\u0345"},
         "Other composed letters",
         {"GlyphLayer-\u1F82"},
         "GlyphLayer-\u1F82",
         {" \u03B1", " \u0313", " \u0300", " \u0345"}},
    };
    for (const auto& c : cases) {
        const Result r = organize(font_file(c.glyphs), {std::string("--action=") + c.action});
        EXPECT_EQ(group_content(r, c.group), c.group_layers) << c.action << " " << c.group;
        // Searches the whole tree, since the layer may sit in a group by now. Without a break the
        // last match wins, which makes no difference as no name is repeated in these fonts.
        host::Node layer;
        for (const host::Node& n : r.document->root().descendants()) {
            if (n.get(INKSCAPE_LABEL, "") == c.layer) layer = n;
        }
        // The copies below are read from this node, so a layer that was not found has to end the
        // test here.
        ASSERT_TRUE(layer) << c.action << " " << c.layer;
        std::vector<std::string> copies = group_labels(layer);
        EXPECT_EQ(copies, c.copies) << c.action << " " << c.layer;
        for (const host::Node& copy : layer.children()) {
            if (!copy.has_tag(SVG_GROUP_TAG)) continue;
            // A copy must not be a layer, otherwise it would count as a glyph of its own in later
            // steps. It is shown even though it sits among hidden layers, so it becomes visible
            // together with its parent.
            EXPECT_FALSE(copy.is_layer());
            EXPECT_EQ(copy.get("style", ""), "display:inline");
            EXPECT_EQ(copy.children().size(), 1u);
        }
    }
}

TEST(LetteringOrganizeGlyphs, DiacriticsMissingFromTheFontGetLayersOfTheirOwn) {
    // U+0301 is used by two glyphs and missing: step 5 gives it a layer with a copy of the
    // spacing accent, or of its first user when the font has no spacing accent.
    const Result spacing = organize(font_file({"\u00E9", "\u00E1", "\u00B4", "\u0308", "\u00FC"}), {"--action=step5"});
    // U+0308 already had a layer, which is merely gathered into the group; U+0301 is new and
    // follows it.
    EXPECT_EQ(group_content(spacing, "Simple Diacritics"),
              (std::vector<std::string>{"GlyphLayer-\u0308", "GlyphLayer-\u0301"}));
    const host::Node diacritics = child_labelled(spacing.document->root(), "Simple Diacritics");
    EXPECT_EQ(group_labels(child_labelled(diacritics, "GlyphLayer-\u0301")), (std::vector<std::string>{" \u00B4"}));

    const Result letter = organize(font_file({"\u00E9", "\u00E1"}), {"--action=step5"});
    const host::Node group = child_labelled(letter.document->root(), "Simple Diacritics");
    EXPECT_EQ(group_labels(child_labelled(group, "GlyphLayer-\u0301")), (std::vector<std::string>{" \u00E9"}));

    // Used by one glyph only, the mark is no missing piece: nothing left for step 6.
    const Result single = organize(font_file({"\u00E9", "e"}, "<g inkscape:label=\"empty\"/>"), {"--action=step6"});
    EXPECT_EQ(single.messages, "nothing to do, you are ready for next step\n");
    // The cleanup of empty groups runs even when the step itself finds nothing to do.
    EXPECT_FALSE(child_labelled(single.document->root(), "empty"));

    // Not simple: COMBINING DOT BELOW goes to step 6 and gets a copy of ".".
    const Result other = organize(font_file({"\u1EA1", "\u1EB9", "."}), {"--action=step6"});
    EXPECT_EQ(group_content(other, "Other Diacritics"), (std::vector<std::string>{"GlyphLayer-\u0323"}));
    const host::Node others = child_labelled(other.document->root(), "Other Diacritics");
    // U+1EA1 and U+1EB9 both contain U+0323, so it counts as missing. Here the copy of the first
    // user comes along with the full stop, unlike the case of the acute above, where the spacing
    // accent stands alone.
    EXPECT_EQ(group_labels(child_labelled(others, "GlyphLayer-\u0323")), (std::vector<std::string>{" \u1EA1", " ."}));
}

TEST(LetteringOrganizeGlyphs, EquivalentPunctuationIsAddedFromItsFirstMember) {
    const Result r = organize(font_file({"'", "\u201C", "\u201D"}), {"--action=step5"});
    // The apostrophes get U+2019 and U+02BC from "'"; U+0022 gets a layer from each class of
    // quotation marks, and both copies go into the first of them; the second stays empty and
    // goes with the cleanup.
    EXPECT_EQ(group_content(r, "Additional Punctuation"),
              (std::vector<std::string>{"GlyphLayer-\u2019", "GlyphLayer-\u02BC", "GlyphLayer-\"", "GlyphLayer-\u00AB",
                                        "GlyphLayer-\u00BB"}));
    const host::Node group = child_labelled(r.document->root(), "Additional Punctuation");
    EXPECT_EQ(group_labels(child_labelled(group, "GlyphLayer-\u2019")), (std::vector<std::string>{" '"}));
    EXPECT_EQ(group_labels(child_labelled(group, "GlyphLayer-\"")), (std::vector<std::string>{" \u201C", " \u201D"}));
    EXPECT_EQ(group_labels(child_labelled(group, "GlyphLayer-\u00BB")), (std::vector<std::string>{" \u201D"}));
    // None of these glyphs is or contains a diacritic, and a group without content is not left
    // behind.
    EXPECT_FALSE(child_labelled(r.document->root(), "Simple Diacritics"));
}

TEST(LetteringOrganizeGlyphs, DocumentsWithoutGlyphLayersComeBackUnchanged) {
    const std::string svg = GLYPHS_HEAD + "<g inkscape:label=\"empty\"/><path d=\"M 0,0 L 1,1\"/></svg>";
    // The reference is the output of an action that does nothing, not the input string, because
    // writing the document may change its text without changing its content. The empty group has
    // to survive too: the cleanup that removes it elsewhere does not run without glyph layers.
    const std::string unchanged = organize(svg, {"--action=none"}).svg;
    for (const char* action :
         {"step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8", "duplicate", "sort"}) {
        const Result r = organize(svg, {std::string("--action=") + action, "--tabs=x"});
        EXPECT_EQ(r.svg, unchanged) << action;
        EXPECT_EQ(r.messages, "") << action;
    }
}

TEST(LetteringOrganizeGlyphs, TheStepsRunOneAfterAnother) {
    // Comma, full stop and hyphen are included, so step1 has nothing to add. U+0323 is left out
    // although U+1EA1 and U+1EB9 both need it, which makes step6 create it.
    std::string svg =
        font_file({"a", "b", "\u00E9", "\u00E1", "e",      "A",      ".",      ",", "-",      ":",      "1",     "l",
                   "I", "(", ")",      "\u00B4", "\u1EA1", "\u1EB9", "\u1E09", "c", "\u00E7", "\u0301", "\u0327"});
    for (const char* action : {"step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8"}) {
        // Each step works on the text the previous one wrote, so whatever is to last between steps
        // has to be stored in the document.
        svg = organize(svg, {std::string("--action=") + action}).svg;
    }
    // By now several glyphs hold copies of others. They must not be reported, since a copy is no
    // glyph layer.
    const Result r = organize(svg, {"--action=duplicate"});
    EXPECT_EQ(r.messages, "No duplicated glyph found\n");
    // Every step left its group on top of the previous one.
    const std::vector<std::string> labels = group_labels(r.document->root());
    // The names to look for, which include "Additional Punctuation" although this font never gets
    // that group; it is missing from the expected list below.
    const std::vector<std::string> groups = {"Lower Case Letters",    "Upper Case Letters",  "Digits",
                                             "Punctuation",           "Closing Punctuation", "Additional Punctuation",
                                             "Simple Diacritics",     "Other Diacritics",    "Two pieces letters",
                                             "Other composed letters"};
    std::vector<std::string> found;
    for (const std::string& label : labels) {
        // Keeps the order of the document, so the comparison covers the stacking of the groups as
        // well as their presence.
        if (std::find(groups.begin(), groups.end(), label) != groups.end()) found.push_back(label);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Lower Case Letters", "Upper Case Letters", "Digits", "Punctuation",
                                               "Closing Punctuation", "Simple Diacritics", "Other Diacritics",
                                               "Two pieces letters", "Other composed letters"}));
    EXPECT_EQ(group_content(r, "Other Diacritics"), (std::vector<std::string>{"GlyphLayer-\u0323"}));
    // No glyph layer got lost on the way.
    int layers = 0;
    // Goes through all descendants because most glyph layers now sit inside groups. Copies are
    // left out: they are no layers, and their labels start with a space instead of "GlyphLayer-".
    for (const host::Node& n : r.document->root().descendants()) {
        if (n.is_layer() && n.get(INKSCAPE_LABEL, "").starts_with("GlyphLayer-")) ++layers;
    }
    EXPECT_EQ(layers, 24);  // the font's 23 and the missing dot below
}

}  // namespace
}  // namespace korvanell
