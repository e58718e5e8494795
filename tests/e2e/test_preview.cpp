// The stitch-plan preview, its undo and the density map through the built program: the changed
// document on standard output, read back with the host's own document reader.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/style.h"
#include "tests/e2e/sandbox.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

// Runs the built program on small SVG documents and checks what it writes back, or the error it
// reports. Each test creates a PreviewSandbox, writes a design into it and passes the path to
// command() for the raw status and streams, or to changed() for a parsed document. Several tests
// write that document out again as the next input, so a second run or an undo has to cope with
// what the first one left behind. kHead leaves the svg tag open so that each design can add its
// own page size and viewBox.
const char* const kHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" "
    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" ";
const char* const kMetadata =
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>";

// Two colours in a visible layer, a layer hidden before the preview, a layer with a style of
// its own, and a plain top-level group.
std::string layers_design() {
    // Page and viewBox are both 300 by 200, so one user unit is one px and the preview's expected
    // shift of 300 is exactly the page width. The tests compare these ids and style strings
    // literally, so a change here has to be matched in them.
    return std::string(kHead) + "width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">" + kMetadata +
           "<g inkscape:groupmode=\"layer\" id=\"l1\" inkscape:label=\"Design\">"
           "<path id=\"p1\" d=\"M 10,10 L 110,10\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\"/>"
           "<path id=\"p2\" d=\"M 10,50 L 110,50\" style=\"fill:none;stroke:#0000ff;stroke-width:0.5\"/></g>"
           "<g inkscape:groupmode=\"layer\" id=\"hidden\" style=\"display:none\"/>"
           "<g inkscape:groupmode=\"layer\" id=\"styled\" style=\"fill:#123456\"/>"
           "<g id=\"plain\" style=\"opacity:0.7\"/></svg>";
}

// Manual stitches in millimetres: six on a hexagon of 0.2 mm (each within 0.5 mm of the other
// five, and the plan's opening jump on the first), three on a triangle of 0.3 mm sides, and one
// alone: seven red, three yellow and one green marker.
std::string manual_design() {
    // One user unit is a millimetre. Opposite hexagon points such as (10.2, 10) and (9.8, 10) are
    // 0.4 mm apart, which keeps all six within 0.5 mm of each other. The three clusters lie more
    // than 19 mm apart, so none adds to another's neighbour count. Ten points and the opening jump
    // give the eleven markers the density test expects.
    return std::string(kHead) + "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" + kMetadata +
           "<g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<path id=\"m\" korvanell:stroke_method=\"manual_stitch\" "
           "style=\"fill:none;stroke:#000000;stroke-width:0.1\" "
           "d=\"M 10.2,10 L 10.1,10.1732 L 9.9,10.1732 L 9.8,10 L 9.9,9.8268 L 10.1,9.8268 "
           "L 30,10 L 30.3,10 L 30.15,10.2598 L 60,40\"/></g></svg>";
}

// A sandbox with a temporary directory of its own, so that a test can check that the program
// leaves nothing behind in it.
struct PreviewSandbox : korvanell_e2e::Sandbox {
    // The initialiser reads root, which is ready by then because the base class is constructed
    // before the members.
    fs::path tmp = root / "tmp";
    PreviewSandbox() : korvanell_e2e::Sandbox("preview") { fs::create_directories(tmp); }

    // Both vectors are taken by value, so the additions made here never reach the caller's copies.
    ProcessResult command(const std::string& svg_path, std::vector<std::string> args,
                          std::vector<std::pair<std::string, std::string>> env = {}) const {
        // The document's path goes last, after the options.
        args.push_back(svg_path);
        env.emplace_back("TMPDIR", tmp.string());
        return run(KORVANELL_BINARY, args, env);
    }

    // Runs the command and gives the document it writes.
    std::unique_ptr<host::Document> changed(const std::string& svg_path, std::vector<std::string> args) const {
        // EXPECT_EQ is used because the ASSERT macros return without a value and would not compile
        // in a function that returns one. After a failed run the parse therefore still goes ahead
        // on whatever was printed. This helper takes no extra environment; tests that need some
        // call command() directly.
        const ProcessResult r = command(svg_path, std::move(args));
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        return host::Document::parse(r.stdout_bytes);
    }
};

