// Auto-satin: satin columns routed into one sewing order of new satins and running stitches.

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/elements/satin_column.h"
#include "lib/extensions/satin/auto_satin.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::svg_document;

// std::to_string writes fixed notation with six decimals, so 50 becomes "50.000000" and no
// exponent ever ends up in the path data.
std::string number(double v) { return std::to_string(v); }

// A horizontal satin with rails 10 apart around y, from x0 to x1.
std::string horizontal(const std::string& id, double x0, double x1, double y) {
    // Each rail is its own subpath and both run from x0 to x1, so the satin has a direction that
    // tests can compare with the result. With x0 = 10, x1 = 50 and y = 50, the rails lie at y = 45
    // and y = 55 and each is 40 long.
    return "<path id='" + id + "' d='M " + number(x0) + "," + number(y - 5) + " L " + number(x1) + "," + number(y - 5) +
           " M " + number(x0) + "," + number(y + 5) + " L " + number(x1) + "," + number(y + 5) +
           "' style='fill:none;stroke:#0000ff;stroke-width:1' korvanell:satin_column='True'/>";
}

// A vertical satin with rails 10 apart around x, from y0 to y1.
std::string vertical(const std::string& id, double x, double y0, double y1) {
    return "<path id='" + id + "' d='M " + number(x - 5) + "," + number(y0) + " L " + number(x - 5) + "," + number(y1) +
           " M " + number(x + 5) + "," + number(y0) + " L " + number(x + 5) + "," + number(y1) +
           "' style='fill:none;stroke:#0000ff;stroke-width:1' korvanell:satin_column='True'/>";
}

// An auto-route command of that kind attached to the element at (x, y).
std::string route_command(const std::string& n, const std::string& kind, const std::string& target, double x,
                          double y) {
    // The connector ties the symbol to the satin through its connection-start and connection-end
    // ids; its path has zero length, since both ends sit at (x, y). The suffix n keeps the ids of
    // several commands in one document distinct.
    return "<g id='command_group" + n + "'><use id='use" + n + "' xlink:href='#korvanell_" + kind + "' x='" +
           number(x) + "' y='" + number(y) + "'/><path id='connector" + n + "' d='M " + number(x) + "," + number(y) +
           " L " + number(x) + "," + number(y) + "' inkscape:connection-start='#use" + n +
           "' inkscape:connection-end='#" + target + "'/></g>";
}

// The targets of the xlink:href values that route_command writes, plus the trim symbol that the
// --trim=true test expects to see used.
const std::string AUTOROUTE_SYMBOLS =
    "<defs><symbol id='korvanell_autoroute_start'/><symbol id='korvanell_autoroute_end'/>"
    "<symbol id='korvanell_trim'/></defs>";

// Adds up both rails, so the result does not change when a satin is reversed, and cutting one into
// pieces leaves the sum over the pieces about the same. A 40 long satin from horizontal gives 80.
double rails_length(const host::Node& node) {
    const SatinColumn satin(node);
    double total = 0;
    for (const auto& rail : satin.line_string_rails()) total += rail.length();
    return total;
}

std::vector<host::Node> underpaths(const host::Document& doc) {
    return doc.xpath("//svg:path[@korvanell:path_type='satin-underpath']");
}

TEST(AutoSatin, SatinsJoinedEndToEndComeOutWhole) {
    const std::string svg = svg_document(horizontal("s1", 10, 50, 50) + horizontal("s2", 50, 90, 50));
    // A second parse of the same text keeps the sources available for measuring, because the run
    // removes s1 and s2 from its own document.
    const auto originals = host::Document::parse(svg);
    auto ran = run_command<AutoSatin>(svg, {"--id=s1", "--id=s2"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_FALSE(ran.node("s1"));
    EXPECT_FALSE(ran.node("s2"));

    const auto groups = ran.doc().xpath("//svg:g[@inkscape:label='Auto-Route']");
    ASSERT_EQ(groups.size(), 1u);
    const auto children = groups[0].children();
    // Fatal, because the loops below index labels and children by position.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(underpaths(ran.doc()).empty());
    const std::vector<std::string> labels{"AutoSatin 1", "AutoSatin 2"};
    double total = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i].label(), std::optional<std::string>(labels[i]));
        EXPECT_EQ(children[i].get("korvanell:satin_column", ""), "True");
        EXPECT_TRUE(children[i].id().value_or("").starts_with("autosatin"));
        total += rails_length(children[i]);
    }
    for (const char* id : {"s1", "s2"}) {
        const double expected = rails_length(originals->get_element_by_id(id));
        // Children stand in sewing order, so s1 is compared with the first and s2 with the second.
        // Each source measures 2 * 40 = 80, and a new satin that was cut or shortened by more than
        // 0.5 fails.
        const double got = rails_length(children[id == std::string("s1") ? 0 : 1]);
        EXPECT_NEAR(got, expected, 0.5) << id;
    }
    EXPECT_GT(total, 0);
}

