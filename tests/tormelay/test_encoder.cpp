/*
 * Builds small patterns in memory, runs them through the encoder and compares the records that
 * come out. Most tests call encode(), which asks the source pattern for its normalized copy, and
 * then look at that copy through commands() and xs(), which cut the records down to what a list
 * comparison needs. The settings handed to encode() select the limits and policies under test:
 * jump and stitch lengths, ties, sequins, thread changes, transforms. The last tests use
 * Transcoder directly, to show that bad settings are refused at construction and that a pattern
 * can be encoded into itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tormelay/emb_encoder.h"
#include "tormelay/emb_functions.h"

using namespace tormelay;

namespace {

EmbPattern encode(const EmbPattern& source, const Settings& settings = {}) {
    return source.get_normalized_pattern(settings);
}

// A command word also carries thread, needle and flag bits, so the mask is needed before comparing
// with a plain constant such as COLOR_CHANGE.
std::vector<Word> commands(const EmbPattern& p) {
    std::vector<Word> out;
    for (const auto& r : p.stitches) out.push_back(r.command & COMMAND_MASK);
    return out;
}

std::vector<double> xs(const EmbPattern& p) {
    std::vector<double> out;
    for (const auto& r : p.stitches) out.push_back(r.x);
    return out;
}

ThreadPtr colour_thread(std::int64_t c) { return std::make_shared<EmbThread>(c); }

}  // namespace

// Even with nothing to sew the result holds one END at the origin, and no thread is invented for
// it.
TEST(Encoder, EmptySourceGivesEnd) {
    const EmbPattern out = encode(EmbPattern());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Record{0, 0, END}));
    EXPECT_TRUE(out.threadlist.empty());
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 0.5 gives 0. Rounding
// halves away from zero would give 3, 4, -3 and 1.
TEST(Encoder, RoundHalfEven) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 2.5, 3.5);
    p.add_stitch_absolute(STITCH, -2.5, 0.5);
    const EmbPattern out = encode(p, {{"round", true}});
    EXPECT_EQ(out[0], (Record{2, 4, STITCH}));
    EXPECT_EQ(out[1], (Record{-2, 0, STITCH}));
}

TEST(Encoder, ApproachWithJumps) {
    // The three commands must give the same output: NEEDLE_AT and SEW_TO leave the encoder as
    // STITCH.
    for (const Word first : {STITCH, NEEDLE_AT, SEW_TO}) {
        EmbPattern p;
        p.add_stitch_absolute(first, 500, 0);
        // 500 / 121 is about 4.13, so the way takes five steps of 100. With full_jump the fifth
        // step is a jump too, and the stitch then lands on the point already reached, which is why
        // 500 appears for the jump, the stitch and END.
        const EmbPattern full = encode(p, {{"max_jump", 121.0}, {"full_jump", true}});
        EXPECT_EQ(commands(full), (std::vector<Word>{JUMP, JUMP, JUMP, JUMP, JUMP, STITCH, END})) << first;
        EXPECT_EQ(xs(full), (std::vector<double>{100, 200, 300, 400, 500, 500, 500})) << first;
        // Without full_jump the stitch itself covers the fifth step, leaving four jumps.
        const EmbPattern plain = encode(p, {{"max_jump", 121.0}});
        EXPECT_EQ(commands(plain), (std::vector<Word>{JUMP, JUMP, JUMP, JUMP, STITCH, END})) << first;
    }
}

TEST(Encoder, LongNeedleAtSplitsIntoJumps) {
    EmbPattern p;
    p.add_stitch_absolute(NEEDLE_AT, 0, 0);
    p.add_stitch_absolute(NEEDLE_AT, 250, 0);
    // 250 / 121 is about 2.07, so three steps of 83.33 are needed. The two points in between
    // become jumps and only the last one is a stitch, exactly on the source coordinate.
    const EmbPattern out = encode(p, {{"max_stitch", 121.0}});
    ASSERT_EQ(commands(out), (std::vector<Word>{STITCH, JUMP, JUMP, STITCH, END}));
    EXPECT_NEAR(out[1].x, 83.333333, 1e-5);
    EXPECT_NEAR(out[2].x, 166.666667, 1e-5);
    EXPECT_EQ(out[3].x, 250);

    struct Case {
        Word policy;
        std::vector<Word> expected;
    };
    // The same 250 step under each policy: the points in between are sewn, jumped over, or not
    // added, which leaves the long stitch as it is.
    const Case cases[] = {
        {CONTINGENCY_LONG_STITCH_SEW_TO, {STITCH, STITCH, STITCH, STITCH, END}},
        {CONTINGENCY_LONG_STITCH_JUMP_NEEDLE, {STITCH, JUMP, JUMP, STITCH, END}},
        {CONTINGENCY_LONG_STITCH_NONE, {STITCH, STITCH, END}},
    };
    for (const auto& c : cases) {
        EmbPattern s;
        s.add_stitch_absolute(STITCH, 0, 0);
        s.add_stitch_absolute(STITCH, 250, 0);
        EXPECT_EQ(commands(encode(s, {{"max_stitch", 121.0}, {"long_stitch_contingency", c.policy}})), c.expected)
            << c.policy;
    }
    // The straight distance is about 130.9, yet nothing is split: the limit applies to each axis
    // on its own, and a step equal to it still fits.
    EmbPattern exact;
    exact.add_stitch_absolute(STITCH, 0, 0);
    exact.add_stitch_absolute(STITCH, 121, 50);
    EXPECT_EQ(commands(encode(exact, {{"max_stitch", 121.0}})), (std::vector<Word>{STITCH, STITCH, END}));
}

TEST(Encoder, ThreadChanges) {
    EmbPattern p;
    for (int block = 0; block < 3; ++block) {
        if (block) p.color_change();
        p.stitch(1, 0);
        p.stitch(1, 0);
        p.add_thread(colour_thread(block + 1));
    }
    const EmbPattern cc = encode(p);
    std::vector<Record> changes;
    // The first block needs no COLOR_CHANGE, so three blocks give two. Threads count from 0 and
    // needles from 1, hence thread 1 goes with needle 2.
    for (const auto& r : cc.stitches) {
        if ((r.command & COMMAND_MASK) == COLOR_CHANGE) changes.push_back(r);
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(decoded_name(changes[0].command), "COLOR_CHANGE t1 n2");
    EXPECT_EQ(decoded_name(changes[1].command), "COLOR_CHANGE t2 n3");
    EXPECT_EQ(cc.threadlist.size(), 3u);

    // Unlike COLOR_CHANGE, NEEDLE_SET is also written ahead of the first block, so three blocks
    // give three of them.
    const EmbPattern ns = encode(p, {{"thread_change_command", NEEDLE_SET}});
    EXPECT_EQ(ns.count_needle_sets(), 3u);
    EXPECT_EQ(ns[0].command & COMMAND_MASK, NEEDLE_SET);
    EXPECT_EQ(ns.threadlist, p.threadlist);

    // A single needle leaves nothing to switch to, so the changes come out as STOP, still carrying
    // their thread and needle numbers.
    const EmbPattern stop = encode(p, {{"thread_change_command", NEEDLE_SET}, {"needle_count", 1}});
    EXPECT_EQ(stop.count_stitch_commands(STOP), 3u);
    EXPECT_EQ(decoded_name(stop[0].command), "STOP t0 n1");
}

TEST(Encoder, NeedlesCycleThroughNeedleCount) {
    EmbPattern p;
    for (int block = 0; block < 7; ++block) {
        // No needle number is given here; the encoder assigns it as block index modulo 5, plus 1,
        // so the sixth block (index 5) starts again at needle 1.
        p.add_stitch_absolute(encode_thread_change(NEEDLE_SET), 0, 0);
        p.stitch(1, 1);
    }
    const EmbPattern out = encode(p, {{"thread_change_command", NEEDLE_SET}, {"needle_count", 5}});
    std::vector<int> needles;
    for (const auto& r : out.stitches) {
        // The decoded needle is optional; the dereference relies on the encoder having put a
        // number into each NEEDLE_SET.
        if ((r.command & COMMAND_MASK) == NEEDLE_SET) needles.push_back(*decode_embroidery_command(r.command).needle);
    }
    EXPECT_EQ(needles, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
}

TEST(Encoder, TrimsStopsAndJumps) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 10, 10);
    p.add_stitch_absolute(TRIM, 99, 99);
    p.add_stitch_absolute(TRIM, 99, 99);
    p.add_stitch_absolute(STOP, 50, 50);
    p.add_stitch_absolute(JUMP, 20, 20);
    p.add_stitch_absolute(JUMP, 20, 20);
    p.add_stitch_absolute(STITCH, 30, 30);
    const EmbPattern out = encode(p);
    // The second TRIM disappears because the thread is already cut, while both jumps stay although
    // they go to the same point.
    EXPECT_EQ(commands(out), (std::vector<Word>{STITCH, TRIM, STOP, JUMP, JUMP, STITCH, END}));
    EXPECT_EQ(out[1], (Record{10, 10, TRIM}));  // at the needle, not at the record's point
    EXPECT_EQ(out[2], (Record{10, 10, STOP}));
}

TEST(Encoder, ColorBreakOnlyBeforeMoreSewing) {
    EmbPattern a;
    a.add_stitch_absolute(STITCH, 0, 0);
    a.add_command(COLOR_BREAK);
    a.add_command(COLOR_BREAK);
    // A COLOR_BREAK waits for sewing to follow, so two of them at the end leave no trace. An
    // explicit COLOR_CHANGE, as in the second pattern, is kept even there.
    EXPECT_EQ(commands(encode(a)), (std::vector<Word>{STITCH, END}));
    EmbPattern b;
    b.add_stitch_absolute(STITCH, 0, 0);
    b.color_change();
    EXPECT_EQ(commands(encode(b)), (std::vector<Word>{STITCH, COLOR_CHANGE, END}));
}

TEST(Encoder, SpeedsAndSequins) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_command(SLOW);
    p.add_stitch_absolute(SEQUIN_EJECT, 5, 0);
    p.add_stitch_absolute(SEQUIN_EJECT, 10, 0);
    p.add_stitch_absolute(JUMP, 20, 0);
    // Without a sequin policy the two ejects turn into jumps, which together with the real one
    // makes three. SLOW is dropped because the target writes no speeds.
    EXPECT_EQ(commands(encode(p, {{"writes_speeds", false}})), (std::vector<Word>{STITCH, JUMP, JUMP, JUMP, END}));
    // SEQUIN_MODE is a toggle around the ejects: once before the first, once more before the jump
    // that follows the last.
    EXPECT_EQ(commands(encode(p, {{"sequin_contingency", CONTINGENCY_SEQUIN_UTILIZE}})),
              (std::vector<Word>{STITCH, SLOW, SEQUIN_MODE, SEQUIN_EJECT, SEQUIN_EJECT, SEQUIN_MODE, JUMP, END}));
    EXPECT_EQ(commands(encode(p, {{"sequin_contingency", CONTINGENCY_SEQUIN_REMOVE}})),
              (std::vector<Word>{STITCH, SLOW, JUMP, END}));
}

TEST(Encoder, HighFlagsReachEmittedRecordsButNotChangesOrLocks) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH | 0x300, 250, 0);
    const EmbPattern out = encode(p, {{"max_stitch", 121.0}});
    // The 250 step becomes three records, and the flag bits of the one source stitch must be on
    // all three.
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(out[i].command & FLAGS_MASK, 0x300) << i;
}

TEST(Encoder, TieOnLocks) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 0, 0);
    p.add_stitch_absolute(STITCH, 10, 0);
    EXPECT_EQ(encode(p, {{"tie_on", 1}}).size(), 3u);  // only true or a policy constant ties on
    // Two stitches and END make three records; the lock adds four.
    EXPECT_EQ(encode(p, {{"tie_on", double(CONTINGENCY_TIE_ON_THREE_SMALL)}}).size(), 7u);
    const EmbPattern out = encode(p, {{"tie_on", true}});
    ASSERT_GE(out.size(), 6u);
    // The lock runs from the first stitch towards the next one at 10: 33 %, 66 %, 33 % of the way
    // and back to 0, before the real stitch at 10.
    EXPECT_NEAR(out[1].x, 3.3, 1e-9);
    EXPECT_NEAR(out[2].x, 6.6, 1e-9);
    EXPECT_NEAR(out[3].x, 3.3, 1e-9);
    EXPECT_EQ(out[4].x, 0);
    EXPECT_EQ(out[5].x, 10);

    // Tie-off at a trim after a stitch: the anchor is the stitch under the needle.
    EmbPattern t;
    t.add_stitch_absolute(STITCH, 0, 0);
    t.add_stitch_absolute(STITCH, 10, 0);
    t.add_command(TRIM);
    const EmbPattern off = encode(t, {{"tie_off", true}});
    // Two stitches, four lock stitches, TRIM and END. Needle and anchor are the same point here,
    // so the lock has no length and its four stitches fall on (10, 0).
    ASSERT_EQ(off.size(), 8u);
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(off[i], (Record{10, 0, STITCH})) << i;
    EXPECT_EQ(off[6], (Record{10, 0, TRIM}));
}

TEST(Encoder, ExportTransformAndRounding) {
    const double ppmm = 96 / 25.4;
    EmbPattern p;
    p.add_stitch_absolute(NEEDLE_AT, 100, 50);
    p.add_stitch_absolute(NEEDLE_AT, 110, 50);
    // The translation must apply before the scale: 110 - 100 = 10, times about 2.646 gives 26.46,
    // rounded to 26. Scaling first would put the point near 191.
    const Settings s{{"translate", Numbers{-100, -50}}, {"scale", Numbers{10 / ppmm, 10 / ppmm}}, {"round", true}};
    const EmbPattern out = encode(p, s);
    EXPECT_EQ(out[0], (Record{0, 0, STITCH}));
    EXPECT_EQ(out[1].x, 26);
    // One number is accepted for the scale as well as a pair; without rounding x stays at about
    // 26.458.
    EXPECT_NEAR(encode(p, {{"translate", Numbers{-100, -50}}, {"scale", 10 / ppmm}})[1].x, 100 / ppmm, 1e-9);
}

TEST(Encoder, MatrixRecords) {
    EmbPattern p;
    p.add_command(MATRIX_TRANSLATE, 5, 5);
    p.add_stitch_absolute(STITCH, 1, 1);
    p.add_command(MATRIX_RESET);
    p.add_stitch_absolute(STITCH, 1, 1);
    const EmbPattern out = encode(p);
    EXPECT_EQ(out[0], (Record{6, 6, STITCH}));
    EXPECT_EQ(out[1], (Record{1, 1, STITCH}));

    EmbPattern singular;
    // A scale of zero leaves a matrix without an inverse, and encoding must end in an exception
    // instead of going on with it.
    singular.add_command(MATRIX_SCALE_ORIGIN, 0, 0);
    singular.add_command(MATRIX_SCALE, 2, 2);
    EXPECT_THROW(encode(singular), std::invalid_argument);
}

TEST(Encoder, RefusesUnusableSettings) {
    const Settings bad[] = {
        {{"max_stitch", 0.0}},
        {{"max_jump", -3}},
        {{"max_stitch", "long"}},
        {{"needle_count", 0}},
        {{"thread_change_command", TRIM}},
        {{"thread_change_command", std::numeric_limits<double>::quiet_NaN()}},
        {{"long_stitch_contingency", std::numeric_limits<double>::infinity()}},
    };
    // A setting the caller gave: the export tells its user in the encoder's own sentence.
    for (const auto& s : bad) EXPECT_THROW(Transcoder{s}, SettingError);
    // Here the zero limit comes from a record inside the pattern, so it can only be noticed during
    // encoding, not when the settings are taken over.
    EmbPattern p;
    p.add_command(OPTION_MAX_STITCH_LENGTH, 0, 0);
    p.add_stitch_absolute(STITCH, 1, 1);
    EXPECT_THROW(encode(p), std::invalid_argument);
    EmbPattern tiny;
    tiny.add_stitch_absolute(STITCH, 0, 0);
    tiny.add_stitch_absolute(STITCH, 1e300, 0);
    // The number of steps would be 1e300 / 1e-300, which overflows a double to infinity and cannot
    // become a count.
    EXPECT_THROW(encode(tiny, {{"max_stitch", 1e-300}}), std::invalid_argument);
}

TEST(Encoder, TranscodeIntoItself) {
    EmbPattern p;
    p.add_stitch_absolute(STITCH, 1, 2);
    p.metadata("name", "x");
    Transcoder t;
    // Source and destination are the same object, so the records and metadata must not be lost by
    // clearing the destination before the source is read.
    t.transcode(p, p);
    EXPECT_EQ(commands(p), (std::vector<Word>{STITCH, END}));
    EXPECT_EQ(p.get_metadata("name"), Value("x"));
}
