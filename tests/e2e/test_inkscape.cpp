// Saving and opening stitch lists through the real editor: a private editor profile holds two
// test-only extension descriptions that run the built program, and the editor is started
// headless the way a user's command line would start it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/designs.h"
#include "tests/e2e/sandbox.h"
#include "toolkit/text.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::find_editor;
using korvanell_e2e::read_file;

namespace {

using korvanell_e2e::csv_pattern;

// A sandbox with an editor profile whose extensions run the built program.
struct EditorSandbox : korvanell_e2e::Sandbox {
    fs::path editor = find_editor();
    fs::path profile = root / "profile";
    fs::path tmp = root / "tmp";

    EditorSandbox() : korvanell_e2e::Sandbox("inkscape") {
        fs::create_directories(profile / "extensions");
        fs::create_directories(tmp);
        for (const char* name : {"csv_output.inx", "csv_input.inx"}) {
            std::string text = read_file(fs::path(KORVANELL_TEST_DATA) / "e2e" / "inkscape" / name);
            const std::string placeholder = "@KORVANELL_BINARY@";
            const std::size_t at = text.find(placeholder);
            EXPECT_NE(at, std::string::npos) << name;
            if (at != std::string::npos) text.replace(at, placeholder.size(), toolkit::xml_escaped(KORVANELL_BINARY));
            std::ofstream(profile / "extensions" / name, std::ios::binary) << text;
        }
    }

    // Runs the editor on `input`, exporting to `output` (the extension is chosen by its suffix),
    // and returns the bytes written. The editor exits 0 even when no extension takes the
    // suffix, so the written file is what shows the export happened.
    std::string export_through_editor(const fs::path& input, const fs::path& output) const {
        const ProcessResult r = run(editor, {"--export-filename=" + output.string(), input.string()},
                                    {{"INKSCAPE_PROFILE_DIR", profile.string()}, {"TMPDIR", tmp.string()}});
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        // The editor reports extensions it could not load only in its profile's log.
        EXPECT_TRUE(fs::exists(output)) << r.stderr_bytes << read_file(profile / "extension-errors.log");
        return read_file(output);
    }
};

// A red and a blue stroke 40 mm long, 20 mm apart. The document name matches the file's,
// because the editor stamps the copy it hands the extension with the file's name.
const char* const kRoseDesign =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" "
    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" sodipodi:docname=\"rose.svg\" "
    "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g inkscape:groupmode=\"layer\" id=\"l1\" inkscape:label=\"Layer 1\">"
    "<path id=\"p1\" d=\"M 10,10 L 50,10\" style=\"fill:none;stroke:#ff0000;stroke-width:0.5\"/>"
    "<path id=\"p2\" d=\"M 10,30 C 20,40 40,20 50,30\" style=\"fill:none;stroke:#0000ff;stroke-width:0.5\"/>"
    "</g></svg>";

#define REQUIRE_EDITOR(s) \
    if ((s).editor.empty()) GTEST_SKIP() << "inkscape is not installed (scripts/bootstrap.sh installs it)"

}  // namespace

TEST(InkscapeE2E, SavingThroughTheEditorWritesWhatTheProgramWrites) {
    EditorSandbox s;
    REQUIRE_EDITOR(s);
    const std::string svg = s.write("rose.svg", kRoseDesign);

    const ProcessResult direct = s.run({"--extension=output", "--format=csv", svg});
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;
    ASSERT_FALSE(direct.stdout_bytes.empty());

    const std::string saved = s.export_through_editor(svg, s.root / "out.csv");
    EXPECT_EQ(saved, direct.stdout_bytes);
    // The file is a real stitch list of both colours, not an echo of the drawing.
    const tormelay::EmbPattern p = csv_pattern(saved);
    EXPECT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.count_color_changes(), 1u);
    EXPECT_GT(p.count_stitches(), 20u);
}

TEST(InkscapeE2E, OpeningThroughTheEditorGivesBackTheSameStitches) {
    EditorSandbox s;
    REQUIRE_EDITOR(s);
    const std::string list = s.write("rose.csv", korvanell_e2e::TWO_THREADS_CSV);

    // Directly: open the stitch list as a drawing, then save that drawing again.
    const ProcessResult opened = s.run({"--extension=input", list});
    ASSERT_EQ(opened.status, 0) << opened.stderr_bytes;
    const ProcessResult direct =
        s.run({"--extension=output", "--format=csv", s.write("opened.svg", opened.stdout_bytes)});
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;

    // Through the editor: it opens the list with one extension and saves with the other. The
    // editor names the document after the file it opened, where the direct road has no name and
    // falls back to the default; everything else is the same bytes.
    const std::string saved = s.export_through_editor(list, s.root / "out.csv");
    std::string expected = direct.stdout_bytes;
    const std::string unnamed = "\"@\",\"name\",\"embroidery\"\n";
    const std::size_t at = expected.find(unnamed);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.replace(at, unnamed.size(), "\"@\",\"name\",\"rose\"\n");
    EXPECT_EQ(saved, expected);
    const tormelay::EmbPattern p = csv_pattern(saved);
    EXPECT_EQ(p.threadlist.size(), 2u);
    EXPECT_EQ(p.count_color_changes(), 1u);
}
