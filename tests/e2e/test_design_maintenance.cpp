// The marker, selection, transform and parameter maintenance commands run as Inkscape runs
// them: the changed document on standard output, messages on standard error, status 0.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/path.h"
#include "tests/e2e/command_run.h"

namespace {

namespace fs = std::filesystem;

struct DesignMaintenance : korvanell_e2e::CommandTest {
    DesignMaintenance() : CommandTest("design_maintenance") {}

    // Runs the program with `args` on the `page_document` holding `body`.
    korvanell_e2e::CommandResult run(const std::string& body, std::vector<std::string> args, const Env& env = {}) {
        return run_document(page_document(body), std::move(args), env);
    }

    // Unlike `document`, a 200 x 200 page whose metadata sets the collapse, stitch and satin
    // lengths, so that the commands find nothing to fill in.
    static std::string page_document(const std::string& body) {
        // The body is placed inside the group with id "layer", which the reorder test looks up to
        // read the order of its children.
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
               "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace' "
               "width='200' height='200' viewBox='0 0 200 200'><metadata>"
               "<korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
               "<korvanell:collapse_len_mm>3</korvanell:collapse_len_mm>"
               "<korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>"
               "<korvanell:min_satin_stroke_width_mm>1</korvanell:min_satin_stroke_width_mm>"
               "</metadata><g id='layer' inkscape:groupmode='layer'>" +
               body + "</g></svg>";
    }

    // Written back the way the program writes a document it did not change.
    static std::string unchanged(const std::string& body) {
        // Parsing and serialising the input gives it the writer's own formatting, so a test can
        // compare it with the program's output as whole strings.
        return host::Document::parse(page_document(body))->to_string();
    }
};

TEST_F(DesignMaintenance, AnchorLineMarksOnlyThePathOfTheGroup) {
    // Selecting the group g reaches the path inside it. The clone c points to q outside the group,
    // so it shows whether clones get a style of their own.
    const auto r =
        run("<g id='g'><path id='p' d='M 0,0 h 10' style='stroke:#000;fill:none'/>"
            "<use id='c' xlink:href='#q'/></g><path id='q' d='M 0,50 h 10' style='stroke:#000'/>",
            {"--extension=selection_to_anchor_line", "--id=g"});
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_TRUE(r.doc);
    // Searched for as a substring because the style still holds other declarations besides the
    // marker.
    EXPECT_NE(r.node("p").get("style", "").find("marker-start:url(#korvanell-anchor-line-marker)"), std::string::npos);
    EXPECT_FALSE(r.node("c").has("style"));
    EXPECT_EQ(r.doc->xpath("//svg:defs//*[@id='korvanell-anchor-line-marker']").size(), 1u);
}

TEST_F(DesignMaintenance, SelectElementsRunsTheScriptAndReturnsTheDocumentUnchanged) {
    const fs::path record = sandbox->root / "record";
    const fs::path fake = sandbox->root / "fake-interpreter";
    std::ofstream(fake) << "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                           "printf '%s\\n' \"${LD_LIBRARY_PATH-unset}\"; } >> '"
                        << record.string() << "'\necho noise\n";
    fs::permissions(fake, fs::perms::owner_all);
    // The id with a space and a semicolon checks that the ids arrive as one argument that no shell
    // has split. The filled path must not be picked.
    const std::string body =
        "<path id='run 1;x' d='M 0,0 h 20' style='stroke:#000;fill:none'/>"
        "<path id='run2' d='M 0,10 h 20' style='stroke:#000;fill:none'/>"
        "<path id='fill' d='M 0,30 h 20 v 20 Z' style='fill:#f00'/>";
    // The child should see the value of LD_LIBRARY_PATH_ORIG, not the /bundled one the program
    // itself runs with.
    const auto r =
        run(body,
            {"--extension=select_elements", "--select-running-stitch=true", "--interpreter-path=" + fake.string()},
            {{"LD_LIBRARY_PATH", "/bundled"}, {"LD_LIBRARY_PATH_ORIG", "/original"}});
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.output, unchanged(body));

    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Four lines are the directory, the script name, the joined ids and the library path.
    ASSERT_EQ(lines.size(), 4u) << "one run with two arguments";
    // The script reports its directory with pwd -P, which resolves symbolic links, so the expected
    // path has to be made canonical as well.
    EXPECT_EQ(fs::path(lines[0]), fs::canonical(fs::path(KORVANELL_TEST_DATA) / ".." / "resources" / "dbus"));
    EXPECT_EQ(lines[1], "select_elements.py");
    // The order of the ids is left open; either one passes.
    EXPECT_TRUE(lines[2] == "run 1;x,run2" || lines[2] == "run2,run 1;x") << lines[2];
    EXPECT_EQ(lines[3], "/original");

