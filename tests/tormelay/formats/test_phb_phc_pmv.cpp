#include <gtest/gtest.h>

#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/emb_thread_pec.h"
#include "tormelay/formats/pec_reader.h"
#include "tormelay/formats/pec_writer.h"
#include "tormelay/formats/phb_reader.h"
#include "tormelay/formats/phc_reader.h"
#include "tormelay/formats/pmv_reader.h"
#include "tormelay/formats/pmv_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

const Bytes kColours{5, 70, 0};  // 70 is taken modulo 65; 0 names no chart thread

// A PEC stitch stream of three colours with a trim, as the PEC writer encodes it.
Bytes pec_stream() {
    EmbPattern p;
    for (int i = 0; i < 5; ++i) p.add_stitch_relative(STITCH, 20, i % 2 ? -15 : 30);
    p.add_stitch_relative(COLOR_CHANGE);
    p.add_stitch_relative(JUMP, 400, 0);
    p.add_stitch_relative(TRIM);
    for (int i = 0; i < 3; ++i) p.add_stitch_relative(STITCH, -7, 9);
    p.add_stitch_relative(COLOR_CHANGE);
    p.add_stitch_relative(STITCH, 3, 3);
    p.add_stitch_relative(END);
    ByteWriter out;
    pec_writer::pec_encode(p, out);
    return out.bytes();
}

// What the PEC decoder makes of the stream with these colours, after the Brother readers' stop
// interpolation.
std::string decoded(const Bytes& stream) {
    EmbPattern p;
    ThreadList values;
    pec_reader::process_pec_colors(kColours, p, values);
    ReadCursor c(stream);
    pec_reader::read_pec_stitches(c, p);
    p.interpolate_duplicate_color_as_stop();
    return dump(p);
}

Bytes phb_file() {
    Bytes f(115, 0);
    put_16(f, 113, static_cast<std::uint32_t>(kColours.size()));
    f.insert(f.end(), kColours.begin(), kColours.end());
    put_32(f, 84, 200 - 82);  // A = 200
    put_32(f, 200, 10);       // B = A + 10 + 2 = 212
    put_32(f, 212, 20);       // C = 232
    f.resize(232 + 14 + 1);
    f[232 + 14] = 3;  // stream at C + 36 + 3
    f.resize(271);
    const Bytes s = pec_stream();
    f.insert(f.end(), s.begin(), s.end());
    return f;
}

Bytes phc_file() {
    Bytes f(79, 0);
    f[43] = 7;
    put_16(f, 48, 193);  // P = 200
    f[74] = 2;           // icon height
    f[76] = 3;           // icon stride
    put_16(f, 77, static_cast<std::uint32_t>(kColours.size()));
    f.insert(f.end(), kColours.begin(), kColours.end());
    for (std::size_t icon = 0; icon < kColours.size(); ++icon)
        f.insert(f.end(), 6, static_cast<std::uint8_t>(icon + 1));
    put_16(f, 200, 5);  // Q = 207
    put_32(f, 207, 6);  // R = 227
    f.resize(228);
    f[227] = 2;  // stream at R + 30 + 2
    f.resize(259);
    const Bytes s = pec_stream();
    f.insert(f.end(), s.begin(), s.end());
    return f;
}

// The repeated colour became a stop and left the thread list.
void expect_pec_threads(const EmbPattern& p) {
    const ThreadList chart = EmbThreadPec::get_thread_set();
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->color(), chart[5]->color());
    EXPECT_EQ(p.threadlist[1]->color(), 0);
}

std::uint32_t u16_at(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

EmbPattern line(std::initializer_list<std::pair<double, double>> points) {
    EmbPattern p;
    for (const auto& [x, y] : points) p.add_stitch_absolute(STITCH, x, y);
    return p;
}

}  // namespace

