// The palette and thread-list tools run as Inkscape runs them, in a private home whose
// Inkscape configuration holds the palettes; Inkscape itself is a small script that records
// how it was called.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/style.h"
#include "tests/e2e/sandbox.h"
#include "tormelay/tormelay.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

// Runs the palette and thread-list commands on small documents and checks the messages, the
// returned document and the files left in the home folder. The sandbox only works out where
// Inkscape's palettes belong and does not create the folder, because several tests first check
// what a command does without it. Documents are built from a body inside one layer, with three
// strokes as the usual design to recolour. Some tests chain commands, so that the palette or
// colour list written by one run is the input of the next and the order of the runs matters.
struct PaletteToolsSandbox : korvanell_e2e::Sandbox {
    fs::path palettes = root / "home" / ".config" / "inkscape" / "palettes";
    PaletteToolsSandbox() : korvanell_e2e::Sandbox("palette_tools") {}
};

// A page of 100 mm; `size` gives another.
std::string document(const std::string& body,
                     const std::string& size = "width='100mm' height='100mm' viewBox='0 0 100 100'") {
    // With the default size 100 units span 100 mm, so a user unit is a millimetre. The body lands
    // in the group with the id "layer", which tests use to look at the resulting children.
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
           "xmlns:korvanell='http://korvanell.org/namespace' " +
           size +
           ">"
           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id='layer' inkscape:groupmode='layer'>" +
           body + "</g></svg>";
}

// A property that is not set gives an empty string, so a missing colour shows up as a failed
// comparison.
std::string style_of(const host::Document& doc, const char* id, const char* property) {
    return host::node_style(doc.get_element_by_id(id)).get(property).value_or("");
}

// Three strokes, three colours.
std::string three_runs(const char* first, const char* second, const char* third) {
    // Horizontal lines from x 10 to 60 at heights 10, 30 and 50, with the ids p1 to p3 in sewing
    // order. Equal neighbouring colours join into one run, so the arguments also decide how many
    // runs a thread list meets.
    const auto stroke = [](const char* id, int y, const char* color) {
        return "<path id='" + std::string(id) + "' d='M 10," + std::to_string(y) + " L 60," + std::to_string(y) +
               "' style='fill:none;stroke:" + color + ";stroke-width:0.5'/>";
    };
    return document(stroke("p1", 10, first) + stroke("p2", 30, second) + stroke("p3", 50, third));
}

TEST(PaletteTools, GeneratedPaletteIsReadByTheCatalogue) {
    PaletteToolsSandbox s;
    const fs::path folder = s.root / "out";
    fs::create_directories(folder);
    const std::string svg =
        s.write("chart.svg",
                document("<text id='t' style='fill:rgb(240,186,212)'><tspan>Sugar Pink 1624</tspan></text>"));
    ProcessResult r = s.run({"--extension=generate_palette", "--id=t", "--palette_name=Metro",
                             "--palette_folder=" + folder.string(), "--options=x", svg});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    // Both sides are parsed and written out the same way, so only a real change to the document
    // would show, not a difference in formatting.
    EXPECT_EQ(host::Document::parse(r.stdout_bytes)->to_string(), host::Document::parse(read_file(svg))->to_string());
    // The text "Sugar Pink 1624" is split into a name and a number, and the colour comes from the
    // text's fill. The name is set to the right in 30 columns: 20 spaces and the 10 characters of
    // "Sugar Pink".
    EXPECT_EQ(read_file(folder / "Korvanell Metro.gpl"),
              "GIMP Palette\nName: Korvanell: Metro\nColumns: 4\n# RGB Value\t                    Color Name   Number\n"
              "240\t186\t212\t" +
                  std::string(20, ' ') + "Sugar Pink    1624");

    // A name that would lead out of the folder writes nothing anywhere.
    r = s.run(
        {"--extension=generate_palette", "--id=t", "--palette_name=../x", "--palette_folder=" + folder.string(), svg});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.stderr_bytes.find("../x"), std::string::npos) << r.stderr_bytes;
    std::vector<fs::path> written;
    // The whole sandbox is searched, because "../x" seen from the folder "out" would land one
    // level up, directly in the root. Only the file of the first run may be there.
    for (const auto& entry : fs::recursive_directory_iterator(s.root)) {
        if (entry.path().extension() == ".gpl") written.push_back(entry.path());
    }
    EXPECT_EQ(written, std::vector<fs::path>{folder / "Korvanell Metro.gpl"});

    // Without a folder the palette goes to Inkscape's, where the catalogue finds it as "Metro".
    r = s.run({"--extension=generate_palette", "--id=t", "--palette_name=Metro", svg});
    // The palettes folder does not exist yet; the command reports that and leaves creating it to
    // the user, here to the next line.
    EXPECT_EQ(r.stderr_bytes,
              "Korvanell cannot find your palette folder automatically. Please enter the path manually.\n");
    fs::create_directories(s.palettes);
    r = s.run({"--extension=generate_palette", "--id=t", "--palette_name=Metro", svg});
    EXPECT_EQ(r.stderr_bytes, "");
    ASSERT_TRUE(fs::exists(s.palettes / "Korvanell Metro.gpl"));
    // The entry has a name and a number but no colour, so the colour must come from the palette
    // installed just before.
    const std::string list = s.write("list.txt", "1 Pink 1624\n");
    r = s.run({"--extension=apply_threadlist", "--filepath=" + list, "--method=2", "--palette=Metro",
               s.write("one.svg", three_runs("#000000", "#000000", "#000000"))});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    // #f0bad4 is 240, 186, 212 in hexadecimal, the fill of the swatch text at the start. The three
    // strokes are all black and form one run, so the single entry of the list reaches p3 too.
    EXPECT_EQ(style_of(*host::Document::parse(r.stdout_bytes), "p3", "stroke"), "#f0bad4");
}

