#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/vp3_reader.h"
#include "tormelay/formats/vp3_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

std::uint32_t be(const Bytes& data, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | data.at(at + static_cast<std::size_t>(i));
    return v;
}

// Walks the block tree of a written file. Every length field must span exactly the bytes of its
// block, and the blocks inside one must fill it. Gives, per colour block, the bytes of its
// stitch records.
struct Walk {
    const Bytes& f;
    std::vector<Bytes> records;

    // Checks the tag at `at` and gives the end of the block that the length field claims.
    std::size_t block(std::size_t at, int tag) {
        EXPECT_EQ(slice(f, at, 3), bytes({0, tag, 0})) << "tag at " << at;
        return at + 7 + be(f, at + 3, 4);
    }
    std::size_t text(std::size_t at) { return at + 2 + be(f, at, 2); }

    void run() {
        ASSERT_EQ(text_at(f, 0, 6), std::string("%vsm%\0", 6));
        const std::size_t file_at = text(6);
        ASSERT_EQ(block(file_at, 2), f.size());
        const std::size_t design_at = text(file_at + 7) + 25;
        ASSERT_EQ(block(design_at, 3), f.size());
        std::size_t at = design_at + 7 + 8 + 3 + 16 + 8;
        at = text(at);
        EXPECT_EQ(text_at(f, at, 2), "dd");
        EXPECT_EQ(text_at(f, at + 18, 4), "xxPP");
        at = text(at + 24);
        const std::uint32_t count = be(f, at, 2);
        EXPECT_EQ(f[file_at + 7 + 2 + 16 + 4 + 1], count & 0xFF);
        at += 2;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t end = block(at, 5);
            std::size_t p = at + 7 + 8 + 10;  // start, thread up to its texts
            for (int t = 0; t < 3; ++t) p = text(p);
            p += 8;  // block shift
            const std::size_t stitches_end = block(p, 1);
            EXPECT_EQ(slice(f, p + 7, 3), bytes({0x0A, 0xF6, 0x00}));
            records.push_back(slice(f, p + 10, stitches_end - p - 10));
            ASSERT_EQ(stitches_end + 1, end) << "colour block " << i;  // the trailer byte
            EXPECT_EQ(f.at(stitches_end), 0);
            at = end;
        }
        EXPECT_EQ(at, f.size());
    }
};

Walk walk(const Bytes& f) {
    Walk w{f, {}};
    w.run();
    return w;
}

// The stitches of each colour block, as the colour changes separate them.
std::vector<std::vector<Record>> stitches_by_block(const EmbPattern& p) {
    std::vector<std::vector<Record>> out(1);
    for (const Record& r : p.stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (c == COLOR_CHANGE) out.emplace_back();
        if (c == STITCH) out.back().push_back(r);
    }
    return out;
}

ThreadPtr thread(std::int64_t color, std::optional<std::string> description, std::optional<std::string> catalog,
                 std::optional<std::string> brand) {
    auto t = std::make_shared<EmbThread>(color);
    t->description = std::move(description);
    t->catalog_number = std::move(catalog);
    t->brand = std::move(brand);
    return t;
}

// Three colours: short and long stitches, a jump, a trim, and blocks that begin away from where
// the previous one ended. `scale` makes positions fractional, as the export's are; the odd
// width puts the design's centre on a half unit.
EmbPattern three_colours(double scale) {
    EmbPattern p;
    p.add_thread(thread(0xC81E3C, "Poppy Red", "1234", "Brandname"));
    p.add_thread(thread(0x1A2B3C, std::nullopt, std::nullopt, std::nullopt));
    p.add_thread(thread(0x00FF00, "Gr\xC3\xBCn \xE2\x80\x94 hell", "", "M"));
    const auto at = [&](Word c, double x, double y) { p.add_stitch_absolute(c, x * scale, y * scale); };
    at(STITCH, 10, 10);
    at(STITCH, 137, 10);
    at(STITCH, 265, 11);
    at(STITCH, 137, -40);
    at(JUMP, 437, -70);
    at(STITCH, 441, -70);
    at(STITCH, 0, 40);
    at(TRIM, 0, 40);
    at(COLOR_CHANGE, 0, 40);
    at(STITCH, -300, 40);
    for (int i = 0; i < 20; ++i) at(STITCH, -300 + i * 13, 40 + (i % 2) * 30);
    at(COLOR_CHANGE, 200, 0);
    at(STITCH, 150, 201);
    at(STITCH, 160, 180);
    at(END, 160, 180);
    return p;
}

}  // namespace

