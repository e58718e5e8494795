/*
 * Takes strokes set to ripple stitch from a parsed SVG document through to stitches, ripple
 * settings and messages. Helpers compose the markup as strings; the path with id "s" is wrapped in
 * a Stroke, which is then sewn or asked for its settings. The ids and the guide style in those
 * strings are what link stroke, guide and target, so they have to agree across the helpers. The
 * fixture redirects the settings folder before a test builds its document.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::make_document;

// The marker reference is all that tells a guide path from an ordinary black stroke here; the
// documents do not define the marker itself.
const std::string GUIDE_STYLE = "fill:none;stroke:#000000;marker-start:url(#korvanell-guide-line-marker)";

// Attributes are pasted into the tag as they stand, so they must be complete name="value" pairs.
// The id is fixed because target_command() connects to "#s", which allows one such stroke per
// document.
std::string ripple(const std::string& d, const std::string& attributes = {}) {
    return "<path id=\"s\" d=\"" + d +
           "\" style=\"stroke:#ff0000;fill:none\" korvanell:stroke_method=\"ripple_stitch\" " + attributes + "/>";
}

// A satin guide line: two rails along y = 100 and y = 120 with two rungs.
std::string satin_guide(const std::string& attributes = {}) {
    // The rungs run from y = 95 to y = 125, 5 units past the rails on both sides, so that they
    // really cross them.
    return "<path id=\"guide\" d=\"M 0,100 L 150,100 M 0,120 L 150,120 M 10,95 L 10,125 M 140,95 L 140,125\" "
           "style=\"" +
           GUIDE_STYLE + "\" korvanell:satin_column=\"true\" " + attributes + "/>";
}

// The position comes from the use element. The connector's own geometry plays no part: its start
// and end references tie the symbol to the stroke, and with (35, 80) the stroke has to report
// exactly that point.
std::string target_command(double x, double y) {
    return "<defs><symbol id=\"korvanell_target_point\"><path d=\"M 0,0 L 1,1\"/></symbol></defs>"
           "<use id=\"tu\" xlink:href=\"#korvanell_target_point\" x=\"" +
           std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/>"
           "<path id=\"con\" d=\"M 0,0 L 1,1\" inkscape:connection-start=\"#tu\" inkscape:connection-end=\"#s\"/>";
}

class StrokeRippleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME has to be redirected before the settings are touched, or the cache size would be
        // set on the real user's settings.
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

TEST_F(StrokeRippleTest, EveryKindSewsTaggedGroupsInTheStrokeColour) {
    struct Case {
        const char* name;
        std::string body;
    };
    // The kind follows from the stroke's own shape (closed, or two subpaths) or from what goes
    // with it: a connected target, or a guide in the same group.
    const std::vector<Case> cases = {
        {"closed", ripple("M 10,10 L 60,10 L 60,60 L 10,60 Z")},
        {"target", "<g>" + ripple("M 10,10 L 60,10") + "</g>" + target_command(35, 80)},
        {"guide line", "<g>" + ripple("M 10,10 L 30,10") + "<path d=\"M 10,10 C 30,40 50,40 80,80\" style=\"" +
                           GUIDE_STYLE + "\"/></g>"},
        {"satin guide", "<g>" + ripple("M 0,0 L 10,0 L 20,5") + satin_guide() + "</g>"},
        {"two rails", ripple("M 10,150 L 150,150 M 10,170 L 150,170")},
    };
    for (const auto& c : cases) {
        auto doc = make_document(c.body);
        Stroke s(doc->get_element_by_id("s"));
        EXPECT_TRUE(s.validation_errors().empty()) << c.name;
        const auto groups = s.embroider(nullptr, nullptr);
        ASSERT_FALSE(groups.empty()) << c.name;
        std::size_t stitches = 0;
        for (const auto& g : groups) {
            // Fatal, since the next line dereferences the colour; a failure also ends the test,
            // leaving later cases unrun.
            ASSERT_TRUE(g.color) << c.name;
            EXPECT_EQ(g.color->to_hex_str(), "#FF0000") << c.name;
            for (const auto& st : g.stitches) EXPECT_TRUE(st.has_tag("ripple_stitch")) << c.name;
            stitches += g.stitches.size();
        }
        // Summed over all groups, because the stitches may be spread over several.
        EXPECT_GT(stitches, 20u) << c.name;
    }
}

TEST_F(StrokeRippleTest, TheTargetCommandAndTheGuidesAreRead) {
    auto doc = make_document("<g>" + ripple("M 10,10 L 60,10", "korvanell:line_count=\"3\"") + "</g>" +
                             target_command(35, 80));
    Stroke s(doc->get_element_by_id("s"));
    EXPECT_EQ(s.get_ripple_target(), Point(35, 80));
    const RippleStroke r = s.ripple_stroke();
    EXPECT_EQ(r.target, Point(35, 80));
    // Only a target is connected, so both guide fields must stay empty.
    EXPECT_FALSE(r.guide_line);
    EXPECT_FALSE(r.guide_satin);
    EXPECT_EQ(r.line_count, 3);

    // A stroke guide line of several subpaths reads as a satin when forced.
    auto multi = make_document("<g>" + ripple("M 0,0 L 10,0") +
                               "<path d=\"M 0,100 L 150,100 M 0,120 L 150,120\" style=\"" + GUIDE_STYLE + "\"/></g>");
    Stroke m(multi->get_element_by_id("s"));
    ASSERT_TRUE(m.get_guide_line());
    // Unforced, the two subpaths stay plain geometry; passing true makes a satin column of them
    // although the path has no satin attribute. The ripple settings must end up with the satin
    // reading.
    EXPECT_TRUE(std::holds_alternative<Geometry>(*m.get_guide_line()));
    ASSERT_TRUE(m.get_guide_line(true));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<SatinColumn>>(*m.get_guide_line(true)));
    EXPECT_TRUE(m.ripple_stroke().guide_satin);

    // A satin guide line is a satin either way.
    auto satin = make_document("<g>" + ripple("M 0,0 L 10,0") + satin_guide() + "</g>");
    Stroke g(satin->get_element_by_id("s"));
    ASSERT_TRUE(g.get_guide_line());
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<SatinColumn>>(*g.get_guide_line()));
}

TEST_F(StrokeRippleTest, RailChoicesReachTheGuideButNotTheDocument) {
    // Sews with the given stroke attributes and returns the points of all groups in order, so that
    // two runs can be compared stitch by stitch.
    auto sew = [](const std::string& attributes) {
        auto doc = make_document("<g>" + ripple("M 0,0 L 10,0 L 20,5", attributes) +
                                 satin_guide("korvanell:reverse_rails=\"none\"") + "</g>");
        Stroke s(doc->get_element_by_id("s"));
        std::vector<Point> points;
        for (const auto& g : s.to_stitch_groups(nullptr, nullptr))
            for (const auto& st : g.stitches) points.emplace_back(st.x, st.y);
        host::Node guide = doc->get_element_by_id("guide");
        // Non-fatal checks, because a fatal one returns without a value, which a lambda returning
        // points cannot do.
        EXPECT_EQ(guide.get("korvanell:reverse_rails", ""), "none");
        EXPECT_FALSE(guide.has("korvanell:swap_satin_rails"));
        return points;
    };
    const auto plain = sew("");
    const auto swapped = sew("korvanell:swap_satin_rails=\"true\"");
    // Without this, an empty plain result would still count as different from a swapped one.
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(plain, swapped);
}

TEST_F(StrokeRippleTest, BadInputGivesNothingOrAMessageNamingTheElement) {
    // Shorter than 0.1 px, also reversed: no stitches, and the stroke is named.
    for (const char* attributes : {"", "korvanell:reverse=\"true\""}) {
        auto doc = make_document(ripple("M 10,10 L 10.05,10", attributes));
        Stroke s(doc->get_element_by_id("s"));
        test::Messages messages;
        EXPECT_TRUE(s.to_stitch_groups(nullptr, nullptr).empty()) << attributes;
        // Finding the text at position 0 means that the message starts with the element's id.
        EXPECT_EQ(messages.text().rfind("s: Ripple stitch: ", 0), 0u) << messages.text();
    }
    // A satin guide without rails (a single point) gives no copies: named, not sewn.
    auto railless = make_document("<g>" + ripple("M 0,0 L 10,0") + "<path id=\"guide\" d=\"M 0,100\" style=\"" +
                                  GUIDE_STYLE + "\" korvanell:satin_column=\"true\"/></g>");
    {
        test::Messages messages;
        std::vector<StitchGroup> groups;
        EXPECT_NO_THROW(groups = Stroke(railless->get_element_by_id("s")).to_stitch_groups(nullptr, nullptr));
        // Groups may come back here, provided they hold no stitches.
        for (const auto& g : groups) EXPECT_TRUE(g.stitches.empty());
        EXPECT_NE(messages.text().find("s: Ripple stitch: "), std::string::npos) << messages.text();
    }
    // A count beyond any design stops the run with the element's name.
    auto huge = make_document(ripple("M 10,10 L 60,10", "korvanell:line_count=\"1000000000\""));
    Stroke s(huge->get_element_by_id("s"));
    // Unlike the cases above, this one must throw; the failure line is reached only if sewing
    // returns normally.
    try {
        s.to_stitch_groups(nullptr, nullptr);
        ADD_FAILURE() << "no message";
    } catch (const KorvanellException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("s: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("Ripple stitch"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace korvanell
