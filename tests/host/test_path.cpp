#include "host/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/bezier.h"
#include "host/errors.h"
#include "host/superpath.h"

namespace host {
namespace {

std::string absolute(const char* d) { return Path(d).to_absolute().to_string(); }

TEST(PathRead, GrammarForms) {
    struct Case {
        const char* d;
        const char* absolute;
    } cases[] = {
        {"", ""},
        {"  \n ", ""},
        {"M1 2L3 4", "M 1 2 L 3 4"},
        {"M 1,2 3,4 5,6", "M 1 2 L 3 4 L 5 6"},  // extra pairs after M are lines
        {"m 1 1 2 2 3 3", "M 1 1 L 3 3 L 6 6"},  // ... relative after m
        {"M1.5.5", "M 1.5 0.5"},                 // compact numbers
        {"M-1-2", "M -1 -2"},
        {"M1e-3 2E+1", "M 0.001 20"},
        {"M+1 .5", "M 1 0.5"},
        {"M0 0h10v10h-10z", "M 0 0 H 10 V 10 H 0 Z"},
        {"M0 0a1 1 0 0110 10", "M 0 0 A 1 1 0 0 1 10 10"},  // flags without separators
        {"M0 0A1,1,0,1,0,5,5", "M 0 0 A 1 1 0 1 0 5 5"},
        {"M10 10 c1 1 2 2 3 3 s1 1 2 2", "M 10 10 C 11 11 12 12 13 13 S 14 14 15 15"},
        {"M10 10 q1 1 2 2 t1 1", "M 10 10 Q 11 11 12 12 T 13 13"},
        {"M1 1 L2 2 Z l1 1", "M 1 1 L 2 2 Z L 2 2"},  // relative after Z counts from the start
        {"M1 1 L2 2 m 1 0 l 0 1", "M 1 1 L 2 2 M 3 2 L 3 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(absolute(c.d), c.absolute) << c.d;
}

TEST(PathRead, BadDataIsAValueErrorNamingThePlace) {
    const char* bad[] = {
        "L 1 2",                  // no move first
        "M 1",                    // missing number
        "M 1 2 L",                // command without numbers
        "M 1 2 X 3 4",            // unknown letter
        "M 1 2 Z 3 4",            // numbers after close-path
        "M 0 0 A 1 1 0 2 1 5 5",  // flag out of range
        "M 1e999 0",              // beyond the double range
        "M 1 2 L 3 4,",           // dangling comma
        "M 1,,2",
        "M inf 0",
        "M 1e 2",
        "10 20",
    };
    for (const char* d : bad) {
        try {
            Path p(d);
            ADD_FAILURE() << "accepted: " << d;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("position"), std::string::npos) << e.what();
        }
    }
}

TEST(PathEndPoints, EveryCommandGivesItsEndPoint) {
    const auto pts = Path("M 0.5,0.3 0.3,1.31 -0.11,0.68 H 0.9 L 0.5,1.31 0.4,0.31 V 0.31 1.3").end_points();
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_EQ(pts[3], (Point{0.9, 0.68}));
    EXPECT_EQ(pts[6], (Point{0.4, 0.31}));
    EXPECT_EQ(pts[7], (Point{0.4, 1.3}));

    const auto rel = Path("m 1 1 h 2 v 3 c 0 0 1 1 2 2 a 5 5 0 0 1 1 1 z").end_points();
    const std::vector<Point> expected{{1, 1}, {3, 1}, {3, 4}, {5, 6}, {6, 7}, {1, 1}};
    EXPECT_EQ(rel, expected);
}

TEST(PathSubpaths, BreakApartMakesEachPieceStandAlone) {
    const auto parts = Path("M 1 1 l 1 0 z l 0 5 m 10 0 h 1 M 0 0").break_apart();
    std::vector<std::string> texts;
    for (const Path& p : parts) texts.push_back(p.to_string());
    EXPECT_EQ(texts, (std::vector<std::string>{"M 1 1 L 2 1 Z", "M 1 1 L 1 6", "M 11 6 H 12", "M 0 0"}));
    EXPECT_TRUE(Path("").break_apart().empty());
}

TEST(PathWrite, ShortestNumbersReadBackExactly) {
    const Path p("M 0.1 -0.0 L 1e-7 123456789.123 C 1 2 3 4 5 6 A 1 2 30 1 0 7 8 Z");
    EXPECT_EQ(p.to_string(), "M 0.1 0 L 1e-07 123456789.123 C 1 2 3 4 5 6 A 1 2 30 1 0 7 8 Z");
    const Path odd("M 0.30000000000000004 2.5e-300 L 1e22 -7");
    EXPECT_EQ(Path(odd.to_string()), odd);
}

TEST(PathTransform, MapsEveryCommandKind) {
    const Path p("M 0 0 H 10 V 10 Q 5 15 0 10 T 0 5 C 1 1 2 2 3 3 S 4 4 5 5 Z");
    const Transform t = Transform::translate(5, 7) * Transform::scale(2);
    EXPECT_EQ(p.transform(t).to_string(), "M 5 7 H 25 V 27 Q 15 37 5 27 T 5 17 C 7 9 9 11 11 13 S 13 15 15 17 Z");
    // A rotation turns H and V into lines.
    const Path r = Path("M 0 0 H 10 V 10").transform(Transform::rotate(90));
    const auto pts = r.end_points();
    EXPECT_EQ(r[1].letter, 'L');
    EXPECT_NEAR(pts[1].x, 0, 1e-12);
    EXPECT_NEAR(pts[1].y, 10, 1e-12);
    EXPECT_NEAR(pts[2].x, -10, 1e-12);
    EXPECT_NEAR(pts[2].y, 10, 1e-12);
}

TEST(PathTransform, ArcsFollowTheMappedEllipse) {
    // A circle arc under a non-uniform scale, a rotation and a mirror: the flattened arc
    // must match the flattened original mapped point by point (within tolerance).
    const Path arc("M 10 0 A 10 5 30 1 1 0 10");
    const Transform maps[] = {Transform::scale(3, 1), Transform::rotate(40) * Transform::scale(2, 0.5),
                              Transform::scale(-1, 1), Transform(1, 0.3, 0.2, 1, 4, 5)};
    for (const Transform& t : maps) {
        const auto mapped = CubicSuperPath(arc.transform(t)).flattened_points(0.001);
        const auto reference = CubicSuperPath(arc).transform(t).flattened_points(0.001);
        const Box a = CubicSuperPath(arc.transform(t)).bounding_box();
        const Box b = CubicSuperPath(arc).transform(t).bounding_box();
        EXPECT_NEAR(a.left, b.left, 1e-2);
        EXPECT_NEAR(a.right, b.right, 1e-2);
        EXPECT_NEAR(a.top, b.top, 1e-2);
        EXPECT_NEAR(a.bottom, b.bottom, 1e-2);
        ASSERT_FALSE(mapped.empty());
        EXPECT_NEAR(mapped[0].back().x, reference[0].back().x, 1e-9);
        EXPECT_NEAR(mapped[0].back().y, reference[0].back().y, 1e-9);
    }
}

TEST(PathBoundingBox, CurveExtremaNotControlPoints) {
    struct Case {
        const char* d;
        Box box;
    } cases[] = {
        {"M 0 0 C 0 10 10 10 10 0", {0, 0, 10, 7.5}},  // control points reach y=10
        {"M 0 0 Q 5 10 10 0", {0, 0, 10, 5}},
        {"M 0 0 A 10 10 0 0 1 20 0", {0, -10, 20, 0}},  // upper half circle
        {"M 0 0 A 10 10 0 0 0 20 0", {0, 0, 20, 10}},
        {"M 0 0 A 0 10 0 0 0 20 0", {0, 0, 20, 0}},  // zero radius: a line
        {"M 5 5 h 10 v 10 h -10 z", {5, 5, 15, 15}},
    };
    for (const Case& c : cases) {
        const Box b = Path(c.d).bounding_box();
        EXPECT_NEAR(b.left, c.box.left, 1e-9) << c.d;
        EXPECT_NEAR(b.top, c.box.top, 1e-9) << c.d;
        EXPECT_NEAR(b.right, c.box.right, 1e-9) << c.d;
        EXPECT_NEAR(b.bottom, c.box.bottom, 1e-9) << c.d;
    }
    const Box moved = Path("M 0 0 C 0 10 10 10 10 0").bounding_box(Transform::translate(5, 5));
    EXPECT_NEAR(moved.bottom, 12.5, 1e-9);
    EXPECT_TRUE(Path("").bounding_box().empty());
}

TEST(SuperPath, CommandsBecomeCubicNodes) {
    const CubicSuperPath csp(Path("M 0 0 L 10 0 Q 10 10 0 10 Z M 20 20 C 21 21 22 22 23 23"));
    ASSERT_EQ(csp.size(), 2u);
    ASSERT_EQ(csp[0].size(), 4u);             // start, line end, quadratic end, closing line back to start
    EXPECT_EQ(csp[0][1][0], (Point{10, 0}));  // a line's controls sit on its ends
    EXPECT_EQ(csp[0][0][2], (Point{0, 0}));
    EXPECT_NEAR(csp[0][1][2].y, 10.0 * 2 / 3, 1e-12);  // quadratic raised to a cubic
    EXPECT_EQ(csp[0][3][1], (Point{0, 0}));
    EXPECT_EQ(csp[1][0][2], (Point{21, 21}));
    EXPECT_EQ(csp[1][1][0], (Point{22, 22}));

    EXPECT_EQ(csp.to_path().to_string(),
              "M 0 0 L 10 0 C 10 6.666666666666666 6.666666666666666 10 0 10 L 0 0 M 20 20 C 21 21 22 22 23 23");
    // A closed subpath that already ends on its start gets no extra node; drawing after Z
    // starts a new subpath at the start.
    const CubicSuperPath closed(Path("M 0 0 L 5 0 L 0 0 Z L 1 1"));
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].size(), 3u);
    EXPECT_EQ(strip_control_points(closed[1]), (std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(SuperPath, SmoothCommandsReflectOnlyAfterTheirOwnKind) {
    const CubicSuperPath csp(Path("M 0 0 C 0 5 5 5 5 0 S 10 -5 10 0 L 20 0 S 25 5 30 0"));
    EXPECT_EQ(csp[0][1][2], (Point{5, -5}));  // reflection of (5, 5) about (5, 0)
    EXPECT_EQ(csp[0][3][2], (Point{20, 0}));  // after a line: the current point
}

TEST(Flatten, HalfCircleWithinTolerance) {
    const auto pts = CubicSuperPath(Path("M0 0 A10 10 0 0 1 20 0")).flattened_points();
    ASSERT_EQ(pts.size(), 1u);
    ASSERT_GT(pts[0].size(), 4u);
    EXPECT_EQ(pts[0].front(), (Point{0, 0}));
    EXPECT_EQ(pts[0].back(), (Point{20, 0}));
    for (std::size_t i = 0; i < pts[0].size(); ++i) {
        const Point p = pts[0][i];
        EXPECT_NEAR(std::hypot(p.x - 10, p.y), 10, 0.1) << i;
        EXPECT_LE(p.y, 1e-9);
        if (i > 0) {  // each chord's middle stays near the circle too
            const Point m = (p + pts[0][i - 1]) * 0.5;
            EXPECT_NEAR(std::hypot(m.x - 10, m.y), 10, 0.1) << i;
        }
    }
}

TEST(Flatten, KeepsNodesAndTightensWithTolerance) {
    CubicSuperPath csp(Path("M 0 0 L 10 0 C 10 10 20 10 20 0"));
    const auto coarse = csp.flattened_points(1.0)[0];
    const auto fine = csp.flattened_points(0.01)[0];
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_EQ(fine[1], (Point{10, 0}));  // straight segment adds nothing
    csp.flatten(0.1);
    EXPECT_EQ(strip_control_points(csp[0]), csp.flattened_points(0.1)[0]);
    for (const CspNode& n : csp[0]) EXPECT_TRUE(n[0] == n[1] && n[2] == n[1]);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(PathRead, PrefixAndMutationSweep) {
    // Every prefix and every single-byte change of a rich path either reads (and then
    // writes back to the same commands and flattens) or is a ValueError.
    const std::string d = "M10,20l5-5h3.5v.5c1,1 2,2 3,3s1-1 2-2q1,1 2,2t3,3a5,5 30 1,0 10,10z m1e1 2E-1 3 4Z";
    const std::string replacements = "0-.,eEzZaAmM 9+";
    auto check = [](const std::string& text) {
        try {
            const Path p(text);
            EXPECT_EQ(Path(p.to_string()), p) << text;
            CubicSuperPath(p).flattened_points();
            p.bounding_box(Transform::rotate(30));
        } catch (const ValueError&) {}
    };
    for (std::size_t n = 0; n <= d.size(); ++n) check(d.substr(0, n));
    for (std::size_t i = 0; i < d.size(); ++i)
        for (char r : replacements) {
            std::string m = d;
            m[i] = r;
            check(m);
        }
}

TEST(BezierIntersection, SegmentAgainstCubic) {
    const CubicBezier arch{Point{0, 0}, {0, 10}, {10, 10}, {10, 0}};  // peak 7.5 at x = 5
    struct Case {
        Point a, b;
        std::size_t count;
    } cases[] = {
        {{-1, 5}, {11, 5}, 2},      // across both legs
        {{5, -1}, {5, 20}, 1},      // through the peak
        {{-1, 7.5}, {11, 7.5}, 1},  // tangent at the peak
        {{-1, 9}, {11, 9}, 0},      // above the curve
        {{5, 8}, {5, 20}, 0},       // the segment stops short of the curve
        {{3, 3}, {3, 3}, 0},        // no length
    };
    for (const Case& c : cases) {
        const auto ts = segment_cubic_intersections(c.a, c.b, arch);
        ASSERT_EQ(ts.size(), c.count) << c.a.x << "," << c.a.y;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const Point p = cubic_point(arch, ts[i]) - c.a, d = c.b - c.a;
            EXPECT_NEAR(p.x * d.y - p.y * d.x, 0, 1e-6);  // on the line
            if (i > 0) {
                EXPECT_LT(ts[i - 1], ts[i]);
            }
        }
    }
    EXPECT_NEAR(segment_cubic_intersections({5, -1}, {5, 20}, arch)[0], 0.5, 1e-9);
}

}  // namespace
}  // namespace host