// Tags are given with their prefix, as in "svg:g". Matches come back in the order in which the
// walk meets them.
std::vector<host::Node> elements_with_tag(const host::Node& node, const char* tag) {
    std::vector<host::Node> found;
    node.walk([&](host::Node n) {
        if (n.has_tag(tag)) found.push_back(n);
        // True is returned for a match as well, so the walk goes on past it; the tests that count
        // elements rely on getting them all.
        return true;
    });
    return found;
}

}  // namespace

TEST(PreviewE2E, InvalidRenderModesTouchNothing) {
    PreviewSandbox s;
    const std::string svg = s.write("d.svg", layers_design());
    // The message names only the part that was not understood: the whole word for foo, but just
    // abc once the realistic- prefix has been recognised.
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"foo", "Invalid render mode foo\n"}, {"realistic-abc", "Invalid raster mode abc\n"}};
    for (const auto& c : cases) {
        const ProcessResult r =
            s.command(svg, {"--extension=stitch_plan_preview", std::string("--render-mode=") + c.mode});
        EXPECT_EQ(r.status, 1);
        // Nothing may reach standard output on a failure, since whatever is printed there is taken
        // as the changed document.
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_EQ(r.stderr_bytes, c.message);
    }
}

TEST(PreviewE2E, DefaultPreviewIsTheTopLayerMovedBesideThePage) {
    PreviewSandbox s;
    const std::string svg = s.write("d.svg", layers_design());
    // The notebook option must be accepted without failing the run; none of the checks below
    // depends on its value.
    const auto doc = s.changed(svg, {"--extension=stitch_plan_preview", "--notebook=x"});
    const host::Node preview = doc->get_element_by_id("__korvanell_stitch_plan__");
    ASSERT_TRUE(preview);
    // SVG paints in document order, so the last child of the root is drawn on top of everything
    // else.
    EXPECT_EQ(preview, doc->root().last_child());
    EXPECT_EQ(preview.get("inkscape:groupmode", ""), "layer");
    EXPECT_EQ(preview.get("transform", ""), "translate(300, 0)");
    EXPECT_EQ(preview.get("korvanell:layer_visibility", ""), "unchanged");
    // The layer that was already hidden before the run is recorded by its id, apart from the
    // layers the preview itself may hide.
    EXPECT_EQ(preview.get("korvanell:invisible_layers", ""), "hidden");
    EXPECT_FALSE(preview.has("sodipodi:insensitive"));
    // The design has one red and one blue path, so two colour blocks are expected, next to a
    // single ignore command.
    int blocks = 0;
    int ignore_commands = 0;
    for (const host::Node& child : preview.children()) {
        if (child.get("id", "").starts_with("__color_block_")) ++blocks;
        if (child.get("xlink:href", "") == "#korvanell_ignore_layer") ++ignore_commands;
    }
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(ignore_commands, 1);
    // The layers are as they were.
    EXPECT_EQ(doc->get_element_by_id("hidden").get("style", ""), "display:none");
    EXPECT_EQ(doc->get_element_by_id("styled").get("style", ""), "fill:#123456");

    // Short forms, a lock, needle points, no move and no ignore command; run on the output,
    // it replaces the first preview.
    const std::string again = s.write("again.svg", doc->to_string());
    // The short options also cover the ways to attach a value: as the next argument (-s false),
    // after an equals sign (-i=true) and joined to the letter (-ntrue).
    const auto second = s.changed(again, {"--extension=stitch_plan_preview", "-s", "false", "-i=true", "-ntrue", "-l",
                                          "false", "-m", "realistic-vector"});
    const host::Node preview2 = second->get_element_by_id("__korvanell_stitch_plan__");
    ASSERT_TRUE(preview2);
    // A preview that is kept gets an id starting with korvanell_stitch_plan_, as the
    // overwrite=false case in the next test shows, so no group may carry one here.
    for (const host::Node& g : elements_with_tag(second->root(), "svg:g"))
        EXPECT_FALSE(g.get("id", "").starts_with("korvanell_stitch_plan_")) << "the first preview is replaced";
    EXPECT_FALSE(preview2.has("transform"));
    EXPECT_EQ(preview2.get("sodipodi:insensitive", ""), "true");
    for (const host::Node& child : preview2.children())
        EXPECT_NE(child.get("xlink:href", ""), "#korvanell_ignore_layer");
    const auto paths = elements_with_tag(preview2, "svg:path");
    // Without this check the loop below would pass on a preview that has no paths at all.
    ASSERT_FALSE(paths.empty());
    for (const host::Node& path : paths) {
        const host::Style style = host::node_style(path);
        EXPECT_EQ(style.get("marker-start", ""), "url(#korvanell-needle-point-marker)");
        EXPECT_EQ(style.get("marker-mid", ""), "url(#korvanell-needle-point-marker)");
        EXPECT_EQ(style.get("marker-end", ""), "url(#korvanell-needle-point-marker)");
    }
    // The paths only refer to the marker by url(), so its definition has to be in the document too
    // or no needle points would be drawn.
    EXPECT_TRUE(second->get_element_by_id("korvanell-needle-point-marker"));
}

