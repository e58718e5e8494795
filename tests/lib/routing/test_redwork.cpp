/*
 * Follows lines through the redwork steps: they are cut at crossings and joined over small gaps,
 * the start is moved, a graph yields circuits, and the circuits become numbered paths. In a
 * circuit every line is sewn twice, first as an underpath and later on top in the opposite
 * direction. The later tests write their circuits by hand, so that combining and numbering are
 * checked apart from the graph steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "lib/routing/redwork.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

Geometry segment(Point a, Point b) { return Geometry::line_string({a, b}); }

std::vector<Geometry> lines_of(std::initializer_list<std::pair<Point, Point>> list) {
    std::vector<Geometry> out;
    for (const auto& [a, b] : list) out.push_back(segment(a, b));
    return out;
}

double total_length(const std::vector<Geometry>& lines) {
    double total = 0;
    for (const auto& l : lines) total += l.length();
    return total;
}

TEST(RedworkLines, CrossingsCutAndNearLinesJoin) {
    const double mm = PIXELS_PER_MM;
    const struct {
        const char* what;
        std::vector<std::pair<Point, Point>> lines;
        std::size_t count;
        std::size_t circuits;
    } cases[] = {
        {"crossing", {{{0, 50}, {100, 50}}, {{50, 0}, {50, 100}}}, 4, 1},
        // The connector joins two ends, so the merge makes one line of all three.
        {"0.3 mm apart", {{{0, 0}, {100, 0}}, {{0, 0.3 * mm}, {100, 0.3 * mm}}}, 1, 1},
        {"0.6 mm apart", {{{0, 0}, {100, 0}}, {{0, 0.6 * mm}, {100, 0.6 * mm}}}, 2, 2},
        {"end to end: merged", {{{0, 0}, {50, 0}}, {{50, 0}, {50, 50}}}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<Geometry> input;
        for (const auto& [a, b] : c.lines) input.push_back(segment(a, b));
        // The second argument is the widest gap that is still bridged: 0.3 mm lies below 0.5 mm
        // and is joined, 0.6 mm lies above and leaves two separate circuits. The crossing lines
        // are cut at (50, 50) into four.
        const auto lines = redwork_lines(input, 0.5 * mm);
        EXPECT_EQ(lines.size(), c.count) << c.what;
        EXPECT_GE(total_length(lines) + 1e-6, total_length(input)) << c.what << ": nothing is lost";
        EXPECT_EQ(redwork_circuits(build_redwork_graph(lines), lines).size(), c.circuits) << c.what;
    }
}

TEST(RedworkLines, TheStartMovesOntoTheNearestLine) {
    const struct {
        const char* what;
        Point start;
        std::vector<std::vector<Point>> expected;
    } cases[] = {
        {"at the second line's end: reversed, first", {100, 51}, {{{100, 50}, {0, 50}}, {{0, 0}, {100, 0}}}},
        {"at its start: moved first", {0, 49}, {{{0, 50}, {100, 50}}, {{0, 0}, {100, 0}}}},
        {"in the middle: cut, the rest first",
         {25, 51},
         {{{25, 50}, {100, 50}}, {{0, 0}, {100, 0}}, {{0, 50}, {25, 50}}}},
        {"too far", {25, 53}, {{{0, 0}, {100, 0}}, {{0, 50}, {100, 50}}}},
    };
    for (const auto& c : cases) {
        auto lines = lines_of({{{0, 0}, {100, 0}}, {{0, 50}, {100, 50}}});
        // Works on the list in place. For a start near (25, 50) the second line is cut there: the
        // part from 25 to 100 comes first, the untouched line follows, and the part from 0 to 25
        // goes to the end. At (25, 53) the line is 3 away and nothing changes.
        move_redwork_start(lines, c.start);
        std::vector<std::vector<Point>> got;
        for (const auto& l : lines) got.push_back(l.coords());
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(RedworkPaths, EveryLineIsSewnUnderThenTopTheOtherWay) {
    auto lines = redwork_lines(lines_of({{{0, 50}, {100, 50}}, {{50, 0}, {50, 100}}}), 0.5 * PIXELS_PER_MM);
    const auto circuits = redwork_circuits(build_redwork_graph(lines), lines);
    ASSERT_EQ(circuits.size(), 1u);
    const auto paths = redwork_paths(circuits, 0.5 * PIXELS_PER_MM, false, false).paths;
    // The crossing gives four lines, and each is sewn twice.
    ASSERT_EQ(paths.size(), 8u);
    // Each line once underneath and once on top, the top pass the other way round.
    const auto key = [](auto begin, auto end) {
        std::vector<std::pair<double, double>> out;
        for (auto it = begin; it != end; ++it) out.emplace_back(it->x, it->y);
        return out;
    };
    // Counts underpaths that still wait for their top pass. The points are turned into number
    // pairs because map keys need an ordering.
    std::map<std::vector<std::pair<double, double>>, int> under;
    for (const auto& p : paths) {
        if (!p.top) {
            ++under[key(p.points.begin(), p.points.end())];
            continue;
        }
        const auto back = key(p.points.rbegin(), p.points.rend());
        ASSERT_EQ(under.count(back), 1u) << "the top pass follows its underpath";
        // The entry stays in the map at zero, so a second top pass over the same line would still
        // be found above; it would leave -1 here, which the loop below rejects.
        --under[back];
    }
    for (const auto& [line, n] : under) EXPECT_EQ(n, 0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i].number, i + 1);
        if (i > 0) {
            EXPECT_EQ(paths[i - 1].points.back(), paths[i].points.front()) << "no jump inside a circuit";
        }
    }
}

TEST(RedworkPaths, CombiningJoinsPassesOfOneKind) {
    const std::vector<std::vector<RedworkLine>> circuit{{
        {{0, 0}, {10, 0}},
        {{10, 0}, {20, 0}},
        {{20, 0}, {10, 0}},
        {{10, 0}, {0, 0}},
        {{0, 0}, {0, 1}},  // too short
        {{0, 1}, {0, 0}},
    }};
    const struct {
        const char* what;
        bool combine, combine_all;
        std::vector<bool> tops;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"apart", false, false, {false, false, true, true}, {2, 2, 2, 2}},
        {"combined by kind", true, false, {false, true}, {3, 3}},
        {"one path", true, true, {true}, {5}},
    };
    // The two 1 px lines are dropped as shorter than 0.5 mm, leaving two underpaths and two top
    // passes. Combining keeps a shared point once, so two passes of 2 points make one of 3, and
    // all four make one path of 5 points: 0, 10, 20, 10, 0. That single path counts as top.
    for (const auto& c : cases) {
        const auto paths = redwork_paths(circuit, 0.5 * PIXELS_PER_MM, c.combine, c.combine_all).paths;
        std::vector<bool> tops;
        std::vector<std::size_t> sizes;
        for (const auto& p : paths) {
            tops.push_back(p.top);
            sizes.push_back(p.points.size());
        }
        EXPECT_EQ(tops, c.tops) << c.what;
        EXPECT_EQ(sizes, c.sizes) << c.what;
    }
}

TEST(RedworkPaths, LaterCircuitsGoOnWithTheNumberOfTheLastPath) {
    const std::vector<std::vector<RedworkLine>> circuits{
        {{{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}},
        {{{0, 20}, {10, 20}}, {{10, 20}, {0, 20}}},
    };
    // A minimum length of 0 drops nothing. The first circuit takes the numbers 1 and 2, and the
    // second starts again at 2 and goes on to 3.
    const auto result = redwork_paths(circuits, 0, false, false);
    std::vector<std::size_t> numbers;
    for (const auto& p : result.paths) numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 2, 3}));
    EXPECT_EQ(result.circuit_numbers, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace korvanell
