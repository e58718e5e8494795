#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/col_reader.h"
#include "tormelay/formats/col_writer.h"
#include "tormelay/formats/edr_reader.h"
#include "tormelay/formats/edr_writer.h"
#include "tormelay/formats/inf_reader.h"
#include "tormelay/formats/inf_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

EmbPattern red_and_blue() {
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0x0000FF);
    p.add_stitch_absolute(STITCH, 1, 1);  // records never reach a colour list
    return p;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(ColorLists, RedAndBlue) {
    EXPECT_EQ(text(write_raw(ColWriter, red_and_blue())), "2\r\n0,255,0,0\r\n1,0,0,255\r\n");
    EXPECT_EQ(write_raw(EdrWriter, red_and_blue()), bytes({0xFF, 0, 0, 0, 0, 0, 0xFF, 0}));

    const EmbPattern col = read_bytes(ColReader, write_raw(ColWriter, red_and_blue()));
    ASSERT_EQ(col.threadlist.size(), 2u);
    EXPECT_TRUE(col.threadlist[0]->equals_color(0xFF0000));
    EXPECT_TRUE(col.threadlist[1]->equals_color(0x0000FF));
    EXPECT_EQ(col.threadlist[1]->catalog_number, "1");
    EXPECT_EQ(col.threadlist[1]->description, std::nullopt);
    EXPECT_TRUE(col.stitches.empty());
}

TEST(ColorLists, EmptyThreadList) {
    EXPECT_EQ(text(write_raw(ColWriter, EmbPattern())), "0\r\n");
    EXPECT_TRUE(write_raw(EdrWriter, EmbPattern()).empty());
    EXPECT_EQ(write_raw(InfWriter, EmbPattern()), bytes({0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 0}));
}

TEST(ColorLists, InfRecordLayout) {
    EmbPattern p;
    auto t = std::make_shared<EmbThread>(0x123456);
    t->description = "Red";
    t->chart = "Chart";
    p.add_thread(t);
    const Bytes file = write_raw(InfWriter, p);
    EXPECT_EQ(file, bytes({0, 0, 0,    1,    0,    0, 0, 8,   0,   0,   0, 0x17, 0,   0,   0,   1,   0, 0x13,
                           0, 0, 0x12, 0x34, 0x56, 0, 1, 'R', 'e', 'd', 0, 'C',  'h', 'a', 'r', 't', 0}));
    const EmbPattern back = read_bytes(InfReader, file);
    ASSERT_EQ(back.threadlist.size(), 1u);
    EXPECT_EQ(*back.threadlist[0], *t);
}

TEST(ColorLists, InfCountsEncodedBytesAndNamesMissingTexts) {
    EmbPattern p;
    auto t = std::make_shared<EmbThread>(0x010203);
    t->description = "Gr\xC3\xBCn";
    p.add_thread(t);
    p.add_thread(0xABCDEF);
    const Bytes file = write_raw(InfWriter, p);
    EXPECT_EQ(slice(file, 16, 2), bytes({0, 11 + 5 + 7}));
    const EmbPattern back = read_bytes(InfReader, file);
    ASSERT_EQ(back.threadlist.size(), 2u);
    EXPECT_EQ(back.threadlist[0]->description, "Gr\xC3\xBCn");
    EXPECT_EQ(back.threadlist[0]->chart, "Unknown");
    EXPECT_EQ(back.threadlist[1]->description, "Unknown");
    // The header's byte count covers everything after its own field.
    EXPECT_EQ(slice(file, 8, 4), bytes({0, 0, 0, static_cast<int>(file.size() - 12)}));
}

TEST(ColorLists, InfTextsTooLongForARecordAreCutToFit) {
    // Each case: name and chart bytes; the texts are cut at a character boundary so that every
    // record's 16-bit length holds, and the threads after a long record keep their colours.
    const std::string two_byte = "\xC3\xBC";           // one letter in two bytes
    const std::string four_byte = "\xF0\x9F\x98\x80";  // one letter in four bytes
    auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string out;
        while (out.size() + unit.size() <= bytes) out += unit;
        return out;
    };
    struct Case {
        std::string name;
        std::string chart;
    };
    const Case cases[] = {
        {std::string(70000, 'n'), std::string(70000, 'c')},
        {repeat(two_byte, 70000), repeat(four_byte, 70000)},
        {std::string(65524, 'n'), "Chart"},  // with the chart one byte too long
        {"Name", repeat(four_byte, 70000)},
        {repeat(four_byte, 40001) + "x", std::string(30000, 'c')},
    };
    for (const Case& c : cases) {
        EmbPattern p;
        for (int i = 0; i < 3; ++i) {
            auto t = std::make_shared<EmbThread>(0x102030 * (i + 1));
            t->description = c.name;
            t->chart = c.chart;
            p.add_thread(t);
        }
        const Bytes file = write_raw(InfWriter, p);
        const EmbPattern back = read_bytes(InfReader, file);
        ASSERT_EQ(back.threadlist.size(), 3u) << c.name.size() << " " << c.chart.size();
        for (int i = 0; i < 3; ++i) {
            const EmbThread& t = *back.threadlist[static_cast<std::size_t>(i)];
            EXPECT_EQ(t.color(), 0x102030 * (i + 1));
            ASSERT_TRUE(t.description && t.chart);
            // Whole characters only (the reader refuses text that is not UTF-8), each a prefix of
            // its text, and together as much as a record holds.
            EXPECT_TRUE(c.name.starts_with(*t.description));
            EXPECT_TRUE(c.chart.starts_with(*t.chart));
            EXPECT_LE(11 + t.description->size() + t.chart->size(), 0xFFFFu);
            EXPECT_GT(11 + t.description->size() + t.chart->size(), 0xFFFFu - 4);
            EXPECT_GE(std::min(t.description->size(), t.chart->size()),
                      std::min({c.name.size(), c.chart.size(), std::size_t{(0xFFFF - 11) / 2 - 3}}));
        }
        // The header's byte count still covers the whole list.
        const std::size_t counted =
            std::size_t{file[8]} << 24 | std::size_t{file[9]} << 16 | std::size_t{file[10]} << 8 | file[11];
        EXPECT_EQ(counted, file.size() - 12);
    }
}

