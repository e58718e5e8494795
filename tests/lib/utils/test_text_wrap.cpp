// Wrapping paragraphs into lines for text laid out in the document.

#include <gtest/gtest.h>

#include "lib/utils/text_wrap.h"

namespace korvanell {
namespace {

using Lines = std::vector<std::string>;

// Lines are filled as far as the width allows. In "one two three" at width 8, "one two" takes 7
// and the next word no longer fits. A word longer than a whole line starts in the room left: after
// "ab " at width 6 there are 3 places, which take "cde". The last row is 5 code points but 9
// bytes, so counting bytes would break it.
TEST(WrapText, BreaksAtBlanksAndHyphensAndCutsLongWords) {
    const struct {
        const char* what;
        std::string text;
        std::size_t width;
        Lines lines;
    } cases[] = {
        {"fits", "one two", 10, {"one two"}},
        {"at a blank", "one two three", 8, {"one two", "three"}},
        {"blanks at the ends go", "  one   two  ", 5, {"one", "two"}},
        {"blanks between words stay", "one  two", 10, {"one  two"}},
        {"tabs and line breaks are blanks", "one\ttwo\nthree", 20, {"one two three"}},
        {"after a hyphen", "well-known words", 6, {"well-", "known", "words"}},
        {"not after a lone hyphen", "Object -> Objects", 9, {"Object ->", "Objects"}},
        {"a long word is cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a long word fills the line", "ab cdefghij", 6, {"ab cde", "fghij"}},
        {"nothing", "", 10, {}},
        {"only blanks", "   ", 10, {}},
        {"code points, not bytes", "\xc3\xa4\xc3\xa4\xc3\xa4 \xc3\xb6", 5, {"\xc3\xa4\xc3\xa4\xc3\xa4 \xc3\xb6"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, c.width), c.lines) << c.what;
}

// The text is plain ASCII, so size() equals the number of code points here. A line must not be
// empty, as front and back need a character.
TEST(WrapText, EveryPieceFitsAndNoWordIsLost) {
    const std::string text =
        "It is possible, that one object contains more than one error, yet there will be only one pointer per "
        "object.  Run this function again, when further errors occur.";
    std::string rejoined;
    for (const std::string& line : wrap_text(text, 60)) {
        EXPECT_LE(line.size(), 60u);
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        rejoined += (rejoined.empty() ? "" : " ") + line;
    }
    // Only the blanks at the breaks were dropped.
    std::string squeezed;
    // Both texts are compared without blanks, because the doubled blank after "object." may or may
    // not fall on a break.
    for (char c : text)
        if (c != ' ') squeezed += c;
    std::string rejoined_squeezed;
    for (char c : rejoined)
        if (c != ' ') rejoined_squeezed += c;
    EXPECT_EQ(rejoined_squeezed, squeezed);
}

}  // namespace
}  // namespace korvanell