TEST(PreviewE2E, HiddenPreviewAndItsUndo) {
    PreviewSandbox s;
    const std::string svg = s.write("d.svg", layers_design());
    const auto doc = s.changed(svg, {"--extension=stitch_plan_preview", "--layer-visibility=hidden"});
    EXPECT_EQ(doc->get_element_by_id("l1").get("style", ""), "display:none");
    // Hiding adds display to the layer's own style and keeps the fill that was there.
    EXPECT_EQ(doc->get_element_by_id("styled").get("style", ""), "fill:#123456;display:none");
    EXPECT_EQ(doc->get_element_by_id("__korvanell_stitch_plan__").get("style", ""), "display:inline");
    // This group has no layer groupmode, so neither the preview nor the undo may touch its style.
    EXPECT_EQ(doc->get_element_by_id("plain").get("style", ""), "opacity:0.7");

    const std::string previewed = s.write("previewed.svg", doc->to_string());
    const auto undone = s.changed(previewed, {"--extension=stitch_plan_preview_undo"});
    EXPECT_FALSE(undone->get_element_by_id("__korvanell_stitch_plan__"));
    // A layer hidden before the preview must stay hidden; the undo brings back only what the
    // preview hid.
    EXPECT_EQ(undone->get_element_by_id("hidden").get("style", ""), "display:none");
    // The undo sets explicit values and does not restore the original text: l1 had no style at all
    // before the preview and ends up with one.
    EXPECT_EQ(undone->get_element_by_id("l1").get("style", ""), "display:inline;opacity:1");
    EXPECT_EQ(undone->get_element_by_id("styled").get("style", ""), "fill:#123456;display:inline;opacity:1");
    EXPECT_EQ(undone->get_element_by_id("plain").get("style", ""), "opacity:0.7");

    // Dimmed layers come back at full opacity.
    const auto dimmed = s.changed(svg, {"--extension=stitch_plan_preview", "-v", "lower_opacity", "--overwrite=false"});
    EXPECT_EQ(dimmed->get_element_by_id("l1").get("style", ""), "opacity:0.4");
    EXPECT_EQ(dimmed->get_element_by_id("hidden").get("style", ""), "display:none");
    const std::string dimmed_path = s.write("dimmed.svg", dimmed->to_string());
    // This run uses the default visibility on a document whose layers are still dimmed by the
    // first preview.
    const auto kept = s.changed(dimmed_path, {"--extension=stitch_plan_preview", "--overwrite=false"});
    // The first preview stays under an id of its own; the undo removes only the second.
    int older = 0;
    // The prefix has no leading underscores, so the current preview, __korvanell_stitch_plan__, is
    // not counted.
    for (const host::Node& g : elements_with_tag(kept->root(), "svg:g"))
        if (g.get("id", "").starts_with("korvanell_stitch_plan_")) ++older;
    EXPECT_EQ(older, 1);
    // The order differs from the undo above because opacity was already in the style from the
    // dimming: it is changed in place and display is added after it.
    EXPECT_EQ(kept->get_element_by_id("l1").get("style", ""), "opacity:1;display:inline");
}

