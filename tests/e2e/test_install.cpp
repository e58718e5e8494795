// The installed program: `cmake --install` into the extension folder of a private home's
// Inkscape configuration, exactly where the README's install command puts it. The copy there
// lies outside every build tree, so it runs as the installed program and must find its data in
// the installed layout; the real editor then offers the program's formats and saves through it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

struct InstalledSandbox : korvanell_e2e::Sandbox {
    fs::path editor = korvanell_e2e::find_editor();
    fs::path config = root / "home" / ".config" / "inkscape";
    fs::path prefix = config / "extensions" / "korvanell";
    fs::path program = prefix / "bin" / "korvanell";
    fs::path tmp = root / "tmp";

    InstalledSandbox() : korvanell_e2e::Sandbox("install") {
        fs::create_directories(tmp);
        const ProcessResult r =
            korvanell::run_process({KORVANELL_CMAKE, "--install", KORVANELL_BUILD_DIR, "--prefix", prefix.string()});
        EXPECT_EQ(r.status, 0) << r.stdout_bytes << r.stderr_bytes;
    }

    // The editor with this sandbox's home, so its user extension folder is the one installed into.
    ProcessResult editor_run(const std::vector<std::string>& args) const {
        return run(editor, args, {{"TMPDIR", tmp.string()}});
    }
};

#define REQUIRE_EDITOR(s) \
    if ((s).editor.empty()) GTEST_SKIP() << "inkscape is not installed (scripts/bootstrap.sh installs it)"

// Two strokes in the red and the orange of a palette the program ships. The document name
// matches the file's, because the editor stamps the copy it hands the program with it.
const char* const kTulipDesign =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "xmlns:korvanell=\"http://korvanell.org/namespace\" "
    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" sodipodi:docname=\"tulip.svg\" "
    "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g inkscape:groupmode=\"layer\" id=\"l1\" inkscape:label=\"Layer 1\">"
    "<path id=\"p1\" d=\"M 10,10 L 50,10\" style=\"fill:none;stroke:#dc141e;stroke-width:0.5\"/>"
    "<path id=\"p2\" d=\"M 10,30 C 20,40 40,20 50,30\" style=\"fill:none;stroke:#f58214;stroke-width:0.5\"/>"
    "</g></svg>";

}  // namespace

TEST(InstalledProgram, LaysOutItsDataAsItLooksForIt) {
    InstalledSandbox s;
    const fs::path resources = fs::path(KORVANELL_SOURCE_DIR) / "resources";
    for (const char* item :
         {"symbols/korvanell.svg", "symbols/marker.svg", "tiles", "palettes", "LICENSE", "addons/symbols/korvanell.svg",
          "fonts/src/korvanell_small_font/font.json", "fonts/src/korvanell_small_font/ltr.svg"})
        EXPECT_TRUE(fs::exists(s.prefix / item)) << item;
    EXPECT_EQ(read_file(s.prefix / "VERSION"), read_file(resources / "VERSION"));
    EXPECT_TRUE(fs::exists(s.prefix / "bin" / "locales" / "de" / "LC_MESSAGES" / "korvanell.mo"));
    EXPECT_FALSE(fs::exists(s.prefix / "bin" / "locales" / "de" / "LC_MESSAGES" / "korvanell.po"));
    EXPECT_TRUE(fs::exists(s.prefix / "korvanell-output-dst.inx"));
    EXPECT_TRUE(fs::exists(s.prefix / "korvanell-input-dst.inx"));
    EXPECT_TRUE(fs::exists(s.prefix / "korvanell-update_svg.inx"));
}

// Colours that equal entries of a shipped palette get those threads' names, maker and numbers,
// whether the program runs from the build tree or from its installed copy.
TEST(InstalledProgram, NamesThreadsAfterTheShippedPaletteLikeTheDevelopmentRun) {
    InstalledSandbox s;
    const std::string svg = s.write("tulip.svg", kTulipDesign);
    for (const fs::path& program : {fs::path(KORVANELL_BINARY), s.program}) {
        const ProcessResult r = s.run(program, {"--extension=output", "--format=csv", svg});
        ASSERT_EQ(r.status, 0) << program << r.stderr_bytes;
        EXPECT_NE(r.stdout_bytes.find("\"$\",\"0\",\"#dc141e\",\"Red\",\"Korvanell Workshop Basics\",\"KWB-103\""),
                  std::string::npos)
            << program << "\n"
            << r.stdout_bytes.substr(0, 400);
        EXPECT_NE(r.stdout_bytes.find("\"$\",\"1\",\"#f58214\",\"Orange\",\"Korvanell Workshop Basics\",\"KWB-104\""),
                  std::string::npos)
            << program << "\n"
            << r.stdout_bytes.substr(0, 400);
    }
}