TEST(PaletteTools, CustomPaletteIsInstalledUnderTheProgramsName) {
    PaletteToolsSandbox s;
    const std::string svg = s.write("d.svg", document(""));
    const std::string garden = s.write("garden.gpl", "GIMP Palette\nName: Garden\n");
    ProcessResult r = s.run({"--extension=install_custom_palette", "--filepath=" + garden, svg});
    EXPECT_EQ(r.stderr_bytes,
              "Korvanell cannot find your palette folder automatically. Please install your palette manually.\n");
    fs::create_directories(s.palettes);
    // The order matters: the last case names the copy that the first one makes. The text file
    // starts with a proper palette header and is still refused, so the ending of the name decides.
    const struct {
        std::string file;
        const char* message;
    } cases[] = {{garden, ""},
                 {s.write("x.txt", "GIMP Palette\n"), "Wrong file type. Korvanell only accepts gpl color palettes.\n"},
                 {(s.root / "missing.gpl").string(), "File does not exist.\n"},
                 // Installing the installed copy again is no error.
                 {(s.palettes / "Korvanell garden.gpl").string(), ""}};
    for (const auto& c : cases) {
        r = s.run({"--extension=install_custom_palette", "--filepath=" + c.file, "--notebook=x", svg});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stderr_bytes, c.message) << c.file;
    }
    // The content is compared after the copy was installed onto itself, which must not empty or
    // damage it.
    EXPECT_EQ(read_file(s.palettes / "Korvanell garden.gpl"), "GIMP Palette\nName: Garden\n");
    std::size_t files = 0;
    // One file means that the refused cases left nothing behind and that the program's name was
    // not put in front of the installed copy a second time.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(s.palettes)) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(PaletteTools, InstallCopiesTheBundledPalettesAndSymbolLibrary) {
    PaletteToolsSandbox s;
    const std::string svg = s.write("d.svg", document(""));
    const fs::path config = s.root / "home" / ".config" / "inkscape";
    const std::string success = "Successfully installed Addons.\n\nPlease restart Inkscape.\n";

    ProcessResult r = s.run({"--extension=install", "--notebook=x", svg});
    EXPECT_EQ(r.stderr_bytes, success);
    // With nothing selected the command still reports success, but it must not even create the
    // configuration folder.
    EXPECT_FALSE(fs::exists(config));

    // The palettes folder was not prepared here, unlike in the tests above, so the command has to
    // create it.
    r = s.run({"--extension=install", "--install-palettes=true", svg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stderr_bytes, success);
    const fs::path bundled = fs::path(KORVANELL_SOURCE_DIR) / "resources";
    std::size_t palettes = 0;
    for (const auto& entry : fs::directory_iterator(bundled / "palettes")) {
        ++palettes;
        EXPECT_EQ(read_file(config / "palettes" / entry.path().filename()), read_file(entry.path()))
            << entry.path().filename();
    }
    // An empty source folder would let the loop pass without comparing anything.
    EXPECT_GT(palettes, 0u);
    // Choosing the palettes must not bring the symbols along.
    EXPECT_FALSE(fs::exists(config / "symbols"));

    r = s.run({"--extension=install", "--install-symbol-libraries=true", svg});
    EXPECT_EQ(r.stderr_bytes, success);
    EXPECT_EQ(read_file(config / "symbols" / "korvanell.svg"),
              read_file(bundled / "addons" / "symbols" / "korvanell.svg"));

    // A folder in the way of a copy is reported with the copy's own error.
    fs::remove(config / "symbols" / "korvanell.svg");
    // The child "x" keeps the folder from being empty, so it cannot simply be replaced by the file
    // of the same name.
    fs::create_directories(config / "symbols" / "korvanell.svg" / "x");
    r = s.run({"--extension=install", "--install-symbol-libraries=true", svg});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.stderr_bytes.starts_with("Could not install color palettes. Please file an issue on https://"))
        << r.stderr_bytes;
}

