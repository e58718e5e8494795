// The `lettering` command without a display: which lettering group it works on and the message
// for two blocks of text. The window itself is tested under a virtual display (tests/lib/gui/lettering,
// tests/window); a run without a window with the other window commands
// (tests/lib/extensions/test_window_commands.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/extension.h"
#include "lib/extensions/lettering/lettering.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::svg_document;

class LetteringWithoutDisplay : public ::testing::Test {
protected:
    // The command with the document and the selection, before its step runs.
    std::unique_ptr<Lettering> command(const std::string& svg, const std::vector<std::string>& args) {
        auto c = std::make_unique<Lettering>();
        c->parse_arguments(args);
        c->document = host::Document::parse(svg);
        c->document->set_selection(c->options.ids);
        return c;
    }

private:
    test::NoDisplay no_display_;
};

const std::string TEXTS = svg_document(
    "<g id='one' korvanell:lettering='{\"text\": \"A\"}'><g id='dest1'><g id='line1'>"
    "<path id='glyph1' d='M 0 0 H 10'/></g></g></g>"
    "<g id='two' korvanell:lettering='{\"text\": \"B\"}'><path id='glyph2' d='M 0 0 H 10'/></g>"
    "<g id='plain'><path id='other' d='M 0 0 H 10'/></g>");

TEST_F(LetteringWithoutDisplay, FindsTheOneLetteringGroupOfTheSelection) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;  // the id of the group worked on
    };
    const std::vector<Case> cases = {
        {{"--id=one"}, "one"},
        {{"--id=glyph1"}, "one"},
        {{"--id=line1", "--id=glyph1", "--id=one"}, "one"},
        {{"--id=glyph2", "--id=other"}, "two"},
    };
    for (const Case& c : cases) {
        auto lettering = command(TEXTS, c.args);
        EXPECT_EQ(lettering->get_or_create_group().id().value_or(""), c.expected) << c.args.front();
    }
}

TEST_F(LetteringWithoutDisplay, MakesAGroupInTheCurrentLayerWithoutALetteringGroupSelected) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--id=other"}}) {
        auto lettering = command(TEXTS, args);
        host::Node group = lettering->get_or_create_group();
        EXPECT_EQ(group.parent().id().value_or(""), "layer");
        EXPECT_EQ(group.label().value_or(""), "Korvanell Lettering");
        EXPECT_FALSE(group.has("korvanell:lettering"));
        EXPECT_TRUE(group.children().empty());
    }
}

TEST_F(LetteringWithoutDisplay, TwoBlocksOfTextEndTheRunWithStatusOne) {
    const std::string original = host::Document::parse(TEXTS)->to_string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--id=one", "--id=two"}, std::vector<std::string>{"--id=glyph1", "--id=glyph2"}}) {
        auto lettering = command(TEXTS, args);
        test::Messages messages;
        EXPECT_EQ(test::exit_status([&] { lettering->effect(); }), 1);
        EXPECT_NE(messages.text().find("Please select only one block of text."), std::string::npos) << messages.text();
        EXPECT_NE(messages.text().find("/docs/lettering/#lettering-tool"), std::string::npos) << messages.text();
        EXPECT_EQ(lettering->document->to_string(), original);
    }
}

}  // namespace
}  // namespace korvanell
