/*
 * Tests the stitch plan preview from its option text to its undo. A render mode is parsed into a
 * style and an optional resolution, numbers are picked out of a query's output, and the root's
 * viewBox decides how far the preview moves aside. Undo works from attributes on the preview
 * element, which record what was done to the other layers. Bad render modes end the run, so those
 * cases check the exit status together with the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/inspect/stitch_plan_preview.h"
#include "lib/extensions/inspect/stitch_plan_preview_undo.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::Messages;

// The fragments use inkscape: and korvanell: attributes, so both prefixes have to be declared on
// the root for them to parse as namespaced names.
std::unique_ptr<host::Document> document(const std::string& root_attributes, const std::string& body) {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:korvanell='http://korvanell.org/namespace' " +
        root_attributes + ">" + body + "</svg>");
}

TEST(StitchPlanPreview, RenderModes) {
    // Whatever follows a further dash is ignored: "realistic-96-extra" still gives 96. The last
    // case, 2400, is the highest resolution accepted.
    const struct {
        const char* mode;
        bool realistic;
        long long dpi;  // 0: no raster
    } good[] = {{"simple", false, 0},
                {"realistic-vector", true, 0},
                {"realistic-300", true, 300},
                {"realistic-96-extra", true, 96},
                {"realistic-vector-x", true, 0},
                {"realistic-2400", true, 2400}};
    for (const auto& c : good) {
        const RenderMode mode = RenderMode::parse(c.mode);
        EXPECT_EQ(mode.realistic, c.realistic) << c.mode;
        // An absent resolution is folded into 0. That cannot hide a wrong result, because 0 is
        // itself refused as a resolution in the cases below.
        EXPECT_EQ(mode.raster_dpi.value_or(0), c.dpi) << c.mode;
    }
    // Matching is case sensitive. A bare "realistic" fails as a mode, while "realistic-" gets as
    // far as the raster part, which is empty, so its message ends right after the space. Whole
    // numbers outside 1 to 2400 get the range message, and 99999999999 must get it too instead of
    // wrapping round in a 32-bit integer.
    const struct {
        const char* mode;
        const char* message;
    } bad[] = {{"foo", "Invalid render mode foo\n"},
               {"Simple", "Invalid render mode Simple\n"},
               {"realistic", "Invalid render mode realistic\n"},
               {"realistic-abc", "Invalid raster mode abc\n"},
               {"realistic-", "Invalid raster mode \n"},
               {"realistic-1.5", "Invalid raster mode 1.5\n"},
               {"realistic-0", "Invalid raster mode 0: the resolution must be from 1 to 2400 dpi\n"},
               {"realistic-99999999999",
                "Invalid raster mode 99999999999: the resolution must be from 1 to 2400 dpi\n"}};
    for (const auto& c : bad) {
        // A new catcher for each case keeps the text of one failure out of the next comparison.
        Messages messages;
        EXPECT_EQ(test::exit_status([&] { RenderMode::parse(c.mode); }), 1) << c.mode;
        EXPECT_EQ(messages.text(), c.message);
    }
    // Checked while the arguments are read, before any document is loaded.
    Messages messages;
    StitchPlanPreview preview;
    EXPECT_EQ(test::exit_status([&] { preview.parse_arguments({"-m", "realistic-abc"}); }), 1);
    EXPECT_EQ(messages.text(), "Invalid raster mode abc\n");
}

TEST(StitchPlanPreview, QueryAnswerNumbers) {
    // A line counts only if all of it is a plain decimal with digits on both sides of any point.
    // So "7.", ".5", "1e3" and " 2" are dropped along with the warning, while "-3" is kept despite
    // its carriage return.
    EXPECT_EQ(query_numbers("12.5\n-3\r\n40\nWARNING: 1 thing\n7.\n.5\n1e3\n 2\n60.25\n"),
              (std::vector<double>{12.5, -3, 40, 60.25}));
    EXPECT_TRUE(query_numbers("").empty());
}

TEST(StitchPlanPreview, MoveAsideByTheViewBoxWidth) {
    // The distance is the third viewBox number, with spaces, tabs and commas mixed freely as
    // separators. A viewBox that is absent, too short or not numeric gives 800.
    const struct {
        const char* attributes;
        double distance;
    } cases[] = {{"viewBox='0 0 300 200'", 300},
                 {"viewBox='0,0,300,200'", 300},
                 {"viewBox=' 10  20\t150.5 , 9'", 150.5},
                 {"", 800},
                 {"viewBox='0 0'", 800},
                 {"viewBox='0 0 wide 5'", 800}};
    for (const auto& c : cases)
        EXPECT_EQ(move_aside_distance(document(c.attributes, "")->root()), c.distance) << c.attributes;
}

TEST(StitchPlanPreview, UndoRestoresLayersThePreviewChanged) {
    auto doc = document("",
                        "<g id='before' inkscape:groupmode='layer' style='display:none'/>"
                        "<g id='styled' inkscape:groupmode='layer' style='fill:#123456;display:none'/>"
                        "<g id='dimmed' inkscape:groupmode='layer' style='opacity:0.4'/>"
                        "<g id='faint' inkscape:groupmode='layer' style='opacity:0.2'/>"
                        "<g id='plain' style='display:none'/>"
                        "<g id='__korvanell_stitch_plan__' inkscape:groupmode='layer' "
                        "korvanell:invisible_layers='before' korvanell:layer_visibility='hidden'/>");
    reset_stitch_plan(doc->root());
    EXPECT_FALSE(doc->get_element_by_id("__korvanell_stitch_plan__"));
    // The preview lists this layer in invisible_layers: it was hidden beforehand, so undo must
    // leave it hidden.
    EXPECT_EQ(doc->get_element_by_id("before").get("style", ""), "display:none");
    // Styles are compared as text, so order matters: a property already there is changed in place
    // and a new one goes to the end.
    EXPECT_EQ(doc->get_element_by_id("styled").get("style", ""), "fill:#123456;display:inline;opacity:1");
    EXPECT_EQ(doc->get_element_by_id("dimmed").get("style", ""), "opacity:1;display:inline");
    // Neither at the dimmed opacity nor hidden: not the preview's doing.
    EXPECT_EQ(doc->get_element_by_id("faint").get("style", ""), "opacity:0.2");
    // This group has no groupmode attribute, so it is not a layer and undo passes it by.
    EXPECT_EQ(doc->get_element_by_id("plain").get("style", ""), "display:none");

    // Without deletion the layers come back and the preview stays; a preview that changed
    // nothing restores nothing; without a preview nothing happens.
    auto kept = document("",
                         "<g id='l' inkscape:groupmode='layer' style='display:none'/>"
                         "<g id='__korvanell_stitch_plan__' korvanell:layer_visibility='lower_opacity'/>");
    reset_stitch_plan(kept->root(), false);
    EXPECT_TRUE(kept->get_element_by_id("__korvanell_stitch_plan__"));
    // The preview names lower_opacity, yet a layer hidden by display is shown again. As in the
    // first document, where "hidden" also restored a dimmed layer, undo handles both changes
    // whichever mode is recorded.
    EXPECT_EQ(kept->get_element_by_id("l").get("style", ""), "display:inline;opacity:1");
    // The image has the preview's id but no layer_visibility, so it is deleted and the hidden
    // layer stays as it was. The empty string stands for a document with no preview at all.
    for (const char* preview : {"<image id='__korvanell_stitch_plan__'/>", ""}) {
        auto unchanged =
            document("", std::string("<g id='l' inkscape:groupmode='layer' style='display:none'/>") + preview);
        reset_stitch_plan(unchanged->root());
        EXPECT_FALSE(unchanged->get_element_by_id("__korvanell_stitch_plan__"));
        EXPECT_EQ(unchanged->get_element_by_id("l").get("style", ""), "display:none");
    }
}

}  // namespace
}  // namespace korvanell
