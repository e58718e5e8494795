// Reorder: the selected objects follow the first one in selection order.

#include <gtest/gtest.h>

#include "lib/extensions/edit/reorder.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

std::string order(const host::Node& parent) {
    std::string out;
    for (const host::Node& child : parent.children()) out += child.get("id", "?");
    return out;
}

TEST(Reorder, SelectedObjectsFollowTheFirstInSelectionOrder) {
    const struct {
        std::vector<std::string> ids;
        std::string expected;
    } cases[] = {
        {{"A", "B", "C"}, "xyABCz"},  // C stood before A: all three end up at A's place
        {{"C", "A"}, "xCAyBz"},
        {{"B", "C", "A"}, "xyBCAz"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const auto& id : c.ids) args.push_back("--id=" + id);
        auto ran = run_command<Reorder>(
            svg_document("<path id='x'/><path id='C'/><path id='y'/><path id='A'/><path id='B'/><path id='z'/>"), args);
        EXPECT_EQ(order(ran.node("layer")), c.expected) << c.ids.front();
    }
}

TEST(Reorder, ObjectsFromOtherGroupsMoveIntoTheFirstObjectsGroup) {
    auto ran = run_command<Reorder>(svg_document("<g id='g'><path id='A'/></g><g id='h'><path id='B'/></g>"),
                                    {"--id=A", "--id=B"});
    EXPECT_EQ(order(ran.node("g")), "AB");
    EXPECT_EQ(order(ran.node("h")), "");
}

TEST(Reorder, FewerThanTwoOrAGroupAroundTheFirst) {
    const std::string svg = svg_document("<g id='g'><path id='A'/></g><path id='B'/>");
    auto one = run_command<Reorder>(svg, {"--id=A"});
    EXPECT_EQ(one.messages, "Please select at least two elements to reorder.\n");
    // A group cannot follow an object inside itself: it stays, the others move.
    auto around = run_command<Reorder>(svg, {"--id=A", "--id=g", "--id=B"});
    EXPECT_EQ(order(around.node("g")), "AB");
    EXPECT_EQ(order(around.node("layer")), "g");
}

}  // namespace
}  // namespace korvanell
