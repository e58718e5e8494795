/*
 * Tests the PLT, QCC and IQP quilting formats against values worked out by hand. Writer output is
 * compared as plain text and reader output as a dump of records, through helpers that call a
 * module directly. IQP input is assembled block by block from little-endian words and floats. PLT
 * and QCC designs also pass through the general write and read, which pick the module by file
 * name, and the last test feeds damaged input to the three readers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/iqp_reader.h"
#include "tormelay/formats/plt_reader.h"
#include "tormelay/formats/plt_writer.h"
#include "tormelay/formats/qcc_reader.h"
#include "tormelay/formats/qcc_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

std::string text_of(const WriterModule& writer, const EmbPattern& p) {
    const Bytes b = write_raw(writer, p);
    return std::string(b.begin(), b.end());
}

EmbPattern read_with(const ReaderModule& reader, const std::string& text) {
    EmbPattern p;
    // The braces matter: with round brackets this line would declare a function taking a
    // string_view called text.
    ReadCursor c{std::string_view(text)};
    reader.read(c, p, {});
    return p;
}

void append_32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out as 00 00
// 80 3F.
void append_float(Bytes& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    append_32(out, bits);
}

Bytes iqp_header() {
    Bytes out{'S', 't', 'i', 't', 'c', 'h', 'V', '2'};
    out.resize(24, 0);
    return out;
}

}  // namespace

TEST(PltWriter, PenMovesInPlotterUnits) {
    // There are four plotter units to a design unit and y is negated, so (10, 10) gives 40,-40.
    // Results are whole numbers: in the second design 8.1 lies 3.1 from the origin at 5, which
    // makes 12.4 and is written as 12. Without an END record there is no EN; line.
    EXPECT_EQ(text_of(PltWriter, records({{0, 0, STITCH}, {10, 0, STITCH}, {10, 10, STITCH}, {0, 0, END}})),
              "IN;\nIP;\nSP1;\nWD\nPU0,0;\nPD40,0;\nPD40,-40;\nEN;\n");
    // The first record is the origin; a trim lifts the pen, a colour change takes the next pen.
    EXPECT_EQ(text_of(PltWriter, records({{5, 5, STITCH},
                                          {6, 5, STITCH},
                                          {6, 5, TRIM},
                                          {7, 5, STITCH},
                                          {7, 5, COLOR_CHANGE},
                                          {8, 6, STITCH},
                                          {8.1, 6, STITCH}})),
              "IN;\nIP;\nSP1;\nWD\nPU0,0;\nPD4,0;\nPU8,0;\nSP2;\nPU12,-4;\nPD12,-4;\n");
    EXPECT_EQ(text_of(PltWriter, EmbPattern()), "IN;\nIP;\nSP1;\nWD\n");
}

// A PU line gives a JUMP and a STITCH at its point, a PD line a STITCH alone. PD with three
// numbers or none, and SP without a pen number, leave no record. Reading goes on past "EN;", so
// PD4,4 arrives as (1, -1), but ends at the bare "EN" before PD8,8.
TEST(PltReader, PenLinesBecomeRecords) {
    EXPECT_EQ(dump(read_with(PltReader,
                             "IN;\nSP1;\nPU0,0;\n  PD40,-40;  \nPD1,2,3;\nPDx;\nSP;\nEN;\nPD4,4;\nEN\nPD8,8;\n")),
              dump({{0, 0, encode_thread_change(NEEDLE_SET, std::nullopt, 1)},
                    {0, 0, JUMP},
                    {0, 0, STITCH},
                    {10, 10, STITCH},
                    {1, -1, STITCH}}));
    EXPECT_EQ(plt_coords("PU-12,+7;"), (std::vector<double>{-12, 7}));
}

TEST(QccFormat, WritesInchesAndReadsThemBack) {
    // One inch is 254 units and the first record becomes the origin, so (354, 354) is written as
    // 1.0000 and -1.0000. The TRIM writes no line.
    const std::string text = text_of(QccWriter, records({{100, 100, STITCH}, {354, 354, JUMP}, {354, 354, TRIM}}));
    EXPECT_EQ(text, "c s\np X0.0000 Y-0.0000\np X1.0000 Y-1.0000\n");
    EXPECT_EQ(dump(read_with(QccReader, text)),
              dump({{0, 0, JUMP}, {0, 0, STITCH}, {254, 254, JUMP}, {254, 254, STITCH}}));
    // Numbers without a decimal point are no coordinates; M02 ends the file.
    EXPECT_EQ(dump(read_with(QccReader, "p X1 Y2\np X,1.5\np X1.0 Y2.\nM02\np X1.0 Y1.0\n")),
              dump({{254, -508, JUMP}, {254, -508, STITCH}}));
    EXPECT_EQ(qcc_coords("p X-1.25 Y+0."), (std::vector<double>{-1.25, 0}));
}

TEST(QuiltingRoundTrip, ThroughTheFormatTable) {
    EmbPattern design;
    design.add_thread(0x112233);
    for (int i = 0; i < 6; ++i) design.stitch(i % 2 ? 40 : -12, 25);
    design.end();
    for (const char* name : {"x.plt", "x.qcc"}) {
        SCOPED_TRACE(name);
        ByteWriter out(name);
        write(design, out);
        ReadCursor c(out.view(), name);
        const auto back = read(c);
        ASSERT_TRUE(back);
        std::vector<Record> got;
        // Only stitches are compared, because the readers add jumps the design does not have.
        // Positions are taken relative to the first stitch, since the writers move it to the
        // origin.
        for (const Record& r : back->stitches)
            if (r.command_number() == STITCH) got.push_back(r);
        ASSERT_EQ(got.size(), 6u);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x - got[0].x, design[i].x - design[0].x, 0.3);
            EXPECT_NEAR(got[i].y - got[0].y, design[i].y - design[0].y, 0.3);
        }
    }
}

TEST(IqpReader, BlocksAndTheirErrors) {
    Bytes file = iqp_header();
    append_32(file, 5);  // an unlisted type: its length is all it has
    append_32(file, 100);
    // The length 8 is half the 16 bytes of the four floats that follow, which make two points.
    append_32(file, 7);
    append_32(file, 8);
    for (float f : {1.0f, 2.0f, -0.5f, 0.25f}) append_float(file, f);
    // These three bytes have to be passed over by the block's length, or the nines would be taken
    // for the next block's type.
    append_32(file, 4);
    append_32(file, 3);
    file.insert(file.end(), {9, 9, 9});
    append_32(file, 2);
    append_32(file, 7);  // after the end block: never read
    EmbPattern p;
    ReadCursor c(file);
    IqpReader.read(c, p, {});
    // Coordinates are inches with y negated: (1, 2) becomes (254, -508). END is added at the last
    // point.
    EXPECT_EQ(dump(p), dump({{254, -508, STITCH}, {-127, -63.5, STITCH}, {-127, -63.5, END}}));
    ASSERT_EQ(p.threadlist.size(), 1u);
    EXPECT_EQ(p.threadlist[0]->color(), 0);

    struct Case {
        Bytes data;
        const char* error;
    };
    Bytes no_length = iqp_header();
    append_32(no_length, 7);
    Bytes short_coords = iqp_header();
    append_32(short_coords, 7);
    append_32(short_coords, 8);
    append_float(short_coords, 1.0f);
    Bytes wrong = iqp_header();
    wrong[7] = '3';
    const Case cases[] = {
        {wrong, "Invalid file format"},
        {Bytes{'S', 't'}, "Invalid file format"},
        {no_length, "Unexpected end of file while reading length"},
        {short_coords, "Unexpected end of file while reading coordinates"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        EmbPattern q;
        ReadCursor cursor(k.data);
        try {
            IqpReader.read(cursor, q, {});
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), k.error);
        }
    }
}

TEST(QuiltingReaders, SurviveTruncationAndMutation) {
    Bytes iqp = iqp_header();
    append_32(iqp, 7);
    append_32(iqp, 16);
    for (int i = 0; i < 8; ++i) append_float(iqp, static_cast<float>(i) * 0.5f);
    append_32(iqp, 8);
    append_32(iqp, 2);
    iqp.insert(iqp.end(), {1, 2});
    append_32(iqp, 2);
    tormelay_test::sweep(iqp, [](ReadCursor& c) {
        EmbPattern p;
        IqpReader.read(c, p, {});
    });
    EmbPattern design;
    for (int i = 0; i < 12; ++i) design.stitch(i % 3 ? 17 : -30, 11);
    design.trim();
    design.stitch(5, 5);
    design.end();
    for (const char* name : {"x.plt", "x.qcc"}) {
        ByteWriter out(name);
        write(design, out);
        const ReaderModule& reader = std::string(name) == "x.plt" ? PltReader : QccReader;
        tormelay_test::sweep(out.bytes(), [&reader](ReadCursor& c) {
            EmbPattern p;
            reader.read(c, p, {});
        });
    }
}
