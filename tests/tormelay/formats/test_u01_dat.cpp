/*
 * Checks the U01 writer and reader and the DAT reader, which accepts two record codings. A U01
 * file has a 256-byte header and then 3-byte records in the order code, y, x: the low five bits of
 * the code name the command, 0x20 and 0x40 give the directions, and the two movement bytes are
 * plain magnitudes. The writer tests compare bytes and usually read them back, the reader tests
 * use hand-built records, and the last tests take a full design through both directions and
 * through damaged copies.
 */
#include <gtest/gtest.h>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/dat_reader.h"
#include "tormelay/formats/u01_reader.h"
#include "tormelay/formats/u01_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

// The command the readers are expected to produce for a needle selection: a needle number and no
// thread.
Word needle(int n) { return encode_thread_change(NEEDLE_SET, std::nullopt, n); }

// Drops the 256-byte header. The count passed is larger than what remains, so the slice runs to
// the end of the file.
Bytes u01_records(const Bytes& file) { return slice(file, 256, file.size()); }

}  // namespace

// Speed changes have no record here: they are held back and added to the code of the next stitch
// or jump, 2 for fast and 4 for slow. The fast jump is therefore 0xE0 + 2 + 1 = 0xE3, and the slow
// stitch is 0xE4. Reading back puts the slow change after the stop, where it takes effect.
TEST(U01Writer, Records) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 5, -3);
    p.add_stitch_absolute(FAST, 5, -3);
    p.add_stitch_absolute(STITCH, 6, -3);
    p.add_stitch_absolute(FAST, 6, -3);
    p.add_stitch_absolute(JUMP, 6, -1);
    p.add_stitch_absolute(SLOW, 6, -1);
    p.add_stitch_absolute(STOP, 6, -1);  // the slow change waits for the next stitch
    p.add_stitch_absolute(STITCH, 4, -1);
    // Needle n is written as 8 + n for 1 to 14 and wraps beyond that. Needle 0 would give 8, which
    // is the stop code.
    for (int n : {3, 15, 16, 0}) p.add_stitch_absolute(needle(n), 4, -1);
    p.add_stitch_absolute(TRIM, 4, -1);
    p.add_stitch_absolute(END, 4, -1);
    p.add_stitch_absolute(STITCH, 9, 9);  // after the end: not written
    const Bytes file = write_raw(U01Writer, p);
    EXPECT_EQ(u01_records(file), bytes({0x80, 3, 5, 0xC2, 0, 1, 0xE3, 2, 0, 0xE8, 0, 0, 0xE4, 0, 2, 0xEB, 0, 0,
                                        0xE9, 0, 0, 0xEA, 0, 0, 0xE8, 0, 0, 0xE7, 0, 0, 0xF8, 0, 0}));
    // Needle 15 wraps to 1 and 16 to 2; needle 0 has no code of its own and reads as a stop.
    EXPECT_EQ(dump(read_bytes(U01Reader, file)), dump({{5, -3, STITCH},
                                                       {5, -3, FAST},
                                                       {6, -3, STITCH},
                                                       {6, -3, FAST},
                                                       {6, -1, JUMP},
                                                       {6, -1, STOP},
                                                       {6, -1, SLOW},
                                                       {4, -1, STITCH},
                                                       {4, -1, needle(3)},
                                                       {4, -1, needle(1)},
                                                       {4, -1, needle(2)},
                                                       {4, -1, STOP},
                                                       {4, -1, TRIM},
                                                       {4, -1, END}}));
}

// Fast is 2 and slow is 4, so both on one record would make 6, which reads as a trim. A speed code
// without movement reads as the speed change alone, so a stitch in place cannot carry one either.
// In both cases the change needs a record of its own. The repeated FAST in the second case still
// gives one record.
TEST(U01Writer, SpeedChangesThatCannotRideOnTheRecord) {
    const struct {
        std::vector<R> records;
        Bytes written;
        std::string read_back;
    } cases[] = {
        // Both changes pending: the earlier one gets a record of its own, so no trim code appears.
        {{{0, 0, SLOW}, {0, 0, FAST}, {3, 0, STITCH}},
         bytes({0xE4, 0, 0, 0xC2, 0, 3}),
         dump({{0, 0, SLOW}, {0, 0, FAST}, {3, 0, STITCH}, {3, 0, END}})},
        {{{0, 0, FAST}, {0, 0, FAST}, {0, 0, SLOW}, {0, 5, JUMP}},
         bytes({0xE2, 0, 0, 0xE5, 5, 0}),
         dump({{0, 0, FAST}, {0, 0, SLOW}, {0, 5, JUMP}, {0, 5, END}})},
        // A stitch in place keeps its stitch.
        {{{0, 0, FAST}, {0, 0, STITCH}},
         bytes({0xE2, 0, 0, 0xE0, 0, 0}),
         dump({{0, 0, FAST}, {0, 0, STITCH}, {0, 0, END}})},
    };
    for (const auto& c : cases) {
        EmbPattern p;
        for (const R& r : c.records) p.add_stitch_absolute(r.command, r.x, r.y);
        const Bytes file = write_raw(U01Writer, p);
        Bytes expected = c.written;
        // The patterns contain no END, yet the writer closes the records with 0xF8, and the reader
        // places its END at the last position.
        for (int b : {0xF8, 0, 0}) expected.push_back(static_cast<std::uint8_t>(b));
        EXPECT_EQ(u01_records(file), expected);
        EXPECT_EQ(dump(read_bytes(U01Reader, file)), c.read_back);
    }
}

