// Auto-satin and redwork on small designs, run as the editor runs them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "tests/e2e/command_run.h"
#include "tests/e2e/designs.h"

namespace {

using korvanell::ProcessResult;
using korvanell_e2e::svg_design;

// Runs the auto_satin and redwork commands on a few paths and checks the document or the message
// that comes back. The fixture turns a command name, a document and a selection into a command
// line, and the tests parse the output again to look for the new groups and paths. The satin tests
// share this design: two columns, each a pair of lines at y = 45 and y = 55, that meet at x = 50.
// The redwork tests bring their own designs.
const char* const SATINS =
    "<g id='g'>"
    "<path id='s1' d='M 10,45 L 50,45 M 10,55 L 50,55' style='fill:none;stroke:#0000ff' "
    "korvanell:satin_column='True'/>"
    "<path id='s2' d='M 50,45 L 90,45 M 50,55 L 90,55' style='fill:none;stroke:#0000ff' "
    "korvanell:satin_column='True'/></g>";

// Serves both commands under one tag; the sandbox adds the test's name to its folder, so the tests
// do not share files.
struct RoutingToolsE2E : korvanell_e2e::SandboxTest {
    RoutingToolsE2E() : SandboxTest("auto_satin") {}

    ProcessResult run(const std::string& command, const std::string& svg, std::vector<std::string> args) {
        args.insert(args.begin(), "--extension=" + command);
        return run_file(svg, std::move(args));
    }
};

TEST_F(RoutingToolsE2E, AutoSatinReplacesTheSatinsWithTheirRoute) {
    const ProcessResult r = run("auto_satin", svg_design(SATINS), {"--id=s1", "--id=s2", "--trim=true"});
    // Stops here on failure, since the output is parsed as a document next.
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    const auto out = host::Document::parse(r.stdout_bytes);
    EXPECT_FALSE(out->get_element_by_id("s1"));
    // The query asks for the route group as a direct child of `g`, the group that held the satins.
    const auto group = out->xpath("//svg:g[@id='g']/svg:g[@inkscape:label='Auto-Route']");
    ASSERT_EQ(group.size(), 1u);
    // Counted over the whole document: two columns in, two columns out, with no leftover original
    // beside them.
    EXPECT_EQ(out->xpath("//svg:path[@korvanell:satin_column='True']").size(), 2u);
    EXPECT_EQ(out->xpath("//svg:use[@xlink:href='#korvanell_trim']").size(), 1u);
}

// Gives each column a start command of its own. For "1" the loop writes the symbol use `u1` and a
// connector `c1` from it to `s1`, and likewise for "2". The connectors make these two commands on
// two columns, although both symbols sit at (5, 50).
TEST_F(RoutingToolsE2E, AutoSatinStopsOnTwoStartCommands) {
    std::string body = SATINS;
    for (const char* n : {"1", "2"}) {
        const std::string target = std::string("s") + n;
        body += std::string("<g id='command_group") + n + "'><use id='u" + n +
                "' xlink:href='#korvanell_autoroute_start' x='5' y='50'/><path id='c" + n +
                "' d='M 5,50 L 10,50' inkscape:connection-start='#u" + n + "' inkscape:connection-end='#" + target +
                "'/></g>";
    }
    // One symbol definition serves both uses, so it is added after the loop.
    body += "<defs><symbol id='korvanell_autoroute_start'/></defs>";
    const ProcessResult r = run("auto_satin", svg_design(body), {"--id=s1", "--id=s2"});
    EXPECT_EQ(r.status, 0);
    // The refusal ends with status 0 but writes no document, not even the unchanged one.
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_NE(r.stderr_bytes.find(
                  "Please ensure that at most one start and end command is attached to the selected satin columns."),
              std::string::npos)
        << r.stderr_bytes;
}

TEST_F(RoutingToolsE2E, RedworkSewsAStrokeTwiceInANewGroup) {
    const ProcessResult r = run("redwork",
                                svg_design("<g id='g'><path id='a' d='M 10,10 L 60,10' "
                                           "style='fill:none;stroke:#ff0000;stroke-width:1'/></g>"),
                                {"--id=a"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    const auto out = host::Document::parse(r.stdout_bytes);
    EXPECT_FALSE(out->get_element_by_id("a"));
    // Only the start of the label is fixed here; what follows the dash is left open.
    const auto groups = out->xpath("//svg:g[starts-with(@inkscape:label, 'Redwork Group - ')]");
    ASSERT_EQ(groups.size(), 1u);
    const auto paths = groups[0].children();
    ASSERT_EQ(paths.size(), 2u);
    // The order of the children matters: the underpath comes first and the top path, which covers
    // it, second.
    EXPECT_EQ(paths[0].get("korvanell:path_type", ""), "redwork-underpath");
    EXPECT_EQ(paths[1].get("korvanell:path_type", ""), "redwork-top");
}

TEST_F(RoutingToolsE2E, RedworkOnFillsOnlyChangesNothing) {
    const std::string svg = svg_design("<path id='f' d='M 10,10 L 60,10 L 60,60 Z' style='fill:#ff0000'/>");
    const ProcessResult r = run("redwork", svg, {"--id=f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.stderr_bytes.find("Please select one or more strokes."), std::string::npos) << r.stderr_bytes;
    const auto out = host::Document::parse(r.stdout_bytes);
    // The input is parsed and written out too, so differences that come only from serialising do
    // not count as changes.
    EXPECT_EQ(out->to_string(), host::Document::parse(svg)->to_string());
}

}  // namespace