TEST(PreviewE2E, RasterPreviewThroughTheEditor) {
    // This test needs the real editor to draw the picture, so it is skipped where none is found.
    if (korvanell_e2e::find_editor().empty()) GTEST_SKIP() << "Inkscape is not installed";
    PreviewSandbox s;
    const std::string svg = s.write("d.svg", layers_design());
    const auto doc = s.changed(svg, {"--extension=stitch_plan_preview", "--render-mode=realistic-96"});
    // Any temporary files made for the rendering must be gone once the run ends.
    EXPECT_TRUE(fs::is_empty(s.tmp));
    const host::Node image = doc->get_element_by_id("__korvanell_stitch_plan__");
    ASSERT_TRUE(image);
    ASSERT_TRUE(image.has_tag("svg:image"));
    EXPECT_EQ(image.get("inkscape:label", ""), "Stitch Plan");
    EXPECT_EQ(image.get("korvanell:ignore_object", ""), "true");
    EXPECT_EQ(image.get("transform", ""), "translate(300, 0)");
    const std::string href = image.get("xlink:href", "");
    const std::string prefix = "data:image/png;base64,";
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for the prefix.
    ASSERT_EQ(href.rfind(prefix, 0), 0u);
    // The size is the image's at 96 dpi: one pixel per px of this page.
    std::string bytes;
    {
        // Decodes base64 by hand. Each character adds six bits to value, and as soon as eight or
        // more are waiting the top eight become a byte. For example i (34) and V (21) give 34 * 64
        // + 21 = 2197 with 12 bits waiting; shifting right by 4 gives 137, or 0x89, the first byte
        // of a PNG, and 4 bits stay for the next one. Older bits are never cleared: they shift out
        // of the unsigned value or are masked off by 0xff.
        const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        unsigned value = 0;
        int bits = 0;
        // The loop ends at the first equals sign, which is padding and carries no data.
        for (std::size_t i = prefix.size(); i < href.size() && href[i] != '='; ++i) {
            value = (value << 6) | static_cast<unsigned>(table.find(href[i]));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>((value >> bits) & 0xff);
            }
        }
    }
    // The image is written with 16-bit channels; its size is in the header chunk that follows
    // the signature.
    ASSERT_GT(bytes.size(), 24u);
    // The explicit length of 16 is needed because the literal contains zero bytes, where a plain C
    // string would end.
    ASSERT_EQ(bytes.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // PNG stores its numbers with the highest byte first, so bytes 00 00 01 2c read as 300. Going
    // through unsigned char keeps bytes above 0x7f from turning negative, and widening before the
    // shift leaves room for the top byte.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    // The pixel count is whole while the width in the document may have a fraction, hence the
    // tolerance of 1.
    EXPECT_NEAR(be32(16), std::stod(image.get("width", "")), 1);
    EXPECT_NEAR(be32(20), std::stod(image.get("height", "")), 1);
    // The paths start at x = 10. The move beside the page is in the transform, so x itself still
    // refers to the design's own place.
    EXPECT_NEAR(std::stod(image.get("x", "")), 10, 3);

    const std::string previewed = s.write("previewed.svg", doc->to_string());
    const auto undone = s.changed(previewed, {"--extension=stitch_plan_preview_undo"});
    EXPECT_FALSE(undone->get_element_by_id("__korvanell_stitch_plan__"));
    // The undo has to remove a raster preview just as it removes a group, leaving no image
    // anywhere in the document.
    EXPECT_TRUE(elements_with_tag(undone->root(), "svg:image").empty());
}

