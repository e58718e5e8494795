// What the preferences window opens with: the document's lengths and its export rotation as
// one of the three entries the window offers.

#include <gtest/gtest.h>

#include <string>

#include "host/document.h"
#include "lib/extensions/settings/preferences.h"
#include "lib/metadata.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

// Builds a document around one piece of metadata that varies, reads it through read_preferences
// and compares the values with what was stored. The three lengths are fixed in document_with, so
// the cases differ only in their rotation. The tree is written out as text before and after the
// read, so a write made while reading shows up as a difference.
std::string document_with(const std::string& metadata) {
    return std::string(test::SVG_HEAD) +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "<korvanell:min_stitch_len_mm>0.2</korvanell:min_stitch_len_mm>"
           "<korvanell:collapse_len_mm>2.5</korvanell:collapse_len_mm>"
           "<korvanell:min_satin_stroke_width_mm>0.4</korvanell:min_satin_stroke_width_mm>" +
           metadata + "</metadata></svg>";
}

TEST(Preferences, OpensWithTheDocumentsLengthsAndAnOfferedRotation) {
    // The stored text goes in as raw XML. The empty one leaves the rotation element out
    // altogether, and a number in double quotes has to read the same as the bare number.
    const struct {
        const char* stored;
        int shown;
    } cases[] = {
        {"", 0},
        {"<korvanell:rotate_on_export>-90</korvanell:rotate_on_export>", -90},
        {"<korvanell:rotate_on_export>90</korvanell:rotate_on_export>", 90},
        {"<korvanell:rotate_on_export>\"90\"</korvanell:rotate_on_export>", 90},
        // No entry offers these: the window shows "Don't rotate" and OK stores 0.
        {"<korvanell:rotate_on_export>180</korvanell:rotate_on_export>", 0},
        {"<korvanell:rotate_on_export>\"left\"</korvanell:rotate_on_export>", 0},
    };
    for (const auto& c : cases) {
        auto doc = host::Document::parse(document_with(c.stored));
        KorvanellMetadata metadata(doc->root());
        // Taken after KorvanellMetadata is constructed, so the comparison below covers
        // read_preferences alone.
        const std::string before = doc->root().to_string();
        const PreferenceValues values = read_preferences(metadata);
        EXPECT_EQ(values.rotate_on_export, c.shown) << c.stored;
        EXPECT_EQ(values.min_stitch_len_mm, 0.2);
        EXPECT_EQ(values.collapse_len_mm, 2.5);
        EXPECT_EQ(values.min_satin_stroke_width_mm, 0.4);
        EXPECT_EQ(doc->root().to_string(), before) << "opening the window changes nothing: " << c.stored;
    }
}

}  // namespace
}  // namespace korvanell
