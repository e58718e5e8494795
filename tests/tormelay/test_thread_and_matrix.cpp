/*
 * Covers thread colours, their parsing and matching against a chart, and the 3x3 matrix that moves
 * points. Colours are compared as 24-bit RGB, and the palette builders return one chart index per
 * thread, or an empty optional when the chart offers nothing. The matrix tests pin the order in
 * which operations take effect, since swapping two calls gives a different point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tormelay/emb_matrix.h"
#include "tormelay/emb_thread.h"

using namespace tormelay;

TEST(EmbThread, ColorHex) {
    // Three or four digits are doubled and six or eight are taken as they are; a fourth digit or
    // fourth pair is dropped. A wrong length gives an empty result, while a bad digit throws.
    EXPECT_EQ(color_hex("#abc"), 0xAABBCC);
    EXPECT_EQ(color_hex("abcd"), 0xAABBCC);
    EXPECT_EQ(color_hex("#11223344"), 0x112233);
    EXPECT_EQ(color_hex("##ABCDEF"), 0xABCDEF);
    EXPECT_EQ(color_hex("#12345"), std::nullopt);
    EXPECT_THROW(color_hex("#12345g"), std::invalid_argument);
}

// Colour names ignore case but are not trimmed, and "random" works only in lower case. An unknown
// name gives an empty result here, whereas the constructor throws.
TEST(EmbThread, ParseStringColor) {
    EXPECT_EQ(EmbThread::parse_string_color("DarkSlateGrey"), 0x2F4F4F);
    EXPECT_EQ(EmbThread::parse_string_color("darkslategray"), 0x2F4F4F);
    EXPECT_EQ(EmbThread::parse_string_color("yellowgreen"), 0x9ACD32);
    EXPECT_EQ(EmbThread::parse_string_color("aliceblue"), 0xF0F8FF);
    EXPECT_EQ(EmbThread::parse_string_color("transparent"), std::nullopt);
    EXPECT_EQ(EmbThread::parse_string_color(" red"), std::nullopt);
    EXPECT_EQ(EmbThread::parse_string_color("RANDOM"), std::nullopt);
    const auto r = EmbThread::parse_string_color("random");
    ASSERT_TRUE(r);
    EXPECT_LT(*r, 1 << 24);
    EXPECT_THROW(EmbThread(Value("nocolour")), std::invalid_argument);
}

// Several keys feed one field and the later in rank wins: name, description, desc for the text,
// and rgb, color, hex for the colour. A description that is present but null still overrides the
// name.
TEST(EmbThread, SetFromDictionary) {
    EmbThread a;
    a.set(ValueMap{{"name", "Red"}, {"description", Value()}});
    EXPECT_EQ(a.description, std::nullopt);
    EmbThread b;
    b.set(ValueMap{{"name", "Red"}, {"description", Value()}, {"desc", "Scarlet"}});
    EXPECT_EQ(b.description, "Scarlet");

    EmbThread c;
    c.set(ValueMap{{"rgb", 0xFF0000}, {"color", 0x0000FF}});
    EXPECT_EQ(c.color(), 0x0000FF);
    c.set(ValueMap{{"rgb", 0xFF0000}, {"color", 0x0000FF}, {"hex", "00ff00"}});
    EXPECT_EQ(c.color(), 0x00FF00);

    // The export's dictionary.
    EmbThread e;
    e.set(ValueMap{{"name", "Navy"},
                   {"id", "1234"},
                   {"manufacturer", "Maker"},
                   {"description", "Deep navy"},
                   {"chart", "Chart A"},
                   {"rgb", 0x000080},
                   {"details", "ignored"},
                   {"weight", "40"}});
    EXPECT_EQ(e.description, "Deep navy");
    EXPECT_EQ(e.catalog_number, "1234");
    EXPECT_EQ(e.brand, "Maker");
    EXPECT_EQ(e.chart, "Chart A");
    EXPECT_EQ(e.color(), 0x000080);
    // The fields exist, but these two dictionary keys are not read into them.
    EXPECT_EQ(e.details, std::nullopt);
    EXPECT_EQ(e.weight, std::nullopt);

    EmbThread list;
    list.set(ValueMap{{"color", Numbers{1, 2, 3}}});
    EXPECT_EQ(list.color(), 0x010203);
    EXPECT_THROW(list.set(ValueMap{{"color", "notacolour"}}), std::invalid_argument);
}

// Equality looks at the description as well, while the hash uses the colour alone. Equal threads
// thus share a hash, but threads with the same hash may differ. Bits above the 24 colour bits are
// ignored.
TEST(EmbThread, EqualityAndHash) {
    EmbThread plain(0x102030);
    EmbThread described(0x102030);
    described.description = "Named";
    EXPECT_NE(plain, described);
    EXPECT_EQ(plain.hash(), described.hash());
    EmbThread high(0xFF102030);
    EXPECT_EQ(high, plain);
    EXPECT_EQ(high.hex_color(), "#102030");
    EXPECT_TRUE(plain.equals_color(0x102030));
    EXPECT_TRUE(EmbThread(0xFF0000).equals_text("red"));
    EXPECT_FALSE(EmbThread(0xFF0000).equals_text("bogus"));
}

TEST(EmbThread, TextForms) {
    EmbThread t(0x0A0B0C);
    EXPECT_EQ(t.str(), "EmbThread #0a0b0c");
    t.description = "Sky";
    t.chart = "C";
    EXPECT_EQ(t.str(), "EmbThread Sky #0a0b0c");
    EXPECT_EQ(t.repr(), "EmbThread(thread='#0a0b0c', description='Sky', chart='C')");
}

TEST(EmbThread, RedMeanDistance) {
    // The red mean 127.5 is taken as 128. Red gives 640 * 65025 / 256 = 162562, green 4 * 65025 =
    // 260100 and blue 639 * 65025 / 256 = 162308, together 584970.
    EXPECT_EQ(color_distance_red_mean(0, 0, 0, 255, 255, 255), 584970);
    EXPECT_EQ(color_distance_red_mean(0, 0, 0, 1, 0, 0), 2);
    EXPECT_EQ(color_distance_red_mean(255, 0, 0, 0, 0, 0), 162562);
}

TEST(EmbThread, NearestIndexPrefersLaterTies) {
    ThreadList chart(9);
    for (std::size_t i = 0; i < chart.size(); ++i) chart[i] = std::make_shared<EmbThread>(0x000000);
    chart[3] = std::make_shared<EmbThread>(0xFF0000);
    chart[7] = std::make_shared<EmbThread>(0xFF0000);
    EXPECT_EQ(find_nearest_color_index(0xFE0101, chart), 7);
    // Empty chart slots are skipped, so a chart made only of them has no nearest entry.
    EXPECT_EQ(find_nearest_color_index(0xFF0000, ThreadList(4)), std::nullopt);
}

TEST(EmbThread, UniquePalette) {
    ThreadList chart{std::make_shared<EmbThread>(0xFF0000), std::make_shared<EmbThread>(0xFFA500)};
    auto red = std::make_shared<EmbThread>(0xFF0000);
    auto red_again = std::make_shared<EmbThread>(0xFF0000);
    // Red-orange is closer to the chart's red than to its orange, yet it must get another index
    // because the two thread colours differ. The equal reds share one.
    auto red_orange = std::make_shared<EmbThread>(0xFF2000);
    const auto result = build_unique_palette(chart, {red, red_again, red_orange});
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], result[1]);
    EXPECT_NE(result[0], result[2]);
    for (const auto& r : result) EXPECT_TRUE(r == 0 || r == 1);

    ThreadList empty(3);
    for (const auto& r : build_unique_palette(empty, {red})) EXPECT_EQ(r, std::nullopt);
}

// Only neighbouring threads must not share an index, so 0 may come back later, unlike in the
// unique palette.
TEST(EmbThread, NonrepeatPalette) {
    ThreadList chart{std::make_shared<EmbThread>(0xFF0000), std::make_shared<EmbThread>(0xEE0000)};
    auto a = std::make_shared<EmbThread>(0xFF0000);
    auto b = std::make_shared<EmbThread>(0xFF0101);
    const auto r = build_nonrepeat_palette(chart, {a, b, b});
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 1);  // nearest is 0, taken by the different thread before it
    EXPECT_EQ(r[2], 0);  // same thread as before: no avoidance, nearest again
}

namespace {
std::pair<double, double> map(const EmbMatrix& m, double x, double y) { return m.point_in_matrix_space(x, y); }
}  // namespace

// A post operation acts after those already in the matrix: (1 + 10) * 2 = 22, but 1 * 2 + 10 = 12.
// A pre operation acts before them, so it gives 22 again.
TEST(EmbMatrix, PostAndPreOperations) {
    EmbMatrix a;
    a.post_translate(10, 0);
    a.post_scale(2);
    EXPECT_EQ(map(a, 1, 1), std::make_pair(22.0, 2.0));
    EmbMatrix b;
    b.post_scale(2);
    b.post_translate(10, 0);
    EXPECT_EQ(map(b, 1, 1), std::make_pair(12.0, 2.0));

    EmbMatrix r;
    r.post_rotate(90);
    const auto p = map(r, 1, 0);
    EXPECT_NEAR(p.first, 0, 1e-12);
    EXPECT_NEAR(p.second, 1, 1e-12);

    EmbMatrix s;
    // Scaling about (5, 5) leaves that point fixed and doubles distances from it: 5 + (6 - 5) * 2
    // = 7.
    s.post_scale(2, 2, 5, 5);
    EXPECT_EQ(map(s, 5, 5), std::make_pair(5.0, 5.0));
    EXPECT_EQ(map(s, 6, 5), std::make_pair(7.0, 5.0));

    EmbMatrix pre;
    pre.post_scale(2);
    pre.pre_translate(10, 0);
    EXPECT_EQ(map(pre, 1, 1), std::make_pair(22.0, 2.0));
}

TEST(EmbMatrix, InverseAndEquality) {
    EmbMatrix t;
    t.post_translate(3, 4);
    t.inverse();
    EXPECT_EQ(map(t, 3, 4), std::make_pair(0.0, 0.0));
    // A scale of 0 cannot be undone, so inverse throws, and it must do so before it has changed
    // any element.
    EmbMatrix z;
    z.post_scale(0);
    const EmbMatrix before = z;
    EXPECT_THROW(z.inverse(), std::domain_error);
    EXPECT_EQ(z, before);

    EXPECT_EQ(EmbMatrix(), EmbMatrix() * EmbMatrix());
    EXPECT_EQ(EmbMatrix().str(),
              "[1.000000, 0.000000, 0.000000\n 0.000000, 1.000000, 0.000000\n 0.000000, 0.000000, 1.000000]");
    // Only the first two values are transformed; further ones are passed on, and the length is
    // kept.
    EXPECT_EQ(t.point_in_matrix_space(std::vector<double>{3, 4, 7}), (std::vector<double>{0, 0, 7}));
    EXPECT_EQ(t.point_in_matrix_space(std::vector<double>{3, 4}).size(), 2u);
}
