// Element information: rows per element and for the whole selection, and the statistics
// text, built without a window.

#include <gtest/gtest.h>

#include "lib/extensions/inspect/display_stacking_order.h"
#include "lib/extensions/inspect/element_info.h"
#include "lib/extensions/settings/test_swatches.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Takes the command through its steps in the order they depend on: arguments, document, selection,
// elements, then the rows and the export text. A test reads the finished lists and never opens a
// window.
struct Info {
    std::unique_ptr<ElementInfo> command = std::make_unique<ElementInfo>();

    Info(const std::string& body, const std::vector<std::string>& ids) {
        std::vector<std::string> args;
        for (const std::string& id : ids) args.push_back("--id=" + id);
        command->parse_arguments(args);
        command->document = host::Document::parse(svg_document(body));
        command->document->set_selection(command->options.ids);
        // Catches what the command reports while the elements are gathered, for as long as the
        // object is in scope.
        test::Messages quiet;
        // A constructor cannot use the ASSERT macros, since they return from the function on
        // failure. A failed check is recorded and the set-up goes on.
        EXPECT_TRUE(command->get_elements());
        // The second argument is the length in millimetres under which stitches are filtered out;
        // it comes back as the row value 0.1 in the first test.
        command->collect(3.0, 0.1);
    }

    // The value of the first row of that name after the row named `after`.
    std::optional<ListItem> row(const std::string& name, const std::string& after = "") const {
        // Row names repeat between the whole selection and the elements. With an empty `after` the
        // search starts at the top; otherwise rows up to and including the named one are skipped.
        // If that row does not exist, the result is empty.
        bool seen = after.empty();
        for (const ListItem& item : command->list_items) {
            if (!seen) {
                seen = item.name == after;
                continue;
            }
            if (item.name == name) return item;
        }
        return std::nullopt;
    }

    // A line is kept only once its newline is reached. Text left over after the last newline would
    // be lost, so the check at the end demands that the export ends with one.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::string line;
        for (char c : command->export_txt) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        EXPECT_TRUE(line.empty());
        return out;
    }
};

// The extra text lands inside the path tag, so it has to consist of whole attributes.
std::string red_stroke(const std::string& id, const std::string& d, const std::string& extra = "") {
    return "<path id='" + id + "' d='" + d + "' style='fill:none;stroke:#ff0000;stroke-width:1' " + extra + "/>";
}

// The tiny line is 0.2 px long, about 0.05 mm, and falls below the filter of 0.1 mm. Its single
// stitch is counted as removed, leaving 0 stitches and a warning.
TEST(ElementInfo, AnElementOfOnlySmallStitchesIsAWarningWithoutAStatisticsLine) {
    const Info info(red_stroke("tiny", "M 10,10 L 10.2,10", "inkscape:label='Tiny'") +
                        red_stroke("line", "M 10,20 L 60,20"),
                    {"tiny", "line"});
    const auto headline = info.row("Tiny (tiny)");
    ASSERT_TRUE(headline);
    EXPECT_TRUE(headline->headline);
    EXPECT_EQ(headline->value, "#FF0000");
    // The name of the headline is given as the starting point, because the section for the whole
    // selection could otherwise supply the first match.
    const auto stitches = info.row("Stitches", "Tiny (tiny)");
    ASSERT_TRUE(stitches);
    EXPECT_EQ(stitches->value, "0");
    EXPECT_TRUE(stitches->warning);
    EXPECT_EQ(info.row("Small stitches (removed)", "Tiny (tiny)")->value, "1");
    const auto lines = info.lines();
    // Two elements were selected but only one is stitched, so the export has the header and one
    // line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "element_id\ttype\tmethod\tdimensions\tstitches\tjumps\tmax_stitch_length\tmin_stitch_length");
    EXPECT_TRUE(lines[1].starts_with("line\tStroke\tRunning Stitch / Bean Stitch\t"));
    // The element's zero still counts for the whole selection.
    EXPECT_EQ(info.row("Min stitch length")->value, "0.00");
    EXPECT_EQ(info.row("Filter stitches smaller than (mm)")->value, "0.1");
}

