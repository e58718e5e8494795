/*
 * Checks the bytes written for EXP and XXX and the reading of EXP, STX and XXX. EXP is a bare run
 * of records with 0x80 as escape byte, STX wraps such records behind a header with an offset, and
 * XXX has a 256-byte header, its own escapes and a colour table at the end. Small patterns built
 * by hand pin down single records, then a sample design goes through encoder, writer and reader,
 * and damaged files close the set. In these records y is stored with its sign turned.
 */
#include <gtest/gtest.h>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/exp_reader.h"
#include "tormelay/formats/exp_writer.h"
#include "tormelay/formats/stx_reader.h"
#include "tormelay/formats/xxx_reader.h"
#include "tormelay/formats/xxx_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

// The records the reader gives for an encoded design, with stops read as colour changes.
std::string expected_back(const EmbPattern& design, const WriterModule& writer) {
    std::vector<Record> expected = as_written(encoded(design, writer));
    for (Record& r : expected) {
        if (r.command == STOP) r.command = COLOR_CHANGE;
    }
    return dump(expected);
}

}  // namespace

// A plain stitch is two bytes, dx and then minus dy, so (3, -4) is 0x03 0x04. The step from -2 to
// -130 is -128, or 0x80, and is written behind 0x80 0x02 to keep it apart from an escape. SLOW and
// END write nothing; the reader adds the END when the data runs out.
TEST(ExpWriter, Records) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 3, -4);
    p.add_stitch_absolute(JUMP, -2, 3);  // a step of (-5, 7)
    p.add_stitch_absolute(TRIM, -2, 3);
    p.add_stitch_absolute(STOP, -2, 3);
    p.add_stitch_absolute(COLOR_CHANGE, -2, 3);
    p.add_stitch_absolute(STITCH, -130, 3);  // -128 would look like an escape
    p.add_stitch_absolute(SLOW, -130, 3);
    p.add_stitch_absolute(END, -130, 3);
    const Bytes file = write_raw(ExpWriter, p);
    EXPECT_EQ(file, bytes({0x03, 0x04, 0x80, 0x04, 0xFB, 0xF9, 0x80, 0x80, 0x07, 0x00, 0x80,
                           0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x02, 0x80, 0x00}));
    EXPECT_EQ(dump(read_bytes(ExpReader, file)), dump({{3, -4, STITCH},
                                                       {-2, 3, JUMP},
                                                       {-2, 3, TRIM},
                                                       {-2, 3, COLOR_CHANGE},
                                                       {-2, 3, COLOR_CHANGE},
                                                       {-130, 3, STITCH},
                                                       {-130, 3, END}}));
}

// Movement in a colour change is not lost: 0x02 0xFE after 0x80 0x01 becomes a separate jump from
// (5, 5) to (7, 7), and with zero movement no jump is added. The movement in a trim is ignored.
// The escape 0x07 ends the records, so the last two bytes are not read.
TEST(ExpReader, Escapes) {
    const struct {
        Bytes file;
        std::string expected;
    } cases[] = {
        {bytes({0x05, 0xFB, 0x80, 0x01, 0x02, 0xFE, 0x80, 0x80, 0x09, 0x09,
                0x80, 0x02, 0x01, 0x01, 0x80, 0x07, 0x00, 0x00, 0x01, 0x01}),
         dump({{5, 5, STITCH}, {5, 5, COLOR_CHANGE}, {7, 7, JUMP}, {7, 7, TRIM}, {8, 6, STITCH}, {8, 6, END}})},
        {bytes({0x05, 0xFB, 0x80, 0x01, 0x00, 0x00}), dump({{5, 5, STITCH}, {5, 5, COLOR_CHANGE}, {5, 5, END}})},
        {bytes({0x05, 0xFB, 0x80, 0x01, 0x02}), dump({{5, 5, STITCH}, {5, 5, END}})},  // escape cut short
        {bytes({0x05, 0xFB, 0x07}), dump({{5, 5, STITCH}, {5, 5, END}})},              // a last single byte
        {bytes({}), dump({{0, 0, END}})},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(read_bytes(ExpReader, c.file)), c.expected);
}

// The offset is a little-endian number in bytes 20 to 23, so 0x00 0x02 points to 512, where EXP
// records begin. The jump of (1, -1) then leads from (5, 5) to (6, 4).
TEST(StxReader, RecordsAtTheThirdOffset) {
    Bytes file(512, 0);
    file[20] = 0x00;
    file[21] = 0x02;  // third offset 0x200
    const Bytes recs = bytes({0x05, 0xFB, 0x80, 0x04, 0x01, 0x01});
    file.insert(file.end(), recs.begin(), recs.end());
    EXPECT_EQ(dump(read_bytes(StxReader, file)), dump({{5, 5, STITCH}, {6, 4, JUMP}, {6, 4, END}}));
    // A header cut short or an offset outside the file is a damaged file.
    EXPECT_THROW(read_bytes(StxReader, slice(file, 0, 23)), FormatError);
    Bytes beyond = slice(file, 0, 24);
    beyond[21] = 0x02;
    EXPECT_THROW(read_bytes(StxReader, beyond), FormatError);
}