TEST(AutoSatin, ABranchIsSewnOutAsRunningStitchAndBackAsSatin) {
    // A T: the bar, and a stem hanging from its middle.
    const std::string svg = svg_document(horizontal("bar", 10, 90, 20) + vertical("stem", 50, 25, 90));
    const auto originals = host::Document::parse(svg);
    auto ran = run_command<AutoSatin>(svg, {"--id=bar", "--id=stem"});
    EXPECT_EQ(ran.messages, "");

    // The bar gives 2 * 80 = 160 and the stem 2 * 65 = 130, so 290 in all, with 2.9 allowed either
    // way. Comparing sums leaves the router free to split the bar where the stem joins it.
    const double expected =
        rails_length(originals->get_element_by_id("bar")) + rails_length(originals->get_element_by_id("stem"));
    double total = 0;
    const auto satins = ran.doc().xpath("//svg:path[@korvanell:satin_column='True']");
    for (const host::Node& node : satins) total += rails_length(node);
    EXPECT_NEAR(total, expected, expected * 0.01);

    // The stem's first pass goes down along its centre line underneath.
    const auto runs = underpaths(ran.doc());
    // Only the stem has to be travelled twice, so one run is expected. The check is fatal because
    // runs[0] is read next.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].id().value_or("").starts_with("autosatinrun"));
    EXPECT_TRUE(runs[0].label().value_or("").starts_with("AutoSatin Running Stitch "));
    EXPECT_NE(runs[0].get("style", "").find("stroke-dasharray:1,0.2"), std::string::npos);
    const auto points = test::subpath_points(runs[0].get("d", ""));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].front().x, 50, 1);
    EXPECT_NEAR(points[0].back().x, 50, 1);
    // The stem is 65 long; asking for more than 50 leaves room for a run that stops short of
    // either end.
    EXPECT_GT(points[0].back().y, points[0].front().y + 50) << "down the stem";

    // Right after the run comes the stem's satin, sewn back up.
    const auto children = ran.doc().xpath("//svg:g[@inkscape:label='Auto-Route']")[0].children();
    // Looks the run up among its siblings, whose document order is the sewing order. Both asserts
    // must come before run_at + 1 is dereferenced, as the run could be absent or last.
    const auto run_at = std::find(children.begin(), children.end(), runs[0]);
    ASSERT_NE(run_at, children.end());
    ASSERT_NE(run_at + 1, children.end());
    const SatinColumn stem(*(run_at + 1));
    ASSERT_EQ(stem.line_string_rails().size(), 2u);
    const GeometryView rail = stem.line_string_rails()[0];
    EXPECT_NEAR(rail.first_coord().x, rail.last_coord().x, 0.01) << "vertical";
    // The source rails were drawn downwards, from y = 25 to y = 90, so a rail that ends higher
    // than it starts shows that the satin was reversed.
    EXPECT_LT(rail.last_coord().y, rail.first_coord().y) << "upwards";
}

TEST(AutoSatin, KeptOriginalsAtTheRootGetANewLayer) {
    // Written out by hand so that the satins are direct children of the svg element. SVG_HEAD
    // leaves the start tag open, which is why the next piece begins with its closing bracket.
    const std::string svg = std::string(test::SVG_HEAD) +
                            "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
                            "</metadata>" +
                            horizontal("s1", 10, 50, 50) + horizontal("s2", 50, 90, 50) + "</svg>";
    auto ran = run_command<AutoSatin>(svg, {"--id=s1", "--id=s2", "--keep_originals=true"});
    EXPECT_TRUE(ran.node("s1"));
    EXPECT_TRUE(ran.node("s2"));
    const auto layers = ran.doc().xpath("/svg:svg/svg:g[@inkscape:label='Auto-Route']");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].get("inkscape:groupmode", ""), "layer");
    // The new layer comes directly after the last selected original, so it follows both in
    // document order.
    EXPECT_EQ(layers[0].index(), ran.node("s2").index() + 1);
    EXPECT_EQ(layers[0].children().size(), 2u);
}

TEST(AutoSatin, SelectionsItCannotRouteAreReported) {
    // The first case has a satin in the document but passes no ids, which separates an empty
    // selection from a selection without satins.
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"nothing selected", horizontal("s1", 10, 50, 50), {}, "Please select one or more satin columns.\n"},
        {"no satin",
         "<path id='r' d='M 0,0 L 50,0' style='fill:none;stroke:#000'/>",
         {"--id=r"},
         "Please select at least one satin column.\n"},
    };
    for (const auto& c : cases) {
        const std::string svg = svg_document(c.body);
        auto ran = run_command<AutoSatin>(svg, c.args);
        EXPECT_EQ(ran.messages, c.message) << c.what;
        // Compares with a fresh parse written out again instead of with the svg text, so that only
        // changes made by the command count, not differences in formatting.
        EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string()) << c.what;
    }
}

