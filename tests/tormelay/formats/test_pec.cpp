/*
 * Checks the PEC embroidery format from its smallest parts up to whole files. The first tests
 * cover the thread chart, the 48 by 38 pixel icons and the 512-byte header; the next cover the
 * stitch coding in both directions and the mapping of colour bytes to threads. The last ones write
 * complete files, where an 8-byte signature is followed by header, stitch block and icons, and
 * read them back. Expected bytes are mostly spelled out by hand, so a change in the coding shows
 * up even if reader and writer change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/emb_thread_pec.h"
#include "tormelay/formats/pec_graphics.h"
#include "tormelay/formats/pec_reader.h"
#include "tormelay/formats/pec_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

// Writes the PEC stitch coding of the records alone.
Bytes encode(std::initializer_list<R> records) {
    // Records are given as x, y, command but added with the command first. The positions are
    // absolute, and the encoder turns them into steps.
    EmbPattern p;
    for (const R& r : records) p.add_stitch_absolute(r.command, r.x, r.y);
    ByteWriter w;
    pec_writer::pec_encode(p, w);
    return w.bytes();
}

EmbPattern decode(const Bytes& data) {
    ReadCursor c{std::span<const std::uint8_t>(data)};
    EmbPattern p;
    pec_reader::read_pec_stitches(c, p);
    return p;
}

std::size_t count(const EmbPattern& p, Word command) { return p.count_stitch_commands(command); }

// The colours are multiples of one step, so no two threads have the same value. The two stitches
// give the design an extent other than zero.
EmbPattern with_threads(std::size_t n) {
    EmbPattern p;
    for (std::size_t i = 0; i < n; ++i) p.add_thread(static_cast<std::int64_t>(i * 0x010305));
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 10, 10);
    p.add_stitch_absolute(END, 10, 10);
    return p;
}

TEST(PecChart, EntriesAndFreshCopies) {
    struct Case {
        std::size_t index;
        std::int64_t color;
        const char* name;
    };
    // Slot 0 is null, so an index in the set equals the catalogue number. Names cannot serve as
    // keys: entries 42 and 57 are both Flesh Pink with different colours.
    auto set = EmbThreadPec::get_thread_set();
    ASSERT_EQ(set.size(), 65u);
    EXPECT_EQ(set[0], nullptr);
    for (const Case& c :
         {Case{1, 0x0E1F7C, "Prussian Blue"}, Case{20, 0x000000, "Black"}, Case{42, 0xFDD9DE, "Flesh Pink"},
          Case{57, 0xFFCCCC, "Flesh Pink"}, Case{64, 0xFFC8C8, "Applique"}}) {
        SCOPED_TRACE(c.index);
        const auto& t = set[c.index];
        EXPECT_EQ(t->color(), c.color);
        EXPECT_EQ(t->description, c.name);
        EXPECT_EQ(t->catalog_number, std::to_string(c.index));
        EXPECT_EQ(t->brand, "Brother");
        EXPECT_EQ(t->chart, "Brother");
    }
    // Changing a thread and clearing a slot in one set must not reach the next one, so both the
    // vector and the threads it points to have to be new on each call.
    set[1]->set_color(0x123456);
    set[2] = nullptr;
    const auto again = EmbThreadPec::get_thread_set();
    EXPECT_EQ(again[1]->color(), 0x0E1F7C);
    ASSERT_NE(again[2], nullptr);
}

TEST(PecGraphics, BlankIconAndItsText) {
    const Bytes blank = pec_graphics::get_blank();
    ASSERT_EQ(blank.size(), 228u);
    // A row is 6 bytes, and the lowest bit of a byte is its leftmost pixel. 0xF0 therefore sets
    // pixels 4 to 7 and the closing 0x0F sets 40 to 43, which makes the top edge 40 pixels wide.
    // In row 2, 0x08 and 0x10 are pixels 3 and 44.
    EXPECT_EQ(slice(blank, 6, 6), bytes({0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(slice(blank, 2 * 6, 6), bytes({0x08, 0, 0, 0, 0, 0x10}));
    EXPECT_EQ(slice(blank, 20 * 6, 6), bytes({0x02, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(slice(blank, 37 * 6, 6), bytes({0, 0, 0, 0, 0, 0}));

    const std::string text = pec_graphics::get_graphic_as_string(blank);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        lines.push_back(text.substr(from, nl - from));
    }
    // The text has no newline after its last row, so the loop leaves that row over and it is added
    // here.
    lines.push_back(text.substr(from));
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines.front(), std::string(48, ' '));
    EXPECT_EQ(lines.back(), std::string(48, ' '));
    EXPECT_EQ(lines[1], std::string(4, ' ') + std::string(40, '#') + std::string(4, ' '));
    EXPECT_EQ(lines[2], "   #" + std::string(40, ' ') + "#   ");

    // An icon record brings its own stride; multi-byte marks still make lines of 16 characters.
    const PecGraphic record{Bytes{0x01, 0x80, 0xFF, 0x00}, 2, nullptr};
    // With stride 2 the four bytes make two rows. 0x01 and 0x80 mark pixels 0 and 15 of the first,
    // and 0xFF fills the left half of the second.
    EXPECT_EQ(pec_graphics::get_graphic_as_string(record, "é", "."), "é..............é\néééééééé........");
}

TEST(PecGraphics, ScaledDrawingFitsTheExtentsInsideTheFrame) {
    Bytes icon(228, 0);
    const std::vector<pec_graphics::Point> corners{{0, 0}, {100, 50}, {0, 50}, {100, 0}};
    // Scale 0.43 with buffer 5: (0, 0) lands on pixel (2, 8), (100, 50) on (45, 29).
    pec_graphics::draw_scaled(pec_graphics::Extents{0, 0, 100, 50}, corners, icon);
    auto bit = [&](int x, int y) { return (icon[static_cast<std::size_t>(y * 6 + x / 8)] >> (x % 8)) & 1; };
    EXPECT_EQ(bit(2, 8), 1);
    EXPECT_EQ(bit(45, 29), 1);
    EXPECT_EQ(bit(2, 29), 1);
    EXPECT_EQ(bit(45, 8), 1);
    // Counting the bits shows that nothing beyond the four corners was drawn; points are marked
    // singly, without lines between them.
    int set_bits = 0;
    for (std::uint8_t b : icon) set_bits += __builtin_popcount(b);
    EXPECT_EQ(set_bits, 4);

    // Unscaled drawing truncates toward zero and skips what lies outside the icon.
    Bytes plain(228, 0);
    // (-0.5, 3.9) becomes pixel (0, 3), and (47, 37) is the last pixel, bit 7 of byte 227. Unless
    // skipped, x = 48 would land in the first byte of the next row and y = 38 behind the end of
    // the buffer.
    const std::vector<pec_graphics::Point> points{{-0.5, 3.9}, {-2, 1}, {48, 1}, {1, 38}, {47, 37}};
    pec_graphics::draw(points, plain);
    EXPECT_EQ(plain[3 * 6], 0x01);
    EXPECT_EQ(plain[37 * 6 + 5], 0x80);
    set_bits = 0;
    for (std::uint8_t b : plain) set_bits += __builtin_popcount(b);
    EXPECT_EQ(set_bits, 2);
    pec_graphics::graphic_unmark_bit(plain, 47, 37);
    EXPECT_EQ(plain[37 * 6 + 5], 0x00);
}

// The icons drawn in one walk over the records are those of the blocks: the whole design from its
// stitch blocks, then one icon for each colour block, however the changes fall.
TEST(PecGraphics, IconsFollowTheStitchAndColourBlocks) {
    // The sequences put changes at the start, at the end and directly after one another, where a
    // block may hold no stitches and a single walk could easily count one icon too many or too
    // few.
    const std::vector<std::vector<R>> cases{
        {},
        {{0, 0, STITCH}, {100, 50, STITCH}},
        {{0, 0, COLOR_BREAK}, {0, 0, COLOR_BREAK}, {5, 5, STITCH}, {9, 2, STITCH}, {0, 0, COLOR_BREAK}},
        {{0, 0, COLOR_CHANGE}, {1, 1, STITCH}, {0, 0, COLOR_CHANGE}, {0, 0, COLOR_CHANGE}, {40, 7, STITCH}},
        {{0, 0, NEEDLE_SET}, {3, 3, STITCH}, {0, 0, NEEDLE_SET}, {0, 0, NEEDLE_SET}, {60, 20, STITCH}, {0, 0, END}},
        {{2, 2, JUMP},
         {0, 0, TRIM},
         {8, 1, STITCH},
         {0, 0, COLOR_BREAK},
         {20, 30, JUMP},
         {0, 0, STOP},
         {-10, 4, STITCH},
         {0, 0, NEEDLE_SET},
         {30, -5, STITCH},
         {0, 0, COLOR_CHANGE},
         {0, 0, END}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        EmbPattern p;
        for (const R& r : cases[c]) p.add_stitch_absolute(r.command, r.x, r.y);
        // An empty pattern gets zero extents here instead of asking bounds() for them.
        const auto extents = p.stitches.empty() ? pec_graphics::Extents{0, 0, 0, 0} : p.bounds();
        Bytes expected = pec_graphics::get_blank();
        // All stitch blocks go into one icon, with a buffer of 4 where the colour icons below use
        // the default 5.
        for (const RecordBlock& block : p.get_as_stitchblock()) {
            pec_graphics::draw_scaled(extents, block.stitches, expected, pec_graphics::PEC_ICON_STRIDE, 4);
        }
        for (const RecordBlock& block : p.get_as_colorblocks()) {
            Bytes icon = pec_graphics::get_blank();
            // A colour block can also hold jumps, trims and stops, whose positions must not be
            // drawn.
            const std::vector<Record> stitches = only_stitches({block.stitches.begin(), block.stitches.end()});
            pec_graphics::draw_scaled(extents, std::span<const Record>(stitches), icon);
            expected.insert(expected.end(), icon.begin(), icon.end());
        }
        ByteWriter w;
        pec_writer::write_pec_graphics(p, w, extents);
        EXPECT_EQ(w.bytes(), expected);
    }
}

TEST(PecHeader, LabelKeepsLettersAndDigitsOfTheFirstEight) {
    struct Case {
        std::optional<std::string> name;
        std::string label;
    };
    // Characters are filtered before the cut to eight: "My Design #2" first becomes "MyDesign2"
    // and then "MyDesign". Bytes outside ASCII do not count as letters, so a name made of umlauts
    // leaves nothing and falls back to Untitled, just like a missing name. The label is padded to
    // 16 characters, which with "LA:" and the return makes 20.
    for (const Case& c :
         {Case{"My Design #2", "MyDesign        "}, Case{"ABCDEFGHIJ", "ABCDEFGH        "},
          Case{"\xC3\x84\xC3\x96\xC3\x9C", "Untitled        "}, Case{std::nullopt, "Untitled        "}}) {
        EmbPattern p = with_threads(1);
        if (c.name) p.metadata("name", *c.name);
        ByteWriter w;
        pec_writer::write_pec_header(p, w);
        EXPECT_EQ(text_at(w.bytes(), 0, 20), "LA:" + c.label + "\r") << c.label;
    }
}

TEST(PecHeader, ColourTableSizes) {
    {
        EmbPattern none;
        ByteWriter w;
        EXPECT_TRUE(pec_writer::write_pec_header(none, w).empty());
        ASSERT_EQ(w.bytes().size(), 512u);
        // Byte 48 holds the number of colours minus one, which for no threads wraps to 0xFF.
        // Spaces then fill the header up to 512 bytes.
        EXPECT_EQ(slice(w.bytes(), 36, 13),
                  bytes({0x20, 0x20, 0x20, 0x20, 0x64, 0x20, 0x00, 0x20, 0x00, 0x20, 0x20, 0x20, 0xFF}));
        EXPECT_EQ(text_at(w.bytes(), 49, 463), std::string(463, ' '));
    }
    {
        EmbPattern full = with_threads(256);
        ByteWriter w;
        const Bytes colours = pec_writer::write_pec_header(full, w);
        ASSERT_EQ(w.bytes().size(), 512u);
        EXPECT_EQ(w.bytes()[48], 255);
        // The returned bytes begin with the count byte, so 256 colours give 257 entries. The chart
        // has 64 usable entries, so many threads must share one.
        EXPECT_EQ(colours.size(), 257u);
        EXPECT_EQ(text_at(w.bytes(), 49 + 256, 207), std::string(207, ' '));
        for (std::size_t i = 1; i < colours.size(); ++i) {
            EXPECT_GE(colours[i], 1);
            EXPECT_LE(colours[i], 64);
        }
    }
    {
        // 257 threads would need a count byte of 256. The writer throws when it reaches that byte,
        // and the 48 bytes already written stay in the buffer.
        EmbPattern over = with_threads(257);
        ByteWriter w;
        try {
            pec_writer::write_pec_header(over, w);
            FAIL() << "257 threads were written";
        } catch (const TooManyColorChangesError& e) {
            EXPECT_EQ(std::string(e.what()), "Too many color changes, (256 out of bounds (0, 255)");
            EXPECT_EQ(e.color_changes, 256u);
        }
        EXPECT_EQ(w.bytes().size(), 48u);
    }
}

TEST(PecHeader, DistinctThreadsClaimDistinctChartEntries) {
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0xFE0101);  // nearest is also chart red, which the first thread claimed
    p.add_thread(0xFF0000);
    ByteWriter w;
    const Bytes colours = pec_writer::write_pec_header(p, w);
    ASSERT_EQ(colours.size(), 4u);
    // Three threads give a count byte of 2. The third has the same colour as the first and gets
    // its entry 5 again, while the near red in between has to take another one.
    EXPECT_EQ(colours[0], 2);
    EXPECT_EQ(colours[1], 5);
    EXPECT_NE(colours[2], 5);
    EXPECT_EQ(colours[3], 5);
}

TEST(PecStitches, ValueForms) {
    struct Case {
        std::int64_t value;
        bool long_form;
        int flag;
        Bytes expected;
    };
    // One byte holds -63 to 62; beyond that, or when the long form is asked for, the value takes
    // two bytes with the top bit set and 12 bits of two's complement. So -64 is 0xFC0 and is
    // written as 0x8F, 0xC0. The flag is added to the high byte: 0x90 for a jump, 0xAF for a trim
    // with the value -1.
    for (const Case& c : {Case{-63, false, 0, bytes({0x41})}, Case{62, false, 0, bytes({0x3E})},
                          Case{-64, false, 0, bytes({0x8F, 0xC0})}, Case{63, false, 0, bytes({0x80, 0x3F})},
                          Case{0, true, pec_writer::JUMP_CODE, bytes({0x90, 0x00})},
                          Case{-1, true, pec_writer::TRIM_CODE, bytes({0xAF, 0xFF})},
                          Case{2047, false, 0, bytes({0x87, 0xFF})}, Case{-2048, false, 0, bytes({0x88, 0x00})}}) {
        ByteWriter w;
        pec_writer::write_value(w, c.value, c.long_form, c.flag);
        EXPECT_EQ(w.bytes(), c.expected) << c.value;
        // The reader maps every form back to the value.
        const Bytes& b = c.expected;
        // signed12 gets the flag bits along with the value and has to drop them, as for 0xAFFF,
        // which must give -1.
        const int decoded = b.size() == 1 ? pec_reader::signed7(b[0]) : pec_reader::signed12(b[0] * 256 + b[1]);
        EXPECT_EQ(decoded, c.value);
    }
}

TEST(PecStitches, EncodingOfRecordSequences) {
    struct Case {
        const char* what;
        Bytes got;
        Bytes expected;
    };
    // Steps are written as x, then y. In the third case the stream opens with 0x00, 0x00 because
    // the step (1, 1) is diagonal, then the jump of (100, 0) becomes 0xA0, 0x64, 0xA0, 0x00, and
    // the step (0, 1) is straight and needs no zero stitch.
    const Case cases[] = {
        {"first jump carries the jump flag; a straight stitch after it needs no zero stitch",
         encode({{10, 20, JUMP}, {15, 20, STITCH}, {15, 20, END}}), bytes({0x90, 0x0A, 0x90, 0x14, 0x05, 0x00, 0xFF})},
        {"a diagonal stitch after a jump is preceded by a zero stitch",
         encode({{10, 20, JUMP}, {15, 25, STITCH}, {15, 25, END}}),
         bytes({0x90, 0x0A, 0x90, 0x14, 0x00, 0x00, 0x05, 0x05, 0xFF})},
        {"later jumps carry the trim flag", encode({{1, 1, STITCH}, {101, 1, JUMP}, {101, 2, STITCH}, {101, 2, END}}),
         bytes({0x00, 0x00, 0x01, 0x01, 0xA0, 0x64, 0xA0, 0x00, 0x00, 0x01, 0xFF})},
        {"colour changes toggle 02, 01, 02 and a change after a jump writes a zero stitch first",
         encode({{0, 0, STITCH},
                 {0, 0, COLOR_CHANGE},
                 {0, 0, COLOR_CHANGE},
                 {5, 0, JUMP},
                 {5, 0, COLOR_CHANGE},
                 {5, 0, END}}),
         bytes({0x00, 0x00, 0xFE, 0xB0, 0x02, 0xFE, 0xB0, 0x01, 0xA0, 0x05, 0xA0, 0x00, 0x00, 0x00, 0xFE, 0xB0, 0x02,
                0xFF})},
        {"stops and trims write nothing; records after END are ignored; steps round half to even",
         encode({{2.5, 0, STITCH}, {2.5, 0, TRIM}, {2.5, 0, STOP}, {4, 1.5, STITCH}, {4, 1.5, END}, {9, 9, STITCH}}),
         bytes({0x02, 0x00, 0x02, 0x02, 0xFF})},
        {"a stream starts as after a jump; a pattern without END still ends its stream", encode({{1, 2, STITCH}}),
         bytes({0x00, 0x00, 0x01, 0x02, 0xFF})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(PecStitches, Decoding) {
    struct Case {
        Bytes data;
        std::string expected;
    };
    // Bytes after 0xFF are ignored, and a colour change consumes the byte after 0xFE, 0xB0. A trim
    // flag gives a TRIM at the old position before the jump, but in 0xB8 it stands beside the jump
    // flag and just a jump results. A step cut off in the middle is dropped, and END is still
    // added.
    const Case cases[] = {
        {bytes({0x05, 0x7F, 0xFF, 0x00, 0x05, 0x05}), dump({{5, -1, STITCH}, {5, -1, END}})},
        {bytes({0xFE, 0xB0, 0x02, 0x01, 0x40}), dump({{0, 0, COLOR_CHANGE}, {1, -64, STITCH}, {1, -64, END}})},
        {bytes({0xA0, 0x0A, 0xA7, 0xFF, 0xFF, 0x00}), dump({{0, 0, TRIM}, {10, 2047, JUMP}, {10, 2047, END}})},
        {bytes({0x90, 0x0A, 0xB8, 0x00, 0xFF, 0x00}), dump({{10, -2048, JUMP}, {10, -2048, END}})},
        {bytes({0x03, 0x8F}), dump({{0, 0, END}})},
        {bytes({0x85}), dump({{0, 0, END}})},
        {bytes({}), dump({{0, 0, END}})},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(decode(c.data)), c.expected);
}

TEST(PecColours, MappingOfColourBytes) {
    auto mapped = [](Bytes colour_bytes, const ThreadList* chart) {
        EmbPattern p;
        ThreadList values;
        pec_reader::map_pec_colors(colour_bytes, p, chart, values);
        // The list handed back separately must match the threads added to the pattern.
        EXPECT_EQ(values, p.threadlist);
        std::vector<std::int64_t> out;
        for (const auto& t : p.threadlist) out.push_back(t->color());
        return out;
    };
    auto thread = [](std::int64_t c) { return std::make_shared<EmbThread>(c); };
    const ThreadList three{thread(0xA), thread(0xB), thread(0xC)};
    const ThreadList one{thread(0xA)};
    const ThreadList none;
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(mapped({1, 5, 1}, nullptr), (V{0x0E1F7C, 0xED171F, 0x0E1F7C}));
    // Indices wrap at the chart's 65 slots: 66 becomes 1 and 65 becomes 0. An empty chart acts
    // like no chart.
    EXPECT_EQ(mapped({66, 0, 65}, &none), (V{0x0E1F7C, 0, 0}));
    // A chart with at least as many threads as there are colour bytes replaces them outright, even
    // its surplus third thread.
    EXPECT_EQ(mapped({5, 7}, &three), (V{0xA, 0xB, 0xC}));
    // A shorter chart is handed out by first appearance: index 5 takes 0xA and keeps it, and index
    // 7 finds the chart used up and falls back to the PEC entry.
    EXPECT_EQ(mapped({5, 5, 7, 5}, &one), (V{0xA, 0xA, 0x913697, 0xA}));

    // Index 0 is a black thread without texts.
    EmbPattern p;
    ThreadList values;
    pec_reader::map_pec_colors(bytes({0}), p, nullptr, values);
    EXPECT_FALSE(p.threadlist[0]->description.has_value());
}

TEST(PecFile, RoundTripKeepsStitchesColoursAndStop) {
    const EmbPattern design = sample_design();
    const Bytes file = write_encoded(design, "design.pec");
    ASSERT_EQ(text_at(file, 0, 8), "#PEC0001");
    const EmbPattern back = read_bytes(PecReader, file);

    // The file is compared with the design as encoded for this writer, not with the raw design,
    // since encoding may alter the records.
    const EmbPattern sent = encoded(design, PecWriter);
    EXPECT_EQ(dump(only_stitches(back.stitches)), dump(only_stitches(as_written(sent))));
    EXPECT_EQ(count(back, STOP), 1u);
    EXPECT_EQ(count(back, COLOR_CHANGE), 1u);
    ASSERT_EQ(back.threadlist.size(), 2u);
    EXPECT_EQ(back.threadlist[0]->description, "Red");
    EXPECT_EQ(back.threadlist[1]->brand, "Brother");
    EXPECT_NE(*back.threadlist[0], *back.threadlist[1]);
    EXPECT_EQ(back.get_metadata("Name"), Value("Untitled"));
    // The stop travels as a change to a repeated thread, so the block holds three colours and
    // four icons: the whole design, without thread, and one per colour.
    EXPECT_EQ(file[8 + 48], 2);
    // The first two colour bytes are equal, which is how the reader knows to make a STOP of that
    // change and to keep two threads instead of three.
    EXPECT_EQ(file[8 + 49], file[8 + 50]);
    for (int i = 0; i < 4; ++i) {
        const Value g = back.get_metadata("pec_graphic_" + std::to_string(i));
        ASSERT_TRUE(g.is_graphic()) << i;
        EXPECT_EQ(g.as_graphic().graphic.size(), 228u);
        EXPECT_EQ(g.as_graphic().stride, 6);
        EXPECT_EQ(g.as_graphic().thread == nullptr, i == 0);
        // Every icon shows stitches inside its frame and keeps row 0 clear.
        const Bytes& icon = g.as_graphic().graphic;
        EXPECT_NE(icon, pec_graphics::get_blank()) << i;
        EXPECT_EQ(slice(icon, 0, 6), Bytes(6, 0)) << i;
    }
    // The icons end the file, the first one right after the end code.
    EXPECT_EQ(file.size(), 8 + 512 + (file[8 + 514] | file[8 + 515] << 8 | file[8 + 516] << 16) + 4 * 228);
}

TEST(PecFile, HeaderFieldsOfTheStitchBlock) {
    EmbPattern p;
    p.add_thread(0x000000);
    p.add_stitch_absolute(STITCH, -10.5, 20);
    p.add_stitch_absolute(STITCH, 30, -4.5);
    p.add_stitch_absolute(END, 30, -4.5);
    const Bytes file = write_raw(PecWriter, p);
    const std::size_t b = 8 + 512;
    EXPECT_EQ(slice(file, b, 2), bytes({0, 0}));
    EXPECT_EQ(slice(file, b + 5, 3), bytes({0x31, 0xFF, 0xF0}));
    // The width is 30 - (-10.5) = 40.5 and the height 20 - (-4.5) = 24.5, each stored as a 16-bit
    // little-endian number.
    EXPECT_EQ(slice(file, b + 8, 4), bytes({40, 0, 24, 0}));  // 40.5 and 24.5 round to even
    EXPECT_EQ(slice(file, b + 12, 4), bytes({0xE0, 0x01, 0xB0, 0x01}));
    // These are the distances from the left and top edges of the design to its origin, in the long
    // form with the jump flag.
    EXPECT_EQ(slice(file, b + 16, 4), bytes({0x90, 0x0A, 0x90, 0x04}));  // 10.5 -> 10, 4.5 -> 4
    const std::size_t length = file[b + 2] | file[b + 3] << 8 | file[b + 4] << 16;
    EXPECT_EQ(file[b + length - 1], 0xFF);
    // The byte after the end code already belongs to the first icon, whose top row is empty.
    EXPECT_EQ(file[b + length], 0x00);
}

TEST(PecFile, DamagedFilesFailCleanly) {
    const Bytes file = write_encoded(sample_design(), "design.pec");
    // The decoded pattern is thrown away; what counts is how the reader copes with each variant of
    // the file.
    tormelay_test::sweep(file, [](ReadCursor& c) {
        EmbPattern p;
        PecReader.read(c, p, {});
    });
}

}  // namespace
