/*
 * Kerning removal runs in-process on one list that mixes a missing path, a file with fonts, a file
 * without one, an empty entry and a truncated file, and the results are then read back from disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/extensions/lettering/lettering_remove_kerning.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;

TEST(LetteringRemoveKerning, RemovesTheFontFromExistingFilesOnly) {
    test::TempDir dir("remove-kerning");
    const std::string glyphs = dir.write(
        "ltr.svg",
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>"
        "<defs><font><glyph unicode='\u00E9'/><hkern u1='A' u2='V' k='3'/></font><font id='second'/></defs>"
        "<g inkscape:label='GlyphLayer-\u00E9'><path d='M 0 0 L 1 1'/></g></svg>"
        "<!-- a long tail that the shorter file must not keep ............................ -->");
    const std::string plain_text = "<svg xmlns='http://www.w3.org/2000/svg'><g/></svg>";
    const std::string plain = dir.write("plain.svg", plain_text);
    const std::string broken = dir.write("broken.svg", "<svg><font>");

    // The doubled pipe makes an empty entry that has to be passed over without a failure.
    const auto ran =
        run_command<LetteringRemoveKerning>(test::svg_document(""),
                                            {"--notebook=x", "-p",
                                             dir.file("missing.svg") + "|" + glyphs + "|" + plain + "||" + broken});

    // The first font goes with its glyph and hkern while the second stays. The quotes are now
    // double, so the file was written anew from the parsed tree.
    EXPECT_EQ(
        test::read_file(glyphs),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\">"
        "<defs><font id=\"second\"/></defs>"
        "<g inkscape:label=\"GlyphLayer-\u00E9\"><path d=\"M 0 0 L 1 1\"/></g></svg>");
    // A rewrite would have turned the single quotes into double ones, as it did above, so equality
    // shows that this file was left alone.
    EXPECT_EQ(test::read_file(plain), plain_text);
    EXPECT_EQ(test::read_file(broken), "<svg><font>");
    // Only the file that cannot be read is named.
    EXPECT_NE(ran.messages.find(broken), std::string::npos) << ran.messages;
    EXPECT_EQ(ran.messages.find("missing.svg"), std::string::npos) << ran.messages;
}

}  // namespace
}  // namespace korvanell
