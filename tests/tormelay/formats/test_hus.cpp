/*
 * Builds HUS files in memory and checks the records and threads HusReader makes of them. hus_file
 * packs separate command, x and y streams behind a header of offsets, and read_file reads the
 * result. A record is the n-th byte of all three streams taken together, so the three constants
 * below belong together column by column.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/emb_compress.h"
#include "tormelay/formats/emb_thread_hus.h"
#include "tormelay/formats/hus_reader.h"

using namespace tormelay;
using namespace format_test;

namespace {

// A HUS file around the three streams, each stored by `compress`.
Bytes hus_file(const Bytes& commands, const Bytes& xs, const Bytes& ys, std::vector<std::uint16_t> colours,
               std::uint32_t stitches) {
    // The streams are compressed before the header is filled, because the offsets of x and y
    // depend on the stored sizes and not on the raw ones.
    const Bytes c = compress(commands);
    const Bytes x = compress(xs);
    const Bytes y = compress(ys);
    // The colour list starts at 42 with two bytes per entry, low byte first, so two colours put
    // the command stream at 46.
    const std::size_t head = 42 + 2 * colours.size();
    Bytes f(head, 0);
    put_32(f, 4, stitches);
    put_32(f, 8, static_cast<std::uint32_t>(colours.size()));
    put_32(f, 20, static_cast<std::uint32_t>(head));
    put_32(f, 24, static_cast<std::uint32_t>(head + c.size()));
    put_32(f, 28, static_cast<std::uint32_t>(head + c.size() + x.size()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        f[42 + 2 * i] = static_cast<std::uint8_t>(colours[i]);
        f[43 + 2 * i] = static_cast<std::uint8_t>(colours[i] >> 8);
    }
    f.insert(f.end(), c.begin(), c.end());
    f.insert(f.end(), x.begin(), x.end());
    f.insert(f.end(), y.begin(), y.end());
    return f;
}

// Read by columns, with y turned: 0x80 with 10 and 5 is stitch(10, -5), and 0xF6 is -10. 0x84
// changes colour, 0x81 jumps, 0x88 trims and 0x90 ends. The ninth column lies behind the end and
// must not give a record.
const Bytes kCommands{0x80, 0x80, 0x84, 0x81, 0x88, 0x88, 0x80, 0x90, 0x80};
const Bytes kXs{10, 0xF6, 5, 20, 0, 3, 1, 0, 9};
const Bytes kYs{5, 5, 0xFB, 0, 0, 7, 1, 0, 9};

EmbPattern read_file(const Bytes& f) {
    EmbPattern p;
    ReadCursor c(f);
    HusReader.read(c, p, {});
    return p;
}

}  // namespace

TEST(HusReader, StreamsBecomeRecordsAndChartThreads) {
    const EmbPattern p = read_file(hus_file(kCommands, kXs, kYs, {3, 12}, 9));
    EmbPattern expected;
    expected.stitch(10, -5);
    expected.stitch(-10, -5);
    expected.color_change(5, 5);
    expected.move(20, 0);
    expected.trim();  // a trim without a step
    expected.move(3, -7);
    expected.trim();
    expected.stitch(1, -1);
    expected.end();
    EXPECT_EQ(dump(p), dump(expected));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[0]->catalog_number, "014");
    EXPECT_EQ(p.threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(p.threadlist[1]->description, "White");
    EXPECT_EQ(p.threadlist[1]->catalog_number, "022");
    EXPECT_EQ(EmbThreadHus::get_thread_set().size(), 29u);

    // The shortest stream decides how many records there are; an index past the chart gets a
    // filler thread.
    const EmbPattern short_y = read_file(hus_file(kCommands, kXs, Bytes{5, 5}, {40}, 9));
    // Two y bytes allow two stitches; the third record is the END.
    EXPECT_EQ(short_y.stitches.size(), 3u);
    ASSERT_EQ(short_y.threadlist.size(), 1u);
    EXPECT_NE(short_y.threadlist[0], nullptr);
}

TEST(HusReader, BadHeadersAreErrors) {
    // Caught by hand because the message is checked as well as the type.
    try {
        read_file(hus_file(kCommands, kXs, kYs, {3}, 0));
        ADD_FAILURE() << "no error";
    } catch (const NoStitchesError& e) {
        EXPECT_STREQ(e.what(), "No stitches found, the file appears to be corrupted.");
    }
    // A stitch count of 4 GiB is refused before anything is decoded.
    EXPECT_THROW(read_file(hus_file(kCommands, kXs, kYs, {3}, 0xFFFFFFFFu)), FormatError);
    Bytes swapped = hus_file(kCommands, kXs, kYs, {3}, 9);
    // Sets the x stream's offset far past the end of this small file.
    put_32(swapped, 24, 5000);
    EXPECT_THROW(read_file(swapped), FormatError);
    const Bytes f = hus_file(kCommands, kXs, kYs, {3, 12}, 9);
    tormelay_test::sweep(f, [](ReadCursor& c) {
        EmbPattern p;
        HusReader.read(c, p, {});
    });
}
