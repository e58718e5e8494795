/*
 * Feeds small handmade byte files to the readers of ten embroidery formats and compares the
 * decoded stitches with patterns built by hand, as text from dump(). One table pairs a reader with
 * its bytes and a function that adds the expected records. Two tests walk the whole table, so a
 * new row is checked both for decoding and for damaged input. The others cover thread texts and
 * data that starts past the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/minor_readers.h"

using namespace tormelay;
using namespace format_test;

namespace {

// The reader is held by reference and must outlive the case; expected leaves out the closing END,
// which the test appends.
struct MinorCase {
    const char* name;
    const ReaderModule& reader;
    Bytes file;
    std::function<void(EmbPattern&)> expected;
};

std::vector<MinorCase> minor_cases() {
    const Word needle3 = encode_thread_change(NEEDLE_SET, std::nullopt, 3);
    (void)needle3;
    Bytes zhs(23, 0);
    const std::string text = "&$A&#Blue&#1234AB&$&#Red";
    const Bytes thread_header =
        cat({bytes({2, 0xFF, 0, 0, 0, 0, 0xFF, static_cast<int>(text.size()), 0}), Bytes(text.begin(), text.end())});
    const std::size_t records_at = 23 + thread_header.size();
    // Bytes 15 and 19 are the low bytes of two offsets, to the records and to the thread header.
    // The text has 24 characters, so the header takes 9 + 24 = 33 bytes and the records start at
    // 23 + 33 = 56. One byte holds this only while the sum stays below 256.
    zhs[15] = static_cast<std::uint8_t>(records_at);
    zhs[19] = 23;
    zhs = cat({zhs, thread_header, bytes({0x41, 0x01, 0x00, 0x02, 0x01, 0x00, 0x10, 0x7F, 0x7F, 0x01, 0x7F,
                                          0x00, 0x04, 5,    5,    0x80, 0,    0,    0x02, 1,    1})});
    return {
        {"10o", A10oReader, bytes({0x00, 5,    3, 0x60, 5,    3, 0x10, 1,    2, 0x8A, 9,    9, 0x85, 9,
                                   9,    0x82, 0, 0,    0x81, 0, 0,    0x87, 0, 0,    0x00, 1, 1}),
         [](EmbPattern& p) {
             // A record is a control byte, then y, then x, with y negated: 0x00, 5, 3 gives (3,
             // -5), and 0x60 flips both signs. The stitch after 0x87 must not appear.
             p.stitch(3, -5);
             p.stitch(-3, 5);
             p.move(2, -1);
             p.color_change();
             p.stop();
             p.trim();
         }},
        {"100", A100Reader, bytes({0x61, 0, 0x85, 0x03, 0x61, 0, 0x80, 0x80, 0x03, 0, 4, 4, 0x02, 0, 9, 9, 0x61, 0, 1}),
         [](EmbPattern& p) {
             // 0x85 is 5 with a sign bit, but 0x80 counts as 128, not as zero. The last three
             // bytes are too few for a four-byte record.
             p.stitch(-5, -3);
             p.stitch(128, -128);
             p.move(4, -4);
             p.color_change();
         }},
        {"bro", BroReader,
         cat({Bytes(256, 0xAA), bytes({0x05, 0x03, 0x80, 0x99, 0x00, 0x80, 0x11, 0x03, 10,   0,    0xFE, 0xFF,
                                       0x80, 0x22, 0xE3, 1,    0,    1,    0,    0x80, 0x77, 0x02, 5,    5})}),
         [](EmbPattern& p) {
             p.stitch(5, -3);
             p.move(10, 2);
             p.needle_change(3);
             p.move(1, -1);
         }},
        {"emd", EmdReader,
         cat({Bytes(48, 0), bytes({0x05, 0xFD, 0x80, 0x80, 0x02, 0x02, 0x80, 0x2A, 0x80, 0x7D, 0x80, 0xAD, 0x80, 0x90,
                                   0x80, 0xFD, 0x01, 0x01})}),
         [](EmbPattern& p) {
             p.stitch(5, 3);
             p.move(2, -2);
             p.color_change();
             p.trim();
             p.trim();
         }},
        {"inb", InbReader,
         cat({Bytes(8192, 0), bytes({3, 5, 0x00, 3, 5, 0x60, 1, 2, 0x01, 4, 4, 0x02, 0, 0, 0x03, 1, 1, 0x00})}),
         [](EmbPattern& p) {
             p.stitch(3, -5);
             p.stitch(-3, 5);
             p.color_change(1, -2);
             p.move(4, -4);
         }},
        {"mit", MitReader, bytes({0x23, 0x62, 0x40, 0x00, 0x01, 0x01, 0x40, 0x00, 0xE1, 0x02, 0x21, 0xE1, 0x25}),
         [](EmbPattern& p) {
             // The low five bits are doubled: 0x23, 0x62 holds 3 and 2 and gives (6, -4). END
             // stands in the middle because the reader goes on to the move and stitch behind it.
             p.stitch(6, -4);
             p.color_change();
             p.end();
             p.move(-2, -4);
             p.stitch(2, 2);
         }},
        {"new", NewReader,
         bytes({0xAB, 0xCD, 3, 5, 0x00, 1, 1, 0x03, 2, 2, 0x01, 0, 0, 0x04, 3, 5, 0x60, 0, 0, 0x11, 9, 9, 0}),
         [](EmbPattern& p) {
             p.stitch(3, -5);
             p.color_change();
             p.move(2, -2);
             p.stitch(-3, 5);
         }},
        {"stc", StcReader, cat({Bytes(40, 0), bytes({0x05, 0xFD, 1, 0xFE, 0x02, 0, 0, 0, 7, 0, 0, 25, 1, 1, 1})}),
         [](EmbPattern& p) {
             p.stitch(5, 3);
             p.move(-2, -2);
             p.needle_change(5);
         }},
        {"zhs", ZhsReader, zhs,
         [](EmbPattern& p) {
             p.stitch(2, 0);
             p.move(86, -42);
             p.color_change();
         }},
        {"zxy", ZxyReader,
         bytes({0, 0, 2, 9, 9, 0x00, 3, 5, 0x0C, 3, 5, 0x02, 1, 1, 0x20, 0x00, 5, 0x40, 7, 7, 0x20, 0xFF, 0, 0, 1, 1}),
         [](EmbPattern& p) {
             // The start offset is the big-endian 2 in bytes 1 and 2, counted from byte 3, so
             // records begin at byte 5.
             p.stitch(3, -5);
             p.stitch(-3, 5);
             p.move(1, -1);
             p.needle_change(5);
         }},
    };
}

}  // namespace

TEST(MinorReaders, RecordsOfEveryKind) {
    for (const MinorCase& c : minor_cases()) {
        SCOPED_TRACE(c.name);
        EmbPattern expected;
        c.expected(expected);
        // A reader has to close with END even when its bytes simply run out, as in the 100 case.
        expected.end();
        EXPECT_EQ(dump(read_bytes(c.reader, c.file)), dump(expected));
    }
}

TEST(MinorReaders, ZhsThreadsAndTheirTexts) {
    // Taken by position and copied, since the vector is a temporary; a row inserted earlier in the
    // table would shift the index.
    const MinorCase zhs = minor_cases()[8];
    const EmbPattern p = read_bytes(zhs.reader, zhs.file);
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(p.threadlist[0]->chart, "A");
    EXPECT_EQ(p.threadlist[0]->description, "Blue");
    EXPECT_EQ(p.threadlist[0]->catalog_number, "1234");
    EXPECT_EQ(p.threadlist[1]->color(), 0x0000FF);
    EXPECT_EQ(p.threadlist[1]->chart, std::nullopt);
    EXPECT_EQ(p.threadlist[1]->description, "Red");
}

TEST(MinorReaders, OffsetsPastTheEndGiveAnEmptyDesign) {
    EmbPattern end_only;
    end_only.end();
    Bytes zhs(23, 0xFF);
    // Each file puts the start of the data out of reach: by an offset of all 0xFF bytes, by being
    // shorter than the skipped header, or by ending before the offset fields.
    for (const auto& [reader, file] :
         std::initializer_list<std::pair<const ReaderModule*, Bytes>>{{&ZxyReader, bytes({0, 0xFF, 0xFF, 1, 1, 1})},
                                                                      {&BroReader, Bytes(100, 1)},
                                                                      {&InbReader, Bytes(300, 0)},
                                                                      {&ZhsReader, zhs},
                                                                      {&ZhsReader, Bytes(5, 0)}}) {
        SCOPED_TRACE(reader->name);
        EXPECT_EQ(dump(read_bytes(*reader, file)), dump(end_only));
    }
}

TEST(MinorReaders, SurviveTruncationAndMutation) {
    for (const MinorCase& c : minor_cases()) {
        SCOPED_TRACE(c.name);
        tormelay_test::sweep(c.file, [&c](ReadCursor& cursor) {
            EmbPattern p;
            c.reader.read(cursor, p, {});
        });
    }
}
