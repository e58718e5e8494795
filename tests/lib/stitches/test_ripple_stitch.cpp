#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/stitches/ripple_stitch.h"
#include "lib/stitches/running_stitch.h"

namespace korvanell {
namespace {

using Line = std::vector<Point>;

// An open horizontal stroke 60 px long with its vertices every 10 px and stitches as long as
// the vertex spacing, so that resampling keeps the vertices.
RippleStroke open_stroke() {
    RippleStroke s;
    s.lines = {{{0, 0}, {60, 0}}};
    s.running_stitch_length = {10};
    s.running_stitch_tolerance = 0.1;
    s.random_seed = "seed";
    s.target = {30, 40};
    return s;
}

// A closed square ring 40 px wide.
RippleStroke closed_stroke() {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}};
    s.closed = true;
    s.target = {20, 20};
    return s;
}

// A satin given by its pairs: rails along y = 0 and y = 10 from x = 0 to x = 100, with its
// sections (one per 20 px) and its centre line.
class FakeSatin : public RippleSatin {
public:
    explicit FakeSatin(double width = 10) : width_(width) {}
    std::vector<RipplePointPair> plot_points_on_rails(double spacing) const override {
        ++calls;
        last_spacing = spacing;
        std::vector<RipplePointPair> pairs;
        const int n = static_cast<int>(std::floor(100 / spacing + 1e-9));
        for (int i = 0; i <= n; ++i) pairs.emplace_back(Point(i * spacing, 0), Point(i * spacing, width_));
        return pairs;
    }
    std::vector<RippleSection> flattened_sections() const override {
        std::vector<RippleSection> sections;
        for (int x = 0; x < 100; x += 20)
            sections.push_back(
                {{{double(x), 0}, {double(x + 20), 0}}, {{double(x), width_}, {double(x + 20), width_}}});
        return sections;
    }
    std::vector<Point> center_line() const override { return {{0, width_ / 2}, {100, width_ / 2}}; }
    mutable int calls = 0;
    mutable double last_spacing = 0;

private:
    double width_;
};

// Copy k of the helper lines: point k of every line.
Line copy_of(const RippleLines& helper_lines, std::size_t k) {
    Line out;
    for (const auto& h : helper_lines) out.push_back(h.at(k));
    return out;
}

void expect_near(Point a, Point b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// The running stitch places its points to within a micrometre or so of the exact place.
void expect_line_near(const Line& actual, const Line& expected, double eps = 1e-4) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, eps) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, eps) << i;
    }
}

std::vector<Point> positions(const std::vector<Stitch>& stitches) { return {stitches.begin(), stitches.end()}; }

// ------------------------------------------------------------------ steps and counts

TEST(RippleSteps, EvenPowersAndFlipped) {
    struct Case {
        long long n;
        double start, end, exponent;
        bool flip;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {1, 0, 1, 1, false, {0}},          {5, 0, 1, 1, false, {0, 0.25, 0.5, 0.75, 1}},
        {3, 0, 1, 2, false, {0, 0.25, 1}}, {3, 0, 1, 2, true, {0, 0.75, 1}},
        {3, 1, 0, 1, false, {1, 0.5, 0}},  {0, 0, 1, 1, false, {}},
    };
    for (const auto& c : cases) {
        const auto steps = _get_steps(c.n, c.start, c.end, c.exponent, c.flip);
        ASSERT_EQ(steps.size(), c.expected.size()) << c.n;
        for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], c.expected[i], 1e-12) << c.n << " " << i;
    }
}

