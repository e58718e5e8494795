// The read-only formats SHV, KSM, SPX, MAX, PCD, PCQ, PCS and PCM: one hand-built file each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/emb_thread_shv.h"
#include "tormelay/formats/ksm_reader.h"
#include "tormelay/formats/max_reader.h"
#include "tormelay/formats/pcd_reader.h"
#include "tormelay/formats/pcm_reader.h"
#include "tormelay/formats/pcq_reader.h"
#include "tormelay/formats/pcs_reader.h"
#include "tormelay/formats/shv_reader.h"
#include "tormelay/formats/spx_reader.h"

using namespace tormelay;
using namespace format_test;

namespace {

// An SHV file: the name, a 3 x 3 preview, the colour table of (stitch count, chart code) and the
// records, which begin two bytes before the table ends.
Bytes shv_file(const std::string& name, const std::vector<std::pair<std::uint32_t, int>>& colors,
               const Bytes& records) {
    Bytes f(86, 0);
    f.push_back(static_cast<std::uint8_t>(name.size()));
    f.insert(f.end(), name.begin(), name.end());
    f.insert(f.end(), {3, 3});
    f.resize(f.size() + 4 + 3 * 2, 0xAA);
    f.push_back(static_cast<std::uint8_t>(colors.size()));
    f.resize(f.size() + 18, 0);
    for (const auto& [count, code] : colors) {
        for (int i = 3; i >= 0; --i) f.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        f.push_back(static_cast<std::uint8_t>(code));
        f.resize(f.size() + 9, 0);
    }
    f.resize(f.size() - 2);
    f.insert(f.end(), records.begin(), records.end());
    return f;
}

// The PCD family's header: version, hoop, two colours and the stitch count.
const Bytes kPcHeader = bytes({2, 0, 2, 0, 0xFF, 0x00, 0x00, 0, 0x00, 0x00, 0xFF, 0, 4, 0});
// A stitch at (3, 6) units, a colour change, a jump to (-3, 3), a stitch at (6, 0), then a
// control byte that ends the records before one more stitch.
const Bytes kPcRecords = bytes({0, 3,    0,    0,    0, 6, 0, 0, 0,  //
                                0, 0,    0,    0,    0, 0, 0, 0, 5,  //
                                0, 0xFD, 0xFF, 0xFF, 0, 3, 0, 0, 4,  //
                                0, 6,    0,    0,    0, 0, 0, 0, 0,  //
                                0, 0,    0,    0,    0, 0, 0, 0, 2,  //
                                0, 1,    0,    0,    0, 1, 0, 0, 0});

EmbPattern pc_expected() {
    EmbPattern e;
    e.stitch_abs(3 * PC_SIZE_CONVERSION_RATIO, -6 * PC_SIZE_CONVERSION_RATIO);
    e.color_change();
    e.move_abs(-3 * PC_SIZE_CONVERSION_RATIO, -3 * PC_SIZE_CONVERSION_RATIO);
    e.stitch_abs(6 * PC_SIZE_CONVERSION_RATIO, 0);
    e.end();
    return e;
}

// A thread as "description #rrggbb catalogue"; a made-up filler shows as "Random".
std::string thread_text(const ThreadPtr& t) {
    if (t->description == "Random") return "Random";
    return t->description.value_or("-") + " " + t->hex_color() + " " + t->catalog_number.value_or("-");
}

struct VikingCase {
    const char* name;
    const ReaderModule& reader;
    Bytes file;
    EmbPattern expected;
    std::vector<std::string> threads;
    std::string design_name = {};
};

std::vector<VikingCase> viking_cases() {
    std::vector<VikingCase> out;
    {
        // Colours of 3 and 5 records; a long jump counts 3, escapes count 1, and an unknown
        // escape is read as a movement that counts 1 more.
        const Bytes records = bytes({0x0A, 0x05, 0xF6, 0x00, 0x80, 0x01, 0x00, 0x64, 0xFF, 0x9C, 0x01, 0x01,
                                     0x80, 0x02, 0x02, 0x02, 0x80, 0x03, 0x80, 0x7F, 0x03, 0x03, 0x07});
        EmbPattern e;
        e.stitch(10, 5);
        e.stitch(-10, 0);
        e.move(100, -100);
        e.color_change();
        e.move(1, 1);  // still in jump mode
        e.stitch(2, 2);
        e.stitch(-128, 127);
        e.color_change();
        e.stitch(3, 3);
        e.end();
        out.push_back({"shv",
                       ShvReader,
                       shv_file("Bl\xC3\xBCte", {{3, 45}, {5, 3}}, records),
                       e,
                       {"Green #33cc66 2", "Red #ff0000 3"},
                       "Bl\xC3\xBCte"});
    }
    {
        EmbPattern e;
        e.color_change();
        e.stitch(5, 5);
        e.end();
        out.push_back({"shv without colours", ShvReader, shv_file("", {}, bytes({0x05, 0x05, 0x80, 0x03})), e, {}});
    }
    {
        // [y, x, control]: bit 5 turns y, bit 6 turns x; a trim before any stitch only starts
        // travelling, and code 8 ends the records.
        const Bytes records = bytes({0,    0, 0x07, 5,    10, 0x00, 0,    0, 0x17, 5,    3, 0x60, 0,    0, 0x13, 2,   2,
                                     0x0C, 0, 0,    0x05, 1,  1,    0x1B, 1, 1,    0x00, 0, 0,    0x08, 1, 1,    0x00});
        EmbPattern e;
        e.move(10, -5);
        e.stitch(-3, 5);
        e.trim();
        e.move(2, -2);
        e.needle_change(2);
        e.stop();
        e.move(1, -1);
        e.stitch(1, -1);
        e.end();
        out.push_back({"ksm", KsmReader, cat({Bytes(512, 0), records}), e, {}});
    }
    {
        // [2 spare, dy, dx, y correction, 2 spare]; a record cut short is left out, and no END.
        const Bytes records = bytes({9, 9, 0x00, 0x10, 0xFF, 0xF0, 0x02, 9, 9,  //
                                     9, 9, 0xFF, 0xFF, 0x00, 0x05, 0xFF, 9, 9,  //
                                     9, 9, 0x00, 0x01, 0x00});
        EmbPattern e;
        e.stitch(-16, -18);
        e.stitch(5, 2);
        out.push_back({"spx", SpxReader, cat({Bytes(286, 0), records}), e, {}});
    }
    {
        // Two records counted, three present.
        const Bytes records = bytes({2, 0, 0, 0, 0x64, 0, 0, 0, 0x9C, 0xFF, 0xFF, 0,  //
                                     0, 0, 0, 0, 3,    0, 0, 0, 7,    7,    0,    0, 7, 7, 0, 0});
        EmbPattern e;
        e.stitch_abs(100 * MAX_SIZE_CONVERSION_RATIO, -100 * MAX_SIZE_CONVERSION_RATIO);
        e.stitch_abs(0, 3 * MAX_SIZE_CONVERSION_RATIO);
        e.end();
        out.push_back({"max", MaxReader, cat({Bytes(213, 0), records}), e, {}});
    }
    for (const ReaderModule* reader : {&PcdReader, &PcqReader, &PcsReader}) {
        out.push_back(
            {reader->name, *reader, cat({kPcHeader, kPcRecords}), pc_expected(), {"- #ff0000 -", "- #0000ff -"}});
    }
    {
        // Big-endian: count, indices (16 is past the fixed colours), stitch count, then
        // [x, spare, y, spare, control].
        Bytes pcm = bytes({0, 0, 0, 3, 0, 15, 0, 0, 0, 16, 0, 4});
        for (std::size_t r = 0; r + 9 <= kPcRecords.size(); r += 9) {
            const Bytes& k = kPcRecords;
            pcm.insert(pcm.end(), {k[r + 3], k[r + 2], k[r + 1], 0, k[r + 7], k[r + 6], k[r + 5], 0, k[r + 8]});
        }
        out.push_back(
            {"pcm", PcmReader, pcm, pc_expected(), {"PCM Color 16 #ffffff -", "PCM Color 1 #000000 -", "Random"}});
        out.push_back({"pcm before its colour count", PcmReader, bytes({0, 0, 1}), EmbPattern(), {}});
    }
    return out;
}

}  // namespace

