/*
 * Checks the CSV form of an embroidery pattern in both directions: the exact text the writer
 * produces, the records, threads and metadata the reader restores, and what happens on hand-made
 * or broken rows. The first cell of a row tells its kind: > for statistics, @ for metadata, $ for
 * a thread, * for a stitch record and # for column headings. Most tests call the writer and reader
 * modules directly, so the pattern is written as given, and one goes through the format table by
 * file name. A shared sample pattern supplies the awkward values.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/csv_reader.h"
#include "tormelay/formats/csv_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

// Writes without the encoding step, so rows can be compared with the records exactly as they were
// added.
std::string csv(const EmbPattern& p, const Settings& settings = {}) {
    const Bytes b = write_raw(CsvWriter, p, settings);
    return std::string(b.begin(), b.end());
}

EmbPattern read_csv_text(const std::string& text) {
    EmbPattern p;
    ReadCursor c(std::string_view(text), "x.csv");
    CsvReader.read(c, p, {});
    return p;
}

// Three threads, two colour changes, an unnamed command number, a metadata quote.
EmbPattern csv_sample() {
    EmbPattern p;
    p.metadata("name", "Say \"hi\"");
    auto red = std::make_shared<EmbThread>(0xFF0000);
    red->description = "Red";
    red->brand = "Brand";
    red->catalog_number = "1234";
    red->details = "shiny";
    red->weight = "40";
    p.add_thread(red);
    p.add_thread(0x00FF00);  // no texts at all
    p.add_thread(0x0000FF);
    p.add_stitch_absolute(STITCH, 10, 20);
    p.add_stitch_absolute(JUMP, -5.5, 20);
    // The command word also carries thread 1 and needle 2, which the writer prints as
    // "COLOR_CHANGE t1 n2". The NEEDLE_SET below has no thread, but needle 3 and order 7, printed
    // as "n3 o7".
    p.add_stitch_absolute(encode_thread_change(COLOR_CHANGE, 1, 2), -5.5, 20);
    p.add_stitch_absolute(STITCH, 0, 1e-5);
    p.add_stitch_absolute(encode_thread_change(NEEDLE_SET, std::nullopt, 3, 7), 0, 0);
    p.add_stitch_absolute(COLOR_CHANGE, 3, 3);
    p.add_stitch_absolute(0xC8, 3, 3);  // a number the name table lacks
    p.add_stitch_absolute(END, 3, 3);
    return p;
}

}  // namespace

// With no records the extents keep their starting infinities, so the width is -inf - inf = -inf.
// The comparison is for the whole text, so it also shows that the metadata, thread and stitch
// sections are left out, headings included.
TEST(CsvWriter, EmptyPatternGivesOnlyStatistics) {
    EXPECT_EQ(csv(EmbPattern()),
              "\"#\",\"[VAR_NAME]\",\"[VAR_VALUE]\"\n"
              "\">\",\"STITCH_COUNT:\",\"0\"\n"
              "\">\",\"THREAD_COUNT:\",\"0\"\n"
              "\">\",\"NEEDLE_COUNT:\",\"0\"\n"
              "\">\",\"EXTENTS_LEFT:\",\"inf\"\n"
              "\">\",\"EXTENTS_TOP:\",\"inf\"\n"
              "\">\",\"EXTENTS_RIGHT:\",\"-inf\"\n"
              "\">\",\"EXTENTS_BOTTOM:\",\"-inf\"\n"
              "\">\",\"EXTENTS_WIDTH:\",\"-inf\"\n"
              "\">\",\"EXTENTS_HEIGHT:\",\"-inf\"\n"
              "\n");
}

// STITCH_COUNT is the number of records of any command, here 8, while COMMAND_STITCH counts the
// two real stitches. The extents likewise take in every record: the left edge -5.5 comes from a
// jump, and the top 0.0 from the needle record, as the stitches lie at 20 and 1e-05.
TEST(CsvWriter, SectionsOfADesign) {
    const std::string text = csv(csv_sample());
    // Statistics: colour changes (not threads) are the thread count; commands in order of first use.
    EXPECT_NE(text.find(
                  "\">\",\"STITCH_COUNT:\",\"8\"\n\">\",\"THREAD_COUNT:\",\"2\"\n\">\",\"NEEDLE_COUNT:\",\"1\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\">\",\"EXTENTS_LEFT:\",\"-5.5\"\n\">\",\"EXTENTS_TOP:\",\"0.0\"\n"
                        "\">\",\"EXTENTS_RIGHT:\",\"10.0\"\n\">\",\"EXTENTS_BOTTOM:\",\"20.0\"\n"
                        "\">\",\"EXTENTS_WIDTH:\",\"15.5\"\n\">\",\"EXTENTS_HEIGHT:\",\"20.0\"\n"
                        "\">\",\"COMMAND_STITCH\",\"2\"\n\">\",\"COMMAND_JUMP\",\"1\"\n"
                        "\">\",\"COMMAND_COLOR_CHANGE\",\"2\"\n\">\",\"COMMAND_NEEDLE_SET\",\"1\"\n"
                        "\">\",\"COMMAND_UNKNOWN_200\",\"1\"\n\">\",\"COMMAND_END\",\"1\"\n\n"),
              std::string::npos)
        << text;
    // A quote inside a cell is doubled, so the value Say "hi" ends in three quotes: two for its
    // own last quote and one that closes the cell.
    EXPECT_NE(text.find("\"#\",\"[METADATA_NAME]\",\"[METADATA]\"\n\"@\",\"name\",\"Say \"\"hi\"\"\"\n\n"),
              std::string::npos);
    // A missing text is written as the word None, which the reader turns back into an absent
    // value.
    EXPECT_NE(text.find("\"$\",\"0\",\"#ff0000\",\"Red\",\"Brand\",\"1234\",\"shiny\",\"40\"\n"
                        "\"$\",\"1\",\"#00ff00\",\"None\",\"None\",\"None\",\"None\",\"None\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"#\",\"[STITCH_INDEX]\",\"[STITCH_TYPE]\",\"[X]\",\"[Y]\"\n"
                        "\"*\",\"0\",\"STITCH\",\"10.0\",\"20.0\"\n"
                        "\"*\",\"1\",\"JUMP\",\"-5.5\",\"20.0\"\n"
                        "\"*\",\"2\",\"COLOR_CHANGE t1 n2\",\"-5.5\",\"20.0\"\n"
                        "\"*\",\"3\",\"STITCH\",\"0.0\",\"1e-05\"\n"
                        "\"*\",\"4\",\"NEEDLE_SET n3 o7\",\"0.0\",\"0.0\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"*\",\"6\",\"UNKNOWN 200\",\"3.0\",\"3.0\"\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The delta layout adds the step from the previous record, the first one counted from the origin.
// The full layout adds the step's length and a direction that fits (atan2(dy, dx) + pi) / (2 pi):
// a step along +x gives 0.5, one along -x gives 1.0, and a step of no length gives 0.5.
TEST(CsvWriter, VersionsChooseTheStitchLayout) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 10, 0);
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 0, 0);
    const std::string delta_rows =
        "\"*\",\"0\",\"STITCH\",\"10.0\",\"0.0\",\"10.0\",\"0.0\"\n"
        "\"*\",\"1\",\"STITCH\",\"0.0\",\"0.0\",\"-10.0\",\"0.0\"\n";
    const std::string full_rows =
        "\"*\",\"0\",\"STITCH\",\"10.0\",\"0.0\",\"10.0\",\"0.0\",\"10.0\",\"0.5\"\n"
        "\"*\",\"1\",\"STITCH\",\"0.0\",\"0.0\",\"-10.0\",\"0.0\",\"10.0\",\"1.0\"\n"
        "\"*\",\"2\",\"STITCH\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.0\",\"0.5\"\n";
    // The line end belongs to the pattern searched for: without it this row would also be found at
    // the start of a delta or full row.
    const std::string default_rows = "\"*\",\"0\",\"STITCH\",\"10.0\",\"0.0\"\n";
    // The presence of "deltas" or "displacement" picks the layout whatever its value, so false and
    // 0 work too. An explicit "version" wins over both, and an unknown one falls back to the
    // default layout.
    struct Case {
        Settings settings;
        std::string expected;
    } cases[] = {
        {{}, default_rows},
        {{{"deltas", false}}, delta_rows},
        {{{"displacement", 0}}, full_rows},
        {{{"deltas", true}, {"version", "full"}}, full_rows},
        {{{"deltas", true}, {"version", "extended"}}, default_rows},
    };
    for (const auto& c : cases) {
        EXPECT_NE(csv(p, c.settings).find(c.expected), std::string::npos) << c.expected;
    }
}

TEST(CsvRoundTrip, EveryVersionReadsBackRecordsThreadsAndMetadata) {
    const EmbPattern original = csv_sample();
    for (const char* version : {"default", "delta", "full"}) {
        const EmbPattern back = read_csv_text(csv(original, {{"version", version}}));
        // Whole command words are compared, so thread, needle and order must survive as well as
        // the unnamed command 200. The extra columns of the delta and full layouts must not
        // disturb the positions.
        EXPECT_EQ(back.stitches, original.stitches) << version;
        ASSERT_EQ(back.threadlist.size(), original.threadlist.size());
        for (std::size_t i = 0; i < back.threadlist.size(); ++i) {
            EXPECT_EQ(*back.threadlist[i], *original.threadlist[i]) << i;
            // Absent texts come back absent, not as the word None.
            EXPECT_EQ(back.threadlist[i]->weight, original.threadlist[i]->weight);
        }
        EXPECT_EQ(back.get_metadata("name"), Value("Say \"hi\""));
    }
}

TEST(CsvRoundTrip, ThroughTheFormatTable) {
    EmbPattern p = csv_sample();
    // The upper-case extension shows that the format lookup ignores case.
    ByteWriter out("design.CSV");
    write(p, out);
    ReadCursor in(out.bytes(), "design.csv");
    const auto back = read(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stitches, p.stitches);
}

TEST(CsvReader, HandMadeRows) {
    // Two thread forms are read: colour as three decimal cells, so 255, 0, 0 gives FF0000, or as
    // one hex cell. A lone "$" still adds a black thread, keeping later thread numbers in step.
    // Metadata rows need exactly three cells, so the four-cell one is passed over, as are the
    // statistics. Numbers may have blanks around them, cells after the position are ignored, and a
    // quoted cell may run over a line break.
    const EmbPattern p = read_csv_text(
        "\"$\",\"0\",\"255\",\"0\",\"0\",\"Red\",\"1234\"\n"
        "$,1,#0000ff,Blue\n"
        "$\n"
        "\n"
        "@,only,three\n"
        "@,too,many,cells\n"
        "> ,STITCH_COUNT:,99\n"
        "*,0,TRIM\n"
        "\"*\",\"1\",\"STITCH t0 x9\",\" 1.5 \",\"-2\",\"ignored\"\n"
        "\"*\",\"2\",\"JUMP\",\"1\",\"2\"\r\n"
        "\"@\",\"multi\",\"line\nvalue\"\n");
    ASSERT_EQ(p.threadlist.size(), 3u);
    EXPECT_EQ(p.threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(p.threadlist[0]->description, "Red");
    EXPECT_EQ(p.threadlist[0]->catalog_number, "1234");
    EXPECT_EQ(p.threadlist[0]->brand, std::nullopt);
    EXPECT_TRUE(p.threadlist[1]->equals_color(0x0000FF));
    EXPECT_EQ(p.threadlist[1]->description, "Blue");
    EXPECT_EQ(p.threadlist[1]->catalog_number, std::nullopt);
    EXPECT_TRUE(p.threadlist[2]->equals_color(0));
    // Thread 0 is stored as 1 in the bits from 8 up, so that zero there can mean no thread at all.
    // The unknown mark x9 leaves no trace in the word.
    EXPECT_EQ(dump(p), dump({Record{0, 0, TRIM}, Record{1.5, -2, STITCH + (1 << 8)}, Record{1, 2, JUMP}}));
    // A bare command does not move the pattern's previous position.
    EXPECT_EQ(p.previous_x(), 1);
    EXPECT_EQ(p.get_metadata("only"), Value("three"));
    EXPECT_FALSE(p.extras.contains("too"));
    EXPECT_EQ(p.get_metadata("multi"), Value("line\nvalue"));
}

TEST(CsvReader, BadRowsFailAfterKeepingWhatCameBefore) {
    // The rows break one rule each: an unknown command name, a number with stray characters, an x
    // without a y, no command at all, or an unreadable colour.
    const char* bad[] = {
        "*,0,NOT_A_COMMAND,1,2\n", "*,0,UNKNOWN x,1,2\n", "*,0,STITCH,one,2\n", "*,0,STITCH,1\n", "*,0\n",
        "$,0,2a,0,0,Red,1\n",      "$,0,not-a-colour\n",
    };
    for (const char* row : bad) {
        EmbPattern p;
        const std::string text = std::string("*,0,STITCH,5,6\n$,0,#123456\n") + row;
        ReadCursor c(std::string_view(text), "x.csv");
        // The reader fills p as it goes, so the stitch and thread from the rows before the bad one
        // remain after the throw; a caller that catches it holds a partial pattern.
        EXPECT_ANY_THROW(CsvReader.read(c, p, {})) << row;
        EXPECT_EQ(p.stitches.size(), 1u) << row;
        EXPECT_EQ(p.threadlist.size(), 1u) << row;
    }
}

TEST(CsvReader, SurvivesTruncationAndMutation) {
    EmbPattern p = csv_sample();
    // The full layout has the widest rows, which gives the sweep the most cells to damage.
    const Bytes file = write_raw(CsvWriter, p, {{"version", "full"}});
    tormelay_test::sweep(file, [](ReadCursor& c) {
        EmbPattern q;
        CsvReader.read(c, q, {});
    });
}
