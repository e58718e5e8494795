// The stitch-layer editor command before its window: what it does with designs it cannot
// edit. Both cases end before a window could open, so no display is needed.

#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"

namespace {

// Builds small designs that the layer editor has to turn down and checks how the run ends. The two
// endings differ: stacks that do not match stop with status 1 and an empty standard output, while
// a design with nothing to stitch ends with status 0 and is handed back.
std::string sew_stack_editor_design(const std::string& shapes) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata><g inkscape:groupmode=\"layer\" id=\"l1\">" +
           shapes + "</g></svg>";
}

// The stack text is placed between the brackets of the layers list, so it must be one or more JSON
// objects. The attribute is in single quotes, which lets the JSON keep its double quotes; a single
// quote in the text would end it early.
std::string stroke(const std::string& id, const std::string& stack) {
    return "<path id=\"" + id + "\" d=\"M 10,10 L 50,10\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\" " +
           "korvanell:sew_stack='{\"layers\": [" + stack + "]}'/>";
}

TEST(SewStackEditorE2E, StacksOfDifferentLayerKindsStopWithAnErrorReport) {
    korvanell_e2e::Sandbox s("sew_stack_editor");
    const std::string svg =
        s.write("mixed.svg", sew_stack_editor_design(stroke("a", R"({"layer_id": "RunningStitch"})") +
                                                     stroke("b", R"({"layer_id": "Satin"})")));
    const auto r = s.run({"--extension=sew_stack_editor", svg});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderr_bytes.find("SewStackPanel: internal error: sew stacks do not all have the same layer types"),
              std::string::npos)
        << r.stderr_bytes;
    // Nothing on standard output, so there is no half-made document to take the place of the
    // user's own.
    EXPECT_EQ(r.stdout_bytes, "");
}

TEST(SewStackEditorE2E, NothingStitchableGivesTheMessagesAndTheDocumentBack) {
    korvanell_e2e::Sandbox s("sew_stack_editor");
    // A hidden shape is left out of the walk.
    const std::string svg =
        s.write("empty.svg",
                sew_stack_editor_design("<path id=\"h\" d=\"M 0,0 L 10,10\" style=\"display:none;stroke:#000000\"/>"));
    const auto r = s.run({"--extension=sew_stack_editor", svg});
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_NE(r.stderr_bytes.find("There are no objects in the entire document that Korvanell knows how to work with."),
              std::string::npos)
        << r.stderr_bytes;
    EXPECT_NE(r.stdout_bytes.find("<svg"), std::string::npos) << "the document goes back";
    // The input has no such attribute, so finding it would mean the command had stored layer
    // settings in the shape.
    EXPECT_EQ(r.stdout_bytes.find("sew_stack_only"), std::string::npos) << "and unchanged";
}

}  // namespace