TEST(RippleCounts, MinimumLineDistanceKeepsTheParityOfTheLineCount) {
    RippleStroke s = open_stroke();
    s.min_line_dist = 1;
    struct Case {
        long long computed, line_count;
        bool closed;
        long long join_style, expected;
    };
    for (const Case& c : std::vector<Case>{{7, 10, false, 0, 6},
                                           {7, 9, false, 0, 7},
                                           {1, 10, false, 0, 1},
                                           {7, 10, true, 0, 7},
                                           {7, 9, false, 1, 8},
                                           {4, 7, false, 2, 3}}) {
        s.line_count = c.line_count;
        s.closed = c.closed;
        s.join_style = c.join_style;
        EXPECT_EQ(_line_count_adjust(s, c.computed), c.expected) << c.computed << "/" << c.line_count;
    }
    // Without a minimum distance the count is the line count, whatever parity.
    s.min_line_dist.reset();
    s.closed = false;
    s.join_style = 0;
    EXPECT_EQ(_line_count_adjust(s, 7), 7);
    s.line_count = 4;
    EXPECT_EQ(_get_guided_line_count(s, {{0, 0}, {100, 0}}), 4);
    // A zero distance counts as unset rather than dividing by it.
    s.min_line_dist = 0;
    EXPECT_EQ(_get_guided_line_count(s, {{0, 0}, {100, 0}}), 4);
}

TEST(RippleCounts, TheShortestPairOfSomeLengthSetsTheCount) {
    RippleStroke s = open_stroke();
    s.line_count = 11;
    s.min_line_dist = 2;
    // The zero-length pair is replaced by the next pair's length; 5 is the shortest after it.
    const std::vector<RipplePointPair> pairs = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 9}}, {{0, 0}, {0, 5}}, {{0, 0}, {0, 7}}};
    EXPECT_EQ(_get_satin_line_count(s, pairs), 3);                        // ceil(5 / 2) = 3, odd like 11
    EXPECT_EQ(_get_target_line_count(s, {0, 20}, {{0, 0}, {0, 10}}), 5);  // ceil(10 / 2)
    EXPECT_EQ(_get_guided_line_count(s, {{0, 0}, {0, 6}, {8, 6}}), 7);    // ceil(14 / 2)
}

// ------------------------------------------------------------------ geometry helpers

TEST(RippleGeometry, TransformTranslatesThenTurnsAndScalesAboutTheOrigin) {
    const Line outline = {{0, 0}, {10, 0}, {10, 5}};
    const double quarter = std::acos(-1) / 2;
    const auto moved = _transform_outline({5, 5}, quarter, 2, outline, {5, 5}, 0);
    expect_near(moved[0], {5, 5});
    expect_near(moved[1], {5, 25});
    expect_near(moved[2], {-5, 25});
    // Scale axis 1 scales x only, 2 y only, 3 neither.
    const auto x_only = _transform_outline({0, 0}, 0, 2, outline, {0, 0}, 1);
    expect_near(x_only[2], {20, 5});
    const auto y_only = _transform_outline({0, 0}, 0, 2, outline, {0, 0}, 2);
    expect_near(y_only[2], {10, 10});
    EXPECT_EQ(_transform_outline({0, 0}, 0, 2, outline, {0, 0}, 3), outline);
    EXPECT_NEAR(get_rotation({0, 0}, {0, 1}), quarter, 1e-12);
}

TEST(RippleGeometry, ConvergenceMovesEachHelperLineTowardTheNextCopy) {
    // Three helper lines of three copies each: copies at y = 0, 10, 20.
    const RippleLines lines = {{{0, 0}, {0, 10}, {0, 20}}, {{5, 0}, {5, 10}, {5, 20}}, {{10, 0}, {10, 10}, {10, 20}}};
    const auto flat = _converge_helper_line_points(lines);
    ASSERT_EQ(flat.size(), 3u);
    for (const auto& l : flat) EXPECT_EQ(l.size(), 2u);
    // Ripple line 0 starts on copy 0 and ends on copy 1; line 1 runs from copy 1 to copy 2.
    EXPECT_EQ(copy_of(flat, 0), (Line{{0, 0}, {5, 5}, {10, 10}}));
    EXPECT_EQ(copy_of(flat, 1), (Line{{0, 10}, {5, 15}, {10, 20}}));
    // Point edge with alternation: odd lines run the other way, so rows meet in points.
    const auto pointed = _converge_helper_line_points(lines, true, true);
    EXPECT_EQ(copy_of(pointed, 1), (Line{{0, 20}, {5, 15}, {10, 10}}));
    EXPECT_EQ(copy_of(pointed, 0).back(), copy_of(pointed, 1).back());
}