TEST(PhbPhcReaders, FollowTheOffsetsToThePecStream) {
    const std::string expected = decoded(pec_stream());
    ASSERT_NE(expected.find("STOP"), std::string::npos) << "the sample's repeated colour makes a stop";

    const EmbPattern phb = read_bytes(PhbReader, phb_file());
    EXPECT_EQ(dump(phb), expected);
    expect_pec_threads(phb);

    const EmbPattern phc = read_bytes(PhcReader, phc_file());
    EXPECT_EQ(dump(phc), expected);
    expect_pec_threads(phc);
    // One icon per colour: icon 0 is the whole design, icon i shows thread i - 1.
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        const Value icon = phc.get_metadata("pec_graphic_" + std::to_string(i));
        ASSERT_TRUE(icon.is_graphic()) << i;
        EXPECT_EQ(icon.as_graphic().graphic, Bytes(6, static_cast<std::uint8_t>(i + 1)));
        EXPECT_EQ(icon.as_graphic().stride, 3);
        if (i == 0) {
            EXPECT_EQ(icon.as_graphic().thread, nullptr);
        } else {
            ASSERT_NE(icon.as_graphic().thread, nullptr);
            EXPECT_EQ(icon.as_graphic().thread->color(), EmbThreadPec::get_thread_set()[5]->color());
        }
    }
    EXPECT_FALSE(phc.get_metadata("pec_graphic_3").is_graphic());
}

TEST(PhbPhcReaders, BrokenChainsAreErrors) {
    // A PHC cut inside its colour list keeps the colours read and nothing else.
    Bytes cut = phc_file();
    cut.resize(80);
    const EmbPattern partial = read_bytes(PhcReader, cut);
    EXPECT_EQ(partial.threadlist.size(), 1u);
    EXPECT_TRUE(partial.stitches.empty());

    Bytes phb = phb_file();
    put_32(phb, 200, 0xFFFFFFF0u);  // B far beyond the file
    EXPECT_THROW(read_bytes(PhbReader, phb), FormatError);
    Bytes phc = phc_file();
    put_32(phc, 207, 0x7FFFFFFFu);  // R beyond the file
    EXPECT_THROW(read_bytes(PhcReader, phc), FormatError);

    for (const auto& [reader, file] : {std::pair{&PhbReader, phb_file()}, std::pair{&PhcReader, phc_file()}}) {
        tormelay_test::sweep(file, [reader](ReadCursor& c) {
            EmbPattern p;
            reader->read(c, p, {});
        });
    }
}