TEST(VikingPfaffReaders, HandBuiltFiles) {
    for (const VikingCase& c : viking_cases()) {
        SCOPED_TRACE(c.name);
        const EmbPattern p = read_bytes(c.reader, c.file);
        EXPECT_EQ(dump(p), dump(c.expected));
        std::vector<std::string> threads;
        for (const ThreadPtr& t : p.threadlist) threads.push_back(thread_text(t));
        EXPECT_EQ(threads, c.threads);
        if (!c.design_name.empty()) {
            EXPECT_EQ(p.get_metadata("name"), Value(c.design_name));
        }

        tormelay_test::sweep(c.file, [&c](ReadCursor& cursor) {
            EmbPattern damaged;
            c.reader.read(cursor, damaged, {});
        });
    }
}

TEST(VikingPfaffReaders, ShvChart) {
    const ThreadList chart = EmbThreadShv::get_thread_set();
    ASSERT_EQ(chart.size(), 43u);
    EXPECT_EQ(thread_text(chart[0]), "Black #000000 0");
    EXPECT_EQ(thread_text(chart[19]), "Light Red #ff7f7f 19");
    EXPECT_EQ(thread_text(chart[32]), "Black #000000 32");
    EXPECT_EQ(thread_text(chart[42]), "Dark Pink #ff667a 42");
    EXPECT_EQ(chart[7]->brand, "Shv");
    EXPECT_EQ(chart[7]->chart, "Shv");
    EXPECT_NE(EmbThreadShv::get_thread_set()[0].get(), chart[0].get());
}