// ------------------------------------------------------------------ helper-line kinds

TEST(RippleHelperLines, TargetCopiesShrinkTowardTheTarget) {
    RippleStroke s = open_stroke();
    s.line_count = 1;
    auto one = _get_helper_lines(s);
    EXPECT_TRUE(one.linear);
    ASSERT_EQ(one.lines.size(), 7u);  // one per outline vertex
    // One copy: the outline itself.
    expect_line_near(copy_of(one.lines, 0), {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}, {60, 0}});

    s.line_count = 5;
    auto five = _get_helper_lines(s);
    for (const auto& line : five.lines) {
        ASSERT_EQ(line.size(), 5u);
        expect_near(line.back(), s.target);
    }
    expect_near(five.lines[0][2], {15, 20}, 1e-4);  // halfway from (0, 0) to the target
    EXPECT_EQ(five.grid_lines, five.lines);
}

TEST(RippleHelperLines, ClosedStrokeBecomesOneSpiral) {
    RippleStroke s = closed_stroke();
    s.line_count = 10;
    auto helper = _get_helper_lines(s);
    EXPECT_FALSE(helper.linear);
    // 11 steps, one point taken away by the convergence: 10 ripple lines.
    for (const auto& line : helper.lines) ASSERT_EQ(line.size(), 10u);
    for (std::size_t k = 0; k + 1 < 10; ++k)
        expect_near(copy_of(helper.lines, k).back(), copy_of(helper.lines, k + 1).front());
    // Sewn as one list that starts on the outline and ends at the target.
    auto lists = ripple_stitch(s);
    ASSERT_EQ(lists.size(), 1u);
    expect_near(lists[0].front(), {0, 0});
    expect_near(lists[0].back(), s.target, 1e-6);
}

TEST(RippleHelperLines, GuidedCopiesFollowTheGuideScaleAndTurn) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {20, 0}}};
    s.guide_line = Line{{0, 0}, {0, 30}, {0, 60}, {0, 90}, {0, 120}};
    s.line_count = 3;
    s.scale_start = 100;
    s.scale_end = 0;
    auto helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines.size(), 3u);  // the outline resampled at 10 px
    ASSERT_EQ(helper.lines[0].size(), 3u);
    // Full size at the guide's start, half size halfway, a point at its end.
    expect_line_near(copy_of(helper.lines, 0), {{0, 0}, {10, 0}, {20, 0}});
    expect_near(copy_of(helper.lines, 1)[2], {10, 60}, 1e-4);
    for (const Point& p : copy_of(helper.lines, 2)) expect_near(p, {0, 120});

    // Scale axis 3 keeps every copy at full size.
    s.scale_axis = 3;
    for (std::size_t k = 0; k < 3; ++k) {
        const Line copy = copy_of(_get_helper_lines(s).lines, k);
        EXPECT_NEAR(copy.front().distance(copy.back()), 20, 1e-4) << k;
    }

    // At rungs: one copy per guide vertex whatever the line count says.
    s.satin_guide_pattern_position = "render_at_rungs";
    s.line_count = 2;
    EXPECT_EQ(_get_helper_lines(s).lines[0].size(), 5u);

    // A turning guide turns the copies after the first with it.
    s.satin_guide_pattern_position = "default";
    s.guide_line = Line{{0, 0}, {0, 50}, {50, 50}};
    s.line_count = 3;
    const Line last = copy_of(_get_helper_lines(s).lines, 2);
    EXPECT_NEAR(get_rotation(last.front(), last.back()), -std::acos(-1) / 2, 1e-9);
    s.rotate_ripples = false;
    const Line straight = copy_of(_get_helper_lines(s).lines, 2);
    EXPECT_NEAR(get_rotation(straight.front(), straight.back()), 0, 1e-9);
}

