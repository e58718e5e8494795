// Opening and saving embroidery files through the built program, as Inkscape runs it.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "tests/tormelay/formats/png_decode.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;

namespace {

using korvanell_e2e::csv_pattern;
using korvanell_e2e::TWO_THREADS_CSV;

struct InputOutputSandbox : korvanell_e2e::Sandbox {
    InputOutputSandbox() : korvanell_e2e::Sandbox("io") {}
};

const char* const kColorListMessage =
    "Korvanell cannot import color formats directly. But you can open the embroidery file and apply the color with "
    "Extensions > Korvanell > Thread Color Management > Apply Threadlist...\n";

}  // namespace

TEST(InputE2E, PrintsTheDocumentOfAnEmbroideryFile) {
    InputOutputSandbox s;
    const std::string path = s.write("rose & \"co\".csv", TWO_THREADS_CSV);
    const auto r = s.run({"--extension=input", path});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    const std::string& out = r.stdout_bytes;
    EXPECT_EQ(out.rfind("<svg", 0), 0u) << out.substr(0, 80);
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out.substr(out.size() - 7), "</svg>\n");
    EXPECT_NE(out.substr(0, out.size() - 1).back(), '\n');
    // The page is twice the extents (300 and 50 tenths of a millimetre) and the layer is named
    // after the file, escaped once.
    EXPECT_NE(out.find("viewBox=\"0 0 226.7716535433071 37.795275590551185\""), std::string::npos) << out;
    EXPECT_NE(out.find("inkscape:label=\"rose &amp; &quot;co&quot;.csv\""), std::string::npos) << out;
    EXPECT_EQ(out.find("__korvanell_stitch_plan__"), std::string::npos);
    // The document is stamped with the current version and the three default settings only.
    EXPECT_NE(out.find("<metadata><korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>"
                       "<korvanell:collapse_len_mm>3</korvanell:collapse_len_mm>"
                       "<korvanell:min_satin_stroke_width_mm>1</korvanell:min_satin_stroke_width_mm>"
                       "<korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"),
              std::string::npos)
        << out;
    // Both colours are drawn; the jump is a plain connection inside the first block's path.
    EXPECT_NE(out.find("stroke: #FF0000"), std::string::npos);
    EXPECT_NE(out.find("stroke: #0000FF"), std::string::npos);
    // The trim is a command symbol connected to the run before it.
    EXPECT_NE(out.find("xlink:href=\"#korvanell_trim\""), std::string::npos) << out;
}

TEST(InputE2E, RefusalsAndFailures) {
    InputOutputSandbox s;
    const std::string colours = "2\r\n0,255,0,0\r\n1,0,0,255\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        int status;
        std::string message;  // empty: any non-empty message
    } cases[] = {
        {"threads.col", colours, 0, kColorListMessage},
        {"threads.inf", "", 0, kColorListMessage},
        {"threads.edr", "", 0, kColorListMessage},
        {"threadscol", colours, 0, kColorListMessage},
        // Upper case reaches the reader: a colour list holds no stitches.
        {"threads.COL", colours, 1, ""},
        {"design.xyz", "?", 1, ""},
        {"broken.csv", "*,0,NO_SUCH_COMMAND,1,2\n", 1, ""},
    };
    for (const auto& c : cases) {
        const auto r = s.run({"--extension=input", s.write(c.name, c.bytes)});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.stderr_bytes;
        EXPECT_EQ(r.stdout_bytes, "") << c.name;
        if (c.message.empty()) {
            EXPECT_FALSE(r.stderr_bytes.empty()) << c.name;
        } else {
            EXPECT_EQ(r.stderr_bytes, c.message) << c.name;
        }
    }
    const std::string missing = (s.root / "missing.csv").string();
    const auto r = s.run({"--extension=input", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.stderr_bytes,
              "File does not exist and cannot be opened. Please correct the file path and try again.\r" + missing +
                  "\n");
}

namespace {

// Two red and blue strokes 40 mm long, 20 mm apart; `extra` goes into the layer.
std::string input_output_design(const std::string& extra = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" sodipodi:docname=\"rose.svg\" "
           "width=\"100mm\" height=\"100mm\" "
           "viewBox=\"0 0 100 100\"><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "</metadata><defs><symbol id=\"korvanell_origin\"/></defs><g inkscape:groupmode=\"layer\" id=\"l1\">"
           "<path id=\"p1\" d=\"M 10,10 L 50,10\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\"/>"
           "<path id=\"p2\" d=\"M 10,30 L 50,30\" style=\"fill:none;stroke:#0000ff;stroke-width:0.5\"/>" +
           extra + "</g></svg>";
}

void expect_bounds(const tormelay::EmbPattern& p, std::array<double, 4> expected) {
    const auto b = p.bounds();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], expected[i], 1e-3) << i;
}

}  // namespace

