/*
 * Checks the JEF writer byte by byte, the JEF and JPX readers record by record, and JEF files
 * written and read back. write_raw gives the bytes of a pattern, which u32 and u32s take apart at
 * fixed header offsets; jef_file goes the other way and builds just enough of a file for the
 * reader. Word 0 holds the offset of the records, word 24 the palette count, and the palette
 * starts at 116. Palette entry 0 marks a stop, which links writer and reader: both record a stop
 * and a colour change with the same bytes and tell them apart by the palette. The date is fixed
 * where whole files are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/emb_thread_jef.h"
#include "tormelay/formats/jef_reader.h"
#include "tormelay/formats/jef_writer.h"
#include "tormelay/formats/jpx_reader.h"

using namespace tormelay;
using namespace format_test;

namespace {

// The writer puts the current time into the header when no date is given, so the settings pin it.
const Settings kDated{{"date", "20240611123456"}};

// Reads four bytes, lowest first, without a sign: a stored -1 comes out as 0xFFFFFFFF. at() throws
// on a file that is too short.
std::int64_t u32(const Bytes& data, std::size_t offset) {
    std::int64_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data.at(offset + static_cast<std::size_t>(i));
    return v;
}

std::vector<std::int64_t> u32s(const Bytes& data, std::size_t offset, std::size_t n) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(u32(data, offset + 4 * i));
    return out;
}

void put32(Bytes& data, std::size_t offset, std::uint32_t v) {
    // Grows the data with zeros, so words can be written behind the current end, as the JPX test
    // does with its palette.
    if (data.size() < offset + 4) data.resize(offset + 4, 0);
    for (int i = 0; i < 4; ++i) data[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A JEF file as the reader sees it: the palette at 116, then the records.
Bytes jef_file(const std::vector<std::uint32_t>& palette, const Bytes& records) {
    Bytes file(116, 0);
    const auto c = static_cast<std::uint32_t>(palette.size());
    // The palette is followed by a second table of the same length, filled with 13 as the writer
    // does, so the records start at 116 + 8 per colour: 124 for one, 132 for two.
    put32(file, 0, 116 + 8 * c);
    put32(file, 24, c);
    for (std::size_t i = 0; i < palette.size(); ++i) put32(file, 116 + 4 * i, palette[i]);
    for (std::size_t i = 0; i < palette.size(); ++i) put32(file, 116 + 4 * (c + i), 13);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

// Takes the start from the file's own first word. The last argument is a length, and the file's
// size is a plain way to ask for the rest.
Bytes jef_records(const Bytes& file) { return slice(file, static_cast<std::size_t>(u32(file, 0)), file.size()); }

// One thread, and the records given.
EmbPattern one_thread(std::int64_t color, std::initializer_list<R> records) {
    EmbPattern p;
    p.add_thread(color);
    for (const R& r : records) p.add_stitch_absolute(r.command, r.x, r.y);
    return p;
}

}  // namespace

TEST(JefChart, EntriesAndTheEmptyStopEntry) {
    // Entry 0 is an empty pointer, so code that walks the chart has to test an entry before using
    // it.
    const ThreadList chart = EmbThreadJef::get_thread_set();
    ASSERT_EQ(chart.size(), 79u);
    EXPECT_FALSE(chart[0]);
    EXPECT_EQ(chart[1]->hex_color(), "#000000");
    EXPECT_EQ(chart[1]->description, "Black");
    EXPECT_EQ(chart[1]->catalog_number, "002");
    EXPECT_EQ(chart[1]->brand, "Jef");
    EXPECT_EQ(chart[1]->chart, "Jef");
    EXPECT_EQ(chart[61]->description, "Sola Blue");
    EXPECT_EQ(chart[74]->hex_color(), "#f0331f");
    EXPECT_EQ(chart[78]->description, "Bamboo");
    EXPECT_EQ(chart[78]->catalog_number, "224");
    // Every call gives threads of its own.
    EXPECT_NE(EmbThreadJef::get_thread_set()[1].get(), chart[1].get());
}

TEST(JefWriter, HoopByDesignSize) {
    const struct {
        std::int64_t width, height;
        int hoop;
    } cases[] = {
        {0, 0, jef_writer::HOOP_50X50},         {499, 499, jef_writer::HOOP_50X50},
        {500, 100, jef_writer::HOOP_126X110},   {100, 500, jef_writer::HOOP_126X110},
        {1259, 1099, jef_writer::HOOP_126X110}, {1260, 1000, jef_writer::HOOP_140X200},
        {1000, 1100, jef_writer::HOOP_140X200}, {1399, 1999, jef_writer::HOOP_140X200},
        {1400, 100, jef_writer::HOOP_200X200},  {1999, 1999, jef_writer::HOOP_200X200},
        {100, 2000, jef_writer::HOOP_110X110},  {2000, 100, jef_writer::HOOP_110X110},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jef_writer::get_jef_hoop_size(c.width, c.height), c.hoop) << c.width << " x " << c.height;
    }
    // These numbers are stored in the file at offset 32, so they must not change.
    EXPECT_EQ(jef_writer::HOOP_110X110, 0);
    EXPECT_EQ(jef_writer::HOOP_50X50, 1);
    EXPECT_EQ(jef_writer::HOOP_140X200, 2);
    EXPECT_EQ(jef_writer::HOOP_126X110, 3);
    EXPECT_EQ(jef_writer::HOOP_200X200, 4);
}

TEST(JefWriter, HeaderOfA1200By400Design) {
    EmbPattern p;
    p.add_thread(0xFF0000);  // "Red", index 10
    p.add_stitch_absolute(STITCH, 0, 0);
    // Steps of 100 stay within the signed byte that a record has for each axis.
    for (int i = 1; i <= 12; ++i) p.add_stitch_absolute(STITCH, 100.0 * i, 0);
    for (int i = 1; i <= 4; ++i) p.add_stitch_absolute(STITCH, 1200, 100.0 * i);
    p.add_stitch_absolute(END, 1200, 400);
    const Bytes file = write_raw(JefWriter, p, kDated);

    EXPECT_EQ(u32(file, 0), 124);
    EXPECT_EQ(u32(file, 4), 20);
    EXPECT_EQ(text_at(file, 8, 14), "20240611123456");
    EXPECT_EQ(slice(file, 22, 2), bytes({0, 0}));
    EXPECT_EQ(u32(file, 24), 1);   // palette entries
    // The count starts at 1 and leaves the end out.
    EXPECT_EQ(u32(file, 28), 18);  // 1 + 17 stitches
    EXPECT_EQ(u32(file, 32), jef_writer::HOOP_126X110);
    // Distances from the centre to the four sides: half of 1200 and half of 400, twice.
    EXPECT_EQ(u32s(file, 36, 4), (std::vector<std::int64_t>{600, 200, 600, 200}));
    // Half a 110 mm hoop is 550, and 550 - 600 is negative. One side that does not fit makes all
    // four words -1, though 550 - 200 would fit.
    const std::vector<std::int64_t> overhang(4, 0xFFFFFFFF);
    EXPECT_EQ(u32s(file, 52, 4), overhang);  // 110 x 110
    EXPECT_EQ(u32s(file, 68, 4), overhang);  // 50 x 50
    // Two groups of four with the same values: 700 - 600 = 100 and 1000 - 200 = 800, the room left
    // in a 140 x 200 hoop.
    EXPECT_EQ(u32s(file, 84, 8), (std::vector<std::int64_t>{100, 800, 100, 800, 100, 800, 100, 800}));
    EXPECT_EQ(u32s(file, 116, 2), (std::vector<std::int64_t>{10, 13}));

    // A step of +100 in x is 0x64, while the same step in y is stored with its sign turned, -100 =
    // 0x9C. The end is the two bytes 0x80 0x10, without a move.
    Bytes expected = bytes({0x00, 0x00});
    for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {0x64, 0x00});
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {0x00, 0x9C});
    expected.insert(expected.end(), {0x80, 0x10});
    EXPECT_EQ(slice(file, 124, file.size()), expected);
}

TEST(JefWriter, OddExtentsRoundHalfToEven) {
    // Width 501 and height 3: halves 250.5 and 1.5 become 250 and 2.
    const Bytes file = write_raw(JefWriter,
                                 one_thread(0xFF0000, {{0, 0, STITCH},
                                                       {100, 3, STITCH},
                                                       {200, 0, STITCH},
                                                       {300, 0, STITCH},
                                                       {400, 0, STITCH},
                                                       {501, 0, STITCH},
                                                       {501, 0, END}}),
                                 kDated);
    EXPECT_EQ(u32s(file, 36, 2), (std::vector<std::int64_t>{250, 2}));
    EXPECT_EQ(u32(file, 32), jef_writer::HOOP_126X110);
    // The room is counted from the rounded halves: 550 - 250 = 300 and 550 - 2 = 548. For 50 x 50
    // the width leaves exactly 0, which is written as room and not as -1, even though the design
    // is too wide for that hoop by size.
    EXPECT_EQ(u32s(file, 52, 2), (std::vector<std::int64_t>{300, 548}));
    EXPECT_EQ(u32s(file, 68, 2), (std::vector<std::int64_t>{0, 248}));
}

TEST(JefWriter, TrimsAreWrittenTrimAtTimesOnlyWhenAskedFor) {
    const EmbPattern p = one_thread(0xFF0000, {{0, 0, STITCH}, {0, 0, TRIM}, {10, 0, STITCH}, {10, 0, END}});
    const struct {
        Settings settings;
        std::int64_t points;
        Bytes records;
    } cases[] = {
        {{{"trims", true}, {"trim_at", 3}},
         9,
         bytes({0x00, 0x00, 0x80, 0x02, 0, 0, 0x80, 0x02, 0, 0, 0x80, 0x02, 0, 0, 0x0A, 0x00, 0x80, 0x10})},
        {{{"trims", true}},
         9,
         bytes({0x00, 0x00, 0x80, 0x02, 0, 0, 0x80, 0x02, 0, 0, 0x80, 0x02, 0, 0, 0x0A, 0x00, 0x80, 0x10})},
        {{{"trims", true}, {"trim_at", 2}},
         7,
         bytes({0x00, 0x00, 0x80, 0x02, 0, 0, 0x80, 0x02, 0, 0, 0x0A, 0x00, 0x80, 0x10})},
        {{}, 3, bytes({0x00, 0x00, 0x0A, 0x00, 0x80, 0x10})},
        {{{"trims", false}, {"trim_at", 5}}, 3, bytes({0x00, 0x00, 0x0A, 0x00, 0x80, 0x10})},
    };
    for (const auto& c : cases) {
        // The case is const, so the date goes into a copy.
        Settings s = c.settings;
        s.set("date", "20240611123456");
        const Bytes file = write_raw(JefWriter, p, s);
        EXPECT_EQ(u32(file, 28), c.points) << c.settings.size();
        EXPECT_EQ(jef_records(file), c.records) << c.settings.size();
    }
}

TEST(JefWriter, StopsAlternateBetweenTheStopEntryAndTheThreadAndReadBack) {
    const EmbPattern p =
        one_thread(0xFF0000,
                   {{0, 0, STITCH}, {0, 0, STOP}, {5, 0, STITCH}, {5, 0, STOP}, {10, 0, STITCH}, {10, 0, END}});
    const Bytes file = write_raw(JefWriter, p, kDated);
    EXPECT_EQ(u32(file, 24), 3);
    // Three palette entries for one thread: the first stop leads to entry 0, the second back to
    // 10. The second table still has 13 for each of them, the stop entry included.
    EXPECT_EQ(u32s(file, 116, 6), (std::vector<std::int64_t>{10, 0, 10, 13, 13, 13}));
    // The starting 1, three stitches, and two points for each stop.
    EXPECT_EQ(u32(file, 28), 1 + 3 + 2 + 2);
    EXPECT_EQ(jef_records(file),
              bytes({0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x05, 0x00, 0x80, 0x01, 0x00, 0x00, 0x05, 0x00, 0x80, 0x10}));

    const EmbPattern back = read_bytes(JefReader, file);
    // The second stop comes back as a colour change, because its palette entry is a real thread.
    // Two changes to entry 0 in a row could not be kept apart from one another by the thread list,
    // so the thread returns in between.
    EXPECT_EQ(dump(back),
              dump(
                  {{0, 0, STITCH}, {0, 0, STOP}, {5, 0, STITCH}, {5, 0, COLOR_CHANGE}, {10, 0, STITCH}, {10, 0, END}}));
    // The stop's empty slot is taken out on reading, which leaves Red twice.
    ASSERT_EQ(back.threadlist.size(), 2u);
    EXPECT_EQ(*back.threadlist[0], *back.threadlist[1]);
    EXPECT_EQ(back.threadlist[0]->description, "Red");
}

TEST(JefWriter, DifferentThreadsInARowNeverShareAnIndex) {
    // Sews one stitch per colour with a change before each but the first, and returns as many
    // palette entries as there are colours.
    const auto palette_of = [](std::initializer_list<std::int64_t> colors) {
        EmbPattern p;
        double x = 0;
        for (const std::int64_t c : colors) {
            // An empty thread list means the first colour, which needs no change before it.
            if (!p.threadlist.empty()) p.add_stitch_absolute(COLOR_CHANGE, x, 0);
            p.add_thread(c);
            p.add_stitch_absolute(STITCH, x += 10, 0);
        }
        p.add_stitch_absolute(END, x, 0);
        const Bytes file = write_raw(JefWriter, p, kDated);
        return u32s(file, 116, colors.size());
    };
    // Both reds are nearest to "Red" (10); the second takes the next nearest entry instead,
    // while the same thread twice keeps its entry, and the first red may come back after.
    const auto different = palette_of({0xFF0000, 0xFE0000, 0xFF0000});
    EXPECT_EQ(different[0], 10);
    EXPECT_NE(different[1], 10);
    // Entry 0 would turn the colour change into a stop on reading.
    EXPECT_NE(different[1], 0);
    EXPECT_EQ(different[2], 10);
    EXPECT_EQ(palette_of({0xFF0000, 0xFF0000}), (std::vector<std::int64_t>{10, 10}));
    // A thread that differs only in its name is a different thread.
    EmbPattern named = one_thread(0xFF0000, {{0, 0, STITCH}, {0, 0, COLOR_CHANGE}, {5, 0, STITCH}, {5, 0, END}});
    named.add_thread(0xFF0000);
    named.threadlist[1]->description = "Other";
    // Offset 120 is the second palette entry.
    EXPECT_NE(u32(write_raw(JefWriter, named, kDated), 120), 10);
}

TEST(JefWriter, MoreColourChangesThanThreadsAndEmptySlots) {
    // The pattern names one thread for three blocks, and a read file may hold an empty slot:
    // the writer takes fillers and black instead of reading past the list.
    EmbPattern p = one_thread(0x0B2F84, {{0, 0, STITCH},
                                         {0, 0, COLOR_CHANGE},
                                         {0, 0, COLOR_CHANGE},
                                         {5, 0, STITCH},
                                         {5, 0, COLOR_CHANGE},
                                         {9, 0, STITCH},
                                         {9, 0, END}});
    // The list is now an empty slot followed by the blue thread, for four blocks. The first block
    // takes black, the second blue, and the last two take fillers.
    p.threadlist.insert(p.threadlist.begin(), ThreadPtr());
    const Bytes file = write_raw(JefWriter, p, kDated);
    EXPECT_EQ(u32(file, 24), 4);
    EXPECT_EQ(u32(file, 116), 1);   // the empty slot sews black
    EXPECT_EQ(u32(file, 120), 12);  // "Blue"
    // Three changes come back, so no filler was written as entry 0.
    EXPECT_EQ(read_bytes(JefReader, file).count_color_changes(), 3u);
}

TEST(JefWriter, DateFitsItsFourteenBytes) {
    const EmbPattern p = one_thread(0xFF0000, {{0, 0, STITCH}, {0, 0, END}});
    const struct {
        Value date;
        std::string field;
    } cases[] = {
        {Value("20240611123456"), "20240611123456"},
        {Value("2024"), std::string("2024") + std::string(10, '\0')},
        {Value("20240611123456789"), "20240611123456"},
        {Value("2024061112345\xC3\xA9"), std::string("2024061112345") + '\0'},  // a character is not split
    };
    for (const auto& c : cases) {
        const Bytes file = write_raw(JefWriter, p, {{"date", c.date}});
        EXPECT_EQ(text_at(file, 8, 14), c.field);
        // Two zero bytes and then the palette count 1 at offset 24: a date of the wrong length
        // would have pushed these along.
        EXPECT_EQ(slice(file, 22, 6), bytes({0, 0, 1, 0, 0, 0}));  // the next fields stay in place
    }
    // Without a date the file holds the time of writing.
    const std::string now = text_at(write_raw(JefWriter, p), 8, 14);
    // The time itself cannot be compared, so the test asks for digits throughout and a year that
    // begins with 20.
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos) << now;
    EXPECT_EQ(now.substr(0, 2), "20");
}

TEST(JefWriter, StepsBeyondAByteFailInsteadOfWrapping) {
    // 128 is one more than a signed byte holds. In the second line y is -128, which becomes +128
    // when its sign is turned. The third line shows that 127 passes in both directions.
    EXPECT_THROW(write_raw(JefWriter, one_thread(0, {{128, 0, STITCH}, {128, 0, END}}), kDated), std::invalid_argument);
    EXPECT_THROW(write_raw(JefWriter, one_thread(0, {{0, -128, JUMP}, {0, -128, END}}), kDated), std::invalid_argument);
    EXPECT_NO_THROW(write_raw(JefWriter, one_thread(0, {{-127, 127, STITCH}, {-127, 127, END}}), kDated));
}

TEST(JefReader, Records) {
    // The reader turns y back: 0xFB is -5 and gives +5. The same control byte 0x02 is a trim when
    // the move is (0, 0) and a jump otherwise. The colour change stays at (10, 5) in spite of its
    // 7s, so the next stitch by (-1, -1) lands on (9, 4).
    const Bytes recs = bytes({0x05, 0xFB,              // stitch (5, 5)
                              0x80, 0x02, 0x00, 0x00,  // trim
                              0x80, 0x02, 0x05, 0x00,  // jump (5, 0)
                              0x80, 0x01, 0x07, 0x07,  // colour change; its move is not applied
                              0xFF, 0x01,              // stitch (-1, -1)
                              0x80, 0x10, 0x05, 0x05});
    const EmbPattern p = read_bytes(JefReader, jef_file({10, 12}, recs));
    EXPECT_EQ(dump(p),
              dump({{5, 5, STITCH}, {5, 5, TRIM}, {10, 5, JUMP}, {10, 5, COLOR_CHANGE}, {9, 4, STITCH}, {9, 4, END}}));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[1]->description, "Blue");
    EXPECT_EQ(p.threadlist[1]->brand, "Jef");

    // An unknown control ends the records, as does data that ends inside a record.
    EXPECT_EQ(dump(read_bytes(JefReader, jef_file({10}, bytes({0x01, 0x01, 0x80, 0x04, 0, 0, 0x01, 0x01})))),
              dump({{1, -1, STITCH}, {1, -1, END}}));
    EXPECT_EQ(dump(read_bytes(JefReader, jef_file({10}, bytes({0x01, 0x01, 0x80, 0x02, 0x05})))),
              dump({{1, -1, STITCH}, {1, -1, END}}));
    EXPECT_EQ(dump(read_bytes(JefReader, jef_file({10}, bytes({0x01, 0x01, 0x80})))),
              dump({{1, -1, STITCH}, {1, -1, END}}));
}

TEST(JefReader, PaletteSlots) {
    // A stitch, a colour change and a stitch: the least that makes the reader look at palette slot
    // 1.
    const Bytes change = bytes({0x01, 0x00, 0x80, 0x01, 0x00, 0x00, 0x01, 0x00});
    // A first entry 0 stays as an empty first slot: only changes take slots out, from slot 1 on.
    const EmbPattern empty_first = read_bytes(JefReader, jef_file({0, 10}, change));
    ASSERT_EQ(empty_first.threadlist.size(), 2u);
    EXPECT_FALSE(empty_first.threadlist[0]);
    EXPECT_EQ(empty_first.threadlist[1]->description, "Red");
    EXPECT_EQ(empty_first.count_color_changes(), 1u);
    EXPECT_FALSE(empty_first.get_as_colorblocks()[0].thread);

    // A change past the palette is a plain colour change.
    const EmbPattern past = read_bytes(JefReader, jef_file({10}, change));
    EXPECT_EQ(past.count_color_changes(), 1u);
    EXPECT_EQ(past.threadlist.size(), 1u);

    // Stops take their empty slots out, wherever they are met.
    const Bytes changes = bytes({0x01, 0x00, 0x80, 0x01, 0, 0, 0x01, 0x00, 0x80, 0x01, 0, 0,
                                 0x01, 0x00, 0x80, 0x01, 0, 0, 0x01, 0x00, 0x80, 0x01, 0, 0});
    // The first change meets the 0 in slot 1: it becomes a stop and the slot goes, so the list is
    // now 10, 12, 0, 2, 0. The second change therefore finds 12 in slot 1 and is a real one. The
    // third removes the next 0 and the fourth reaches 2, which leaves Red, Blue, White and the
    // unmet 0.
    const EmbPattern stops = read_bytes(JefReader, jef_file({10, 0, 12, 0, 2, 0}, changes));
    EXPECT_EQ(stops.count_stitch_commands(STOP), 2u);
    EXPECT_EQ(stops.count_color_changes(), 2u);
    ASSERT_EQ(stops.threadlist.size(), 4u);  // the last stop entry was never met
    EXPECT_EQ(stops.threadlist[1]->description, "Blue");
    EXPECT_EQ(stops.threadlist[2]->description, "White");
    EXPECT_FALSE(stops.threadlist[3]);

    // Entries count modulo the chart; a multiple of 79 meets its empty entry and sews black.
    const EmbPattern wrapped = read_bytes(JefReader, jef_file({79, 89}, change));
    ASSERT_EQ(wrapped.threadlist.size(), 2u);
    EXPECT_EQ(wrapped.threadlist[0]->color(), 0);
    EXPECT_FALSE(wrapped.threadlist[0]->description);
    EXPECT_EQ(wrapped.threadlist[1]->description, "Red");
}

TEST(JefReader, TrimSettings) {
    // A stitch, two jumps of 5 mm together and a stitch.
    const Bytes recs = bytes({0x01, 0x00, 0x80, 0x02, 0x19, 0x00, 0x80, 0x02, 0x19, 0x00, 0x01, 0x00});
    const struct {
        Settings settings;
        std::size_t trims;
    } cases[] = {
        {{}, 1},                                             // more than 3 mm: trimmed
        {{{"trim_distance", 6.0}}, 0},                       // within 6 mm
        {{{"trim_distance", Value()}}, 0},                   // no distance at all
        {{{"trim_distance", Value()}, {"trims", true}}, 0},  // three jumps needed
        {{{"trim_distance", Value()}, {"trims", true}, {"trim_at", 2}}, 1},
        {{{"trim_distance", Value()}, {"trim_at", 2}}, 1},
    };
    for (const auto& c : cases) {
        const EmbPattern p = read_bytes(JefReader, jef_file({10}, recs), c.settings);
        EXPECT_EQ(p.count_stitch_commands(TRIM), c.trims) << c.settings.size();
        // The added trims do not replace the jumps, so both are there in every case.
        EXPECT_EQ(p.count_stitch_commands(JUMP), 2u);
    }
}

TEST(JefReader, ShortHeaders) {
    const Bytes file = jef_file({10}, bytes({0x01, 0x00}));
    EXPECT_THROW(read_bytes(JefReader, slice(file, 0, 3)), FormatError);
    // 27 bytes end inside the palette count at 24, one byte short of a full word.
    EXPECT_THROW(read_bytes(JefReader, slice(file, 0, 27)), FormatError);
    // The palette cut short gives the entries that are there; records outside the file, none.
    const EmbPattern cut = read_bytes(JefReader, slice(file, 0, 118));
    EXPECT_EQ(dump(cut), dump({{0, 0, END}}));
    EXPECT_TRUE(cut.threadlist.empty());
    Bytes huge_count = file;
    put32(huge_count, 24, 0xFFFFFFFF);
    // What the file holds: the palette runs on into the 13s until the data ends.
    EXPECT_EQ(read_bytes(JefReader, huge_count).threadlist.size(), 2u);
}

TEST(JpxReader, ColourEntriesAndRecords) {
    Bytes file(60, 0);
    // A JPX header keeps its count at 32, and its palette starts at 60 with no second table, so
    // two entries put the records at 68.
    put32(file, 32, 2);
    put32(file, 60, 7);
    put32(file, 64, 300);
    put32(file, 0, 68);
    // Differs from JEF in two points: a colour change may carry a move, which becomes a jump of
    // its own when both axes are set, and a jump by (0, 0) stays a jump instead of a trim. From
    // (5, 5) the jump by 5 and 5 leads to (10, 0).
    const Bytes recs = bytes({0x05, 0xFB,              // stitch (5, 5)
                              0x80, 0x01, 0x05, 0x00,  // change; a move on one axis is not applied
                              0x80, 0x01, 0x05, 0x05,  // change, then a jump by (5, -5)
                              0x80, 0x02, 0x00, 0x00,  // always a jump, even by (0, 0)
                              0x80, 0x10});
    file.insert(file.end(), recs.begin(), recs.end());
    const EmbPattern p = read_bytes(JpxReader, file);
    EXPECT_EQ(
        dump(p),
        dump({{5, 5, STITCH}, {5, 5, COLOR_CHANGE}, {5, 5, COLOR_CHANGE}, {10, 0, JUMP}, {10, 0, JUMP}, {10, 0, END}}));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->description, "JPX index 7");
    EXPECT_EQ(p.threadlist[1]->description, "JPX index 300");

    // 35 bytes cut the colour count at 32 short, which is an error; 64 bytes keep one full palette
    // entry, which is enough to read.
    EXPECT_THROW(read_bytes(JpxReader, slice(file, 0, 35)), FormatError);
    EXPECT_EQ(read_bytes(JpxReader, slice(file, 0, 64)).threadlist.size(), 1u);
}

// A three-colour design with trims and a stop, exported as the export does, reads back with the
// same stitches, changes, trims (each written three times) and stop.
TEST(JefFormat, ExportedDesignReadsBack) {
    // Mixes fractional positions, a long move of 400 units and both kinds of break, so that
    // encoding has to round and split steps before the writer can store them.
    EmbPattern design;
    design.add_thread(0xFF0000);
    design.add_thread(0x0B2F84);
    design.add_thread(0xFFFFFF);
    double x = 0;
    for (int i = 0; i < 10; ++i) design.add_stitch_absolute(STITCH, x += 31.5, (i % 2) * 22.25);
    design.add_stitch_absolute(TRIM, x, 0);
    design.add_stitch_absolute(STITCH, x + 400, 300);
    design.add_stitch_absolute(STITCH, x + 380, 310);
    design.add_stitch_absolute(STOP, x + 380, 310);
    design.add_stitch_absolute(STITCH, x + 300, 200);
    design.add_stitch_absolute(COLOR_CHANGE, x + 300, 200);
    for (int i = 0; i < 6; ++i) design.add_stitch_absolute(STITCH, -100 + i * 45.5, -50 - i * 70.0);
    design.add_stitch_absolute(TRIM, 127.5, -400);
    design.add_stitch_absolute(COLOR_CHANGE, 127.5, -400);
    for (int i = 0; i < 4; ++i) design.add_stitch_absolute(STITCH, 200 + i * 10.0, 20 - i * 3.0);
    design.add_stitch_absolute(END, 230, 11);

    const Settings exported{{"trims", true}, {"full_jump", true}, {"date", "20240611123456"}};
    const Bytes file = write_encoded(design, "design.jef", exported);
    std::vector<Record> expected;
    // The expected records come from the encoded design and not from the design itself, since
    // splitting long moves adds records.
    for (const Record& r : as_written(encoded(design, JefWriter, exported))) {
        // The file stores a trim as three jumps by (0, 0), and the reader makes a trim of each,
        // hence 2 * 3 = 6 below.
        for (int i = 0; i < (r.command == TRIM ? 3 : 1); ++i) expected.push_back(r);
    }
    ReadCursor c(std::span<const std::uint8_t>(file), "design.jef");
    // Without these the import would add trims after long jumps and alter the records, and the
    // dumps could not match one to one.
    const Settings as_stored{{"trim_distance", Value()}, {"clipping", false}};
    const auto back = read(c, &as_stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(dump(*back), dump(expected));
    EXPECT_EQ(back->count_stitch_commands(STOP), 1u);
    EXPECT_EQ(back->count_color_changes(), 2u);
    EXPECT_EQ(back->count_stitch_commands(TRIM), 6u);
    // The stop had a palette entry 0 in the file; its slot is gone again, and the three threads
    // line up with the design's.
    ASSERT_EQ(back->threadlist.size(), 3u);
    EXPECT_EQ(back->threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(back->threadlist[1]->color(), 0x0B2F84);
    EXPECT_EQ(back->threadlist[2]->color(), 0xFFFFFF);

    // With the import's settings the stitches are the same.
    ReadCursor again(std::span<const std::uint8_t>(file), "design.jef");
    const auto imported = read(again);
    ASSERT_TRUE(imported);
    EXPECT_EQ(dump(imported->get_match_commands(STITCH)), dump(back->get_match_commands(STITCH)));
}

TEST(JefJpx, DamagedFilesNeverCrash) {
    const Settings exported{{"trims", true}, {"date", "20240611123456"}};
    const Bytes jef = write_encoded(sample_design(), "design.jef", exported);
    tormelay_test::sweep(jef, [](ReadCursor& c) {
        EmbPattern p;
        JefReader.read(c, p, {{"trims", true}});
        // A read that returns, however damaged the data, must leave at least one record, the END
        // at the back. A read that throws does not get this far.
        ASSERT_EQ(p.stitches.back().command, END);
        for (const Record& r : p.stitches) ASSERT_NE(r.command, NO_COMMAND);
    });
    // The same records behind a JPX header.
    Bytes jpx(60, 0);
    // Three palette entries of four bytes from 60 put the records at 72.
    put32(jpx, 32, 3);
    for (std::uint32_t i = 0; i < 3; ++i) put32(jpx, 60 + 4 * i, i);
    put32(jpx, 0, 72);
    // JEF and JPX records share their control bytes, so the same stream serves both readers.
    const Bytes recs = jef_records(jef);
    jpx.insert(jpx.end(), recs.begin(), recs.end());
    tormelay_test::sweep(jpx, [](ReadCursor& c) {
        EmbPattern p;
        JpxReader.read(c, p, {});
        ASSERT_EQ(p.stitches.back().command, END);
    });
}