TEST(PaletteTools, SplitTextAsksInkscapeForTheBoxOnACopyAndStacksTheLines) {
    PaletteToolsSandbox s;
    const fs::path tmp = s.root / "tmp";
    fs::create_directories(tmp);
    // Inkscape as a script: records its arguments and what it was given, answers four numbers.
    const fs::path record = s.root / "record";
    // The shell loop runs through the arguments and leaves the last one, the input file, in
    // "last". The file has to be copied right away because the program removes its temporary
    // folder afterwards. The warning printed ahead of the numbers checks that the program picks
    // out the four values and is not misled by other output.
    const std::string fake = s.write("inkscape",
                                     "#!/bin/sh\n"
                                     "printf '%s\\n' \"$@\" > '" +
                                         record.string() +
                                         "'\n"
                                         "for last; do :; done\n"
                                         "cp \"$last\" '" +
                                         record.string() +
                                         ".svg'\n"
                                         "echo 'WARNING: fonts'\nprintf '10\\n20\\n30\\n40\\n'\n");
    ::chmod(fake.c_str(), 0755);
    const std::string svg =
        s.write("d.svg", document("<rect id='first' width='1' height='1'/>"
                                  "<text id='t' transform='translate(5,0)' style='font-size:4px;fill:#ff0000;"
                                  "shape-inside:url(#r)'><tspan>Red 1</tspan><tspan>Green 2</tspan><tspan></tspan>"
                                  "<tspan>Blue 3</tspan></text>",
                                  // Inkscape answers in px: one user unit each here.
                                  "width='200' height='100'"));
    // TMPDIR points to a folder used by nothing else, so anything still in it after the run was
    // left there by the program.
    const ProcessResult r = s.run(KORVANELL_BINARY, {"--extension=palette_split_text", "--id=t", svg},
                                  {{"INKSCAPE_COMMAND", fake}, {"TMPDIR", tmp.string()}});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");

    std::vector<std::string> args;
    std::istringstream lines(read_file(record));
    // The script prints one argument per line, so the lines are the argument list.
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5),
              (std::vector<std::string>{"--query-id=t", "-X", "-Y", "-W", "-H"}));
    // The path is checked in pieces, since only the beginning of the temporary folder's name is
    // fixed.
    EXPECT_EQ(fs::path(args[5]).filename(), "input.svg");
    EXPECT_TRUE(fs::path(args[5]).parent_path().filename().string().starts_with("inkscape-command"));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is removed";
    // Inkscape saw the text without its transform.
    const auto seen = host::Document::parse(read_file(record.string() + ".svg"));
    ASSERT_TRUE(seen->get_element_by_id("t"));
    EXPECT_FALSE(seen->get_element_by_id("t").has("transform"));

    const auto out = host::Document::parse(r.stdout_bytes);
    EXPECT_FALSE(out->get_element_by_id("t"));
    const auto children = out->get_element_by_id("layer").children();
    ASSERT_EQ(children.size(), 4u);
    // The answers 10, 20, 30, 40 are x, y, width and height. The empty tspan is dropped and the
    // other three share the height: line n lies at 20 + 40 * n / 3, which gives about 33.33, 46.67
    // and 60, the bottom of the box.
    const struct {
        const char* text;
        double y;
    } expected[] = {{"Red 1", 20 + 40 * 1.0 / 3}, {"Green 2", 20 + 40 * 2.0 / 3}, {"Blue 3", 60}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i].text(), expected[i].text);
        EXPECT_EQ(children[i].get("x"), "10.0");
        // A missing y becomes "nan", which std::stod accepts and EXPECT_NEAR fails on, so the test
        // reports it without an exception.
        EXPECT_NEAR(std::stod(children[i].get("y", "nan")), expected[i].y, 1e-9);
        // The box was measured without the transform, so the new texts must carry it to appear
        // where the old one did.
        EXPECT_EQ(children[i].get("transform"), "translate(5,0)");
        // The shape-inside entry is gone; with it the lines would still flow into the shape
        // instead of standing at their own x and y.
        EXPECT_EQ(children[i].get("style"), "font-size:4px;fill:#ff0000");
    }
    // The rectangle came before the text in the input and now follows the new lines, so these are
    // put at the start of the layer.
    EXPECT_EQ(children[3].id(), "first");
}

