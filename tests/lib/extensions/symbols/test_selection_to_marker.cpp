// Selection to marker: anchor lines, guide lines and patterns on the selected shapes.

#include <gtest/gtest.h>

#include "lib/extensions/symbols/selection_to_marker.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// The body holds four shapes in different positions towards the selected group: p and r sit inside
// it, c is a clone inside it, and q lies outside it although c refers to it. Only p and r may get
// the marker. The clone must gain no style at all, and q must keep its style unchanged, so a clone
// is not followed to its source.
TEST(SelectionToMarker, OnlyStitchableShapesInsideTheSelectionAreMarked) {
    const std::string body =
        "<g id='g'><path id='p' d='M 0,0 h 10' style='stroke:#000;fill:none'/>"
        "<use id='c' xlink:href='#q'/><rect id='r' width='5' height='5'/></g>"
        "<path id='q' d='M 0,20 h 10' style='stroke:#000'/>";
    const struct {
        const char* marker;
        bool anchor;
    } kinds[] = {{"anchor-line", true}, {"guide-line", false}};
    for (const auto& kind : kinds) {
        const std::string url = std::string("url(#korvanell-") + kind.marker + "-marker)";
        // Both branches are reduced to text so that one variable can hold the result of either
        // command; the text is parsed again below to look at its nodes.
        const std::string ran =
            kind.anchor ? run_command<SelectionToAnchorLine>(svg_document(body), {"--id=g"}).doc().to_string()
                        : run_command<SelectionToGuideLine>(svg_document(body), {"--id=g"}).doc().to_string();
        auto doc = host::Document::parse(ran);
        EXPECT_NE(doc->get_element_by_id("p").get("style", "").find("marker-start:" + url), std::string::npos);
        EXPECT_NE(doc->get_element_by_id("r").get("style", "").find("marker-start:" + url), std::string::npos);
        EXPECT_FALSE(doc->get_element_by_id("c").has("style"));
        EXPECT_EQ(doc->get_element_by_id("q").get("style"), "stroke:#000");
        // Two shapes refer to the marker, yet its definition may stand in defs just once.
        EXPECT_EQ(doc->xpath(std::string("//svg:defs/*[@id='korvanell-") + kind.marker + "-marker']").size(), 1u);
    }
}

// The drawing does hold a line that could be marked, so the message comes from the empty selection
// and not from an empty document.
TEST(SelectionToMarker, NothingSelected) {
    const std::string svg = svg_document("<path id='p' d='M 0,0 h 10' style='stroke:#000'/>");
    EXPECT_EQ(run_command<SelectionToAnchorLine>(svg, {}).messages,
              "Please select at least one object to be marked as a anchor line.\n");
    EXPECT_EQ(run_command<SelectionToGuideLine>(svg, {}).messages,
              "Please select at least one object to be marked as a guide line.\n");
}

// The pattern command with the window answered by the test.
class AnsweredPattern : public SelectionToPattern {
public:
    // Static because run_command is given only the type, so a test has no instance to set up. The
    // value outlives a run, which is why each test assigns it before running the command. Null
    // stands for a cancelled window.
    static inline nlohmann::ordered_json answer;
    // The settings as the window received them. It also outlives a run, so a test that expects no
    // window must reset it first.
    static inline nlohmann::ordered_json shown;

protected:
    // The settings are copied before the answer is merged in, so shown holds what the command
    // offered and not what the test replied. A null answer leaves them as they came, with apply
    // still false.
    void ask(nlohmann::ordered_json& settings) override {
        shown = settings;
        if (!answer.is_null()) settings.update(answer);
    }
};

// Three starting points: s is a stroke with both pattern settings, f is a fill without a stroke,
// and a is a stroke that carries another marker and an interval but no offset.
const std::string PATTERN_BODY =
    "<path id='s' d='M 0,0 h 10' style='stroke:#000;fill:none' korvanell:pattern_interval='2 3' "
    "korvanell:pattern_offset='4'/>"
    "<path id='f' d='M 0,0 h 10 v 10 Z' style='fill:#f00'/>"
    "<path id='a' d='M 0,0 h 10' style='stroke:#000;marker-start:url(#korvanell-anchor-line-marker)' "
    "korvanell:pattern_interval='1'/>";

