#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "host/extension.h"
#include "host/shapes.h"
#include "lib/lettering/text_along_path.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::FontHome;
using test::glyph_document;
using test::glyph_layer;

// A glyph 10 wide and 20 tall standing on the baseline; "y" reaches 5 below it.
std::string letter(char name, const std::string& extra = {}) {
    const std::string bottom = name == 'y' ? "5" : "0";
    return glyph_layer(std::string(1, name), "<path style=\"" + std::string(test::RUNNING_STYLE) + "\" d=\"M 0," +
                                                 bottom + " L 10," + bottom + " L 10,-20\"/>" + extra);
}

// Letters a to d and y, 12 apart, words 20 apart, lines 50 apart; ltr and rtl variants.
void write_font(const FontHome& home, const std::string& id, const std::string& extra_json = {},
                const std::string& a_extra = {}) {
    const fs::path folder = home.dot_fonts() / id;
    home.write(folder / "font.json", "{\"name\": \"" + id +
                                         "\", \"leading\": 50, \"auto_satin\": false, \"horiz_adv_x\": "
                                         "{\"a\": 12, \"b\": 12, \"c\": 12, \"d\": 12, \"y\": 12}" +
                                         extra_json + "}");
    std::string glyphs = letter('a', a_extra);
    for (char c : std::string("bcdy")) glyphs += letter(c);
    home.write(folder / "ltr.svg", glyph_document(glyphs));
    home.write(folder / "rtl.svg", glyph_document(glyphs));
}

// A page `k` px per user unit whose layer maps its content back to px, with the lettering
// group (settings as given) and the path (in px).
struct Scene {
    std::unique_ptr<host::Document> document;
    host::Node text, path;

    Scene(const std::string& settings, const std::string& d, double k = 1) {
        const std::string size = std::to_string(200 * k);
        const std::string layer_transform = k == 1 ? "" : " transform=\"scale(" + std::to_string(1 / k) + ")\"";
        document = host::Document::parse(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
            "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"" +
            size + "\" height=\"" + size + "\" viewBox=\"0 0 200 200\"><g id=\"layer\" inkscape:groupmode=\"layer\"" +
            layer_transform +
            "><g id=\"text\"><g id=\"destination\" transform=\"translate(7, 7)\"><g id=\"old\"/></g></g>"
            "<path id=\"path\" style=\"fill:none;stroke:#000000\" d=\"" +
            d + "\"/></g></svg>");
        text = document->get_element_by_id("text");
        text.set("korvanell:lettering", settings);
        path = document->get_element_by_id("path");
    }

    void lay(const std::string& position = "left", const std::string& alignment = "") {
        TextAlongPath(document->root(), text, path, position, alignment);
    }
};

std::string settings(const std::string& text, const std::string& more = {}, const std::string& font = "letters") {
    return "{\"text\": \"" + text + "\", \"font\": \"" + font + "\"" + more + "}";
}

struct Placed {
    std::string label;
    Box box;       // on the page, in px
    Point origin;  // where the glyph's own (0, 0), its left end on the baseline, lands
    double angle;  // degrees, 0 to 360
};

std::vector<Placed> placed_glyphs(const host::Node& within) {
    std::vector<Placed> out;
    for (const host::Node& g : within.descendants()) {
        if (g.get("korvanell:letter-group", "") != "glyph") continue;
        const host::Transform t = get_node_transform(g);
        double angle = std::atan2(t.b, t.a) * 180 / std::numbers::pi;
        if (angle < -1e-9) angle += 360;
        out.push_back({g.get("inkscape:label", "?"), host::bounding_box(g, get_node_transform(g.parent())),
                       t.apply({0, 0}), std::abs(angle) < 1e-9 ? 0 : angle});
    }
    return out;
}

// Labels in the order the glyphs lie from left to right on the page.
std::string left_to_right(std::vector<Placed> glyphs) {
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const Placed& p, const Placed& q) { return p.box.left < q.box.left; });
    std::string out;
    for (const Placed& p : glyphs) out += p.label;
    return out;
}

std::string messages_of(const std::function<void()>& action) {
    std::ostringstream stream;
    std::ostream* previous = host::set_error_stream(&stream);
    action();
    host::set_error_stream(previous);
    return stream.str();
}

