/*
 * Checks how patterns become DST bytes and how DST and its relatives DSB, DSZ, EXY, FXY, GT and
 * TAP are read back. Tests start from single three-byte records, go on to the 512-byte text header
 * and trims, and end with whole designs and damaged input. Patterns pass through write_raw, which
 * takes the commands as given, or write_encoded, which runs the encoder first; read_bytes turns
 * bytes back into a pattern, and dump makes both sides comparable as text. Expected positions are
 * absolute with y growing downwards, while DST counts y upwards, so signs flip between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/dsb_reader.h"
#include "tormelay/formats/dst_reader.h"
#include "tormelay/formats/dst_writer.h"
#include "tormelay/formats/dsz_reader.h"
#include "tormelay/formats/exy_reader.h"
#include "tormelay/formats/fxy_reader.h"
#include "tormelay/formats/gt_reader.h"
#include "tormelay/formats/tap_reader.h"

using namespace tormelay;
using namespace format_test;

namespace {

// Copies the encoder's result into Bytes so that it compares directly with the byte lists used in
// the tests.
Bytes record(std::int64_t x, std::int64_t y, Word c) {
    const auto r = encode_record(x, y, c);
    return Bytes(r.begin(), r.end());
}

// Gives what follows the header. The count passed is larger than what is left, so this relies on
// slice stopping at the end of the file.
Bytes dst_records(const Bytes& file) { return slice(file, DSTHEADERSIZE, file.size()); }

}  // namespace

// Each axis is a sum of the weights 1, 3, 9, 27 and 81, each used once as plus, minus or not at
// all. The weights 1 and 9 sit in the first byte, 3 and 27 in the second, 81 in the third. For
// (10, -20), x is 9+1, giving 0x05 in the first byte; y is 20 upwards, or 27-9+3-1, giving 0x50 in
// the first byte and 0xA0 in the second. The top bits of the third byte tell the kind of record.
TEST(DstRecord, EncodesBalancedTernary) {
    struct Case {
        std::int64_t x, y;
        Word command;
        Bytes expected;
    };
    const Case cases[] = {
        {1, 1, STITCH, bytes({0x41, 0x00, 0x03})},
        {10, -20, STITCH, bytes({0x55, 0xA0, 0x03})},
        {121, -121, STITCH, bytes({0xA5, 0xA5, 0x27})},  // every plus bit of x and of file y
        {40, 0, STITCH, bytes({0x05, 0x05, 0x03})},      // +27 +9 +3 +1
        {41, 0, STITCH, bytes({0x0A, 0x0A, 0x07})},      // +81 -27 -9 -3 -1
        {1, 1, JUMP, bytes({0x41, 0x00, 0x83})},
        {1, 1, SEQUIN_EJECT, bytes({0x41, 0x00, 0x83})},
        {5, 5, COLOR_CHANGE, bytes({0x00, 0x00, 0xC3})},  // control records carry no movement
        {0, 0, STOP, bytes({0x00, 0x00, 0xC3})},
        {0, 0, END, bytes({0x00, 0x00, 0xF3})},
        {0, 0, SEQUIN_MODE, bytes({0x00, 0x00, 0x43})},
        {0, 0, SLOW, bytes({0x00, 0x00, 0x00})},
        {0, 0, encode_thread_change(NEEDLE_SET, 1, 2) & COMMAND_MASK, bytes({0x00, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record(c.x, c.y, c.command), c.expected) << c.x << "," << c.y << " " << c.command;
    }
}

// 121 is 1+3+9+27+81, the largest sum the five weights can reach. The loops try all 243 by 243
// steps, so a wrong weight or a swapped sign bit on either axis shows up, which the few fixed
// cases above could miss.
TEST(DstRecord, EveryStepInRangeDecodesBack) {
    for (int x = -121; x <= 121; ++x) {
        for (int y = -121; y <= 121; ++y) {
            const auto r = encode_record(x, y, STITCH);
            const DstMove m = dst_decode_move(r[0], r[1], r[2]);
            ASSERT_EQ(m.dx, x);
            ASSERT_EQ(m.dy, -y);  // the file counts y upwards
        }
    }
}

// A step of 122 has no coding in the five weights, so the encoder must throw rather than write a
// shorter move, which would shift the rest of the design. JUMP is used because its record carries
// movement.
TEST(DstRecord, StepsBeyondRangeFail) {
    const struct {
        std::int64_t x, y;
        const char* message;
    } cases[] = {
        {122, 0, "The dx value given to the writer exceeds maximum allowed."},
        {-122, 5, "The dx value given to the writer exceeds maximum allowed."},
        {0, 122, "The dy value given to the writer exceeds maximum allowed."},
        {0, -400, "The dy value given to the writer exceeds maximum allowed."},
    };
    for (const auto& c : cases) {
        try {
            encode_record(c.x, c.y, JUMP);
            // Reached only when encode_record returned normally, which is the failure here.
            ADD_FAILURE() << c.x << "," << c.y;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The header fields have fixed places, and each starts where the one before ends: the name line
// takes 20 bytes, so ST is at 20, its 11 bytes put CO at 31, and so on up to the 0x1A at 124.
// Spaces fill 125 to 511. The file is 512 + 3 bytes, since even an empty pattern gets an end
// record, which ST counts as 1.
TEST(DstWriter, EndOnlyPatternHeaderLayout) {
    const Bytes file = write_encoded(EmbPattern(), "design.dst");
    ASSERT_EQ(file.size(), 515u);
    const struct {
        std::size_t offset;
        const char* text;
    } fields[] = {
        {0, "LA:Untitled        \r"}, {20, "ST:      1\r"}, {31, "CO:  0\r"},     {38, "+X:    0\r"},
        {47, "-X:    0\r"},           {56, "+Y:    0\r"},   {65, "-Y:    0\r"},   {74, "AX:+    0\r"},
        {84, "AY:+    0\r"},          {94, "MX:+    0\r"},  {104, "MY:+    0\r"}, {114, "PD:******\r"},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(text_at(file, f.offset, std::strlen(f.text)), f.text) << f.offset;
    }
    EXPECT_EQ(file[124], 0x1A);
    EXPECT_EQ(text_at(file, 125, 387), std::string(387, ' '));
    EXPECT_EQ(dst_records(file), bytes({0x00, 0x00, 0xF3}));
}

// ST counts all six commands, the end included, and CO adds up the stop and the colour change. The
// extents keep the pattern's direction of y, so the largest y of 40 becomes +Y and the smallest of
// -25 becomes -Y. AY is turned round: the last y of -12 is written as +12.
TEST(DstWriter, HeaderValues) {
    EmbPattern p;
    p.metadata("name", "Rose");
    p.add_stitch_absolute(STITCH, -30, 40);
    p.add_stitch_absolute(STITCH, 60, -25);
    p.add_stitch_absolute(STOP, 60, -25);
    p.add_stitch_absolute(COLOR_CHANGE, 60, -25);
    p.add_stitch_absolute(STITCH, 57, -12);
    p.add_stitch_absolute(END, 57, -12);
    const Bytes file = write_raw(DstWriter, p);
    EXPECT_EQ(text_at(file, 0, 124),
              "LA:Rose            \rST:      6\rCO:  2\r+X:   60\r-X:   30\r+Y:   40\r-Y:   25\r"
              "AX:+   57\rAY:+   12\rMX:+    0\rMY:+    0\rPD:******\r");
}

// Readers look for records at byte 512, so an overlong text must be cut instead of pushing them
// back. Sixteen bytes of the name are kept, numbers stop at 99999, and the first 124 bytes keep
// their layout with the extended header on or off.
TEST(DstWriter, OverlongFieldsAreCutAndTheHeaderNeverGrows) {
    EmbPattern p;
    p.metadata("name", "A design name far longer than sixteen characters");
    p.metadata("author", std::string(600, 'a'));
    p.metadata("copyright", "C");
    for (int i = 0; i < 40; ++i) {
        auto t = std::make_shared<EmbThread>(0x102030 + i);
        t->description = "Thread " + std::to_string(i);
        p.add_thread(t);
    }
    // Extents far beyond five places; an END writes no movement, so the record stays valid.
    p.add_stitch_absolute(END, 5e7, -5e7);
    for (const Settings& s : {Settings{}, Settings{{"version", "extended"}}, Settings{{"extended header", true}}}) {
        const Bytes file = write_raw(DstWriter, p, s);
        ASSERT_EQ(file.size(), DSTHEADERSIZE + 3);
        EXPECT_EQ(text_at(file, 0, 20), "LA:A design name fa\r");
        EXPECT_EQ(text_at(file, 38, 9), "+X:99999\r");
        EXPECT_EQ(text_at(file, 65, 9), "-Y:99999\r");
        EXPECT_EQ(text_at(file, 74, 20), "AX:+99999\rAY:+99999\r");
        EXPECT_EQ(dst_records(file), bytes({0x00, 0x00, 0xF3}));
    }
    // The author is cut to the room left, and nothing after it fits any more.
    const EmbPattern back = read_bytes(DstReader, write_raw(DstWriter, p, {{"version", "extended"}}));
    const std::string author = back.get_metadata("author").as_string();
    EXPECT_EQ(author, std::string(512 - 124 - 1 - 4, 'a'));
    EXPECT_FALSE(back.extras.find("copyright"));
    EXPECT_TRUE(back.threadlist.empty());
}

TEST(DstWriter, ThreadLinesStopWhereTheRoomEnds) {
    EmbPattern p;
    for (int i = 0; i < 40; ++i) {
        auto t = std::make_shared<EmbThread>(0x102030 + i);
        t->description = "Thread " + std::to_string(i);
        t->catalog_number = std::to_string(1000 + i);
        p.add_thread(t);
    }
    p.add_stitch_absolute(END, 0, 0);
    const Bytes file = write_raw(DstWriter, p, {{"version", "extended"}});
    ASSERT_EQ(file.size(), DSTHEADERSIZE + 3);
    const EmbPattern back = read_bytes(DstReader, file);
    // Ten lines of 25 bytes and five of 26 fill 504 of the 511 bytes before the 0x1A.
    ASSERT_EQ(back.threadlist.size(), 15u);
    for (std::size_t i = 0; i < back.threadlist.size(); ++i) EXPECT_EQ(*back.threadlist[i], *p.threadlist[i]);
}

// The name field is padded by bytes, not letters: this name has six letters but seven bytes, so
// nine spaces follow to reach sixteen. The 0x1A moves behind the extra lines, as the reader must
// still see them as part of the header text.
TEST(DstWriter, ExtendedHeaderRoundTrip) {
    EmbPattern p;
    p.metadata("name", "Z\xC3\xBCrich");
    p.metadata("author", "Ann\rLee");  // a line end inside a text must not split its line
    p.metadata("copyright", "2026 Ann");
    auto red = std::make_shared<EmbThread>(0xFF0000);
    red->description = "Red";
    red->catalog_number = "1234";
    p.add_thread(red);
    p.add_thread(0x00FF80);  // no texts
    p.add_stitch_absolute(STITCH, 10, 10);
    p.add_stitch_absolute(END, 10, 10);
    const Bytes file = write_raw(DstWriter, p, {{"version", "extended"}});
    const std::string header = text_at(file, 0, 512);
    EXPECT_EQ(text_at(file, 0, 20), "LA:Z\xC3\xBCrich         \r");
    EXPECT_NE(header.find("PD:******\rAU:Ann Lee\rCP:2026 Ann\rTC:#ff0000,Red,1234\rTC:#00ff80,,\r\x1a "),
              std::string::npos);
    const EmbPattern back = read_bytes(DstReader, file);
    EXPECT_EQ(back.get_metadata("name"), Value("Z\xC3\xBCrich"));
    EXPECT_EQ(back.get_metadata("author"), Value("Ann Lee"));
    EXPECT_EQ(back.get_metadata("copyright"), Value("2026 Ann"));
    EXPECT_EQ(back.get_metadata("ST"), Value("2"));
    ASSERT_EQ(back.threadlist.size(), 2u);
    EXPECT_EQ(*back.threadlist[0], *red);
    // The empty texts between the commas must come back as no texts, or the thread would differ
    // from one that has just a colour.
    EXPECT_EQ(*back.threadlist[1], EmbThread(0x00FF80));
}

// DST has no trim code, so a trim is written as a run of small jumps. The first goes out by 2, the
// following ones swing by 4 to the other side, and the last returns: with a count of 4 the
// positions are 2, -2, 2 and 0. The sum must be zero, otherwise the stitches after the trim would
// be displaced.
TEST(DstWriter, TrimBecomesJumpsThatSumToZero) {
    const Bytes p22 = bytes({0x82, 0x41, 0x83});  // (+2, +2)
    const Bytes m44 = bytes({0x82, 0x82, 0x83});  // (-4, -4)
    const Bytes p44 = bytes({0x41, 0x41, 0x83});  // (+4, +4)
    const Bytes m22 = bytes({0x41, 0x82, 0x83});  // (-2, -2)
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& b : parts) out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    const struct {
        // A null value here means that the setting is left out altogether. The odd numbers check
        // the conversion to a count: a huge negative value ends at the lower limit of 2, and NaN
        // falls back to the default of 3.
        Value trim_at;
        Bytes expected;
    } cases[] = {
        {Value(), join({p22, m44, p22})},  // default 3
        {Value(3.0), join({p22, m44, p22})},
        {Value(2), join({p22, m22})},
        {Value(1), join({p22, m22})},  // below 2 counts as 2
        {Value(-1e300), join({p22, m22})},
        {Value(4.9), join({p22, m44, p44, m22})},  // the whole part counts
        {Value("4"), join({p22, m44, p44, m22})},
        {Value(std::nan("")), join({p22, m44, p22})},
    };
    for (const auto& c : cases) {
        EmbPattern p;
        p.add_stitch_absolute(TRIM, 7, 7);  // its own movement is not written
        Settings s;
        if (!c.trim_at.is_null()) s.set("trim_at", c.trim_at);
        EXPECT_EQ(dst_records(write_raw(DstWriter, p, s)), c.expected);
    }
    // A huge count from the command line is bounded.
    EmbPattern p;
    p.add_stitch_absolute(TRIM, 0, 0);
    // The count stops at 255 jumps of three bytes. The pattern has no END, so the run is all there
    // is after the header.
    EXPECT_EQ(dst_records(write_raw(DstWriter, p, {{"trim_at", 1e12}})).size(), 255u * 3);
}

// The trim's jumps run straight into the design's own jump to x 60, so the reader finds trim_at +
// 1 jumps in a row. It must make one trim of them and still keep the real move. Writer and reader
// get the same setting, because a higher count on the reading side could miss the trim.
TEST(DstWriter, TrimsReadBackAsTrimsWithTheSameCount) {
    for (int trim_at = 2; trim_at <= 8; ++trim_at) {
        EmbPattern p;
        p.add_stitch_absolute(STITCH, 10, 0);
        p.add_stitch_absolute(STITCH, 20, 5);
        p.add_stitch_absolute(TRIM, 20, 5);
        p.add_stitch_absolute(JUMP, 60, 5);
        p.add_stitch_absolute(STITCH, 70, 5);
        p.add_stitch_absolute(END, 70, 5);
        const Settings s{{"trim_at", trim_at}};
        const EmbPattern back = read_bytes(DstReader, write_raw(DstWriter, p, s), s);
        EXPECT_EQ(dump(back), dump(p)) << trim_at;
    }
}

// SLOW becomes three zero bytes, which have no bits of their own to mark speed, so the command
// can't be recovered on reading. The stop shares 0xC3 with the colour change and is counted in CO.
TEST(DstWriter, SpeedRecordsAndStops) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 3, 4);
    p.add_stitch_absolute(SLOW, 3, 4);
    p.add_stitch_absolute(STOP, 3, 4);
    p.add_stitch_absolute(END, 3, 4);
    const Bytes file = write_raw(DstWriter, p);
    EXPECT_EQ(text_at(file, 31, 7), "CO:  1\r");
    Bytes expected = record(3, 4, STITCH);
    for (int b : {0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x00, 0x00, 0xF3})
        expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(dst_records(file), expected);
    // A speed record reads back as a stitch in place, a stop as a colour change.
    EXPECT_EQ(dump(read_bytes(DstReader, file)),
              dump({{3, 4, STITCH}, {3, 4, STITCH}, {3, 4, COLOR_CHANGE}, {3, 4, END}}));
}

// Shows that the reader keeps state between records: the bytes 0x41 0x00 0x83 mean a jump or a
// sequin eject depending on whether the last 0x43 turned sequin mode on or off. Clipping is off so
// that the jumps stay in the result. No three jumps follow each other, so no trim is made either.
TEST(DstReader, Records) {
    Bytes file(512, ' ');
    const Bytes recs = bytes({
        0x41, 0x00, 0x03,  // stitch (+1, +1)
        0x41, 0x00, 0x83,  // jump
        0x00, 0x00, 0x43,  // sequin mode on
        0x41, 0x00, 0x83,  // now a sequin eject
        0x00, 0x00, 0x43,  // off again
        0x41, 0x00, 0x83,  // a jump again
        0x05, 0x00, 0xC3,  // colour change with movement (+10, 0)
        0x41, 0x00, 0xF3,  // end: its movement is ignored
        0x41, 0x00, 0x03,  // after the end
    });
    file.insert(file.end(), recs.begin(), recs.end());
    const EmbPattern p = read_bytes(DstReader, file, {{"clipping", false}});
    EXPECT_EQ(dump(p), dump({{1, 1, STITCH},
                             {2, 2, JUMP},
                             {2, 2, SEQUIN_MODE},
                             {3, 3, SEQUIN_EJECT},
                             {3, 3, SEQUIN_MODE},
                             {4, 4, JUMP},
                             {14, 4, COLOR_CHANGE},
                             {14, 4, END}}));
    // A last group of one or two bytes is ignored.
    for (int extra : {1, 2}) {
        // Only the first stitch is kept, with no end record behind it. The reader must add the END
        // itself at the last position, (1, 1).
        Bytes shorter(file.begin(), file.begin() + 512 + 3);
        for (int i = 0; i < extra; ++i) shorter.push_back(0x41);
        EXPECT_EQ(dump(read_bytes(DstReader, shorter)), dump({{1, 1, STITCH}, {1, 1, END}}));
    }
}

// The steps are +2, -4 and +2 from (1, 1), so the run passes 3 and -1 and returns to 1. Three
// jumps reach the default trim_at; with 4 they don't, and clipping then removes them without
// leaving a trim. With clipping off each jump is kept at its position.
TEST(DstReader, JumpRunsAndTrimSettings) {
    // Stitch, then three jumps going out and back: with the defaults one trim and no jumps.
    Bytes file(512, ' ');
    const Bytes recs =
        bytes({0x41, 0x00, 0x03, 0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x82, 0x41, 0x83, 0x41, 0x00, 0x03});
    file.insert(file.end(), recs.begin(), recs.end());
    EXPECT_EQ(dump(read_bytes(DstReader, file)), dump({{1, 1, STITCH}, {1, 1, TRIM}, {2, 2, STITCH}, {2, 2, END}}));
    EXPECT_EQ(dump(read_bytes(DstReader, file, {{"trim_at", 4}})), dump({{1, 1, STITCH}, {2, 2, STITCH}, {2, 2, END}}));
    EXPECT_EQ(dump(read_bytes(DstReader, file, {{"trim_at", 4}, {"clipping", false}})),
              dump({{1, 1, STITCH}, {3, 3, JUMP}, {-1, -1, JUMP}, {1, 1, JUMP}, {2, 2, STITCH}, {2, 2, END}}));
    // A distance of 0.1 mm (1 unit) is passed by the first jump already.
    EXPECT_EQ(
        dump(read_bytes(DstReader, file, {{"trim_at", 8}, {"trim_distance", 0.1}, {"clipping", false}})),
        dump({{1, 1, STITCH}, {1, 1, TRIM}, {3, 3, JUMP}, {-1, -1, JUMP}, {1, 1, JUMP}, {2, 2, STITCH}, {2, 2, END}}));
}

// Lines may end in a carriage return or a line feed, and blanks around values are dropped. LA is
// stored as "name", while ST, ZZ and PD keep their two letters as the key. A damaged line costs
// just itself: the lines after it are still read.
TEST(DstReader, HeaderLines) {
    std::string header =
        "LA:  My Design  \rST:     12\nTC:#ff0000, Red , 1234\rTC:bogus\rTC:#00ff00\rZZ:abc\r"
        "AB\rxx\xFF\xFEyy:1\rPD:******\r";
    header += '\x1a';
    Bytes file(header.begin(), header.end());
    file.resize(512, ' ');
    const EmbPattern p = read_bytes(DstReader, file);
    EXPECT_EQ(p.get_metadata("name"), Value("My Design"));
    EXPECT_EQ(p.get_metadata("ST"), Value("12"));
    EXPECT_EQ(p.get_metadata("ZZ"), Value("abc"));
    EXPECT_EQ(p.get_metadata("PD"), Value("******"));
    EXPECT_FALSE(p.extras.find("AB"));  // three characters or fewer
    EXPECT_FALSE(p.extras.find("xx"));  // not UTF-8
    ASSERT_EQ(p.threadlist.size(), 3u);
    EXPECT_EQ(p.threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[0]->catalog_number, "1234");
    // Keeping a place for the bad line matters because threads are taken by position. Without it
    // the green thread would move up from third to second.
    EXPECT_EQ(p.threadlist[1]->color(), 0);  // no colour text: black, but the thread keeps its place
    EXPECT_EQ(p.threadlist[2]->color(), 0x00FF00);
    EXPECT_FALSE(p.threadlist[2]->description);
    // Nothing follows the 512 header bytes, so the pattern consists of the END that the reader
    // adds.
    EXPECT_EQ(dump(p), dump({{0, 0, END}}));
}

// Takes the whole path: the format is chosen from the file name, with the ending in capitals for
// writing and in small letters for reading, and the encoder splits the design into steps that DST
// can hold. The expected list therefore comes from the encoded design, not from the design itself.
TEST(DstFormat, ExportedDesignReadsBack) {
    const EmbPattern design = sample_design();
    const Bytes file = write_encoded(design, "design.DST");
    std::vector<Record> expected = as_written(encoded(design, DstWriter));
    for (Record& r : expected) {
        if (r.command == STOP) r.command = COLOR_CHANGE;  // DST has no stop code
    }
    ReadCursor c(std::span<const std::uint8_t>(file), "design.dst");
    const auto back = read(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), dump(expected));
    // The trim came back as a trim, and no jump was lost on the way.
    EXPECT_EQ(back->count_stitch_commands(TRIM), 1u);
    EXPECT_GE(back->count_stitch_commands(JUMP), 4u);
    EXPECT_EQ(back->count_stitch_commands(COLOR_CHANGE), 2u);
    // ST counts commands, so the trim counts once although it takes several jump records in the
    // file. The number is set to the right in seven places.
    EXPECT_EQ(text_at(file, 20, 11), "ST:" + std::string(7 - std::to_string(expected.size()).size(), ' ') +
                                         std::to_string(expected.size()) + "\r");
}

// These formats differ in byte order, sign bits, control codes and where the records start. Each
// block feeds hand-made records behind a blank header of the right length.
TEST(DstFamily, RecordCodings) {
    const auto with_header = [](const Bytes& recs, std::size_t offset) {
        Bytes file(offset, ' ');
        file.insert(file.end(), recs.begin(), recs.end());
        return file;
    };
    // DSB: [control, y, x]; bit 5 negates x, bit 6 turns y downwards.
    EXPECT_EQ(dump(
                  read_bytes(DsbReader, with_header(bytes({0x00, 5, 3, 0x20, 5, 3, 0x61, 2, 2, 0xE7, 9, 9, 0xE8, 0, 0,
                                                           0xE9, 0, 0, 0xF7, 0, 0, 0xE0, 1, 1, 0xF8, 0, 0, 0x00, 1, 1}),
                                                    512))),
              dump({{3, -5, STITCH},
                    {0, -10, STITCH},
                    {-2, -8, JUMP},
                    {-2, -8, TRIM},
                    {-2, -8, STOP},
                    {-2, -8, encode_thread_change(NEEDLE_SET, std::nullopt, 1)},
                    {-2, -8, encode_thread_change(NEEDLE_SET, std::nullopt, 15)},
                    {-3, -7, STITCH},
                    {-3, -7, END}}));
    EXPECT_EQ(dump(read_bytes(DsbReader, with_header(bytes({0x00, 1, 1, 0xE2, 0, 0, 0x00, 1, 1}), 512))),
              dump({{1, -1, STITCH}, {1, -1, END}}));  // an unknown control ends the records
    // DSZ: [y, x, control]; bit 5 turns y downwards, bit 6 negates x.
    const Bytes dsz = bytes(
        {5, 3, 0x00, 5, 3, 0x60, 2, 2, 0x01, 0, 0, 0x82, 0, 0, 0x9B, 0, 0, 0x83, 0, 0, 0x9A, 1, 1, 0x9C, 1, 1, 0x00});
    // The second record has both sign bits set and so undoes the first, back to (0, 0). 0x9C ends
    // the records and its movement is ignored. The same bytes serve three readers, since FXY and
    // GT share this coding; FXY starts its records at 256.
    const std::string dsz_expected = dump({{3, -5, STITCH},
                                           {0, 0, STITCH},
                                           {2, -2, JUMP},
                                           {2, -2, STOP},
                                           {2, -2, TRIM},
                                           {2, -2, encode_thread_change(NEEDLE_SET, std::nullopt, 0)},
                                           {2, -2, encode_thread_change(NEEDLE_SET, std::nullopt, 11)},
                                           {2, -2, END}});
    EXPECT_EQ(dump(read_bytes(DszReader, with_header(dsz, 512))), dsz_expected);
    EXPECT_EQ(dump(read_bytes(FxyReader, with_header(dsz, 256))), dsz_expected);
    EXPECT_EQ(dump(read_bytes(GtReader, with_header(dsz, 512))), dsz_expected);
    // EXY and TAP carry DST records, from 256 and from the start, with trim interpolation.
    const Bytes dst = bytes({0x41, 0x00, 0x03, 0x82, 0x41, 0x83, 0x82, 0x82, 0x83, 0x82, 0x41, 0x83, 0x41, 0x00, 0x03});
    const std::string dst_expected = dump({{1, 1, STITCH}, {1, 1, TRIM}, {2, 2, STITCH}, {2, 2, END}});
    EXPECT_EQ(dump(read_bytes(ExyReader, with_header(dst, 256))), dst_expected);
    EXPECT_EQ(dump(read_bytes(TapReader, dst)), dst_expected);
    // DSB and DSZ take the DST header's metadata.
    std::string header = "LA:Named\r";
    Bytes named(header.begin(), header.end());
    named.resize(512, ' ');
    EXPECT_EQ(read_bytes(DszReader, named).get_metadata("name"), Value("Named"));
    EXPECT_EQ(read_bytes(DsbReader, named).get_metadata("name"), Value("Named"));
}

// The same damaged DST bytes go to seven readers, so most of them also see data that isn't in
// their own format. The extended header gives the header parser more lines to deal with.
TEST(DstFamily, DamagedFilesNeverCrash) {
    EmbPattern design = sample_design();
    design.metadata("author", "A");
    const Bytes file = write_encoded(design, "design.dst", {{"version", "extended"}});
    for (const ReaderModule* reader :
         {&DstReader, &DsbReader, &DszReader, &ExyReader, &FxyReader, &GtReader, &TapReader}) {
        SCOPED_TRACE(reader->name);
        tormelay_test::sweep(file, [reader](ReadCursor& c) {
            EmbPattern p;
            reader->read(c, p, {});
            // The list is checked first, because back() on an empty vector is undefined behaviour.
            ASSERT_FALSE(p.stitches.empty());
            ASSERT_EQ(p.stitches.back().command, END);
        });
    }
}