// Values are gathered from the strokes as lists: s gives "2 3" and a gives "1" for the interval,
// while only s has an offset, "4". The selected fill f adds nothing.
TEST(SelectionToPattern, TheWindowStartsWithTheStrokesSettings) {
    AnsweredPattern::answer = nullptr;
    auto ran = run_command<AnsweredPattern>(svg_document(PATTERN_BODY), {"--id=f", "--id=s", "--id=a"});
    EXPECT_EQ(AnsweredPattern::shown, (nlohmann::ordered_json{{"interval", {"2 3", "1"}},
                                                              {"start_offset", {"4"}},
                                                              {"remove", false},
                                                              {"apply", false}}));
    // Cancelled: nothing changes.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg_document(PATTERN_BODY))->to_string());
}

TEST(SelectionToPattern, ApplyWritesTheMarkerAndTheStrokeSettings) {
    // Each interval is paired with the text expected on the stroke. Whole numbers are rewritten
    // plainly, so " 07 +2 -1 " becomes "7 2 -1" and a double space shrinks to one. Text that is
    // not made of whole numbers, such as "a, b" or "2.5", falls back to "1", but an empty interval
    // stays empty.
    const struct {
        const char* interval;
        const char* written;
    } cases[] = {{"3  5", "3 5"}, {"a, b", "1"}, {"", ""}, {" 07 +2 -1 ", "7 2 -1"}, {"2.5", "1"}};
    for (const auto& c : cases) {
        AnsweredPattern::answer = {{"interval", c.interval}, {"start_offset", 9}, {"remove", false}, {"apply", true}};
        auto ran = run_command<AnsweredPattern>(svg_document(PATTERN_BODY), {"--id=s", "--id=f"});
        EXPECT_EQ(ran.node("s").get("korvanell:pattern_interval"), c.written) << c.interval;
        // The offset arrives as a number, is stored as text and replaces the 4 that s started
        // with.
        EXPECT_EQ(ran.node("s").get("korvanell:pattern_offset"), "9");
        EXPECT_NE(ran.node("s").get("style", "").find("marker-start:url(#korvanell-pattern-marker)"),
                  std::string::npos);
        // A fill gets the marker alone.
        EXPECT_NE(ran.node("f").get("style", "").find("marker-start:url(#korvanell-pattern-marker)"),
                  std::string::npos);
        EXPECT_FALSE(ran.node("f").has("korvanell:pattern_interval"));
        EXPECT_FALSE(ran.node("f").has("korvanell:pattern_offset"));
    }
}

// The first run puts the pattern marker on s alone, and its output is the drawing for the second
// run, which removes from both s and a. The interval and offset in the second answer must not be
// written.
TEST(SelectionToPattern, RemoveTakesOffPatternsOnly) {
    AnsweredPattern::answer = {{"interval", "5"}, {"start_offset", 1}, {"remove", false}, {"apply", true}};
    auto marked = run_command<AnsweredPattern>(svg_document(PATTERN_BODY), {"--id=s"});
    AnsweredPattern::answer = {{"interval", "5"}, {"start_offset", 1}, {"remove", true}, {"apply", true}};
    auto removed = run_command<AnsweredPattern>(marked.doc().to_string(), {"--id=s", "--id=a"});
    // The style is back to its exact starting text, so no empty marker property is left behind.
    EXPECT_EQ(removed.node("s").get("style", ""), "stroke:#000;fill:none");
    EXPECT_FALSE(removed.node("s").has("korvanell:pattern_interval"));
    EXPECT_FALSE(removed.node("s").has("korvanell:pattern_offset"));
    // Another marker stays; the pattern settings go all the same.
    EXPECT_NE(removed.node("a").get("style", "").find("anchor-line"), std::string::npos);
    EXPECT_FALSE(removed.node("a").has("korvanell:pattern_interval"));
}

TEST(SelectionToPattern, NothingSelected) {
    AnsweredPattern::answer = nullptr;
    // An earlier test in the same process may have filled this. Only after the reset does a null
    // value at the end prove that the window was never asked.
    AnsweredPattern::shown = nullptr;
    auto ran = run_command<AnsweredPattern>(svg_document(PATTERN_BODY), {});
    EXPECT_EQ(ran.messages, "Please select at least one element.\n");
    EXPECT_TRUE(AnsweredPattern::shown.is_null());
}

}  // namespace
}  // namespace korvanell
