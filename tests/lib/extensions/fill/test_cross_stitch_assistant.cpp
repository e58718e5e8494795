// The `cross_stitch_assistant` command without a window: a scripted person answers in its
// place, and the document shows what the command made of the answer. Also the previews the
// window shows, rendered without a window.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/shapes.h"
#include "lib/extensions/fill/cross_stitch_assistant.h"
#include "lib/extensions/utils/cross_stitch_preview.h"
#include "lib/extensions/utils/image_decoder.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/extensions/image_decoder_module.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// One user unit is a millimetre.
const std::string MM_PAGE = "width='100mm' height='100mm' viewBox='0 0 100 100'";

// The person at the window: changes the dictionary as the window would, or leaves it alone
// (cancel). Records what the window was shown.
struct Person {
    // Left empty, the person touches nothing, which is how a test plays a window that is opened
    // and closed again.
    std::function<void(CrossStitchSettings&)> answer;
    CrossStitchSettings shown;
    int windows = 0;
};
// The command object is made inside `run_command` from its type alone, so a test cannot hand its
// `Person` to it. This pointer is the way round: `run` sets it before the command starts, and
// `show_window` uses it without a null check.
Person* person = nullptr;

class Scripted : public CrossStitchAssistant {
protected:
    // Edits go straight into the request's settings, since the request comes by reference. The
    // return value is true even for a cancelled window, so what tells the two apart is the
    // `applied` entry that `apply_with` sets.
    bool show_window(CrossStitchAssistantRequest& request) override {
        ++person->windows;
        // Copied before the answer runs; afterwards it would hold the person's edits instead of
        // what the command offered.
        person->shown = request.settings;
        // An EXPECT, because the ASSERT macros return without a value and so do not compile in a
        // function that returns bool.
        EXPECT_NE(request.preview, nullptr);
        if (person->answer) person->answer(request.settings);
        return true;
    }
};

// Applies with these settings over the defaults.
std::function<void(CrossStitchSettings&)> apply_with(CrossStitchSettings changes) {
    // The changes are captured by value, as the returned function outlives the parameter. Keys
    // that `changes` does not name keep what the command offered, so a test lists just the
    // settings it cares about.
    return [changes](CrossStitchSettings& settings) {
        for (const auto& [key, value] : changes.items()) settings[key] = value;
        settings["applied"] = true;
    };
}

// `p` is borrowed for the length of the call, and the caller reads `windows` and `shown` from it
// afterwards. As there is one `person` pointer, two runs must not overlap or nest.
test::Ran<Scripted> run(Person& p, const std::string& svg, const std::vector<std::string>& args) {
    person = &p;
    auto ran = run_command<Scripted>(svg, args);
    person = nullptr;
    return ran;
}

// Searches the whole document, so a grid put under the wrong parent is still found, and an empty
// result means that no grid was written at all.
std::vector<host::Node> grids(host::Document& doc) { return doc.xpath("//inkscape:grid"); }

// Selecting the group `g` must reach the circle inside it, while the green rectangle beside them
// stays untouched.
TEST(CrossStitchAssistantCommand, SetParamsWritesTheSevenParametersIntoEverySelectedFill) {
    const std::string design = svg_document(
        "<rect id='a' width='10' height='10' style='fill:red'/>"
        "<g id='g'><circle id='b' cx='30' cy='30' r='5' style='fill:blue'/></g>"
        "<rect id='unselected' x='50' width='10' height='10' style='fill:green'/>",
        MM_PAGE);
    struct Case {
        double box_x, box_y;
        bool remove_overlaps;
        const char* pattern_size;
    };
    // A box with two different sides is written as two numbers, 3.0 by 2.0 as "3.0 2.0", and a
    // square box as one, "3.0". The last case also turns on `remove_overlaps`: as the answer does
    // not ask for `pixelize`, the fills must still keep their outlines.
    for (const Case& c :
         {Case{3.0, 2.0, false, "3.0 2.0"}, Case{3.0, 3.0, false, "3.0"}, Case{2.5, 2.5, true, "2.5"}}) {
        Person p;
        p.answer = apply_with({{"box_x", c.box_x},
                               {"box_y", c.box_y},
                               {"remove_overlaps", c.remove_overlaps},
                               {"cross_method", "half_cross"},
                               {"coverage", 60},
                               {"grid_offset", "1 2"},
                               {"align_with_canvas", false}});
        auto ran = run(p, design, {"--id=a", "--id=g"});
        for (const char* id : {"a", "b"}) {
            const host::Node node = ran.node(id);
            // An ASSERT, since the checks below read attributes from this node.
            ASSERT_TRUE(node) << id << " must keep its outline";
            EXPECT_EQ(node.get("korvanell:fill_method", ""), "cross_stitch");
            EXPECT_EQ(node.get("korvanell:cross_stitch_method", ""), "half_cross");
            EXPECT_EQ(node.get("korvanell:pattern_size_mm", ""), c.pattern_size);
            // The answer does not name an expansion, so this value comes from the settings the
            // command offered. It would change together with the defaults.
            EXPECT_EQ(node.get("korvanell:expand_mm", ""), "0.1");
            EXPECT_EQ(node.get("korvanell:fill_coverage", ""), "60");
            EXPECT_EQ(node.get("korvanell:cross_offset_mm", ""), "1 2");
            // Booleans are written with a capital letter, so the text to compare with is "False",
            // not "false".
            EXPECT_EQ(node.get("korvanell:canvas_grid_origin", ""), "False");
        }
        EXPECT_FALSE(ran.node("unselected").has("korvanell:fill_method"));
        EXPECT_TRUE(grids(ran.doc()).empty());
        EXPECT_EQ(ran.messages, "");
    }
}

