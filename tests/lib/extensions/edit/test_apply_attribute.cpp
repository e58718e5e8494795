// Apply attribute: one attribute set on, or removed from, every element of the selection.

#include <gtest/gtest.h>

#include "lib/extensions/edit/apply_attribute.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// Only b starts with the attribute, at 2, so one drawing covers adding it (a), overwriting it (b)
// and leaving an element alone (c).
const std::string BODY =
    "<path id='a' d='M 0,0 h 20 v 20 Z' style='fill:#f00'/>"
    "<path id='b' d='M 0,0 h 20' style='stroke:#000;fill:none' "
    "korvanell:max_stitch_length_mm='2'/>"
    "<path id='c' d='M 0,0 h 30 v 30 Z' style='fill:#0f0'/>";

TEST(ApplyAttribute, SetsAndRemovesOnTheSelectedElementsOnly) {
    auto set = run_command<ApplyAttribute>(svg_document(BODY),
                                           {"--key=max_stitch_length_mm", "--value=4", "--id=a", "--id=b"});
    EXPECT_EQ(set.messages, "");
    EXPECT_EQ(set.node("a").get("korvanell:max_stitch_length_mm"), "4");
    EXPECT_EQ(set.node("b").get("korvanell:max_stitch_length_mm"), "4");
    EXPECT_FALSE(set.node("c").has("korvanell:max_stitch_length_mm"));

    // This run starts from the first run's output, so both a and b hold 4 at this point. Removing
    // needs no value, and a keeping its 4 shows that the removal stays within the selection.
    auto removed =
        run_command<ApplyAttribute>(set.doc().to_string(), {"-k", "max_stitch_length_mm", "--remove=true", "--id=b"});
    EXPECT_EQ(removed.node("a").get("korvanell:max_stitch_length_mm"), "4");
    EXPECT_FALSE(removed.node("b").has("korvanell:max_stitch_length_mm"));
}

TEST(ApplyAttribute, OtherNamespacesAndNoneAtAll) {
    // An empty namespace writes the bare name data-x with no prefix. With no id given, all three
    // paths are changed.
    auto plain = run_command<ApplyAttribute>(svg_document(BODY), {"--namespace=", "--key=data-x", "--value=1"});
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(plain.node(id).get("data-x"), "1") << id;
    auto inkscape =
        run_command<ApplyAttribute>(svg_document(BODY), {"-ninkscape", "--key=label", "--value=L", "--id=c"});
    EXPECT_EQ(inkscape.node("c").label(), "L");
}

TEST(ApplyAttribute, MissingInputIsReportedAndNothingChanges) {
    const struct {
        std::vector<std::string> args;
        std::string body;
        std::string message;
    } cases[] = {
        {{"--value=4"}, BODY, "Please enter the attribute name.\n"},
        {{"--key=angle"}, BODY, "Please enter a value.\n"},
        {{"--key=angle", "--value=4"},
         "<text id='t'>x</text>",
         "There are no objects in the entire document that Korvanell knows how to work with.\n"},
    };
    // Each row stops at a different check: no key, a key without a value, then both given but only
    // a text element to work on.
    for (const auto& c : cases) {
        const std::string svg = svg_document(c.body);
        auto ran = run_command<ApplyAttribute>(svg, c.args);
        EXPECT_NE(ran.messages.find(c.message), std::string::npos) << ran.messages;
        // The input is parsed and serialized too, so differences in formatting alone don't count
        // as a change.
        EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string()) << c.message;
    }
    // Same input as the last row: the report holds this sentence as well as the one checked there,
    // which is why both are searched for rather than compared whole.
    auto none = run_command<ApplyAttribute>(svg_document("<text id='t'>x</text>"), {"--key=angle", "--value=4"});
    EXPECT_NE(none.messages.find("Please select at least one element.\n"), std::string::npos);
}

TEST(ApplyAttribute, AnUnknownPrefixIsAnErrorNotACrash) {
    EXPECT_THROW(run_command<ApplyAttribute>(svg_document(BODY), {"--namespace=nosuch", "--key=k", "--value=v"}),
                 KorvanellException);
}

}  // namespace
}  // namespace korvanell
