// Transform elements: rotation and mirrors about the selection's centre, written into the
// path data, with the fill angles turned along.

#include <gtest/gtest.h>

#include "host/json.h"
#include "host/path.h"
#include "lib/extensions/edit/transform_elements.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::subpath_points;
using test::svg_document;

// The points of the path data mapped by `fn`.
template <class Fn>
std::vector<host::Point> moved(const std::string& d, Fn fn) {
    const auto subpaths = subpath_points(d);
    std::vector<host::Point> out;
    for (const host::Point& p : subpaths[0]) out.push_back(fn(p));
    return out;
}

void expect_points_near(const std::vector<host::Point>& got, const std::vector<host::Point>& want,
                        const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
    }
}

TEST(TransformElements, AnglesFollowRotationAndMirrors) {
    const std::string fill = "style='fill:#f00' d='M 0,0 h 10 v 10 h -10 Z'";
    const struct {
        std::string attributes;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> expected;  // attribute, value ("-" absent)
    } cases[] = {
        {"", {"--rotate=30"}, {{"korvanell:angle", "-30.0"}}},
        // Any angle turns: more than a turn as well.
        {"", {"--rotate=400"}, {{"korvanell:angle", "-400.0"}}},
        {"", {"--flip-horizontally=true"}, {{"korvanell:angle", "0.0"}}},
        {"korvanell:angle='45'", {"-f", "true", "-v", "true"}, {{"korvanell:angle", "45.0"}}},
        {"korvanell:angle='45'", {"--flip-vertically=true"}, {{"korvanell:angle", "-45.0"}}},
        {"korvanell:angle='10' korvanell:fill_underlay_angle='20'",
         {"--rotate=15"},
         {{"korvanell:angle", "-5.0"}, {"korvanell:fill_underlay_angle", "5.0"}}},
        // An underlay angle of two values is no one number: it stays.
        {"korvanell:fill_underlay_angle='0 90'",
         {"--rotate=15"},
         {{"korvanell:fill_underlay_angle", "0 90"}, {"korvanell:angle", "-15.0"}}},
        {"korvanell:fill_method='meander_fill'",
         {"--rotate=90"},
         {{"korvanell:meander_angle", "-90.0"}, {"korvanell:angle", "-"}}},
        {"korvanell:fill_method='tartan_fill' korvanell:tartan='{\"rotate\": 10}'",
         {"--rotate=30"},
         {{"korvanell:tartan", "{\"rotate\": 40.0}"}, {"korvanell:angle", "-"}}},
        {"korvanell:fill_method='tartan_fill' korvanell:tartan='{\"rotate\": 10, \"scale\": 100}'",
         {"--flip-horizontally=true"},
         {{"korvanell:tartan", "{\"rotate\": -10.0, \"scale\": 100}"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--id=f");
        auto ran =
            run_command<TransformElements>(svg_document("<path id='f' " + fill + " " + c.attributes + "/>"), args);
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(ran.node("f").get(name, "-"), value) << c.attributes << " " << c.args[0] << " " << name;
    }
    // Without a fill nothing is turned.
    auto stroke = run_command<TransformElements>(
        svg_document("<path id='s' d='M 0,0 h 10' style='fill:none;stroke:#000' korvanell:angle='7'/>"),
        {"--rotate=30", "--id=s"});
    EXPECT_EQ(stroke.node("s").get("korvanell:angle"), "7");
    auto bare =
        run_command<TransformElements>(svg_document("<path id='s' d='M 0,0 h 10' style='fill:none;stroke:#000'/>"),
                                       {"--rotate=30", "--id=s"});
    EXPECT_FALSE(bare.node("s").has("korvanell:angle"));
}

TEST(TransformElements, ShapesTurnAboutTheSelectionsCentreIntoTheirPathData) {
    // Two squares side by side under a translated group: the centre of both is (20, 5) in
    // the group, (120, 5) in the document.
    const std::string body =
        "<g id='g' transform='translate(100,0)'>"
        "<path id='a' d='M 0,0 h 10 v 10 h -10 Z' style='fill:#f00'/>"
        "<path id='b' d='M 30,0 h 10 v 10 h -10 Z' style='fill:#f00' transform='scale(1)'/></g>"
        "<rect id='r' x='0' y='0' width='4' height='2' style='fill:#00f'/>";
    auto ran = run_command<TransformElements>(svg_document(body), {"--rotate=90", "--id=a", "--id=b"});
    EXPECT_FALSE(ran.node("a").has("transform"));
    EXPECT_FALSE(ran.node("b").has("transform"));
    // (x, y) -> (20 - (y - 5), 5 + (x - 20)) in the group's coordinates.
    const auto turn = [](host::Point p) { return host::Point{25 - p.y, p.x - 15}; };
    expect_points_near(subpath_points(*ran.node("a").get("d"))[0], moved("M 0,0 h 10 v 10 h -10 Z", turn), "a");
    expect_points_near(subpath_points(*ran.node("b").get("d"))[0], moved("M 30,0 h 10 v 10 h -10 Z", turn), "b");

    // A selected group turns the shapes inside it, not the group; other shapes keep a transform.
    auto group = run_command<TransformElements>(svg_document(body), {"--flip-horizontally=true", "--id=g", "--id=r"});
    EXPECT_EQ(group.node("g").get("transform"), "translate(100,0)");
    EXPECT_TRUE(group.node("r").has("transform"));
    EXPECT_EQ(group.node("r").get("x"), "0");
    // Box of everything: x from 0 to 140, so the mirror is x -> 140 - x in the document and
    // x -> -60 - x in the group.
    expect_points_near(subpath_points(*group.node("a").get("d"))[0],
                       moved("M 0,0 h 10 v 10 h -10 Z",
                             [](host::Point p) {
                                 return host::Point{-60 - p.x, p.y};
                             }),
                       "a mirrored");
}

TEST(TransformElements, RotationThenFlipsInThatOrder) {
    const std::string body = "<path id='a' d='M 0,0 h 20 v 10 h -20 Z' style='fill:#f00'/>";
    auto both =
        run_command<TransformElements>(svg_document(body), {"--rotate=90", "--flip-horizontally=true", "--id=a"});
    auto apart = run_command<TransformElements>(svg_document(body), {"--rotate=90", "--id=a"});
    auto then = run_command<TransformElements>(apart.doc().to_string(), {"--flip-horizontally=true", "--id=a"});
    expect_points_near(subpath_points(*both.node("a").get("d"))[0], subpath_points(*then.node("a").get("d"))[0],
                       "rotate then flip");
    EXPECT_EQ(both.node("a").get("korvanell:angle"), "90.0");
}

TEST(TransformElements, NothingSelected) {
    auto ran =
        run_command<TransformElements>(svg_document("<path id='a' d='M 0,0 h 1' style='fill:#f00'/>"), {"--rotate=30"});
    EXPECT_EQ(ran.messages, "Please select one or more elements.\n");
    EXPECT_EQ(ran.node("a").get("d"), "M 0,0 h 1");
}

}  // namespace
}  // namespace korvanell
