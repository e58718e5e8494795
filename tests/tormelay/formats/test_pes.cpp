/*
 * Checks PES embroidery files in both directions. For reading, headers are put together byte by
 * byte in front of a real PEC block, so layouts the writer refuses, such as version 5, are covered
 * too. For writing, a design is saved under different version settings and then either read back
 * and compared or checked at fixed byte positions. The design sections have a small decoder of
 * their own here that does not go through the PES reader. The last tests cover string cutting, too
 * many colours and damaged input. The tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/pec_reader.h"
#include "tormelay/formats/pec_writer.h"
#include "tormelay/formats/pes_reader.h"
#include "tormelay/formats/pes_writer.h"

using namespace tormelay;
using namespace format_test;

namespace {

// Reads a little-endian 32-bit number. The caller must make sure that at + 3 is inside the data,
// as nothing is checked here.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned before the shift. Otherwise it would be promoted to int,
    // and a value of 0x80 or more would be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A PEC block with two colours (chart indices 5 and 2) and a colour change between them.
Bytes pec_block() {
    EmbPattern p;
    p.add_thread(0xED171F);
    p.add_thread(0x0A55A3);
    // The change and the end repeat the position of the stitch before them, so they add no
    // movement, and the block reads back as the stitches (0,0), (10,5) and (20,5).
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 10, 5);
    p.add_stitch_absolute(COLOR_CHANGE, 10, 5);
    p.add_stitch_absolute(STITCH, 20, 5);
    p.add_stitch_absolute(END, 20, 5);
    ByteWriter w;
    pec_writer::write_pec(p, w);
    return w.bytes();
}

// Appends one length byte and then the text without a terminator. The length has to fit that byte,
// so text must be at most 255 bytes long.
void put_string(Bytes& out, const std::string& text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
// Appends the low byte first: 0x0102 becomes 02 01.
void put16(Bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// One header layout: how many zero bytes lie before each variable part, and what the reader must
// report for it. An unset hoop_gap means that the layout has no hoop name at all, not a gap of
// zero bytes.
struct HeaderShape {
    const char* magic;
    // The "version" metadata expected after reading; it is not written to the file as such.
    Value version;
    std::optional<std::size_t> hoop_gap;  // versions 9 and 10
    std::size_t image_gap;
    // The metadata key under which the reader files the image name: "image" for the 5.x shapes,
    // "image_file" from version 6 on.
    const char* image_key;
    std::size_t tail_gap;
};

// A file of the given header shape: the five strings, hoop and image names, the counts and
// one thread record (unless a count is not 0), then the PEC block.
Bytes crafted(const HeaderShape& h, int fills = 0) {
    // Copies exactly eight characters, so the magic must be that long; its terminator stays out.
    Bytes out(h.magic, h.magic + 8);
    // Bytes 8 to 11 hold the PEC offset. They stay zero until the header's length is known.
    out.resize(12, 0);
    // Four more bytes that come before the strings.
    out.resize(16, 0);
    for (const char* s : {"Owl", "Birds", "Ann", "night", "first try"}) put_string(out, s);
    if (h.hoop_gap) {
        out.resize(out.size() + *h.hoop_gap, 0);
        put_string(out, "Hoop A");
    }
    out.resize(out.size() + h.image_gap, 0);
    put_string(out, "owl.png");
    out.resize(out.size() + h.tail_gap, 0);
    // With fills not 0 the header stops after the three counts, and the PEC block follows at once
    // with no thread count or record in between.
    put16(out, fills);
    put16(out, 0);
    put16(out, 0);
    if (fills == 0) {
        put16(out, 1);
        put_string(out, "1234");
        // The first three bytes are red, green and blue; HeaderVersions expects them back as
        // 0xFF123456.
        for (int b : {0x12, 0x34, 0x56, 0x00, 10, 0, 0, 0}) out.push_back(static_cast<std::uint8_t>(b));
        put_string(out, "Moss");
        put_string(out, "Acme");
        put_string(out, "Acme 40");
    }
    // The PEC block starts where the header ends, so the offset can only be filled in now. For the
    // version 6 shape it is 12 + 4 + 30 + 36 + 8 + 24 + 6 + 2 + 31 = 153, stored as 99 00 00 00.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    const Bytes pec = pec_block();
    out.insert(out.end(), pec.begin(), pec.end());
    return out;
}

// Puts the same contents into each header shape, so a gap miscounted for one version shows up as
// wrong strings or threads under that version's trace.
TEST(PesRead, HeaderVersions) {
    const HeaderShape shapes[] = {
        {"#PES0050", Value(5), std::nullopt, 24, "image", 24},
        {"#PES0055", Value(5.5), std::nullopt, 24, "image", 24},
        {"#PES0056", Value(5.6), std::nullopt, 24, "image", 24},
        {"#PES0060", Value(6), std::nullopt, 36, "image_file", 24},
        {"#PES0070", Value(7), std::nullopt, 36, "image_file", 24},
        {"#PES0080", Value(8), std::nullopt, 38, "image_file", 26},
        {"#PES0090", Value(9), 14, 30, "image_file", 34},
        {"#PES0100", Value(10), 14, 38, "image_file", 34},
    };
    for (const HeaderShape& h : shapes) {
        SCOPED_TRACE(h.magic);
        const EmbPattern p = read_bytes(PesReader, crafted(h));
        EXPECT_EQ(p.get_metadata("version"), h.version);
        EXPECT_EQ(p.get_metadata("name"), Value("Owl"));
        EXPECT_EQ(p.get_metadata("category"), Value("Birds"));
        EXPECT_EQ(p.get_metadata("author"), Value("Ann"));
        EXPECT_EQ(p.get_metadata("keywords"), Value("night"));
        EXPECT_EQ(p.get_metadata("comments"), Value("first try"));
        EXPECT_EQ(p.get_metadata(h.image_key), Value("owl.png"));
        // Shapes without a hoop name must give an empty value, not an empty string read from some
        // other field.
        EXPECT_EQ(p.get_metadata("hoop_name"), h.hoop_gap ? Value("Hoop A") : Value());
        // One header thread for two PEC colours: the first index takes it, the second its chart entry.
        ASSERT_EQ(p.threadlist.size(), 2u);
        const EmbThread& t = *p.threadlist[0];
        EXPECT_EQ(t.color(), 0xFF123456);
        EXPECT_EQ(t.hex_color(), "#123456");
        // A thread given the colour without its 0xFF top byte must still compare equal to the one
        // that was read.
        EmbThread same_rgb = t;
        same_rgb.set_color(0x123456);
        EXPECT_EQ(t, same_rgb);
        EXPECT_EQ(t.catalog_number, "1234");
        EXPECT_EQ(t.description, "Moss");
        EXPECT_EQ(t.brand, "Acme");
        EXPECT_EQ(t.chart, "Acme 40");
        EXPECT_EQ(p.threadlist[1]->description, "Blue");
        EXPECT_EQ(dump(only_stitches(p.stitches)), dump({{0, 0, STITCH}, {10, 5, STITCH}, {20, 5, STITCH}}));
    }
}

// A fill count of 2 makes the reader stop before the threads, yet the image name ahead of the
// counts is kept. Both threads then come from the PEC colour chart, so the first one is "Red"
// instead of the "Moss" of a header record.
TEST(PesRead, NonZeroFillCountEndsTheHeaderWithoutThreads) {
    const EmbPattern p = read_bytes(PesReader, crafted({"#PES0060", Value(6), std::nullopt, 36, "image_file", 24}, 2));
    EXPECT_EQ(p.get_metadata("image_file"), Value("owl.png"));
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[1]->description, "Blue");
}

// For these magics the reader has to go straight to the PEC offset. The unknown magic is read the
// same way, but reports no version.
TEST(PesRead, OlderAndUnknownMagicsReadOnlyThePecBlock) {
    struct Case {
        const char* magic;
        Value version;
    };
    for (const Case& c : {Case{"#PES0001", Value(1)}, Case{"#PES0020", Value(2)}, Case{"#PES0022", Value(2.2)},
                          Case{"#PES0030", Value(3)}, Case{"#PESXXXX", Value()}}) {
        Bytes file(c.magic, c.magic + 8);
        // The PEC offset, 30, low byte first. Magic and offset take 12 bytes, which leaves 18
        // filler bytes before the PEC block.
        file.insert(file.end(), {30, 0, 0, 0});
        // Taken for a string length, 0xEE would ask for 238 bytes, so a header parsed by mistake
        // would not go unnoticed.
        file.resize(30, 0xEE);  // header bytes that must not be read
        const Bytes pec = pec_block();
        file.insert(file.end(), pec.begin(), pec.end());
        const EmbPattern p = read_bytes(PesReader, file);
        EXPECT_EQ(p.get_metadata("version"), c.version) << c.magic;
        EXPECT_FALSE(p.extras.contains("name"));
        ASSERT_EQ(p.threadlist.size(), 2u);
        EXPECT_EQ(p.threadlist[0]->description, "Red");
    }
}

// The PES reader also accepts a file that is PEC from its first byte. It must give the same
// pattern as the PEC reader and set no version, since there is no PES header to take one from.
TEST(PesRead, BarePecFile) {
    const Bytes file = write_encoded(sample_design(), "design.pec");
    const EmbPattern as_pes = read_bytes(PesReader, file);
    EXPECT_EQ(dump(as_pes), dump(read_bytes(PecReader, file)));
    EXPECT_EQ(as_pes.count_stitch_commands(STOP), 1u);
    EXPECT_FALSE(as_pes.extras.contains("version"));
}

TEST(PesRead, CountsAndOffsetsAreBoundedByTheFile) {
    // A thread count of 65535 with no records behind it, and a PEC offset beyond the end.
    Bytes many(crafted({"#PES0060", Value(6), std::nullopt, 36, "image_file", 24}));
    // Magic and offset, 4 skipped bytes, the five strings, 36, the image name, 24, three counts.
    const std::size_t at = 12 + 4 + 30 + 36 + 8 + 24 + 6;
    // Guards the sum above: crafted() wrote a thread count of 1 here, so a changed layout fails at
    // this line and not in a misleading way later.
    ASSERT_EQ(many[at], 1);
    many[at] = 0xFF;
    many[at + 1] = 0xFF;
    // Keeps the count and the 18 bytes after it, which is the first record up to and including
    // "Moss". The stored PEC offset, 153, now also lies past the 140 bytes that are left.
    many.resize(at + 20);
    EXPECT_THROW(read_bytes(PesReader, many), FormatError);

    Bytes far = crafted({"#PES0040", Value(4), std::nullopt, 0, "image", 0});
    // Byte 11 is the top byte of the offset, so the offset becomes at least 0x7F000000, far past
    // the end but still positive as a signed 32-bit number.
    far[11] = 0x7F;
    try {
        read_bytes(PesReader, far);
        ADD_FAILURE() << "read";
    } catch (const FormatError& e) {
        // The message names the offset once, with its value.
        const std::string text = e.what();
        // Searching backwards from position 0 can match only there, so this tests that the message
        // starts with the text.
        EXPECT_EQ(text.rfind("file is damaged: PEC offset (", 0), 0u) << text;
        EXPECT_NE(text.find(") lies outside the file"), std::string::npos) << text;
    }
}

// The sample design with its threads replaced by two that have all their text fields set, plus the
// five header strings. Tests that compare threads or metadata after a round trip rely on these
// being filled in.
EmbPattern two_thread_design() {
    EmbPattern p = sample_design();
    p.threadlist.clear();
    EmbThread first(0xC01020);
    first.catalog_number = "800";
    first.description = "Rose Red";
    first.brand = "Acme";
    first.chart = "Acme Poly";
    EmbThread second(0x2040A0);
    second.catalog_number = "405";
    // Two accented letters of two bytes each in UTF-8. The first escape ends at the t, which is
    // not a hex digit, so the literal needs no splitting.
    second.description = "Sea \xC3\xA9t\xC3\xA9";
    second.brand = "Acme";
    second.chart = "Acme Poly";
    p.add_thread(first);
    p.add_thread(second);
    p.metadata("name", "Rose");
    p.metadata("category", "Flowers");
    p.metadata("author", "Ann");
    p.metadata("keywords", "rose, red");
    p.metadata("comments", "for the shop");
    return p;
}

// Writes one design in both versions, full and truncated. The stitches must come back alike from
// all four, while header threads and metadata survive only in version 6.
TEST(PesFile, VersionsRoundTrip) {
    struct Case {
        Value version;
        const char* magic;
        bool keeps_threads;
        bool keeps_metadata;
    };
    const EmbPattern design = two_thread_design();
    // The expected stitches come from the design as encoded for this writer, not from the raw
    // design, and one list serves all four cases.
    const std::vector<Record> expected = only_stitches(as_written(encoded(design, PesWriter)));
    for (const Case& c : {Case{Value("1"), "#PES0001", false, false}, Case{Value(6), "#PES0060", true, true},
                          Case{Value("1t"), "#PES0001", false, false}, Case{Value("6t"), "#PES0060", true, true}}) {
        // The magic is the same for a full and a truncated file, so the setting is added to tell
        // the cases apart.
        SCOPED_TRACE(c.magic + std::string(c.version.is_string() ? c.version.as_string() : "6"));
        const Bytes file = write_encoded(design, "rose.pes", {{"version", c.version}});
        ASSERT_EQ(text_at(file, 0, 8), c.magic);
        const EmbPattern back = read_bytes(PesReader, file);
        EXPECT_EQ(dump(only_stitches(back.stitches)), dump(expected));
        EXPECT_EQ(back.count_stitch_commands(STOP), 1u);
        EXPECT_EQ(back.count_stitch_commands(COLOR_CHANGE), 1u);
        ASSERT_EQ(back.threadlist.size(), 2u);
        if (c.keeps_threads) {
            for (std::size_t i = 0; i < 2; ++i) {
                const EmbThread& got = *back.threadlist[i];
                const EmbThread& sent = *design.threadlist[i];
                EXPECT_EQ(got, sent) << i;
                EXPECT_EQ(got.catalog_number, sent.catalog_number);
                EXPECT_EQ(got.description, sent.description);
                EXPECT_EQ(got.brand, sent.brand);
                EXPECT_EQ(got.chart, sent.chart);
            }
        } else {
            // Version 1 keeps no thread records, so the threads are the PEC chart's entries and
            // carry the chart's brand.
            EXPECT_EQ(back.threadlist[0]->brand, "Brother");
        }
        for (const char* key : {"name", "category", "author", "keywords", "comments"}) {
            EXPECT_EQ(back.get_metadata(key), c.keeps_metadata ? design.get_metadata(key) : Value()) << key;
        }
        // "Name" with a capital is a separate key. It is expected even in version 1, where the
        // lower-case "name" comes back empty.
        EXPECT_EQ(back.get_metadata("Name"), Value("Rose"));
    }
}

// Shows how the settings combine. No setting means version 1 in full, "version" wins over "pes
// version", and a "t" suffix wins over truncated = false. An unsupported number, an unknown word
// and an empty value are all refused.
TEST(PesFile, VersionSettings) {
    struct Case {
        Settings settings;
        const char* magic;         // nullptr: the write fails and leaves nothing
        std::uint32_t pec_offset;  // 0: the full layout (an offset past its design sections)
    };
    const Case cases[] = {
        {{}, "#PES0001", 0},
        {{{"pes version", Value(6)}}, "#PES0060", 0},
        {{{"version", Value("6t")}, {"truncated", Value(false)}}, "#PES0060", 0},
        {{{"version", Value(6)}, {"pes version", Value(1)}}, "#PES0060", 0},
        {{{"version", Value(1.0)}, {"truncated", Value(true)}}, "#PES0001", 22},
        {{{"version", Value("1t")}}, "#PES0001", 22},
        {{{"version", Value(5)}}, nullptr, 0},
        {{{"version", Value("2t")}}, nullptr, 0},
        {{{"version", Value("six")}}, nullptr, 0},
        {{{"version", Value()}}, nullptr, 0},
    };
    const EmbPattern design = two_thread_design();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic ? c.magic : "error");
        // Each case writes its own copy, so nothing a write does to its pattern can reach the next
        // case.
        EmbPattern p = design;
        ByteWriter w;
        if (c.magic == nullptr) {
            // Refused before the pattern is made as when it is written, naming the versions.
            EXPECT_THROW(PesWriter.check_settings(c.settings), SettingError);
            try {
                PesWriter.write(p, w, c.settings);
                ADD_FAILURE() << "written";
            } catch (const SettingError& e) {
                EXPECT_EQ(std::string_view(e.what()).rfind("PES files are written in version 1, 6, 1t or 6t", 0), 0u)
                    << e.what();
            }
            // The settings must be judged before the first byte goes out; otherwise a refused
            // write would leave a partial file.
            EXPECT_TRUE(w.bytes().empty());
            continue;
        }
        EXPECT_NO_THROW(PesWriter.check_settings(c.settings));
        PesWriter.write(p, w, c.settings);
        EXPECT_EQ(text_at(w.bytes(), 0, 8), c.magic);
        if (c.pec_offset != 0) {
            EXPECT_EQ(u32_at(w.bytes(), 8), c.pec_offset);
        }
        // Truncated version 6 holds no design sections: its offset lies right after the header.
        const bool truncated_six = c.settings.contains("version") && c.settings.get("version") == Value("6t");
        const std::uint32_t offset = u32_at(w.bytes(), 8);
        // Whatever the layout, following the offset must lead to the start of the PEC block.
        EXPECT_EQ(text_at(w.bytes(), offset, 3), "LA:");
        EXPECT_EQ(w.view().find("CEmbOne") != std::string_view::npos, !truncated_six && c.pec_offset == 0);
    }
}

// Checks fixed byte positions in a full version 6 file with one thread and two stitches, a design
// small enough to work out each value by hand.
TEST(PesFile, Version6Layout) {
    EmbPattern p;
    p.add_thread(0x102030);
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 100, 40);
    p.add_stitch_absolute(END, 100, 40);
    ByteWriter w;
    PesWriter.write(p, w, {{"version", Value(6)}});
    const Bytes& b = w.bytes();
    EXPECT_EQ(slice(b, 12, 4), bytes({1, 0, '0', '2'}));
    EXPECT_EQ(slice(b, 16, 5), bytes({0, 0, 0, 0, 0}));  // five absent strings
    EXPECT_EQ(slice(b, 21 + 20, 2), bytes({7, 0}));
    // The end of the file: the addendum's colour bytes, blanks, 144 zeros, the colour, then 0.
    const std::size_t tail = b.size() - (128 + 144 + 3 + 2);
    EXPECT_EQ(b[tail], 0);  // no colour change
    EXPECT_EQ(text_at(b, tail + 2, 126), std::string(126, ' '));
    // The thread 0x102030 is stored in the order blue, green, red.
    EXPECT_EQ(slice(b, b.size() - 5, 5), bytes({0x30, 0x20, 0x10, 0, 0}));
    // The design sections: one segment of stitches in colour code 0, x from 0 and y up to 0.
    const std::size_t seg = w.view().find("CSewSeg") + 7;
    // Seven 16-bit numbers: flag 0, colour 0, 2 points, then (0,-40) and (100,0). The bottom edge,
    // 40, is taken from each y, so the stitch at y = 0 is stored as -40, which is 0xFFD8.
    EXPECT_EQ(slice(b, seg, 14), bytes({0, 0, 0, 0, 2, 0, 0, 0, 0xD8, 0xFF, 100, 0, 0, 0}));
    // The log holds 1 entry, segment 0 with colour 0; the last two bytes are the first of the
    // closing zeros.
    EXPECT_EQ(slice(b, seg + 14, 8), bytes({1, 0, 0, 0, 0, 0, 0, 0}));  // one colour-log entry
}

TEST(PesFile, TruncatedLayouts) {
    EmbPattern p;
    p.add_thread(0x102030);
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 100, 40);
    p.add_stitch_absolute(END, 100, 40);
    {
        EmbPattern copy = p;
        ByteWriter w;
        PesWriter.write(copy, w, {{"version", Value("1t")}});
        // The offset is 0x16 = 22: 8 bytes of magic, 4 of offset and the 10 zero bytes after it.
        EXPECT_EQ(slice(w.bytes(), 8, 14), bytes({0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(text_at(w.bytes(), 22, 3), "LA:");
        // Nothing follows the PEC block's two icons.
        const std::size_t length = w.bytes()[22 + 514] | w.bytes()[22 + 515] << 8 | w.bytes()[22 + 516] << 16;
        EXPECT_EQ(w.bytes().size(), 22 + 512 + length + 2 * 228);
    }
    {
        EmbPattern copy = p;
        ByteWriter w;
        PesWriter.write(copy, w, {{"version", Value("6t")}});
        const Bytes& b = w.bytes();
        // The header ends with the thread record and 0 block objects, then nine zero bytes.
        const std::size_t threads_end = w.view().find("#PES0060") + 8 + 4 + 4 + 5 + 36 + 1 + 24 + 6 + 2 + 12;
        EXPECT_EQ(slice(b, threads_end, 11), Bytes(11, 0));
        EXPECT_EQ(u32_at(b, 8), threads_end + 11);
        EXPECT_EQ(b[b.size() - 130], 0xFF);
        EXPECT_EQ(text_at(b, b.size() - 129, 127), std::string(127, ' '));
        EXPECT_EQ(slice(b, b.size() - 2, 2), bytes({0, 0}));
    }
}

TEST(PesSegments, ColourCodes) {
    // Reduces the segments to their flag and colour code. The colour code is an index into the
    // thread list.
    auto codes = [](const EmbPattern& p) {
        std::vector<std::pair<int, int>> out;  // (flag, colour)
        for (const auto& s : pes_writer::get_as_segments_blocks(p, p.threadlist)) out.emplace_back(s.flag, s.color);
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    {
        // Equal colours: both blocks take the later thread.
        EmbPattern p;
        p.add_thread(0x445566);
        p.add_thread(0x445566);
        p.add_stitch_absolute(STITCH, 0, 0);
        p.add_stitch_absolute(COLOR_CHANGE, 0, 0);
        p.add_stitch_absolute(STITCH, 5, 5);
        EXPECT_EQ(codes(p), (V{{0, 1}, {0, 1}}));
    }
    {
        // Two changes in a row advance one thread; a jump runs from the last stitch.
        EmbPattern p;
        p.add_thread(0xFF0000);
        p.add_thread(0x00FF00);
        p.add_thread(0x0000FF);
        p.add_stitch_absolute(STITCH, 3, 4);
        p.add_stitch_absolute(COLOR_CHANGE, 3, 4);
        p.add_stitch_absolute(COLOR_CHANGE, 3, 4);
        p.add_stitch_absolute(JUMP, 50, 50);
        p.add_stitch_absolute(JUMP, 90, 50);
        p.add_stitch_absolute(STITCH, 90, 50);
        p.add_stitch_absolute(TRIM, 90, 50);
        // The two jumps give a single segment with flag 1, already in the new colour. The trim
        // gives none, and thread 2 is never reached.
        EXPECT_EQ(codes(p), (V{{0, 0}, {1, 1}, {0, 1}}));
        const auto segments = pes_writer::get_as_segments_blocks(p, p.threadlist);
        // The jump segment starts at the last stitch, (3,4), and records only where the final jump
        // lands, not the stop at (50,50).
        EXPECT_EQ(segments[1].from, (std::pair<double, double>{3, 4}));
        ASSERT_EQ(segments[1].records.size(), 1u);
        EXPECT_EQ(segments[1].records[0].x, 90);
    }
}

namespace {

// The design sections of a PES file decoded from their layout alone: the "CEmbOne" section's
// fixed fields, then "CSewSeg" with its segments (flag, colour code, point count, 16-bit points,
// 0x8003 between segments), the colour log, and the two closing zeros.
struct DesignSection {
    struct Segment {
        int flag;
        int color;
        std::vector<std::pair<int, int>> points;
    };
    std::vector<Segment> segments;
    // Pairs of segment index and colour code.
    std::vector<std::pair<int, int>> color_log;
    std::size_t end = 0;  // where the sections end
};

// Walks the sections with one position, at, that the helpers below move forward, so the reads must
// stay in file order. It returns a value, so the fatal ASSERT macros cannot be used; a read past
// the end or a missing section throws instead, and wrong fixed fields are reported by EXPECT while
// decoding goes on.
DesignSection decode_design_section(const Bytes& file) {
    std::size_t at = 0;
    auto u16 = [&]() {
        if (at + 2 > file.size()) throw std::out_of_range("design section runs past the file");
        const int v = file[at] | file[at + 1] << 8;
        at += 2;
        return v;
    };
    // Points can be negative: 0xFFD8 is read as 65496 and turned into -40.
    auto s16 = [&]() { return static_cast<int>(static_cast<std::int16_t>(u16())); };
    auto name = [&](const std::string& expected) {
        EXPECT_EQ(u16(), static_cast<int>(expected.size()));
        EXPECT_EQ(text_at(file, at, expected.size()), expected);
        at += expected.size();
    };
    // The name's 16-bit length followed by the name. The literal is split because the C after \x00
    // would otherwise be taken as a hex digit, and the length of 9 is given because a zero byte
    // would end a plain C string.
    const std::string start(
        "\x07\x00"
        "CEmbOne",
        9);
    at = std::string(file.begin(), file.end()).find(start);
    if (at == std::string::npos) throw std::runtime_error("no CEmbOne section");
    name("CEmbOne");
    at += 16 + 24 + 6 + 4 + 8;  // zeros, transform, 1 0 0, width and height, zeros
    const int segment_count = u16();
    EXPECT_EQ(u16(), 0xFFFF);
    EXPECT_EQ(u16(), 0);
    name("CSewSeg");
    DesignSection d;
    for (int i = 0; i < segment_count; ++i) {
        // The marker stands between segments only, so there is none before the first or after the
        // last.
        if (i > 0) {
            EXPECT_EQ(u16(), 0x8003) << "before segment " << i;
        }
        DesignSection::Segment seg;
        seg.flag = u16();
        seg.color = u16();
        const int points = u16();
        for (int k = 0; k < points; ++k) {
            // Read on its own line because the order in which call arguments are evaluated is not
            // fixed; two reads in one call could swap x and y. The colour log below does the same.
            const int x = s16();
            seg.points.emplace_back(x, s16());
        }
        d.segments.push_back(std::move(seg));
    }
    const int log_entries = u16();
    for (int i = 0; i < log_entries; ++i) {
        const int segment = u16();
        d.color_log.emplace_back(segment, u16());
    }
    EXPECT_EQ(u16(), 0);
    EXPECT_EQ(u16(), 0);
    d.end = at;
    return d;
}

}  // namespace

TEST(PesSegments, RunsLongerThanASegmentCountsGoOnInFurtherSegments) {
    // One colour, a jump, a run of 70,000 stitches (more than 16 bits count), a jump, 5 more.
    EmbPattern p;
    p.add_thread(0xED171F);
    p.add_stitch_absolute(JUMP, 5, -7);
    std::vector<std::pair<int, int>> run;
    for (int i = 0; i < 70'000; ++i) {
        // The points stay within 16 bits, and neighbours always differ, so a lost or swapped
        // stitch shows. For example, i = 1000 gives x = 3 and y = -1 - 1 = -2.
        run.emplace_back(i % 997, -(i / 997) - (i % 3));
        p.add_stitch_absolute(STITCH, run.back().first, run.back().second);
    }
    p.add_stitch_absolute(JUMP, 40, 40);
    for (int i = 0; i < 5; ++i) p.add_stitch_absolute(STITCH, 40 + i, 40);
    p.add_stitch_absolute(END, 44, 40);
    const auto b = p.bounds();  // points are stored from the left and bottom edges

    for (const double version : {1.0, 6.0}) {
        const Bytes file = write_raw(PesWriter, p, {{"version", version}});
        const DesignSection d = decode_design_section(file);
        if (version == 1.0) {
            EXPECT_EQ(d.end, u32_at(file, 8)) << "the PEC block follows the sections";
        }

        // Every stitch of the long run, in order, in stitch segments of one colour.
        std::vector<std::pair<int, int>> stitched;
        std::size_t stitch_segments = 0;
        for (const auto& seg : d.segments) {
            EXPECT_LE(seg.points.size(), 0xFFFFu);
            // Segments with a flag other than 0 are the jumps and are not part of the comparison.
            if (seg.flag != 0) continue;
            ++stitch_segments;
            EXPECT_EQ(seg.color, d.segments.front().color);
            // Undoes the shift to the edges. Here the left edge is 0 and the bottom edge 40, so
            // the stitch (3,-2) is stored as (3,-42).
            for (const auto& [x, y] : seg.points)
                stitched.emplace_back(x + static_cast<int>(b[0]), y + static_cast<int>(b[3]));
        }
        EXPECT_EQ(stitch_segments, 3u);  // 65,535 + 4,465 stitches, then the 5 after the jump
        run.insert(run.end(), {{40, 40}, {41, 40}, {42, 40}, {43, 40}, {44, 40}});
        EXPECT_EQ(stitched, run) << "version " << version;
        // Takes the five extra stitches off again, so that the next version starts from the same
        // list.
        run.resize(70'000);
        // One colour, so the colour log has one entry, at the first segment.
        EXPECT_EQ(d.color_log, (std::vector<std::pair<int, int>>{{0, d.segments.front().color}}));
    }
}

// The length byte allows at most 255 bytes, and the cut must not split a character. An absent and
// an empty string are both written as a single 0 and both read back as no value.
TEST(PesStrings, LengthIsInBytesAndCutAtACharacter) {
    struct Case {
        std::optional<std::string> text;
        std::size_t written;
    };
    std::string accented(254, 'a');
    // Brings the text to 256 bytes. Cutting at 255 would keep half of the accented letter, so the
    // whole letter goes and 254 bytes are written.
    accented += "\xC3\xA9";
    for (const Case& c : {Case{std::string(300, 'x'), 255}, Case{"\xC3\x84\xC3\x9F", 4}, Case{accented, 254},
                          Case{std::nullopt, 0}, Case{"", 0}}) {
        ByteWriter w;
        pes_writer::write_pes_string_8(w, c.text);
        ASSERT_EQ(w.bytes().size(), 1 + c.written);
        EXPECT_EQ(w.bytes()[0], c.written);
        ReadCursor r(w.bytes());
        const auto back = pes_reader::read_pes_string(r);
        if (c.written == 0) {
            EXPECT_FALSE(back.has_value());
        } else {
            EXPECT_EQ(*back, c.text->substr(0, c.written));
        }
    }
    // The length is right but the text is not UTF-8, since 0xC3 needs a continuation byte after it
    // and 0x28 is not one. The reader must give no value here.
    Bytes broken{2, 0xC3, 0x28};
    ReadCursor r(broken);
    EXPECT_FALSE(pes_reader::read_pes_string(r).has_value());
}

TEST(PesFile, TooManyColours) {
    EmbPattern p;
    for (int i = 0; i < 257; ++i) {
        // Nearly grey colours, with one added to odd entries so that neighbours differ: i = 3
        // gives 0x030304, and i = 256 wraps round to 0x010100.
        p.add_thread(static_cast<std::int64_t>(i) * 0x010101 % 0x1000000 + (i & 1));
        p.add_stitch_absolute(STITCH, i, 0);
        // No change after the last stitch, which makes 257 colour blocks with 256 changes between
        // them.
        if (i < 256) p.add_stitch_absolute(COLOR_CHANGE, i, 0);
    }
    for (const char* version : {"1", "6", "1t", "6t"}) {
        EmbPattern copy = p;
        try {
            write_encoded(copy, "many.pes", {{"version", Value(version)}});
            FAIL() << version;
        } catch (const TooManyColorChangesError& e) {
            EXPECT_NE(std::string(e.what()).find("256"), std::string::npos);
        }
    }
}

TEST(PesFile, DamagedFilesFailCleanly) {
    // Full version 6 is used because it holds header strings, thread records, design sections and
    // a PEC block in one file.
    const Bytes file = write_encoded(two_thread_design(), "rose.pes", {{"version", Value(6)}});
    tormelay_test::SweepOptions options;
    options.prefix_stride = 13;
    options.flip_stride = 3;
    tormelay_test::sweep(
        file,
        [](ReadCursor& c) {
            // A new pattern for each call, so nothing from one damaged read is carried into the
            // next.
            EmbPattern p;
            PesReader.read(c, p, {});
        },
        options);
}

}  // namespace
