/*
 * Checks the path from font markup to lookup keys. Glyph names are turned into characters, glyph
 * elements and kerning members into glyph keys, and a whole SVG font into advances, spacings,
 * layer names and kerning pairs. The number tables are compared as ordered lists, so the order of
 * entries counts as well as their values. Malformed input is mixed in with good input, to show
 * that it is dropped or gives an empty key without disturbing its neighbours.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/lettering/font_info.h"
#include "lib/lettering/glyph_names.h"

namespace korvanell {
namespace {

// The svg element stays open: each user appends its body and the closing tag. The inkscape prefix
// has to be declared here because the glyph layers are found by their inkscape:label.
const std::string FONT_HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>";

FontFileInfo info_of(const std::string& body) {
    return FontFileInfo(host::Document::parse(FONT_HEAD + body + "</svg>"));
}

std::vector<std::pair<std::string, double>> items(const NumberTable& table) { return table.items(); }

TEST(GlyphNames, NamesMapByTheStandardRules) {
    // Parts joined by an underscore are translated one by one and an unknown part adds nothing, so
    // "A_nosuchglyph" still gives "A". A suffix after a dot is dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A", "A"},
        {"Agrave", "\u00C0"},
        {"dalethatafpatah", "\u05D3\u05B2"},  // a list entry of two characters
        {"uni0041", "A"},
        {"uni00410042", "AB"},
        {"uni004", ""},   // not groups of four
        {"uni00e9", ""},  // lower-case digits are no standard name
        {"uniD800", ""},  // a surrogate is no character
        {"u1F600", "\U0001F600"},
        {"u0041", "A"},
        {"u1234567", ""},  // more than six digits
        {"u110000", ""},   // beyond the last character
        {"f_i", "fi"},
        {"f_f_i", "ffi"},
        {"a.alt", "a"},
        {"nosuchglyph", ""},
        {"A_nosuchglyph", "A"},
        {"", ""},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(glyph_name_to_unicode(name), text) << name;
}

TEST(FontFileInfo, KerningMembersBecomeGlyphKeys) {
    // A comma separates glyphs. One underscore is kept ("f_i"), two are removed ("abc"); one
    // suffix is kept ("A.alt"), but with two dots only the base remains. An unknown name gives one
    // empty key, not an empty list.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"A", {"A"}},       {"\u00C0", {"\u00C0"}},  // one character of two bytes
        {"f_i", {"f_i"}},   {"uni0041.alt", {"A.alt"}}, {"A,Agrave", {"A", "\u00C0"}},
        {"a_b_c", {"abc"}}, {"a.b.c", {"a"}},           {"nosuchglyph", {""}},
        {"AV", {""}},
    };
    for (const auto& [member, keys] : cases) EXPECT_EQ(FontFileInfo::split_glyph_list(member), keys) << member;
}

TEST(FontFileInfo, GlyphKeysFollowUnicodeNameAndArabicForm) {
    struct Case {
        std::string attributes;
        std::string key;
        bool named;
    };
    // A private-use character gives way to the glyph name if that name yields a character, as
    // U+E000 does for "a.ss01"; with "foo" it stays the key and named is false. An unlisted Arabic
    // form is cut to four letters, "somewhere" to "some", and a shorter one like "fin" adds no
    // suffix.
    const std::vector<Case> cases = {
        {"unicode='a'", "a", true},
        {"unicode='&#xE000;' glyph-name='a.ss01'", "a.ss01", true},
        {"unicode='b' glyph-name='bee.sc'", "b.sc", true},
        {"glyph-name='c.alt'", "c.alt", true},
        {"glyph-name='x'", "", false},
        {"unicode='&#xE001;' glyph-name='foo'", "\uE001", false},
        {"unicode='d' glyph-name='a.b.c'", "d", true},
        {"unicode='&#x628;' arabic-form='initial'", "\u0628.init", true},
        {"unicode='&#x628;' arabic-form='medial'", "\u0628.medi", true},
        {"unicode='&#x628;' arabic-form='terminal'", "\u0628.fina", true},
        {"unicode='&#x628;' arabic-form='isolated'", "\u0628.isol", true},
        {"unicode='&#x628;' arabic-form='somewhere'", "\u0628.some", true},
        {"unicode='&#x628;' arabic-form='fin'", "\u0628", true},
    };
    for (const Case& c : cases) {
        auto doc = host::Document::parse(FONT_HEAD + "<glyph " + c.attributes + "/></svg>");
        const GlyphKey key = glyph_key(doc->root().first_child());
        EXPECT_EQ(key.full(), c.key) << c.attributes;
        EXPECT_EQ(key.named, c.named) << c.attributes;
    }
}

TEST(FontFileInfo, ReadsAdvancesSpacingsAndGlyphLayers) {
    const FontFileInfo info = info_of(
        "<defs><font><font-face units-per-em='1000'/><glyph unicode='a' horiz-adv-x='500'/>"
        "<glyph unicode='&#xE000;' glyph-name='a.ss01' horiz-adv-x='510'/>"
        "<glyph glyph-name='space' unicode=' ' horiz-adv-x='250'/>"
        "<glyph unicode='b' horiz-adv-x='wide'/><glyph horiz-adv-x='90' glyph-name='nounicode'/>"
        "<glyph unicode='a' horiz-adv-x='520'/></font><font horiz-adv-x='600'/></defs>"
        "<g inkscape:label='GlyphLayer-a'/><g inkscape:label='Other'/><g><g "
        "inkscape:label='GlyphLayer-GlyphLayer-'/></g>");
    // The second 'a' replaces 500 by 520 but keeps the first one's place. The unreadable advance
    // of 'b' and the glyph without a unicode leave no entry.
    EXPECT_EQ(items(info.horiz_adv_x()),
              (std::vector<std::pair<std::string, double>>{{"a", 520}, {"a.ss01", 510}, {" ", 250}}));
    EXPECT_EQ(info.word_spacing(), 250);
    EXPECT_EQ(info.letter_spacing(), 600);
    EXPECT_EQ(info.units_per_em(), 1000);
    // Layers are found at any depth, and the prefix is removed just once, which leaves
    // "GlyphLayer-" from the doubled label.
    EXPECT_EQ(info.glyph_list(), (std::vector<std::string>{"a", "GlyphLayer-"}));

    // A missing or unreadable number is reported as no value, so a caller can tell it from a real
    // 0.
    const FontFileInfo bare = info_of("<defs><font><glyph glyph-name='space' horiz-adv-x='x'/></font></defs>");
    EXPECT_TRUE(bare.horiz_adv_x().items().empty());
    EXPECT_EQ(bare.word_spacing(), std::nullopt);
    EXPECT_EQ(bare.letter_spacing(), std::nullopt);
    EXPECT_EQ(bare.units_per_em(), std::nullopt);
}

TEST(FontFileInfo, SingleGlyphPairsWinOverClassPairs) {
    const FontFileInfo info = info_of(
        "<defs><font>"
        "<hkern u1='A' u2='V' k='30'/>"
        "<hkern g1='A,Agrave' g2='V' k='10'/>"
        "<hkern u1='T' g1='Agrave' u2='o' k='5'/>"  // the character form is read
        "<hkern u1='A' u2='W' k='none'/><hkern u1='A' k='4'/>"
        "<hkern g1='nosuchglyph' g2='V' k='1'/>"  // a name without character gives an empty key
        "</font></defs>");
    EXPECT_EQ(items(info.hkern()),
              (std::vector<std::pair<std::string, double>>{{" V", 1}, {"A V", 30}, {"\u00C0 V", 10}, {"T o", 5}}));
}

}  // namespace
}  // namespace korvanell