TEST(RippleHelperLines, SatinRippleRunsAcrossTheRails) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}};
    s.running_stitch_tolerance = 20;
    auto satin = std::make_shared<FakeSatin>();
    s.satin = satin;
    s.line_count = 3;
    auto helper = _get_helper_lines(s);
    EXPECT_TRUE(helper.linear);
    EXPECT_EQ(satin->last_spacing, 20);  // the rails sampled at the tolerance
    ASSERT_EQ(helper.lines.size(), 6u);  // one per pair
    EXPECT_EQ(helper.lines[2], (Line{{40, 0}, {40, 5}, {40, 10}}));
    EXPECT_EQ(helper.grid_lines, helper.lines);

    // With a grid, the grid lines come from pairs at the grid size.
    s.grid_size = 50;
    helper = _get_helper_lines(s);
    EXPECT_EQ(helper.grid_lines.size(), 3u);
    EXPECT_EQ(helper.lines.size(), 6u);

    // Without flipped copies the lines converge: each one point shorter.
    s.grid_size = 0;
    s.flip_copies = false;
    helper = _get_helper_lines(s);
    EXPECT_EQ(helper.lines[0].size(), 2u);

    // A satin without pairs gives no copies, and nothing is sewn.
    class NoPairs : public FakeSatin {
        std::vector<RipplePointPair> plot_points_on_rails(double) const override { return {}; }
    };
    s.satin = std::make_shared<NoPairs>();
    EXPECT_TRUE(_get_helper_lines(s).lines.empty());
    EXPECT_TRUE(ripple_stitch(s).empty());
}

TEST(RippleHelperLines, SatinGuidePlacesTheReferenceOnEachRung) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {4, 0}}};
    s.running_stitch_length = {2};
    auto guide = std::make_shared<FakeSatin>(8);
    s.guide_satin = guide;
    s.line_count = 5;          // pairs every 25 px along the 100 px centre line
    s.rotate_ripples = false;  // ignored by the constant placement
    s.scale_axis = 3;          // ignored too
    auto helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines.size(), 3u);
    ASSERT_EQ(helper.lines[0].size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const Line copy = copy_of(helper.lines, k);
        expect_near(copy.front(), {25.0 * k, 0});
        expect_near(copy.back(), {25.0 * k, 8});  // turned onto the rung and stretched to its length
    }

    // At rungs: the end of every section.
    s.satin_guide_pattern_position = "render_at_rungs";
    helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines[0].size(), 5u);
    expect_near(copy_of(helper.lines, 0).front(), {20, 0});

    // An anchor line gives the reference segment.
    s.satin_guide_pattern_position = "default";
    s.anchor_line = Line{{0, 0}, {2, 0}};
    helper = _get_helper_lines(s);
    expect_near(copy_of(helper.lines, 1).back(), {25, 16});
}

TEST(RippleHelperLines, AdaptivePlacementKeepsNeighbouringCopiesApart) {
    RippleStroke s = open_stroke();
    // A bent outline has a box with some height.
    s.lines = {{{0, 0}, {2, 3}, {4, 0}}};
    s.manual_pattern_placement = true;
    s.manual_outline = s.lines[0];
    s.guide_satin = std::make_shared<FakeSatin>(8);
    s.satin_guide_pattern_position = "adaptive";
    s.min_line_dist = 1;
    auto helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines.size(), 3u);
    const std::size_t copies = helper.lines[0].size();
    // Each copy stands on its pair, turned across the rails and doubled: its box is 6 px
    // deep along the rails, and the box moved 1 px back of the copy before reaches 2 px
    // ahead of it, so the pairs, every 0.1 px, place a copy about every 8 px.
    EXPECT_GT(copies, 10u);
    EXPECT_LT(copies, 20u);
    for (std::size_t k = 1; k < copies; ++k) {
        const double gap = copy_of(helper.lines, k).front().x - copy_of(helper.lines, k - 1).front().x;
        EXPECT_GE(gap, 8.0 - 1e-6) << k;
        EXPECT_LE(gap, 8.2) << k;
    }

    // A straight outline has a flat box, which only its own line and the line moved ahead
    // of it stand for: copies are kept off that line alone.
    s.lines = {{{0, 0}, {4, 0}}};
    s.manual_outline = s.lines[0];
    helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines.size(), 2u);
    for (std::size_t k = 1; k < helper.lines[0].size(); ++k) {
        const double gap = helper.lines[0][k].x - helper.lines[0][k - 1].x;
        EXPECT_GT(gap, 0.05) << k;
        EXPECT_LT(gap, 0.25) << k;
    }
}