TEST(OutputE2E, CsvInTenthsOfAMillimetreAroundTheCentreOrTheOrigin) {
    InputOutputSandbox s;
    const auto centred = s.run({"--extension=output", "--format=csv", s.write("design.svg", input_output_design())});
    ASSERT_EQ(centred.status, 0) << centred.stderr_bytes;
    const tormelay::EmbPattern p = csv_pattern(centred.stdout_bytes);
    expect_bounds(p, {-200, -100, 200, 100});
    EXPECT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.count_color_changes(), 1u);
    EXPECT_EQ(p.get_metadata("name"), tormelay::Value("rose"));

    const auto relative =
        s.run({"--extension=output", "--format=csv",
               s.write("origin.svg", input_output_design("<use xlink:href=\"#korvanell_origin\" x=\"10\" "
                                                         "y=\"10\"/>"))});
    ASSERT_EQ(relative.status, 0) << relative.stderr_bytes;
    expect_bounds(csv_pattern(relative.stdout_bytes), {0, 0, 400, 200});
}

// Other drawing programs declare the namespace names as entities and write the declarations
// with references to them. The design reads as the editor reads it: both shapes are stitched,
// in their colours, where they stand.
TEST(OutputE2E, NamespacesDeclaredThroughEntitiesAreRead) {
    InputOutputSandbox s;
    const std::string design =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- Generator: another drawing program -->\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "\t<!ENTITY ns_extend \"http://example.com/Extensibility/1.0/\">\n"
        "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
        "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n"
        "]>\n"
        "<svg version=\"1.1\" id=\"Layer_1\" xmlns:x=\"&ns_extend;\" xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" "
        "x=\"0px\" y=\"0px\" width=\"100px\" height=\"100px\" viewBox=\"0 0 100 100\" "
        "enable-background=\"new 0 0 100 100\" xml:space=\"preserve\">\n"
        "<g>\n"
        "\t<rect id=\"box\" x=\"10\" y=\"10\" fill=\"#FF0000\" width=\"40\" height=\"20\"/>\n"
        "\t<polyline id=\"line\" fill=\"none\" stroke=\"#0000FF\" stroke-miterlimit=\"10\" "
        "points=\"10,60 90,60\"/>\n"
        "</g>\n"
        "</svg>\n";
    const auto r = s.run({"--extension=output", "--format=csv", s.write("exported.svg", design)});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    const tormelay::EmbPattern p = csv_pattern(r.stdout_bytes);
    ASSERT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.threadlist[0]->color() & 0xFFFFFF, 0xFF0000);
    EXPECT_EQ(p.threadlist[1]->color() & 0xFFFFFF, 0x0000FF);
    // From the box's left edge to the line's end: 80 px, in tenths of a millimetre.
    const auto b = p.bounds();
    EXPECT_NEAR(b[2] - b[0], 80 * 254 / 96.0, 3);
    EXPECT_NEAR(b[3] - b[1], 50 * 254 / 96.0, 3);
}

TEST(OutputE2E, ExportedFileOpensAndExportsBackToTheSameStitches) {
    InputOutputSandbox s;
    const auto first = s.run({"--extension=output", "--format=csv", s.write("design.svg", input_output_design())});
    ASSERT_EQ(first.status, 0) << first.stderr_bytes;
    const auto opened = s.run({"--extension=input", s.write("design.csv", first.stdout_bytes)});
    ASSERT_EQ(opened.status, 0) << opened.stderr_bytes;
    const auto second = s.run({"--extension=output", "--format=csv", s.write("opened.svg", opened.stdout_bytes)});
    ASSERT_EQ(second.status, 0) << second.stderr_bytes;
    const auto a = csv_pattern(first.stdout_bytes).stitches;
    const auto b = csv_pattern(second.stdout_bytes).stitches;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].command, b[i].command) << i;
        EXPECT_NEAR(a[i].x, b[i].x, 1e-6) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-6) << i;
    }
}