// The editor gives the preview's box on the page; the picture stands at the root, in its user
// units: back by the viewBox's origin and by the centring of a viewBox of another shape.
TEST(PreviewE2E, RasterPreviewStandsWhereTheEditorMeasuredIt) {
    PreviewSandbox s;
    // The box (10, 20, 30, 40) on the page, and a picture of a few bytes.
    const std::string editor =
        s.write("fake-inkscape.sh",
                "#!/bin/sh\n"
                "png=$(printf '%s' \"$*\" | sed -n 's/.*export-filename: \\([^;]*\\);.*/\\1/p')\n"
                "printf 'png' > \"$png\"\n"
                "printf '10\\n20\\n30\\n40\\n'\n");
    // The script plays the editor, so this test runs without Inkscape. It picks the
    // export-filename path out of its arguments, writes a few bytes there and prints x, y, width
    // and height on separate lines. It must be executable to be started as a command.
    fs::permissions(editor, fs::perms::owner_all);
    // In the first case 600 px show 300 units, so the measured box is simply halved. In the
    // second, width would allow 700 / 300 px per unit but height only 400 / 200, so the smaller
    // scale of 2 applies. The drawing is then 600 px wide on a 700 px page, with 50 px free on
    // each side: x is -40 + (10 - 50) / 2 = -60 and y is 30 + 20 / 2 = 40.
    const struct {
        const char* page;
        double x, y, width, height;
    } cases[] = {
        // Two px per unit.
        {"width=\"600\" height=\"400\" viewBox=\"0 0 300 200\"", 5, 10, 15, 20},
        // Two px per unit, the viewBox from (-40, 30), centred on a page 100 px wider than it.
        {"width=\"700\" height=\"400\" viewBox=\"-40 30 300 200\"", -40 + (10 - 50) / 2.0, 30 + 20 / 2.0, 15, 20},
    };
    for (const auto& c : cases) {
        const std::string svg = s.write("d.svg", std::string(kHead) + c.page + ">" + kMetadata +
                                                     "<g inkscape:groupmode=\"layer\" id=\"l1\"><path id=\"p1\" "
                                                     "d=\"M 10,10 L 110,10\" style=\"fill:none;stroke:#ff0000\"/>"
                                                     "</g></svg>");
        const ProcessResult r =
            s.command(svg, {"--extension=stitch_plan_preview", "--render-mode=realistic-96", "--move-to-side=false"},
                      {{"INKSCAPE_COMMAND", editor}});
        // A failed run has no document worth parsing, so the test stops here with the program's
        // own message.
        ASSERT_EQ(r.status, 0) << r.stderr_bytes;
        const auto doc = host::Document::parse(r.stdout_bytes);
        const host::Node image = doc->get_element_by_id("__korvanell_stitch_plan__");
        ASSERT_TRUE(image && image.has_tag("svg:image")) << c.page;
        EXPECT_NEAR(std::stod(image.get("x", "")), c.x, 1e-9) << c.page;
        EXPECT_NEAR(std::stod(image.get("y", "")), c.y, 1e-9) << c.page;
        EXPECT_NEAR(std::stod(image.get("width", "")), c.width, 1e-9) << c.page;
        EXPECT_NEAR(std::stod(image.get("height", "")), c.height, 1e-9) << c.page;
    }
}

TEST(PreviewE2E, EditorFailuresEndTheRunWithAReport) {
    PreviewSandbox s;
    const std::string svg = s.write("d.svg", layers_design());
    // Two ways to fail: the editor exits with an error, or it exits normally but prints three
    // numbers where a box needs four.
    const struct { const char* body; } cases[] = {{"exit 1"}, {"printf '1\\n2\\n3\\n'"}};
    for (const auto& c : cases) {
        const std::string editor = s.write("fake-inkscape.sh", std::string("#!/bin/sh\n") + c.body + "\n");
        fs::permissions(editor, fs::perms::owner_all);
        const ProcessResult r = s.command(svg, {"--extension=stitch_plan_preview", "--render-mode=realistic-300"},
                                          {{"INKSCAPE_COMMAND", editor}});
        EXPECT_EQ(r.status, 1) << c.body;
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_NE(r.stderr_bytes.find("Korvanell experienced an unexpected error."), std::string::npos)
            << r.stderr_bytes;
        // The temporary directory has to be cleared on the failure path as well.
        EXPECT_TRUE(fs::is_empty(s.tmp)) << c.body;
    }
}

