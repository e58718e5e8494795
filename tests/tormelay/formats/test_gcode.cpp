/*
 * Feeds G-code text to GcodeReader and compares the records it gives, and writes patterns with
 * KorvanellGcodeWriter and compares the text line by line. Reader tests mostly go through
 * read_text; tests of the machine writer go through machine, whose text crlf_lines cuts into lines
 * and record_lines narrows to the part between the start and end blocks. By default both
 * directions share one convention: a millimetre is ten pattern units and both axes change sign, so
 * X10 Y-5 stands for (-100, 50). The last test joins both directions, for the machine writer and
 * for the plain write_gcode.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"
#include "tests/tormelay/fuzz_sweep.h"
#include "tormelay/formats/gcode_reader.h"
#include "tormelay/formats/gcode_writer.h"
#include "tormelay/tormelay.h"

using namespace tormelay;
using namespace format_test;

namespace {

// A read that throws leaves the caller without the partly filled pattern, so the test of bad words
// calls the reader itself with a pattern of its own.
EmbPattern read_text(const std::string& text) {
    EmbPattern p;
    ReadCursor c(std::string_view(text), "x.gcode");
    GcodeReader.read(c, p, {});
    return p;
}

// With no settings given, the text shows the writer's defaults: both axes negated and Z going to
// and fro between 0.0 and 1.0.
std::string machine(const EmbPattern& p, const Settings& settings = {}) {
    const Bytes b = write_raw(KorvanellGcodeWriter, p, settings);
    return std::string(b.begin(), b.end());
}

// The lines of a CR LF text, checking that every line end is CR LF.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> out;
    // Index of the first character not yet cut into a line. For "a\r\nb\r\n" the first '\n' is at
    // 2, so the line is 2 - 0 - 1 = 1 character long, the CR left out, and start moves on to 3.
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "line " << out.size() << " ends without CR";
        out.push_back(text.substr(start, at - start - 1));
        start = at + 1;
    }
    // The loop acts on '\n' alone, so text behind the last one would drop out of the result
    // unnoticed without this check.
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return out;
}

// The lines of the record part: after the start block's empty line, before the end block's.
std::vector<std::string> record_lines(const std::string& text) {
    const auto lines = crlf_lines(text);
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].empty()) empty.push_back(i);
    // Without three empty lines there are no two borders to cut between. The empty result then
    // fails the caller's comparison instead of indexing past the list.
    if (empty.size() < 3) return {};
    // The end is the last empty line and not the third, so an empty line written among the records
    // stays in the result and shows up in the comparison.
    return {lines.begin() + static_cast<std::ptrdiff_t>(empty[1] + 1),
            lines.begin() + static_cast<std::ptrdiff_t>(empty.back())};
}

}  // namespace

TEST(GcodeReader, MovesModesAndMachineWords) {
    struct Case {
        const char* text;
        std::string records;
    };
    // In inch mode X10 is 254 mm, so 2540 units, and after G21 X1 is 10 units again. Under G91 the
    // two moves by 1 add up to (-20, -20), until G90 makes X0 Y0 the origin once more. M0 and M30
    // have no position of their own and take that of the last move, (-10, -20).
    const Case cases[] = {
        {"G1 X10 Y-5\n", dump({{-100, 50, STITCH}})},
        {"g1 x10 y-5\n", dump({{-100, 50, STITCH}})},
        {"G20\nG1 X10 Y-5\nG21\nG0 X1 Y1\n", dump({{-2540, 1270, STITCH}, {-10, -10, STITCH}})},
        {"G0 X0 Y0\nG91\nG1 X1 Y1\nG1 X1 Y1\nG90\nG1 X0 Y0\n",
         dump({{0, 0, STITCH}, {-10, -10, STITCH}, {-20, -20, STITCH}, {0, 0, STITCH}})},
        // Moves without both axes, and words the reader does not know, add nothing.
        {"G1 F1000\nG0 Z1.0\nG2 X1 Y1 I1 J0\nT1\n", ""},
        {"G0 X1 Y2\nM0\nM30\n", dump({{-10, -20, STITCH}, {-10, -20, COLOR_CHANGE}, {-10, -20, END}})},
        // A move with an M word is a move only.
        {"G1 X1 Y1 M0\n", dump({{-10, -10, STITCH}})},
        // Comments in both forms, blanks and slashes inside numbers, CR line ends.
        {"(start) G0 X1 Y1 ; go\r/G0 X 2 Y-2 (mid) \r", dump({{-10, -10, STITCH}, {-20, 20, STITCH}})},
        // A last line without a line end is not acted on.
        {"G0 X1 Y1\nG0 X2 Y2", dump({{-10, -10, STITCH}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dump(read_text(c.text)), c.records);
    }
}

TEST(GcodeReader, ThreadCommentsGiveColours) {
    const EmbPattern p = read_text("(Thread0: #ff0000 Red None 12)\n(Thread1: blue None None None)\nG0 X0 Y0\n");
    // Fatal on purpose: the next two lines index the list.
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->color(), 0xFF0000);
    EXPECT_EQ(p.threadlist[1]->color(), 0x0000FF);
}

TEST(GcodeReader, BadWordsStopTheReadAndKeepWhatCameBefore) {
    // In order: an axis letter without a number, a number with two points, a sign without digits,
    // a thread comment without a colour, and a colour word that is not known.
    for (const char* bad : {"G1 XY1\n", "G1 X1.2.3 Y0\n", "G1 X+ Y1\n", "(Thread0:)\n", "(Thread0: nocolour)\n"}) {
        SCOPED_TRACE(bad);
        EmbPattern p;
        const std::string text = std::string("G0 X1 Y1\n") + bad;
        // Braces are needed here: with round ones, and no second argument, the line would declare
        // a function taking a parameter named text.
        ReadCursor c{std::string_view(text)};
        EXPECT_THROW(GcodeReader.read(c, p, {}), FormatError);
        // The reader fills the pattern as it goes, so the move on the line before the bad word is
        // still there after the throw.
        EXPECT_EQ(dump(p), dump({{-10, -10, STITCH}}));
    }
}

TEST(GcodeReader, SurvivesTruncationAndMutation) {
    EmbPattern design;
    design.add_thread(0x123456);
    for (int i = 0; i < 6; ++i) design.stitch(15, -7);
    design.color_change();
    design.stitch(3, 3);
    design.end();
    ByteWriter out("x.gcode");
    write(design, out);
    // The design is first written as a full file, so the sweep starts from text with start block,
    // moves, colour change and end block. The callback checks no records, as damaged text may
    // still be readable text with other moves.
    tormelay_test::sweep(out.bytes(), [](ReadCursor& c) {
        EmbPattern p;
        GcodeReader.read(c, p, {});
    });
}

TEST(KorvanellGcodeWriter, DefaultFileLineByLine) {
    EmbPattern p;
    p.add_thread(0xFF0000);
    // The six records give STITCH_COUNT:6, so jump, trim, stop and end count too. The extents also
    // take in the jump: right is its 200, written 20.000, and the width is 20.0 - 12.3 = 7.7.
    // Extents keep the pattern's signs; the moves below them have theirs turned.
    p.add_stitch_absolute(STITCH, 123, -45);
    p.add_stitch_absolute(STITCH, 133, -45);
    // Neither this jump nor the trim after it gets a line, as there is no default template for
    // them in the output.
    p.add_stitch_absolute(JUMP, 200, 0);
    p.add_stitch_absolute(TRIM, 200, 0);
    // A stop writes a move to its own position before the M00, without a Z line after it.
    p.add_stitch_absolute(STOP, 123, -45);
    p.add_stitch_absolute(END, 123, -45);
    EXPECT_EQ(crlf_lines(machine(p)), (std::vector<std::string>{
                                          "(STITCH_COUNT:6)",
                                          "(EXTENTS_LEFT:12.300)",
                                          "(EXTENTS_TOP:-4.500)",
                                          "(EXTENTS_RIGHT:20.000)",
                                          "(EXTENTS_BOTTOM:0.000)",
                                          "(EXTENTS_WIDTH:7.700)",
                                          "(EXTENTS_HEIGHT:4.500)",
                                          "",
                                          "G90 (use absolute coordinates)",
                                          "G21 (coordinates will be specified in millimeters)",
                                          "G0 X0.0 Y0.0",
                                          "",
                                          "G0 X-12.300 Y4.500",
                                          "G0 Z0.0",
                                          "G0 X-13.300 Y4.500",
                                          "G0 Z1.0",
                                          "G0 X-12.300 Y4.500",
                                          "M00",
                                          "",
                                          "G0 X0.0 Y0.0",
                                          "M30",
                                      }));
}

TEST(KorvanellGcodeWriter, SettingsShapeTheMoves) {
    // One design for all the cases: four stitches, with a trim before the third and a colour
    // change and a jump before the fourth, then a stop. It has no END record, and the record lines
    // end with what the stop writes.
    EmbPattern p;
    p.add_thread(0xFF0000);
    // The red part, 0xC8 = 200, differs from the first thread's 255, so %R in the colour change
    // template shows that the thread being changed to is meant.
    p.add_thread(0xC80000);
    p.add_stitch_absolute(STITCH, 10, 20);
    p.add_stitch_absolute(STITCH, 20, 20);
    p.add_stitch_absolute(TRIM, 20, 20);
    p.add_stitch_absolute(STITCH, 30, 20);
    p.add_stitch_absolute(COLOR_CHANGE, 30, 20);
    p.add_stitch_absolute(JUMP, 40, 20);
    p.add_stitch_absolute(STITCH, 40, 20);
    p.add_stitch_absolute(STOP, 40, 20);

    struct Case {
        const char* what;
        Settings settings;
        std::vector<std::string> records;
    };
    // Alternating Z runs 0.0, 1.0, 0.0, 1.0 over the four stitches; a fixed direction with travel
    // 2.5 climbs to 2.5, 5.0, 7.5 and 10.0. A custom_stop of "None" drops the stop's move together
    // with its M00. In templates a typed backslash and n breaks the line, blanks around the text
    // are trimmed, and the stop's %X has one decimal where the stitch's has three. In laser mode
    // the runs begin at the first, third and fourth stitch, so the warm-up comes three times.
    const Case cases[] = {
        {"spindle and feed: travel after the start and every break, G1 while sewing",
         with({{"spindle_speed", 1000.0}, {"feed_rate", 500.0}}),
         {"G0 X-1.000 Y-2.000", "G0 Z0.0", "G1 X-2.000 Y-2.000", "G0 Z1.0", "G0 X-3.000 Y-2.000", "G0 Z0.0", "M00",
          "G1 X-4.000 Y-2.000", "G0 Z1.0", "G0 X-4.000 Y-2.000", "M00"}},
        {"no flips, z growing by its travel",
         with({{"flip_x", false}, {"flip_y", false}, {"alternate_z", false}, {"stitch_z_travel", 2.5}}),
         {"G0 X1.000 Y2.000", "G0 Z2.5", "G0 X2.000 Y2.000", "G0 Z5.0", "G0 X3.000 Y2.000", "G0 Z7.5", "M00",
          "G0 X4.000 Y2.000", "G0 Z10.0", "G0 X4.000 Y2.000", "M00"}},
        {"no z line when the travel is nil",
         with({{"alternate_z", false}, {"stitch_z_travel", 0.0}, {"custom_stop", "None"}}),
         {"G0 X-1.000 Y-2.000", "G0 X-2.000 Y-2.000", "G0 X-3.000 Y-2.000", "M00", "G0 X-4.000 Y-2.000"}},
        {"templates, with typed line breaks and colour components",
         with({{"custom_stitch", "S %X %Y %Z"},
               {"custom_jump", "J %X,%Y"},
               {"custom_color_change", "M06 T1\\nM03 %R"},
               {"custom_stop", " P %X %Y "}}),
         {"S -1.000 -2.000 0.0", "S -2.000 -2.000 1.0", "S -3.000 -2.000 0.0", "M06 T1", "M03 200", "J -4.000,-2.000",
          "S -4.000 -2.000 1.0", "P -4.0 -2.0"}},
        {"laser: warm-up after the first move of each run; breaks write nothing",
         with({{"laser_mode", true}, {"laser_warm_up_time", 0.5}, {"custom_stitch", "ignored"}}),
         {"G0 X-1.000 Y-2.000", "G0 Z0.0", "G1 G4 P0.50 (wait for laser to warm up)", "G0 X-2.000 Y-2.000", "G0 Z1.0",
          "G0 X-3.000 Y-2.000", "G0 Z0.0", "G1 G4 P0.50 (wait for laser to warm up)", "G0 X-4.000 Y-2.000", "G0 Z1.0",
          "G1 G4 P0.50 (wait for laser to warm up)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(record_lines(machine(p, c.settings)), c.records);
    }
}

TEST(KorvanellGcodeWriter, StartAndEndBlocks) {
    EmbPattern p;
    p.add_thread(0x0A141E);
    p.add_stitch_absolute(STITCH, 0, 0);
    // The spindle maximum 1000.9 is cut to 1000, and a minimum of 0.0 still gets its $31 line, so
    // zero is not the same as unset. Laser mode passes over custom_start but keeps to custom_end,
    // which is trimmed and split at the typed break.
    const auto lines = crlf_lines(machine(p, with({{"max_spindle_speed", 1000.9},
                                                   {"min_spindle_speed", 0.0},
                                                   {"spindle_speed", 800.0},
                                                   {"feed_rate", 1200.0},
                                                   {"laser_mode", true},
                                                   {"dynamic_laser_power", false},
                                                   {"custom_start", "ignored in laser mode"},
                                                   {"custom_end", "  M5\\nM30  \n"}})));
    const std::vector<std::string> start(lines.begin() + 8, lines.begin() + 17);
    EXPECT_EQ(start, (std::vector<std::string>{"G90 (use absolute coordinates)",
                                               "G21 (coordinates will be specified in millimeters)",
                                               "$30=1000 (S value used for maximum spindle speed or laser power)",
                                               "$31=0 (S value used for minimum spindle speed or laser power)",
                                               "$32=1 (enable grbl laser mode)", "M3 (use constant laser power)",
                                               "G0 X0.0 Y0.0", "G1 X0 Y0 S800 F1200", ""}));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), (std::vector<std::string>{"", "M5", "M30"}));

    const auto custom = crlf_lines(machine(p, with({{"custom_start", "T%R %G %B"}})));
    // 0x0A141E has the parts 10, 20 and 30. A custom start takes the place of the whole block, as
    // the empty line follows at once.
    EXPECT_EQ(custom[8], "T10 20 30");
    EXPECT_EQ(custom[9], "");

    // A template that needs a thread the design lacks is an error, not a made-up colour.
    EmbPattern bare;
    bare.add_stitch_absolute(STITCH, 0, 0);
    EXPECT_THROW(machine(bare, with({{"custom_start", "T%R"}})), std::invalid_argument);
    // A setting of the wrong type is refused, not read as zero or as the default.
    EXPECT_THROW(machine(p, with({{"feed_rate", "fast"}})), std::invalid_argument);
}

TEST(GcodeRoundTrip, BothWritersReadBack) {
    EmbPattern design;
    design.add_thread(0xFF0000);
    design.add_thread(0x00FF00);
    for (int i = 0; i < 5; ++i) design.stitch(i % 2 ? 13 : -4, 7);
    design.color_change();
    for (int i = 0; i < 4; ++i) design.stitch(-9, 3);
    design.end();

    // The machine writer, as the export uses it.
    {
        ByteWriter out("x.gcode");
        // The ByteWriter's name is the one hint of a format given here, as the cursor's name is
        // for the read below.
        write(design, out);
        ReadCursor c(out.view(), "x.gcode");
        const auto back = read(c);
        ASSERT_TRUE(back);
        std::vector<Record> stitches;
        for (const Record& r : back->stitches)
            if (r.command_number() == STITCH) stitches.push_back(r);
        // The start and end blocks move to the origin.
        ASSERT_EQ(stitches.size(), 9u + 2u);
        // k starts at 1 to step over the origin move of the start block. It advances for stitches
        // alone, so the colour change and the end do not shift the pairs.
        for (std::size_t i = 0, k = 1; i < design.size(); ++i) {
            if (design[i].command_number() != STITCH) continue;
            // Three decimals of a millimetre are steps of 0.01 units, so these whole-unit
            // positions come back without a rounding loss.
            EXPECT_NEAR(stitches[k].x, design[i].x, 1e-9);
            EXPECT_NEAR(stitches[k].y, design[i].y, 1e-9);
            ++k;
        }
        EXPECT_EQ(back->count_color_changes(), 1u);
    }
    // The plain writer: statistics and thread comments, then bare moves.
    {
        ByteWriter out("x.gcode");
        // Unlike the machine writer this one ends lines with a bare LF and has no blocks that move
        // to the origin, so the read gives exactly nine stitches and k starts at 0.
        write_gcode(design, out);
        const std::string text(out.view());
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_NE(text.find("(THREAD_COUNT: 1)\n(EXTENTS_LEFT: "), std::string::npos);
        EXPECT_NE(text.find("(COMMAND_STITCH: 9)\n(COMMAND_COLOR_CHANGE: 1)\n"), std::string::npos);
        EXPECT_NE(text.find("(Thread0: #ff0000 None None None)\n"), std::string::npos);
        const EmbPattern back = read_text(text);
        std::vector<Record> stitches;
        for (const Record& r : back.stitches)
            if (r.command_number() == STITCH) stitches.push_back(r);
        ASSERT_EQ(stitches.size(), 9u);
        for (std::size_t i = 0, k = 0; i < design.size(); ++i) {
            if (design[i].command_number() != STITCH) continue;
            EXPECT_NEAR(stitches[k].x, design[i].x, 0.01);
            EXPECT_NEAR(stitches[k].y, design[i].y, 0.01);
            ++k;
        }
        EXPECT_EQ(back.count_color_changes(), 1u);
        // Both colours return by way of the thread comments, which the reader turns into the
        // thread list.
        ASSERT_EQ(back.threadlist.size(), 2u);
        EXPECT_EQ(back.threadlist[1]->color(), 0x00FF00);
    }
}