// The selection is one fill and one stroke, so that the test also sees how the command sorts them
// before the window opens: the stroke feeds the palette and the fill is kept for the stitches.
TEST(CrossStitchAssistantCommand, WithoutApplyTheDocumentComesBackUnchanged) {
    const std::string design = svg_document(
        "<rect id='a' width='10' height='10' style='fill:red'/><path id='s' d='M 0 0 L 10 10' "
        "style='fill:none;stroke:#00ff00'/>",
        MM_PAGE);
    Person p;
    // The window was used and then cancelled: every switch on, `applied` still false.
    p.answer = [](CrossStitchSettings& s) {
        s["set_grid"] = true;
        s["pixelize"] = true;
        s["convert_bitmap"] = true;
    };
    auto ran = run(p, design, {"--id=a", "--id=s"});
    EXPECT_EQ(p.windows, 1);
    // `shown` was recorded before the switches were changed, so this checks that the window opens
    // with the plain defaults.
    EXPECT_EQ(p.shown, cross_setting_defaults());
    // The palette is a flat list with three numbers for a colour: #00ff00 gives 0, 255, 0. The red
    // of the fill must not appear in it.
    EXPECT_EQ(ran.command->palette, (std::vector<int>{0, 255, 0}));
    ASSERT_EQ(ran.command->kept_elements.size(), 1u);
    // The design is parsed and written out again before the comparison, so that differences in how
    // the serializer spells the same document do not count as changes.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(design)->to_string());
}

TEST(CrossStitchAssistantCommand, StrokesGiveTheirColoursAndAGradientItsFirstStop) {
    const std::string design = svg_document(
        "<defs><linearGradient id='lg'><stop offset='0' style='stop-color:#102030'/>"
        "<stop offset='1' style='stop-color:#ffffff'/></linearGradient></defs>"
        "<path id='s1' d='M 0 0 L 10 10' style='fill:none;stroke:#ff0000'/>"
        "<path id='s2' d='M 0 5 L 10 15' style='fill:none;stroke:url(#lg)'/>",
        MM_PAGE);
    Person p;
    // The ids are given in reverse, yet the palette below starts with `s1`: its order is that of
    // the document, not of the selection. The gradient adds 16, 32, 48 for its first stop #102030,
    // and the white second stop adds nothing.
    auto ran = run(p, design, {"--id=s2", "--id=s1"});
    EXPECT_EQ(ran.command->palette, (std::vector<int>{255, 0, 0, 16, 32, 48}));
    EXPECT_TRUE(ran.command->kept_elements.empty());
}

