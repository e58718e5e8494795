/*
 * Checks cross stitch as a fill method, from SVG text to finished stitches. Each test writes a
 * one-path document, wraps the path in a FillStitch and asks for warnings, stitch groups or a full
 * embroider run. The cases cover the tags and reach of the stitches, the order of separate parts,
 * a shape too small for one cross and grids too large to build. A shape that is too small yields a
 * warning and no groups, while an oversized grid ends in an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/elements/fill_stitch.h"
#include "lib/exceptions.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::type_of;

std::unique_ptr<host::Document> cross_doc(const std::string& d, const std::string& attributes) {
    return test::make_document("<path id=\"f\" d=\"" + d + "\" style=\"fill:#0000ff;stroke:none\" " +
                               "korvanell:fill_method=\"cross_stitch\" " + attributes + "/>");
}

// Compares the type exactly, so other kinds of warning on the same element do not disturb the
// count.
int coverage_warnings(const FillStitch& f) {
    int n = 0;
    for (const auto& w : f.validation_warnings())
        if (type_of(w) == typeid(CrossPatternCoverageWarning)) ++n;
    return n;
}

class FillCrossStitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

TEST_F(FillCrossStitchTest, EachMethodSewsTaggedGroupsWithoutUnderlay) {
    for (const char* method : {"simple_cross", "half_cross_flipped", "upright_cross", "dense_upright_cross_flipped",
                               "double_cross", "smyrna_cross"}) {
        // Underlay is switched on deliberately: the tag check below then shows that cross stitch
        // leaves it out even when asked for it.
        auto doc = cross_doc("M 0,0 H 90 V 60 H 0 Z", std::string("korvanell:cross_stitch_method=\"") + method +
                                                          "\" korvanell:fill_underlay=\"true\"");
        FillStitch f(doc->get_element_by_id("f"));
        EXPECT_TRUE(f.validation_errors().empty()) << method;
        EXPECT_EQ(coverage_warnings(f), 0) << method;
        const auto groups = f.to_stitch_groups(nullptr, nullptr);
        ASSERT_FALSE(groups.empty()) << method;
        for (const auto& g : groups) {
            ASSERT_FALSE(g.stitches.empty());
            for (const auto& s : g.stitches) {
                EXPECT_TRUE(s.has_tag("cross_stitch")) << method;
                EXPECT_FALSE(s.has_tag("fill_underlay")) << method;
                // Boxes mostly inside the shape are taken whole: within one box of it.
                const double box = 3 * PIXELS_PER_MM;
                EXPECT_GE(s.x, -box);
                EXPECT_LE(s.x, 90 + box);
                EXPECT_GE(s.y, -box);
                EXPECT_LE(s.y, 60 + box);
            }
        }
    }
}

TEST_F(FillCrossStitchTest, PartsAreSewnLeftToRightEachFromWhereTheLastEnded) {
    // The right-hand square comes first in the path data, so sewing in document order would fail
    // the checks. The gap runs from x = 60 to 100, and the bounds 61 and 99 lie just inside it.
    auto doc = cross_doc("M 100,0 H 160 V 60 H 100 Z M 0,0 H 60 V 60 H 0 Z", "");
    FillStitch f(doc->get_element_by_id("f"));
    const auto groups = f.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_LT(groups[0].stitches.front().x, 61);
    EXPECT_GT(groups[1].stitches.front().x, 99);
}

TEST_F(FillCrossStitchTest, AShapeTooSmallForOneCrossIsReported) {
    // A circle 1 mm across with the 3 mm pattern.
    const double r = 0.5 * PIXELS_PER_MM;
    // Two half circles, from the left point to the right and back, since an SVG arc whose ends
    // coincide draws nothing.
    const std::string circle = "M " + std::to_string(50 - r) + ",50 A " + std::to_string(r) + "," + std::to_string(r) +
                               " 0 1 0 " + std::to_string(50 + r) + ",50 A " + std::to_string(r) + "," +
                               std::to_string(r) + " 0 1 0 " + std::to_string(50 - r) + ",50 Z";
    auto small = cross_doc(circle, "");
    FillStitch f(small->get_element_by_id("f"));
    EXPECT_EQ(coverage_warnings(f), 1);
    EXPECT_TRUE(f.to_stitch_groups(nullptr, nullptr).empty());
    // Other methods never get the warning.
    auto tatami = test::make_document("<path id=\"f\" d=\"" + circle + "\" style=\"fill:#0000ff\"/>");
    EXPECT_EQ(coverage_warnings(FillStitch(tatami->get_element_by_id("f"))), 0);
}

TEST_F(FillCrossStitchTest, ATinyPatternOnAHugeShapeIsRefusedWithAMessageNamingTheElement) {
    struct Case {
        double side_mm;
        const char* attributes;
    };
    // Boxes per side: 1000 / 0.1 = 10 000, so 100 million positions; 141 / 0.1 = 1410, so 1 988
    // 100 crosses; 100 / 0.5 = 200, so 40 000 crosses, where the thread count makes the total too
    // large.
    const Case cases[] = {
        // A metre square in 0.1 mm boxes: more positions than the grid scans.
        {1000, "korvanell:pattern_size_mm=\"0.1\""},
        // 141 mm: two million crosses, each a good kilobyte on its way to the file.
        {141, "korvanell:pattern_size_mm=\"0.1\""},
        // 40 000 crosses of a hundred threads each: eight million stitches.
        {100, "korvanell:pattern_size_mm=\"0.5\" korvanell:cross_thread_count=\"100\""},
    };
    for (const Case& c : cases) {
        const double side = c.side_mm * PIXELS_PER_MM;
        auto doc = cross_doc("M 0,0 H " + std::to_string(side) + " V " + std::to_string(side) + " H 0 Z",
                             std::string("inkscape:label=\"Huge\" ") + c.attributes);
        FillStitch f(doc->get_element_by_id("f"));
        EXPECT_EQ(coverage_warnings(f), 0) << c.side_mm;
        try {
            // The failure line below is reached only if nothing is thrown. An exception of another
            // type is not caught here and fails the test as well.
            f.embroider(nullptr, nullptr);
            ADD_FAILURE() << "the grid was built: " << c.side_mm;
        } catch (const KorvanellException& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Huge"), std::string::npos) << text;
            EXPECT_NE(text.find("pattern size"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace korvanell
