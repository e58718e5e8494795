/*
 * Tests the SEW format: the thread chart, the exact bytes the writer produces, the records the
 * reader makes of hand-built files, and a full export read back. A file is a fixed-size header
 * holding the colour count, the colour entries and the stitch counts per block, followed by the
 * records. Colours travel as catalogue numbers that the reader looks up in the chart, so the
 * designs here set catalogue numbers on their threads. The last test damages a valid file and
 * checks that the records still finish with END.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/emb_functions.h"
#include "tormelay/formats/emb_thread_sew.h"
#include "tormelay/formats/sew_reader.h"
#include "tormelay/formats/sew_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

std::int64_t u16(const Bytes& data, std::size_t offset) { return data.at(offset) | (data.at(offset + 1) << 8); }

// The writer stores the catalogue number and not the colour value, so tests set it here; nullopt
// stands for a thread without one.
ThreadPtr catalogued(std::int64_t color, std::optional<std::string> catalog) {
    auto t = std::make_shared<EmbThread>(color);
    t->catalog_number = std::move(catalog);
    return t;
}

// The length passed is more than what remains after the header, so this relies on slice stopping
// at the end of the data.
Bytes sew_records(const Bytes& file) { return slice(file, sew_writer::HEADER_SIZE, file.size()); }

// Builds reader input with the colour count in byte 0 and 16-bit entries, low byte first, from
// offset 2. The block stitch counts stay zero, and the reader tests still get their records, so
// reading does not depend on those counts.
Bytes sew_file(const std::vector<std::uint16_t>& colors, const Bytes& records) {
    Bytes file(sew_writer::HEADER_SIZE, 0);
    file[0] = static_cast<std::uint8_t>(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        file[2 + 2 * i] = static_cast<std::uint8_t>(colors[i] & 0xFF);
        file[3 + 2 * i] = static_cast<std::uint8_t>(colors[i] >> 8);
    }
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

}  // namespace

TEST(SewChart, Entries) {
    const ThreadList chart = EmbThreadSew::get_thread_set();
    // Stops the test on a short chart, before chart[78] could index past its end.
    ASSERT_EQ(chart.size(), 79u);
    EXPECT_EQ(chart[0]->description, "Unknown");
    EXPECT_EQ(chart[0]->catalog_number, "0");
    EXPECT_EQ(chart[0]->color(), 0);
    EXPECT_EQ(chart[0]->brand, "Sew");
    EXPECT_EQ(chart[0]->chart, "Sew");
    EXPECT_EQ(chart[30]->description, "Nave Blue");
    EXPECT_EQ(chart[73]->description, "Ocean Blue");
    EXPECT_EQ(chart[73]->hex_color(), "#ffe505");
    EXPECT_EQ(chart[78]->catalog_number, "78");
    EXPECT_EQ(chart[78]->hex_color(), "#e3be81");
}

TEST(SewWriter, HeaderColourEntriesAndBlockCounts) {
    EmbPattern p;
    p.add_thread(catalogued(0xFF0000, "5"));
    p.add_thread(catalogued(0x00FF00, std::nullopt));
    p.add_thread(catalogued(0x0000FF, "12"));
    p.add_thread(catalogued(0x0000FF, "12a"));  // not a whole number
    p.add_thread(catalogued(0x0000FF, ""));
    p.add_thread(catalogued(0x0000FF, "65538"));  // its low 16 bits
    for (int i = 0; i < 10; ++i) p.add_stitch_absolute(STITCH, i, 0);
    // The change's word carries thread and needle numbers; only its command number counts.
    p.add_stitch_absolute(encode_thread_change(COLOR_CHANGE, 1, 2), 9, 0);
    for (int i = 0; i < 8; ++i) p.add_stitch_absolute(STITCH, 9, i);
    p.add_stitch_absolute(END, 9, 7);
    const Bytes file = write_raw(SewWriter, p);

    // Eighteen stitches of two bytes, one colour change of four, and an END of two.
    ASSERT_EQ(file.size(), sew_writer::HEADER_SIZE + 18 * 2 + 4 + 2);
    EXPECT_EQ(u16(file, 0), 6);
    // A catalogue number that is missing or not wholly numeric gives 0, and 65538 keeps 65538 -
    // 65536 = 2.
    EXPECT_EQ(slice(file, 2, 12), bytes({5, 0, 0, 0, 12, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(u16(file, sew_writer::STITCH_COUNT_OFFSET), 10);
    // Eight stitches plus the END make 9; the colour change is counted in neither block.
    EXPECT_EQ(u16(file, sew_writer::STITCH_COUNT_OFFSET + 2), 9);
    EXPECT_EQ(slice(file, 14, sew_writer::STITCH_COUNT_OFFSET - 14), Bytes(sew_writer::STITCH_COUNT_OFFSET - 14, 0));
    EXPECT_EQ(slice(file, 54, sew_writer::HEADER_SIZE - 54), Bytes(sew_writer::HEADER_SIZE - 54, 0));
    // Skips nine stitches of two bytes. The tenth moves by (1, 0), then comes the change as 80 01
    // 00 00, a stitch without movement at (9, 0), and the step to (9, 1), whose y is stored
    // negated as FF.
    EXPECT_EQ(slice(file, sew_writer::HEADER_SIZE + 18, 10),
              bytes({0x01, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
}

TEST(SewWriter, Records) {
    EmbPattern p;
    p.add_thread(0);
    p.add_stitch_absolute(STITCH, 10, 20);  // 0A EC
    p.add_stitch_absolute(STOP, 10, 20);    // nothing
    p.add_stitch_absolute(TRIM, 10, 20);
    p.add_stitch_absolute(JUMP, 0, 120);
    p.add_stitch_absolute(STITCH, -2, 121);
    p.add_stitch_absolute(END, -2, 121);
    const Bytes file = write_raw(SewWriter, p);
    // Moves are relative signed bytes with y negated. From (10, 20) to (0, 120) is -10 and 100,
    // stored as F6 9C. TRIM and JUMP share the control 80 02, so the trim reads back as a jump by
    // nothing.
    EXPECT_EQ(sew_records(file),
              bytes({0x0A, 0xEC, 0x80, 0x02, 0x00, 0x00, 0x80, 0x02, 0xF6, 0x9C, 0xFE, 0xFF, 0x80, 0x10}));
    EXPECT_EQ(dump(read_bytes(SewReader, file)),
              dump({{10, 20, STITCH}, {10, 20, JUMP}, {0, 120, JUMP}, {-2, 121, STITCH}, {-2, 121, END}}));
    // A y step of 128 is refused with an exception. This writer does not split long moves itself,
    // so they must be split before it runs.
    EXPECT_THROW(write_raw(SewWriter,
                           [] {
                               EmbPattern q;
                               q.add_stitch_absolute(STITCH, 0, 128);
                               return q;
                           }()),
                 std::invalid_argument);
}

TEST(SewWriter, TwelveColoursAtMost) {
    const auto with_threads = [](int n) {
        EmbPattern p;
        for (int i = 0; i < n; ++i) {
            if (i > 0) p.add_stitch_absolute(COLOR_CHANGE, i, 0);
            p.add_thread(catalogued(i, std::to_string(i)));
            p.add_stitch_absolute(STITCH, i + 1, 0);
        }
        p.add_stitch_absolute(END, n, 0);
        return p;
    };
    const Bytes twelve = write_raw(SewWriter, with_threads(12));
    EXPECT_EQ(u16(twelve, 0), 12);
    // Offset 24 is 2 + 2 * 11, the entry of the twelfth colour.
    EXPECT_EQ(u16(twelve, 24), 11);
    EXPECT_EQ(read_bytes(SewReader, twelve).threadlist.size(), 12u);

    // The writer is called directly so that its output can still be inspected after the exception:
    // the zeroed header has already gone out, and no record follows it.
    ByteWriter out;
    EmbPattern thirteen = with_threads(13);
    try {
        SewWriter.write(thirteen, out, {});
        ADD_FAILURE() << "thirteen colours were written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot store more than 12 colors in SEW format");
    }
    EXPECT_EQ(out.bytes(), Bytes(sew_writer::HEADER_SIZE, 0));
}

TEST(SewWriter, ManyBlocksNeverRunIntoTheRecords) {
    EmbPattern p;
    p.add_thread(0);
    for (int i = 0; i < 4000; ++i) {
        p.add_stitch_absolute(STITCH, i % 2, 0);
        p.add_stitch_absolute(COLOR_CHANGE, i % 2, 0);
    }
    p.add_stitch_absolute(END, 1, 0);
    const Bytes file = write_raw(SewWriter, p);
    // Each of the 4000 rounds takes two bytes for the stitch and four for the change, and END adds
    // two. The block counts must stop at the end of the header; its last slot holds 1, and the
    // first record after it is intact. The limit of twelve applies to threads, so 4000 blocks with
    // one thread are accepted.
    EXPECT_EQ(sew_records(file).size(), 4000u * 6 + 2);
    EXPECT_EQ(slice(file, sew_writer::HEADER_SIZE, 6), bytes({0x00, 0x00, 0x80, 0x01, 0x00, 0x00}));
    EXPECT_EQ(u16(file, sew_writer::HEADER_SIZE - 2), 1);
}

TEST(SewReader, Controls) {
    // Bit 0 wins over the other bits: 0x03 also has the jump bit and 0x11 the stitch bit, yet both
    // are colour changes. The move 09 09 is dropped, so the next jump goes from (5, 5) to (6, 6).
    const Bytes recs = bytes({0x05, 0xFB,              // stitch (5, 5)
                              0x80, 0x03, 0x09, 0x09,  // bit 0: a colour change without move
                              0x80, 0x04, 0x01, 0xFF,  // jump (1, 1)
                              0x80, 0x10, 0x02, 0x00,  // a stitch by its move, and on
                              0x80, 0x11, 0x00, 0x00,  // bit 0 again
                              0x80, 0x20, 0x00, 0x00,  // anything else ends the records
                              0x01, 0x01});
    // The entry is taken modulo the 79 chart colours, so 79 + 12 gives colour 12, Blue.
    const EmbPattern p = read_bytes(SewReader, sew_file({10, 79 + 12}, recs));
    EXPECT_EQ(
        dump(p),
        dump({{5, 5, STITCH}, {5, 5, COLOR_CHANGE}, {6, 6, JUMP}, {8, 6, STITCH}, {8, 6, COLOR_CHANGE}, {8, 6, END}}));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[1]->description, "Blue");
    // A header cut short: the entries that are there, no records.
    EXPECT_THROW(read_bytes(SewReader, bytes({0x02})), FormatError);
    // Four bytes hold the count of 2 and one complete entry, so one thread is read.
    const EmbPattern cut = read_bytes(SewReader, slice(sew_file({10, 12}, recs), 0, 4));
    EXPECT_EQ(cut.threadlist.size(), 1u);
    EXPECT_EQ(dump(cut), dump({{0, 0, END}}));
}

// A three-colour design with trims and a stop, exported as the export does, reads back with the
// same stitches and changes; trims come back as jumps by nothing, and the stop is not kept.
TEST(SewFormat, ExportedDesignReadsBack) {
    EmbPattern design;
    design.add_thread(catalogued(0xFF0000, "10"));
    design.add_thread(catalogued(0x0000F0, "12"));
    design.add_thread(catalogued(0xFFFFFF, "2"));
    double x = 0;
    for (int i = 0; i < 10; ++i) design.add_stitch_absolute(STITCH, x += 31.5, (i % 2) * 22.25);
    design.add_stitch_absolute(TRIM, x, 0);
    design.add_stitch_absolute(STITCH, x + 400, 300);
    design.add_stitch_absolute(STOP, x + 400, 300);
    design.add_stitch_absolute(STITCH, x + 300, 200);
    design.add_stitch_absolute(COLOR_CHANGE, x + 300, 200);
    for (int i = 0; i < 6; ++i) design.add_stitch_absolute(STITCH, -100 + i * 45.5, -50 - i * 70.0);
    design.add_stitch_absolute(COLOR_CHANGE, 127.5, -400);
    for (int i = 0; i < 4; ++i) design.add_stitch_absolute(STITCH, 200 + i * 10.0, 20 - i * 3.0);
    design.add_stitch_absolute(END, 230, 11);

    const Settings exported{{"trims", true}, {"full_jump", true}};
    const Bytes file = write_encoded(design, "design.sew", exported);
    std::vector<Record> expected;
    // The expectation comes from the encoded pattern, because moves such as the one by 400 units
    // have to be split before they fit a record.
    for (Record r : as_written(encoded(design, SewWriter, exported))) {
        if (r.command == STOP) continue;
        if (r.command == TRIM) r.command = JUMP;
        expected.push_back(r);
    }
    ReadCursor c(std::span<const std::uint8_t>(file), "design.sew");
    const auto back = read(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), dump(expected));
    EXPECT_EQ(back->count_color_changes(), 2u);
    ASSERT_EQ(back->threadlist.size(), 3u);
    EXPECT_EQ(back->threadlist[0]->description, "Red");
    EXPECT_EQ(back->threadlist[1]->description, "Blue");
    EXPECT_EQ(back->threadlist[2]->description, "White");
}

TEST(SewFormat, DamagedFilesNeverCrash) {
    EmbPattern design = sample_design();
    for (auto& t : design.threadlist) t->catalog_number = "7";
    const Bytes file = write_encoded(design, "design.sew", {{"trims", true}});
    // The header is mostly zeros; its first bytes and every record byte are flipped.
    tormelay_test::SweepOptions options;
    options.flip_all_bits_of = 64;
    options.flip_stride = 1;
    options.prefix_all_up_to = 64;
    options.prefix_stride = 7;
    tormelay_test::sweep(
        file,
        [](ReadCursor& c) {
            EmbPattern p;
            SewReader.read(c, p, {});
            // Holds whenever the read returns. Calling back() needs a non-empty list, so the
            // reader must add END even when it finds no records.
            ASSERT_EQ(p.stitches.back().command, END);
        },
        options);
    Bytes tail = slice(file, 0, sew_writer::HEADER_SIZE);
    const Bytes recs = sew_records(file);
    // Cuts the records at every length behind a whole header, so some cuts fall inside a two-byte
    // move or a four-byte control. The sweep's prefix stride of 7 would pass over many of these.
    for (std::size_t n = 0; n <= recs.size(); ++n) {
        Bytes cut = tail;
        cut.insert(cut.end(), recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(n));
        EmbPattern p = read_bytes(SewReader, cut);
        ASSERT_EQ(p.stitches.back().command, END);
    }
}