TEST(U01Writer, Header) {
    // A pattern without commands gives only the 128 characters '0': no extents, no padding and not
    // even an end record.
    EXPECT_EQ(write_raw(U01Writer, EmbPattern()), Bytes(128, '0'));
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 10, -20);
    p.add_stitch_absolute(STITCH, -30, 40);
    p.add_stitch_absolute(END, -30, 40);
    const Bytes file = write_raw(U01Writer, p);
    // 256 header bytes and three records of 3 bytes; nothing follows the end record.
    ASSERT_EQ(file.size(), 265u);
    EXPECT_EQ(slice(file, 0, 128), Bytes(128, '0'));
    // The first four values are little-endian 16-bit extents with y flipped: lowest x -30
    // (0xFFE2), then -40 from the highest y (0xFFD8), highest x 10, and 20 from the lowest y.
    EXPECT_EQ(slice(file, 128, 20),
              bytes({0xE2, 0xFF, 0xD8, 0xFF, 10, 0, 20, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0xE2, 0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(slice(file, 148, 108), Bytes(108, 0));
    // 0x20 is set when x does not increase and 0x40 when y does not decrease. The step from (10,
    // -20) to (-30, 40) is -40, 60, so both are set and the bytes are 60 and 40.
    EXPECT_EQ(u01_records(file), bytes({0x80, 20, 10, 0xE0, 60, 40, 0xF8, 0, 0}));

    // Extents beyond the 16-bit fields stay at the field's limit instead of wrapping around.
    EmbPattern huge;
    // One point is all four extents at once, and y is flipped, so each value is 1000000 and is
    // held at 0x7FFF.
    huge.add_stitch_absolute(END, 1e6, -1e6);
    EXPECT_EQ(slice(write_raw(U01Writer, huge), 128, 8), bytes({0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}));
}

// The reader goes by the low five bits, so 0x98 ends the file just like the writer's 0xF8, and
// 0x05 is accepted without bit 7. A trim or speed code yields its command first and then a jump,
// if there is movement.
TEST(U01Reader, Codes) {
    Bytes file(256, 0);
    const Bytes recs = bytes({0x8B, 0, 0,  // needle 3
                              0x86, 1, 1,  // code 6: trim, then a jump
                              0xC3, 2, 0,  // code 3: fast, then a jump
                              0x05, 0, 0,  // code 5: slow, no movement so no jump
                              0x81, 0, 0,  // a jump without movement stays a jump
                              0x98, 0, 0,  // end
                              0x80, 1, 1});
    file.insert(file.end(), recs.begin(), recs.end());
    EXPECT_EQ(dump(read_bytes(U01Reader, file)), dump({{0, 0, needle(3)},
                                                       {0, 0, TRIM},
                                                       {1, -1, JUMP},
                                                       {1, -1, FAST},
                                                       {1, 1, JUMP},
                                                       {1, 1, SLOW},
                                                       {1, 1, JUMP},
                                                       {1, 1, END}}));
    // Code 0x19 has no meaning to the reader: it stops there, closes the pattern with END and
    // leaves the third record unread.
    Bytes unknown(256, 0);
    for (int b : {0x80, 1, 1, 0x99, 0, 0, 0x80, 1, 1}) unknown.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(dump(read_bytes(U01Reader, unknown)), dump({{1, -1, STITCH}, {1, -1, END}}));
}

// Barudan records are coded as in U01. Sunstar records hold x, y and then the code, with bit 7 of
// a movement byte as its sign and y flipped: 0x85, 0x02 is the move (-5, -2), and 0x83 as y is +3.
TEST(DatReader, BarudanAndSunstarCodings) {
    // Barudan records from the start of the file.
    EXPECT_EQ(dump(read_bytes(DatReader, bytes({0x80, 1, 1, 0x8B, 0, 0, 0xF8, 0, 0, 0x80, 1, 1}))),
              dump({{1, -1, STITCH}, {1, -1, needle(3)}, {1, -1, END}}));
    // A first byte without bit 7: Sunstar records from offset 256.
    const Bytes sunstar = bytes({0x05, 0x83, 0x07,  // stitch (5, 3)
                                 0x85, 0x02, 0x04,  // jump (-5, -2)
                                 0x00, 0x00, 0x80,  // trim
                                 0x01, 0x01, 0x87,  // colour change, then a jump (1, -1)
                                 0x00, 0x00, 0x84,  // stitch in place
                                 0x00, 0x00, 0x00,  // end
                                 0x05, 0x05, 0x07});
    // Any filler without bit 7 will do: the first byte selects Sunstar, and the rest of the 256
    // bytes is skipped.
    Bytes file(256, 0x07);
    file.insert(file.end(), sunstar.begin(), sunstar.end());
    EXPECT_EQ(dump(read_bytes(DatReader, file)), dump({{5, 3, STITCH},
                                                       {0, 1, JUMP},
                                                       {0, 1, TRIM},
                                                       {0, 1, COLOR_CHANGE},
                                                       {1, 0, JUMP},
                                                       {1, 0, STITCH},
                                                       {1, 0, END}}));
    // Barudan records before the first record without bit 7 stay; Sunstar ones follow.
    Bytes mixed(256, 0);
    mixed[0] = 0x80;
    mixed[1] = 1;
    mixed[2] = 1;
    // The second record starts here without bit 7, so reading moves on to offset 256. The position
    // carries over: (1, -1) plus (5, 3) gives (6, 2).
    mixed[3] = 0x07;
    for (int b : {0x05, 0x83, 0x07, 0x00, 0x00, 0x00}) mixed.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(dump(read_bytes(DatReader, mixed)), dump({{1, -1, STITCH}, {6, 2, STITCH}, {6, 2, END}}));
}

// Adds one fast and one slow change to the sample design, so that speed changes pass through the
// encoder, the writer and the reader as well. The second index counts the entry just inserted at
// 5.
TEST(U01Format, DesignReadsBack) {
    EmbPattern design = sample_design();
    design.insert(5, FAST, 0, 0);
    design.insert(9, SLOW, 0, 0);
    const Bytes file = write_encoded(design, "design.u01");
    ReadCursor c(std::span<const std::uint8_t>(file), "design.u01");
    const auto back = read(c);
    ASSERT_TRUE(back);
    const EmbPattern expected = encoded(design, U01Writer);
    EXPECT_EQ(dump(as_written(*back)), dump(as_written(expected)));
    EXPECT_EQ(back->count_stitch_commands(FAST), 1u);
    EXPECT_EQ(back->count_stitch_commands(SLOW), 1u);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(back->stitches.size(), expected.stitches.size());
    for (std::size_t i = 0; i < expected.stitches.size(); ++i) {
        if ((expected.stitches[i].command & COMMAND_MASK) != NEEDLE_SET) continue;
        EXPECT_EQ(decode_embroidery_command(back->stitches[i].command).needle,
                  decode_embroidery_command(expected.stitches[i].command).needle);
    }
}

TEST(U01Dat, DamagedFilesNeverCrash) {
    const Bytes u01 = write_encoded(sample_design(), "design.u01");
    for (const ReaderModule* reader : {&U01Reader, &DatReader}) {
        // An undamaged U01 file begins with the character '0', which has no bit 7, so the DAT
        // reader treats this input as Sunstar from offset 256.
        tormelay_test::sweep(u01, [reader](ReadCursor& c) {
            EmbPattern p;
            reader->read(c, p, {});
            ASSERT_EQ(p.stitches.back().command, END);
        });
    }
    // The same records as a Barudan DAT file, from offset 0.
    const Bytes dat = slice(u01, 256, u01.size());
    // Starting at the first record, whose code has bit 7 set, takes the DAT reader through its
    // Barudan branch, which the sweep above does not enter with the undamaged bytes.
    tormelay_test::sweep(dat, [](ReadCursor& c) {
        EmbPattern p;
        DatReader.read(c, p, {});
        ASSERT_EQ(p.stitches.back().command, END);
    });
}