TEST(ColorLists, ShortAndDamagedInput) {
    // Seven EDR bytes: the second colour is complete without its padding byte.
    const EmbPattern edr = read_bytes(EdrReader, bytes({1, 2, 3, 0, 4, 5, 6}));
    ASSERT_EQ(edr.threadlist.size(), 2u);
    EXPECT_TRUE(edr.threadlist[1]->equals_color(0x040506));
    EXPECT_EQ(read_bytes(EdrReader, bytes({1, 2})).threadlist.size(), 0u);

    // An INF record longer than the data ends the list quietly.
    Bytes inf = write_raw(InfWriter, red_and_blue());
    inf.resize(inf.size() - 3);
    EXPECT_EQ(read_bytes(InfReader, inf).threadlist.size(), 1u);
    // Fewer records than the count says, a short header, or a name that is not UTF-8 fail.
    Bytes more = write_raw(InfWriter, red_and_blue());
    more[15] = 3;
    EXPECT_ANY_THROW(read_bytes(InfReader, more));
    EXPECT_ANY_THROW(read_bytes(InfReader, bytes({0, 0, 0, 1, 0, 0, 0, 8})));
    EXPECT_ANY_THROW(read_bytes(InfReader, bytes({0, 0, 0, 1,  0, 0, 0, 8, 0, 0, 0, 12,   0, 0,
                                                  0, 1, 0, 12, 0, 0, 1, 2, 3, 0, 1, 0xFF, 0, 0})));

    const char* bad_col[] = {"x\r\n", "2\r\n0,1,2,3\r\n", "1\r\n0,1,2\r\n", "1\r\n0,a,2,3\r\n"};
    for (const char* c : bad_col) EXPECT_ANY_THROW(read_bytes(ColReader, Bytes(c, c + std::string(c).size()))) << c;
    // Blanks around numbers are allowed; the catalogue number is kept as written.
    const std::string ok = " 1 \n 07 , 1 ,2, 3\n";
    const EmbPattern col = read_bytes(ColReader, Bytes(ok.begin(), ok.end()));
    ASSERT_EQ(col.threadlist.size(), 1u);
    EXPECT_EQ(col.threadlist[0]->catalog_number, " 07 ");
    EXPECT_TRUE(col.threadlist[0]->equals_color(0x010203));
}

TEST(ColorLists, ThroughTheFormatTableNotEncoded) {
    for (const char* name : {"t.col", "t.edr", "t.INF"}) {
        EmbPattern p = red_and_blue();
        ByteWriter out(name);
        write(p, out);
        ReadCursor in(out.bytes(), name);
        const auto back = read(in);
        ASSERT_TRUE(back) << name;
        ASSERT_EQ(back->threadlist.size(), 2u) << name;
        EXPECT_TRUE(back->threadlist[1]->equals_color(0x0000FF)) << name;
    }
}

TEST(ColorLists, ReadersSurviveTruncationAndMutation) {
    EmbPattern p = red_and_blue();
    auto t = std::make_shared<EmbThread>(0x123456);
    t->description = "Name";
    t->chart = "Chart";
    p.add_thread(t);
    tormelay_test::sweep(write_raw(InfWriter, p), [](ReadCursor& c) {
        EmbPattern q;
        InfReader.read(c, q, {});
    });
    tormelay_test::sweep(write_raw(ColWriter, p), [](ReadCursor& c) {
        EmbPattern q;
        ColReader.read(c, q, {});
    });
    tormelay_test::sweep(write_raw(EdrWriter, p), [](ReadCursor& c) {
        EmbPattern q;
        EdrReader.read(c, q, {});
    });
}
