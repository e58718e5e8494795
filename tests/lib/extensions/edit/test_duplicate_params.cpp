// Duplicate params: the first selected object's embroidery parameters replace those of the
// other selected objects.

#include <gtest/gtest.h>

#include "lib/extensions/edit/duplicate_params.h"
#include "lib/extensions/utils/korvanell_attributes.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;
using Attributes = std::vector<std::pair<std::string, std::string>>;

TEST(DuplicateParams, TargetsGetExactlyTheSourcesParametersInSelectionOrder) {
    const std::string body =
        "<path id='a' d='M 0,0 h 9' style='fill:#f00' korvanell:fill_method='meander_fill' korvanell:repeats='2'/>"
        "<path id='b' d='M 0,0 h 8' style='fill:#00f' korvanell:angle='45' korvanell:repeats='5'/>"
        "<g id='g'><path id='c' d='M 0,0 h 7' korvanell:angle='10'/></g>";
    // b is selected first: it is the source, whatever the document order.
    auto ran = run_command<DuplicateParams>(svg_document(body), {"--id=b", "--id=a", "--id=g"});
    EXPECT_EQ(ran.messages, "");
    const Attributes expected = {{"korvanell:angle", "45"}, {"korvanell:repeats", "5"}};
    for (const char* id : {"a", "g", "c"}) EXPECT_EQ(get_korvanell_attributes(ran.node(id)), expected) << id;
    EXPECT_EQ(ran.node("a").get("style"), "fill:#f00");
    EXPECT_EQ(ran.node("a").get("d"), "M 0,0 h 9");

    // From an object without angle onto one with its own: the angle goes.
    auto back = run_command<DuplicateParams>(svg_document(body), {"--id=a", "--id=b"});
    EXPECT_EQ(get_korvanell_attributes(back.node("b")),
              (Attributes{{"korvanell:fill_method", "meander_fill"}, {"korvanell:repeats", "2"}}));
}

TEST(DuplicateParams, OneObjectIsNotEnough) {
    const std::string svg = svg_document("<path id='a' d='M 0,0 h 9' korvanell:angle='3'/>");
    auto ran = run_command<DuplicateParams>(svg, {"--id=a"});
    EXPECT_NE(ran.messages.find("Please select at least two elements."), std::string::npos);
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
}

}  // namespace
}  // namespace korvanell