TEST(ElementInfo, RowsOfTheSelectionComeFirstThenEachElement) {
    const Info info(red_stroke("a", "M 10,10 L 60,10") + red_stroke("b", "M 10,30 L 60,30") +
                        "<path id='f' d='M 10,50 h 30 v 30 h -30 Z' style='fill:#0000ff'/>",
                    {"a", "b", "f"});
    const auto& items = info.command->list_items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].to_string(), "ListItem(All Selected Elements, , True, False)");
    // The two strokes share red and the fill is blue. That makes two colours, and a single change
    // when the order reaches the fill.
    EXPECT_EQ(info.row("Colors")->value, "2");
    EXPECT_EQ(info.row("Color Changes")->value, "1");
    // Without a label the headline is the id.
    EXPECT_EQ(info.row("Type", "f")->value, "FillStitch");
    EXPECT_EQ(info.row("Fill Method", "f")->value, "Tatami Fill");
    // The line is 50 px long: 50 * 25.4 / 96 = 13.23 mm. It is horizontal, so its height is 0.
    EXPECT_EQ(info.row("Dimensions (mm)", "a")->value, "13.23 x 0.00");
    // The header and one line per stitched element.
    const auto lines = info.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[3].starts_with("f\tFillStitch\tTatami Fill\t")) << lines[3];
    // Each stitched element ends with a spacer row.
    std::size_t spacers = 0;
    // The comparison yields 0 or 1, so the sum counts the rows that have no name, no value and
    // neither flag set.
    for (const ListItem& item : items) spacers += item.to_string() == "ListItem(, , False, False)";
    EXPECT_EQ(spacers, 4u);
}

// The path has two separate lines, 30 px apart. The value then carries more than a total: a part
// in brackets with a comma-separated list, and the export must repeat that same text between its
// tabs.
TEST(ElementInfo, AnElementOfTwoGroupsCountsEach) {
    const Info info(red_stroke("two", "M 10,10 L 60,10 M 10,40 L 60,40"), {"two"});
    const std::string stitches = info.row("Stitches", "two")->value;
    EXPECT_NE(stitches.find(" ("), std::string::npos) << stitches;
    EXPECT_NE(stitches.find(", "), std::string::npos) << stitches;
    const auto lines = info.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\t" + stitches + "\t"), std::string::npos);
}

TEST(ElementInfo, WithoutASelectionItAsksForOne) {
    auto ran = run_command<ElementInfo>(svg_document(red_stroke("a", "M 10,10 L 60,10")), {});
    EXPECT_NE(ran.messages.find("Please select at least one element."), std::string::npos);
}

TEST(DisplayStackingOrder, EachNodeGetsItsNumberAtItsFirstPoint) {
    // The second path has both a fill and a stroke but gets one number, because numbers go to
    // nodes. It starts at (20,20) inside a group moved by (5,7), so its number belongs at (25,27).
    const std::string body = red_stroke("a", "M 10,10 L 60,10") +
                             "<g transform='translate(5,7)'><path id='b' d='M 20,20 L 60,20' "
                             "style='fill:#00ff00;stroke:#ff0000'/></g>" +
                             "<rect id='c' x='30' y='40' width='10' height='10' style='fill:#0000ff'/>";
    auto ran = run_command<DisplayStackingOrder>(svg_document(body), {"--font_size=6"});
    const host::Node layer = ran.node("__korvanell_stacking_order__");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer.label(), "Stacking Order");
    EXPECT_EQ(layer.get("inkscape:groupmode"), "layer");
    const auto children = layer.children();
    // Three numbers and the ignore command, which comes last.
    ASSERT_EQ(children.size(), 4u);
    const struct {
        const char* number;
        double x, y;
    } expected[] = {{"1", 10, 10}, {"2", 25, 27}, {"3", 30, 40}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i].children()[0].text(), expected[i].number);
        EXPECT_NEAR(std::stod(children[i].get("x", "")), expected[i].x, 0.01) << i;
        EXPECT_NEAR(std::stod(children[i].get("y", "")), expected[i].y, 0.01) << i;
        EXPECT_EQ(children[i].get("style"),
                  "text-anchor: middle;text-align: center;dominant-baseline: middle;font-size: 6");
    }
    EXPECT_EQ(children[3].get("xlink:href"), "#korvanell_ignore_layer");

    // Running the command on its own output has to replace the layer; a second one with the same
    // id would make the count 2.
    auto again = run_command<DisplayStackingOrder>(ran.doc().to_string(), {});
    EXPECT_EQ(again.doc().xpath("//svg:g[@id='__korvanell_stacking_order__']").size(), 1u);
}

TEST(DisplayStackingOrder, NothingToNumberLeavesNoLayer) {
    auto ran = run_command<DisplayStackingOrder>(svg_document(""), {});
    EXPECT_FALSE(ran.node("__korvanell_stacking_order__"));
}