TEST(TextAlongPath, PositionsAndHeightsOnAStraightPath) {
    FontHome home;
    write_font(home, "letters");
    // "ab cy" is 66 wide (a 0-10, b 12-22, c 44-54, y 56-66); the path 200 long.
    const struct {
        std::string position, alignment;
        double lefts[4];
        double a_bottom;
    } cases[] = {
        {"left", "", {10, 22, 54, 66}, 95},  // the line's lowest point, y's descender, on the path
        {"left", "bottom", {10, 22, 54, 66}, 120},
        {"left", "baseline", {10, 22, 54, 66}, 100},
        {"right", "", {144, 156, 188, 200}, 95},
        {"center", "", {77, 89, 121, 133}, 95},
        // (200 - 66) / 4 = 33.5 more in each of the three letter gaps and twice between words.
        {"stretch", "", {10, 55.5, 154.5, 200}, 95},
        {"sideways", "", {10, 22, 54, 66}, 95},
    };
    for (double k : {1.0, 2.5}) {
        for (const auto& c : cases) {
            const std::string where = c.position + "/" + c.alignment + " at " + std::to_string(k) + " px per unit";
            Scene scene(settings("ab cy"), "M 10,100 L 210,100", k);
            scene.lay(c.position, c.alignment);
            const std::vector<Placed> glyphs = placed_glyphs(scene.text);
            ASSERT_EQ(glyphs.size(), 4u) << where;
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_NEAR(glyphs[i].box.left, c.lefts[i], 1e-6) << where << " glyph " << i;
                EXPECT_NEAR(glyphs[i].angle, 0, 1e-9) << where;
            }
            EXPECT_NEAR(glyphs[0].box.bottom, c.a_bottom, 1e-6) << where;
            EXPECT_NEAR(glyphs[3].box.bottom - glyphs[0].box.bottom, 5, 1e-6) << where;
            // The old rendering is gone, and so are the transforms above the glyphs.
            EXPECT_FALSE(scene.document->get_element_by_id("old")) << where;
            EXPECT_FALSE(scene.document->get_element_by_id("destination").has("transform")) << where;
        }
    }
}

TEST(TextAlongPath, GlyphsTurnWithThePathAndStackAtItsEnd) {
    FontHome home;
    write_font(home, "letters");
    // Upwards, 30 long: a and b fit, c runs past the end, d starts beyond it.
    Scene scene(settings("abcd"), "M 10,100 L 10,70");
    scene.lay();
    const std::vector<Placed> glyphs = placed_glyphs(scene.text);
    ASSERT_EQ(glyphs.size(), 4u);
    const Point origins[] = {{10, 100}, {10, 88}, {10, 76}, {10, 70}};
    const double angles[] = {270, 270, 270, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(glyphs[i].origin.x, origins[i].x, 1e-6) << i;
        EXPECT_NEAR(glyphs[i].origin.y, origins[i].y, 1e-6) << i;
        EXPECT_NEAR(glyphs[i].angle, angles[i], 1e-6) << i;
    }
}

TEST(TextAlongPath, FurtherLinesFollowParallelCurves) {
    FontHome home;
    write_font(home, "letters");
    write_font(home, "fixed", ", \"reversible\": false");
    write_font(home, "rtl", ", \"text_direction\": \"rtl\"");
    const struct {
        std::string font, text, more, d;
        std::string line0, line1;  // labels from left to right on the page
        Point first0, first1;      // origins of the first glyph laid on each line
        double angle;
    } cases[] = {
        // Line steps are the leading plus the extra line height: 50 + 2 mm.
        {"letters",
         "ab\\ncd",
         ", \"line_height\": 2",
         "M 10,100 L 210,100",
         "ab",
         "cd",
         {10, 100},
         {10, 100 + 50 + 2 * PIXELS_PER_MM},
         0},
        // The second line is stored reversed for sewing back and forth, and still reads cd.
        {"letters", "ab\\ncd", ", \"back_and_forth\": true", "M 10,100 L 210,100", "ab", "cd", {10, 100}, {10, 150}, 0},
        {"fixed", "ab\\ncd", ", \"back_and_forth\": true", "M 10,100 L 210,100", "ab", "cd", {10, 100}, {10, 150}, 0},
        // A path drawn leftwards carries the text upside down; the next line lies above it.
        {"letters", "ab\\ncd", "", "M 210,100 L 10,100", "ba", "dc", {210, 100}, {210, 50}, 180},
        // A right-to-left font keeps the order it is read in on the page.
        {"rtl", "ab", "", "M 10,100 L 210,100", "ba", "", {10, 100}, {}, 0},
    };
    for (const auto& c : cases) {
        const std::string where = c.font + " " + c.text + c.more + " " + c.d;
        Scene scene(settings(c.text, c.more, c.font), c.d);
        scene.lay();
        std::vector<host::Node> lines = scene.document->get_element_by_id("destination").children();
        ASSERT_EQ(lines.size(), c.line1.empty() ? 1u : 2u) << where;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<Placed> glyphs = placed_glyphs(lines[i]);
            EXPECT_EQ(left_to_right(glyphs), i == 0 ? c.line0 : c.line1) << where;
            const Point expected = i == 0 ? c.first0 : c.first1;
            const bool found = std::any_of(glyphs.begin(), glyphs.end(), [&](const Placed& p) {
                return std::abs(p.origin.x - expected.x) < 1e-6 && std::abs(p.origin.y - expected.y) < 1e-6;
            });
            EXPECT_TRUE(found) << where << " line " << i;
            for (const Placed& p : glyphs) EXPECT_NEAR(p.angle, c.angle, 1e-6) << where;
        }
    }
}