TEST(PmvWriter, FileLayoutAndPointCoding) {
    EmbPattern many;
    for (int i = 0; i < 150; ++i) many.add_stitch_absolute(STITCH, i * 5.0, i % 2 ? 10.0 : 0.0);
    const Bytes file = write_raw(PmvWriter, many);
    EXPECT_EQ(text_at(file, 0, 8), "#PMV0001");
    EXPECT_EQ(text_at(file, 8, 36), std::string(36, '.'));
    for (std::size_t i = 44; i < 100; ++i) EXPECT_EQ(file[i], (i == 44 || i == 57 || i == 79 || i == 97) ? 1 : 0) << i;
    EXPECT_EQ(u16_at(file, 100), 100u);
    EXPECT_EQ(u16_at(file, 102), 200u);
    // Trailer: an empty block, the fixed bytes, the tables and the closing 18.
    const std::size_t t = 104 + 200;
    EXPECT_EQ(slice(file, t, 4), bytes({0, 0, 0, 1}));
    EXPECT_EQ(slice(file, t + 4, 16), bytes({0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(slice(file, t + 20, 4), bytes({0, 1, 0, 0}));
    EXPECT_EQ(slice(file, t + 24, 2), bytes({17, 18}));
    EXPECT_EQ(u16_at(file, t + 26 + 4 * 17), 500u);
    EXPECT_EQ(u16_at(file, t + 26 + 4 * 17 + 2), 2000u);
    EXPECT_EQ(file.size(), t + 24 + 74 + 2 + 60 + 2 + 16);

    // dx = -3 and y' = -5 give the bytes 61 and 27, which read back as -7.5 and 12.5.
    const Bytes one = write_raw(PmvWriter, line({{0, 0}, {-7.5, 12.5}, {-7.5, -12.5}}));
    EXPECT_EQ(slice(one, 104, 6), bytes({0, 0, 61, 27, 0, 5}));
    EmbPattern back;
    ReadCursor c(one);
    PmvReader.read(c, back, {});
    EXPECT_EQ(dump(back), dump({{0, 0, STITCH}, {-7.5, 12.5, STITCH}, {-7.5, -12.5, STITCH}, {-7.5, -12.5, END}}));
}

TEST(PmvWriter, ScalesAndWidthTables) {
    struct Case {
        const char* what;
        EmbPattern pattern;
        Bytes width_table_head;
    };
    // A negated-y span of 100 is squeezed to -14..14; a span of 60 keeps the scale 0.4.
    const Bytes tall = write_raw(PmvWriter, line({{0, 0}, {5, -100}, {10, -50}}));
    EXPECT_EQ(slice(tall, 104, 6), bytes({0, 32 - 14, 2, 14, 2, 0}));
    const Bytes low = write_raw(PmvWriter, line({{0, 0}, {5, -60}}));
    EXPECT_EQ(slice(low, 104, 4), bytes({0, 32 - 12, 2, 12}));

    // Width tables: all points on one line; a range of 28.
    const Bytes flat = write_raw(PmvWriter, line({{0, 7}, {10, 7}}));
    const std::size_t flat_table = 104 + 4 + 24 + 74;
    EXPECT_EQ(slice(flat, flat_table, 6), bytes({0, 1, 0, 0x20, 0xE8, 0x03}));
    ByteWriter w;
    write_width_lookup_table(w, 28);
    const Bytes table = w.bytes();
    ASSERT_EQ(table.size(), 2u + 60u);
    EXPECT_EQ(slice(table, 0, 2), bytes({14, 15}));
    const std::uint32_t expected[15] = {0, 71, 143, 214, 286, 357, 429, 500, 571, 643, 714, 786, 857, 929, 1000};
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(u16_at(table, 2 + 4 * i), 50 * i);
        EXPECT_EQ(u16_at(table, 4 + 4 * i), expected[i]) << i;
    }

    // A colour change among the points writes nothing and costs no point.
    EmbPattern with_change = line({{0, 0}, {5, 0}});
    with_change.add_stitch_absolute(COLOR_CHANGE, 5, 0);
    with_change.add_stitch_absolute(STITCH, 10, 0);
    const Bytes changed = write_raw(PmvWriter, with_change);
    EXPECT_EQ(u16_at(changed, 100), 3u);
    EXPECT_EQ(slice(changed, 104, 8), bytes({0, 0, 2, 0, 2, 0, 0, 0}));
}

TEST(PmvFormat, ExportReadsBackWithinItsResolution) {
    EmbPattern design;
    design.add_thread(0);
    for (int i = 0; i < 30; ++i) design.add_stitch_absolute(STITCH, i * 12.0, (i % 3) * 8.0);
    design.add_stitch_absolute(END, 348, 16);
    ByteWriter out("x.pmv");
    write(design, out);
    ReadCursor c(out.view(), "x.pmv");
    const auto back = read(c);
    ASSERT_TRUE(back);
    std::vector<Record> got;
    for (const Record& r : back->stitches)
        if (r.command_number() == STITCH) got.push_back(r);
    ASSERT_EQ(got.size(), 30u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x - got[0].x, design[i].x - design[0].x, 2.5) << i;
        EXPECT_NEAR(got[i].y - got[0].y, design[i].y - design[0].y, 2.5) << i;
    }
    EXPECT_EQ(back->stitches.back().command_number(), END);

    // A file cut before a block length has no END; the sweep finds no fault.
    Bytes cut(out.bytes().begin(), out.bytes().begin() + 103);
    EmbPattern partial;
    ReadCursor cc(cut);
    PmvReader.read(cc, partial, {});
    EXPECT_TRUE(partial.stitches.empty());
    tormelay_test::sweep(out.bytes(), [](ReadCursor& cursor) {
        EmbPattern p;
        PmvReader.read(cursor, p, {});
    });
}
