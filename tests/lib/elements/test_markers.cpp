/*
 * Checks how siblings that carry a marker in their style are recognised, collected and then used
 * to change stitches. The early tests parse small SVG documents and follow the marker from the
 * style text, through its definition in the document, to the fill, stroke and satin lists and the
 * cache key built from them. The later tests apply pattern geometry to hand-made stitch groups,
 * and the final one joins both halves by letting a document element supply the pattern. Nothing is
 * shared between tests except the style constant and two stitch helpers, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/elements/element.h"
#include "lib/elements/utils/marker_shapes.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using test::make_document;

// There is no space after the colon on purpose: recognition is textual, and a space there stops
// the element from counting as marked.
constexpr const char* PATTERN_STYLE = "marker-start:url(#korvanell-pattern-marker)";

TEST(Marker, RecognisedOnlyInTheExactForm) {
    auto doc = make_document(R"~(<g><path id="a" style="stroke:red;marker-start:url(#korvanell-pattern-marker-3)"/>)~"
                             R"~(<path id="b" style="marker-start: url(#korvanell-pattern-marker)"/>)~"
                             R"~(<path id="c" style="marker-start:url(#korvanell-anchor-line-marker)"/></g>)~"
                             R"~(<path id="top" style="marker-start:url(#korvanell-guide-line-marker)"/>)~");
    // The numbered suffix "-3" is accepted, and so are other declarations before the marker.
    // Without a list of names any known marker matches; with one, only those named do.
    EXPECT_TRUE(has_marker(doc->get_element_by_id("a")));
    EXPECT_TRUE(has_marker(doc->get_element_by_id("a"), {"pattern"}));
    EXPECT_FALSE(has_marker(doc->get_element_by_id("a"), {"guide-line"}));
    // The space after the colon makes "b" unmarked, yet it is still grouped with a marker because
    // its siblings "a" and "c" carry one.
    EXPECT_FALSE(has_marker(doc->get_element_by_id("b")));
    EXPECT_TRUE(is_grouped_with_marker(doc->get_element_by_id("b")));
    // The root is no group: no marked siblings.
    EXPECT_TRUE(get_marker_elements(doc->get_element_by_id("top"), "guide-line").stroke.empty());
}

TEST(Marker, DefinitionsAreCopiedOnceAndSet) {
    auto doc = make_document(R"~(<g id="g"><path id="p" d="M 0 0 L 10 0" style="stroke:red"/>)~"
                             R"~(<path id="q" style="marker-start:url(#korvanell-guide-line-marker-7)"/></g>)~");
    host::Node p = doc->get_element_by_id("p");
    set_marker(p, "start", "pattern");
    // The repeated call must not add a second definition; the count of one below depends on it.
    set_marker(p, "start", "pattern");
    EXPECT_NE(p.get("style", "").find("marker-start:url(#korvanell-pattern-marker)"), std::string::npos);
    EXPECT_EQ(doc->xpath("//svg:marker[@id='korvanell-pattern-marker']").size(), 1u);
    EXPECT_EQ(doc->get_element_by_id("korvanell-pattern-marker").get("markerWidth"), "0.1");
    ensure_marker_symbols(doc->get_element_by_id("g"));
    // The closing bracket in the searched text matters: it proves that the "-7" suffix was
    // dropped, since the original reference would not match.
    EXPECT_NE(doc->get_element_by_id("q").get("style", "").find("url(#korvanell-guide-line-marker)"),
              std::string::npos);
    EXPECT_TRUE(doc->get_element_by_id("korvanell-guide-line-marker"));
    EXPECT_THROW(ensure_marker(doc->root(), "no-such"), std::runtime_error);
}

TEST(Marker, CollectingSiblings) {
    // "both" has a fill and a stroke, so it has to appear in both lists, while "satin" must go to
    // the satin list and not be counted as a stroke too.
    auto doc = make_document(std::string("<g>") + R"~(<path id="s" d="M 0 0 L 50 0" style="stroke:red"/>)~" +
                             R"~(<rect id="both" x="0" y="0" width="10" height="10" style="fill:blue;stroke:green;)~" +
                             PATTERN_STYLE + R"~(" korvanell:pattern_interval="2 x"/>)~" +
                             R"~(<path id="satin" d="M 0 0 L 10 0 M 0 5 L 10 5" style="fill:none;stroke:red;)~" +
                             PATTERN_STYLE + R"~(" korvanell:satin_column="true"/>)~" + "</g>");
    auto m = get_marker_elements(doc->get_element_by_id("s"), "pattern", true, true, true);
    ASSERT_EQ(m.fill.size(), 1u);
    EXPECT_NEAR(m.fill[0].area(), 100, 1e-9);
    ASSERT_EQ(m.stroke.size(), 1u);
    ASSERT_EQ(m.stroke_data.size(), 1u);
    EXPECT_EQ(m.stroke_data[0].marker_element, doc->get_element_by_id("both"));
    // "2 x" does not parse as a whole, so the interval falls back to 1; the valid leading 2 is not
    // kept.
    EXPECT_EQ(m.stroke_data[0].pattern_interval, std::vector<long long>{1});
    ASSERT_EQ(m.satin.size(), 1u);
    EXPECT_EQ(get_patterns_cache_key_data(doc->get_element_by_id("s")).size(), 2u);
    auto key_data = get_marker_elements_cache_key_data(doc->get_element_by_id("s"), "pattern");
    // The key names the marker element by its id rather than holding the node.
    EXPECT_EQ(key_data["stroke_data"][0]["marker_element"], "both");
}

// A satin stands in the key as its rails and rungs, so a satin drawn as one stroke is keyed by
// the rails its width gives it: changing only the width changes the key.
TEST(Marker, SatinsAreKeyedByTheirRailsAndRungs) {
    // Builds a fresh document per width and returns the satin part of the key by value, so it
    // outlives that document.
    auto key_of = [](const std::string& width) {
        auto doc = make_document(std::string("<g>") + R"~(<path id="s" d="M 0 0 L 50 0" style="stroke:red"/>)~" +
                                 R"~(<path id="satin" d="M 0 20 L 60 20" style="fill:none;stroke:red;stroke-width:)~" +
                                 width + ";" + PATTERN_STYLE + R"~(" korvanell:satin_column="true"/>)~" + "</g>");
        return get_marker_elements_cache_key_data(doc->get_element_by_id("s"), "pattern")["satin"];
    };
    const auto narrow = key_of("4"), wide = key_of("8");
    ASSERT_EQ(narrow.size(), 1u);
    ASSERT_EQ(narrow[0].size(), 3u);  // two rails and the rung across the middle
    // The centre line is at y = 20 and the width is 4, so the rails start at 20 - 2 = 18 and 20 +
    // 2 = 22. A width of 8 would move them to 16 and 24.
    EXPECT_EQ(narrow[0][0][0], nlohmann::ordered_json::array({0.0, 18.0}));
    EXPECT_EQ(narrow[0][1][0], nlohmann::ordered_json::array({0.0, 22.0}));
    EXPECT_NE(narrow, wide);
}

TEST(Marker, SiblingsAreReadAgainAfterTheDocumentChanges) {
    auto doc = make_document(std::string("<g>") + R"~(<path id="s" d="M 0 0 L 50 0" style="stroke:red"/>)~" +
                             R"~(<path id="m" d="M 0 0 L 10 0" style="stroke:blue"/>)~" + "</g>");
    // The same node handle is used for all the queries, so a result remembered from an earlier
    // call would show up as a wrong count after an edit.
    const host::Node s = doc->get_element_by_id("s");
    EXPECT_TRUE(get_marker_elements(s, "pattern").stroke.empty());
    doc->get_element_by_id("m").set("style", std::string("stroke:blue;") + PATTERN_STYLE);
    EXPECT_EQ(get_marker_elements(s, "pattern").stroke.size(), 1u);
    // The copy keeps the marker style and lands in the same group, so it counts as a second marked
    // sibling.
    host::Node added = doc->get_element_by_id("m").duplicate();
    EXPECT_EQ(get_marker_elements(s, "pattern").stroke.size(), 2u);
    added.remove();
    doc->get_element_by_id("m").remove();
    EXPECT_TRUE(get_marker_elements(s, "pattern").stroke.empty());
}

// Makes a single group from the points. Tags are matched by index, and points beyond the end of
// the tag list get none.
std::vector<StitchGroup> row(const std::vector<Point>& points, const std::vector<TagSet>& tags = {}) {
    StitchGroup g(ThreadColor("#000000"));
    for (std::size_t i = 0; i < points.size(); ++i) g.add_stitch(points[i], i < tags.size() ? tags[i] : TagSet{});
    return {g};
}

std::vector<double> xs(const StitchGroup& g) {
    std::vector<double> out;
    for (const auto& s : g.stitches) out.push_back(s.x);
    return out;
}

TEST(Marker, FillPatternRemovesInnerStitches) {
    Geometry square = Geometry::box(10, -5, 20, 5);
    // Inside the square, the row start at 12 and the satin edge at 16 are protected by their tags.
    // At 18 the split tag outweighs the satin tag, so that stitch is removed.
    auto groups = row(
        {{0, 0}, {10, 0}, {12, 0}, {14, 0}, {16, 0}, {18, 0}, {25, 0}},
        {{}, {}, {"fill_row_start"}, {"lock_stitch"}, {"satin_column"}, {"satin_column", "satin_split_stitch"}, {}});
    apply_fill_pattern(groups, square);
    // (10, 0) lies on the boundary and stays; the lock and split stitches go.
    EXPECT_EQ(xs(groups[0]), (std::vector<double>{0, 10, 12, 16, 25}));

    // The first and last stitches of a group survive even inside the pattern. A second, larger
    // pattern covering the whole row therefore still leaves 12 and 18.
    auto inside = row({{12, 0}, {14, 0}, {16, 0}, {18, 0}});
    apply_fill_pattern(inside, square);
    apply_fill_pattern(inside, Geometry::box(0, -5, 30, 5));
    EXPECT_EQ(xs(inside[0]), (std::vector<double>{12, 18}));
}

TEST(Marker, StrokePatternAddsNeedlePoints) {
    // Six vertical pattern lines at x = 1..6 crossed by one long stitch.
    std::vector<Geometry> lines;
    for (int x = 1; x <= 6; ++x) lines.push_back(Geometry::line_string({{double(x), -1}, {double(x), 1}}));
    Geometry pattern = Geometry::multi_line_string(std::move(lines));
    struct Case {
        std::vector<long long> interval;
        long long offset;
        std::vector<double> points;
    } cases[] = {
        {{1}, 0, {1, 2, 3, 4, 5, 6}},
        {{2}, 1, {2, 4, 6}},
        {{1, 3}, 0, {1, 4, 5}},
        {{1}, 6, {}},
    };
    for (const auto& c : cases) {
        auto groups = row({{0, 0}, {7, 0}});
        groups.push_back(row({{7, 0}, {0, 0}})[0]);
        apply_stroke_pattern(groups, pattern, c.interval, c.offset);
        for (std::size_t gi = 0; gi < 2; ++gi) {
            std::vector<double> got;
            for (const auto& s : groups[gi].stitches)
                if (s.has_tag("pattern_point")) {
                    // Points are gathered in stitch order, so the comparison also checks that they
                    // were inserted in the direction of travel.
                    got.push_back(s.x);
                    EXPECT_EQ(s.tags.size(), 1u);
                }
            // The second group runs backwards; counting restarts in it.
            std::vector<double> expected = c.points;
            // Travelling from 7 to 0, the first line met is x = 6, so the expected values mirror:
            // {1, 4, 5} becomes {6, 3, 2}.
            if (gi == 1)
                for (double& x : expected) x = 7 - x;
            EXPECT_EQ(got, expected) << "offset " << c.offset << " group " << gi;
        }
    }
}

TEST(Marker, ApplyPatternsFromTheDocument) {
    auto doc =
        make_document(std::string("<g>") + R"~(<path id="s" d="M 0 0 L 50 0" style="stroke:red"/>)~" +
                      R"~(<path d="M 5 -5 L 5 5" style="fill:none;stroke:blue;)~" + PATTERN_STYLE + R"~("/></g>)~");
    // These stitches are not generated from "s"; the element only tells where to look for marked
    // siblings. The vertical path crosses the stitch at x = 5, and as it sets no interval, its
    // single crossing is used.
    auto groups = row({{0, 0}, {10, 0}});
    apply_patterns(groups, doc->get_element_by_id("s"));
    // The size must be asserted before indexing, because without an inserted point index 1 would
    // be the original end stitch.
    ASSERT_EQ(groups[0].stitches.size(), 3u);
    EXPECT_EQ(groups[0].stitches[1].x, 5);
    EXPECT_TRUE(groups[0].stitches[1].has_tag("pattern_point"));
}

}  // namespace
}  // namespace korvanell
