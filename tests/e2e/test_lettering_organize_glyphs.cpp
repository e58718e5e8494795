// The glyph organizer run as Inkscape runs it on a font file.

#include <optional>

#include <gtest/gtest.h>

#include "host/document.h"
#include "tests/e2e/sandbox.h"

namespace {

// Runs the glyph organizer on small font drawings and compares its exit status, its messages and
// the document it prints. A fresh sandbox is made before a test and dropped after it, so no files
// carry over between tests. The helper wraps the given layers in a complete SVG, stores it in the
// sandbox and passes its path as the last argument, after the options.
struct OrganizeGlyphsRun : ::testing::Test {
    std::optional<korvanell_e2e::Sandbox> sandbox;
    void SetUp() override { sandbox.emplace("organize_glyphs"); }
    void TearDown() override { sandbox.reset(); }

    korvanell::ProcessResult run(const std::string& body, std::vector<std::string> args) {
        args.push_back(
            sandbox->write("font.svg",
                           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace' "
                           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>"
                           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>" +
                               body + "</svg>"));
        return sandbox->run(std::move(args));
    }
};

TEST_F(OrganizeGlyphsRun, Step1AddsTheMissingPunctuationAndSaysSo) {
    const auto result = run("<g inkscape:groupmode='layer' inkscape:label='GlyphLayer-a'><path d='M 0,0 L 1,1'/></g>",
                            {"--extension=lettering_organize_glyphs", "-c", "step1", "--tabs=options"});
    ASSERT_EQ(result.status, 0) << result.stderr_bytes;
    EXPECT_EQ(result.stderr_bytes, "This or these glyphs have been added:\n, . - \nEither  fill them or delete them\n");
    const auto out = host::Document::parse(result.stdout_bytes);
    // The added layers go to the end of the document. The last glyph in the message is "-", so the
    // last label is the prefix "GlyphLayer-" followed by that glyph, which gives the double dash.
    const host::Node last = out->root().last_child();
    EXPECT_EQ(last.get("inkscape:label", ""), "GlyphLayer--");
    EXPECT_EQ(last.get("style", ""), "display:none");
}

TEST_F(OrganizeGlyphsRun, DocumentsWithoutGlyphLayersComeBackAsTheyWere) {
    const std::string body = "<g inkscape:label='empty'/><path d='M 0,0 L 1,1'/>";
    // The expected text is the program's own output for a run without an action, not the input, so
    // differences that come from writing the document out again do not count.
    const auto reference = run(body, {"--extension=lettering_organize_glyphs"});
    ASSERT_EQ(reference.status, 0) << reference.stderr_bytes;
    for (const char* action : {"step1", "step5", "step8", "duplicate", "sort"}) {
        const auto result = run(body, {"--extension=lettering_organize_glyphs", std::string("--action=") + action});
        EXPECT_EQ(result.status, 0) << action;
        EXPECT_EQ(result.stdout_bytes, reference.stdout_bytes) << action;
        EXPECT_EQ(result.stderr_bytes, "") << action;
    }
}

}  // namespace