TEST(OutputE2E, NothingToEmbroiderAndFormatsWithoutWriter) {
    InputOutputSandbox s;
    const auto empty = s.run(
        {"--extension=output", "--format=csv", s.write("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>")});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.stdout_bytes, "");
    EXPECT_EQ(empty.stderr_bytes,
              "There are no objects in the entire document that Korvanell knows how to work with.\n\n"
              "Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n\n");

    const auto xyz = s.run({"--extension=output", "--format=xyz", s.write("design.svg", input_output_design())});
    EXPECT_EQ(xyz.status, 1);
    EXPECT_EQ(xyz.stdout_bytes, "");
    // The file is named after the document, with the extension as written.
    EXPECT_EQ(xyz.stderr_bytes, "Error writing to rose.xyz: Conversion to file type 'xyz' is not supported\n");
}

TEST(OutputE2E, OptionsThatCannotBeRead) {
    InputOutputSandbox s;
    const std::string doc = s.write("design.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--extension=output", doc}, {"--extension=output", "--format=csv", "--x", doc}}) {
        const auto r = s.run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_FALSE(r.stderr_bytes.empty());
    }
}

// The design the README's run command exports: strokes and fills in five colours.
TEST(OutputE2E, BundledExampleExportsAndReadsBack) {
    InputOutputSandbox s;
    const std::string example = std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg";
    const auto pes = s.run({"--extension=output", "--format=pes", example});
    ASSERT_EQ(pes.status, 0) << pes.stderr_bytes;
    EXPECT_EQ(pes.stderr_bytes, "");
    tormelay::ReadCursor pes_cursor(std::string_view(pes.stdout_bytes), "flower.pes");
    const auto from_pes = tormelay::read(pes_cursor);
    ASSERT_TRUE(from_pes);
    EXPECT_EQ(from_pes->count_color_changes(), 4u);
    EXPECT_GT(from_pes->count_stitch_commands(tormelay::STITCH), 1000u);

    const auto csv = s.run({"--extension=output", "--format=csv", example});
    ASSERT_EQ(csv.status, 0) << csv.stderr_bytes;
    const tormelay::EmbPattern p = csv_pattern(csv.stdout_bytes);
    EXPECT_EQ(p.count_threads(), 5u);
    // The 60 mm page's design, centred on the origin, stays within its 26 x 50 mm extent.
    for (const auto& r : p.stitches) {
        EXPECT_LE(std::abs(r.x), 150.0);
        EXPECT_LE(std::abs(r.y), 250.0);
    }
}

// The bundled example as a picture and as a drawing: a PNG that the reference decoder reads
// cleanly, of the size that the design's extents give (one pixel per 0.1 mm and three more), and
// an SVG whose paths carry the colours of the design's threads.
TEST(OutputE2E, BundledExampleAsPngAndSvg) {
    InputOutputSandbox s;
    const std::string example = std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg";
    const auto csv = s.run({"--extension=output", "--format=csv", example});
    ASSERT_EQ(csv.status, 0) << csv.stderr_bytes;
    const tormelay::EmbPattern design = csv_pattern(csv.stdout_bytes);
    const auto b = design.bounds();

    const auto png = s.run({"--extension=output", "--format=png", "--fancy=true", example});
    ASSERT_EQ(png.status, 0) << png.stderr_bytes;
    EXPECT_EQ(png.stderr_bytes, "");
    const format_test::DecodedPng picture =
        format_test::decode_png(std::vector<std::uint8_t>(png.stdout_bytes.begin(), png.stdout_bytes.end()));
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_TRUE(picture.warnings.empty());
    EXPECT_EQ(picture.width, static_cast<std::uint32_t>(b[2] - b[0]) + 3);
    EXPECT_EQ(picture.height, static_cast<std::uint32_t>(b[3] - b[1]) + 3);

    const auto svg = s.run({"--extension=output", "--format=svg", example});
    ASSERT_EQ(svg.status, 0) << svg.stderr_bytes;
    EXPECT_EQ(svg.stdout_bytes.rfind("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    for (const auto& thread : design.threadlist) {
        EXPECT_NE(svg.stdout_bytes.find("stroke=\"" + thread->hex_color() + "\""), std::string::npos)
            << thread->hex_color();
    }

    // A line width out of its range is an option error; nothing is written.
    const auto wide = s.run({"--extension=output", "--format=png", "--linewidth=11", example});
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.stdout_bytes, "");
    EXPECT_EQ(wide.stderr_bytes, "Invalid option --linewidth=11: expected a whole number from 1 to 10\n");
}

