// The font author's road from an SVG font to a font folder, run as Inkscape runs the tools:
// glyph layers from the font, font.json from the layered file, then the font taken out.

#include <optional>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/json.h"
#include "tests/e2e/sandbox.h"

namespace {

// Three commands run in turn over one file in the sandbox, and each depends on the state the one
// before left there. The first turns the font's glyphs into layers, and its output is written back
// over ltr.svg. The second reads that layered file and leaves font.json beside it, which is
// checked value by value. The last changes the file on disk, so the end state is parsed from
// there.
TEST(FontTools, SvgFontBecomesAFontFolder) {
    korvanell_e2e::Sandbox sandbox("font_tools");
    const std::string font =
        sandbox.write("ltr.svg",
                      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'>"
                      "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
                      "<defs><font horiz-adv-x='500'><font-face units-per-em='1000'/>"
                      "<glyph unicode='M' glyph-name='M' horiz-adv-x='1000' d='M 0 0 L 0 500 L 500 500 Z'/>"
                      "<glyph unicode='\u00E9' glyph-name='eacute' horiz-adv-x='250' d='M 0 0 L 100 100'/>"
                      "<hkern g1='M' g2='eacute' k='100'/></font></defs></svg>");

    const auto layered =
        sandbox.run({"--extension=lettering_svg_font_to_layers", "--reference=M", "--height=10", font});
    ASSERT_EQ(layered.status, 0) << layered.stderr_bytes;
    EXPECT_EQ(layered.stderr_bytes, "");
    // Both later commands take the same path, so without this write they would read the bare font
    // with no glyph layers.
    sandbox.write("ltr.svg", layered.stdout_bytes);

    // 10 mm over 500 units: every value of the font times 0.0755905...
    const auto json = sandbox.run({"--extension=lettering_generate_json", "--font-file=" + font, "--notebook=x", font});
    ASSERT_EQ(json.status, 0) << json.stderr_bytes;
    // The document has to come through unchanged, since this command's result is the separate
    // font.json.
    EXPECT_EQ(json.stdout_bytes, layered.stdout_bytes);
    const auto description = host::json_loads(korvanell_e2e::read_file(sandbox.root / "font.json"));
    EXPECT_EQ(host::json_dumps(description["horiz_adv_x"]), "{\"M\": 75.59, \"\\u00e9\": 18.9}");
    // The hkern names its glyphs M and eacute, but the key joins their characters with a space;
    // 100 units give 7.56.
    EXPECT_EQ(host::json_dumps(description["kerning_pairs"]), "{\"M \\u00e9\": 7.56}");
    EXPECT_EQ(host::json_dumps(description["glyphs"]), "[\"M\", \"\\u00e9\"]");
    EXPECT_EQ(host::json_dumps(description["units_per_em"]), "75.59");
    EXPECT_EQ(host::json_dumps(description["horiz_adv_x_default"]), "37.8");

    const auto removed = sandbox.run({"--extension=lettering_remove_kerning", "--font-files=" + font, font});
    ASSERT_EQ(removed.status, 0) << removed.stderr_bytes;
    const auto glyphs = host::Document::parse(korvanell_e2e::read_file(font));
    EXPECT_TRUE(glyphs->xpath("//svg:font").empty());
    EXPECT_EQ(glyphs->xpath("//svg:g[starts-with(@inkscape:label, 'GlyphLayer-')]").size(), 2u);
}

}  // namespace
