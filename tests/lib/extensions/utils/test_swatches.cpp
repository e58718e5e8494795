// Test swatches: a grid of copies of each selected object in which one parameter rises.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document.h"
#include "host/transform.h"
#include "lib/exceptions.h"
#include "lib/extensions/utils/swatches.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::svg_document;

// Both are kept as text, so the tests also fix how numbers are written, such as "2.0" and not "2".
struct Copy {
    std::string transform;
    std::string value;
};

// The layer's children in document order: their transforms and the parameter's values.
std::vector<Copy> copies(host::Document& doc, const std::string& attribute) {
    std::vector<Copy> out;
    // A missing attribute is read as an empty string, which is how a copy without a transform
    // appears in the expected lists.
    for (const host::Node& child : doc.get_element_by_id("layer").children())
        out.push_back({child.get("transform", ""), child.get(attribute, "")});
    return out;
}

TEST(Swatches, GridOfCopiesRowAfterRowWithTheValueRisingAndTheObjectGone) {
    auto doc = host::Document::parse(
        svg_document("<rect id='r' x='10' y='10' width='30' height='20' style='fill:#ff0000;stroke:none'/>"));
    // Starts at 2 and rises by 1 over 3 columns and 2 rows with a gap of 4. The steps are the
    // object's size plus the gap: 30 + 4 = 34 across and 20 + 4 = 24 down.
    SwatchSettings settings{"korvanell:max_stitch_length_mm", 2, 1, 3, 2, 4};
    generate_swatches({doc->get_element_by_id("r")}, settings, {});

    EXPECT_FALSE(doc->get_element_by_id("r")) << "the object itself is removed";
    // Copy k stands in column k % 3 and row k / 3 with the value 2 + k, so copy 4 is at (34, 24)
    // with 6.0. The first has no offset and gets no transform at all.
    const std::vector<Copy> expected = {{"", "2.0"},
                                        {"translate(34, 0)", "3.0"},
                                        {"translate(68, 0)", "4.0"},
                                        {"translate(0, 24)", "5.0"},
                                        {"translate(34, 24)", "6.0"},
                                        {"translate(68, 24)", "7.0"}};
    const std::vector<Copy> got = copies(*doc, "korvanell:max_stitch_length_mm");
    // Fatal, since the loop indexes both lists by the expected size.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].transform, expected[i].transform) << "copy " << i;
        EXPECT_EQ(got[i].value, expected[i].value) << "copy " << i;
    }
    // Every copy has an id of its own.
    const auto layer = doc->get_element_by_id("layer").children();
    for (std::size_t i = 1; i < layer.size(); ++i) EXPECT_NE(layer[i].id(), layer[0].id());
}

TEST(Swatches, OffsetsAreInTheParentsCoordinatesBeforeTheObjectsOwnTransform) {
    // Scaled twice: the box is 40 x 20 in the layer, and so are the steps.
    auto doc = host::Document::parse(
        svg_document("<rect id='r' width='20' height='10' transform='scale(2)' style='fill:#000'/>"));
    // The name is given without its prefix, while the attribute written has it.
    generate_swatches({doc->get_element_by_id("r")}, {"repeats", 1, 0.5, 2, 1, 5}, {});
    const std::vector<Copy> got = copies(*doc, "korvanell:repeats");
    ASSERT_EQ(got.size(), 2u);
    // The step is 2 * 20 + 5 = 45. It must stand on the left of the product: inside the scale it
    // would move the copy by 90. Parsed transforms are compared, so the spelling does not matter.
    EXPECT_EQ(host::parse_transform(got[1].transform), host::Transform::translate(45, 0) * host::Transform::scale(2));
    EXPECT_EQ(got[1].value, "1.5");
}

TEST(Swatches, GroupCopiesGiveTheValueToEveryShapeInsideAndNoneToGroups) {
    auto doc = host::Document::parse(
        svg_document("<g id='g'><path id='p' d='M 0,0 H 10' style='stroke:#000'/>"
                     "<g id='inner'><circle id='c' cx='5' cy='5' r='3' style='fill:#000'/></g></g>"));
    generate_swatches({doc->get_element_by_id("g")}, {"running_stitch_length_mm", 2, 1, 2, 1, 0}, {});
    const auto groups = doc->get_element_by_id("layer").children();
    ASSERT_EQ(groups.size(), 2u);
    const char* values[] = {"2.0", "3.0"};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_FALSE(groups[i].has("korvanell:running_stitch_length_mm"));
        // Counting the shapes keeps the test from passing on a copy that lost its contents, where
        // the loop would check nothing.
        int shapes = 0;
        for (const host::Node& node : groups[i].descendants()) {
            if (node.local_name() == "g") {
                EXPECT_FALSE(node.has("korvanell:running_stitch_length_mm"));
            } else {
                EXPECT_EQ(node.get("korvanell:running_stitch_length_mm", ""), values[i]);
                ++shapes;
            }
        }
        EXPECT_EQ(shapes, 2);
    }
}

TEST(Swatches, EachObjectGetsItsOwnGridFromTheStartValue) {
    auto doc =
        host::Document::parse(svg_document("<rect id='a' width='10' height='10' style='fill:#000'/>"
                                           "<rect id='b' y='50' width='10' height='10' style='fill:#000'/>"));
    generate_swatches({doc->get_element_by_id("a"), doc->get_element_by_id("b")}, {"x", 1, 1, 2, 1, 0}, {});
    std::vector<std::string> values;
    for (const Copy& copy : copies(*doc, "korvanell:x")) values.push_back(copy.value);
    // The second object begins again at 1.0 instead of going on to 3.0, and each object's copies
    // stay together.
    EXPECT_EQ(values, (std::vector<std::string>{"1.0", "2.0", "1.0", "2.0"}));
}

TEST(Swatches, TheParameterComesFromTheChoiceShownOrTheTextTyped) {
    const std::vector<ParamOption> choices = {{"fill_underlay", "Underlay", {}}, {"row_spacing_mm", "Spacing", {}}};
    // A shown label is turned into its parameter name, and a typed name loses its prefix. Text
    // that matches no label, such as "repeats", is taken as the name itself.
    struct Case {
        const char* text;
        const char* param;
    } cases[] = {
        {"Spacing", "row_spacing_mm"},
        {"korvanell:repeats", "repeats"},
        {"repeats", "repeats"},
        {"row_spacing_mm", "row_spacing_mm"},
    };
    for (const Case& c : cases) EXPECT_EQ(swatch_parameter(c.text, choices), c.param) << c.text;
}

TEST(Swatches, ABadNameChangesNothing) {
    const std::string svg = svg_document(
        "<rect id='a' width='10' height='10' style='fill:#000'/>"
        "<rect id='b' y='50' width='10' height='10' style='fill:#000'/>");
    // Bad are a space, an empty name, a leading digit, another prefix, and the right prefix with
    // nothing after it.
    for (const char* name : {"bad name", "", "1st", "a:b", "korvanell:"}) {
        auto doc = host::Document::parse(svg);
        // The whole document is compared as text, so even one swatch made for the first object
        // before the exception would be noticed.
        const std::string before = doc->root().to_string();
        EXPECT_THROW(generate_swatches({doc->get_element_by_id("a"), doc->get_element_by_id("b")},
                                       {name, 1, 1, 3, 3, 0}, {}),
                     KorvanellException)
            << name;
        EXPECT_EQ(doc->root().to_string(), before) << name;
    }
}

}  // namespace
}  // namespace korvanell
