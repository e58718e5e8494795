/*
 * Exercises FillStitch from reading parameters to finished stitches. Tests build a small SVG
 * document, wrap the element with id f and look at one stage: the values read from attributes, the
 * repaired and clipped shape, the validation messages or the stitch groups. The bare sewing step
 * is to_stitch_groups, while embroider validates first and puts the element's name in front of its
 * messages, so the choice between them decides what a test can observe. Outlines are given in
 * pixels, and attributes ending in _mm are read back in pixels too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "lib/classification/nodes.h"
#include "lib/elements/fill_stitch.h"
#include "lib/exceptions.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using test::dense_path;
using test::make_document;
using test::MM;
using test::type_of;
// Radians in one degree. Most angle attributes are written in degrees and read back in radians,
// but tartan_angle stays in degrees.
constexpr double DEG = std::numbers::pi / 180;

// Squares as path data.
std::string square(double x, double y, double size) {
    auto n = [](double v) { return std::to_string(v); };
    // The trailing space lets squares be joined into one path with several subpaths. Each square
    // runs right, down and back left, so an inner square winds the same way as the outer one and
    // still has to come out as a hole.
    return "M " + n(x) + "," + n(y) + " H " + n(x + size) + " V " + n(y + size) + " H " + n(x) + " Z ";
}

// The attributes are pasted into the tag as they stand, so callers write the prefix and the quotes
// themselves. The extra markup goes before the path and holds clip paths, gradients or command
// symbols that the path refers to by id.
std::unique_ptr<host::Document> fill_doc(const std::string& d, const std::string& attributes = {},
                                         const std::string& style = "fill:#0000ff;stroke:none",
                                         const std::string& extra = {}) {
    return make_document(extra + "<path id=\"f\" d=\"" + d + "\" style=\"" + style + "\" " + attributes + "/>");
}

// A template because errors and warnings come in vectors of different message types; T is deduced
// from the argument. The type must match exactly, so a derived kind of message would not be
// counted.
template <class T>
int count_of(const std::vector<std::shared_ptr<const T>>& messages, const std::type_info& kind) {
    int n = 0;
    for (const auto& m : messages)
        if (type_of(m) == kind) ++n;
    return n;
}

class FillStitchTest : public ::testing::Test {
protected:
    // Runs before each test, so no test depends on settings left behind by an earlier one. The
    // private home is set up before the global settings are touched, and a cache size of 0 is then
    // in force while the test sews.
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

TEST_F(FillStitchTest, ANodeWithoutAttributesReadsTheDefaults) {
    auto doc = fill_doc(square(0, 0, 50));
    FillStitch f(doc->get_element_by_id("f"));
    EXPECT_EQ(f.fill_method(), "tatami_fill");
    EXPECT_TRUE(f.fill());
    EXPECT_DOUBLE_EQ(f.angle(), 0);
    EXPECT_DOUBLE_EQ(f.row_spacing(), 0.25 * MM);
    EXPECT_DOUBLE_EQ(f.max_stitch_length(), 4.0 * MM);
    EXPECT_TRUE(f.fill_underlay());
    ASSERT_EQ(f.fill_underlay_angle().size(), 1u);
    // The underlay angle follows the fill angle at a right angle: 0 + 90 degrees, or pi / 2. The
    // value is a list because one fill can have several underlay passes.
    EXPECT_DOUBLE_EQ(f.fill_underlay_angle()[0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(f.fill_underlay_row_spacing(), 0.75 * MM);
    EXPECT_DOUBLE_EQ(f.fill_underlay_max_stitch_length(), 4.0 * MM);
    EXPECT_DOUBLE_EQ(f.running_stitch_length(), 2.5 * MM);
    EXPECT_DOUBLE_EQ(f.running_stitch_tolerance(), 0.2 * MM);
    EXPECT_FALSE(f.end_row_spacing());
    EXPECT_EQ(f.bean_stitch_repeats(), std::vector<int>{0});
    // Without a seed attribute the element's own id serves as the seed, here f.
    EXPECT_EQ(f.random_seed(), "f");
    // Percentages are read as factors, so an unset scale of 100 percent gives 1.0 on both axes.
    EXPECT_EQ(f.meander_scale(), std::make_pair(1.0, 1.0));
    EXPECT_EQ(f.pattern_size(), std::make_pair(3 * MM, 3 * MM));
}

TEST_F(FillStitchTest, NumericParametersAreConvertedAndBounded) {
    struct Case {
        std::string attribute;
        std::string value;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Integer getters are cast to double there so that one column type holds every expected
        // value.
        double (*read)(const FillStitch&);
        double expected;
    };
    // Out-of-range and unreadable values are treated differently. A stitch length of 0 or -3 is
    // raised to its 0.1 mm minimum, while the text x gives the default, as for row spacing at 0.25
    // mm. The running stitch minimum is 0.01 pixels, not millimetres. A repeat count of 2.5 is not
    // rounded but gives 1, whereas staggers keeps its fraction. An underlay row spacing of 0 goes
    // back to the 0.75 mm default instead of to a minimum.
    const std::vector<Case> cases = {
        {"max_stitch_length_mm", "0", [](const FillStitch& f) { return f.max_stitch_length(); }, 0.1 * MM},
        {"max_stitch_length_mm", "-3", [](const FillStitch& f) { return f.max_stitch_length(); }, 0.1 * MM},
        {"row_spacing_mm", "0.05", [](const FillStitch& f) { return f.row_spacing(); }, 0.1 * MM},
        {"row_spacing_mm", "x", [](const FillStitch& f) { return f.row_spacing(); }, 0.25 * MM},
        {"running_stitch_length_mm", "0", [](const FillStitch& f) { return f.running_stitch_length(); }, 0.01},
        {"running_stitch_tolerance_mm", "0", [](const FillStitch& f) { return f.running_stitch_tolerance(); }, 0.01},
        {"end_row_spacing_mm", "-1", [](const FillStitch& f) { return *f.end_row_spacing(); }, 0.0},
        {"end_row_spacing_mm", "0.5", [](const FillStitch& f) { return *f.end_row_spacing(); }, 0.5 * MM},
        {"repeats", "2.5", [](const FillStitch& f) { return double(f.repeats()); }, 1},
        {"repeats", "-4", [](const FillStitch& f) { return double(f.repeats()); }, 1},
        {"rows_per_thread", "a", [](const FillStitch& f) { return double(f.rows_per_thread()); }, 2},
        {"staggers", "2.5", [](const FillStitch& f) { return f.staggers(); }, 2.5},
        {"angle", "30", [](const FillStitch& f) { return f.angle(); }, 30 * DEG},
        {"tartan_angle", "30", [](const FillStitch& f) { return f.tartan_angle(); }, 30},
        {"random_stitch_length_jitter_percent", "-5",
         [](const FillStitch& f) { return f.random_stitch_length_jitter(); }, 0},
        {"random_stitch_length_jitter_percent", "25",
         [](const FillStitch& f) { return f.random_stitch_length_jitter(); }, 0.25},
        {"gap_fill_rows", "1000000000", [](const FillStitch& f) { return double(f.gap_fill_rows()); },
         double(FillStitch::MAX_GAP_FILL_ROWS)},
        {"gap_fill_rows", "-2", [](const FillStitch& f) { return double(f.gap_fill_rows()); }, 0},
        {"fill_coverage", "0", [](const FillStitch& f) { return double(f.fill_coverage()); }, 1},
        {"fill_underlay_row_spacing_mm", "0", [](const FillStitch& f) { return f.fill_underlay_row_spacing(); },
         0.75 * MM},
        {"fill_underlay_row_spacing_mm", "1", [](const FillStitch& f) { return f.fill_underlay_row_spacing(); },
         1 * MM},
        {"fill_underlay_max_stitch_length_mm", "x",
         [](const FillStitch& f) { return f.fill_underlay_max_stitch_length(); }, 4 * MM},
        {"max_cross_stitch_length_mm", "0", [](const FillStitch& f) { return f.max_cross_stitch_length(); }, 0.1 * MM},
    };
    for (const auto& c : cases) {
        auto doc = fill_doc(square(0, 0, 50), "korvanell:" + c.attribute + "=\"" + c.value + "\"");
        FillStitch f(doc->get_element_by_id("f"));
        EXPECT_NEAR(c.read(f), c.expected, 1e-9) << c.attribute << "=" << c.value;
    }
    // Zero means that no end spacing is set, so the optional is empty, while -1 in the table above
    // is raised to a spacing of 0.0 that counts as set. The table may therefore dereference the
    // optional, but this case may not.
    auto none = fill_doc(square(0, 0, 50), "korvanell:end_row_spacing_mm=\"0\"");
    EXPECT_FALSE(FillStitch(none->get_element_by_id("f")).end_row_spacing());
}

TEST_F(FillStitchTest, TwoValueAndListParameters) {
    using Pair = std::pair<double, double>;
    // Each attribute shows another rule for pairs. The third number of the pattern size is
    // ignored. The offset is bounded per value, so -1 becomes 0 while 2 is kept. A scale of 0.5
    // percent would be 0.005 and is raised to 0.01. A single compensation value serves both sides,
    // and one unreadable entry discards its whole pair, so the 3 after x is lost.
    auto doc = fill_doc(square(0, 0, 50),
                        "korvanell:pattern_size_mm=\"2 4 6\" korvanell:cross_offset_mm=\"-1 2\" "
                        "korvanell:meander_scale_percent=\"0.5 50\" korvanell:pull_compensation_mm=\"0.5\" "
                        "korvanell:pull_compensation_percent=\"x 3\"");
    FillStitch f(doc->get_element_by_id("f"));
    EXPECT_EQ(f.pattern_size(), (Pair{2 * MM, 4 * MM}));
    EXPECT_EQ(f.cross_offset(), (Pair{0, 2 * MM}));
    EXPECT_EQ(f.meander_scale(), (Pair{0.01, 0.5}));
    EXPECT_EQ(f.pull_compensation_px(), (Pair{0.5 * MM, 0.5 * MM}));
    EXPECT_EQ(f.pull_compensation_percent(), (Pair{0, 0}));
    auto single = fill_doc(square(0, 0, 50), "korvanell:pattern_size_mm=\"2\"");
    EXPECT_EQ(FillStitch(single->get_element_by_id("f")).pattern_size(), (Pair{2 * MM, 2 * MM}));

    struct Beans {
        std::string text;
        std::vector<int> expected;
    };
    // One unreadable entry discards the whole list and gives the default of a single 0, not the
    // numbers that could be read. Repeated spaces count as one separator here, unlike in the
    // underlay angle list.
    for (const auto& c : std::vector<Beans>{{"1 a 2", {0}}, {"1  2", {1, 2}}, {"3", {3}}}) {
        auto d = fill_doc(square(0, 0, 50), "korvanell:bean_stitch_repeats=\"" + c.text + "\"");
        EXPECT_EQ(FillStitch(d->get_element_by_id("f")).bean_stitch_repeats(), c.expected) << c.text;
    }
}

TEST_F(FillStitchTest, UnderlayAnglesReadAsAList) {
    // Expected angles are written in degrees for reading and converted in the comparison, since
    // the getter returns radians.
    struct Case {
        std::string text;
        std::vector<double> degrees;
    };
    // The default follows the fill angle (20 degrees here).
    const std::vector<Case> cases = {
        {"30, 60", {30, 60}}, {"30,60", {110}}, {"30  60", {110}},        {"45", {45}},      {"-10 0 10", {-10, 0, 10}},
        {"x", {110}},         {"inf", {110}},   {"30, &#9;60", {30, 60}}, {"30 ,60", {110}},
    };
    // A separator is either a single space or a comma followed by white space, which may include a
    // tab, written here as a character reference. A comma without white space after it, a space
    // before the comma or two spaces in a row make the text unreadable. The list then falls back
    // to one angle, the fill angle plus 90 degrees: 20 + 90 = 110. An infinite angle is rejected
    // in the same way.
    for (const auto& c : cases) {
        auto doc =
            fill_doc(square(0, 0, 50), "korvanell:angle=\"20\" korvanell:fill_underlay_angle=\"" + c.text + "\"");
        auto angles = FillStitch(doc->get_element_by_id("f")).fill_underlay_angle();
        // Stops the test on a wrong count, since the loop below indexes the expected list by the
        // size of the actual one.
        ASSERT_EQ(angles.size(), c.degrees.size()) << c.text;
        for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], c.degrees[i] * DEG, 1e-12) << c.text;
    }
}

TEST_F(FillStitchTest, DeclarationsCarryTheChoicesAndDefaults) {
    auto params = FillStitch::get_params();
    // Returns a reference into the declarations, so params has to outlive every use of it. A
    // missing name records a failure and returns an empty static Param, because a reference to a
    // local object would dangle once the lambda returns.
    auto find = [&](const std::string& name) -> const Param& {
        for (const auto& d : params)
            if (d.param->name == name) return *d.param;
        ADD_FAILURE() << name;
        static Param none;
        return none;
    };
    const Param& method = find("fill_method");
    // Must stop the test on a mismatch: front and back on an empty option list would be undefined
    // behaviour, and that is what a failed find returns.
    ASSERT_EQ(method.options.size(), 9u);
    EXPECT_EQ(std::get<ParamOption>(method.options.front()).id, "tatami_fill");
    EXPECT_EQ(std::get<ParamOption>(method.options.back()).id, "legacy_fill");
    // Declared defaults do not share one type: some are text, some are numbers, and a parameter
    // that may stay unset has a null default.
    EXPECT_EQ(find("repeats").default_value, "1");
    EXPECT_EQ(find("fill_coverage").default_value, "50");
    EXPECT_EQ(find("running_stitch_tolerance_mm").default_value, 0.1);
    EXPECT_TRUE(find("end_row_spacing_mm").default_value.is_null());
    EXPECT_EQ(find("fill_underlay_inset_mm").group, "Fill Underlay");
    EXPECT_EQ(find("cross_stitch_method").options.size(), 12u);
    // Declarations are sorted by property name and include the common ones.
    for (std::size_t i = 1; i < params.size(); ++i) EXPECT_LT(params[i - 1].property, params[i].property);
    // Only the lookup matters here. It records a failure if this common parameter is not among the
    // fill's declarations, so the result can be dropped.
    find("min_stitch_length_mm");
}

TEST_F(FillStitchTest, ShapeSeparatesDisjointPiecesAndDropsTinyOnes) {
    // The smaller square lies beside the larger one: a hole outside the shell.
    auto doc = fill_doc(square(0, 0, 40) + square(60, 0, 20));
    FillStitch f(doc->get_element_by_id("f"));
    // Both squares are read as rings of one polygon, and the second lies outside the first, which
    // makes the original outline invalid. Calling shape() repairs it into two polygons of 1600 and
    // 400 square pixels, so the element can be sewn and gets a warning instead of an error.
    EXPECT_FALSE(f.original_shape().is_valid());
    Geometry s = f.shape();
    ASSERT_EQ(s.num_geometries(), 2u);
    EXPECT_NEAR(s.area(), 1600 + 400, 1e-6);
    EXPECT_TRUE(f.validation_errors().empty());
    auto warnings = f.validation_warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(type_of(warnings.front()), typeid(UnconnectedWarning));
    EXPECT_EQ(warnings.size(), 1u);

    // A real hole stays a hole.
    auto holed = fill_doc(square(0, 0, 40) + square(10, 10, 10));
    // The inner square takes its 100 square pixels out of the 1600, although it is drawn in the
    // same direction as the outer one.
    EXPECT_NEAR(FillStitch(holed->get_element_by_id("f")).shape().area(), 1500, 1e-6);

    struct Empty {
        std::string d;
        std::string extra;
        std::string attributes;
    };
    // Four ways to end up with nothing to fill. In the third, the parts measure 1.5 x 1.5 = 2.25
    // and 1 x 1 = 1 square pixels, so both are dropped. In the last, the clip rectangle starts at
    // 100,100 and never meets the 40 pixel square.
    for (const auto& c : std::vector<Empty>{
             {"M 10,10", "", ""},                            // one point: a half-pixel triangle
             {"M 10,10 L 20,10", "", ""},                    // two points as well
             {square(0, 0, 1.5) + square(5, 5, 1), "", ""},  // every part 3 px² or less
             {square(0, 0, 40), "<clipPath id=\"c\"><rect x=\"100\" y=\"100\" width=\"5\" height=\"5\"/></clipPath>",
              "clip-path=\"url(#c)\""},
         }) {
        auto d = fill_doc(c.d, c.attributes, "fill:#0000ff;stroke:none", c.extra);
        FillStitch e(d->get_element_by_id("f"));
        // An empty shape is a normal outcome: sewing returns no groups and throws nothing. The
        // small-shape warning is for parts that survive the repair, so it must not appear either.
        EXPECT_TRUE(e.shape().is_empty()) << c.d;
        EXPECT_TRUE(e.to_stitch_groups(nullptr, nullptr).empty()) << c.d;
        EXPECT_EQ(count_of(e.validation_warnings(), typeid(SmallShapeWarning)), 0) << c.d;
    }
}

TEST_F(FillStitchTest, ClipKeepsTheOverlap) {
    auto doc = fill_doc(square(0, 0, 40), "clip-path=\"url(#c)\"", "fill:#0000ff",
                        "<clipPath id=\"c\"><rect x=\"20\" y=\"0\" width=\"50\" height=\"50\"/></clipPath>");
    FillStitch f(doc->get_element_by_id("f"));
    // The square and the clip rectangle share x from 20 to 40 over the full height: 20 x 40 = 800.
    // The original shape ignores the clip and keeps its 1600.
    EXPECT_NEAR(f.shape().area(), 800, 1e-6);
    EXPECT_NEAR(f.original_shape().area(), 1600, 1e-6);
}

TEST_F(FillStitchTest, AShapeWorkedOutBesideIsTheShapeWorkedOutInPlace) {
    const std::string clip = "<clipPath id=\"c\"><rect x=\"20\" y=\"0\" width=\"50\" height=\"50\"/></clipPath>";
    const std::vector<std::pair<double, double>> square40{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    // The same corners in another order, so that the two diagonals cross at 20,20 and the outline
    // needs repair.
    const std::vector<std::pair<double, double>> crossing{{0, 0}, {40, 40}, {40, 0}, {0, 40}};
    struct Case {
        std::string d, attributes, extra;
    };
    for (const auto& c : std::vector<Case>{
             {dense_path(square40) + square(10, 10, 10), "", ""},    // valid: rounded vertex by vertex
             {dense_path(crossing), "", ""},                         // crossing itself: repaired
             {dense_path(square40), "clip-path=\"url(#c)\"", clip},  // clipped
             {dense_path(crossing), "clip-path=\"url(#c)\"", clip},
             {"M 0,0 L 40,40 L 40,0 L 0,40 Z", "", ""},  // small, but crossing itself: repaired beside too
         }) {
        auto doc = fill_doc(c.d, c.attributes, "fill:#0000ff", c.extra);
        // The reference comes from a fresh element that never prepares anything, so it shows what
        // shape() works out by itself.
        const Geometry in_place = FillStitch(doc->get_element_by_id("f")).shape();
        FillStitch beside(doc->get_element_by_id("f"));
        beside.prepare_shape();
        // A tolerance of 0 asks for the same vertices in the same order. Equal areas would not be
        // enough, since the sewing starts from these very vertices.
        EXPECT_TRUE(beside.shape().equals_exact(in_place, 0)) << c.d;

        // Handed to another element of the same outline, as a clone's second copy is.
        FillStitch first(doc->get_element_by_id("f")), second(doc->get_element_by_id("f"));
        // The order matters: prepare the shape, take it out of the first element, then move it
        // into the second. Taking gives an optional, which is empty when nothing was prepared, so
        // it is checked before it is dereferenced.
        first.prepare_shape();
        auto prepared = first.take_prepared_shape();
        ASSERT_TRUE(prepared) << c.d;
        second.adopt_prepared_shape(std::move(*prepared));
        // The second element can hand the shape out again only if it accepted it, which it does
        // because both elements have the same outline.
        EXPECT_TRUE(second.take_prepared_shape().has_value()) << c.d;
    }

    // An outline that differs in the least is worked out afresh, not taken from the other;
    // a small valid one is worked out in place, and the same as without preparing.
    auto doc = fill_doc(dense_path(square40));
    // Two corners are shifted by a millionth of a pixel. That changes the area by 40 x 0.000001 =
    // 0.00004, far more than the 1e-9 allowed below, so a shape wrongly taken from the other
    // outline would show.
    auto moved = fill_doc(dense_path({{0, 0}, {40.000001, 0}, {40.000001, 40}, {0, 40}}));
    FillStitch other(moved->get_element_by_id("f"));
    other.prepare_shape();
    FillStitch own(doc->get_element_by_id("f"));
    own.adopt_prepared_shape(std::move(*other.take_prepared_shape()));
    // Adopting does not fail loudly on a different outline. The prepared shape is simply not kept,
    // and shape() then works from the element's own path.
    EXPECT_FALSE(own.take_prepared_shape().has_value());
    EXPECT_NEAR(own.shape().area(), 1600, 1e-9);
    auto small = fill_doc(square(0, 0, 40));
    FillStitch in_place(small->get_element_by_id("f"));
    in_place.prepare_shape();
    // Nothing is prepared for a small valid outline, so an empty optional is normal after
    // prepare_shape and callers have to allow for it.
    EXPECT_FALSE(in_place.take_prepared_shape().has_value());
    EXPECT_TRUE(in_place.shape().equals_exact(FillStitch(small->get_element_by_id("f")).shape(), 0));
}

TEST_F(FillStitchTest, FigureEightWarnsAtTheCrossing) {
    // The edges from 0,0 to 20,20 and from 20,0 to 0,20 meet at 10,10. The repair splits the
    // outline there into two triangles, which is why the crossing is a warning with a position and
    // not an error.
    auto doc = fill_doc("M 0,0 L 20,20 L 20,0 L 0,20 Z");
    FillStitch f(doc->get_element_by_id("f"));
    auto warnings = f.validation_warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(type_of(warnings.front()), typeid(BorderCrossWarning));
    EXPECT_NEAR(warnings.front()->position.x, 10, 1e-9);
    EXPECT_NEAR(warnings.front()->position.y, 10, 1e-9);
    EXPECT_TRUE(f.validation_errors().empty());
    EXPECT_EQ(f.shape().num_geometries(), 2u);
}

TEST_F(FillStitchTest, InvalidReasonLocations) {
    struct Case {
        std::string text;
        std::string reason;
        std::optional<Point> position;
    };
    // The text is a reason followed by a place in square brackets. The reason is cut at the
    // opening bracket even when the rest cannot be used, so an unreadable number or a missing
    // closing bracket loses the position but keeps a clean reason. Exponents are accepted: -1e3
    // gives -1000.
    for (const auto& c : std::vector<Case>{
             {"Self-intersection[10 20.5]", "Self-intersection", Point(10, 20.5)},
             {"Hole lies outside shell[-1e3 4]", "Hole lies outside shell", Point(-1000, 4)},
             {"Too few points", "Too few points", std::nullopt},
             {"Broken[1 x]", "Broken", std::nullopt},
             {"Broken[1 2", "Broken", std::nullopt},
         }) {
        auto where = parse_invalid_reason(c.text);
        EXPECT_EQ(where.reason, c.reason) << c.text;
        EXPECT_EQ(where.position, c.position) << c.text;
    }
}

TEST_F(FillStitchTest, SizeWarningsArePerPartAndUseTheWholeArea) {
    struct Case {
        std::string d;
        std::string attributes;
        int small, expand, inset;
    };
    // A square with sides of 4 mm has its centre 2 mm from each edge. Shrinking or insetting it by
    // 5 mm therefore leaves nothing, while an inset of 1 mm leaves a square of 2 mm.
    const std::string four_mm = square(0, 0, 4 * MM);
    // The area limit applies to the sum, the warnings to the parts. In the first case 8 + 7 = 15
    // is under 20, so both parts are reported. In the second the small part has only 10, but 100 +
    // 10 is well over the limit and nothing is reported. The inset warning does not depend on
    // tatami fill, as the legacy case shows.
    const std::vector<Case> cases = {
        // 8 and 7 px²: below 20 px² together, one warning for each part.
        {"M 0,0 H 4 V 2 H 0 Z M 10,0 H 17 V 1 H 10 Z", "", 2, 0, 0},
        {square(0, 0, 10) + square(20, 0, std::sqrt(10.0)), "", 0, 0, 0},
        {four_mm, "korvanell:expand_mm=\"-5\"", 0, 1, 0},
        {four_mm, "korvanell:fill_underlay_inset_mm=\"5\"", 0, 0, 1},
        {four_mm, "korvanell:fill_underlay_inset_mm=\"5\" korvanell:fill_method=\"legacy_fill\"", 0, 0, 1},
        {four_mm, "korvanell:fill_underlay_inset_mm=\"1\"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto doc = fill_doc(c.d, c.attributes);
        FillStitch f(doc->get_element_by_id("f"));
        auto w = f.validation_warnings();
        EXPECT_EQ(count_of(w, typeid(SmallShapeWarning)), c.small) << c.d << c.attributes;
        EXPECT_EQ(count_of(w, typeid(ExpandWarning)), c.expand) << c.d << c.attributes;
        EXPECT_EQ(count_of(w, typeid(UnderlayInsetWarning)), c.inset) << c.d << c.attributes;
    }
    auto doc = fill_doc("M 0,0 H 4 V 2 H 0 Z M 10,0 H 17 V 1 H 10 Z", "inkscape:label=\"Dot\"");
    auto w = FillStitch(doc->get_element_by_id("f")).validation_warnings();
    std::vector<Point> positions;
    for (const auto& m : w)
        if (type_of(m) == typeid(SmallShapeWarning)) {
            positions.push_back(m->position);
            EXPECT_EQ(m->label, "Dot");
        }
    // At each part's centroid (the repaired shape may list the parts in either order).
    std::sort(positions.begin(), positions.end(), [](Point a, Point b) { return a.x < b.x; });
    // Both parts are needed before they are indexed. The first is 4 by 2 from the origin, with its
    // centre at 2,1; the second runs from x = 10 to 17 with height 1, so its centre is at
    // 13.5,0.5.
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_NEAR(positions[0].x, 2, 1e-9);
    EXPECT_NEAR(positions[0].y, 1, 1e-9);
    EXPECT_NEAR(positions[1].x, 13.5, 1e-9);
    EXPECT_NEAR(positions[1].y, 0.5, 1e-9);
}

TEST_F(FillStitchTest, MethodAndStyleWarnings) {
    struct Case {
        std::string attributes;
        std::string style;
        // Type information cannot be copied, so the table holds pointers to it. The order counts,
        // as warnings are compared one by one.
        std::vector<const std::type_info*> expected;
    };
    // For tartan, a missing attribute warns about the default stripes, but an empty JSON object
    // already counts as set. The last two cases share one palette and differ only in scale: 0
    // leaves no stripe to sew, 100 does. The raw string literals keep the double quotes of the
    // JSON readable inside a single-quoted attribute.
    const std::vector<Case> cases = {
        {"", "fill:red;stroke:blue", {&typeid(StrokeAndFillWarning)}},
        {"", "fill:red;stroke:none", {}},
        // A guided fill stops after its guide-line check, stroke or not.
        {"korvanell:fill_method=\"guided_fill\"", "fill:red;stroke:blue", {&typeid(MissingGuideLineWarning)}},
        {"korvanell:fill_method=\"linear_gradient_fill\"", "fill:red", {&typeid(NoGradientWarning)}},
        {"korvanell:fill_method=\"tartan_fill\"", "fill:red", {&typeid(DefaultTartanStripeWarning)}},
        {"korvanell:fill_method=\"tartan_fill\" korvanell:tartan=\"{}\"", "fill:red", {}},
        {R"(korvanell:fill_method="tartan_fill" korvanell:tartan='{"palette": "(#000000)?5.0 (#FFFFFF)*1", "scale": 100, "min_stripe_width": 1.0}')",
         "fill:red",
         {&typeid(NoTartanStripeWarning)}},
        {R"(korvanell:fill_method="tartan_fill" korvanell:tartan='{"palette": "K/10 W/?10", "scale": 0, "min_stripe_width": 1.0}')",
         "fill:red",
         {&typeid(NoTartanStripeWarning)}},
        {R"(korvanell:fill_method="tartan_fill" korvanell:tartan='{"palette": "K/10 W/?10", "scale": 100, "min_stripe_width": 1.0}')",
         "fill:red",
         {}},
    };
    for (const auto& c : cases) {
        auto doc = fill_doc(square(0, 0, 40), c.attributes, c.style);
        auto w = FillStitch(doc->get_element_by_id("f")).validation_warnings();
        // Comparing the counts first catches an extra warning and keeps the index below within the
        // expected list.
        ASSERT_EQ(w.size(), c.expected.size()) << c.attributes << c.style;
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(type_of(w[i]), *c.expected[i]) << c.attributes;
        for (const auto& m : w) {
            // Every position lies on the shape.
            EXPECT_GE(m->position.x, 0);
            EXPECT_LE(m->position.x, 40);
        }
    }
}

TEST_F(FillStitchTest, DoublingRepeatsThatWouldExhaustMemoryAreRefused) {
    auto ok = fill_doc(square(0, 0, 40), "korvanell:fill_method=\"contour_fill\" korvanell:repeats=\"4\"");
    EXPECT_EQ(count_of(FillStitch(ok->get_element_by_id("f")).validation_errors(), typeid(TooManyRepeatsError)), 0);
    // Each further repeat doubles the passes, so 4 repeats make 8 passes, while 60 would make two
    // to the power of 59. The count has to be refused before stitches are copied.
    auto huge = fill_doc(square(0, 0, 40), "korvanell:fill_method=\"contour_fill\" korvanell:repeats=\"60\"");
    FillStitch f(huge->get_element_by_id("f"));
    auto errors = f.validation_errors();
    // It comes before the note that the method is not built, so it stops the run.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(type_of(errors.front()), typeid(TooManyRepeatsError));
    EXPECT_THROW(f.embroider(nullptr, nullptr), KorvanellException);
    // Repeats mean nothing to tatami fill.
    auto tatami = fill_doc(square(0, 0, 40), "korvanell:repeats=\"60\"");
    // The same 60 repeats give no error with the default method, so the check depends on the
    // method and not on the number alone.
    EXPECT_TRUE(FillStitch(tatami->get_element_by_id("f")).validation_errors().empty());
}

TEST_F(FillStitchTest, FillsFarTooDenseForTheirShapeAreRefusedByNameBeforeAnyRowIsLaid) {
    // Each of these would lay two million stitches or more, and take seconds and gigabytes.
    const std::string dense = "korvanell:row_spacing_mm=\"0.1\" korvanell:max_stitch_length_mm=\"0.1\" ";
    // The top layer alone would be harmless, with about 70 rows of 35 stitches each. In the case
    // that uses it, the refusal can therefore come only from the underlay.
    const std::string sparse_top = "korvanell:row_spacing_mm=\"2\" korvanell:max_stitch_length_mm=\"4\" ";
    const struct {
        const char* name;
        std::string attributes;
        // Cases that give no size of their own use this one. The case with rows closing up sets
        // 40, as its tiny end spacing is enough to overflow even a smaller shape.
        double size = 141;  // mm
    } cases[] = {
        {"tatami", dense},
        {"tatami without underlay", dense + "korvanell:fill_underlay=\"false\""},
        {"legacy", dense + "korvanell:fill_method=\"legacy_fill\""},
        {"linear gradient", dense + "korvanell:fill_method=\"linear_gradient_fill\""},
        {"guided without a guide", dense + "korvanell:fill_method=\"guided_fill\""},
        {"rows closing up towards the end", "korvanell:end_row_spacing_mm=\"0.00001\"", 40},
        {"underlay", sparse_top + "korvanell:fill_underlay_row_spacing_mm=\"0.1\" "
                                  "korvanell:fill_underlay_max_stitch_length_mm=\"0.1\""},
    };
    for (const auto& c : cases) {
        auto doc = fill_doc(square(0, 0, c.size * MM), "inkscape:label=\"Dense\" " + c.attributes);
        try {
            FillStitch(doc->get_element_by_id("f")).embroider(nullptr, nullptr);
            ADD_FAILURE() << c.name << " was sewn";
        } catch (const KorvanellException& e) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The message has to open with the element's label and id for the user to find
            // it.
            EXPECT_EQ(std::string(e.what()).rfind("Dense (f): This fill would need too many rows or stitches", 0), 0u)
                << c.name << ": " << e.what();
        }
    }
    // The same settings on a small shape are sewn as before.
    auto small = fill_doc(square(0, 0, 20 * MM), dense);
    EXPECT_FALSE(FillStitch(small->get_element_by_id("f")).embroider(nullptr, nullptr).empty());
}

TEST_F(FillStitchTest, MethodsThatCannotBeSewnAreReportedAndLeftOut) {
    struct Unbuilt {
        std::string id;
        std::string name;
    };
    // The list is read from the capability table, so the test follows it when a method becomes
    // built. If every method is built, the loop below has nothing to check.
    std::vector<Unbuilt> unbuilt;
    for (const auto& row : FILL_METHOD_CAPABILITIES)
        if (!row.built) unbuilt.push_back({std::string(row.id), FillStitch::method_name(row.key)});
    for (const auto& method : unbuilt) {
        auto doc = fill_doc(square(0, 0, 40), "inkscape:label=\"Leaf\" korvanell:fill_method=\"" + method.id + "\"");
        FillStitch f(doc->get_element_by_id("f"));
        auto errors = f.validation_errors();
        ASSERT_EQ(errors.size(), 1u) << method.id;
        EXPECT_EQ(type_of(errors.front()), typeid(FillMethodNotAvailableError)) << method.id;
        // This error carries the method's readable name as its label, not the label of the
        // element, which embroider adds in front.
        EXPECT_EQ(errors.front()->label, method.name);

        // Stitching reports the element by name and gives nothing, without stopping the run.
        test::Messages messages;
        EXPECT_TRUE(f.embroider(nullptr, nullptr).empty()) << method.id;
        EXPECT_EQ(messages.text().rfind(std::string("Leaf (f): ") + method.name + ": " +
                                            FillMethodNotAvailableError::kind_description() + "\n\n",
                                        0),
                  0u)
            << messages.text();

        // A caller that skips validation is stopped rather than given another method's stitches.
        try {
            // Without validation there is no message to the user, so the sewing step itself has to
            // throw. Falling back to tatami would pass off stitches the user did not ask for.
            f.to_stitch_groups(nullptr, nullptr);
            ADD_FAILURE() << method.id << " sewed something";
        } catch (const KorvanellException& e) {
            EXPECT_NE(std::string(e.what()).find("not available"), std::string::npos) << e.what();
        }
    }
    // `fill` off sews nothing, whatever the method, and so has nothing to report.
    auto off = fill_doc(square(0, 0, 40), "korvanell:fill=\"false\" korvanell:fill_method=\"cross_stitch\"");
    FillStitch f(off->get_element_by_id("f"));
    EXPECT_TRUE(f.validation_errors().empty());
    EXPECT_TRUE(f.to_stitch_groups(nullptr, nullptr).empty());
}

// The distance is 0 for a point inside the shape or on its border, so only points outside are
// measured. A point inside a hole is outside the shape and is caught too. The tolerance is in
// pixels.
bool inside(const Geometry& shape, const Stitch& s, double tolerance) {
    return shape.distance(Geometry::point(s.x, s.y)) <= tolerance;
}

TEST_F(FillStitchTest, ContourAndCircularFillsSewOneTaggedGroupInsideTheShape) {
    const struct {
        std::string attributes;
        const char* tag;
    } cases[] = {
        {"korvanell:fill_method=\"contour_fill\" korvanell:contour_strategy=\"0\"", "fill_top"},
        {"korvanell:fill_method=\"contour_fill\" korvanell:contour_strategy=\"1\" korvanell:join_style=\"1\"",
         "fill_top"},
        {"korvanell:fill_method=\"contour_fill\" korvanell:contour_strategy=\"2\" korvanell:clockwise=\"false\"",
         "fill_top"},
        {"korvanell:fill_method=\"circular_fill\"", "circular_fill_top"},
    };
    for (const auto& c : cases) {
        // Without underlay the top layer is the only group, so its stitch count can be compared
        // directly with the repeated run. The lock stitch flag is set so that its way into the
        // group can be checked.
        const std::string attributes =
            c.attributes + " korvanell:fill_underlay=\"false\" korvanell:force_lock_stitches=\"true\"";
        auto doc = fill_doc(square(10, 10, 60), attributes);
        FillStitch f(doc->get_element_by_id("f"));
        EXPECT_TRUE(f.validation_errors().empty()) << c.attributes;
        auto groups = f.to_stitch_groups(nullptr, nullptr);
        ASSERT_EQ(groups.size(), 1u) << c.attributes;
        ASSERT_GT(groups[0].stitches.size(), 50u) << c.attributes;
        EXPECT_TRUE(groups[0].force_lock_stitches);
        for (const auto& st : groups[0].stitches) EXPECT_TRUE(st.has_tag(c.tag)) << c.attributes;
        const Geometry s = f.shape();
        for (const auto& st : groups[0].stitches) ASSERT_TRUE(inside(s, st, 0.3 * MM)) << c.attributes;

        // Repeats double the passes: 3 gives four, the second one backwards.
        auto thrice = fill_doc(square(10, 10, 60), attributes + " korvanell:repeats=\"3\"");
        auto repeated = FillStitch(thrice->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr);
        ASSERT_EQ(repeated.size(), 1u);
        const auto& once = groups[0].stitches;
        // The index used next is the first stitch of the second pass, so the size has to be right
        // first. That pass runs backwards and begins where the first one ended. Only the
        // coordinates are compared, not the tags.
        ASSERT_EQ(repeated[0].stitches.size(), 4 * once.size()) << c.attributes;
        EXPECT_EQ(Point(repeated[0].stitches[once.size()]), Point(once.back()));
    }
    // A strategy number no dialog offers sews nothing.
    auto odd = fill_doc(square(10, 10, 60), "korvanell:fill_method=\"contour_fill\" korvanell:contour_strategy=\"7\"");
    FillStitch f(odd->get_element_by_id("f"));
    EXPECT_TRUE(f.validation_errors().empty());
    const auto groups = f.to_stitch_groups(nullptr, nullptr);
    // An unknown strategy does not throw and does not fall back to a known one. Underlay is still
    // on here, so the top layer is the last group, and that is the one without stitches.
    ASSERT_FALSE(groups.empty());
    EXPECT_TRUE(groups.back().stitches.empty());
}

TEST_F(FillStitchTest, TatamiWithUnderlayChainsPassesInsideTheShape) {
    // Three underlay angles give three passes, each in a group of its own, and the top layer makes
    // the fourth. The square from 40 to 60 is a hole the passes have to find their way around.
    auto doc = fill_doc(square(10, 10, 80) + square(40, 40, 20), "korvanell:fill_underlay_angle=\"0 45 90\"");
    FillStitch f(doc->get_element_by_id("f"));
    auto groups = f.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(groups[i].stitches.front().has_tag("fill_underlay"));
        EXPECT_FALSE(groups[i].force_lock_stitches);
        // Each pass starts where the previous one ended.
        if (i > 0) {
            const auto& prev = groups[i - 1].stitches.back();
            const auto& first = groups[i].stitches.front();
            // The next pass need not start on the very same point: up to 2 mm of travel is
            // accepted, far less than a jump across the 80 pixel shape.
            EXPECT_LT(std::hypot(prev.x - first.x, prev.y - first.y), 2 * MM) << i;
        }
    }
    EXPECT_TRUE(groups[3].stitches.front().has_tag("fill_top"));
    EXPECT_TRUE(groups[3].stitches.back().has_tag("tatami_fill"));
    EXPECT_EQ(groups[3].color->to_hex_str(), "#0000FF");
    const Geometry s = f.shape();
    for (const auto& g : groups)
        for (const auto& st : g.stitches) ASSERT_TRUE(inside(s, st, 0.3 * MM)) << st.x << "," << st.y;
    // The top fill's rows cover the shape: stitches reach both outer sides and no stitch is
    // inside the hole.
    double minx = 1e9, maxx = -1e9;
    for (const auto& st : groups[3].stitches) {
        minx = std::min(minx, st.x);
        maxx = std::max(maxx, st.x);
    }
    // The shape spans x from 10 to 90, so the top layer has to come within 2 pixels of both sides.
    EXPECT_LT(minx, 12);
    EXPECT_GT(maxx, 88);

    auto plain = fill_doc(square(10, 10, 80), "korvanell:fill_underlay=\"0\"");
    EXPECT_EQ(FillStitch(plain->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr).size(), 1u);
}

TEST_F(FillStitchTest, LegacyFillHasNoUnderlayAndNoTags) {
    auto doc = fill_doc(square(10, 10, 40), "korvanell:fill_method=\"legacy_fill\"");
    FillStitch f(doc->get_element_by_id("f"));
    auto groups = f.to_stitch_groups(nullptr, nullptr);
    ASSERT_FALSE(groups.empty());
    for (const auto& g : groups) {
        ASSERT_FALSE(g.stitches.empty());
        EXPECT_FALSE(g.stitches.front().has_tag("fill_underlay"));
        EXPECT_FALSE(g.stitches.front().has_tag("tatami_fill"));
        // Held to a millionth of a pixel, where tatami is allowed 0.3 mm outside the outline.
        for (const auto& st : g.stitches) EXPECT_TRUE(inside(f.shape(), st, 1e-6));
    }
}

TEST_F(FillStitchTest, PartsAreSewnInOrderFromTheStart) {
    // Takes the first stitch of the first group without checking, so callers make sure beforehand
    // that something was sewn.
    auto first_x = [](const std::vector<StitchGroup>& groups) { return groups.front().stitches.front().x; };
    // Without a start: left to right.
    auto doc = fill_doc(square(100, 10, 30) + square(10, 10, 40), "korvanell:fill_underlay=\"false\"");
    FillStitch f(doc->get_element_by_id("f"));
    auto groups = f.to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_LT(first_x(groups), 55);
    EXPECT_GT(groups[1].stitches.front().x, 95);
    // The first part ends near the second one.
    EXPECT_GT(groups[0].stitches.back().x, 40);

    // A previous group that ends on the right starts there.
    StitchGroup previous(ThreadColor(), {});
    // One stitch is enough, as only the place where the previous group ends matters. At x = 150 it
    // lies nearer the right-hand part, so that part is sewn first.
    previous.add_stitch(Point(150, 20));
    auto from_right = FillStitch(doc->get_element_by_id("f")).to_stitch_groups(&previous, nullptr);
    ASSERT_EQ(from_right.size(), 2u);
    EXPECT_GT(first_x(from_right), 95);

    // A starting-point command does the same and beats the previous group.
    auto cmd = fill_doc(square(100, 10, 30) + square(10, 10, 40), "korvanell:fill_underlay=\"false\"",
                        "fill:#0000ff;stroke:none",
                        "<defs><symbol id=\"korvanell_starting_point\"><path d=\"M 0,0 L 1,1\"/></symbol></defs>"
                        "<use id=\"su\" xlink:href=\"#korvanell_starting_point\" x=\"128\" y=\"30\"/>"
                        "<path id=\"con\" d=\"M 128,30 L 120,20\" inkscape:connection-start=\"#su\" "
                        "inkscape:connection-end=\"#f\"/>");
    FillStitch c(cmd->get_element_by_id("f"));
    ASSERT_TRUE(c.first_stitch());
    // A fixed start makes the previous stitch irrelevant, but no end is set, so the element still
    // depends on what comes next.
    EXPECT_FALSE(c.uses_previous_stitch());
    EXPECT_TRUE(c.uses_next_element());
    StitchGroup left(ThreadColor(), {});
    // Placed at the far left, this group would pull the start to the left-hand part if it were
    // used. Starting on the right therefore shows that the command wins.
    left.add_stitch(Point(0, 0));
    auto from_command = c.to_stitch_groups(&left, nullptr);
    ASSERT_EQ(from_command.size(), 2u);
    EXPECT_GT(first_x(from_command), 95);
}

TEST_F(FillStitchTest, MeanderFillSewsOneTaggedGroupOrStopsWithItsMessage) {
    auto doc = fill_doc(square(0, 0, 60), "korvanell:fill_method=\"meander_fill\" korvanell:fill_underlay=\"false\"");
    auto groups = FillStitch(doc->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_GT(groups[0].stitches.size(), 20u);
    EXPECT_TRUE(groups[0].stitches.front().has_tag("meander_fill"));
    EXPECT_TRUE(groups[0].stitches.back().has_tag("meander_fill_top"));

    // With 2 x 2 = 4 square pixels the shape is just above the 3 at which parts are dropped, so it
    // reaches the meander step and fails there instead of coming out empty.
    auto small = fill_doc(square(0, 0, 2), "korvanell:fill_method=\"meander_fill\"");
    try {
        FillStitch(small->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr);
        ADD_FAILURE() << "a shape without a tile graph was sewn";
    } catch (const KorvanellException& e) {
        EXPECT_NE(std::string(e.what()).find("Could not build graph for meander stitching."), std::string::npos)
            << e.what();
    }
}

TEST_F(FillStitchTest, GradientFillOfTwoPartsSortsItsColoursAndLeavesTheGradientAlone) {
    const std::string gradient =
        "<defs><linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
        "y2=\"50\" gradientTransform=\"translate(0,5)\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient></defs>";
    // The gradient runs straight down, from y = 5 to 55 after its transform, and both parts lie
    // between y = 10 and 40. Each part therefore gets rows in both colours.
    auto doc = fill_doc(square(100, 10, 30) + square(10, 10, 30), "korvanell:fill_method=\"linear_gradient_fill\"",
                        "fill:url(#g);stroke:none", gradient);
    FillStitch f(doc->get_element_by_id("f"));
    // The underlay runs against the gradient line, which points down the page.
    ASSERT_EQ(f.fill_underlay_angle().size(), 1u);
    EXPECT_NEAR(f.fill_underlay_angle()[0], -std::numbers::pi / 2, 1e-12);
    const auto groups = f.to_stitch_groups(nullptr, nullptr);
    // Per part an underlay in the first stop's colour, then red and blue rows: sorted, all
    // red groups come before the blue ones.
    ASSERT_EQ(groups.size(), 6u);
    // Two underlays and two sets of red rows fill the first four places, and blue rows fill the
    // last two. Sorting leaves one thread change, where sewing part by part would need three.
    for (std::size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].color, ThreadColor(i < 4 ? "#ff0000" : "#0000ff")) << i;
    EXPECT_TRUE(groups[0].stitches.front().has_tag("fill_underlay"));
    EXPECT_TRUE(groups[4].stitches.front().has_tag("linear_gradient_fill"));
    const host::Node element = doc->get_element_by_id("g");
    // Sewing has to work out the transformed gradient line without writing it back, or a second
    // run on the same document would apply the shift again.
    EXPECT_EQ(element.get("gradientTransform"), "translate(0,5)");
    EXPECT_EQ(element.get("y2"), "50");

    // The attribute still wins over the gradient line.
    auto set = fill_doc(square(10, 10, 30),
                        "korvanell:fill_method=\"linear_gradient_fill\" "
                        "korvanell:fill_underlay_angle=\"30\"",
                        "fill:url(#g);stroke:none", gradient);
    EXPECT_NEAR(FillStitch(set->get_element_by_id("f")).fill_underlay_angle()[0], 30 * DEG, 1e-12);
}

TEST_F(FillStitchTest, TartanFillOfTwoPartsSewsAllFillsBeforeAllLines) {
    auto doc = fill_doc(square(100, 10, 60) + square(10, 10, 60),
                        "korvanell:fill_method=\"tartan_fill\" korvanell:fill_underlay=\"false\" "
                        "korvanell:tartan='{\"palette\": \"(#FF0000)/4.0 (#00FF00)0.5 (#0000FF)/3.0\", "
                        "\"rotate\": 0.0, \"offset_x\": 0.0, \"offset_y\": 0.0, \"symmetry\": true, "
                        "\"scale\": 100, \"min_stripe_width\": 1.0}'");
    FillStitch f(doc->get_element_by_id("f"));
    EXPECT_TRUE(f.validation_errors().empty());
    const auto groups = f.to_stitch_groups(nullptr, nullptr);
    // Tells lines from fills by the tag of the first stitch. An empty group counts as a fill,
    // since there is no stitch to ask.
    auto is_run = [](const StitchGroup& g) { return !g.stitches.empty() && g.stitches.front().has_tag("tartan_run"); };
    std::vector<std::pair<bool, ThreadColor>> order;
    // Neighbouring groups of the same kind and colour are merged into one entry. A colour that
    // came back later would add an entry, so comparing the lists also proves that each appears
    // once. The green stripe of 0.5 is narrower than the minimum width of 1.0 and is sewn as
    // lines, the wider ones as fills.
    for (const auto& g : groups) {
        ASSERT_TRUE(g.color);
        if (order.empty() || order.back() != std::make_pair(is_run(g), *g.color))
            order.emplace_back(is_run(g), *g.color);
    }
    // Per kind, each colour once: fills of both parts grouped by colour, then the lines.
    const std::vector<std::pair<bool, ThreadColor>> expected = {{false, ThreadColor("#FF0000")},
                                                                {false, ThreadColor("#0000FF")},
                                                                {true, ThreadColor("#00FF00")}};
    EXPECT_EQ(order, expected);
}

TEST_F(FillStitchTest, ADesignWithHolesAndAStrokeStitchesEndToEnd) {
    auto doc = make_document(
        "<g id=\"layer\" inkscape:groupmode=\"layer\">"
        "<path id=\"f\" d=\"" +
        square(10, 10, 120) + square(30, 30, 30) + square(80, 80, 30) +
        "\" style=\"fill:#00ff00;stroke:#000000;stroke-width:1\"/></g>");
    // One path with both a fill and a stroke becomes two elements, the fill first, so that the
    // outline is sewn on top of it.
    auto elements = node_to_elements(doc->get_element_by_id("f"));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->name(), "FillStitch");
    EXPECT_EQ(elements[1]->name(), "Stroke");
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Points into the growing list, so it is taken anew for each element. The list is extended
        // only after embroider has returned, because adding groups may move them and leave the
        // pointer dangling.
        const StitchGroup* last = groups.empty() ? nullptr : &groups.back();
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        for (auto& g : elements[i]->embroider(last, next)) groups.push_back(std::move(g));
    }
    StitchPlan plan = stitch_groups_to_stitch_plan(groups);
    ASSERT_EQ(plan.color_blocks.size(), 2u);
    // The shape of the fill is used for both colour blocks, so the stroke's stitches are measured
    // against it as well.
    const Geometry shape = elements[0]->shape();
    std::size_t count = 0;
    for (const auto& block : plan.color_blocks)
        for (const auto& st : block.stitches) {
            ++count;
            // The outline stroke runs on the shape's border, so everything lies within reach of it.
            ASSERT_TRUE(inside(shape, st, 0.5 * MM)) << st.x << "," << st.y;
        }
    EXPECT_GT(count, 500u);
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

// Reopening the unnamed namespace in the same source file continues the earlier one, so the
// fixture and the helpers above are still in reach.
TEST_F(FillStitchTest, CraftedValuesStitchOrFailCleanly) {
    for (std::string attributes : {
             "korvanell:staggers=\"0\"",
             "korvanell:staggers=\"-3\"",
             "korvanell:staggers=\"1e308\"",
             "korvanell:angle=\"1e300\"",
             "korvanell:fill_underlay_angle=\"1e300 -1e300\"",
             "korvanell:max_stitch_length_mm=\"1e300\"",
             "korvanell:gap_fill_rows=\"1000000000\"",
             "korvanell:expand_mm=\"1e9\"",
             "korvanell:expand_mm=\"nan\"",
             "korvanell:fill_underlay_inset_mm=\"-1e9\"",
             "korvanell:pull_compensation_mm=\"1e300\"",
         }) {
        auto doc = fill_doc(square(0, 0, 40), attributes);
        FillStitch f(doc->get_element_by_id("f"));
        try {
            // Both outcomes are accepted: fewer than two million stitches, or an exception of the
            // program's own type. Another kind of exception, a crash or an endless loop is not,
            // since values such as 1e300 or nan must not reach a loop count or an allocation
            // unchecked.
            auto groups = f.embroider(nullptr, nullptr);
            std::size_t n = 0;
            for (const auto& g : groups) n += g.stitches.size();
            EXPECT_LT(n, 2000000u) << attributes;
        } catch (const KorvanellException&) {}
    }
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

TEST_F(FillStitchTest, GuidedFillChecksItsGuideLines) {
    // What makes the line a guide is its start marker; it has no attribute of its own. It runs
    // across the full width of the shape at the given height.
    auto guide = [](int y) {
        return "<path d=\"M 0 " + std::to_string(y) + " L 40 " + std::to_string(y) +
               "\" style=\"stroke:blue;fill:none;marker-start:url(#korvanell-guide-line-marker)\"/>";
    };
    const std::string fill = "<path id=\"f\" d=\"" + square(0, 0, 40) +
                             "\" style=\"fill:red;stroke:blue\" korvanell:fill_method=\"guided_fill\"/>";
    struct Case {
        std::string guides;
        const std::type_info* expected;
    };
    // The shape covers y from 0 to 40, so a guide at 20 cuts it and one at 90 misses it. A null
    // pointer stands for no warning at all.
    for (const auto& c : std::vector<Case>{{guide(20), nullptr},
                                           {guide(20) + guide(30), &typeid(MultipleGuideLineWarning)},
                                           {guide(90), &typeid(DisjointGuideLineWarning)},
                                           {"", &typeid(MissingGuideLineWarning)}}) {
        // The guides have to share a group with the fill, since they are looked up next to it and
        // not referred to by id.
        auto doc = make_document("<g>" + fill + c.guides + "</g>");
        auto w = FillStitch(doc->get_element_by_id("f")).validation_warnings();
        // The stroke is not reported for a guided fill.
        ASSERT_EQ(w.size(), c.expected ? 1u : 0u) << c.guides;
        if (c.expected) {
            EXPECT_EQ(type_of(w[0]), *c.expected);
            // The warnings point at the centre of the 40 pixel square, not at the guide line,
            // which may lie elsewhere or be absent.
            EXPECT_NEAR(w[0]->position.x, 20, 1e-9);
            EXPECT_NEAR(w[0]->position.y, 20, 1e-9);
        }
    }
}

TEST_F(FillStitchTest, GuidedFillSewsOneTaggedGroupPerPartAlongItsGuide) {
    // Guide lines and anchor lines differ only in the name of their start marker, so one helper
    // builds both.
    auto marked = [](const std::string& d, const std::string& marker) {
        return "<path d=\"" + d + "\" style=\"stroke:blue;fill:none;marker-start:url(#korvanell-" + marker +
               "-marker)\"/>";
    };
    auto fill = [](const std::string& attributes) {
        return "<path id=\"f\" d=\"" + square(10, 10, 60) +
               "\" style=\"fill:red;stroke:none\" korvanell:fill_method=\"guided_fill\" "
               "korvanell:fill_underlay=\"false\" korvanell:force_lock_stitches=\"true\" " +
               attributes + "/>";
    };
    // Starts at x = 0 and ends at 80, past both sides of the shape, which spans 10 to 70. The
    // guide therefore crosses the whole width.
    const std::string guide = marked("M 0,30 C 30,10 50,60 80,40", "guide-line");
    const struct {
        std::string body;
        const char* tag;
    } cases[] = {
        {"<g>" + fill("korvanell:guided_fill_strategy=\"0\"") + guide + "</g>", "guided_fill_top"},
        {"<g>" + fill("korvanell:guided_fill_strategy=\"1\"") + guide + "</g>", "guided_fill_top"},
        {"<g>" + fill("korvanell:guided_fill_strategy=\"2\"") + guide + "</g>", "guided_fill_top"},
        // An anchor line, and an empty one, change where closed rows start, never whether they are sewn.
        {"<g>" + fill("korvanell:guided_fill_strategy=\"2\"") + guide + marked("M 40,0 V 80", "anchor-line") + "</g>",
         "guided_fill_top"},
        {"<g>" + fill("korvanell:guided_fill_strategy=\"1\"") + guide + marked("M 40,0", "anchor-line") + "</g>",
         "guided_fill_top"},
        // A guide of one point gives the fallback; no guide at all gives plain tatami fill.
        {"<g>" + fill("") + marked("M 20,20 L 20,20", "guide-line") + "</g>", "guided_fill_top"},
        {fill(""), "fill_top"},
    };
    // The same area as the path drawn above, built directly, so the check does not lean on the
    // element's own shape.
    const Geometry shape = Geometry::box(10, 10, 70, 70);
    for (const auto& c : cases) {
        auto doc = make_document(c.body);
        FillStitch f(doc->get_element_by_id("f"));
        EXPECT_TRUE(f.validation_errors().empty()) << c.body;
        auto groups = f.to_stitch_groups(nullptr, nullptr);
        ASSERT_EQ(groups.size(), 1u) << c.body;
        ASSERT_GT(groups[0].stitches.size(), 100u) << c.body;
        EXPECT_TRUE(groups[0].force_lock_stitches);
        for (const auto& st : groups[0].stitches) {
            EXPECT_TRUE(st.has_tag(c.tag)) << c.body;
            EXPECT_LT(shape.distance(Geometry::point(st.x, st.y)), 0.5) << c.body;
        }
        // The same document sews the same stitches again.
        auto again = FillStitch(doc->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr);
        ASSERT_EQ(again.size(), 1u);
        ASSERT_EQ(again[0].stitches.size(), groups[0].stitches.size()) << c.body;
        for (std::size_t i = 0; i < again[0].stitches.size(); ++i)
            ASSERT_EQ(Point(again[0].stitches[i]), Point(groups[0].stitches[i])) << c.body;
    }
}

TEST_F(FillStitchTest, AnUnknownMethodSewsTatamiWithUnderlay) {
    auto doc = fill_doc(square(0, 0, 30), "korvanell:fill_method=\"zigzag_fill\"");
    auto groups = FillStitch(doc->get_element_by_id("f")).to_stitch_groups(nullptr, nullptr);
    // One underlay group and one top group, as for a tatami fill with default settings. An
    // unreadable method name is not an error.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].stitches.front().has_tag("fill_underlay"));
    EXPECT_TRUE(groups[1].stitches.front().has_tag("fill_top"));
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

TEST_F(FillStitchTest, DegenerateOutlinesStitchOrFailCleanly) {
    // A single repeated point, three points on one line, the same square twice, coordinates whose
    // products overflow, and a second ring that has no area.
    for (std::string d : {
             "M 10,10 L 10,10 L 10,10 Z",
             "M 0,0 L 10,0 L 20,0 Z",
             "M 0,0 L 40,0 L 40,40 L 0,40 Z M 0,0 L 40,0 L 40,40 L 0,40 Z",
             "M 0,0 L 1e300,0 L 0,1e300 Z",
             "M 0,0 L 40,0 L 40,40 L 0,40 Z M 10,10 L 10,10",
         }) {
        auto doc = fill_doc(d);
        FillStitch f(doc->get_element_by_id("f"));
        try {
            // The warnings are not looked at. The call is made because it inspects the outline by
            // a path of its own, which has to cope with these shapes before any sewing starts.
            f.validation_warnings();
            auto groups = f.embroider(nullptr, nullptr);
            std::size_t n = 0;
            for (const auto& g : groups) n += g.stitches.size();
            EXPECT_LT(n, 2000000u) << d;
        } catch (const KorvanellException&) {}
    }
}

}  // namespace
}  // namespace korvanell