TEST(RippleHelperLines, ClosedOutlineOnASatinGuideIsCentredOnThePairs) {
    RippleStroke s = closed_stroke();
    s.lines = {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2}}};
    s.running_stitch_length = {4};
    s.guide_satin = std::make_shared<FakeSatin>(8);
    s.line_count = 4;
    s.closed = false;  // keep the copies as placed
    auto helper = _get_helper_lines(s);
    ASSERT_FALSE(helper.lines.empty());
    for (std::size_t k = 0; k < helper.lines[0].size(); ++k) {
        const Line copy = copy_of(helper.lines, k);
        Point centre;
        for (std::size_t i = 0; i + 1 < copy.size(); ++i) centre += copy[i];
        centre = centre * (1.0 / static_cast<double>(copy.size() - 1));
        EXPECT_NEAR(centre.y, 4, 1e-9) << k;
    }
}

// ------------------------------------------------------------------ placement

TEST(RipplePlacement, SkipsLeaveCopiesOutUnlessTheyLeaveNothing) {
    RippleStroke s = open_stroke();
    s.line_count = 10;
    s.flip_copies = false;  // one running path; its rows keep their order
    s.staggers = 0;
    auto rows_of = [&](long long start, long long end) {
        s.skip_start = start;
        s.skip_end = end;
        auto lists = ripple_stitch(s);
        return lists.empty() ? std::vector<Point>{} : positions(lists[0]);
    };
    const auto all = rows_of(0, 0);
    EXPECT_EQ(rows_of(4, 6), all);
    const auto one = rows_of(4, 5);
    ASSERT_FALSE(one.empty());
    // Copy 4 of 10: four ninths of the way to the target.
    for (const Point& p : one) EXPECT_NEAR(p.y, 40.0 * 4 / 9, 1e-9);
}

TEST(RipplePlacement, RepeatsTurnAndRepeatTheTurningPoint) {
    RippleStroke s = open_stroke();
    s.line_count = 1;
    s.lines = {{{0, 0}, {20, 0}}};
    s.flip_copies = false;
    const auto base = positions(ripple_stitch(s).at(0));
    expect_line_near(base, {{0, 0}, {10, 0}, {20, 0}});
    const Point a = base[0], b = base[1], c = base[2];
    s.repeats = 3;
    EXPECT_EQ(positions(ripple_stitch(s).at(0)), (std::vector<Point>{a, b, c, c, b, a, a, b, c}));
    s.repeats = 2;
    EXPECT_EQ(positions(ripple_stitch(s).at(0)), (std::vector<Point>{a, b, c, c, b, a}));
    s.repeats = 1;
    s.reverse = true;
    EXPECT_EQ(positions(ripple_stitch(s).at(0)), (std::vector<Point>{c, b, a}));
}

TEST(RipplePlacement, TinyStrokesGiveNothing) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {0.05, 0}}};
    EXPECT_TRUE(ripple_stitch(s).empty());
    s.reverse = true;
    EXPECT_TRUE(ripple_stitch(s).empty());
    s.lines.clear();
    EXPECT_TRUE(ripple_stitch(s).empty());
}