    // The first run's record is removed so that a record found afterwards could only come from the
    // second run.
    fs::remove(record);
    const auto missing =
        run(body, {"--extension=select_elements", "--select-running-stitch=true", "--interpreter-path=/nonexistent"});
    // An interpreter that cannot be found is reported in the messages, but the command still ends
    // with status 0.
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.messages.find("python path"), std::string::npos) << missing.messages;
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(DesignMaintenance, TransformTurnsShapesAndTheirFillAngles) {
    const auto r =
        run("<path id='fill' d='M 0,0 h 40 v 20 h -40 Z' style='fill:#f00'/>"
            "<path id='tartan' d='M 0,0 h 40 v 20 h -40 Z' style='fill:#f00' "
            "korvanell:fill_method='tartan_fill' korvanell:tartan='{\"rotate\": 0}'/>"
            "<path id='line' d='M 0,0 h 40' style='fill:none;stroke:#000'/>",
            {"--extension=transform_elements", "--rotate=30", "--id=fill", "--id=tartan", "--id=line"});
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_TRUE(r.doc);
    // The two angles have opposite signs: rotating by 30 stores -30.0 in the fill's angle
    // attribute, while the tartan's rotate goes from 0 to 30.0 inside its JSON and no angle
    // attribute is added. The line has no fill and gets no angle.
    EXPECT_EQ(r.node("fill").get("korvanell:angle"), "-30.0");
    // The rotation is worked into the path data itself, so d changes and no transform is left
    // behind.
    EXPECT_FALSE(r.node("fill").has("transform"));
    EXPECT_NE(r.node("fill").get("d"), "M 0,0 h 40 v 20 h -40 Z");
    EXPECT_EQ(r.node("tartan").get("korvanell:tartan"), "{\"rotate\": 30.0}");
    EXPECT_FALSE(r.node("tartan").has("korvanell:angle"));
    EXPECT_FALSE(r.node("line").has("korvanell:angle"));
    // The centre of the selection (20, 10) stays where it was.
    const auto points = host::Path(*r.node("fill").get("d")).end_points();
    // The mean of the four corners is the rectangle's centre: (0+40+40+0)/4 = 20 and (0+0+20+20)/4
    // = 10. A rotation about that centre moves the corners but keeps their mean.
    double x = 0, y = 0;
    for (std::size_t i = 0; i < 4; ++i) x += points[i].x, y += points[i].y;
    EXPECT_NEAR(x / 4, 20, 1e-9);
    EXPECT_NEAR(y / 4, 10, 1e-9);
}

TEST_F(DesignMaintenance, ReorderAndUnlinkClone) {
    // The ids are passed as A, B, C while the document has C, x, A, B. The order of the arguments
    // decides the result, and the unselected x ends up in front.
    const auto reordered = run("<path id='C'/><path id='x'/><path id='A'/><path id='B'/>",
                               {"--extension=reorder", "--id=A", "--id=B", "--id=C"});
    ASSERT_EQ(reordered.status, 0) << reordered.messages;
    std::string order;
    for (const auto& child : reordered.node("layer").children()) order += child.get("id", "?");
    EXPECT_EQ(order, "xABC");

    // The source carries a trim command, joined to it by a connector. Unlinking must turn the
    // clone into a path under the same id and give it a command of its own.
    const auto unlinked =
        run("<defs><symbol id='korvanell_trim'><path d='M 0,0 h 1'/></symbol></defs>"
            "<path id='src' d='M 0,0 h 30 v 30 h -30 Z' style='fill:#f00'/>"
            "<g id='command_group1'><path id='command_connector1' d='M 0,0 L 5,5' "
            "inkscape:connection-start='#command_use1' inkscape:connection-end='#src'/>"
            "<use id='command_use1' xlink:href='#korvanell_trim'/></g>"
            "<use id='clone' xlink:href='#src' transform='translate(50,0)'/>",
            {"--extension=unlink_clone", "--id=clone"});
    ASSERT_EQ(unlinked.status, 0) << unlinked.messages;
    ASSERT_TRUE(unlinked.doc);
    ASSERT_TRUE(unlinked.node("clone"));
    EXPECT_TRUE(unlinked.node("clone").has_tag("svg:path"));
    const auto connectors = unlinked.doc->xpath("//svg:path[@inkscape:connection-end='#clone']");
    ASSERT_EQ(connectors.size(), 1u);
    // The use element is the last child of the connector's group, and it must refer to the same
    // trim symbol as the source's command.
    const auto uses = connectors[0].parent().children();
    EXPECT_EQ(uses.back().get("xlink:href"), "#korvanell_trim");
}

TEST_F(DesignMaintenance, ParameterMaintenance) {
    const std::string params =
        "<path id='a' d='M 0,0 h 30 v 30 Z' style='fill:#f00' korvanell:angle='12' "
        "korvanell:row_spacing_mm='0.3'/><path id='b' d='M 0,0 h 30 v 30 Z' "
        "style='fill:#00f' korvanell:fill_method='meander_fill'/>";
    // The first id is the source and b the target. The parameters are replaced, not merged: b
    // takes angle and row spacing from a and loses its fill_method, which a does not have.
    const auto duplicated = run(params, {"--extension=duplicate_params", "--id=a", "--id=b"});
    ASSERT_EQ(duplicated.status, 0) << duplicated.messages;
    EXPECT_EQ(duplicated.node("b").get("korvanell:angle"), "12");
    EXPECT_EQ(duplicated.node("b").get("korvanell:row_spacing_mm"), "0.3");
    EXPECT_FALSE(duplicated.node("b").has("korvanell:fill_method"));

    const auto removed = run(params, {"--extension=remove_embroidery_settings", "--del_print=true"});
    ASSERT_EQ(removed.status, 0) << removed.messages;
    // Of the four metadata entries on the page only the version survives, while the angle on the
    // element stays, since only --del_print was given.
    const auto entries = removed.doc->xpath("//svg:metadata/*");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].local_name(), "korvanell_svg_version");
    EXPECT_EQ(removed.node("a").get("korvanell:angle"), "12");

    // Neither command should alter anything: the page is already at version 4, and a dry run
    // leaves the empty group in place. The vector type is spelled out because a range-for cannot
    // deduce it from nested braces.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--extension=update_svg", "--update-from=4"},
                                                 std::vector<std::string>{"--extension=cleanup", "--dry_run=true"}}) {
        const auto r = run(params + "<g id='empty'/>", args);
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.output, unchanged(params + "<g id='empty'/>")) << args[0];
    }
}

}  // namespace