TEST(ExpFormat, DesignReadsBack) {
    const EmbPattern design = sample_design();
    const Bytes file = write_encoded(design, "design.exp");
    ReadCursor c(std::span<const std::uint8_t>(file), "design.exp");
    const auto back = read(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), expected_back(design, ExpWriter));
}

// The size is 256 for the header, 10 for the records and 96 for the colour table. That table has 6
// leading bytes, 21 entries of four bytes and 6 closing bytes. The extents follow from x between
// -30 and 50 and y between -20 and 45.
TEST(XxxWriter, Layout) {
    EmbPattern p;
    for (int c : {0x112233, 0x445566, 0x778899}) p.add_thread(c);
    p.add_stitch_absolute(STITCH, 10, -20);
    p.add_stitch_absolute(STITCH, -30, 40);
    p.add_stitch_absolute(COLOR_CHANGE, -30, 40);
    p.add_stitch_absolute(STITCH, 50, 45);
    p.add_stitch_absolute(END, 50, 45);
    const Bytes file = write_raw(XxxWriter, p);
    ASSERT_EQ(file.size(), 362u);
    EXPECT_EQ(slice(file, 0, 23), Bytes(23, 0));
    EXPECT_EQ(slice(file, 23, 4), bytes({4, 0, 0, 0}));
    EXPECT_EQ(slice(file, 39, 4), bytes({3, 0, 0, 0}));
    // width 80, height 65, last x 50, minus last y, minus smallest x, largest y
    EXPECT_EQ(slice(file, 43, 14), bytes({0, 0, 80, 0, 65, 0, 50, 0, 0xD3, 0xFF, 30, 0, 45, 0}));
    EXPECT_EQ(slice(file, 57, 185), Bytes(185, 0));
    // The table's position is stored in bytes 252 to 255 as 0x0A 0x01, which is 266: the records
    // start at 256 and take 10 bytes.
    EXPECT_EQ(slice(file, 242, 14), bytes({0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x01, 0, 0}));  // end at 266
    EXPECT_EQ(slice(file, 256, 10), bytes({10, 20, 0xD8, 0xC4, 0x7F, 0x08, 0, 0, 80, 0xFB}));
    const Bytes table = slice(file, 266, 96);
    EXPECT_EQ(slice(table, 0, 18),
              bytes({0x7F, 0x7F, 0x02, 0x14, 0, 0, 0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0, 0x77, 0x88, 0x99}));
    EXPECT_EQ(slice(table, 18, 72), Bytes(72, 0));  // 18 empty entries
    EXPECT_EQ(slice(table, 90, 6), bytes({0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01}));

    const EmbPattern back = read_bytes(XxxReader, file);
    EXPECT_EQ(dump(back),
              dump({{10, -20, STITCH}, {-30, 40, STITCH}, {-30, 40, COLOR_CHANGE}, {50, 45, STITCH}, {50, 45, END}}));
    ASSERT_EQ(back.threadlist.size(), 3u);
    EXPECT_EQ(back.threadlist[2]->color(), 0x778899);
    // A colour table cut short gives the colours that are there in full.
    const EmbPattern cut = read_bytes(XxxReader, slice(file, 0, 266 + 6 + 4 + 3));
    ASSERT_EQ(cut.threadlist.size(), 1u);
    EXPECT_EQ(cut.threadlist[0]->color(), 0x112233);
}

// The first bytes 0x7D, 0x7E and 0x7F are markers, and 0x7D is 125, so a dx of 125 can't be
// written in two bytes. The long form has 16-bit little-endian values: -300 in y becomes 300, or
// 0x2C 0x01. It always reads back as a jump, even when a stitch was written.
TEST(XxxWriter, StitchForms) {
    const struct {
        double dx, dy;
        Bytes written;
        Word read_back;
    } cases[] = {
        {123, -123, bytes({123, 123}), STITCH},
        {124, 0, bytes({124, 0}), STITCH},  // the encoder's limit still fits the short form
        {-124, 124, bytes({0x84, 0x84}), STITCH},
        {125, 0, bytes({0x7D, 125, 0, 0, 0}), JUMP},  // only beyond it the long form
        {0, -300, bytes({0x7D, 0, 0, 0x2C, 0x01}), JUMP},
    };
    for (const auto& c : cases) {
        EmbPattern p;
        p.add_stitch_absolute(STITCH, c.dx, c.dy);
        const Bytes file = write_raw(XxxWriter, p);
        EXPECT_EQ(slice(file, 256, c.written.size()), c.written) << c.dx << "," << c.dy;
        EXPECT_EQ(dump(read_bytes(XxxReader, file)), dump({{c.dx, c.dy, c.read_back}, {c.dx, c.dy, END}}));
    }
    // 25 threads leave no room for empty entries.
    EmbPattern many;
    for (int i = 0; i < 25; ++i) many.add_thread(i);
    many.end();
    EXPECT_EQ(write_raw(XxxWriter, many).size(), 256 + 6 + 25 * 4 + 6u);

    // Extents beyond the 16-bit fields stay at the field's limit instead of wrapping around.
    EmbPattern huge;
    huge.add_stitch_absolute(END, -70000, 1e6);
    huge.add_stitch_absolute(END, 10, 10);
    // Width (70010 here) and height are unsigned and stop at 65535. The fields after them are
    // signed, so 70000 and 1000000 stop at 32767, while the last position of (10, 10) is stored as
    // 10 and -10.
    EXPECT_EQ(slice(write_raw(XxxWriter, huge), 45, 12),
              bytes({0xFF, 0xFF, 0xFF, 0xFF, 10, 0, 0xF6, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F}));
}