TEST(RipplePlacement, StaggerShiftsOddRowsByTheirPhase) {
    const Line line = {{0, 0}, {95, 0}};
    // Two staggers over stitches of 10: row 1 is shifted by 5.
    const auto row1 = apply_stagger(line, {10}, 2, 1, 0.1, false, 0, "s");
    ASSERT_GE(row1.size(), 3u);
    expect_near(row1.front(), {0, 0}, 1e-4);
    expect_near(row1.back(), {95, 0}, 1e-4);
    for (std::size_t i = 1; i + 1 < row1.size(); ++i) EXPECT_NEAR(row1[i].x, 5 + 10.0 * (i - 1), 1e-4) << i;
    // Row 0 and row 2 have no phase: the plain running stitch.
    const auto plain = running_stitch(line, {10}, 0.1, false, 0, "s");
    EXPECT_EQ(apply_stagger(line, {10}, 2, 0, 0.1, false, 0, "s"), plain);
    EXPECT_EQ(apply_stagger(line, {10}, 2, 2, 0.1, false, 0, "s"), plain);
    // Zero staggers count as one: every row starts in phase.
    EXPECT_EQ(apply_stagger(line, {10}, 0, 3, 0.1, false, 0, "s"), plain);
}

TEST(RipplePlacement, JoinStylePointHasNoConnectorsAndRowsAlternateWithTheSkip) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {60, 0}}};
    s.target = {30, 60};
    s.line_count = 4;
    s.staggers = 0;
    s.running_stitch_length = {10};
    // Flat joins: rows connected by running stitches along the shortest way.
    auto flat = positions(ripple_stitch(s).at(0));
    s.join_style = 1;
    auto pointed = positions(ripple_stitch(s).at(0));
    // Point joins: every stitch lies on a ripple row; consecutive rows meet in a point.
    s.join_style = 1;
    auto helper = _get_helper_lines(s);
    ASSERT_EQ(helper.lines[0].size(), 4u);
    auto on_some_row = [&](Point p) {
        for (std::size_t k = 0; k < 4; ++k) {
            const Line row = copy_of(helper.lines, k);
            for (std::size_t i = 0; i + 1 < row.size(); ++i) {
                const Point a = row[i], b = row[i + 1];
                const double cross = (b - a).x * (p - a).y - (b - a).y * (p - a).x;
                const double along = (p - a) * (b - a);
                if (std::abs(cross) < 1e-6 * std::max(1.0, (b - a).length()) && along >= -1e-9 &&
                    along <= (b - a) * (b - a) + 1e-9)
                    return true;
            }
        }
        return false;
    };
    for (const Point& p : pointed) EXPECT_TRUE(on_some_row(p)) << p.to_string();
    EXPECT_NE(flat, pointed);
    // With one copy skipped at the start, the rows' directions follow the copies, not the
    // sewing order.
    s.skip_start = 1;
    auto skipped = positions(ripple_stitch(s).at(0));
    expect_near(skipped.front(), copy_of(helper.lines, 1).back());
}

TEST(RipplePlacement, ManualPlacementSewsTheCopiesAsPlaced) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {30, 0}}};
    s.manual_pattern_placement = true;
    s.manual_outline = {{0, 0}, {30, 0}};
    s.target = {0, 40};
    s.line_count = 3;
    s.running_stitch_length = {15};
    auto sewn = positions(ripple_stitch(s).at(0));
    // Copy 0 reversed, a connector of 20 px split in two, copy 1, a connector of 25 px split in two,
    // copy 2 (a point) reversed.
    const std::vector<Point> expected = {{30, 0}, {0, 0}, {0, 10}, {0, 20}, {15, 20}, {7.5, 30}, {0, 40}, {0, 40}};
    EXPECT_EQ(sewn, expected);
}

TEST(RipplePlacement, GridComesFirstWhenAsked) {
    RippleStroke s = open_stroke();
    s.line_count = 4;
    s.grid_size = 20;
    auto lists = ripple_stitch(s);
    ASSERT_EQ(lists.size(), 2u);  // the ripple, then the grid
    s.grid_first = true;
    auto first = ripple_stitch(s);
    ASSERT_EQ(first.size(), 2u);
    std::vector<Stitch> grid_reversed(lists[1].rbegin(), lists[1].rend());
    EXPECT_EQ(positions(first[0]), positions(grid_reversed));
    std::vector<Stitch> ripple_reversed(lists[0].rbegin(), lists[0].rend());
    EXPECT_EQ(positions(first[1]), positions(ripple_reversed));
    // The grid starts at the corner nearest the ripple's last stitch.
    EXPECT_LT(Point(lists[1].front()).distance(lists[0].back()), 20.0);
}

