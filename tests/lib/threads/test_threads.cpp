/*
 * Tests the thread colours from text to finished stitch plan. Colours are parsed, compared,
 * converted and adapted for display; palettes are read from GIMP palette text and searched for the
 * nearest colour; a catalogue gathers palette files from folders, picks the one that fits a plan
 * and writes its thread names into the plan's colours. The catalogue tests work in a temporary
 * folder pair made anew for each test, and the last test runs the same reader over the palettes
 * shipped in the source tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/stitch_plan/stitch_plan.h"
#include "lib/threads/catalog.h"
#include "lib/threads/color.h"
#include "lib/threads/palette.h"
#include "tormelay/emb_thread.h"
#include "tormelay/value.h"

namespace fs = std::filesystem;
using namespace korvanell;

namespace {

using Rgb = ThreadColor::Rgb;

// Channels run from 0 to 255 and are stored as floating point numbers, so the derived colours
// further down can have fractions.
struct TextCase {
    const char* text;
    Rgb rgb;
};

TEST(ThreadColorTest, ColourTextsAndWhatReadsAsBlack) {
    // What the reader does not understand becomes black rather than an error. The rules are
    // narrow: rgb takes whole numbers with blanks around them and tolerates a fourth value, while
    // rgba, percentages and two values fall back to black, as do paint references and keywords
    // that name no fixed colour.
    const TextCase cases[] = {
        {"#ff0000", {255, 0, 0}},
        {"red", {255, 0, 0}},
        {"rgb(255, 0, 0)", {255, 0, 0}},
        {"rgb(255,0,0,1)", {255, 0, 0}},
        {"rgba(255,0,0,1)", {0, 0, 0}},
        {"rgb(50%,0%,0%)", {0, 0, 0}},
        {"rgb(1,2)", {0, 0, 0}},
        {"url(#gradient1)", {0, 0, 0}},
        {"currentColor", {0, 0, 0}},
        {"context-stroke", {0, 0, 0}},
        {"#0f0", {0, 255, 0}},
        {"no colour", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"rgb( 10 , 20 ,30 )", {10, 20, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadColor(c.text).rgb(), c.rgb) << c.text;
    }
    // A list must have exactly three numbers; with two or four it reads as black.
    EXPECT_EQ(ThreadColor(std::vector<double>{1, 2, 3}).rgb(), (Rgb{1, 2, 3}));
    EXPECT_EQ(ThreadColor(std::vector<double>{1, 2}).rgb(), (Rgb{0, 0, 0}));
    EXPECT_EQ(ThreadColor(std::vector<double>{1, 2, 3, 4}).rgb(), (Rgb{0, 0, 0}));
}

// Name and number play no part in equality, and the hash has to agree with that, or equal colours
// would land in different places of a hashed container.
TEST(ThreadColorTest, EqualityAndHashLookAtChannelsOnly) {
    const ThreadColor named(255, 0, 0, std::string("Red"), std::string("1"));
    const ThreadColor plain("#FF0000");
    EXPECT_EQ(named, plain);
    EXPECT_EQ(named.hash(), plain.hash());
    EXPECT_TRUE(named == "#ff0000");
    EXPECT_FALSE(named == "#ff0001");
    EXPECT_EQ(named.to_string(), "ThreadColor(255, 0, 0)");
}

TEST(ThreadColorTest, ThreadRecordGivesNameNumberBrandAndChart) {
    // The hex digits 10, 20 and 30 are 16, 32 and 48 in decimal, the channels expected below.
    tormelay::EmbThread record(0x102030);
    record.description = "Deep Blue";
    record.catalog_number = "1234";
    record.brand = "Acme";
    record.chart = "Cut 2";
    const ThreadColor c(record);
    EXPECT_EQ(c.rgb(), (Rgb{16, 32, 48}));
    EXPECT_EQ(c.name, "Deep Blue");
    EXPECT_EQ(c.description, "Deep Blue");
    EXPECT_EQ(c.number, "1234");
    EXPECT_EQ(c.manufacturer, "Acme");
    EXPECT_EQ(c.chart, "Cut 2");

    // And back: the file package reads the dictionary into the same thread.
    tormelay::EmbThread back;
    // The dictionary is read into an empty record, so what is found there afterwards came from the
    // conversion and not from the first record.
    back.set(c.tormelay_thread());
    EXPECT_EQ(back.color(), 0x102030);
    EXPECT_EQ(back.catalog_number, "1234");
    EXPECT_EQ(back.brand, "Acme");
}

TEST(ThreadColorTest, HexAndDerivedColours) {
    EXPECT_EQ(ThreadColor(255, 128, 0).to_hex_str(), "#FF8000");

    const ThreadColor white(255, 255, 255, std::string("White"));
    const ThreadColor soft = white.visible_on_white();
    // Lightness is capped at 0.85, and 0.85 * 255 is 216.75. The fraction is kept in the channels.
    EXPECT_EQ(soft.rgb(), (Rgb{216.75, 216.75, 216.75}));
    // Hex digits cut the fraction off: 216.75 gives 216, which is D8. Name and other details carry
    // over to the derived colour.
    EXPECT_EQ(soft.hex_digits(), "D8D8D8");
    EXPECT_EQ(soft.name, "White");
    // Worked out from the uncut channels: three quarters of 216.75 is 162.56, cut to 162, which is
    // A2.
    EXPECT_EQ(soft.darker().hex_digits(), "A2A2A2");
    EXPECT_EQ(soft.to_string(), "ThreadColor(216.75, 216.75, 216.75)");

    // Below the cap the colour still passes through HLS: blue comes back just under 50 and
    // is cut, not rounded.
    const ThreadColor orange = ThreadColor(200, 100, 50).visible_on_white();
    // Pins the tiny loss itself, since the digits below depend on it: a blue just under 50 is cut
    // to 49, which is hex 31.
    EXPECT_LT(orange.rgb()[2], 50.0);
    EXPECT_NEAR(orange.rgb()[2], 50.0, 1e-9);
    EXPECT_EQ(orange.hex_digits(), "C86431");

    // The text colour contrasts with the thread but stops one step short of pure black or white.
    EXPECT_EQ(ThreadColor(255, 255, 255).font_color(), (Rgb{1, 1, 1}));
    EXPECT_EQ(ThreadColor(0, 0, 0).font_color(), (Rgb{254, 254, 254}));
}

TEST(ThreadColorTest, VisibleOnBackground) {
    const ThreadColor black(0, 0, 0);
    const ThreadColor lifted = black.visible_on_background(black);
    // Black on black cannot be seen, so the lightness is raised to 0.1. That is 25.5 per channel,
    // cut to 25 in the hex digits.
    EXPECT_NEAR(lifted.lightness(), 0.1, 1e-12);
    EXPECT_EQ(lifted.hex_digits(), "191919");  // 25 in every channel

    const ThreadColor red(255, 0, 0);
    // Red has lightness 0.5 and white 1, far enough apart for the colour to come back unchanged.
    EXPECT_EQ(red.visible_on_background(ThreadColor("white")).rgb(), red.rgb());

    // A light colour on a light background gets darker.
    const ThreadColor light(240, 240, 240);
    EXPECT_LT(light.visible_on_background(ThreadColor("white")).lightness(), light.lightness());
}

TEST(ThreadColorTest, JsonForm) {
    // The text is compared as a whole, so the order of the keys is part of the check. Missing
    // details are written as null, and the nested visible_on_white has no such entry of its own,
    // which ends the nesting after one level.
    const auto j = ThreadColor(255, 255, 255, std::string("White")).to_json();
    EXPECT_EQ(j.dump(),
              R"({"name":"White","number":null,"manufacturer":null,"description":null,"chart":null,)"
              R"("rgb":[255,255,255],"hex":"#FFFFFF","visible_on_white":{"name":"White","number":null,)"
              R"("manufacturer":null,"description":null,"chart":null,"rgb":[216.75,216.75,216.75],"hex":"#D8D8D8"}})");
}

TEST(HlsTest, RoundTripsPrimaryAndGreyColours) {
    // These functions take channels from 0 to 1, not 0 to 255. The grey case matters because it
    // has no saturation and so no hue of its own, yet must still convert back.
    const Rgb cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}, {0.2, 0.4, 0.6}, {1, 1, 0}};
    for (const auto& c : cases) {
        const auto back = hls_to_rgb(rgb_to_hls(c[0], c[1], c[2]));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 1e-12);
    }
    const Hls red = rgb_to_hls(1, 0, 0);
    EXPECT_DOUBLE_EQ(red.h, 0.0);
    // Lightness is the mean of the largest and smallest channel, here (1 + 0) / 2.
    EXPECT_DOUBLE_EQ(red.l, 0.5);
    EXPECT_DOUBLE_EQ(red.s, 1.0);
}

// ---------------------------------------------------------------------------
// Palettes

const char* const EXAMPLE =
    "GIMP Palette\nName: Korvanell: Example\nColumns: 4\n# comment\n"
    "10 20 30 Deep Blue 1234\n"
    "10 20 30 Blue\n"
    "255   0   0\tSignal Red  800\n"
    "255 0 0 Second Red 801\n"
    "x 0 0 Bad 1\n"
    "\n"
    "0 255 0 Green 5\r\n";

// Of the six colour lines in EXAMPLE three remain: the second line for 10 20 30 and the one for
// 255 0 0 repeat a colour, and the line starting with x has no valid channel. The blank line, the
// tab, the extra spaces and the carriage return do no harm.
TEST(ThreadPaletteTest, ReadsLinesWithNamesAndNumbers) {
    const auto p = ThreadPalette::from_text(EXAMPLE);
    ASSERT_TRUE(p.is_gimp_palette());
    EXPECT_EQ(p.name(), "Example");
    ASSERT_EQ(p.threads().size(), 3u);
    const auto& blue = p.threads()[0];
    EXPECT_EQ(blue.rgb(), (Rgb{10, 20, 30}));
    // The last word of a line is the number and what stands before it is the name, so a name may
    // consist of several words.
    EXPECT_EQ(blue.name, "Deep Blue");
    EXPECT_EQ(blue.number, "1234");
    // Lines do not state a maker; the palette's own name is filled in for it.
    EXPECT_EQ(blue.manufacturer, "Example");
    EXPECT_EQ(blue.description, "Deep Blue");
    // The first line of a colour stays.
    EXPECT_EQ(p.threads()[1].name, "Signal Red");
    EXPECT_EQ(p.threads()[1].number, "800");
    EXPECT_EQ(p.threads()[2].name, "Green");
    EXPECT_TRUE(p.contains(ThreadColor("#00ff00")));
    EXPECT_FALSE(p.contains(ThreadColor("#00ff01")));
}

TEST(ThreadPaletteTest, NameLineAndHeader) {
    struct Case {
        std::string text;
        bool gimp;
        std::string name;
    };
    // The header and the name prefix are read without regard to case, and blanks after the header
    // are allowed. A second line without the full prefix is taken whole as the name, so "Name:
    // Example" stays as it is. The byte ff cannot occur in UTF-8, and a text that holds it is
    // rejected as a palette.
    const Case cases[] = {
        {"GIMP Palette\nName: Korvanell: Example\n", true, "Example"},
        {"gimp palette  \nname: korvanell: Example\n", true, "Example"},
        {"GIMP Palette\nExample\n", true, "Example"},
        {"GIMP Palette\nName: Example\n", true, "Name: Example"},
        {"GIMP Palettes\nName: Korvanell: Example\n", false, ""},
        {"", false, ""},
        {"GIMP Palette\nName: Korvanell: Bad \xff\n", false, ""},
    };
    for (const auto& c : cases) {
        const auto p = ThreadPalette::from_text(c.text);
        EXPECT_EQ(p.is_gimp_palette(), c.gimp) << c.text;
        EXPECT_EQ(p.name(), c.name) << c.text;
    }
}

TEST(ThreadPaletteTest, NearestColourUsesPerceptualDistanceAndFileOrderForTies) {
    // The two blank lines take the places of the Columns and comment lines, so the colours begin
    // on the fifth line as in the other palettes.
    const auto p = ThreadPalette::from_text(
        "GIMP Palette\nName: T\n\n\n"
        "0 0 0 Black 1\n"
        "255 255 255 White 2\n"
        "200 0 0 Red 3\n"
        "200 0 0 Red again 4\n"
        "0 0 200 Blue 5\n");
    // Two lines give 200 0 0, and the name of the first one comes back.
    EXPECT_EQ(p.nearest_color(ThreadColor(230, 20, 10))->name, "Red");
    EXPECT_EQ(p.nearest_color(Rgb{10, 10, 10})->name, "Black");
    EXPECT_EQ(p.nearest_color(Rgb{240, 240, 250})->name, "White");
    EXPECT_EQ(p.nearest_color(Rgb{20, 30, 180})->name, "Blue");
    // An empty palette has no nearest colour, and the result is an empty optional. The calls above
    // can use the arrow because their palette has entries.
    EXPECT_FALSE(ThreadPalette::from_text("GIMP Palette\nName: Empty\n").nearest_color(Rgb{1, 2, 3}));
    // Identical colours give no difference.
    const auto lab = rgb_to_lab(Rgb{12, 34, 56});
    EXPECT_DOUBLE_EQ(delta_e_cie94(lab, lab), 0.0);
    // White is L 100, a and b near 0.
    const auto white = rgb_to_lab(Rgb{255, 255, 255});
    EXPECT_NEAR(white[0], 100.0, 1e-3);
    EXPECT_NEAR(white[1], 0.0, 1e-2);
    EXPECT_NEAR(white[2], 0.0, 1e-2);
}

// ---------------------------------------------------------------------------
// Catalogue

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not share a folder.
        root_ = fs::temp_directory_path() /
                ("korvanell_catalog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, which would otherwise be read as extra
        // palettes.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream closes with the statement, so the file is complete when a catalogue
    // reads it.
    void write(const std::string& folder, const std::string& file, const std::string& text) {
        std::ofstream(root_ / folder / file, std::ios::binary) << text;
    }
    // Writes four header lines and then the colours, the layout that the reader expects.
    static std::string palette(const std::string& name, const std::vector<std::string>& lines) {
        std::string out = "GIMP Palette\nName: Korvanell: " + name + "\nColumns: 4\n#\n";
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    // The order of the folders sets the precedence: the user's comes first. A new catalogue is
    // made on each call, so files have to be written before it.
    ThreadCatalog catalog() const { return ThreadCatalog({root_ / "user", root_ / "program"}); }

    fs::path root_;
};

TEST_F(CatalogTest, UserFolderFirstAndFileNamesOnce) {
    // Both folders have a file of this name, and the one in the user folder wins. The palettes
    // carry different names inside to show which was read.
    write("program", "Korvanell Alpha.gpl", palette("Program Alpha", {"1 2 3 A 1"}));
    write("user", "Korvanell Alpha.gpl", palette("User Alpha", {"1 2 3 A 1"}));
    write("program", "Korvanell Beta.gpl", palette("Beta", {"1 2 3 A 1"}));
    // A user file that is no palette does not hide the program's file of the same name, so Gamma
    // is still found.
    write("user", "Korvanell Gamma.gpl", "not a palette\n");
    write("program", "Korvanell Gamma.gpl", palette("Gamma", {"1 2 3 A 1"}));
    // Left out because the prefix must match in case; the next file lacks the prefix altogether.
    write("program", "korvanell lower.gpl", palette("Lower", {"1 2 3 A 1"}));
    write("program", "Other.gpl", palette("Other", {"1 2 3 A 1"}));
    const auto c = catalog();
    // The names come back sorted, while the index below follows the load order with the user
    // folder first. That is why User Alpha is last here and first there.
    EXPECT_EQ(c.palette_names(), (std::vector<std::string>{"Beta", "Gamma", "User Alpha"}));
    EXPECT_EQ(c[0].name(), "User Alpha");
    ASSERT_NE(c.get_palette_by_name("Gamma"), nullptr);
    EXPECT_EQ(c.get_palette_by_name("Program Alpha"), nullptr);

    // A folder that does not exist counts as empty and is no error.
    const ThreadCatalog missing({root_ / "does-not-exist"});
    EXPECT_EQ(missing.size(), 0u);
}

// Makes one block with a single stitch per colour. Repeated colours stay separate blocks, which
// matters where matching counts blocks.
StitchPlan plan_of(const std::vector<ThreadColor>& colors) {
    StitchPlan plan;
    for (const auto& c : colors) plan.new_color_block(c, {Stitch(0, 0)});
    return plan;
}

TEST_F(CatalogTest, MatchNeedsEightyPercentOfBlocks) {
    std::vector<std::string> lines;
    // The palette holds the reds 0, 10, up to 70, so the first eight colours built below are exact
    // hits.
    for (int i = 0; i < 8; ++i) lines.push_back(std::to_string(i * 10) + " 0 0 Thread " + std::to_string(i));
    write("program", "Korvanell Match.gpl", palette("Match", lines));
    write("program", "Korvanell Zeta.gpl", palette("Zeta", {"0 0 0 Black 1"}));
    const auto c = catalog();

    // With ten blocks in the plan, eight hits are 80 percent and just enough, while seven are 70
    // percent and too few. The rest are filled with colours that are in neither palette.
    for (int matching : {8, 7}) {
        std::vector<ThreadColor> colors;
        for (int i = 0; i < matching; ++i) colors.emplace_back(i * 10, 0, 0);
        while (colors.size() < 10) colors.emplace_back(1, 2, static_cast<int>(colors.size()));
        const ThreadPalette* found = c.match_palette(plan_of(colors).block_colors());
        if (matching == 8) {
            // Asserted so that the name is not read through a null pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name(), "Match");
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    // A block without a colour is not black: it matches nothing.
    StitchPlan uncoloured;
    // Both palettes contain black, so taking the missing colour for black would give a full match.
    uncoloured.new_color_block(std::nullopt, {Stitch(0, 0)});
    EXPECT_EQ(c.match_palette(uncoloured.block_colors()), nullptr);
    // Without blocks the first palette matches; without palettes nothing does.
    EXPECT_EQ(c.match_palette(StitchPlan().block_colors())->name(), "Match");
    EXPECT_EQ(ThreadCatalog({}).match_palette(StitchPlan().block_colors()), nullptr);
}

TEST_F(CatalogTest, ApplyNamesThreadsButKeepsRgbAndChartedThreads) {
    write("program", "Korvanell Names.gpl", palette("Names", {"200 0 0 Poppy 101", "0 0 200 Ink 102"}));
    const auto c = catalog();

    // Set with a chart and a description but no name. Its red is close to Poppy, so it would be
    // renamed if the chart did not exempt it.
    auto cut =
        ThreadColor(210, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::string("Cut 1"), std::string("Cut 1"));
    auto plan = plan_of({ThreadColor(210, 5, 0), ThreadColor(0, 0, 190), cut});
    // The block colours refer to the plan's own colours, and the names are written through them.
    // The plan therefore has to be a variable that outlives the call.
    const ThreadPalette* applied = c.match_and_apply_palette(plan.block_colors(), std::string_view("Names"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(plan[0].color->name, "Poppy");
    EXPECT_EQ(plan[0].color->number, "101");
    EXPECT_EQ(plan[0].color->manufacturer, "Names");
    // The nearest thread is Poppy at 200 0 0, but only its details are taken over; the design
    // keeps its own 210 5 0.
    EXPECT_EQ(plan[0].color->rgb(), (Rgb{210, 5, 0}));
    EXPECT_EQ(plan[1].color->name, "Ink");
    EXPECT_FALSE(plan[2].color->name);
    EXPECT_EQ(plan[2].color->description, "Cut 1");

    // A palette name that the catalogue does not have changes nothing and does not fall back
    // to matching.
    auto other = plan_of({ThreadColor(200, 0, 0)});
    EXPECT_EQ(c.match_and_apply_palette(other.block_colors(), std::string_view("Unknown")), nullptr);
    EXPECT_FALSE(other[0].color->name);
    // Without a name: matched (the one colour is in the palette) and applied.
    ASSERT_NE(c.match_and_apply_palette(other.block_colors()), nullptr);
    EXPECT_EQ(other[0].color->name, "Poppy");
}

// The prefix and the extension are both compared with case. Nothing has to follow the prefix, so
// the bare name with its extension passes, and the name one letter short does not.
TEST(CatalogFileNameTest, PrefixCaseAndExtension) {
    EXPECT_TRUE(is_catalog_palette_file_name("Korvanell.gpl"));
    EXPECT_TRUE(is_catalog_palette_file_name("Korvanell Anything.gpl"));
    EXPECT_FALSE(is_catalog_palette_file_name("korvanell Anything.gpl"));
    EXPECT_FALSE(is_catalog_palette_file_name("Korvanell Anything.GPL"));
    EXPECT_FALSE(is_catalog_palette_file_name("Korvanel.gpl"));
}

}  // namespace

namespace {

TEST(ShippedPalettesTest, EveryProgramPaletteReadsWithNamedNumberedDistinctThreads) {
    // Read from the source tree, so the test covers the files as they are kept there.
    const fs::path folder = fs::path(KORVANELL_SOURCE_DIR) / "resources" / "palettes";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        ASSERT_TRUE(is_catalog_palette_file_name(file)) << file;
        ++files;
        const ThreadPalette p(entry.path());
        ASSERT_TRUE(p.is_gimp_palette()) << file;
        // The name inside the palette must equal the file name without its extension, so the two
        // cannot drift apart.
        EXPECT_EQ(p.name() + ".gpl", file);
        // Every colour line gave a thread: a repeated colour would be lost from the palette.
        std::ifstream in(entry.path());
        std::string line;
        // Counts every line of the file. Taking off the four header lines leaves the number of
        // threads expected, so a blank line or a comment among the colours fails the check just as
        // a repeated colour does.
        std::size_t lines = 0;
        while (std::getline(in, line)) ++lines;
        EXPECT_EQ(p.size(), lines - 4) << file;
        for (const auto& t : p) {
            EXPECT_TRUE(t.name && !t.name->empty()) << file;
            EXPECT_TRUE(t.number && !t.number->empty()) << file;
        }
    }
    // Without this an empty folder would pass, since the loop would have nothing to check.
    EXPECT_GT(files, 0u);
    // The catalogue loads them all.
    EXPECT_EQ(ThreadCatalog({folder}).size(), files);
}

}  // namespace
