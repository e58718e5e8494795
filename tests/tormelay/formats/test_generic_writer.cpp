/*
 * Checks text made from templates at two levels: FieldTemplate, which puts values into {key:spec}
 * fields, and GenericWriter, which picks a template for records and for the levels around them.
 * The fill helper drives the first with a single known key, v; the generic helper runs the second
 * on a pattern as it stands, without encoding it first. Settings hold the plain templates, and
 * tables hold those chosen by a selector. In both parts a bad template ends in
 * std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tormelay/field_format.h"
#include "tormelay/formats/generic_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

std::string generic(const EmbPattern& p, const Settings& settings, const GenericWriter::Tables& tables = {}) {
    ByteWriter out;
    GenericWriter(p, out, settings, tables).write();
    return out.str();
}

std::string fill(const std::string& text, const FieldValue& v) {
    std::string out;
    // The lookup answers with a pointer, and nullptr means that the key is unknown. This is how
    // {w} becomes an error in the test of bad templates.
    FieldTemplate(text).fill(out,
                             [&v](const std::string& key) -> const FieldValue* { return key == "v" ? &v : nullptr; });
    return out;
}

}  // namespace

TEST(FieldFormat, SpecsOfEveryKind) {
    struct Case {
        const char* text;
        FieldValue value;
        const char* expected;
    };
    // The value's type decides the rules: true gives "True" on its own but "1" under d, and 2.0
    // keeps its ".0". 0.25 is an exact tie and rounds to the even digit, 0.2. Centring "ab" in 7
    // leaves 5 stars, of which the odd one goes to the right. Precision on text counts characters,
    // not bytes, so .2s keeps the two-byte letter whole. With '=' or a leading 0 the padding goes
    // between sign and digits.
    const Case cases[] = {
        {"{v}", 2.0, "2.0"},
        {"{v}", 1e-5, "1e-05"},
        {"{v}", std::int64_t{-7}, "-7"},
        {"{v}", std::monostate{}, "None"},
        {"{v}", true, "True"},
        {"<{v}>", std::string("ab"), "<ab>"},
        {"{v:+06d}", std::int64_t{42}, "+00042"},
        {"{v:.3f}", 1.0, "1.000"},
        {"{v:08.2f}", -3.14159, "-0003.14"},
        {"{v:.1f}", 0.25, "0.2"},
        {"{v:e}", 12345.678, "1.234568e+04"},
        {"{v:.2E}", 12345.678, "1.23E+04"},
        {"{v:g}", 0.00001234, "1.234e-05"},
        {"{v:.3}", 100.0, "1e+02"},
        {"{v:.3}", 1.0, "1.0"},
        {"{v:.3}", 12.345, "12.3"},
        {"{v:%}", 0.5, "50.000000%"},
        {"{v:.1%}", std::int64_t{1}, "100.0%"},
        {"{v:,}", std::int64_t{1234567}, "1,234,567"},
        {"{v:_.2f}", 1234567.891, "1_234_567.89"},
        {"{v:x}", std::int64_t{255}, "ff"},
        {"{v:#X}", std::int64_t{255}, "0XFF"},
        {"{v:#b}", std::int64_t{5}, "0b101"},
        {"{v:o}", std::int64_t{8}, "10"},
        {"{v:c}", std::int64_t{65}, "A"},
        {"[{v:>5}]", std::string("ab"), "[   ab]"},
        {"[{v:*^7}]", std::string("ab"), "[**ab***]"},
        {"[{v:5}]", std::string("ab"), "[ab   ]"},
        {"[{v:5}]", std::int64_t{12}, "[   12]"},
        {"[{v:<6}]", 1.5, "[1.5   ]"},
        {"[{v:=+6}]", std::int64_t{12}, "[+   12]"},
        {"[{v:.2s}]", std::string("h\xC3\xA9llo"), "[h\xC3\xA9]"},
        {"[{v: d}]", std::int64_t{3}, "[ 3]"},
        {"{v:f}", -0.0, "-0.000000"},
        {"{v:.2f}", std::numeric_limits<double>::infinity(), "inf"},
        {"{v:d}", true, "1"},
        {"{{{v}}}", std::int64_t{1}, "{1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fill(c.text, c.value), c.expected);
    }
}

TEST(FieldFormat, BadTemplatesAndSpecsAreErrors) {
    struct Case {
        const char* text;
        FieldValue value;
    };
    // The first seven fail because the spec does not suit the value, such as d for 1.5 or a
    // precision on an integer. The rest are broken in themselves: too great a width, a point
    // without digits, text after the type, unmatched braces, an empty or unknown key, and a field
    // inside a spec.
    const Case cases[] = {
        {"{v:d}", 1.5},
        {"{v:.2d}", std::int64_t{1}},
        {"{v:s}", std::int64_t{1}},
        {"{v:+}", std::string("a")},
        {"{v:=5}", std::string("a")},
        {"{v:.2f}", std::monostate{}},
        {"{v:q}", 1.0},
        {"{v:99999}", std::int64_t{1}},
        {"{v:.}", 1.0},
        {"{v:5d5}", std::int64_t{1}},
        {"{v", std::int64_t{1}},
        {"v}", std::int64_t{1}},
        {"{}", std::int64_t{1}},
        {"{w}", std::int64_t{1}},
        {"{v:{w}}", std::int64_t{1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Template parsing and filling both happen inside fill, so an error at either stage
        // counts.
        EXPECT_THROW(fill(c.text, c.value), std::invalid_argument);
    }
}

TEST(GenericWriter, RecordsWithoutTemplatesArePassedOver) {
    const EmbPattern p = records({{1, 2, STITCH}, {3, 4, STITCH}, {9, 9, JUMP}, {5, 6, STITCH}, {5, 6, END}});
    EXPECT_EQ(generic(p, with({{"stitch", "{x},{y}"}, {"segment_end", "\n"}})), "1.0,2.0\n3.0,4.0\n5.0,6.0\n");
    // Positions and steps of the written records only: the jump has no template.
    EXPECT_EQ(generic(p, with({{"stitch", "{dx},{dy};{last_x};{_x} "}})),
              "1.0,2.0;0.0;-1.0 2.0,2.0;1.0;-3.0 2.0,2.0;3.0;-5.0 ");
    // A segment template covers every command without its own.
    EXPECT_EQ(generic(p, with({{"segment", "{cmd_str}:{index} "}, {"stitch", "s "}})), "s s JUMP:2 s END:4 ");
}

TEST(GenericWriter, StructureOfDocumentsColoursAndBlocks) {
    struct Case {
        const char* what;
        EmbPattern pattern;
        Settings settings;
        const char* expected;
    };
    const EmbPattern two_colours = records({{0, 0, STITCH}, {0, 0, COLOR_CHANGE}, {1, 1, STITCH}});
    const EmbPattern trimmed = records({{0, 0, STITCH}, {1, 0, STITCH}, {1, 0, TRIM}, {2, 0, STITCH}, {3, 0, STITCH}});
    // A template that is set but empty still acts: an empty trim closes the block and an empty
    // colour change closes the colour, while a missing one leaves the level open. Joins stand
    // between two items of a level, but segment_join comes inside each segment, after the last one
    // as well. The document index starts at 0, the colour and block indexes at 1, and the block
    // index starts again in the second document.
    const Case cases[] = {
        {"colour join", two_colours,
         with({{"color_start", "C{color_index}"}, {"color_join", "|"}, {"stitch", "s"}, {"color_change", ""}}),
         "C1s|C2s"},
        {"a colour change without template is passed over", two_colours,
         with({{"color_start", "C{color_index}"}, {"color_join", "|"}, {"stitch", "s"}}), "C1ss"},
        {"an empty trim closes the block", trimmed,
         with({{"block_start", "["}, {"block_end", "]"}, {"block_join", ","}, {"stitch", "s"}, {"trim", ""}}),
         "[ss],[ss]"},
        {"a trim is written in the block it ends", trimmed,
         with({{"block_start", "["}, {"block_end", "]"}, {"block_join", ","}, {"stitch", "s"}, {"trim", "t"}}),
         "[sst],[ss]"},
        {"a trim without template is passed over", trimmed,
         with({{"block_start", "["}, {"block_end", "]"}, {"block_join", ","}, {"stitch", "s"}}), "[ssss]"},
        {"levels still open close at the end", records({{0, 0, STITCH}}),
         with({{"pattern_start", "P("},
               {"document_start", "D("},
               {"color_start", "C("},
               {"block_start", "B("},
               {"stitch", "s"},
               {"block_end", ")b"},
               {"color_end", ")c"},
               {"document_end", ")d"},
               {"pattern_end", ")p"}}),
         "P(D(C(B(s)b)c)d)p"},
        {"a record after END opens a new document; counters and their plus-one forms",
         records({{0, 0, STITCH}, {0, 0, END}, {0, 0, STITCH}, {0, 0, TRIM}, {0, 0, STITCH}}),
         with({{"document_start", "<D{document_index}/{document_index1}"},
               {"document_end", ">"},
               {"block_start", "[c{color_index1}b{block_index}"},
               {"block_end", "]"},
               {"stitch", "s"},
               {"end", "e"},
               {"trim", "t"}}),
         "<D0/1[c2b1se]><D1/2[c2b1st][c2b2s]>"},
        {"segment wrappers around every written record", records({{0, 0, STITCH}, {0, 0, STITCH}}),
         with({{"segment_start", "("}, {"segment_join", "|"}, {"segment_end", ")"}, {"stitch", "s"}}), "(s|)(s|)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(generic(c.pattern, c.settings), c.expected);
    }
}

TEST(GenericWriter, StatisticsEntriesAndPositions) {
    // The written x positions 0.4, 0.8 and 1.2 round to 0, 1 and 1. idx is the step between the
    // rounded positions, 0, 1 and 0, so that rounding errors do not add up; rounding each step of
    // 0.4 by itself would give 0 throughout.
    EmbPattern p = records({{0.4, 10, STITCH}, {0.8, 30, STITCH}, {1.2, 30, JUMP}, {1.2, 50, STITCH}, {1.2, 50, END}});
    p.metadata("name", "Rose");
    p.metadata("size", 3);
    auto t = std::make_shared<EmbThread>(0x0A141E);
    t->description = "Dusk";
    p.add_thread(t);
    // stitch_total is 5, the number of records of every kind. The height is 50 - 10 = 40 units,
    // and the _mm form divides by ten. z grows by 10.0 with each written stitch, and the jump,
    // without a template, adds nothing.
    EXPECT_EQ(
        generic(p, with({{"pattern_start",
                          "{stitch_count} {jump_count} {end_count} {no_command_count} {stitch_total} "
                          "{thread_total} {extents_left} {extends_bottom_mm:.1f} {extends_height}|"},
                         {"metadata_entry", "{metadata_index}:{metadata_key}={metadata_value};"},
                         {"thread_entry",
                          "{thread_index} {thread_color} {thread_description} {thread_brand} "
                          "{thread_red},{thread_green},{thread_blue}|"},
                         {"stitch", "{idx},{ix} z{z};"}})),
        "3 1 1 0 5 1 0.4 5.0 40.0|0:name=Rose;1:size=3;0 #0a141e Dusk None 10,20,30|0,0 z0.0;1,1 z10.0;0,1 z20.0;");
    EXPECT_EQ(generic(p, with({{"stitch", "{z:.1f} "}, {"stitch_z_travel", 2.5}})), "0.0 2.5 5.0 ");
    // The colour change carries thread and order packed into its command. {cmd} shows the bare
    // command number 5, and parts that were not given read None.
    EXPECT_EQ(generic(records({{0, 0, encode_thread_change(COLOR_CHANGE, 3, std::nullopt, 1)}, {0, 0, STITCH}}),
                      with({{"segment", "{cmd_thread}/{cmd_needle}/{cmd_order}/{cmd} "}})),
              "3/None/1/5 None/None/None/0 ");
}

TEST(GenericWriter, TableTemplatesChooseByTheirSelector) {
    const EmbPattern p = records({{0, 0, STITCH}, {5, 0, JUMP}, {5, 0, TRIM}, {6, 0, STITCH}});
    GenericWriter::Tables tables;
    // A table holds the selector template, the default and the entries by selector text. The trim
    // matches no entry and gets "?".
    tables["segment"] = TemplateTable{"{cmd_str}", "?", {{"STITCH", "s{x}"}, {"JUMP", "j"}}};
    EXPECT_EQ(generic(p, {}, tables), "s0.0j?s6.0");
    // The selector sees the record keys, while the position keys still hold the last record's.
    tables["segment"] = TemplateTable{"{index}-{x}", "-", {{"1-0.0", "A"}, {"2-5.0", "B"}}};
    EXPECT_EQ(generic(p, with({{"stitch", "s"}}), tables), "sABs");
    // The first record has no record before it to lend an {x}, and the table's default does not
    // stand in for a selector that cannot be filled.
    tables["segment"] = TemplateTable{"{x}", "-", {}};
    EXPECT_THROW(generic(p, {}, tables), std::invalid_argument);
}

TEST(GenericWriter, ErrorsStopTheWritingAndKeepWhatCameBefore) {
    const EmbPattern p = records({{0, 0, STITCH}, {1, 1, STITCH}});
    EXPECT_EQ(generic(p, with({{"stitch", "{extents_left_mm:.1f}"}})), "0.00.0");
    for (const char* bad : {"{extends_left}", "{x:d}", "{nope}"}) {
        SCOPED_TRACE(bad);
        // The output lives outside the writer, so what came before the throw can still be read.
        ByteWriter out;
        EXPECT_THROW(GenericWriter(p, out, with({{"pattern_start", "A"}, {"stitch", bad}})).write(),
                     std::invalid_argument);
        EXPECT_EQ(out.str(), "A");
    }
}

TEST(GenericWriter, ModuleEncodesFirst) {
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.stitch(10, 0);
    p.stitch(10, 0);
    ByteWriter out;
    const Settings settings = with({{"stitch", "{x} "}, {"end", "E"}});
    write_embroidery(&GenericWriterModule, p, out, &settings);
    // The pattern has no END of its own, so the E shows that the module encoded it first; the
    // generic helper adds no such record.
    EXPECT_EQ(out.str(), "10.0 20.0 E");
}