TEST(CrossStitchAssistantCommand, PageGridMatchesTheCrossStitchGrid) {
    // The helper places its second argument inside the svg start tag. The text therefore closes
    // that tag itself, adds the named view with two grids, and leaves out the last `>` of the
    // closing tag, which the helper supplies. Changing either end of the string breaks the
    // document.
    const std::string design = svg_document("", MM_PAGE +
                                                    " ><sodipodi:namedview id='view' inkscape:document-units='mm'>"
                                                    "<inkscape:grid id='korvanell_cross_stitch_grid_1' enabled='true'/>"
                                                    "<inkscape:grid id='mine' enabled='true'/></sodipodi:namedview");
    for (bool remove : {false, true}) {
        Person p;
        p.answer = apply_with({{"set_grid", true},
                               {"remove_grids", remove},
                               {"box_x", 3.0},
                               {"box_y", 2.5},
                               {"grid_color", {0, 0, 255}}});
        auto ran = run(p, design, {});
        std::vector<host::Node> ours;
        for (const host::Node& grid : grids(ran.doc())) {
            if (grid.get("id", "").starts_with("korvanell_cross_stitch_grid_")) ours.push_back(grid);
        }
        // With `remove_grids` the older grid with the command's id prefix goes and just the new
        // one is left; without it there are two. The grid `mine` lacks the prefix and is not
        // counted here.
        ASSERT_EQ(ours.size(), remove ? 1u : 2u);
        // Takes the last match, which relies on the new grid coming after the older one in the
        // document.
        const host::Node made = ours.back();
        EXPECT_EQ(made.parent().get("id", ""), "view");
        EXPECT_EQ(made.get("units", ""), "mm");
        EXPECT_EQ(made.get("spacingx", ""), "3.0");
        EXPECT_EQ(made.get("spacingy", ""), "2.5");
        // The answer gives the colour as the numbers 0, 0, 255, and the document holds its name.
        EXPECT_EQ(made.get("color", ""), "blue");
        EXPECT_EQ(made.get("empcolor", ""), "blue");
        EXPECT_EQ(made.get("enabled", ""), "true");
        EXPECT_EQ(made.get("visible", ""), "true");
        // A grid of the user's own is switched off but not deleted, even when `remove_grids` is
        // on.
        EXPECT_EQ(ran.node("mine").get("enabled", ""), "false");
        // Looked up only in this case, since with `remove_grids` the older grid is gone. Unlike
        // `mine`, it stays enabled.
        if (!remove) {
            EXPECT_EQ(ran.node("korvanell_cross_stitch_grid_1").get("enabled", ""), "true");
        }
    }
}

// As in the page grid test, the named view travels in the attribute text: it ends in `/`, and the
// helper's `>` completes it.
TEST(CrossStitchAssistantCommand, GridSpacingFollowsTheDocumentScale) {
    // Two user units a millimetre: the editor's grid spacing is given in millimetres of the
    // unscaled page, so a 3 mm grid is written as 6.
    const std::string design =
        svg_document("",
                     "width='100mm' height='100mm' viewBox='0 0 200 200'><sodipodi:namedview id='view' "
                     "inkscape:document-units='mm'/");
    Person p;
    p.answer = apply_with({{"set_grid", true}, {"box_x", 3.0}, {"box_y", 3.0}});
    auto ran = run(p, design, {});
    const auto made = grids(ran.doc());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].get("units", ""), "mm");
    // Compared as a number with a tolerance, because the spacing is the product of a scale and may
    // carry a rounding error that a text comparison would trip over.
    EXPECT_NEAR(std::stod(made[0].get("spacingx", "0")), 6.0, 1e-9);
    // The answer names no colour, so the grid takes the default one.
    EXPECT_EQ(made[0].get("color", ""), "#0099e5");
}

TEST(CrossStitchAssistantCommand, AFillPixelatedAloneBecomesPathsInItsPlace) {
    // A path keeps every attribute in its copies; a shape that is converted keeps its style.
    struct Case {
        const char* fill;
        // Whether the row spacing set on the source is found again on the path that replaces it.
        bool keeps_parameters;
    };
    for (const Case& c :
         {Case{"<rect id='r' width='12' height='12' style='fill:#ff0000;stroke:none' korvanell:row_spacing_mm='0.3'/>",
               false},
          Case{"<path id='r' d='M 0 0 H 12 V 12 H 0 Z' style='fill:#ff0000;stroke:none' "
               "korvanell:row_spacing_mm='0.3'/>",
               true}}) {
        // The fill sits in a group moved by 21 mm, which is seven boxes of 3 mm, so its edges fall
        // on grid lines and pixelating should not change its outline. The rectangle `after` shows
        // whether the new path takes the old one's place among its siblings.
        const std::string design =
            svg_document(std::string("<rect id='before' x='50' width='5' height='5' style='fill:green'/>"
                                     "<g id='moved' transform='translate(21 0)'>") +
                             c.fill + "<rect id='after' x='50' width='5' height='5' style='fill:green'/></g>",
                         MM_PAGE);
        Person p;
        // With `remove_overlaps` off each fill is pixelated by itself, which is what keeps the
        // result in the source's group.
        p.answer = apply_with({{"pixelize", true}, {"remove_overlaps", false}, {"box_x", 3.0}, {"box_y", 3.0}});
        auto ran = run(p, design, {"--id=r"});
        EXPECT_FALSE(ran.node("r"));
        const host::Node group = ran.node("moved");
        const auto children = group.children();
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children.back().get("id", ""), "after");
        const host::Node path = children.front();
        EXPECT_TRUE(path.has_tag("svg:path"));
        // The copy gets a new id built from the old one, so the lookup of plain `r` above finds
        // nothing.
        EXPECT_TRUE(path.get("id", "").starts_with("r_")) << path.get("id", "");
        EXPECT_EQ(path.get("style", ""), "fill:#ff0000;stroke:none");
        EXPECT_EQ(path.get("korvanell:fill_method", ""), "cross_stitch");
        EXPECT_EQ(path.get("korvanell:pattern_size_mm", ""), "3.0");
        EXPECT_EQ(path.has("korvanell:row_spacing_mm"), c.keeps_parameters);
        // In place: 12 mm at 21 mm, on the 3 mm grid of the canvas.
        const auto box = host::bounding_box(path, group.composed_transform());
        // The path's own coordinates are relative to the moved group, so the box is taken with the
        // group's transform. It spans four boxes of 3 mm, from 21 to 33.
        EXPECT_NEAR(box.left, 21, 0.05);
        EXPECT_NEAR(box.right, 33, 0.05);
        EXPECT_NEAR(box.top, 0, 0.05);
        EXPECT_NEAR(box.bottom, 12, 0.05);
    }
}

