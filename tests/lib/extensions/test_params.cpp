// The parameter command where no dialog can open: without a display it says so and leaves the
// drawing as it was, and with nothing to edit it gives the no-elements messages before it
// would look for a display at all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/document.h"
#include "lib/extensions/params.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

// Runs the command's step without a display; the display comes back afterwards.
struct NoDisplay {
    NoDisplay() {
        if (const char* display = std::getenv("DISPLAY")) saved = display;
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    ~NoDisplay() {
        if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    }
    std::string saved;
};

TEST(ParamsCommand, WithoutADisplayOrAnythingToEditTheDocumentStaysAsItWas) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {R"(<path id="p" d="M 0 0 L 50 0 L 50 50 Z" style="fill:#ff0000;stroke:none"/>)", "needs a display"},
        {R"(<path id="p" d="" style="fill:#ff0000"/>)",
         "There are no objects in the entire document that Korvanell knows how to work with."},
    };
    for (const Case& c : cases) {
        NoDisplay no_display;
        Params command;
        command.document = host::Document::parse(test::svg_document(c.body));
        // The drawing itself; the metadata may gain the document defaults, as with every command.
        const auto drawing = [&] { return command.document->get_element_by_id("layer").to_string(); };
        const std::string before = drawing();
        test::Messages messages;
        EXPECT_EQ(test::exit_status([&] { command.effect(); }), -1) << c.body;
        EXPECT_NE(messages.text().find(c.message), std::string::npos) << messages.text();
        EXPECT_FALSE(command.cancelled);
        EXPECT_EQ(drawing(), before);
    }
}

}  // namespace
}  // namespace korvanell
