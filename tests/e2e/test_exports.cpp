// The thread list, PNG render and bundle exports through the built program, as Inkscape runs
// them: bytes on standard output, messages on standard error. Archives are opened by readers
// that share nothing with the program (unzip, python3's zipfile); PNG renders come from the
// real editor, or from a stand-in script where the test needs to see what the editor was asked.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tests/tormelay/formats/png_decode.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

using korvanell_e2e::find_program;

// A red and a black stroke 100 px long and 40 px apart on a page of 200 x 120 px, named after
// the palette that holds both colours.
std::string exports_design(const std::string& docname = "rose.svg", const std::string& pagecolor = "",
                           bool with_shapes = true) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" sodipodi:docname=\"" +
           docname + "\" width=\"200\" height=\"120\" viewBox=\"0 0 200 120\">" +
           (pagecolor.empty() ? "" : "<sodipodi:namedview id=\"nv\" pagecolor=\"" + pagecolor + "\"/>") +
           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "<korvanell:thread-palette>\"Korvanell Workshop Basics\"</korvanell:thread-palette></metadata>"
           "<g inkscape:groupmode=\"layer\" id=\"l1\" inkscape:label=\"Layer 1\">" +
           (with_shapes ? "<path id=\"p1\" d=\"M 10,10 L 110,10\" style=\"fill:none;stroke:#dc141e;stroke-width:0.5\"/>"
                          "<path id=\"p2\" d=\"M 10,50 L 110,50\" style=\"fill:none;stroke:#000000;stroke-width:0.5\"/>"
                        : "") +
           "</g></svg>";
}

struct ExportsSandbox : korvanell_e2e::Sandbox {
    fs::path tmp = root / "tmp";
    std::string svg;

    explicit ExportsSandbox(const std::string& document = exports_design()) : korvanell_e2e::Sandbox("exports") {
        fs::create_directories(tmp);
        svg = write("rose.svg", document);
    }

    // Runs the program with its temporary files in `tmp`.
    ProcessResult export_(std::vector<std::string> args,
                          std::vector<std::pair<std::string, std::string>> env = {}) const {
        args.push_back(svg);
        env.emplace_back("TMPDIR", tmp.string());
        return run(KORVANELL_BINARY, args, env);
    }

    bool tmp_is_empty() const { return fs::is_empty(tmp); }