TEST(RipplePlacement, ClipPathRoutesThePiecesInside) {
    RippleStroke s = open_stroke();
    s.lines = {{{0, 0}, {100, 0}}};
    s.target = {50, 100};
    s.line_count = 8;
    s.staggers = 0;
    const auto unclipped = ripple_stitch(s);
    ASSERT_EQ(unclipped.size(), 1u);

    // A clip far away misses the ripple: the ripple as one list, unclipped.
    const geos::Geometry far = geos::Geometry::box(500, 500, 600, 600);
    s.clip_shape = &far;
    EXPECT_EQ(positions(ripple_stitch(s).at(0)), positions(unclipped[0]));

    // Two separate boxes cut the rows into pieces routed per box.
    std::vector<geos::Geometry> boxes;
    boxes.push_back(geos::Geometry::box(-10, -10, 30, 110));
    boxes.push_back(geos::Geometry::box(70, -10, 110, 110));
    const geos::Geometry two = geos::Geometry::multi_polygon(std::move(boxes));
    s.clip_shape = &two;
    const auto routed = ripple_stitch(s);
    ASSERT_EQ(routed.size(), 2u);
    for (const auto& list : routed) {
        ASSERT_FALSE(list.empty());
        const bool left = list.front().x < 50;
        for (const auto& st : list) {
            EXPECT_EQ(st.x < 50, left) << st.to_string();
            EXPECT_LT(two.distance(geos::Geometry::point(st.x, st.y)), 1e-6) << st.to_string();
        }
        // Leading and trailing travel is trimmed away.
        EXPECT_FALSE(list.front().has_tag("travel"));
        EXPECT_FALSE(list.back().has_tag("travel"));
    }
    // The list that begins where the clipped ripple begins comes first.
    EXPECT_LT(routed[0].front().x, 50);
}

TEST(RipplePlacement, ClippedPartsComeInPathOrder) {
    // A path that leaves and re-enters a box three times.
    const Line path = {{0, 0}, {30, 0}, {30, 10}, {0, 10}, {0, 20}, {30, 20}};
    const geos::Geometry box = geos::Geometry::box(10, -5, 20, 25);
    const auto parts = ripple::clip_polyline(path, box);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], (Line{{10, 0}, {20, 0}}));
    EXPECT_EQ(parts[1], (Line{{20, 10}, {10, 10}}));
    EXPECT_EQ(parts[2], (Line{{10, 20}, {20, 20}}));
    // Inside throughout: one part with every vertex.
    const geos::Geometry big = geos::Geometry::box(-5, -5, 35, 25);
    EXPECT_EQ(ripple::clip_polyline(path, big), (RippleLines{path}));
}

TEST(RipplePlacement, HugeCountsStopWithAMessage) {
    RippleStroke s = open_stroke();
    s.line_count = 1000000000;
    EXPECT_THROW(ripple_stitch(s), RippleLimitError);
    s.line_count = 10;
    s.min_line_dist = 1e-12;
    EXPECT_THROW(ripple_stitch(s), RippleLimitError);
    s.min_line_dist.reset();
    s.grid_size = 1e-9;
    EXPECT_THROW(ripple_stitch(s), RippleLimitError);
    s.grid_size = 0;
    s.repeats = 1000000000;
    EXPECT_THROW(ripple_stitch(s), RippleLimitError);
    // A satin ripple's grid is refused before its rails are sampled that finely.
    s.repeats = 1;
    s.lines = {{{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}};
    s.satin = std::make_shared<FakeSatin>();
    s.grid_size = 1e-9;
    EXPECT_THROW(ripple_stitch(s), RippleLimitError);
}

}  // namespace
}  // namespace korvanell
