// The parameter command where no dialog can open: without a display it says so and hands
// the document back exactly as it came, the metadata defaults not filled in.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/document.h"
#include "lib/extensions/settings/params.h"
#include "lib/utils/env.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

TEST(ParamsCommand, WithoutADisplayTheDocumentStaysAsItWas) {
    const std::optional<std::string> display = get_env("DISPLAY"), wayland_display = get_env("WAYLAND_DISPLAY");
    {
        const test::NoDisplay no_display;
        Params command;
        // A stroke: classifying it would read the satin threshold from the metadata.
        command.document = host::Document::parse(test::svg_document(
            R"(<path id="p" d="M 0 0 L 50 0 L 50 50 Z" style="fill:#ff0000;stroke:#000000;stroke-width:2"/>)"));
        const std::string before = command.document->to_string();
        test::Messages messages;
        EXPECT_EQ(test::exit_status([&] { command.effect(); }), -1);
        EXPECT_NE(messages.text().find("needs a display"), std::string::npos) << messages.text();
        EXPECT_FALSE(command.cancelled);
        EXPECT_EQ(command.document->to_string(), before);
    }
    // Later tests of the program see the display they started with.
    EXPECT_EQ(get_env("DISPLAY"), display);
    EXPECT_EQ(get_env("WAYLAND_DISPLAY"), wayland_display);
}

}  // namespace
}  // namespace korvanell