// Machine formats written through the export road read back, through our own readers, with the
// stitches of the unencoded CSV export (positions rounded to whole tenths of a millimetre) and
// their thread changes.
TEST(OutputE2E, MachineFormatsReadBackWithTheExportedStitches) {
    InputOutputSandbox s;
    const std::string example = std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg";
    const auto csv = s.run({"--extension=output", "--format=csv", example});
    ASSERT_EQ(csv.status, 0) << csv.stderr_bytes;
    std::vector<std::pair<long, long>> expected;
    for (const auto& r : csv_pattern(csv.stdout_bytes).stitches) {
        if (r.command_number() == tormelay::STITCH) expected.emplace_back(std::lround(r.x), std::lround(r.y));
    }
    ASSERT_GT(expected.size(), 1000u);

    for (const std::string format : {"dst", "pes", "pec", "exp", "xxx", "u01", "tbf", "jef", "sew", "vp3"}) {
        SCOPED_TRACE(format);
        const auto out = s.run({"--extension=output", "--format=" + format, example});
        ASSERT_EQ(out.status, 0) << out.stderr_bytes;
        tormelay::ReadCursor cursor(std::string_view(out.stdout_bytes), "flower." + format);
        const auto pattern = tormelay::read(cursor);
        ASSERT_TRUE(pattern);
        std::vector<std::pair<long, long>> got;
        for (const auto& r : pattern->stitches) {
            if (r.command_number() == tormelay::STITCH) got.emplace_back(std::lround(r.x), std::lround(r.y));
        }
        // Positions are compared relative to the first stitch: formats differ in where they
        // put the origin, not in the shape.
        // Five threads: four colour changes, or five needle selections where the format
        // selects the first needle too.
        EXPECT_TRUE(pattern->count_color_changes() == 4u || pattern->count_needle_sets() == 5u)
            << pattern->count_color_changes() << " colour changes, " << pattern->count_needle_sets() << " needles";
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const long dx = (got[i].first - got[0].first) - (expected[i].first - expected[0].first);
            const long dy = (got[i].second - got[0].second) - (expected[i].second - expected[0].second);
            ASSERT_LE(std::abs(dx) + std::abs(dy), 2) << "stitch " << i;
        }
    }
}

// Janome files saved by the export open again through the import.
TEST(InputE2E, JanomeExportsOpenAgain) {
    InputOutputSandbox s;
    const std::string doc = s.write("rose.svg", input_output_design());
    for (const std::string format : {"jef", "sew"}) {
        SCOPED_TRACE(format);
        const auto out = s.run({"--extension=output", "--format=" + format, doc});
        ASSERT_EQ(out.status, 0) << out.stderr_bytes;
        const auto in = s.run({"--extension=input", s.write("rose." + format, out.stdout_bytes)});
        ASSERT_EQ(in.status, 0) << in.stderr_bytes;
        EXPECT_EQ(in.stderr_bytes, "");
        EXPECT_EQ(in.stdout_bytes.rfind("<svg", 0), 0u);
        // JEF keeps the nearest chart colour (red is in the chart as it is); SEW stores the
        // threads' catalogue numbers, which the design's threads do not have.
        if (format == "jef") {
            EXPECT_NE(in.stdout_bytes.find("stroke: #FF0000"), std::string::npos);
        }
    }
}

// SEW holds twelve colours: a design with more is refused with the format's message, and
// nothing reaches standard output.
TEST(OutputE2E, SewTakesTwelveColoursAtMost) {
    InputOutputSandbox s;
    const auto with_colours = [](int n) {
        std::string extra;
        for (int i = 2; i < n; ++i) {
            char colour[8];
            const auto channel = [](int value) { return static_cast<unsigned char>(value); };
            std::snprintf(colour, sizeof colour, "%02x%02x%02x", channel(10 * i), channel(255 - 10 * i),
                          channel(7 * i));
            const std::string y = std::to_string(32 + 4 * i);
            extra += "<path id=\"c" + std::to_string(i) + "\" d=\"M 10," + y + " L 50," + y +
                     "\" style=\"fill:none;stroke:#" + colour + ";stroke-width:0.5\"/>";
        }
        return input_output_design(extra);
    };
    const auto twelve = s.run({"--extension=output", "--format=sew", s.write("twelve.svg", with_colours(12))});
    ASSERT_EQ(twelve.status, 0) << twelve.stderr_bytes;
    tormelay::ReadCursor cursor(std::string_view(twelve.stdout_bytes), "twelve.sew");
    const auto pattern = tormelay::read(cursor);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->count_threads(), 12u);

    const auto thirteen = s.run({"--extension=output", "--format=sew", s.write("thirteen.svg", with_colours(13))});
    EXPECT_EQ(thirteen.status, 1);
    EXPECT_EQ(thirteen.stdout_bytes, "");
    EXPECT_NE(thirteen.stderr_bytes.find("Cannot store more than 12 colors in SEW format"), std::string::npos)
        << thirteen.stderr_bytes;
}