TEST(CrossStitchAssistantCommand, OverlapsAreRemovedAndTheUpperColourWins) {
    const std::string design = svg_document(
        "<g id='held'><rect id='red' width='12' height='12' style='fill:#ff0000'/>"
        "<rect id='blue' x='6' width='12' height='12' style='fill:#0000ff'/></g>"
        "<path id='top' d='M 0 30 L 30 30' style='fill:none;stroke:#000000'/>"
        "<rect id='last' x='60' width='5' height='5' style='fill:green'/>",
        MM_PAGE);
    Person p;
    p.answer = apply_with({{"pixelize", true}, {"remove_overlaps", true}, {"box_x", 3.0}, {"box_y", 3.0}});
    // Blue is named before red, but red lies below it in the document. The result must follow the
    // stacking in the document, whatever the order of the ids.
    auto ran = run(p, design, {"--id=blue", "--id=top", "--id=red"});
    EXPECT_FALSE(ran.node("red"));
    EXPECT_FALSE(ran.node("blue"));
    EXPECT_FALSE(ran.node("held")) << "a group that held only the fills goes with them";

    const host::Node layer = ran.node("layer");
    const auto children = layer.children();
    ASSERT_EQ(children.size(), 3u);
    // The new group comes right after `top`, the last selected element in the document, though
    // that is a stroke and not one of the fills, and before `last`, which was not selected.
    EXPECT_EQ(children[0].get("id", ""), "top");
    const host::Node made = children[1];
    EXPECT_EQ(made.get("inkscape:label", ""), "Cross stitch group");
    EXPECT_EQ(children[2].get("id", ""), "last");

    // Keyed by the whole style text, so two paths of one colour would share an entry and the later
    // box would replace the earlier.
    std::map<std::string, toolkit::Box> by_colour;
    for (const host::Node& node : made.descendants()) {
        // The descendants may include groups, which have no style or fill method to check.
        if (!node.has_tag("svg:path")) continue;
        EXPECT_TRUE(node.get("id", "").starts_with("cross_stitch_")) << node.get("id", "");
        EXPECT_EQ(node.get("korvanell:fill_method", ""), "cross_stitch");
        by_colour[node.get("style", "")] = host::bounding_box(node, made.composed_transform());
    }
    ASSERT_EQ(by_colour.size(), 2u);
    const auto red = by_colour.at("fill:red"), blue = by_colour.at("fill:blue");
    // Red covers 0 to 12 and blue 6 to 18. The shared stretch from 6 to 12 goes to blue, which
    // leaves red two boxes of 3 mm and blue its full four.
    EXPECT_NEAR(red.left, 0, 0.05);
    EXPECT_NEAR(red.right, 6, 0.05) << "where they overlap, the upper fill's colour wins";
    EXPECT_NEAR(blue.left, 6, 0.05);
    EXPECT_NEAR(blue.right, 18, 0.05);
}

