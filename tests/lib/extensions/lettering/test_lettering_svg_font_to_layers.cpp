/*
 * A small SVG font is turned into a lettering document, and the result is checked from the page
 * size down to single path points. Font metrics, advances and kerning are scaled by one factor,
 * the wanted height divided by the height of the reference glyph, and are written with two
 * decimals. Guides and glyph outlines keep the unrounded factor, which is why they are compared
 * with a tolerance and not as text. A second test feeds fonts that give no usable factor and
 * expects a message and an unchanged document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/extensions/lettering/lettering_svg_font_to_layers.h"
#include "lib/lettering/glyph.h"
#include "lib/svg/tags.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::glyph_layers;
using test::run_command;

// M is 700 units high: 20 mm make s = 20 * 3.7795... / 700 = 0.10798650...
const std::string FONT_DEFS =
    "<defs><font horiz-adv-x='500' horiz-origin-y='100'>"
    "<font-face units-per-em='1000' ascent='800' descent='-200' cap-height='700' x-height='500'/>"
    "<glyph unicode='M' glyph-name='M' horiz-adv-x='600' d='M 0 0 L 100 700 L 200 0 Z'/>"
    "<glyph unicode='&#xE000;' glyph-name='a.ss01' d='M 0 0 L 10 0 L 10 10 Z'/>"
    "<glyph glyph-name='orphan' d='M 0 0 L 1 1'/>"
    "<glyph unicode='&#x628;' arabic-form='initial' horiz-adv-x='wide'/>"
    "<hkern u1='M' u2='M' k='50'/>"
    "</font></defs>";

// The shared head leaves the svg start tag open, so the page size and the closing bracket are
// added here.
std::string font_document(const std::string& defs) {
    return std::string(test::SVG_HEAD) + "width='100' height='100'>" + defs + "</svg>";
}

TEST(LetteringSvgFontToLayers, ScalesTheFontToTheReferenceHeight) {
    const auto ran = run_command<LetteringSvgFontToLayers>(font_document(FONT_DEFS), {"--reference=M", "--height=20"});
    EXPECT_EQ(ran.messages, "");
    const host::Node root = ran.doc().root();
    // The em of 1000 units becomes the page size: 1000 * 0.1079865 = 107.99 for both width and
    // height.
    EXPECT_EQ(root.get("width"), "107.99");
    EXPECT_EQ(root.get("height"), "107.99");
    EXPECT_EQ(root.get("viewBox"), "0 0 107.99 107.99");

    const host::Node font = ran.doc().xpath("//svg:font").at(0);
    const host::Node face = ran.doc().xpath("//svg:font-face").at(0);
    const std::vector<host::Node> glyphs = ran.doc().xpath("//svg:glyph");
    EXPECT_EQ(face.get("units-per-em"), "107.99");
    EXPECT_EQ(font.get("horiz-adv-x"), "53.99");
    EXPECT_EQ(face.get("ascent"), "86.39");
    // Trailing zeros are dropped: -200 units give -21.597, which rounds to -21.60 and is written
    // as -21.6.
    EXPECT_EQ(face.get("descent"), "-21.6");
    EXPECT_EQ(face.get("cap-height"), "75.59");
    EXPECT_EQ(face.get("x-height"), "53.99");
    EXPECT_EQ(glyphs.at(0).get("horiz-adv-x"), "64.79");
    // A glyph without an advance of its own is not given one, so it still falls back to the font's
    // value.
    EXPECT_FALSE(glyphs.at(1).has("horiz-adv-x"));
    // An advance that is no number cannot be scaled and is left as it stands.
    EXPECT_EQ(glyphs.at(3).get("horiz-adv-x"), "wide");
    EXPECT_EQ(ran.doc().xpath("//svg:hkern").at(0).get("k"), "5.4");

    // The font's baseline (100 units up) lies on the baseline guide, which the lettering reads.
    const double baseline = 107.99 - 100 * 20 * 3.7795275590551185 / 700;
    // The offset of 100 units is 10.7987 unrounded, so the baseline lies at 107.99 - 10.7987 =
    // 97.1913. An offset rounded to 10.8 would already miss the tolerance.
    EXPECT_NEAR(get_baseline(root), baseline, 1e-9);
    std::vector<std::string> labels;
    for (const host::Node& guide : ran.doc().guides()) labels.push_back(guide.get(INKSCAPE_LABEL, ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"baseline", "ascender", "caps", "xheight", "decender"}));
    // Guides measured from the top of the page: the metrics above the baseline guide.
    const std::vector<double> expected_y = {baseline, baseline - 86.39, baseline - 75.59, baseline - 53.99,
                                            baseline + 21.6};
    for (std::size_t i = 0; i < expected_y.size(); ++i) {
        const host::Node guide = ran.doc().guides().at(i);
        EXPECT_EQ(guide.get("orientation"), "0,1");
        const std::string position = guide.get("position", "");
        ASSERT_TRUE(position.starts_with("0,")) << position;
        // A guide's position counts up from the bottom of the page, so it is taken from the page
        // height first. The ascender guide belongs at 97.1913 - 86.39 = 10.8013 from the top and
        // is therefore stored as about 97.1887.
        EXPECT_NEAR(107.99 - std::stod(position.substr(2)), expected_y[i], 1e-9) << labels[i];
    }

    // One layer per glyph that names a character; only the first glyph's layer shows.
    const std::vector<host::Node> layers = glyph_layers(root);
    // There are four glyphs but three layers, because the orphan has a name and no unicode value.
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].label(), "GlyphLayer-M");
    // The character of this glyph is a private-use code point, so the label shows the glyph name
    // instead.
    EXPECT_EQ(layers[1].label(), "GlyphLayer-a.ss01");
    // The arabic form becomes a suffix of the label, which keeps the positional forms of one
    // letter apart.
    EXPECT_EQ(layers[2].label(), "GlyphLayer-\u0628.init");
    EXPECT_EQ(layers[0].get("style"), std::nullopt);
    EXPECT_EQ(layers[1].get("style"), "display:none");
    EXPECT_EQ(layers[2].get("style"), "display:none");
    for (const host::Node& layer : layers) EXPECT_EQ(layer.groupmode(), "layer");

    // Font units grow up from the font's baseline, the page's down from its top.
    const double s = 20 * 3.7795275590551185 / 700;
    const auto points = test::subpath_points(layers[1].first_child().get("d", ""));
    ASSERT_EQ(points.size(), 1u);
    // Ten font units are 1.0799 on the page. The third point is higher in the font, so its y is
    // smaller here: baseline - 1.0799.
    const std::vector<host::Point> expected = {{0, baseline}, {10 * s, baseline}, {10 * s, baseline - 10 * s}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(points[0].at(i).x, expected[i].x, 1e-9);
        EXPECT_NEAR(points[0].at(i).y, expected[i].y, 1e-9);
    }
    // A glyph without an outline still gets its layer, holding a path with empty data.
    EXPECT_EQ(layers[2].first_child().get("d"), "");
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

TEST(LetteringSvgFontToLayers, RefusesFontsItCannotScaleAndChangesNothing) {
    // The rows are a font outside the defs, a reference that no glyph has, a glyph without an
    // outline, and an outline that is 100 units wide but flat. The last two have a height of zero,
    // by which the scale would have to be divided.
    const struct {
        std::string defs;
        std::string reference;
        std::string message;
    } cases[] = {
        {"<defs/><font><glyph glyph-name='M' d='M 0 0 L 0 10'/></font>", "M", "There are no svg fonts\n"},
        {FONT_DEFS, "N", "Reference glyph not found in the font\n"},
        {"<defs><font><glyph glyph-name='M'/></font></defs>", "M",
         "The reference glyph has no height. Please choose another reference glyph.\n"},
        {"<defs><font><glyph glyph-name='M' d='M 0 0 L 100 0'/></font></defs>", "M",
         "The reference glyph has no height. Please choose another reference glyph.\n"},
    };
    for (const auto& c : cases) {
        const std::string svg = font_document(c.defs);
        const auto ran = run_command<LetteringSvgFontToLayers>(svg, {"--reference=" + c.reference});
        EXPECT_EQ(ran.messages, c.message);
        // The input is parsed and serialized again for the comparison, so differences in quoting
        // or spacing do not count as changes.
        EXPECT_EQ(ran.doc().root().to_string(), host::Document::parse(svg)->root().to_string()) << c.defs;
    }
}

}  // namespace
}  // namespace korvanell
