/*
 * Checks how an outline is turned into stitches: each test writes a small SVG path whose
 * attributes set the sewing options, builds a Stroke on its node and compares the resulting
 * points, lock stitches, colours or messages with expected ones. Repeats are checked against a
 * single pass sewn by the same code, so those tests do not depend on the exact stitch spacing. The
 * documents are held in local variables for as long as a Stroke works on one of their nodes. The
 * fixture gives every test its own settings before any stitches are made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using test::make_document;
using test::MM;

// The path gets the id "s", by which the tests look it up again. Attributes are pasted into the
// tag as they stand, so a caller passes whole name="value" pairs, several of them parted by
// spaces.
std::unique_ptr<host::Document> stroke_doc(const std::string& d, const std::string& attributes = {},
                                           const std::string& style = "stroke:#ff0000;fill:none") {
    return make_document("<path id=\"s\" d=\"" + d + "\" style=\"" + style + "\" " + attributes + "/>");
}

// Keeps positions only, so a comparison of two results ignores tags and other stitch data. The
// points are returned by value, which lets callers pass a group of a temporary Stroke.
std::vector<Point> points_of(const StitchGroup& g) {
    std::vector<Point> out;
    for (const auto& s : g.stitches) out.emplace_back(s.x, s.y);
    return out;
}

class StrokeTest : public ::testing::Test {
protected:
    // The private home comes first, so that the changed setting belongs to the test's own home. A
    // cache size of 0 is meant to have each test compute its stitches instead of finding them
    // stored.
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

// A path of a lone move has no length to sew along, so it is widened by 1 in x: 10,10 becomes the
// segment from 10,10 to 11,10. The first stitch reported must agree with the first one sewn.
TEST_F(StrokeTest, SinglePointBecomesAOnePixelSegment) {
    auto doc = stroke_doc("M 10 10");
    Stroke s(doc->get_element_by_id("s"));
    ASSERT_EQ(s.paths().size(), 1u);
    EXPECT_EQ(s.paths()[0], (std::vector<Point>{{10, 10}, {11, 10}}));
    auto groups = s.embroider(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_FALSE(groups[0].stitches.empty());
    EXPECT_EQ(points_of(groups[0]).front(), Point(10, 10));
    EXPECT_EQ(points_of(groups[0]).back(), Point(11, 10));
    EXPECT_EQ(*s.first_stitch(), Point(10, 10));
}

TEST_F(StrokeTest, RunningStitchRepeatsSewAlternatePasses) {
    auto one = stroke_doc("M 0 0 L 40 0");
    auto three = stroke_doc("M 0 0 L 40 0", R"~(korvanell:repeats="3")~");
    auto pass = points_of(Stroke(one->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    ASSERT_GE(pass.size(), 3u);
    EXPECT_EQ(pass.front(), Point(0, 0));
    EXPECT_EQ(pass.back(), Point(40, 0));
    auto joined = points_of(Stroke(three->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    // Three repeats run forth, back and forth. The backward pass starts with the last point again,
    // so the turning point appears twice in a row: a pass of n points gives 3n in all.
    std::vector<Point> expected = pass;
    expected.insert(expected.end(), pass.rbegin(), pass.rend());
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(joined, expected);
    // Fewer than one pass reads as one.
    auto zero = stroke_doc("M 0 0 L 40 0", R"~(korvanell:repeats="0")~");
    EXPECT_EQ(points_of(Stroke(zero->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0)), pass);
}

TEST_F(StrokeTest, ManualStitchSplitsLongSegmentsAndFollowsNodes) {
    // The first node lies 10 mm along the x axis, over the limit of 4 mm, so the segment needs
    // three parts. The curve's control points lie at y = 20 while both its ends are at y = 0, so
    // any stitch that followed the curve would leave the axis.
    auto doc = stroke_doc("M 0 0 L " + std::to_string(10 * MM) + " 0 C 50 20 60 20 70 0",
                          R"~(korvanell:stroke_method="manual_stitch" korvanell:max_stitch_length_mm="4")~");
    Stroke s(doc->get_element_by_id("s"));
    auto groups = s.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    auto pts = points_of(groups[0]);
    // 10 mm in three parts of 10/3 mm, then straight to the curve's end node (split as well).
    ASSERT_GE(pts.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        // The length went into the path through std::to_string, which keeps six decimals and so
        // may be off by up to 5e-7; the tolerance of 1e-6 allows for that.
        EXPECT_NEAR(pts[i].x, i * 10 * MM / 3, 1e-6);
        EXPECT_NEAR(pts[i].y, 0, 1e-9);
    }
    EXPECT_EQ(pts.back(), Point(70, 0));
    for (const auto& p : pts) EXPECT_NEAR(p.y, 0, 1e-9) << "the curve is not followed";
    // No tie-in or tie-off without forcing.
    EXPECT_FALSE(groups[0].lock_stitches.first || groups[0].lock_stitches.second);

    // Forcing brings back both locks for the manual method, which has none by itself. On a running
    // stitch, ties="1" keeps the lock at the start and drops the one at the end.
    auto forced =
        stroke_doc("M 0 0 L 10 0", R"~(korvanell:stroke_method="manual_stitch" korvanell:force_lock_stitches="true")~");
    auto fg = Stroke(forced->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr);
    EXPECT_TRUE(fg.at(0).lock_stitches.first && fg.at(0).lock_stitches.second);
    auto running = stroke_doc("M 0 0 L 10 0", R"~(korvanell:ties="1")~");
    auto rg = Stroke(running->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr);
    EXPECT_TRUE(rg.at(0).lock_stitches.first && !rg.at(0).lock_stitches.second);
}

TEST_F(StrokeTest, SplitLongSegments) {
    // A length of 3 with a limit of 1 gives exactly three parts, and a segment just as long as the
    // limit stays whole: reaching the limit is not exceeding it.
    EXPECT_EQ(Stroke::split_long_segments({{0, 0}, {3, 0}}, 1.0), (std::vector<Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(Stroke::split_long_segments({{0, 0}, {1, 0}}, 1.0), (std::vector<Point>{{0, 0}, {1, 0}}));
}

TEST_F(StrokeTest, ZigzagRepeatsAndClosedPaths) {
    auto once = stroke_doc("M 0 0 L 30 0", R"~(korvanell:stroke_method="zigzag_stitch")~");
    auto twice = stroke_doc("M 0 0 L 30 0", R"~(korvanell:stroke_method="zigzag_stitch" korvanell:repeats="2")~");
    auto pass = points_of(Stroke(once->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    auto joined = points_of(Stroke(twice->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    ASSERT_GE(pass.size(), 4u);
    std::vector<Point> expected = pass;
    // Unlike the running stitch, the zigzag does not repeat its turning point: the way back skips
    // the last point, so two passes of n points give 2n - 1.
    expected.insert(expected.end(), pass.rbegin() + 1, pass.rend());
    EXPECT_EQ(joined, expected);

    auto closed = stroke_doc("M 0 0 L 30 0 L 30 30 Z", R"~(korvanell:stroke_method="zigzag_stitch")~");
    auto c = points_of(Stroke(closed->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    ASSERT_GE(c.size(), 2u);
    // Closing the path brings the zigzag back to the very point where it began, compared exactly
    // and without a tolerance.
    EXPECT_EQ(c.back(), c.front());
}

TEST_F(StrokeTest, BeanRepeats) {
    auto plain = stroke_doc("M 0 0 L 40 0");
    // The list gives one count per stitch in turn. A count of 0 leaves a stitch single, and a
    // count of 1 adds a step back and a step forward, which is two more points.
    auto bean = stroke_doc("M 0 0 L 40 0", R"~(korvanell:bean_stitch_repeats="0 1")~");
    auto zero = stroke_doc("M 0 0 L 40 0", R"~(korvanell:bean_stitch_repeats="0")~");
    auto p = points_of(Stroke(plain->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    auto b = points_of(Stroke(bean->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0));
    EXPECT_EQ(points_of(Stroke(zero->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr).at(0)), p);
    ASSERT_GE(p.size(), 3u);
    // Stitch 1 is sewn once, stitch 2 is backtracked once.
    std::vector<Point> expected{p[0], p[1], p[2], p[1], p[2]};
    EXPECT_EQ(std::vector<Point>(b.begin(), b.begin() + 5), expected);
}

// Each case pairs attributes with a check on the value read from them. Together they pin the
// defaults, the conversion from mm and what happens to values out of range: angles are held within
// -89 to 89, a negative jitter becomes 0 and a stitch length of 0 becomes 0.01.
TEST_F(StrokeTest, ParameterReadings) {
    struct Case {
        const char* attributes;
        std::function<void(const Stroke&)> check;
    } cases[] = {
        {R"~(korvanell:running_stitch_length_mm="2 3")~",
         [](const Stroke& s) {
             EXPECT_EQ(s.running_stitch_length(), (std::vector<double>{2 * MM, 3 * MM}));
         }},
        {R"~(korvanell:running_stitch_length_mm="0")~",
         [](const Stroke& s) { EXPECT_EQ(s.running_stitch_length(), std::vector<double>{0.01}); }},
        {R"~(korvanell:zigzag_angle="120")~", [](const Stroke& s) { EXPECT_EQ(s.zigzag_angle(), 89); }},
        {R"~(korvanell:zigzag_angle="-95")~", [](const Stroke& s) { EXPECT_EQ(s.zigzag_angle(), -89); }},
        {"", [](const Stroke& s) { EXPECT_EQ(s.staggers(), 1); }},
        {"", [](const Stroke& s) { EXPECT_EQ(s.satin_guide_pattern_position(), "line_count"); }},
        {R"~(korvanell:random_stitch_length_jitter_percent="-5")~",
         [](const Stroke& s) { EXPECT_EQ(s.random_stitch_length_jitter(), 0); }},
        {R"~(korvanell:max_stitch_length_mm="0")~", [](const Stroke& s) { EXPECT_FALSE(s.max_stitch_length()); }},
        {R"~(korvanell:skip_start="-3" korvanell:exponent="0")~",
         [](const Stroke& s) {
             // A negative count loses its sign here and is not raised to 0 as the jitter is. An
             // exponent of 0 is lifted to 0.1.
             EXPECT_EQ(s.skip_start(), 3);
             EXPECT_DOUBLE_EQ(s.exponent(), 0.1);
         }},
        {R"~(korvanell:stroke_pull_compensation_mm="1")~",
         [](const Stroke& s) { EXPECT_EQ(s.pull_compensation(), std::make_pair(MM, MM)); }},
    };
    for (const auto& c : cases) {
        auto doc = stroke_doc("M 0 0 L 10 0", c.attributes);
        // The checks sit in lambdas far from this loop, so the trace adds the attributes of the
        // failing case to the message.
        SCOPED_TRACE(c.attributes);
        c.check(Stroke(doc->get_element_by_id("s")));
    }
}

TEST_F(StrokeTest, CutworkNeedleNamesTheColour) {
    // The expected hex is the red that stroke_doc gives the stroke by default; the needle shows in
    // the description and the chart. Needle 0 counts as no needle and leaves the description
    // unset.
    auto cut = stroke_doc("M 0 0 L 10 0", R"~(korvanell:cutwork_needle="3")~");
    auto groups = Stroke(cut->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr);
    EXPECT_EQ(groups.at(0).color->to_hex_str(), "#FF0000");
    EXPECT_EQ(groups.at(0).color->description, "Cut 3");
    EXPECT_EQ(groups.at(0).color->chart, "Cut 3");
    auto plain = stroke_doc("M 0 0 L 10 0", R"~(korvanell:cutwork_needle="0")~");
    EXPECT_FALSE(Stroke(plain->get_element_by_id("s")).thread_color().description.has_value());
}

TEST_F(StrokeTest, RandomSeedFallsBackToAnId) {
    auto doc = make_document(R"~(<path d="M 0 0 L 10 0" style="stroke:red"/>)~");
    // The path has no id to look it up by, so it is taken as the last child of the root.
    host::Node node = doc->root().children().back();
    Stroke s(node);
    // The seed is asked for before the id is read, so the comparison below also holds if the node
    // receives its id only on that request.
    const std::string seed = s.random_seed();
    EXPECT_FALSE(seed.empty());
    EXPECT_EQ(node.id(), seed);
}

// The clip covers x from 0 to 5. The first line is cut from 10 to 5 while its unclipped path keeps
// the full length. The second runs from 20 to 30, wholly outside, and gives no paths, no first
// stitch and no groups, without an error.
TEST_F(StrokeTest, ClippedLines) {
    auto doc = make_document(R"~(<defs><clipPath id="c"><rect x="0" y="-5" width="5" height="10"/></clipPath></defs>)~"
                             R"~(<path id="s" d="M 0 0 L 10 0" style="stroke:red" clip-path="url(#c)"/>)~"
                             R"~(<path id="gone" d="M 20 0 L 30 0" style="stroke:red" clip-path="url(#c)"/>)~");
    Stroke s(doc->get_element_by_id("s"));
    ASSERT_EQ(s.paths().size(), 1u);
    EXPECT_NEAR(s.paths()[0].back().x, 5, 1e-9);
    EXPECT_NEAR(s.unclipped_paths()[0].back().x, 10, 1e-9);
    Stroke gone(doc->get_element_by_id("gone"));
    EXPECT_TRUE(gone.paths().empty());
    EXPECT_FALSE(gone.first_stitch().has_value());
    EXPECT_TRUE(gone.to_stitch_groups(nullptr, nullptr).empty());
}

TEST_F(StrokeTest, TooNarrowSatinWarning) {
    // The default threshold is 1 mm; a width equal to it still warns.
    auto doc = stroke_doc("M 0 0 L 10 0", R"~(korvanell:satin_column="true")~", "stroke:red;stroke-width:1mm");
    auto warnings = Stroke(doc->get_element_by_id("s")).validation_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->name(), "Too narrow satin");
    auto wide = stroke_doc("M 0 0 L 10 0", R"~(korvanell:satin_column="true")~", "stroke:red;stroke-width:5");
    EXPECT_TRUE(Stroke(wide->get_element_by_id("s")).validation_warnings().empty());
}

TEST_F(StrokeTest, RippleGuideLineCountAndEveryMethodValidates) {
    const std::string guide =
        R"~(<path d="M 0 %d L 10 %d" style="stroke:blue;marker-start:url(#korvanell-guide-line-marker)"/>)~";
    // Puts the same y into both places of the template, so guide_line(5) is a level line from 0,5
    // to 10,5. The search starts over after each replacement and ends because the inserted digits
    // never form the placeholder.
    auto guide_line = [&](int y) {
        std::string g = guide;
        for (auto pos = g.find("%d"); pos != std::string::npos; pos = g.find("%d"))
            g.replace(pos, 2, std::to_string(y));
        return g;
    };
    const std::string ripple =
        R"~(<path id="s" d="M 0 0 L 10 0" style="stroke:red" korvanell:stroke_method="ripple_stitch"/>)~";
    auto one = make_document("<g>" + ripple + guide_line(5) + "</g>");
    EXPECT_TRUE(Stroke(one->get_element_by_id("s")).validation_warnings().empty());
    // The guide lines count because they share the group with the stroke. Two of them bring one
    // warning in all, not one for each line.
    auto two = make_document("<g>" + ripple + guide_line(5) + guide_line(9) + "</g>");
    auto warnings = Stroke(two->get_element_by_id("s")).validation_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->name(), "Multiple Guide Lines");

    // The built methods validate cleanly.
    for (const char* method : {"running_stitch", "ripple_stitch", "zigzag_stitch", "manual_stitch", "no_such_method"}) {
        // The last name in the list is no known method; it too must pass without a validation
        // error.
        auto doc = stroke_doc("M 0 0 L 10 0", std::string("korvanell:stroke_method=\"") + method + "\"");
        EXPECT_TRUE(Stroke(doc->get_element_by_id("s")).validation_errors().empty()) << method;
    }
}

TEST_F(StrokeTest, TrimAfterMarksOnlyTheLastGroup) {
    // The two subpaths become two groups. A mark on the first as well would ask for a trim between
    // them, in the middle of the element.
    auto doc = stroke_doc("M 0 0 L 10 0 M 0 10 L 10 10", R"~(korvanell:trim_after="true")~");
    auto groups = Stroke(doc->get_element_by_id("s")).embroider(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_FALSE(groups[0].trim_after);
    EXPECT_TRUE(groups[1].trim_after);
}

TEST_F(StrokeTest, GradientStrokeIsSewnBlackAndCacheKeysFollowSeedAndNeedle) {
    // A stroke that refers to a gradient has no single colour to take, so the thread is black.
    // Paths a and b differ only in their ids, yet their cache keys must differ, since the random
    // seed falls back to the id and identical shapes may therefore be sewn differently.
    auto doc = make_document(
        R"~(<defs><linearGradient id="two"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient></defs>)~"
        R"~(<path id="a" d="M 0 0 L 10 0" style="stroke:url(#two)"/><path id="b" d="M 0 0 L 10 0" style="stroke:url(#two)"/>)~"
        R"~(<path id="c" d="M 0 0 L 10 0" style="stroke:url(#two)" korvanell:cutwork_needle="2"/>)~");
    Stroke a(doc->get_element_by_id("a")), b(doc->get_element_by_id("b")), c(doc->get_element_by_id("c"));
    EXPECT_EQ(a.to_stitch_groups(nullptr, nullptr).at(0).color->to_hex_str(), "#000000");
    EXPECT_NE(a.get_cache_key(std::nullopt, nullptr), b.get_cache_key(std::nullopt, nullptr));
    // Giving c the id of a leaves the needle as the only difference between the two. A new Stroke
    // is built on the changed node so that nothing c may have read earlier enters the key.
    c.node.set("id", "a");
    EXPECT_NE(Stroke(c.node).get_cache_key(std::nullopt, nullptr), a.get_cache_key(std::nullopt, nullptr));
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

TEST_F(StrokeTest, DamagedPathDataIsAClearError) {
    auto doc = test::make_document(R"~(<path id="s" inkscape:label="Wing" d="M 0 0 L 10 q" style="stroke:red"/>)~");
    // Building the Stroke on damaged path data must not throw; the error is due when it is
    // embroidered.
    Stroke s(doc->get_element_by_id("s"));
    try {
        s.embroider(nullptr, nullptr);
        FAIL() << "no error";
    } catch (const KorvanellException& e) {
        // A result of 0 from rfind with position 0 means that the message starts with this text:
        // label, id in brackets, then the explanation. The detail after the colon is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Wing (s): The shape of this object cannot be read: ", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace korvanell
