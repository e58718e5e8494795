/*
 * Checks that get_text gives one line for each top-level tspan, and one for text lying outside
 * them, joined by a newline unless another separator is passed.
 */
#include "host/text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(TextElement, LinesOfTheElementAndItsTspans) {
    // Blank text between tspans makes no line, but an empty tspan does: the case whose first tspan
    // has no content starts with a newline, whereas an empty text element gives an empty string.
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {"<text id='t'>Sugar Pink 1624</text>", "Sugar Pink 1624"},
        // The editor's lines, written with indentation between them.
        {"<text id='t'>\n  <tspan>Red 1</tspan>\n  <tspan>Blue 2</tspan>\n</text>", "Red 1\nBlue 2"},
        // Nested tspans belong to their line, with the text around them.
        {"<text id='t'><tspan>Dark <tspan>Red</tspan> 7</tspan><tspan>x</tspan></text>", "Dark Red 7\nx"},
        {"<text id='t'>lead<tspan>line</tspan></text>", "lead\nline"},
        {"<text id='t'><tspan></tspan><tspan>b</tspan></text>", "\nb"},
        {"<text id='t'/>", ""},
    };
    for (const auto& c : cases) {
        const auto doc = Document::parse(std::string("<svg xmlns='http://www.w3.org/2000/svg'>") + c.body + "</svg>");
        EXPECT_EQ(get_text(doc->get_element_by_id("t")), c.text) << c.body;
    }
    const auto doc = Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg'><text id='t'><tspan>a b</tspan><tspan>c</tspan></text></svg>");
    EXPECT_EQ(get_text(doc->get_element_by_id("t"), " "), "a b c");
}

}  // namespace
}  // namespace host