// Prepares the command as far as its elements and then asks only for the choices, so no swatches
// are made. An option without an id becomes an empty string, which keeps the number of entries
// true.
std::vector<std::string> choice_ids(const std::string& body, const std::vector<std::string>& ids) {
    std::vector<std::string> args;
    for (const std::string& id : ids) args.push_back("--id=" + id);
    TestSwatches command;
    command.parse_arguments(args);
    command.document = host::Document::parse(svg_document(body));
    command.document->set_selection(command.options.ids);
    test::Messages quiet;
    EXPECT_TRUE(command.get_elements());
    std::vector<std::string> out;
    for (const ParamOption& o : swatch_choices(command.elements)) out.push_back(o.id.value_or(""));
    return out;
}

TEST(TestSwatches, EachKindOffersItsChoicesOnceInTheOrderMet) {
    const std::string fill = "<path id='f' d='M 10,50 h 30 v 30 h -30 Z' style='fill:#0000ff'/>";
    const std::string fill2 = "<path id='f2' d='M 50,50 h 30 v 30 h -30 Z' style='fill:#0000ff'/>";
    const std::string both = "<path id='fs' d='M 50,10 h 30 v 30 h -30 Z' style='fill:#0000ff;stroke:#ff0000'/>";
    const std::string satin =
        "<path id='sc' d='M 10,10 L 60,10 M 10,20 L 60,20' style='fill:none;stroke:#ff0000' "
        "korvanell:satin_column='True'/>";

    // A stroke brings 15 choices and a fill 17, together 32. The stroke comes first and takes
    // indexes 0 to 14, so the fill's first choice is at index 15.
    const auto stroke_then_fill = choice_ids(red_stroke("s", "M 10,10 L 60,10") + fill, {"s", "f"});
    ASSERT_EQ(stroke_then_fill.size(), 32u);
    EXPECT_EQ(stroke_then_fill.front(), "running_stitch_tolerance_mm");
    EXPECT_EQ(stroke_then_fill[15], "running_stitch_length_mm");
    EXPECT_EQ(stroke_then_fill.back(), "fill_underlay_row_spacing_mm");

    // Two fills offer the 17 fill choices once, not twice. On a node with both kinds the fill's
    // choices come first, unlike in the case above where the stroke was met first.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> ids;
        std::size_t count;
        const char* first;
    } cases[] = {
        {"two fills", fill + fill2, {"f", "f2"}, 17, "running_stitch_length_mm"},
        {"a fill and a stroke on one node", both, {"fs"}, 32, "running_stitch_length_mm"},
        {"a satin", satin, {"sc"}, 22, "zigzag_spacing_mm"},
    };
    for (const auto& c : cases) {
        const auto ids = choice_ids(c.body, c.ids);
        EXPECT_EQ(ids.size(), c.count) << c.what;
        // Calling front on an empty list is undefined, so a wrong count is reported without going
        // on to read it.
        if (!ids.empty()) {
            EXPECT_EQ(ids.front(), c.first) << c.what;
        }
    }
    EXPECT_EQ(satin_choices()[14].name, "center Walk Underlay: Stitch Length mm");
    EXPECT_EQ(fill_choices()[12].name, "Staggers (Tatami Fill, Guided Fill");
}

TEST(TestSwatches, WithoutASelectionItAsksForOne) {
    auto ran = run_command<TestSwatches>(svg_document(red_stroke("s", "M 10,10 L 60,10")), {});
    EXPECT_EQ(ran.messages, "Please select one or more elements.\n");
}

TEST(DisplayStackingOrder, NumbersStandAtTheirElementsInAMillimetreDocument) {
    auto ran = run_command<DisplayStackingOrder>(svg_document(red_stroke("a", "M 10,20 L 60,20"),
                                                              "width='100mm' height='100mm' viewBox='0 0 100 100'"),
                                                 {});
    const host::Node text = ran.node("__korvanell_stacking_order__").children()[0];
    // The text's coordinates are in its own system. Applying the node's transform brings them to
    // page pixels, where 10 mm is about 37.8 px, so the check holds whatever split of position and
    // transform the command uses.
    const auto at = get_node_transform(text).apply({std::stod(text.get("x", "")), std::stod(text.get("y", ""))});
    // The viewBox scale is read to six decimals.
    EXPECT_NEAR(at.x, 10 * PIXELS_PER_MM, 1e-4);
    EXPECT_NEAR(at.y, 20 * PIXELS_PER_MM, 1e-4);
}

}  // namespace
}  // namespace korvanell