// The export builds the file in memory and writes it to standard output: it needs no temporary
// folder, so one that takes no new file changes nothing, and nothing is left in it.
TEST(OutputE2E, ExportNeedsNoTemporaryFolder) {
    InputOutputSandbox s;
    const std::string example = std::string(KORVANELL_SOURCE_DIR) + "/examples/flower.svg";
    const fs::path locked = s.root / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);  // 0500
    // The permission bits do not stop a program that runs as root, as tests on build machines
    // often do; /proc takes no new file from anyone.
    for (const std::string format : {"dst", "pes", "csv"}) {
        SCOPED_TRACE(format);
        const auto normal = s.run({"--extension=output", "--format=" + format, example});
        ASSERT_EQ(normal.status, 0) << normal.stderr_bytes;
        ASSERT_FALSE(normal.stdout_bytes.empty());
        for (const std::string& tmpdir : {locked.string(), std::string("/proc")}) {
            const auto r =
                s.run(KORVANELL_BINARY, {"--extension=output", "--format=" + format, example}, {{"TMPDIR", tmpdir}});
            EXPECT_EQ(r.status, 0) << tmpdir << ": " << r.stderr_bytes;
            EXPECT_EQ(r.stderr_bytes, "") << tmpdir;
            EXPECT_TRUE(r.stdout_bytes == normal.stdout_bytes) << tmpdir << ": the bytes differ";
        }
    }
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms::owner_all);
}

namespace {

// A stroked path under `depth` nested groups; version 0 makes loading migrate its parameters.
std::string nested_design(int depth, const std::string& version) {
    std::string s =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace' width='100mm' "
        "height='100mm' viewBox='0 0 100 100'><metadata><korvanell:korvanell_svg_version>" +
        version + "</korvanell:korvanell_svg_version></metadata>";
    for (int i = 0; i < depth; ++i) s += "<g>";
    s += "<path d='M 10,10 L 60,10 L 60,60' style='fill:none;stroke:#ff0000;stroke-width:0.3' "
         "embroider_running_stitch_length_mm='2'/>";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s + "</svg>";
}

}  // namespace