TEST(AutoSatin, TwoStartCommandsEndTheRunWithoutADocument) {
    const std::string svg = svg_document(horizontal("s1", 10, 50, 50) + horizontal("s2", 10, 50, 80) +
                                         route_command("1", "autoroute_start", "s1", 5, 50) +
                                         route_command("2", "autoroute_start", "s2", 5, 80) + AUTOROUTE_SYMBOLS);
    AutoSatin command;
    // The steps of a run are done by hand here because effect() is expected to throw. Arguments
    // have to be parsed first, as set_selection reads options.ids, and the document must be in
    // place before effect().
    command.parse_arguments({"--id=s1", "--id=s2"});
    command.document = host::Document::parse(svg);
    command.document->set_selection(command.options.ids);
    test::Messages messages;
    try {
        command.effect();
        // Not fatal, so the message is still checked when no exception arrives.
        ADD_FAILURE() << "the run goes on";
    } catch (const SystemExit& exit) {
        // The run stops with status 0 even though it reports a problem to the user.
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(messages.text(),
              "Please ensure that at most one start and end command is attached to the selected satin columns.\n");
}

TEST(AutoSatin, StartAndEndCommandsChooseTheEndsAndGoWithTheSatins) {
    // The start lies just right of s2's right end (92 against 90) and the end just left of s1's
    // left end (8 against 10), so the route has to run against the direction in which both satins
    // were drawn.
    const std::string svg = svg_document(horizontal("s1", 10, 50, 50) + horizontal("s2", 50, 90, 50) +
                                         route_command("1", "autoroute_start", "s2", 92, 50) +
                                         route_command("2", "autoroute_end", "s1", 8, 50) + AUTOROUTE_SYMBOLS);
    auto ran = run_command<AutoSatin>(svg, {"--id=s1", "--id=s2", "--trim=true"});
    for (const char* kind : {"autoroute_start", "autoroute_end"}) {
        EXPECT_TRUE(ran.doc().xpath(std::string("//svg:use[@xlink:href='#korvanell_") + kind + "']").empty()) << kind;
    }
    const auto satins = ran.doc().xpath("//svg:path[@korvanell:satin_column='True']");
    ASSERT_EQ(satins.size(), 2u);
    // Sewn from right to left: the first new satin is the right one, reversed.
    const SatinColumn first(satins[0]);
    ASSERT_EQ(first.line_string_rails().size(), 2u);
    // The reversed right satin starts near x = 90. Unreversed it would start near 50, and the left
    // satin could not start beyond 50, so 85 tells these cases apart.
    EXPECT_GT(first.line_string_rails()[0].first_coord().x, 85);
    // The last element ends with a trim.
    EXPECT_EQ(ran.doc().xpath("//svg:use[@xlink:href='#korvanell_trim']").size(), 1u);
}

TEST(AutoSatin, NewPathsKeepTheWidthInTheUserUnitsTheyAreWrittenIn) {
    // Millimetre user units, and a group that doubles them: the px width of the source is
    // written back in the units of wherever the new paths go.
    const std::string body = horizontal("s1", 10, 30, 20) + horizontal("s2", 60, 90, 20);
    for (const bool keep : {false, true}) {
        // A viewBox of 100 over 100mm makes one user unit one millimetre. The stroke width of 1,
        // doubled by the group, is therefore 2 mm, or 2 * PIXELS_PER_MM in pixels, whether or not
        // the originals are kept.
        auto ran =
            run_command<AutoSatin>(svg_document("<g transform='scale(2)'>" + body + "</g>",
                                                "width='100mm' height='100mm' viewBox='0 0 100 100'"),
                                   {"--id=s1", "--id=s2", keep ? "--keep_originals=true" : "--keep_originals=false"});
        std::size_t written = 0;
        // The id prefix matches running stitches ("autosatinrun") as well as satins, so both kinds
        // must keep the width. It also guarantees that path.id() holds a value.
        for (const host::Node& path : ran.doc().xpath("//svg:path[starts-with(@id, 'autosatin')]")) {
            ++written;
            EXPECT_NEAR(SatinColumn(path).stroke_width(), 2 * PIXELS_PER_MM, 1e-6) << *path.id();
        }
        // Without this count the test would pass if the query matched nothing. Two is the minimum,
        // one satin for each source, and running stitches may add more.
        EXPECT_GE(written, 2u);
    }
}

}  // namespace
}  // namespace korvanell