// Unlike in EXP, an unknown code doesn't end the records: its four bytes are skipped and reading
// goes on. After the end code come two more bytes and then colour entries of four bytes each, so
// one colour is found although the header counts five.
TEST(XxxReader, Records) {
    Bytes file(256, 0);
    file[39] = 5;                                            // more threads counted than the data holds
    const Bytes recs = bytes({0x05, 0xFB,                    // stitch (5, 5)
                              0x7F, 0x03, 0x02, 0xFE,        // trim, then a jump of (2, 2)
                              0x7F, 0x03, 0x00, 0x00,        // trim alone
                              0x7F, 0x0A, 0x09, 0x09,        // colour change, movement ignored
                              0x7F, 0x20, 0x09, 0x09,        // unknown: passed over
                              0x7E, 0x10, 0x00, 0xF0, 0xFF,  // long jump (16, 16)
                              0x7F, 0x01, 0x01, 0x01,        // jump (1, -1)
                              0x7F, 0x18, 0x00, 0x00,        // end
                              0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF});
    file.insert(file.end(), recs.begin(), recs.end());
    const EmbPattern p = read_bytes(XxxReader, file);
    EXPECT_EQ(dump(p), dump({{5, 5, STITCH},
                             {5, 5, TRIM},
                             {7, 7, JUMP},
                             {7, 7, TRIM},
                             {7, 7, COLOR_CHANGE},
                             {23, 23, JUMP},
                             {24, 22, JUMP},
                             {24, 22, END}}));
    ASSERT_EQ(p.threadlist.size(), 1u);
    EXPECT_EQ(p.threadlist[0]->color(), 0xABCDEF);
    // Data that ends before an end code gives the records and no colours.
    const EmbPattern open = read_bytes(XxxReader, slice(file, 0, 256 + 2 + 4));
    EXPECT_EQ(dump(open), dump({{5, 5, STITCH}, {5, 5, TRIM}, {7, 7, JUMP}, {7, 7, END}}));
    EXPECT_TRUE(open.threadlist.empty());
}

TEST(XxxFormat, DesignReadsBack) {
    const EmbPattern design = sample_design();
    const Bytes file = write_encoded(design, "design.xxx");
    ReadCursor c(std::span<const std::uint8_t>(file), "design.xxx");
    const auto back = read(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), expected_back(design, XxxWriter));
    const EmbPattern enc = encoded(design, XxxWriter);
    // The encoded pattern's threads are the reference, as that is the list the writer was given.
    // Just the colours are compared, because a table entry has no room for a description or
    // catalogue number.
    ASSERT_EQ(back->threadlist.size(), enc.threadlist.size());
    for (std::size_t i = 0; i < enc.threadlist.size(); ++i) {
        EXPECT_EQ(back->threadlist[i]->color(), enc.threadlist[i]->color());
    }
}

// Each format gets its own valid file as the starting point, so that the damage also reaches code
// behind the header.
TEST(ExpStxXxx, DamagedFilesNeverCrash) {
    const Bytes exp = write_encoded(sample_design(), "design.exp");
    tormelay_test::sweep(exp, [](ReadCursor& c) {
        EmbPattern p;
        ExpReader.read(c, p, {});
        ASSERT_EQ(p.stitches.back().command, END);
    });
    Bytes stx(24, 0);
    // Makes the third offset point right behind the 24-byte header, where the EXP records are
    // appended. Damage to it can lead outside the file, which StxReader answers with FormatError.
    stx[20] = 24;
    stx.insert(stx.end(), exp.begin(), exp.end());
    tormelay_test::sweep(stx, [](ReadCursor& c) {
        EmbPattern p;
        StxReader.read(c, p, {});
    });
    const Bytes xxx = write_encoded(sample_design(), "design.xxx");
    tormelay_test::sweep(xxx, [](ReadCursor& c) {
        EmbPattern p;
        XxxReader.read(c, p, {});
        ASSERT_EQ(p.stitches.back().command, END);
    });
}