    // A stand-in for the editor: it records its arguments, then runs `body`.
    std::string fake_editor(const std::string& body) const {
        const std::string path = write("fake-inkscape.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                                               (root / "editor-args").string() + "'\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

// A stand-in that writes a tiny PNG where the action list asks for it.
const char* const kWritesPng =
    "out=$(printf '%s' \"$*\" | sed -n 's/.*export-filename: \\([^;]*\\);.*/\\1/p')\n"
    "printf '\\211PNG\\r\\n\\032\\nstand-in' > \"$out\"";

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Every member as "name\n", then its bytes are written to `into`, by python3's zipfile after
// its integrity test. "SKIP" without python3.
std::string extract(const std::string& archive_bytes, const fs::path& into) {
    const fs::path python = find_program("python3");
    if (python.empty()) return "SKIP";
    fs::create_directories(into);
    const fs::path archive = into / "bundle.zip";
    std::ofstream(archive, std::ios::binary) << archive_bytes;
    const ProcessResult r = korvanell_e2e::unzip_stored(python, archive, into);
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    fs::remove(archive);
    return r.stdout_bytes;
}

void unzip_test(const std::string& archive_bytes, const fs::path& folder) {
    const fs::path unzip = find_program("unzip");
    if (unzip.empty()) return;
    const fs::path archive = folder / "test.zip";
    std::ofstream(archive, std::ios::binary) << archive_bytes;
    const ProcessResult r = korvanell::run_process({unzip.string(), "-t", archive.string()});
    EXPECT_EQ(r.status, 0) << r.stdout_bytes << r.stderr_bytes;
    EXPECT_NE(r.stdout_bytes.find("No errors detected"), std::string::npos) << r.stdout_bytes;
    fs::remove(archive);
}

const std::string kThreadList =
    "Design Details\n"
    "==============================\n"
    "\n"
    "Title: rose\n"
    "Size (mm): 26.46 x 10.58\n"
    "Stitches: @STITCHES@\n"
    "Colors: 2\n"
    "\n"
    "Thread Order\n"
    "===========================\n"
    "\n"
    "1 Red #KWB-103 - Korvanell Workshop Basics (#dc141e)\n"
    "2 Black #KWB-102 - Korvanell Workshop Basics (#000000)\n"
    "\n"
    "Thread Used\n"
    "===========================\n"
    "\n"
    "Red #KWB-103 - Korvanell Workshop Basics (#dc141e)\n"
    "Black #KWB-102 - Korvanell Workshop Basics (#000000)\n";

format_test::DecodedPng decode(const std::string& bytes) {
    return format_test::decode_png(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

tormelay::EmbPattern read_pattern(const std::string& bytes, const std::string& name) {
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    tormelay::ReadCursor cursor(data, name);
    auto pattern = tormelay::read(cursor);
    EXPECT_TRUE(pattern) << name;
    return pattern ? *pattern : tormelay::EmbPattern();
}

}  // namespace

TEST(ExportsE2E, ThreadListNamesThreadsAfterThePalette) {
    ExportsSandbox s;
    const ProcessResult r = s.export_({"--extension=thread_list"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    // The stitch count is the plan's (lock stitches and the jump included); everything else is
    // fixed by the design.
    const std::size_t at = r.stdout_bytes.find("Stitches: ");
    ASSERT_NE(at, std::string::npos) << r.stdout_bytes;
    const std::string stitches = r.stdout_bytes.substr(at + 10, r.stdout_bytes.find('\n', at) - at - 10);
    EXPECT_GT(std::stoi(stitches), 2 * 100 / 9);
    std::string expected = kThreadList;
    expected.replace(expected.find("@STITCHES@"), 10, stitches);
    EXPECT_EQ(r.stdout_bytes, expected);

    // The bundle's member holds the same text, and the DST and COL members equal the exports.
    const ProcessResult zip = s.export_(
        {"--extension=zip", "--format-dst=true", "--format-col=TRUE", "--format-threadlist=true", "--notebook=bundle"});
    ASSERT_EQ(zip.status, 0) << zip.stderr_bytes;
    EXPECT_EQ(zip.stderr_bytes, "");
    EXPECT_TRUE(s.tmp_is_empty());
    unzip_test(zip.stdout_bytes, s.root);
    const fs::path members = s.root / "members";
    const std::string names = extract(zip.stdout_bytes, members);
    if (names == "SKIP") GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(names, "rose.dst\nrose.col\nrose_threadlist.txt\n");
    for (const char* format : {"dst", "col"}) {
        const ProcessResult out = s.export_({"--extension=output", std::string("--format=") + format});
        ASSERT_EQ(out.status, 0) << out.stderr_bytes;
        EXPECT_EQ(read_file(members / (std::string("rose.") + format)), out.stdout_bytes) << format;
    }
    EXPECT_EQ(read_file(members / "rose_threadlist.txt"), r.stdout_bytes);
}

TEST(ExportsE2E, BundleWithoutFormatsIsAnEmptyArchive) {
    ExportsSandbox s;
    const ProcessResult r = s.export_({"--extension=zip"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "No embroidery file formats selected.\n");
    EXPECT_EQ(r.stdout_bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const std::string names = extract(r.stdout_bytes, s.root / "members");
    if (names != "SKIP") {
        EXPECT_EQ(names, "");
    }
    EXPECT_TRUE(s.tmp_is_empty());
}

TEST(ExportsE2E, RepeatsGrowTheDesignByTheSpacing) {
    ExportsSandbox s;
    const auto dst_of = [&](std::vector<std::string> args, const std::string& folder) {
        args.insert(args.begin(), {"--extension=zip", "--format-dst=true"});
        const ProcessResult r = s.export_(args);
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        const std::string names = extract(r.stdout_bytes, s.root / folder);
        return names == "SKIP" ? std::string() : read_file(s.root / folder / "rose.dst");
    };
    const std::string single = dst_of({}, "single");
    if (single.empty()) GTEST_SKIP() << "python3 is not installed";
    // Repeats of one leave the plan as it is, whatever the spacing, within the dialog's range
    // or not; so does a spacing along an axis of one copy.
    EXPECT_EQ(dst_of({"--x-repeats=1", "--y-repeats=1", "--x-spacing=7", "--y-spacing=9"}, "ones"), single);
    EXPECT_EQ(dst_of({"--x-repeats=1", "--y-repeats=1", "--x-spacing=-5", "--y-spacing=5000"}, "outside"), single);
    const std::string row =
        dst_of({"--x-repeats=2", "--x-spacing=50", "--y-spacing=-5", "--dpi-realistic=0", "--dpi-simple=9999"}, "row");
    EXPECT_EQ(row, dst_of({"--x-repeats=2", "--x-spacing=50"}, "row_default"));
    const std::string grid = dst_of({"--x-repeats=2", "--y-repeats=3", "--x-spacing=50", "--y-spacing=40"}, "grid");
    const auto one = read_pattern(single, "single.dst").bounds();
    const auto six = read_pattern(grid, "grid.dst").bounds();
    // Bounds in tenths of a millimetre: one copy more to the right, two more downwards.
    EXPECT_NEAR((six[2] - six[0]) - (one[2] - one[0]), 500, 2);
    EXPECT_NEAR((six[3] - six[1]) - (one[3] - one[1]), 800, 2);
}

TEST(ExportsE2E, RefusalsBeforeAnythingIsWritten) {
    ExportsSandbox s;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--extension=zip", "--format-dst=true", "--x-repeats=0"},
         "Invalid option --x-repeats=0: expected a whole number from 1 to 100\n"},
        {{"--extension=zip", "--format-dst=true", "--x-repeats=4000", "--y-repeats=4000"},
         "Invalid option --x-repeats=4000: expected a whole number from 1 to 100\n"},
        // Where there are copies to space, the spacing is held to the dialog's range.
        {{"--extension=zip", "--format-dst=true", "--y-repeats=2", "--y-spacing=5000"},
         "Invalid option --y-spacing=5000: expected a number from 0 to 1000\n"},
        {{"--extension=zip", "--format-dst=true", "--x-repeats=3", "--x-spacing=nan"},
         "Invalid option --x-spacing=nan: expected a finite number\n"},
        // A chosen picture's settings are held to their range; those of a picture not chosen
        // are ignored (RepeatsGrowTheDesignByTheSpacing).
        {{"--extension=zip", "--format-png-realistic=true", "--dpi-realistic=0"},
         "Invalid option --dpi-realistic=0: expected a whole number from 1 to 2400\n"},
        {{"--extension=zip", "--format-png-simple=true", "--png-simple-line-width=-1"},
         "Invalid option --png-simple-line-width=-1: expected a number from 0 to 10\n"},
        {{"--extension=png_simple", "--dpi=0"}, "Invalid option --dpi=0: expected a whole number from 1 to 2400\n"},
        {{"--extension=png_realistic", "--dpi=9600"},
         "Invalid option --dpi=9600: expected a whole number from 1 to 2400\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = s.export_(c.args);
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_EQ(r.stdout_bytes, "");
        EXPECT_EQ(r.stderr_bytes, c.message);
    }
    EXPECT_TRUE(s.tmp_is_empty());

    // A fill of some thousand stitches, repeated as often as the dialog allows, would be more
    // stitches than the archive takes.
    std::string filled = exports_design();
    filled.replace(filled.find("<path"), filled.find("</g>") - filled.find("<path"),
                   "<rect id=\"r\" width=\"200\" height=\"120\" style=\"fill:#dc141e\"/>");
    const ExportsSandbox large(filled);
    const ProcessResult r =
        large.export_({"--extension=zip", "--format-dst=true", "--x-repeats=100", "--y-repeats=100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.stderr_bytes,
              "The design repeated 100 x 100 times would have more than 10000000 stitches. Please choose fewer "
              "repeats.\n");
}

// The editor saves what the command writes under the file's name: the drawing would be no ZIP,
// PNG or thread list, so nothing is written and the editor reports that it could not save.
TEST(ExportsE2E, NothingToEmbroiderWritesNothing) {
    ExportsSandbox s(exports_design("rose.svg", "", false));
    for (const char* command : {"thread_list", "zip", "png_simple", "png_realistic"}) {
        const ProcessResult r = s.export_({std::string("--extension=") + command, "--format-dst=true"});
        EXPECT_EQ(r.status, 0) << command << r.stderr_bytes;
        EXPECT_EQ(r.stderr_bytes,
                  "There are no objects in the entire document that Korvanell knows how to work with.\n\n"
                  "Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n\n")
            << command;
        EXPECT_EQ(r.stdout_bytes, "") << command;
    }
}

TEST(ExportsE2E, PngRendersThroughTheEditor) {
    if (korvanell_e2e::find_editor().empty()) GTEST_SKIP() << "Inkscape is not installed";
    ExportsSandbox s;
    // At 96 dpi one px of the page is one pixel: the layer is the strokes' box widened by the
    // line (0.3 mm for the simple render), or by the stitch shapes for the realistic one.
    const struct {
        const char* command;
        double width, height, tolerance;
    } cases[] = {{"png_simple", 100 + 0.3 * 96 / 25.4, 40 + 0.3 * 96 / 25.4, 1}, {"png_realistic", 100, 40 + 1.4, 3}};
    for (const auto& c : cases) {
        const ProcessResult r = s.export_({std::string("--extension=") + c.command, "--dpi=96", "--notebook=x"});
        ASSERT_EQ(r.status, 0) << c.command << r.stderr_bytes;
        ASSERT_EQ(r.stdout_bytes.substr(0, 8), kPngSignature) << c.command;
        const auto png = decode(r.stdout_bytes);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_NEAR(png.width, c.width, c.tolerance) << c.command;
        EXPECT_NEAR(png.height, c.height, c.tolerance) << c.command;
        EXPECT_TRUE(s.tmp_is_empty()) << c.command;
    }
}

TEST(ExportsE2E, ADesignUnderOnePixelHighGetsAMessage) {
    if (korvanell_e2e::find_editor().empty()) GTEST_SKIP() << "Inkscape is not installed";
    ExportsSandbox s;
    // The strokes are 40 px apart: at 1 dpi the picture would be less than half a pixel high.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--extension=png_simple", "--dpi=1"},
          std::vector<std::string>{"--extension=png_realistic", "--dpi=1"},
          std::vector<std::string>{"--extension=zip", "--format-png-simple=true", "--dpi-simple=1"}}) {
        const ProcessResult r = s.export_(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.stdout_bytes, "") << args[0];
        EXPECT_EQ(r.stderr_bytes,
                  "The design is less than one pixel wide or high at 1 dpi, so no PNG can be made of it. Please "
                  "choose a higher resolution.\n")
            << args[0];
        EXPECT_TRUE(s.tmp_is_empty()) << args[0];
    }
}

TEST(ExportsE2E, BundlePngMembersThroughTheEditor) {
    if (korvanell_e2e::find_editor().empty()) GTEST_SKIP() << "Inkscape is not installed";
    ExportsSandbox s;
    const ProcessResult r =
        s.export_({"--extension=zip", "--custom-file-name=shirt", "--format-pes=true", "--format-png-realistic=true",
                   "--format-png-simple=true", "--dpi-realistic=48", "--dpi-simple=96"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_TRUE(s.tmp_is_empty());
    const fs::path members = s.root / "members";
    const std::string names = extract(r.stdout_bytes, members);
    if (names == "SKIP") GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(names, "shirt.pes\nshirt_realistic.png\nshirt_simple.png\n");
    const auto realistic = decode(read_file(members / "shirt_realistic.png"));
    const auto simple = decode(read_file(members / "shirt_simple.png"));
    ASSERT_TRUE(realistic.ok && simple.ok);
    // Half the resolution, half the pixels.
    EXPECT_NEAR(realistic.width, 50, 2);
    EXPECT_NEAR(simple.width, 101, 1);
}

TEST(ExportsE2E, TheEditorIsAskedForTheLayerAndAPageColourOnly) {
    ExportsSandbox s(exports_design("rose.svg", "white; export-do"));
    const std::string editor = s.fake_editor(kWritesPng);
    const ProcessResult r = s.export_({"--extension=png_simple", "--dpi=96"}, {{"INKSCAPE_COMMAND", editor}});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stdout_bytes, kPngSignature + "stand-in");
    const std::string args = read_file(s.root / "editor-args");
    // The saved document and its image are in one private folder of TMPDIR.
    const std::size_t folder_at = args.find(s.tmp.string() + "/korvanell-");
    ASSERT_NE(folder_at, std::string::npos) << args;
    const std::string folder =
        args.substr(folder_at, args.find('/', folder_at + s.tmp.string().size() + 1) - folder_at);
    EXPECT_EQ(args,
              "--actions=export-id: __korvanell_stitch_plan__; export-id-only; export-type:png; export-dpi: 96; "
              "export-filename: " +
                  folder + "/temp.png; export-background: white; export-do\n" + folder + "/temp.svg\n");
    EXPECT_TRUE(s.tmp_is_empty());
}

TEST(ExportsE2E, MembersStayInsideTheirFolder) {
    ExportsSandbox s(exports_design("../../x.svg"));
    const std::string editor = s.fake_editor(kWritesPng);
    const ProcessResult r =
        s.export_({"--extension=zip", "--format-svg=true", "--format-png-simple=true"}, {{"INKSCAPE_COMMAND", editor}});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(s.root)) entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"editor-args", "fake-inkscape.sh", "home", "rose.svg", "tmp"}));
    EXPECT_FALSE(fs::exists(s.root.parent_path() / "x.svg"));
    EXPECT_FALSE(fs::exists(s.root.parent_path().parent_path() / "x.svg"));
    EXPECT_TRUE(s.tmp_is_empty());
    const fs::path members = s.root / "members";
    const std::string names = extract(r.stdout_bytes, members);
    if (names == "SKIP") GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(names, "x.svg\nx_simple.png\n");
    // The document itself, without declaration, before the renders were drawn into it.
    const std::string svg = read_file(members / "x.svg");
    EXPECT_EQ(svg.rfind("<svg", 0), 0u) << svg.substr(0, 60);
    EXPECT_EQ(svg.find("__korvanell_stitch_plan__"), std::string::npos);
}

TEST(ExportsE2E, FailingEditorEndsTheRunWithAReport) {
    ExportsSandbox s;
    const std::string editor = s.fake_editor("echo broken >&2\nexit 1");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--extension=png_realistic"},
          std::vector<std::string>{"--extension=zip", "--format-dst=true", "--format-png-simple=true"}}) {
        const ProcessResult r = s.export_(args, {{"INKSCAPE_COMMAND", editor}});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.stdout_bytes, "") << args[0];
        EXPECT_NE(r.stderr_bytes.find("Korvanell experienced an unexpected error."), std::string::npos)
            << r.stderr_bytes;
        EXPECT_TRUE(s.tmp_is_empty()) << args[0];
    }
}

TEST(ExportsE2E, NonAsciiDocumentIsStoredAsCharacterReferences) {
    ExportsSandbox s(exports_design("r\xc3\xb6se.svg"));
    const ProcessResult r = s.export_({"--extension=zip", "--format-svg=true"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    const fs::path members = s.root / "members";
    const std::string names = extract(r.stdout_bytes, members);
    if (names == "SKIP") GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(names, "r\xc3\xb6se.svg\n");
    const std::string svg = read_file(members / "r\xc3\xb6se.svg");
    EXPECT_NE(svg.find("sodipodi:docname=\"r&#xF6;se.svg\""), std::string::npos) << svg.substr(0, 400);
    for (const char c : svg) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
}
