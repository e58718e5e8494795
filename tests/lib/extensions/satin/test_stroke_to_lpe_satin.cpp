// Path-effect satins: strokes linked to a skeletal path effect that draws the satin's rails.

#include <gtest/gtest.h>

#include "host/path.h"
#include "host/style.h"
#include "lib/extensions/satin/stroke_to_lpe_satin.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;
using Point = host::Point;

const SatinPattern& pattern(std::string_view name) {
    for (const auto& entry : satin_patterns)
        if (entry.name == name) return entry.pattern;
    throw std::out_of_range("no such pattern");
}

std::vector<std::vector<Point>> rails(const std::string& d) { return test::subpath_points(d); }

// A repeat is a hair shorter than asked for, so that a line of whole repeats as the editor
// stores it gets them all: lengths along a 15 mm repeat are compared to a ten-thousandth.
constexpr double ALONG = 15 * 1e-4;

TEST(StrokeToLpeSatin, PatternPaths) {
    // In a document measured in millimetres with the default sizes.
    const auto diamond = rails(pattern("diamond").get_path(false, 1.5, 7, 15));
    ASSERT_EQ(diamond.size(), 2u);
    const std::vector<Point> first = {{0, 0}, {7.5, 2.75}, {15, 0}}, second = {{0, -1.5}, {7.5, -4.25}, {15, -1.5}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(diamond[0][i].x, first[i].x, ALONG);
        EXPECT_NEAR(diamond[0][i].y, first[i].y, 1e-9);
        EXPECT_NEAR(diamond[1][i].x, second[i].x, ALONG);
        EXPECT_NEAR(diamond[1][i].y, second[i].y, 1e-9);
    }
    // Equal widths: every pattern is a straight column of that width.
    for (const auto& entry : satin_patterns) {
        for (const auto& rail : rails(entry.pattern.get_path(false, 2, 2, 15))) {
            for (const Point& p : rail) EXPECT_TRUE(std::abs(p.y - rail.front().y) < 1e-9) << entry.name;
        }
    }
    // The arch bends both rails the same way, the minimum width apart.
    const auto arch = rails(pattern("arch").get_path(false, 1.5, 7, 15));
    for (std::size_t i = 0; i < arch[0].size(); ++i) EXPECT_NEAR(arch[0][i].y - arch[1][i].y, 1.5, 1e-9);
    // The rung joins node 1 of both rails, a little beyond each.
    const auto with_rung = rails(pattern("normal").get_path(true, 1.5, 7, 15));
    ASSERT_EQ(with_rung.size(), 3u);
    EXPECT_NEAR(with_rung[2][0].x, 7.5, ALONG);
    EXPECT_NEAR(with_rung[2][0].y, 0.1, 1e-9);
    EXPECT_NEAR(with_rung[2][1].x, 7.5, ALONG);
    EXPECT_NEAR(with_rung[2][1].y, -1.7, 1e-9);
}

const std::string TWO_STROKES =
    "<path id='a' d='M 10,10 L 90,10' style='fill:none;stroke:#000;stroke-width:1'/>"
    "<path id='b' d='M 10,50 L 90,50' style='fill:none;stroke:#000;stroke-width:1' transform='scale(0.5)'/>";

TEST(StrokeToLpeSatin, SharedEffectLinksEveryStroke) {
    auto ran = run_command<StrokeToLpeSatin>(svg_document(TWO_STROKES),
                                             {"--id=a", "--id=b", "--pattern=pearl", "--path-specific=false"});
    EXPECT_EQ(ran.messages, "");
    const auto effects = ran.doc().xpath("//svg:defs/inkscape:path-effect");
    ASSERT_EQ(effects.size(), 1u);
    const host::Node effect = effects[0];
    EXPECT_EQ(effect.id(), "korvanell-effect-pearl");
    std::vector<std::string> names;
    for (const auto& [name, value] : effect.attributes()) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"id", "effect", "is_visible", "lpeversion", "pattern", "copytype", "prop_scale",
                                        "scale_y_rel", "spacing", "normal_offset", "tang_offset", "prop_units",
                                        "vertical_pattern", "hide_knot", "fuse_tolerance", "pattern-nodetypes"}));
    EXPECT_EQ(effect.get("effect"), "skeletal");
    EXPECT_EQ(effect.get("copytype"), "repeated");
    EXPECT_EQ(effect.get("pattern-nodetypes"), "csc");
    for (const char* id : {"a", "b"}) {
        const host::Node node = ran.node(id);
        EXPECT_EQ(node.get("inkscape:path-effect"), "#korvanell-effect-pearl");
        EXPECT_TRUE(node.has("inkscape:original-d"));
        EXPECT_FALSE(node.has("d"));
        EXPECT_EQ(node.get("korvanell:satin_column"), "true");
    }
    // 0.756 px on the page: b is drawn at half size.
    EXPECT_EQ(ran.node("a").get("style"), "fill:none;stroke:#000;stroke-width:0.756");
    EXPECT_EQ(ran.node("b").get("style"), "fill:none;stroke:#000;stroke-width:1.512");
    EXPECT_EQ(ran.node("a").get("inkscape:original-d"), "M 10,10 L 90,10");
}