TEST(Vp3Writer, ThreeColoursReadBackWithTheirStitchesAndThreads) {
    for (const double scale : {1.0, 0.37}) {
        SCOPED_TRACE(scale);
        const EmbPattern design = three_colours(scale);
        const Bytes f = write_encoded(design, "design.vp3");
        walk(f);
        const EmbPattern back = read_bytes(Vp3Reader, f);
        const EmbPattern sent = encoded(design, Vp3Writer);

        const auto want = stitches_by_block(sent);
        const auto got = stitches_by_block(back);
        ASSERT_EQ(want.size(), 3u);
        ASSERT_EQ(got.size(), 3u);
        for (std::size_t b = 0; b < 3; ++b) {
            ASSERT_EQ(got[b].size(), want[b].size()) << "block " << b;
            for (std::size_t i = 0; i < want[b].size(); ++i) {
                // Whole units come back exactly; fractions within the rounding of one step.
                const double tolerance = scale == 1.0 ? 0.0 : 0.5;
                EXPECT_LE(std::abs(got[b][i].x - want[b][i].x), tolerance) << b << "/" << i;
                EXPECT_LE(std::abs(got[b][i].y - want[b][i].y), tolerance) << b << "/" << i;
            }
        }
        EXPECT_EQ(back.stitches.back().command, END);

        ASSERT_EQ(back.threadlist.size(), 3u);
        const std::vector<std::array<std::string, 3>> threads = {{"Poppy Red", "1234", "Brandname"},
                                                                 {"#1a2b3c", "", ""},
                                                                 {"Gr\xC3\xBCn \xE2\x80\x94 hell", "", "M"}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back.threadlist[i]->color(), design.threadlist[i]->color());
            EXPECT_EQ(back.threadlist[i]->description, threads[i][0]);
            EXPECT_EQ(back.threadlist[i]->catalog_number, threads[i][1]);
            EXPECT_EQ(back.threadlist[i]->brand, threads[i][2]);
        }
    }
}

TEST(Vp3Writer, HeaderFields) {
    EmbPattern p;
    p.add_thread(0x123456);
    p.add_stitch_absolute(STITCH, -10.5, 20.25);
    p.add_stitch_absolute(STITCH, 31, -7);
    p.add_stitch_absolute(END, 31, -7);
    const Bytes f = write_raw(Vp3Writer, p);
    walk(f);
    // Producer text, twice: 28 characters of UTF-16BE.
    EXPECT_EQ(be(f, 6, 2), 56u);
    EXPECT_EQ(slice(f, 8, 4), bytes({0, 'P', 0, 'r'}));
    // File block: extents take the whole part after scaling (right, top, left, bottom), then the
    // count of records that are not END, the colour count and the design count.
    const std::size_t file = 64;
    const std::vector<std::int32_t> extents = {3100, 700, -1050, -2025};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::int32_t>(be(f, file + 9 + 4 * i, 4)), extents[i]);
    EXPECT_EQ(be(f, file + 25, 4), 2u);
    EXPECT_EQ(slice(f, file + 29, 5), bytes({0, 1, 12, 0, 1}));
    // Design block: width 41.5, height 27.25, centre (10.25, 6.625); whole parts before scaling.
    const std::size_t design = file + 34;
    EXPECT_EQ(static_cast<std::int32_t>(be(f, design + 7, 4)), 1000);
    EXPECT_EQ(static_cast<std::int32_t>(be(f, design + 11, 4)), -600);
    EXPECT_EQ(slice(f, design + 15, 3), bytes({0, 0, 0}));
    const std::vector<std::int32_t> halves = {-2000, 2000, -1300, 1300, 4100, 2700};
    for (std::size_t i = 0; i < halves.size(); ++i)
        EXPECT_EQ(static_cast<std::int32_t>(be(f, design + 18 + 4 * i, 4)), halves[i]) << i;
    EXPECT_EQ(slice(f, design + 46, 16), bytes({0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}));
    EXPECT_EQ(slice(f, design + 66, 2), bytes({1, 0}));
}