TEST(DensityMapE2E, OneMarkerPerStitchColouredByItsNeighbours) {
    PreviewSandbox s;
    const std::string svg = s.write("m.svg", manual_design());
    // The stitches before any markers exist, kept for the comparison near the end.
    const ProcessResult before = s.command(svg, {"--extension=output", "--format=csv"});
    ASSERT_EQ(before.status, 0) << before.stderr_bytes;

    const auto doc = s.changed(svg, {"--extension=density_map"});
    // A missing group gives 99, a count that no check here expects, so it cannot be mistaken for a
    // group without markers.
    const auto circles = [](const host::Document& d, const char* group) {
        const host::Node g = d.get_element_by_id(group);
        return g ? elements_with_tag(g, "svg:circle").size() : std::size_t(99);
    };
    EXPECT_EQ(circles(*doc, "__red_density_layer__"), 7u);
    EXPECT_EQ(circles(*doc, "__yellow_density_layer__"), 3u);
    EXPECT_EQ(circles(*doc, "__green_density_layer__"), 1u);
    const host::Node layer = doc->get_element_by_id("__korvanell_density_plan__");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer, doc->root().last_child());
    EXPECT_EQ(layer.first_child().get("xlink:href", ""), "#korvanell_ignore_layer");

    // Run again on its own output with every stitch red: one set of markers.
    const std::string mapped = s.write("mapped.svg", doc->to_string());
    // With a limit of 1 even the lone stitch at (60, 40) turns red, although no other stitch is
    // near it.
    const auto again = s.changed(mapped, {"--extension=density_map", "-l", "1"});
    EXPECT_EQ(circles(*again, "__red_density_layer__"), 11u);
    // A sum of 0 also shows that both groups are still there, since a missing one would add 99.
    EXPECT_EQ(circles(*again, "__yellow_density_layer__") + circles(*again, "__green_density_layer__"), 0u);
    // Counted over the whole document: markers left over from the first run would make it 22.
    EXPECT_EQ(elements_with_tag(again->root(), "svg:circle").size(), 11u);

    // The markers are never stitched.
    const std::string twice = s.write("twice.svg", again->to_string());
    const ProcessResult after = s.command(twice, {"--extension=output", "--format=csv"});
    ASSERT_EQ(after.status, 0) << after.stderr_bytes;
    EXPECT_EQ(after.stdout_bytes, before.stdout_bytes);

    // Visibility 1 leaves only the density layer shown, 2 dims the others.
    const auto hidden = s.changed(twice, {"--extension=density_map", "--layer-visibility=1"});
    EXPECT_EQ(hidden->get_element_by_id("l1").get("style", ""), "display:none");
    EXPECT_EQ(hidden->get_element_by_id("__korvanell_density_plan__").get("style", ""), "display:inline");
    const auto dimmed = s.changed(twice, {"-v", "2", "--extension=density_map"});
    EXPECT_EQ(dimmed->get_element_by_id("l1").get("style", ""), "opacity:0.4");
    EXPECT_EQ(dimmed->get_element_by_id("__korvanell_density_plan__").get("style", ""), "display:inline");
}

TEST(DensityMapE2E, BadOptionsAndNothingToMap) {
    PreviewSandbox s;
    const std::string svg = s.write("m.svg", manual_design());
    const ProcessResult bad = s.command(svg, {"--extension=density_map", "--num-neighbors-red=x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.stdout_bytes, "");
    // The message quotes the argument as it was typed and states the range that is accepted.
    EXPECT_EQ(bad.stderr_bytes, "Invalid option --num-neighbors-red=x: expected a whole number from 1 to 1000\n");

    const std::string empty = s.write("e.svg", std::string(kHead) + ">" + kMetadata + "</svg>");
    for (const char* command : {"density_map", "stitch_plan_preview"}) {
        const ProcessResult r = s.command(empty, {std::string("--extension=") + command});
        // Having nothing to stitch is reported on standard error but does not count as a failure.
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.stderr_bytes,
                  "There are no objects in the entire document that Korvanell knows how to work with.\n\n"
                  "Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n\n")
            << command;
    }
    const auto doc = s.changed(empty, {"--extension=density_map"});
    const host::Node layer = doc->get_element_by_id("__korvanell_density_plan__");
    ASSERT_TRUE(layer);
    // The layer is added even when there is nothing to map, but with a single child, so the three
    // marker groups cannot all be in it.
    EXPECT_EQ(layer.children().size(), 1u);
}
