// The parameter command where no dialog can open: without a display it says so and hands
// the document back exactly as it came, the metadata defaults not filled in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/document.h"
#include "lib/extensions/settings/params.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

TEST(ParamsCommand, WithoutADisplayTheDocumentStaysAsItWas) {
    std::string saved;
    if (const char* display = std::getenv("DISPLAY")) saved = display;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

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

    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace korvanell