TEST(StrokeToLpeSatin, WidthsBelowHalfAMillimetreAreRaised) {
    // A document in millimetres: 100 mm wide with 100 user units.
    auto ran =
        run_command<StrokeToLpeSatin>(svg_document(TWO_STROKES, "width='100mm' height='100mm' viewBox='0 0 100 100'"),
                                      {"--id=a", "--pattern=diamond", "--path-specific=false", "--min-width=0.2",
                                       "--max-width=0.3"});
    const host::Node effect = ran.node("korvanell-effect-diamond");
    ASSERT_TRUE(effect);
    // Both widths are 0.5 mm: a straight column 0.5 wide, 15 long.
    const auto box = host::Path(*effect.get("pattern")).bounding_box();
    EXPECT_NEAR(box.height(), 0.5, 1e-9);
    EXPECT_NEAR(box.width(), 15, ALONG);
}

TEST(StrokeToLpeSatin, PathSpecificEffectsKeepThePatternSizeOnThePage) {
    auto ran = run_command<StrokeToLpeSatin>(svg_document(TWO_STROKES),
                                             {"--id=a", "--id=b", "--pattern=pearl", "--stretched=true"});
    const host::Node a = ran.node("korvanell-effect-pearl-a"), b = ran.node("korvanell-effect-pearl-b");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(ran.node("a").get("inkscape:path-effect"), "#korvanell-effect-pearl-a");
    EXPECT_EQ(ran.node("b").get("inkscape:path-effect"), "#korvanell-effect-pearl-b");
    EXPECT_EQ(a.get("copytype"), "repeated_stretched");
    // b is drawn at half size, so its own pattern is twice as large in its coordinates.
    const auto box_a = host::Path(*a.get("pattern")).bounding_box(),
               box_b = host::Path(*b.get("pattern")).bounding_box();
    EXPECT_NEAR(box_b.width(), 2 * box_a.width(), 1e-6);
    EXPECT_NEAR(box_b.height(), 2 * box_a.height(), 1e-6);
}

// The effect lays its pattern along the line in the line's own coordinates: in a millimetre
// document, a turned and scaled group and a mirrored one the pattern and the line's width
// must come out on the page as in a px document, the pattern neither turned nor mirrored.
TEST(StrokeToLpeSatin, PathSpecificPatternsKeepTheirSizeAndSideOnThePage) {
    const struct {
        const char* name;
        std::string root_attributes, open, close;
        // Page px per unit of the line's coordinates.
        double scale;
        bool mirrored;
    } documents[] = {
        {"px", "", "", "", 1, false},
        {"mm", "width='100mm' height='100mm' viewBox='0 0 100 100'", "", "", PIXELS_PER_MM, false},
        {"turned", "", "<g transform='translate(50,0) rotate(90) scale(1.5)'>", "</g>", 1.5, false},
        {"mirrored", "", "<g transform='translate(100,0) scale(-2,2)'>", "</g>", 2, true},
    };
    for (const char* name : {"arch", "diamond"}) {
        Box px_box;
        for (const auto& doc : documents) {
            auto ran = run_command<StrokeToLpeSatin>(
                svg_document(doc.open + "<path id='a' d='M 10,10 L 30,10' style='fill:none;stroke:#000'/>" + doc.close,
                             doc.root_attributes),
                {"--id=a", std::string("--pattern=") + name});
            const std::string where = std::string(doc.name) + " " + name;
            const host::Node effect = ran.node(std::string("korvanell-effect-") + name + "-a");
            ASSERT_TRUE(effect) << where;
            const Box b = host::Path(*effect.get("pattern")).bounding_box();
            const double top = doc.mirrored ? -b.bottom : b.top, bottom = doc.mirrored ? -b.top : b.bottom;
            if (std::string(doc.name) == "px") {
                px_box = b;
                EXPECT_NEAR(b.width(), 15 * PIXELS_PER_MM, ALONG * PIXELS_PER_MM);
            }
            EXPECT_NEAR(b.width() * doc.scale, px_box.width(), 1e-9) << where;
            EXPECT_NEAR(top * doc.scale, px_box.top, 1e-9) << where;
            EXPECT_NEAR(bottom * doc.scale, px_box.bottom, 1e-9) << where;
            const auto width = host::Style(ran.node("a").get("style", "")).get("stroke-width");
            ASSERT_TRUE(width) << where;
            EXPECT_NEAR(std::stod(*width) * doc.scale, 0.756, 1e-9) << where;
        }
    }
}