TEST(TextAlongPath, CommandSymbolsAreLeftOutOfTheWidthsAndShownAgain) {
    FontHome home;
    // A trim symbol far to the right of a: counted, it would make the line 40 wide.
    write_font(home, "letters", "",
               "<g id=\"command_group1\"><path id=\"command_connector1\" d=\"M 30,-10 L 10,0\"/>"
               "<use id=\"sym1\" xlink:href=\"#korvanell_trim\" x=\"40\" y=\"-10\"/></g>");
    Scene scene(settings("ab"), "M 10,100 L 210,100");
    scene.lay("right");
    const std::vector<Placed> glyphs = placed_glyphs(scene.text);
    ASSERT_EQ(glyphs.size(), 2u);
    // Measured without the symbol, b ends at the path's end.
    const auto b = std::find_if(glyphs.begin(), glyphs.end(), [](const Placed& p) { return p.label == "b"; });
    ASSERT_NE(b, glyphs.end());
    EXPECT_NEAR(b->box.right, 210, 1e-6);
    int groups = 0;
    for (const host::Node& n : scene.text.descendants()) {
        if (!n.get("id", "").starts_with("command_group")) continue;
        ++groups;
        EXPECT_EQ(n.get("style", ""), "display:inline");
    }
    EXPECT_EQ(groups, 1);
}

TEST(TextAlongPath, ColourSortIsLeftOffAndTheSettingsStay) {
    FontHome home;
    write_font(home, "letters", ", \"sortable\": true");
    const std::string stored = settings("ab cd", ", \"color_sort\": 1");
    Scene scene(stored, "M 10,100 L 210,100");
    scene.lay();
    EXPECT_EQ(placed_glyphs(scene.text).size(), 4u);  // every glyph keeps its own group
    EXPECT_EQ(scene.text.get("korvanell:lettering", ""), stored);
}

TEST(TextAlongPath, CrossStitchGridsTurnAboutTheGlyphsPointOnThePath) {
    FontHome home;
    write_font(home, "cross", ", \"keywords\": [\"crossstitch\"]");
    for (double k : {1.0, 2.0}) {
        Scene scene(settings("a", "", "cross"), "M 10,100 L 10,0", k);
        scene.lay();
        host::Node shape;
        for (const host::Node& n : scene.text.descendants()) {
            if (n.has_tag("svg:path")) shape = n;
        }
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape.get("korvanell:cross_rotation", ""), "270.0");
        // Turned upwards about (10, 100) px the glyph spans x -10 to 10 and y 90 to 100; in user
        // units everything is divided by k.
        const Box box = host::bounding_box(shape, shape.parent().composed_transform());
        EXPECT_NEAR(box.center().x, 0, 1e-6) << k;
        EXPECT_NEAR(box.center().y, 95 / k, 1e-6) << k;
        EXPECT_NEAR(std::stod(shape.get("inkscape:transform-center-x", "nan")), 10 / k, 1e-6) << k;
        EXPECT_NEAR(std::stod(shape.get("inkscape:transform-center-y", "nan")), -5 / k, 1e-6) << k;
    }
}

TEST(TextAlongPath, ProblemsAreReportedAndLeaveTheDocument) {
    FontHome home;
    write_font(home, "letters");
    const struct {
        std::string settings, d, message;
        bool rendered_anew;
    } cases[] = {
        {settings("ab", "", "nofont"), "M 10,100 L 210,100",
         "Couldn't identify the font specified in the lettering group.\n", false},
        // Only the plain JSON form is read: base64 leaves the defaults, which name no font.
        {"eyJ0ZXh0IjogImFiIiwgImZvbnQiOiAibGV0dGVycyJ9", "M 10,100 L 210,100",
         "Couldn't identify the font specified in the lettering group.\n", false},
        {"{\"text\": \"ab\", \"font\": 7}", "M 10,100 L 210,100",
         "Couldn't identify the font specified in the lettering group.\n", false},
        {settings("  "), "M 10,100 L 210,100", "The text doesn't contain any glyphs.\n", true},
        {settings("ab"), "", "The path to lay the text along has no line of two points or more.\n", false},
    };
    for (const auto& c : cases) {
        Scene scene(c.settings, c.d);
        const std::string before = scene.document->root().to_string();
        EXPECT_EQ(messages_of([&] { scene.lay(); }), c.message) << c.settings;
        if (c.rendered_anew) {
            EXPECT_TRUE(scene.document->get_element_by_id("destination").children().empty());
        } else {
            EXPECT_EQ(scene.document->root().to_string(), before) << c.settings;
        }
    }
}

TEST(TextAlongPath, AGroupWithoutDestinationGetsOne) {
    FontHome home;
    write_font(home, "letters");
    Scene scene(settings("ab", ", \"scale\": 200"), "M 10,100 L 210,100");
    scene.document->get_element_by_id("destination").remove();
    scene.lay();
    const std::vector<host::Node> children = scene.text.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].get("inkscape:label", ""), "letters scale 200%");
    const std::vector<Placed> glyphs = placed_glyphs(scene.text);
    ASSERT_EQ(glyphs.size(), 2u);
    // Twice the size: b starts 24 after a.
    EXPECT_NEAR(glyphs[1].box.left - glyphs[0].box.left, 24, 1e-6);
    EXPECT_NEAR(glyphs[0].box.bottom - glyphs[0].box.top, 40, 1e-6);
}

}  // namespace
}  // namespace korvanell
