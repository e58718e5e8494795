/*
 * Exercises the bundled font from lookup by name to finished stitches. One test stitches each
 * glyph of both variants alone through stitch_glyph, one sets a word and compares the letters'
 * boxes, and one saves lettering to disk, runs the program on it as a child process and looks for
 * stitches under each letter. A FontHome comes first in each test, so HOME already points at an
 * empty private folder when the font is looked up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/shapes.h"
#include "lib/classification/nodes.h"
#include "lib/lettering/font.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/utils.h"
#include "lib/svg/units.h"
#include "lib/utils/env.h"
#include "lib/utils/process.h"
#include "lib/utils/settings.h"
#include "tests/lib/lettering/font_fixtures.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

// The stitches of one glyph placed in a document of its own: one list per element.
std::vector<std::vector<Point>> stitch_glyph(const Glyph& glyph) {
    auto document = host::Document::create();
    // A copy goes into the new document, so the font keeps its own node and can be asked for the
    // same glyph again, as happens with the hyphen below.
    document->root().append(glyph.node.copy());
    std::vector<std::vector<Point>> out;
    for (const ElementPtr& element : nodes_to_elements(iterate_nodes(document->root()))) {
        for (const StitchGroup& group : element->embroider(nullptr, nullptr)) {
            std::vector<Point> points;
            for (const auto& s : group.stitches) points.emplace_back(s.x, s.y);
            out.push_back(std::move(points));
        }
    }
    return out;
}

TEST(DefaultFont, EveryGlyphStitchesInBothDirections) {
    test::FontHome home;
    global_settings().set("cache_size", 0);
    std::optional<Font> font = get_font_by_name("Korvanell Small Font");
    // ASSERT rather than EXPECT, because the lines after it dereference the optional.
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->id(), "korvanell_small_font");
    EXPECT_EQ(font->has_variants(), (std::vector<std::string>{"ltr", "rtl"}));
    ASSERT_TRUE(font->license.has_value());
    EXPECT_NE(font->license->find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);

    const std::vector<std::string> glyphs = font->available_glyphs();
    // The codes run from 33 to 126, and 126 - 33 + 1 = 94.
    EXPECT_EQ(glyphs.size(), 94u);  // every printable ASCII character but the blank
    for (const char* code : {"ltr", "rtl"}) {
        const FontVariant* variant = font->get_variant(code);
        ASSERT_NE(variant, nullptr) << code;
        EXPECT_EQ(variant->variant, code);
        for (const std::string& name : glyphs) {
            const Glyph* glyph = variant->find(name);
            ASSERT_NE(glyph, nullptr) << code << " " << name;
            EXPECT_TRUE(font->horiz_adv_x().contains(name)) << name;
            const auto stitched = stitch_glyph(*glyph);
            ASSERT_FALSE(stitched.empty()) << code << " " << name;
            // One point alone makes no stitch, so each group needs at least two.
            for (const auto& points : stitched) EXPECT_GE(points.size(), 2u) << code << " " << name;
        }
    }

    // The hyphen is one line: left to right in one variant, right to left in the other.
    const auto ltr = stitch_glyph(*font->get_variant("ltr")->find("-"));
    const auto rtl = stitch_glyph(*font->get_variant("rtl")->find("-"));
    // Comparing the first point of the first group with the last point of the last group gives the
    // overall sewing direction, even if the hyphen comes out as several groups.
    EXPECT_LT(ltr.front().front().x, ltr.back().back().x);
    EXPECT_GT(rtl.front().front().x, rtl.back().back().x);
}

// Every glyph is drawn at the font's origin: set text steps by the advances, letters follow
// each other without overlapping and keep to the font's size.
TEST(DefaultFont, SetTextStepsByTheAdvances) {
    test::FontHome home;
    std::optional<Font> font = get_font_by_name("Korvanell Small Font");
    ASSERT_TRUE(font.has_value());
    auto document = host::Document::create();
    host::Node group = document->root().add_child("svg:g");
    font->render_text("Hello", group);
    // Far enough to the left that the first letter passes the comparison whatever its own left
    // edge is.
    double previous_right = -1e9;
    double right = 0;
    for (const host::Node& glyph : group.descendants()) {
        // descendants() also yields the groups and paths around and inside a letter; the attribute
        // picks out the nodes that stand for one whole glyph.
        if (glyph.get("korvanell:letter-group", "") != "glyph") continue;
        const toolkit::Box box = host::bounding_box(glyph);
        EXPECT_GE(box.left, previous_right) << glyph.get("inkscape:label", "");
        // previous_right serves the next letter, while right outlives the loop for the width
        // check: 25 mm for five letters allows 5 mm each on average.
        previous_right = right = box.right;
    }
    // Five letters of a 7.2 mm font.
    EXPECT_LT(right, 25 * PIXELS_PER_MM);
}

// Text set in the bundled font, saved as a machine file by the program itself: every letter
// gets stitches where it was drawn.
TEST(DefaultFont, TextSavedAsAMachineFileSewsEveryLetter) {
    test::FontHome home;
    std::optional<Font> font = get_font_by_name("Korvanell Small Font");
    ASSERT_TRUE(font.has_value());
    // 755.9 units over 200 mm are about 3.78 units per mm, or 96 per inch, so one user unit is one
    // pixel and dividing by PIXELS_PER_MM gives millimetres.
    auto document = host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:korvanell='http://korvanell.org/namespace' width='200mm' height='100mm' viewBox='0 0 755.9 377.95'>"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
        "<g id='layer' inkscape:groupmode='layer'/></svg>");
    host::Node lettering = document->get_element_by_id("layer").add_child("svg:g");
    // The settings belong to the outer group, while the letters go into a child group that carries
    // the label and the transform for a scale of 100 percent.
    nlohmann::ordered_json settings = lettering_window_defaults();
    settings["text"] = "Hello";
    save_lettering_settings(lettering, settings);
    host::Node destination = lettering.add_child("svg:g");
    font->render_text("Hello", destination);
    destination.set_label(destination_group_label(font->name(), 100));
    destination.set("transform", destination_group_transform(100));

    std::vector<std::pair<double, double>> letters;  // x ranges in mm
    for (const host::Node& glyph : destination.descendants()) {
        if (glyph.get("korvanell:letter-group", "") != "glyph") continue;
        // The parent's composed transform is passed in because the ranges are compared with
        // stitches of the whole document, so the transforms of the enclosing groups have to count.
        const toolkit::Box box = host::bounding_box(glyph, glyph.parent().composed_transform());
        letters.emplace_back(box.left / PIXELS_PER_MM, box.right / PIXELS_PER_MM);
    }
    ASSERT_EQ(letters.size(), 5u);

    const std::filesystem::path svg = home.home() / "hello.svg";
    std::ofstream(svg) << document->to_string();
    ProcessOptions options;
    // The child gets an explicit environment: a copy of this process's, with the private HOME in
    // it, less the two display variables, so it has to work without a display.
    options.environment.emplace();
    for (const std::string& variable : environment_copy()) {
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=")) {
            options.environment->push_back(variable);
        }
    }
    const ProcessResult ran =
        run_process({KORVANELL_BINARY, "--extension=output", "--format=dst", svg.string()}, options);
    ASSERT_EQ(ran.status, 0) << ran.stderr_bytes;
    const std::filesystem::path dst = home.home() / "hello.dst";
    // The program delivers the machine file on its standard output; binary mode keeps the bytes as
    // they came.
    std::ofstream(dst, std::ios::binary) << ran.stdout_bytes;
    const std::optional<tormelay::EmbPattern> pattern = tormelay::read(dst.string());
    ASSERT_TRUE(pattern.has_value());

    // Machine files count from their own origin: compare positions from the leftmost stitch.
    std::vector<double> xs;  // mm
    for (const tormelay::Record& r : pattern->stitches) {
        // Jumps, trims and other commands are left out, as only needle points show that a letter
        // was sewn. Coordinates are tenths of a millimetre, so 57 becomes 5.7 mm.
        if (r.command_number() == tormelay::STITCH) xs.push_back(r.x / 10);
    }
    ASSERT_FALSE(xs.empty());
    const double first_stitch = *std::min_element(xs.begin(), xs.end());
    const double first_letter = letters.front().first;
    for (const auto& [left, right] : letters) {
        // Both sides count from their own leftmost edge. With the first letter starting at 1.0 mm,
        // a letter from 6.0 to 9.0 mm gives the window 5.1 to 7.9; the 0.1 mm taken off each end
        // keeps out stitches on the very edge.
        const double from = left - first_letter + 0.1, to = right - first_letter - 0.1;
        const auto inside = std::count_if(xs.begin(), xs.end(),
                                          [&](double x) { return x - first_stitch >= from && x - first_stitch <= to; });
        EXPECT_GE(inside, 2) << left << " " << right;
    }
}

}  // namespace
}  // namespace korvanell