TEST(PaletteTools, SplitTextWithoutInkscapeKeepsTheText) {
    PaletteToolsSandbox s;
    const std::string svg =
        s.write("d.svg", document("<text id='t' transform='translate(5,0)'><tspan>a</tspan><tspan>b</tspan></text>"));
    const ProcessResult r = s.run(KORVANELL_BINARY, {"--extension=palette_split_text", "--id=t", svg},
                                  {{"INKSCAPE_COMMAND", (s.root / "no-such-program").string()}});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.stderr_bytes.starts_with("Korvanell cannot ask Inkscape where this text lies: t\n"))
        << r.stderr_bytes;
    // The transform is still on the text, so taking it off for the measurement must not reach the
    // returned document when the call fails.
    EXPECT_EQ(host::Document::parse(r.stdout_bytes)->to_string(), host::Document::parse(read_file(svg))->to_string());
}

TEST(PaletteTools, ThreadlistFolderEndsTheRunWithoutDocument) {
    PaletteToolsSandbox s;
    const ProcessResult r = s.run({"--extension=apply_threadlist", "--filepath=" + s.root.string(),
                                   s.write("d.svg", three_runs("#ff0000", "#00ff00", "#0000ff"))});
    // This error ends with status 1 and prints no document, whereas the palette commands above
    // report their problems with status 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.stderr_bytes,
              "The filepath specified is not a file but a dictionary.\nPlease choose a threadlist file to import.\n");
}

TEST(PaletteTools, ExportedColourListRecoloursAThreeRunDesignInOrder) {
    PaletteToolsSandbox s;
    // The list is written by the program's own export, so this covers writing and reading
    // together. The two designs have no colour in common, so a stroke that was skipped would keep
    // a colour that cannot match.
    ProcessResult r = s.run(
        {"--extension=output", "--format=col", s.write("source.svg", three_runs("#102030", "#405060", "#708090"))});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    const std::string col = s.write("design.col", r.stdout_bytes);
    r = s.run({"--extension=apply_threadlist", "--filepath=" + col,
               s.write("d.svg", three_runs("#ff0000", "#00ff00", "#0000ff"))});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    const auto out = host::Document::parse(r.stdout_bytes);
    EXPECT_EQ(style_of(*out, "p1", "stroke"), "#102030");
    EXPECT_EQ(style_of(*out, "p2", "stroke"), "#405060");
    EXPECT_EQ(style_of(*out, "p3", "stroke"), "#708090");
}

TEST(PaletteTools, CutworkThreadOfAnInfListSetsTheNeedle) {
    PaletteToolsSandbox s;
    tormelay::EmbPattern pattern;
    // Only the description sets the two threads apart: "Cut 2" must become needle 2, and "Plain"
    // must leave p2 without the attribute.
    for (const auto& [color, description] : {std::pair{"#102030", "Cut 2"}, std::pair{"#405060", "Plain"}}) {
        tormelay::EmbThread thread;
        thread.set_hex_color(color);
        thread.description = description;
        pattern.add_thread(thread);
    }
    pattern.add_stitch_absolute(tormelay::STITCH, 0, 0);
    pattern.end();
    const std::string inf = (s.root / "list.inf").string();
    // The call is given no format besides the .inf ending of the path.
    tormelay::write(pattern, inf);
    const ProcessResult r = s.run({"--extension=apply_threadlist", "--filepath=" + inf,
                                   s.write("d.svg", three_runs("#ff0000", "#00ff00", "#0000ff"))});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    const auto out = host::Document::parse(r.stdout_bytes);
    EXPECT_EQ(out->get_element_by_id("p1").get("korvanell:cutwork_needle"), "2");
    EXPECT_FALSE(out->get_element_by_id("p2").has("korvanell:cutwork_needle"));
    // The list has two threads and the design three runs, so the third has no entry to take a
    // colour from.
    EXPECT_EQ(style_of(*out, "p3", "stroke"), "#0000ff") << "runs beyond the list keep their colour";
}

// Nothing to colour: the command says so and changes nothing. (Without a display it says that it
// needs one: tests/lib/extensions/test_window_commands.cpp.)
TEST(PaletteTools, ApplyPaletteWithNothingToColourChangesNothing) {
    PaletteToolsSandbox s;
    const std::string design = document("<text id='t'>x</text>");
    const std::string svg = s.write("d.svg", design);
    const ProcessResult r = s.run({"--extension=apply_palette", svg});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.stderr_bytes.starts_with(
        "There are no objects in the entire document that Korvanell knows how to work with.\n\n"
        "Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n\n"
        "There is no stitchable element in the document.\n"))
        << r.stderr_bytes;
    // The design has a text but no stitchable element, and it must come back unchanged although
    // the command had something to report.
    EXPECT_EQ(host::Document::parse(r.stdout_bytes)->to_string(), host::Document::parse(design)->to_string());
}

}  // namespace