TEST(InstalledProgram, InkscapeOffersEveryFormatTheProgramWrites) {
    InstalledSandbox s;
    REQUIRE_EDITOR(s);
    const std::string svg = s.write("tulip.svg", kTulipDesign);
    // Asked for a type it does not know, the editor lists every type it can save in.
    const ProcessResult r = s.editor_run({"--export-type=nosuchtype", svg});
    const std::size_t list = r.stderr_bytes.find("Allowed values: [");
    ASSERT_NE(list, std::string::npos) << r.stderr_bytes;
    const std::string allowed = r.stderr_bytes.substr(list, r.stderr_bytes.find(']', list) - list);
    std::size_t writers = 0;
    for (const auto& format : tormelay::supported_formats()) {
        if (!format.writer) continue;
        ++writers;
        EXPECT_NE(allowed.find("." + format.extension + ","), std::string::npos) << format.extension << "\n" << allowed;
    }
    EXPECT_GT(writers, 0u);
    // Every description of ours loaded: the editor reports the ones it cannot use in its log.
    EXPECT_EQ(read_file(s.config / "extension-errors.log").find("Korvanell"), std::string::npos)
        << read_file(s.config / "extension-errors.log");
}

TEST(InstalledProgram, InkscapeSavesThroughItTheBytesTheProgramWritesAndOpensThem) {
    InstalledSandbox s;
    REQUIRE_EDITOR(s);
    const std::string svg = s.write("tulip.svg", kTulipDesign);
    const ProcessResult direct = s.run(KORVANELL_BINARY, {"--extension=output", "--format=dst", svg});
    ASSERT_EQ(direct.status, 0) << direct.stderr_bytes;
    ASSERT_FALSE(direct.stdout_bytes.empty());

    const fs::path out = s.root / "tulip.dst";
    const ProcessResult r = s.editor_run({"--export-filename=" + out.string(), svg});
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    ASSERT_TRUE(fs::exists(out)) << r.stderr_bytes << read_file(s.config / "extension-errors.log");
    EXPECT_EQ(read_file(out), direct.stdout_bytes);

    // And opens the file it saved again: the stitches come back as a drawing.
    const fs::path back = s.root / "back.svg";
    const ProcessResult opened = s.editor_run({"--export-filename=" + back.string(), out.string()});
    EXPECT_EQ(opened.status, 0) << opened.stderr_bytes;
    EXPECT_NE(read_file(back).find("<path"), std::string::npos) << opened.stderr_bytes;
}

// The editor runs a menu command with the values its dialog last held, which it keeps in its
// preferences under the description's id: set there, a value other than the default reaches the
// installed program through the generated description and changes what the command does. The
// editor offers its menu commands only with a window, so it runs on a virtual screen; a command
// that writes a message would stop there at the editor's message box, so the one run is silent.
TEST(InstalledProgram, InkscapeRunsAMenuCommandWithTheOptionValuesOfItsDialog) {
    InstalledSandbox s;
    REQUIRE_EDITOR(s);
    const fs::path virtual_screen = korvanell_e2e::find_program("xvfb-run");
    const fs::path timeout = korvanell_e2e::find_program("timeout");
    if (virtual_screen.empty() || timeout.empty()) GTEST_SKIP() << "xvfb-run is not installed";

    // No welcome screen; the apply-attribute dialog last set to a key and a value.
    std::ofstream(s.config / "preferences.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
           "<inkscape xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" version=\"1\">\n"
           "  <group id=\"options\"><group id=\"boot\" enabled=\"0\"/></group>\n"
           "  <group id=\"extensions\" org.korvanell.apply_attribute.key=\"running_stitch_length_mm\"\n"
           "         org.korvanell.apply_attribute.value=\"2.2\"/>\n"
           "</inkscape>\n";
    const std::string svg = s.write("tulip.svg", kTulipDesign);
    const fs::path out = s.root / "applied.svg";
    // The editor names a command's action after its id, with dashes for underscores.
    const std::string actions =
        "--actions=select-by-id:p2;org.korvanell.apply-attribute.noprefs;export-filename:" + out.string() +
        ";export-do";
    const ProcessResult r =
        s.run(timeout,
              {"120", virtual_screen.string(), "-a", s.editor.string(), "--with-gui", "--batch-process", actions, svg},
              {{"TMPDIR", s.tmp.string()}});
    EXPECT_EQ(r.status, 0) << r.stderr_bytes;
    const std::string written = read_file(out);
    ASSERT_FALSE(written.empty()) << r.stderr_bytes << read_file(s.config / "extension-errors.log");
    // The start tag of the element with that id.
    auto tag = [&](std::string_view id) {
        const std::size_t at = written.find("id=\"" + std::string(id) + "\"");
        if (at == std::string::npos) return std::string();
        const std::size_t start = written.rfind('<', at);
        return written.substr(start, written.find('>', at) - start);
    };
    EXPECT_NE(tag("p2").find("korvanell:running_stitch_length_mm=\"2.2\""), std::string::npos) << written;
    // Only the selected path.
    EXPECT_EQ(tag("p1").find("running_stitch_length_mm"), std::string::npos) << written;
}