// The editor lays as many whole repeats as the line's length holds: a repeat must be the
// length asked for, in every document and for every pattern, and never a hair longer, or a
// line four repeats long, as the editor stores it (8 significant digits), gets three.
TEST(StrokeToLpeSatin, RepeatsAreTheLengthAskedForAndNeverLonger) {
    for (const auto& doc : test::UNIT_DOCUMENTS) {
        for (const auto& entry : satin_patterns) {
            const std::string where = std::string(doc.root_attributes) + " " + std::string(entry.name);
            auto ran = run_command<StrokeToLpeSatin>(svg_document(TWO_STROKES, doc.root_attributes),
                                                     {"--id=a", "--pattern=" + std::string(entry.name)});
            const host::Node effect = ran.node("korvanell-effect-" + std::string(entry.name) + "-a");
            ASSERT_TRUE(effect) << where;
            const double length = 15 * doc.units_per_mm;
            const double width = host::Path(*effect.get("pattern")).bounding_box().width();
            // Four fit a line four repeats long whose ends were rounded to 8 digits on a page of
            // up to 10000 units; and the repeat is too little shorter to see.
            EXPECT_LE(width * 4, length * 4 - 1.5e-4) << where;
            EXPECT_GE(width, length * (1 - 1e-4)) << where;
        }
    }
}

TEST(StrokeToLpeSatin, RerunOnAPathEffectSatinChangesItsEffect) {
    auto first = run_command<StrokeToLpeSatin>(svg_document(TWO_STROKES), {"--id=a", "--pattern=pearl"});
    ASSERT_TRUE(first.node("korvanell-effect-pearl-a"));
    const std::string converted = first.doc().to_string();

    // A satin made this way reads as a satin column again once the editor wrote its path.
    auto with_path = [](std::string svg) {
        const std::string at = "id=\"a\"";
        svg.insert(svg.find(at) + at.size(), " d=\"M 10,8 L 90,8 M 10,12 L 90,12 M 50,6 L 50,14\"");
        return svg;
    };
    auto wave = run_command<StrokeToLpeSatin>(with_path(converted), {"--id=a", "--pattern=wave"});
    EXPECT_EQ(wave.messages, "");
    EXPECT_FALSE(wave.node("korvanell-effect-pearl-a"));
    EXPECT_TRUE(wave.node("korvanell-effect-wave-a"));
    EXPECT_EQ(wave.node("a").get("inkscape:path-effect"), "#korvanell-effect-wave-a");
    EXPECT_FALSE(wave.node("a").has("d"));

    // The same pattern again: its own effect is updated in place.
    auto again = run_command<StrokeToLpeSatin>(with_path(converted), {"--id=a", "--pattern=pearl", "--length=30"});
    const auto effects = again.doc().xpath("//inkscape:path-effect");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NE(effects[0].get("pattern"), first.node("korvanell-effect-pearl-a").get("pattern"));
    EXPECT_EQ(again.node("a").get("inkscape:path-effect"), "#korvanell-effect-pearl-a");

    // An effect the document no longer holds: the link is replaced by the chosen effect.
    std::string orphan = with_path(converted);
    const std::string effect_id = "id=\"korvanell-effect-pearl-a\"";
    orphan.replace(orphan.find(effect_id), effect_id.size(), "id=\"something-else\"");
    auto relinked = run_command<StrokeToLpeSatin>(orphan, {"--id=a", "--pattern=diamond", "--path-specific=false"});
    EXPECT_EQ(relinked.node("a").get("inkscape:path-effect"), "#korvanell-effect-diamond");
    EXPECT_TRUE(relinked.node("something-else"));
}

TEST(StrokeToLpeSatin, ShapesBecomePathsInPlace) {
    auto ran = run_command<StrokeToLpeSatin>(
        svg_document("<path id='first' d='M 0,0 L 1,1' style='stroke:#000'/>"
                     "<rect id='r' x='10' y='10' width='30' height='20' style='fill:none;stroke:#000'/>"
                     "<path id='last' d='M 0,0 L 1,1' style='stroke:#000'/>"),
        {"--id=r", "--path-specific=false"});
    const auto layer = ran.node("layer").children();
    ASSERT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer[1].id(), "r");
    EXPECT_TRUE(layer[1].has_tag("svg:path"));
    EXPECT_FALSE(layer[1].has("width"));
    EXPECT_EQ(layer[1].get("inkscape:path-effect"), "#korvanell-effect-normal");
    EXPECT_TRUE(layer[1].has("inkscape:original-d"));
}

TEST(StrokeToLpeSatin, Messages) {
    const std::string design = svg_document(TWO_STROKES +
                                            "<path id='f' d='M 0,60 L 50,60 L 50,90 Z' style='fill:#00f'/>"
                                            "<path id='s' d='M 10,20 L 90,20 M 10,40 L 90,40 M 50,15 L 50,45' "
                                            "style='fill:none;stroke:#000' korvanell:satin_column='True'/>");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "Please select at least one stroke.\n"},
        {{"--id=f"}, "Please select at least one stroke to convert to a satin column.\n"},
        {{"--id=a", "--pattern=foo"}, "Could not find the specified pattern.\n"},
        {{"--id=s"}, "Cannot convert a satin column into a live path effect satin. Please select a stroke.\n"},
    };
    for (const auto& c : cases) {
        auto ran = run_command<StrokeToLpeSatin>(design, c.args);
        EXPECT_EQ(ran.messages, c.message);
        EXPECT_TRUE(ran.node("a").has("d"));
        EXPECT_TRUE(ran.node("s").has("d"));
        EXPECT_TRUE(ran.doc().xpath("//inkscape:path-effect").empty());
    }
}

}  // namespace
}  // namespace korvanell