TEST(OutputE2E, DeeplyNestedGroupsExportTheSameStitchesAsFlatOnes) {
    // Version 0 makes loading migrate the path's parameters through the deep tree as well.
    InputOutputSandbox s;
    const auto flat = s.run({"--extension=output", "--format=dst", s.write("flat.svg", nested_design(1, "0"))});
    ASSERT_EQ(flat.status, 0) << flat.stderr_bytes;
    ASSERT_GT(flat.stdout_bytes.size(), 512u);
    const auto deep = s.run({"--extension=output", "--format=dst", s.write("deep.svg", nested_design(100'000, "0"))});
    ASSERT_EQ(deep.status, 0) << deep.stderr_bytes.substr(0, 2000);
    EXPECT_EQ(deep.stderr_bytes, flat.stderr_bytes);
    EXPECT_EQ(deep.stdout_bytes, flat.stdout_bytes);
}

// The CT0 companion of a TBF export is written beside the file being saved and nowhere else: a
// command line that names another file is refused before anything is written.
TEST(OutputE2E, Ct0CompanionIsWrittenOnlyBesideTheSavedFile) {
    InputOutputSandbox s;
    const std::string doc = s.write("design.svg", input_output_design());
    const std::string precious = s.write("precious.txt", "keep me");
    const fs::path saved = s.root / "out" / "rose.tbf";
    fs::create_directories(saved.parent_path());
    const std::string output = "--output=" + saved.string();

    for (const std::vector<std::string>& args : {std::vector<std::string>{"--ct0=" + precious},
                                                 {output, "--ct0=" + precious},
                                                 {output, "--ct0=" + (s.root / "out" / "other.ct0").string()}}) {
        std::vector<std::string> run{"--extension=output", "--format=tbf"};
        run.insert(run.end(), args.begin(), args.end());
        run.push_back(doc);
        const auto r = s.run(run);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_NE(r.stderr_bytes.find("The CT0 file"), std::string::npos) << r.stderr_bytes;
        std::ifstream in(precious, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        EXPECT_TRUE(fs::is_empty(saved.parent_path()));
    }

    const auto plain = s.run({"--extension=output", "--format=tbf", output, doc});
    ASSERT_EQ(plain.status, 0) << plain.stderr_bytes;
    const auto with_ct0 = s.run({"--extension=output", "--format=tbf", output, "--ct0=true", doc});
    ASSERT_EQ(with_ct0.status, 0) << with_ct0.stderr_bytes;
    EXPECT_EQ(with_ct0.stderr_bytes, "");
    EXPECT_TRUE(with_ct0.stdout_bytes == plain.stdout_bytes) << "the TBF bytes differ";
    const fs::path companion = s.root / "out" / "rose.ct0";
    ASSERT_TRUE(fs::exists(companion));
    EXPECT_EQ(fs::file_size(companion), 1936u);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(saved.parent_path()), {}), std::vector<fs::path>{companion});
}

// G-code and the quilting formats are written by the export and open again through the import;
// the G-code holds the design's stitches between the moves to the origin of its start and end.
TEST(OutputE2E, GcodeAndQuiltingExportsOpenAgain) {
    InputOutputSandbox s;
    const std::string doc = s.write("rose.svg", input_output_design());
    const auto csv = s.run({"--extension=output", "--format=csv", doc});
    ASSERT_EQ(csv.status, 0) << csv.stderr_bytes;
    std::vector<tormelay::Record> expected;
    for (const auto& r : csv_pattern(csv.stdout_bytes).stitches)
        if (r.command_number() == tormelay::STITCH) expected.push_back(r);

    const auto gcode =
        s.run({"--extension=output", "--format=gcode", "--alternate_z=false", "--stitch_z_travel=0", doc});
    ASSERT_EQ(gcode.status, 0) << gcode.stderr_bytes;
    EXPECT_EQ(gcode.stdout_bytes.find("\nG0 Z"), std::string::npos);
    tormelay::ReadCursor cursor(std::string_view(gcode.stdout_bytes), "rose.gcode");
    const auto back = tormelay::read(cursor);
    ASSERT_TRUE(back);
    std::vector<tormelay::Record> got;
    for (const auto& r : back->stitches)
        if (r.command_number() == tormelay::STITCH) got.push_back(r);
    ASSERT_EQ(got.size(), expected.size() + 2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(got[i + 1].x, expected[i].x, 0.01) << i;
        EXPECT_NEAR(got[i + 1].y, expected[i].y, 0.01) << i;
    }
    EXPECT_EQ(back->count_color_changes(), 1u);

    for (const std::string format : {"gcode", "plt", "qcc", "pmv"}) {
        SCOPED_TRACE(format);
        const auto out = s.run({"--extension=output", "--format=" + format, doc});
        ASSERT_EQ(out.status, 0) << out.stderr_bytes;
        const auto in = s.run({"--extension=input", s.write("rose." + format, out.stdout_bytes)});
        ASSERT_EQ(in.status, 0) << in.stderr_bytes;
        EXPECT_EQ(in.stdout_bytes.rfind("<svg", 0), 0u);
    }

    const auto iqp = s.run({"--extension=input", s.write("quilt.iqp", "StitchV3" + std::string(16, '\0'))});
    EXPECT_EQ(iqp.status, 1);
    EXPECT_EQ(iqp.stdout_bytes, "");
    EXPECT_NE(iqp.stderr_bytes.find("Invalid file format"), std::string::npos) << iqp.stderr_bytes;
}

// The read-only formats of smaller makers open through the import like any other.
TEST(InputE2E, MinorFormatsOpen) {
    InputOutputSandbox s;
    const std::string records_10o{'\x00', 5, 3, '\x10', 1, 2, '\x00', 9, 9, '\x87', 0, 0};
    const std::string records_stc = std::string(40, '\0') + std::string{5, 5, 1, 7, 7, 1, 0, 0, 25};
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"a.10o", records_10o}, {"b.stc", records_stc}}) {
        SCOPED_TRACE(name);
        const auto in = s.run({"--extension=input", s.write(name, bytes)});
        ASSERT_EQ(in.status, 0) << in.stderr_bytes;
        EXPECT_EQ(in.stdout_bytes.rfind("<svg", 0), 0u);
        EXPECT_NE(in.stdout_bytes.find("<path"), std::string::npos);
    }
}