TEST(Vp3Writer, StitchRecords) {
    const struct {
        const char* name;
        std::vector<R> records;
        Bytes expected;
    } cases[] = {
        {"127 is short, 128 and -128 long",
         {{127, 0, STITCH}, {255, 0, STITCH}, {127, 0, STITCH}, {127, 127, STITCH}},
         bytes({0x7F, 0x00, 0x80, 0x01, 0x00, 0x80, 0x00, 0x00, 0x80, 0x02,
                0x80, 0x01, 0xFF, 0x80, 0x00, 0x00, 0x80, 0x02, 0x00, 0x7F})},
        {"a jump is carried by the next stitch",
         {{250, 0, JUMP}, {253, 0, STITCH}},
         bytes({0x80, 0x01, 0x00, 0xFD, 0x00, 0x00, 0x80, 0x02})},
        {"a trim comes first",
         {{0, 0, TRIM}, {250, 0, JUMP}, {253, -1, STITCH}, {253, -1, END}},
         bytes({0x80, 0x03, 0x80, 0x01, 0x00, 0xFD, 0xFF, 0xFF, 0x80, 0x02, 0x80, 0x03})},
        {"halves round to even, and the error never adds up",
         {{0.5, 0, STITCH}, {1.5, -2.5, STITCH}, {2.25, -2.5, STITCH}},
         bytes({0x00, 0x00, 0x02, 0xFE, 0x00, 0x00})},
        {"bits beside the command make a stitch long",
         {{1, 1, STITCH | 0x0100}},
         bytes({0x80, 0x01, 0x00, 0x01, 0x00, 0x01, 0x80, 0x02})},
        {"a command the file cannot hold neither writes nor moves", {{40, 40, SLOW}, {6, 6, STITCH}}, bytes({6, 6})},
        {"a stop writes nothing, and nothing follows END",
         {{5, 5, STOP}, {5, 5, STITCH}, {9, 9, END}, {20, 20, STITCH}},
         bytes({0x05, 0x05, 0x80, 0x03})},
    };
    for (const auto& c : cases) {
        EmbPattern p;
        p.add_thread(0x1A2B3C);
        for (const R& r : c.records) p.add_stitch_absolute(r.command, r.x, r.y);
        const Walk w = walk(write_raw(Vp3Writer, p));
        ASSERT_EQ(w.records.size(), 1u) << c.name;
        EXPECT_EQ(w.records[0], c.expected) << c.name;
    }
}

TEST(Vp3Writer, ColourBlocksAndThreads) {
    EmbPattern p;
    p.add_thread(0x1A2B3C);
    p.add_stitch_absolute(STITCH, 1, 1);
    p.add_stitch_absolute(COLOR_CHANGE, 1, 1);
    p.add_stitch_absolute(STITCH, 2, 3);
    const auto blocks = vp3_writer::get_as_colorblocks(p);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].stitches.size(), 1u);
    EXPECT_EQ(blocks[1].stitches.front().command, COLOR_CHANGE);
    EXPECT_EQ(blocks[0].thread, p.threadlist[0]);

    // The second block has no thread of its own: a filler is made up for it.
    const Bytes f = write_raw(Vp3Writer, p);
    const EmbPattern back = read_bytes(Vp3Reader, f);
    ASSERT_EQ(back.threadlist.size(), 2u);
    EXPECT_EQ(back.threadlist[0]->description, "#1a2b3c");
    EXPECT_EQ(back.threadlist[0]->catalog_number, "");
    EXPECT_EQ(back.threadlist[1]->description, "Random");
    // The thread record: one colour, no transition, the colour, parts, length, type, weight.
    const auto at = std::string(f.begin(), f.end()).find("\x01\x00\x1a\x2b\x3c", 0, 5);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(slice(f, at, 16), bytes({1, 0, 0x1A, 0x2B, 0x3C, 0, 0, 0, 5, 0x28, 0, 0, 0, 7, '#', '1'}));
}

TEST(Vp3Reader, BlocksStartWhereTheirHeadersPlaceThem) {
    // The second block starts on the y axis, away from where the first ended: its stitches count
    // from that start, so the reader jumps there although the start's x is 0.
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0x0000FF);
    p.add_stitch_absolute(STITCH, 10, 10);
    p.add_stitch_absolute(STITCH, 20, 10);
    p.add_stitch_absolute(COLOR_CHANGE, 0, 50);
    p.add_stitch_absolute(STITCH, 5, 60);
    p.add_stitch_absolute(END, 5, 60);
    const EmbPattern back = read_bytes(Vp3Reader, write_raw(Vp3Writer, p));
    EXPECT_EQ(dump(back), dump({{10, 10, STITCH},
                                {20, 10, STITCH},
                                {20, 10, COLOR_CHANGE},
                                {0, 50, JUMP},
                                {5, 60, STITCH},
                                {5, 60, TRIM},
                                {5, 60, END}}));
}

TEST(Vp3Reader, DamagedFilesEndCleanly) {
    const Bytes f = write_encoded(three_colours(1.0), "design.vp3");
    tormelay_test::sweep(f, [](ReadCursor& c) {
        EmbPattern p;
        Vp3Reader.read(c, p, {});
    });
    // A long stitch that the data no longer holds in full ends the records.
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_stitch_absolute(STITCH, 5, 5);
    p.add_stitch_absolute(STITCH, 300, 5);
    Bytes cut = write_raw(Vp3Writer, p);
    const auto escape = std::string(cut.begin(), cut.end()).rfind("\x80\x01", std::string::npos, 2);
    ASSERT_NE(escape, std::string::npos);
    cut.resize(escape + 4);
    EXPECT_EQ(dump(read_bytes(Vp3Reader, cut)), dump({{5, 5, STITCH}, {5, 5, END}}));
}
