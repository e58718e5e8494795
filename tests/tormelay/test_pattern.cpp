/*
 * Exercises building, splitting, merging, comparing and post-processing embroidery patterns. A
 * test usually lays out records with from_commands, runs one operation, then reads the command
 * order back through words_of and checks the thread list beside it. Records and threads have to
 * stay in step, because colour commands decide which thread a block takes. The interpolate and fix
 * calls change the pattern in place, while the get_ calls for derived patterns return a new one
 * and leave their source usable for the next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tormelay/emb_functions.h"
#include "tormelay/emb_pattern.h"

using namespace tormelay;

namespace {

// Drops the coordinates, so a comparison covers only which commands remain and in what order.
// Tests that care about position check single records as well.
std::vector<Word> words_of(const EmbPattern& p) {
    std::vector<Word> out;
    for (const auto& r : p.stitches) out.push_back(r.command);
    return out;
}

// Record i stands at x = 10 * i and y = 0, whatever its command is. Three words therefore give x =
// 0, 10 and 20, and a surviving record can be recognised later by its x.
EmbPattern from_commands(std::initializer_list<Word> words, ThreadList threads = {}) {
    EmbPattern p;
    double x = 0;
    for (Word w : words) {
        p.add_stitch_absolute(w, x, 0);
        x += 10;
    }
    p.threadlist = std::move(threads);
    return p;
}

// Each call makes a new object. Two calls with the same colour give threads that are equal in
// value but differ as pointers, and the thread list checks below compare pointers.
ThreadPtr thread(std::int64_t color) { return std::make_shared<EmbThread>(color); }

}  // namespace

TEST(EmbPattern, NewPattern) {
    EmbPattern p;
    EXPECT_EQ(p.size(), 0u);
    // With no records the bounds stay inverted, from plus to minus infinity, so a width or centre
    // computed from them would be meaningless.
    const auto b = p.bounds();
    EXPECT_EQ(b[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(b[2], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(p.get_as_colorblocks().empty());
    // Splitting by command gives one empty block for an empty pattern, while the colour and stitch
    // splits give no block at all.
    ASSERT_EQ(p.get_as_command_blocks().size(), 1u);
    EXPECT_TRUE(p.get_as_command_blocks()[0].empty());
    EXPECT_TRUE(p.get_as_stitchblock().empty());
}

TEST(EmbPattern, RelativeBuildersAndPreviousPosition) {
    EmbPattern p;
    p.stitch(10, 0);
    p.stitch(10, 0);
    EXPECT_EQ(p[1], (Record{20, 0, STITCH}));
    // A bare command leaves the previous position alone, so the next stitch is still measured from
    // (20, 0) and lands on (25, 5).
    p.add_command(COLOR_BREAK);
    p.stitch(5, 5);
    EXPECT_EQ(p[3], (Record{25, 5, STITCH}));
    p.translate(100, 100);
    p.move(1, 1);
    EXPECT_EQ(p[4], (Record{26, 6, JUMP}));  // translation does not move the previous position
    p.needle_change(3);
    // Bits 16 to 23 of the command hold the needle plus one: needle 3 is stored as 4, and decoding
    // takes the one off again. Without an argument the stored value is 1.
    EXPECT_EQ(decode_embroidery_command(p[5].command).needle, 3);
    EXPECT_EQ((p[5].command >> 16) & 0xFF, 4);
    p.needle_change();
    EXPECT_EQ((p[6].command >> 16) & 0xFF, 1);
    // The count covers the jump, the colour break and the needle changes too, not just records
    // with STITCH.
    EXPECT_EQ(p.count_stitches(), 7u);
}

TEST(EmbPattern, InsertStitchRelative) {
    EmbPattern p;
    // With no record in front, the offset counts from the origin. Inserting does not move the
    // previous position, which is still 0 afterwards.
    p.insert_stitch_relative(0, STITCH, 3, 4);
    EXPECT_EQ(p[0], (Record{3, 4, STITCH}));
    EXPECT_EQ(p.previous_x(), 0);

    EmbPattern q = from_commands({STITCH, STITCH, STITCH});
    // The offset is added to the record before the insertion point: index 1 stands at (10, 0),
    // which gives (11, 1).
    q.insert_stitch_relative(2, JUMP, 1, 1);
    EXPECT_EQ(q[2], (Record{11, 1, JUMP}));
    // Relative inserts outside the list are ignored, here at 7 and -9, so the size only grew from
    // 3 to 4.
    q.insert_stitch_relative(7, JUMP, 1, 1);
    q.insert_stitch_relative(-9, JUMP, 1, 1);
    EXPECT_EQ(q.size(), 4u);
    q.insert_stitch_relative(-1, TRIM, 0, 0);  // before the last, relative to the one before it
    EXPECT_EQ(q[3], (Record{11, 1, TRIM}));
    // Plain insert clamps its position instead of ignoring it: 100 appends and -100 puts the
    // record in front.
    q.insert(100, END);
    EXPECT_EQ(q.stitches.back().command, END);
    q.insert(-100, STOP);
    EXPECT_EQ(q[0].command, STOP);
}

TEST(EmbPattern, ColorBlocksAndStitchBlocks) {
    auto a = thread(0xFF0000);
    auto b = thread(0x00FF00);
    {
        // A COLOR_CHANGE closes the block it ends and is counted in it, hence 3 records and then
        // 2. The stitch blocks hold only the sewn records, hence 2 in the first.
        EmbPattern p = from_commands({STITCH, STITCH, COLOR_CHANGE, STITCH, END}, {a, b});
        const auto blocks = p.get_as_colorblocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].stitches.size(), 3u);
        EXPECT_EQ(blocks[0].thread, a);
        EXPECT_EQ(blocks[1].stitches.size(), 2u);
        EXPECT_EQ(blocks[1].thread, b);
        const auto sb = p.get_as_stitchblock();
        ASSERT_EQ(sb.size(), 2u);
        EXPECT_EQ(sb[0].stitches.size(), 2u);
        EXPECT_EQ(sb[1].thread, b);
    }
    {
        // COLOR_BREAK only separates blocks and belongs to neither side. The leading one opens no
        // empty block and uses up no thread, so the first stitches still get thread a.
        EmbPattern p = from_commands({COLOR_BREAK, STITCH, STITCH, COLOR_BREAK, STITCH}, {a, b});
        const auto blocks = p.get_as_colorblocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].stitches.size(), 2u);
        EXPECT_EQ(blocks[0].thread, a);
        EXPECT_EQ(blocks[1].thread, b);
    }
    {
        // NEEDLE_SET works the other way round from COLOR_CHANGE: it becomes the first record of
        // the block it starts.
        EmbPattern p = from_commands({STITCH, NEEDLE_SET, STITCH, NEEDLE_SET, STITCH});
        const auto blocks = p.get_as_colorblocks();
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[1].stitches[0].command, NEEDLE_SET);
        EXPECT_EQ(blocks[2].stitches[0].command, NEEDLE_SET);
    }
    {
        // A leading COLOR_CHANGE forms a block of its own and uses up thread a, so the stitch
        // after it is sewn with b.
        EmbPattern p = from_commands({COLOR_CHANGE, STITCH}, {a, b});
        const auto blocks = p.get_as_colorblocks();
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].stitches.size(), 1u);
        EXPECT_EQ(blocks[1].thread, b);
    }
    {
        // A jump splits the stitches into two blocks without moving on to the next thread. Only
        // the colour change does that, so the threads run a, a, b.
        EmbPattern p = from_commands({STITCH, STITCH, JUMP, STITCH, COLOR_CHANGE, STITCH}, {a, b});
        const auto sb = p.get_as_stitchblock();
        ASSERT_EQ(sb.size(), 3u);
        EXPECT_EQ(sb[1].thread, a);
        EXPECT_EQ(sb[2].thread, b);
    }
}

TEST(EmbPattern, FillerThreads) {
    EmbPattern p;
    p.add_thread(0x111111);
    p.add_thread("blue");
    // An index past the end yields a stand-alone filler that is not added to the list. The count
    // stays at 2, and get_thread still throws for the same index.
    const auto f = p.get_thread_or_filler(5);
    EXPECT_EQ(f->description, "Random");
    EXPECT_EQ(p.count_threads(), 2u);
    EXPECT_THROW(p.get_thread(5), std::out_of_range);
    EXPECT_EQ(p.get_thread(1)->color(), 0x0000FF);
}

TEST(EmbPattern, AddPattern) {
    auto red = thread(0xFF0000);
    auto blue = thread(0x0000FF);
    EmbPattern p = from_commands({STITCH, STITCH, END}, {red});
    p.metadata("name", "first");
    // The leading COLOR_CHANGE of q would skip a thread after the join, so it is turned into
    // NO_COMMAND with its record kept. The COLOR_BREAK after the first added stitch stays. For a
    // metadata key that both patterns have, the added value wins.
    EmbPattern q = from_commands({COLOR_CHANGE, STITCH, COLOR_BREAK, STITCH}, {thread(0xFF0000), blue});
    q.metadata("name", "second");
    p.add_pattern(q);
    // Equal first thread: one thread fewer and no colour change; the trailing END is gone.
    EXPECT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[1], blue);
    EXPECT_EQ(words_of(p), (std::vector<Word>{STITCH, STITCH, NO_COMMAND, STITCH, COLOR_BREAK, STITCH}));
    EXPECT_EQ(p.get_metadata("name"), Value("second"));

    EmbPattern r = from_commands({STITCH}, {red});
    // The shift and scale are written as matrix commands ahead of the colour change and the added
    // stitch. A missing y shift counts as 0, and a single scale factor is used for both axes.
    r.add_pattern(from_commands({STITCH}, {blue}), 5.0, std::nullopt, 2.0);
    EXPECT_EQ(words_of(r), (std::vector<Word>{STITCH, MATRIX_TRANSLATE, MATRIX_SCALE, COLOR_CHANGE, STITCH}));
    EXPECT_EQ(r[1], (Record{5, 0, MATRIX_TRANSLATE}));
    EXPECT_EQ(r[2], (Record{2, 2, MATRIX_SCALE}));

    // A pattern with nothing sewn and no thread takes the added threads without a change.
    EmbPattern empty;
    empty.add_pattern(from_commands({STITCH}, {blue}));
    EXPECT_EQ(words_of(empty), (std::vector<Word>{STITCH}));
    EXPECT_EQ(empty.threadlist.size(), 1u);
}

TEST(EmbPattern, InPlaceAdding) {
    EmbPattern p;
    p += std::string_view("red");
    EXPECT_TRUE(p.stitches.empty());  // nothing sewn yet: no colour change
    p.stitch(1, 1);
    p += thread(0x00FF00);
    EXPECT_EQ(words_of(p), (std::vector<Word>{STITCH, COLOR_CHANGE}));
    // A command added by itself is stored at (0, 0), although the last stitch was at (1, 1).
    p += Word{TRIM};
    EXPECT_EQ(p.stitches.back(), (Record{0, 0, TRIM}));
    // Source and target are the same object here, so the copy has to stop at the three records
    // present at the start and not chase its own growth.
    p += p;
    EXPECT_EQ(p.size(), 7u);  // three records, a colour change (different first thread), three copies
    const std::size_t before = p.size();
    // Pairs are absolute points, so the previous position ends at x = 3 and is not summed up from
    // earlier stitches.
    p += std::vector<std::pair<double, double>>{{1, 2}, {3, 4}};
    EXPECT_EQ(p.size(), before + 2);
    EXPECT_EQ(p.previous_x(), 3);
    p += std::pair<std::string, Value>{"name", "n"};
    EXPECT_EQ(p.get_metadata("name"), Value("n"));

    EmbPattern blocks;
    // A block without points still registers its thread but writes no records, not even the
    // closing break.
    blocks.add_block(std::vector<double>{}, thread(1));
    EXPECT_TRUE(blocks.stitches.empty());
    EXPECT_EQ(blocks.threadlist.size(), 1u);
    // The flat list is read as x, y pairs, so four numbers make two stitches, followed by a
    // COLOR_BREAK that ends the block.
    blocks.add_block(std::vector<double>{1, 2, 3, 4});
    EXPECT_EQ(words_of(blocks), (std::vector<Word>{STITCH, STITCH, COLOR_BREAK}));
}

TEST(EmbPattern, EqualityComparesRecordsThreadValuesAndMetadata) {
    // Builds new thread objects on each call. Copies of p would share its threads, and a case that
    // edits a thread would then change both sides of the comparison.
    auto base = [] {
        EmbPattern p = from_commands({STITCH, JUMP, STITCH}, {thread(0xFF0000), thread(0x00FF00)});
        p.metadata("name", "rose");
        p.metadata("author", "me");
        return p;
    };
    const EmbPattern p = base();
    // Equal threads that are not the same objects, metadata set in another order.
    EmbPattern same = from_commands({STITCH, JUMP, STITCH}, {thread(0xFF0000), thread(0x00FF00)});
    same.metadata("author", "me");
    same.metadata("name", "rose");
    EXPECT_TRUE(p == same);
    EXPECT_FALSE(p != same);
    EXPECT_TRUE(EmbPattern() == EmbPattern());

    struct Case {
        const char* change;
        std::function<void(EmbPattern&)> apply;
    };
    // Each entry alters one aspect of a fresh pattern, so a failure, printed with its text, names
    // the part that the comparison overlooks.
    const std::vector<Case> cases = {
        {"a coordinate", [](EmbPattern& q) { q[1].y = 0.5; }},
        {"a command", [](EmbPattern& q) { q[1].command = TRIM; }},
        {"one record more", [](EmbPattern& q) { q.stitch(); }},
        {"a thread colour", [](EmbPattern& q) { q.threadlist[1] = thread(0x0000FF); }},
        {"a thread text", [](EmbPattern& q) { q.threadlist[0]->description = "red"; }},
        {"one thread fewer", [](EmbPattern& q) { q.threadlist.pop_back(); }},
        {"the threads' order", [](EmbPattern& q) { std::swap(q.threadlist[0], q.threadlist[1]); }},
        {"a metadata value", [](EmbPattern& q) { q.metadata("author", "you"); }},
        {"a metadata key more", [](EmbPattern& q) { q.metadata("copyright", "me"); }},
        {"a metadata kind", [](EmbPattern& q) { q.metadata("author", 1); }},
    };
    // Both operators and both operand orders are checked, because an extra key or thread on one
    // side could be missed when only the other side is walked.
    for (const auto& c : cases) {
        EmbPattern changed = base();
        c.apply(changed);
        EXPECT_FALSE(p == changed) << c.change;
        EXPECT_TRUE(p != changed) << c.change;
        EXPECT_FALSE(changed == p) << c.change;
    }
    // A copy shares the threads, so a change to one of them shows in both.
    EmbPattern copy = p;
    copy.threadlist[0]->description = "shared";
    EXPECT_TRUE(p == copy);
}

// Counts are padded to three columns. A missing name leaves no gap, while an empty name that was
// set still leaves its two spaces.
TEST(EmbPattern, TextNamesThePatternAndCountsRecordsAndThreads) {
    EmbPattern p;
    EXPECT_EQ(p.str(), "EmbPattern (commands:   0, threads:   0)");
    p = from_commands({STITCH, STITCH, END}, {thread(1)});
    p.metadata("name", "rose");
    EXPECT_EQ(p.str(), "EmbPattern rose (commands:   3, threads:   1)");
    p.metadata("name", 12);
    EXPECT_EQ(p.str(), "EmbPattern 12 (commands:   3, threads:   1)");
    p.metadata("name", "");
    EXPECT_EQ(p.str(), "EmbPattern  (commands:   3, threads:   1)");
    // Wider counts are not cut.
    for (int i = 0; i < 1234; ++i) p.stitch(1, 0);
    EXPECT_EQ(p.str(), "EmbPattern  (commands: 1237, threads:   1)");
}

// Only the last dot of the final path part counts, and leading dots never start an extension. The
// case of the extension is kept.
TEST(EmbPattern, ExtensionByFilename) {
    const std::pair<const char*, const char*> cases[] = {
        {"design.PES", "PES"}, {"archive.tar.gz", "gz"}, {"noext", ""}, {".hidden", ""}, {"dir.d/file", ""},
        {"name.", ""},         {"/a/b.dst", "dst"},      {"..x", ""},
    };
    for (const auto& [name, ext] : cases) EXPECT_EQ(get_extension_by_filename(name), ext) << name;
}

TEST(PostProcessing, FixColorCount) {
    // Two colour changes with nothing sewn between them need only one more thread. One thread is
    // given, so one filler is added and the list ends at 2.
    EmbPattern p = from_commands({STITCH, COLOR_CHANGE, COLOR_CHANGE, STITCH, JUMP, STITCH}, {thread(1)});
    p.fix_color_count();
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[1]->description, "Random");
}

TEST(PostProcessing, DuplicateColorAsStopAndBack) {
    auto red = thread(0xFF0000);
    auto red2 = thread(0xFF0000);
    auto blue = thread(0x0000FF);
    // The first change goes between equal colours, so it becomes a STOP and the repeated thread is
    // dropped. The remaining change then leads to blue.
    EmbPattern p = from_commands({STITCH, COLOR_CHANGE, STITCH, COLOR_CHANGE, STITCH}, {red, red2, blue});
    p.interpolate_duplicate_color_as_stop();
    EXPECT_EQ(words_of(p), (std::vector<Word>{STITCH, STOP, STITCH, COLOR_CHANGE, STITCH}));
    EXPECT_EQ(p.threadlist, (ThreadList{red, blue}));

    // Three colours are sewn but only two threads are listed. Red and blue differ, and the last
    // change has no thread to compare with, so nothing is altered.
    EmbPattern short_list = from_commands({STITCH, COLOR_CHANGE, STITCH, COLOR_CHANGE, STITCH}, {red, blue});
    short_list.interpolate_duplicate_color_as_stop();
    EXPECT_EQ(words_of(short_list), (std::vector<Word>{STITCH, COLOR_CHANGE, STITCH, COLOR_CHANGE, STITCH}));

    // The reverse step repeats the thread in use, so the list holds the same red object twice.
    EmbPattern s = from_commands({STITCH, STOP, STITCH, COLOR_CHANGE, STITCH}, {red, blue});
    s.interpolate_stop_as_duplicate_color();
    EXPECT_EQ(words_of(s), (std::vector<Word>{STITCH, COLOR_CHANGE, STITCH, COLOR_CHANGE, STITCH}));
    EXPECT_EQ(s.threadlist, (ThreadList{red, red, blue}));
}

TEST(PostProcessing, InterpolateTrims) {
    // One stitch, then a run of three jumps of 10 each, so the closing stitch falls on x = 30.
    auto jumps = [] {
        EmbPattern p;
        p.add_stitch_absolute(STITCH, 0, 0);
        p.move(10, 0);
        p.move(10, 0);
        p.move(10, 0);
        p.stitch(0, 0);
        return p;
    };
    struct Case {
        int n;
        std::size_t trims;
    };
    // A run is trimmed once it has at least n jumps: three jumps satisfy 3 and 2 but not 4. The
    // trim goes before the first jump, at the last sewn point.
    for (const auto& c : {Case{3, 1}, Case{2, 1}, Case{4, 0}}) {
        EmbPattern p = jumps();
        p.interpolate_trims(c.n);
        EXPECT_EQ(p.count_stitch_commands(TRIM), c.trims) << c.n;
        if (c.trims) {
            EXPECT_EQ(p[1], (Record{0, 0, TRIM}));
        }
    }
    EmbPattern d = jumps();
    // No single jump reaches 15, so the distance has to be measured over the run.
    d.interpolate_trims(std::nullopt, 15.0);
    EXPECT_EQ(d[1].command, TRIM);

    // The two jumps cancel out, 5 - 5 = 0. Such a run is removed by default and kept when the last
    // argument is false.
    auto back_and_forth = [] {
        EmbPattern p;
        p.stitch(0, 0);
        p.move(5, 0);
        p.move(-5, 0);
        p.stitch(1, 0);
        return p;
    };
    EmbPattern clipped = back_and_forth();
    clipped.interpolate_trims(3);
    EXPECT_EQ(words_of(clipped), (std::vector<Word>{STITCH, STITCH}));
    EmbPattern kept = back_and_forth();
    kept.interpolate_trims(3, std::nullopt, false);
    EXPECT_EQ(kept.size(), 4u);

    // The thread is already cut here, so four jumps do not bring a second trim although the limit
    // is 3.
    EmbPattern after_trim;
    after_trim.stitch(0, 0);
    after_trim.trim();
    for (int i = 0; i < 4; ++i) after_trim.move(10, 0);
    after_trim.interpolate_trims(3);
    EXPECT_EQ(after_trim.count_stitch_commands(TRIM), 1u);
}

TEST(PostProcessing, FrameEject) {
    // A stop becomes a frame eject only with a jump before it and a jump or the END after it.
    // Those neighbours are absorbed, END included; without the second jump the records stay as
    // they are.
    EmbPattern a = from_commands({STITCH, JUMP, STOP, JUMP, STITCH});
    a.interpolate_frame_eject();
    EXPECT_EQ(words_of(a), (std::vector<Word>{STITCH, FRAME_EJECT, STITCH}));
    EXPECT_EQ(a[1].x, 20);  // at the stop's point
    EmbPattern b = from_commands({STITCH, JUMP, STOP, STITCH});
    b.interpolate_frame_eject();
    EXPECT_EQ(words_of(b), (std::vector<Word>{STITCH, JUMP, STOP, STITCH}));
    EmbPattern c = from_commands({STITCH, JUMP, STOP, END});
    c.interpolate_frame_eject();
    EXPECT_EQ(words_of(c), (std::vector<Word>{STITCH, FRAME_EJECT}));
}

TEST(PostProcessing, MoveCenterToOrigin) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 3, 5);
    // The centre (1.5, 2.5) is rounded to whole units, halves going to the even number, so the
    // shift is (-2, -2) and not (-2, -3).
    p.move_center_to_origin();
    EXPECT_EQ(p[0], (Record{-2, -2, STITCH}));
    EmbPattern empty;
    empty.move_center_to_origin();
    EXPECT_TRUE(empty.stitches.empty());
}

TEST(PostProcessing, DerivedPatterns) {
    // A run of jumps shrinks to a single one at the point of the last, here x = 20, with a trim in
    // front when the run is long enough. A run that ends the pattern is handled the same way.
    EmbPattern p = from_commands({STITCH, JUMP, JUMP, STITCH});
    EXPECT_EQ(words_of(p.get_pattern_interpolate_trim(2)), (std::vector<Word>{STITCH, TRIM, JUMP, STITCH}));
    EXPECT_EQ(p.get_pattern_interpolate_trim(2)[2].x, 20);
    EXPECT_EQ(words_of(p.get_pattern_interpolate_trim(3)), (std::vector<Word>{STITCH, JUMP, STITCH}));
    EmbPattern tail = from_commands({STITCH, JUMP, JUMP});
    EXPECT_EQ(words_of(tail.get_pattern_interpolate_trim(2)), (std::vector<Word>{STITCH, TRIM, JUMP}));

    // Each run of jumps turns into one STITCH_BREAK, whether it has two jumps or one.
    EmbPattern m = from_commands({STITCH, JUMP, JUMP, STITCH, JUMP, STITCH});
    EXPECT_EQ(words_of(m.get_pattern_merge_jumps()),
              (std::vector<Word>{STITCH, STITCH_BREAK, STITCH, STITCH_BREAK, STITCH}));

    auto a = thread(1);
    auto b = thread(2);
    // Every colour section opens with a COLOR_BREAK, the first included. A jump within a colour
    // becomes a SEQUENCE_BREAK and a COLOR_CHANGE gives way to the next COLOR_BREAK.
    EmbPattern s = from_commands({STITCH, STITCH, JUMP, STITCH, COLOR_CHANGE, STITCH}, {a, b});
    const EmbPattern stable = s.get_stable_pattern();
    EXPECT_EQ(words_of(stable),
              (std::vector<Word>{COLOR_BREAK, STITCH, STITCH, SEQUENCE_BREAK, STITCH, COLOR_BREAK, STITCH}));
    EXPECT_EQ(stable.threadlist, (ThreadList{a, b}));
}