TEST(CrossStitchAssistantCommand, AnUnusableImageIsSkippedWithoutAMessage) {
    const std::string design = svg_document(
        "<image id='broken' x='0' y='0' width='20' height='20' xlink:href='data:image/png;base64,AAAA'/>"
        "<rect id='a' x='30' width='10' height='10' style='fill:red'/>",
        MM_PAGE);
    // Both values of `remove_overlaps` are run, so that the image is skipped whichever way the
    // fills are handled.
    for (bool remove_overlaps : {false, true}) {
        Person p;
        p.answer = apply_with({{"convert_bitmap", true}, {"pixelize", false}, {"remove_overlaps", remove_overlaps}});
        auto ran = run(p, design, {"--id=broken", "--id=a"});
        EXPECT_EQ(ran.messages, "");
        EXPECT_TRUE(ran.node("broken"));
        // The two selected elements and nothing else: the image was neither removed nor given a
        // replacement.
        EXPECT_EQ(ran.node("layer").children().size(), 2u);
        // The image must not stop the rest of the selection from being processed.
        EXPECT_EQ(ran.node("a").get("korvanell:fill_method", ""), "cross_stitch");
    }
}

// ---- previews ----

TEST(CrossStitchPreview, FitsIntoThePreviewArea) {
    struct Case {
        double width, height;
        int fit_width, fit_height;
    };
    // The longer side becomes 600 and the other keeps the proportion, for small drawings as well
    // as large ones: 300 by 150 is doubled to 600 by 300, and 1200 by 2400 is quartered to 300 by
    // 600. An empty drawing stays at 0 by 0 instead of dividing by zero.
    for (const Case& c : {Case{300, 150, 600, 300}, Case{1200, 2400, 300, 600}, Case{0, 0, 0, 0},
                          Case{10, 10, 600, 600}, Case{0.5, 2, 150, 600}}) {
        EXPECT_EQ(fit_preview_size(c.width, c.height), std::make_pair(c.fit_width, c.fit_height))
            << c.width << " x " << c.height;
    }
}

// Counts every position where the text occurs; the search moves on by one character, so
// overlapping matches would count too.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CrossStitchPreview, SvgPreviewShowsTheFillsAsChosen) {
    // One fill of three islands, 30 px apart, each larger than a grid box (3 mm = 11.3 px).
    const CrossStitchPreview::Fill islands{
        "M 0 0 L 20 0 L 20 20 L 0 20 Z M 60 0 L 80 0 L 80 20 L 60 20 Z "
        "M 120 0 L 140 0 L 140 20 L 120 20 Z",
        "red"};
    // One preview serves the three calls below, so they also show that the result follows the
    // settings passed in and not those of an earlier call.
    const CrossStitchPreview preview({islands}, {});
    CrossStitchSettings settings = cross_setting_defaults();

    settings["pixelize"] = false;
    auto plain = preview.svg_preview(settings);
    ASSERT_TRUE(plain);
    EXPECT_EQ(count_of(plain->svg, "<path"), 1);
    // The islands span 140 by 20, so at a width of 600 the height comes to about 86. Both bounds
    // are loose to allow for rounding and margins.
    EXPECT_GE(plain->width, 599);
    EXPECT_GT(plain->height, 50);

    settings["pixelize"] = true;
    settings["remove_overlaps"] = false;
    auto alone = preview.svg_preview(settings);
    ASSERT_TRUE(alone);
    EXPECT_EQ(count_of(alone->svg, "<path"), 1);
    // Each island starts with its own move command, so three of them inside the single path mean
    // that no island was dropped.
    EXPECT_EQ(count_of(alone->svg, "M "), 3) << "all three islands show: " << alone->svg;

    settings["remove_overlaps"] = true;
    auto together = preview.svg_preview(settings);
    ASSERT_TRUE(together);
    // With overlaps removed, the islands come back as separate paths, three instead of one.
    EXPECT_EQ(count_of(together->svg, "<path"), 3) << together->svg;

    EXPECT_FALSE(CrossStitchPreview({}, {}).svg_preview(settings)) << "nothing drawn clears the preview";
}

TEST(CrossStitchPreview, ImagePreviewWithoutUsableImagesIsBlank) {
    const Raster image = CrossStitchPreview({}, {}).image_preview(cross_setting_defaults());
    ASSERT_EQ(image.width(), 600);
    ASSERT_EQ(image.height(), 600);
    // An alpha of 1 out of 255 cannot be seen, so it passes as blank. ASSERT stops at the first
    // bad pixel, where EXPECT could report 360,000 of them.
    for (const Rgba& p : image.pixels()) ASSERT_LE(p.a, 1);
}

}  // namespace
}  // namespace korvanell
