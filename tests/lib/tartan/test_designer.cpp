// The tartan designer's model: the outlines a selection leads to, the settings record, the
// output switch and element fields on the outlines, and the stripe rows of the Customize page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/json.h"
#include "lib/tartan/designer.h"

namespace korvanell::tartan {
namespace {

// The root element is left open, so each user appends its content and the closing tag. The two
// prefixes have to be declared here for the inkscape: and korvanell: attributes in the bodies to
// be well-formed.
constexpr const char* HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:korvanell='http://korvanell.org/namespace'>";

// A layer with a plain filled shape, an unfilled one, a tartan group with its drawing and
// hidden outline, a tartan group whose outline is gone, and a nested plain group.
std::unique_ptr<host::Document> design() {
    // The hidden outline must be found in spite of display:none, and the circle has its fill as an
    // attribute where the other shapes use a style. The path named stripe is filled as well, yet
    // it belongs to a tartan's drawing and must not be taken for an outline.
    return host::Document::parse(
        std::string(HEAD) +
        "<g id='layer' inkscape:groupmode='layer'>"
        "  <rect id='filled' width='10' height='10' style='fill:#ff0000'/>"
        "  <path id='unfilled' d='M 0 0 L 10 10' style='fill:none;stroke:#000000'/>"
        "  <g id='korvanell-tartan-1'>"
        "    <g id='stripes'><path id='stripe' d='M 0 0 H 5 V 5 Z' style='fill:#00ff00'/></g>"
        "    <path id='outline' d='M 0 0 H 20 V 20 Z' style='fill:#0000ff;display:none'"
        "          korvanell:tartan='{\"palette\": \"(#000000)/5.0\"}'/>"
        "  </g>"
        "  <g id='korvanell-tartan-2'><path id='orphan' d='M 0 0 H 5 V 5 Z' style='fill:#00ff00'/></g>"
        "  <g id='plain'><circle id='dot' r='3' fill='#123456'/></g>"
        "</g></svg>");
}

std::vector<std::string> ids(const std::vector<host::Node>& nodes) {
    std::vector<std::string> out;
    // A node without an id adds an empty entry, so the list stays as long as the node list and a
    // surplus node cannot go unnoticed.
    for (const host::Node& node : nodes) out.push_back(node.get("id", ""));
    return out;
}

TEST(TartanOutlines, SelectionLeadsToFilledOutlinesEachOnce) {
    const auto document = design();
    struct Case {
        std::vector<std::string> selected;
        std::vector<std::string> outlines;
    };
    const std::vector<Case> cases = {
        // A layer: every filled shape in it, the outline of every tartan group, nothing of the
        // group whose outline was removed nor of the unfilled shape.
        {{"layer"}, {"filled", "outline", "dot"}},
        {{"stripe"}, {"outline"}},
        {{"korvanell-tartan-1"}, {"outline"}},
        {{"outline"}, {"outline"}},
        {{"korvanell-tartan-2"}, {}},
        {{"unfilled"}, {}},
        // Selection order decides, and an outline reached twice is kept once.
        {{"dot", "stripe", "korvanell-tartan-1", "filled"}, {"dot", "outline", "filled"}},
    };
    // The comparison is on ordered lists. In the last case stripe and its group both lead to
    // outline, which keeps the place of its first hit, between dot and filled.
    for (const Case& c : cases) {
        std::vector<host::Node> selection;
        for (const std::string& id : c.selected) selection.push_back(document->get_element_by_id(id));
        EXPECT_EQ(ids(get_tartan_nodes(selection)), c.outlines) << c.selected.front();
    }
    // Checked outside the table because the loop's failure message calls front() on the selected
    // ids, which needs at least one.
    EXPECT_TRUE(get_tartan_nodes({}).empty());
}

TEST(TartanSettings, StoredObjectLiesOverTheDefaults) {
    const auto document =
        host::Document::parse(std::string(HEAD) +
                              "<path id='none' d='M 0 0 H 1 V 1 Z'/>"
                              "<path id='extra' d='M 0 0 H 1 V 1 Z' korvanell:tartan='{\"scale\": 50, "
                              "\"mine\": \"kept\"}'/>"
                              "<path id='broken' d='M 0 0 H 1 V 1 Z' korvanell:tartan='{scale'/>"
                              "<path id='list' d='M 0 0 H 1 V 1 Z' korvanell:tartan='[1, 2]'/>"
                              "</svg>");
    const Settings defaults = designer_defaults();
    // Comparing the text pins more than the values: key order, and whether a number is whole or a
    // float, as in a scale of 100 beside a rotate of 0.0.
    EXPECT_EQ(host::json_dumps(defaults),
              "{\"symmetry\": true, \"equal_warp_weft\": true, \"rotate\": 0.0, \"scale\": 100, \"offset_x\": 0.0, "
              "\"offset_y\": 0.0, \"palette\": \"K/10 W/?10\", \"output\": \"embroidery\", \"stitch_type\": "
              "\"legacy_fill\", \"row_spacing\": 1.0, \"angle_warp\": 0.0, \"angle_weft\": 90.0, "
              "\"min_stripe_width\": 1.0, \"bean_stitch_repeats\": 0}");
    // A missing attribute, text that is not JSON, and valid JSON that is not an object all give
    // plain defaults without an exception.
    for (const char* id : {"none", "broken", "list"}) {
        EXPECT_EQ(load_settings(document->get_element_by_id(id)), defaults) << id;
    }
    const Settings extra = load_settings(document->get_element_by_id("extra"));
    EXPECT_EQ(extra["scale"], 50);
    EXPECT_EQ(extra["mine"], "kept");
    EXPECT_EQ(extra["palette"], "K/10 W/?10");
    // The scale replaces a default under its own key while the unknown key is added, so 14
    // defaults become 15 entries.
    EXPECT_EQ(extra.size(), defaults.size() + 1);

    // What is saved reads back as it was, on every outline.
    const std::vector<host::Node> outlines = {document->get_element_by_id("none"), document->get_element_by_id("list")};
    // One outline had no settings and the other held an array, so saving has to both create the
    // attribute and replace unusable content.
    save_settings(outlines, extra);
    for (const host::Node& outline : outlines) EXPECT_EQ(load_settings(outline), extra);
}

TEST(TartanOutputSwitch, WritesOnEveryOutline) {
    const auto document = host::Document::parse(std::string(HEAD) +
                                                "<path id='a' d='M 0 0 H 1 V 1 Z' style='fill:red;display:none' "
                                                "korvanell:fill_method='tartan_fill'/>"
                                                "<path id='b' d='M 0 0 H 1 V 1 Z' style='fill:blue'/></svg>");
    const std::vector<host::Node> outlines = {document->get_element_by_id("a"), document->get_element_by_id("b")};
    // The SVG output goes first so that the attribute is gone from the first outline too. The
    // embroidery check after it then proves that the value is written anew and not left over from
    // the document.
    apply_output_method(outlines, OUTPUT_SVG);
    for (const host::Node& outline : outlines) EXPECT_FALSE(outline.has("korvanell:fill_method"));
    apply_output_method(outlines, OUTPUT_EMBROIDERY);
    // The existing display:none is replaced in its place in the style, while the second outline,
    // which had no display entry, gets one appended. Both fills survive.
    EXPECT_EQ(outlines[0].get("style"), "fill:red;display:inline");
    EXPECT_EQ(outlines[1].get("style"), "fill:blue;display:inline");
    for (const host::Node& outline : outlines) EXPECT_EQ(outline.get("korvanell:fill_method"), "tartan_fill");

    // The value is written as attribute text, so the number goes through param_text first, and the
    // same text lands on each outline.
    write_element_param(outlines, "korvanell:rows_per_thread", param_text(3));
    for (const host::Node& outline : outlines) EXPECT_EQ(outline.get("korvanell:rows_per_thread"), "3");
}

TEST(TartanElementFields, ReadFromTheFirstOutline) {
    const auto document = host::Document::parse(
        std::string(HEAD) +
        "<path id='bare' d='M 0 0 H 1 V 1 Z'/>"
        "<path id='set' d='M 0 0 H 1 V 1 Z' korvanell:tartan_angle='30' korvanell:rows_per_thread='4' "
        "korvanell:row_spacing_mm='0.4' korvanell:herringbone_width_mm='2' korvanell:bean_stitch_repeats='2 1' "
        "korvanell:fill_underlay='no'/></svg>");
    // An outline without attributes shows the defaults. The second one sets each field to
    // something other than its default, so a field that ignored its attribute would fail.
    const ElementFields bare = read_element_fields(document->get_element_by_id("bare"));
    EXPECT_EQ(bare.tartan_angle, -45);
    EXPECT_EQ(bare.rows_per_thread, 2);
    EXPECT_EQ(bare.row_spacing_mm, 0.25);
    EXPECT_EQ(bare.herringbone_width_mm, 0);
    EXPECT_TRUE(bare.fill_underlay);
    EXPECT_EQ(bare.bean_stitch_repeats, "0");
    const ElementFields set = read_element_fields(document->get_element_by_id("set"));
    EXPECT_EQ(set.tartan_angle, 30);
    EXPECT_EQ(set.rows_per_thread, 4);
    EXPECT_EQ(set.row_spacing_mm, 0.4);
    EXPECT_EQ(set.herringbone_width_mm, 2);
    EXPECT_FALSE(set.fill_underlay);
    // The repeats stay text because the attribute can hold several numbers, here "2 1", which a
    // single number field would lose.
    EXPECT_EQ(set.bean_stitch_repeats, "2 1");

    // The loops reuse one node, and each set replaces the value before it, so reading has to look
    // at the attribute afresh every time.
    host::Node node = document->get_element_by_id("bare");
    for (const char* yes : {"yes", "Y", "TRUE", "t", "1"}) {
        node.set("korvanell:fill_underlay", yes);
        EXPECT_TRUE(read_element_fields(node).fill_underlay) << yes;
    }
    // Outside the accepted words, which are matched without regard to case, a value that is
    // present means false, even "on". This differs from an absent attribute, where the underlay
    // defaults to true.
    for (const char* no : {"False", "0", "", "on"}) {
        node.set("korvanell:fill_underlay", no);
        EXPECT_FALSE(read_element_fields(node).fill_underlay) << no;
    }
}

TEST(TartanStripeWidth, MarkedAtOrBelowTheMinimumAfterScaling) {
    struct Case {
        double width, scale, minimum;
        bool marked;
    };
    // The scale is a percentage and the comparison includes equality: 2 at 50% is 1 and is marked
    // at a minimum of 1, while 2.5 at 50% is 1.25 and is not. A minimum of 0 still marks a stripe
    // whose scaled width is 0, such as 5 at a scale of 0.
    for (const Case& c : std::vector<Case>{{2, 50, 1, true},
                                           {2.5, 50, 1, false},
                                           {0.5, 100, 1, true},
                                           {0, 100, 0, true},
                                           {0.1, 100, 0, false},
                                           {5, 0, 0, true}}) {
        EXPECT_EQ(stripe_width_marked(c.width, c.scale, c.minimum), c.marked) << c.width << " " << c.scale;
    }
}

TEST(TartanCodeText, ThreadUnitOnlyForThreadCounts) {
    EXPECT_TRUE(code_uses_thread_unit("K/24 W4"));
    // A count in brackets is still a thread count, so a bracket alone does not decide. The form
    // refused below has the colour inside the brackets and the width after them.
    EXPECT_TRUE(code_uses_thread_unit("Threadcount:\nK(24) W4"));
    EXPECT_TRUE(code_uses_thread_unit(""));
    EXPECT_FALSE(code_uses_thread_unit("(#000000)/5.0 (#FFFFFF)/?5.0"));
}

TEST(TartanStripeColumns, RowsMirrorTheSettAndItsEdits) {
    Palette palette;
    // Letter codes count threads of 0.5 mm, so 10 becomes a width of 5. The question mark makes
    // the white stripe a hidden one.
    palette.update_from_code("K/10 W/?10");
    StripeColumns columns;
    columns.set_from(palette);
    // Warp and weft are equal: the weft column holds copies of the warp rows.
    ASSERT_EQ(columns.column(0).size(), 2u);
    ASSERT_EQ(columns.column(1).size(), 2u);
    EXPECT_EQ(columns.column(0)[0].width, 5);
    EXPECT_EQ(columns.column(0)[1].render, STRIPE_HIDDEN);
    // Writing the untouched rows back must give the same sett, now in the form with colours in
    // brackets. The flags passed on are symmetry and equal warp and weft.
    palette.update_from_stripe_sizer(columns.sizers(true), true, true);
    EXPECT_EQ(palette.palette_code, "(#000000)/5.0 (#FFFFFF)/?5.0");

    const host::Color black(0, 0, 0), white(255, 255, 255), red(255, 0, 0);
    // The new row goes to the end of the warp column and leaves the weft alone, so from here on
    // the columns have three rows and two.
    columns.add(0);
    EXPECT_EQ(columns.column(0).back().render, STRIPE_SEWN);
    EXPECT_EQ(columns.column(0).back().color, black);
    EXPECT_EQ(columns.column(0).back().width, 5);

    // Linked: every row that showed black, in both columns, turns red; the white rows stay.
    StripeColumns linked = columns;
    linked.change_color(0, 0, red, true);
    for (int column = 0; column < 2; ++column) {
        for (const auto& row : linked.column(column)) EXPECT_TRUE(row.color == red || row.color == white);
    }
    // These two rows were not addressed by the call: one is the weft's copy of the first warp row,
    // the other the black row added above.
    EXPECT_EQ(linked.column(1)[0].color, red);
    EXPECT_EQ(linked.column(0)[2].color, red);
    // Not linked: only that row.
    StripeColumns single = columns;
    single.change_color(0, 0, red, false);
    EXPECT_EQ(single.column(0)[0].color, red);
    // The label follows the colour, so both must change together when a row is edited.
    EXPECT_EQ(single.column(0)[0].label, red);
    EXPECT_EQ(single.column(0)[2].color, black);
    EXPECT_EQ(single.column(1)[0].color, black);

    // The rows had equal widths, so 7 serves to recognise the row after it moves.
    columns.column(0)[1].width = 7;
    columns.move_up(0, 1);
    EXPECT_EQ(columns.column(0)[0].width, 7);
    // The top row has nothing above it, so moving it up leaves the order as it is.
    columns.move_up(0, 0);
    EXPECT_EQ(columns.column(0)[0].width, 7);
    // The rows below close up after each removal, so removing index 0 three times empties the
    // three-row column.
    columns.remove(0, 0);
    columns.remove(0, 0);
    columns.remove(0, 0);
    EXPECT_TRUE(columns.column(0).empty());
    columns.remove(0, 0);  // an empty column stays empty
    // Unequal warp and weft read the weft column too.
    EXPECT_EQ(columns.sizers(false).size(), 2u);
    EXPECT_EQ(columns.sizers(false)[1].size(), 2u);
}

}  // namespace
}  // namespace korvanell::tartan
