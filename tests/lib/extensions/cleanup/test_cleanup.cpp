// Cleanup: what is too small to stitch, paths without data and empty groups go; a dry run
// only lists them.

#include <gtest/gtest.h>

#include "lib/extensions/cleanup/cleanup.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// A square fill of that many mm² and a straight stroke of that many mm.
std::string square_fill(const std::string& id, double mm2) {
    // The side is the root of the area: 4 mm² gives 2 mm, which is then turned into pixels for the
    // path.
    const double side = std::sqrt(mm2) * PIXELS_PER_MM;
    const std::string s = std::to_string(side);
    return "<path id='" + id + "' d='M 10,10 h " + s + " v " + s + " h -" + s + " Z' style='fill:#f00'/>";
}
// Without a fill the path counts as a stroke and is measured by its length, not by an area.
std::string line_stroke(const std::string& id, double mm) {
    return "<path id='" + id + "' d='M 10,50 h " + std::to_string(mm * PIXELS_PER_MM) +
           "' style='fill:none;stroke:#000;stroke-width:1'/>";
}
// The length is shared between two rails 5 units apart, so satin("x", 2) has rails of 1 mm each.
std::string satin(const std::string& id, double mm) {
    const std::string l = std::to_string(mm * PIXELS_PER_MM / 2);
    return "<path id='" + id + "' d='M 10,70 h " + l + " M 10,75 h " + l +
           "' style='fill:none;stroke:#000;stroke-width:1' korvanell:satin_column='True'/>";
}

TEST(Cleanup, SizesAreMeasuredAgainstTheThresholds) {
    // No options are passed, so the default thresholds apply. Each pair has one size below and one
    // above: a default fill threshold outside 4 to 6 mm², for instance, would fail here.
    const struct {
        std::string shape;
        bool removed;
    } cases[] = {
        {square_fill("x", 4), true},  {square_fill("x", 6), false}, {line_stroke("x", 1), true},
        {line_stroke("x", 2), false}, {satin("x", 1), true},        {satin("x", 2), false},
    };
    for (const auto& c : cases) {
        // The second path is 180 units long, well above the stroke threshold, and shows that a run
        // does not take everything.
        auto ran = run_command<Cleanup>(svg_document(c.shape + "<path id='keep' d='M 0,0 h 90 v 90' "
                                                               "style='fill:none;stroke:#000'/>"),
                                        {});
        // A node looked up by an id that is gone tests as false.
        EXPECT_EQ(!ran.node("x"), c.removed) << c.shape;
        EXPECT_TRUE(ran.node("keep"));
    }
}

TEST(Cleanup, SwitchedOffKindsAndOtherThresholdsKeepTheirObjects) {
    // With the defaults all three would be removed, as the test before shows, so whatever survives
    // here does so because of the options.
    const std::string body = square_fill("f", 4) + line_stroke("s", 1) + satin("c", 1);
    // The three switches are independent. "-sfalse" is the short form for strokes with its value
    // attached.
    auto off = run_command<Cleanup>(svg_document(body), {"--rm_fill=false", "-sfalse", "--rm_satin=false"});
    for (const char* id : {"f", "s", "c"}) EXPECT_TRUE(off.node(id)) << id;
    // The threshold of a kind switched off is ignored, whatever it holds; a kind removed holds
    // its threshold to the range.
    auto ignored = run_command<Cleanup>(svg_document(body), {"--rm_fill=false", "--fill_threshold=-5",
                                                             "--rm_stroke=false", "--stroke_threshold=500"});
    EXPECT_TRUE(ignored.node("f"));
    EXPECT_TRUE(ignored.node("s"));
    // Satin removal is still on with its default threshold, so the run did its work despite the
    // odd values of the other two.
    EXPECT_FALSE(ignored.node("c"));
    // Strokes are removed by default, so here the same 500 that was ignored above is checked and
    // refused.
    EXPECT_THROW(run_command<Cleanup>(svg_document(body), {"--stroke_threshold=500"}), host::ArgumentError);
    // The fill of 4 mm² is now above its limit of 3. "-l" is the short form of the stroke
    // threshold and takes its value from the next argument.
    auto lower = run_command<Cleanup>(svg_document(body), {"--fill_threshold=3", "-l", "0.5", "--satin_threshold=0.5"});
    for (const char* id : {"f", "s", "c"}) EXPECT_TRUE(lower.node(id)) << id;
}

TEST(Cleanup, DryRunListsByLabelOrIdAndChangesNothing) {
    // A missing d and an empty d both count as no data, and a layer counts as a group.
    const std::string body = "<path id='nodata'/><path id='labelled' inkscape:label='Tiny' d=''/>" +
                             square_fill("small", 1) +
                             "<g id='empty' inkscape:groupmode='layer'/><g id='named' inkscape:label='Box'/>";
    const std::string svg = svg_document(body);
    auto ran = run_command<Cleanup>(svg, {"--dry_run=true"});
    // An object without a label is listed by its id alone. With a label, elements read "label (id:
    // id)" but groups read "label: id".
    EXPECT_EQ(ran.messages,
              "3 elements to remove:\n - nodata\n - Tiny (id: labelled)\n - small\n\n"
              "2 groups/layers to remove:\n - empty\n - Box: named\n");
    // The source is parsed and written again for the comparison, so differences in quoting or
    // spacing against the raw text don't matter.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
}

TEST(Cleanup, RemovesAndCountsButKeepsGroupsThatBecomeEmptyOnlyNow) {
    auto ran = run_command<Cleanup>(svg_document("<g id='holder'>" + square_fill("small", 1) + "</g><g id='empty'/>" +
                                                 square_fill("big", 50)),
                                    {});
    // The holder still had a child when the empty groups were determined, so it is not counted and
    // stays, although the run itself empties it.
    EXPECT_EQ(ran.messages, "1 elements removed\n1 groups/layers removed\n");
    EXPECT_FALSE(ran.node("small"));
    EXPECT_FALSE(ran.node("empty"));
    EXPECT_TRUE(ran.node("holder"));
    EXPECT_TRUE(ran.node("big"));

    // The surrounding layer holds this group and is therefore not empty itself.
    auto groups_kept = run_command<Cleanup>(svg_document("<g id='empty'/>"), {"--rm_groups=false"});
    EXPECT_TRUE(groups_kept.node("empty"));
}

TEST(Cleanup, WithASelectionOnlyItsSmallObjectsGoButEmptyPathsGoEverywhere) {
    // Both squares are equally small, so the selection alone decides between them. The path whose
    // d is a single blank goes without being selected.
    auto ran =
        run_command<Cleanup>(svg_document(square_fill("a", 1) + square_fill("b", 1) + "<path id='nodata' d=' '/>"),
                             {"--id=a"});
    EXPECT_FALSE(ran.node("a"));
    EXPECT_TRUE(ran.node("b"));
    EXPECT_FALSE(ran.node("nodata"));
}

}  // namespace
}  // namespace korvanell
