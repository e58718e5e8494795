/*
 * Checks which paths of a glyph layer receive the korvanell:force_lock_stitches mark under the
 * distance rule, the last-element rule and the last-group-element rule. Small documents are put
 * together from line() and hidden_glyph_document(), the command runs on them with one set of
 * options, and marked() reads the result back by path id. Besides the marks, the tests follow the
 * visibility of the layers, the handling of bad distance bounds, and what happens when the
 * document has no glyph layer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/extensions/lettering/lettering_force_lock_stitches.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"
#include "toolkit/number_text.h"

namespace korvanell {
namespace {

using test::run_command;

constexpr const char* BLACK = "fill:none;stroke:#000000;stroke-width:1px";

// All lines lie at y = 10, so the gap between two of them is simply the next x0 minus the previous
// x1. `extra` is inserted as raw attributes and has to bring its own quotes.
std::string line(const std::string& id, double x0, double x1, const std::string& style = BLACK,
                 const std::string& extra = {}) {
    return "<path id='" + id + "' style='" + style + "' " + extra + " d='M " + toolkit::shortest_text(x0) + ",10 L " +
           toolkit::shortest_text(x1) + ",10'/>";
}

std::string hidden_glyph_document(const std::string& body) {
    // SVG_HEAD stops inside the opening svg tag, which is why the next literal starts with ">".
    // The second layer, "Other", has no GlyphLayer- label and starts out visible, so it shows what
    // the command does to layers that hold no glyph.
    return std::string(test::SVG_HEAD) +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id='other' inkscape:groupmode='layer' inkscape:label='Other'/>"
           "<g id='glyph' inkscape:groupmode='layer' inkscape:label='GlyphLayer-A' style='display:none'>" +
           body + "</g></svg>";
}

bool marked(const test::Ran<LetteringForceLockStitches>& ran, const std::string& id) {
    // An absent attribute compares unequal to "True", so an untouched path counts as not marked.
    return ran.node(id).get("korvanell:force_lock_stitches") == "True";
}

TEST(LetteringForceLockStitches, DistanceRuleMarksShortGapsToTheSameColour) {
    const double mm = PIXELS_PER_MM;
    // Gaps of 0.5 and 3.0 mm fall outside the default bounds and 2.0 mm inside. Moving the bounds
    // to 2.5 and 4 turns the results for 2.0 and 3.0 around. A different stroke colour, or
    // satin_only on plain strokes, suppresses the mark even at a fitting gap.
    const struct {
        double gap_mm;
        const char* next_style;
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {2.0, BLACK, {}, true},
        {0.5, BLACK, {}, false},
        {3.0, BLACK, {}, false},
        {2.0, "fill:none;stroke:#ff0000;stroke-width:1px", {}, false},
        {2.0, BLACK, {"--satin_only=true"}, false},
        {2.0, BLACK, {"--min_distance=2.5", "--max_distance=4"}, false},
        {3.0, BLACK, {"-i", "2.5", "-a", "4"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--distance=true"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // "first" ends at x = 20, and the gap is converted because the path data is in pixels
        // while the options are in millimetres.
        const double start = 20 + c.gap_mm * mm;
        const auto ran = run_command<LetteringForceLockStitches>(hidden_glyph_document(
                                                                     line("first", 0, 20) +
                                                                     line("second", start, start + 20, c.next_style)),
                                                                 args);
        // The mark goes on the path before the gap; "second" has nothing after it and stays
        // unmarked.
        EXPECT_EQ(marked(ran, "first"), c.expected) << c.gap_mm << " " << c.next_style;
        EXPECT_FALSE(marked(ran, "second"));
        // The glyph layer was shown for the walk and is hidden again, like every layer.
        EXPECT_EQ(ran.node("glyph").get("style"), "display:none");
        EXPECT_EQ(ran.node("other").get("style"), "display:none");
    }
}

TEST(LetteringForceLockStitches, WithoutGlyphLayersOnlyTheDistanceRuleRunsOnTheDocument) {
    const std::string body = line("first", 0, 20) + line("second", 20 + 2 * PIXELS_PER_MM, 40);
    const auto ran =
        run_command<LetteringForceLockStitches>(test::svg_document(body), {"-d", "true", "-l", "true", "-g", "true"});
    EXPECT_TRUE(marked(ran, "first"));
    // "second" is the last path of the document and of its layer, so a mark here would mean that
    // the -l or -g rule had run without a glyph layer.
    EXPECT_FALSE(marked(ran, "second"));
    // Without glyph layers the visibility is left alone: no style attribute is added to the layer.
    EXPECT_EQ(ran.node("layer").get("style"), std::nullopt);
}

TEST(LetteringForceLockStitches, ReversedBoundsAreReportedAndMarkNothing) {
    const std::string body = line("first", 0, 20) + line("second", 20 + 2 * PIXELS_PER_MM, 40);
    const auto ran =
        run_command<LetteringForceLockStitches>(hidden_glyph_document(body),
                                                {"--distance=true", "--max_distance=1", "--min_distance=3"});
    // Reversed bounds end in a message to the user, whereas a value outside the allowed range
    // throws an ArgumentError, as the next test shows.
    EXPECT_EQ(ran.messages, "The maximum value is smaller than the minimum value.\n");
    EXPECT_FALSE(marked(ran, "first"));
}

// The distances count only with the distance rule: without it any value is ignored, with it
// they are held to the dialog's range.
TEST(LetteringForceLockStitches, DistancesCountOnlyWithTheDistanceRule) {
    const std::string body = line("first", 0, 20) + line("second", 20 + 2 * PIXELS_PER_MM, 40);
    const auto ran =
        run_command<LetteringForceLockStitches>(hidden_glyph_document(body),
                                                {"--last_element=true", "--max_distance=500", "--min_distance=200"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_THROW(run_command<LetteringForceLockStitches>(hidden_glyph_document(body),
                                                         {"--distance=true", "--max_distance=500"}),
                 host::ArgumentError);
}

TEST(LetteringForceLockStitches, LastElementRulesSkipMarkersAndConnectors) {
    // Each ending has something to skip. In g2 the empty group follows the satin, so "satin" still
    // counts as the last element; at the end of the layer a path with a marker in its style and a
    // connector follow "c". The layer itself is not treated as a group: the group rule leaves "c"
    // unmarked.
    const std::string body =
        "<g id='g1'>" + line("a", 0, 10) + line("b", 20, 30) + "</g>" + "<g id='g2'>" +
        line("satin", 0, 10, BLACK, "korvanell:satin_column='True'") + "<g id='empty'/></g>" + line("c", 40, 50) +
        line("marked_shape", 60, 70, std::string(BLACK) + ";marker-start:url(#korvanell-pattern-marker)") +
        "<path id='command_connector1' d='M 0,0 L 1,1'/>";
    // satin_only filters the element a rule has picked and does not look for another one: with
    // last_element the pick is "c", a plain stroke, so nothing is marked although "satin" comes
    // earlier.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> marks;
    } cases[] = {
        {{"--last_element=true"}, {"c"}},
        {{"--last_group_element=true"}, {"b", "satin"}},
        {{"--last_group_element=true", "--last_element=true"}, {"b", "satin", "c"}},
        {{"--last_group_element=true", "--satin_only=true"}, {"satin"}},
        {{"--last_element=true", "--satin_only=true"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto ran = run_command<LetteringForceLockStitches>(hidden_glyph_document(body), c.args);
        std::vector<std::string> marks;
        // The marks are collected in the order of this list, so the expected vectors have to
        // follow it too.
        for (const std::string id : {"a", "b", "satin", "c", "marked_shape", "command_connector1"}) {
            if (marked(ran, id)) marks.push_back(id);
        }
        EXPECT_EQ(marks, c.marks) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace korvanell
