/*
 * Letter files from a folder become glyph layers of one document, and the tests follow that path
 * in its own order. First come the file search and the letter read from a file name, each called
 * directly. Then whole runs import machine files, which the tests write themselves, and SVG files,
 * which they write as text. The last test covers a missing folder and a folder without letters.
 * Each test works in a temporary folder of its own, so the files of one cannot turn up in the
 * search of another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/shapes.h"
#include "lib/extensions/lettering/letters_to_font.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "tests/lib/extensions/command_support.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::glyph_layers;
using test::run_command;

// The viewBox has the size of the page, so one user unit is one pixel and positions can be
// compared without a scale.
const std::string PAGE = "width='100' height='100' viewBox='0 0 100 100'";

// A letter of two runs of stitches with a trim between them, in tenths of a millimetre.
void write_letter(const fs::path& path, double size) {
    // With a size of 100 the letter is 10 mm wide and 20 mm high, since the second run climbs to
    // twice the size.
    tormelay::EmbPattern p;
    p.add_thread(0x000000);
    p.stitch_abs(0, 0);
    p.stitch_abs(size, 0);
    p.stitch_abs(size, size);
    p.trim();
    p.stitch_abs(0, size);
    p.stitch_abs(0, 2 * size);
    p.end();
    // The parent folder is made first because one of the letters is written into a subfolder.
    fs::create_directories(path.parent_path());
    tormelay::write(p, path.string());
}

std::vector<std::string> glyph_labels(const std::vector<host::Node>& nodes) {
    std::vector<std::string> out;
    for (const host::Node& n : nodes) out.push_back(n.get(INKSCAPE_LABEL, ""));
    return out;
}

TEST(LettersToFont, FindsLetterFilesByPatternThenLowerCasePattern) {
    test::TempDir dir("letter-files");
    for (const char* name : {"A.DST", "sub/b.dst", "sub/deeper/C.DST", "notes.txt", "x.DSTX"}) {
        fs::create_directories((dir.path() / name).parent_path());
        dir.write(name, "");
    }
    // The link leads to the same files again. If the search followed it, link/b.dst would show up
    // in the lists below.
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
    auto names = [&](const std::string& pattern) {
        std::vector<std::string> out;
        for (const fs::path& p : find_letter_files(dir.path(), pattern)) out.push_back(fs::relative(p, dir.path()));
        return out;
    };
    // Matches of the pattern as written come first, and those of its lower-case form follow. That
    // is why sub/b.dst stands behind sub/deeper/C.DST. The pattern has to cover the whole name, so
    // x.DSTX is no match.
    EXPECT_EQ(names("*.DST"), (std::vector<std::string>{"A.DST", "sub/deeper/C.DST", "sub/b.dst"}));
    // Both forms of this pattern are the same, yet the file is listed once. The search does not go
    // from lower case to upper case, so A.DST is missing.
    EXPECT_EQ(names("*.dst"), (std::vector<std::string>{"sub/b.dst"}));
    // The pattern is held against the file name without its folders, which lets a single-letter
    // name match at any depth while notes.txt stays out.
    EXPECT_EQ(names("?.*"), (std::vector<std::string>{"A.DST", "sub/b.dst", "sub/deeper/C.DST", "x.DSTX"}));
}

TEST(LettersToFont, LetterOfAFileName) {
    // XML entities stand for characters that are awkward in file names, and a prefix up to the
    // underscore is dropped. The name ends at its first dot, so a.b.c gives a, and a name that
    // starts with a dot gives no letter.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A.DST", "A"},           {"&amp;.DST", "&"}, {"&lt;.svg", "<"}, {"uppercase_Q.SVG", "Q"},
        {"\u00E9.pes", "\u00E9"}, {"a.b.c", "a"},     {".DST", ""},
    };
    for (const auto& [name, letter] : cases) EXPECT_EQ(letter_of_file_name(name), letter) << name;
}

TEST(LettersToFont, MachineFilesBecomeGlyphLayersOnTheBaseline) {
    test::TempDir dir("letters-machine");
    write_letter(dir.path() / "A.DST", 100);
    write_letter(dir.path() / "b.DST", 50);
    write_letter(dir.path() / "&amp;.DST", 80);
    write_letter(dir.path() / "sub" / "c.DST", 60);

    const auto ran =
        run_command<LettersToFont>(test::svg_document("", PAGE), {"--notebook=x", "--font-dir=" + dir.path().string(),
                                                                  "--file-format=*.DST", "--margin-left=5"});
    EXPECT_EQ(ran.messages, "");
    const host::Node root = ran.doc().root();
    const std::vector<host::Node> layers = glyph_layers(root);
    // The layers stand in the reverse of the file order: the name beginning with an ampersand
    // sorts first and ends up last in the document. The last layer is also the one left visible.
    EXPECT_EQ(glyph_labels(layers),
              (std::vector<std::string>{"GlyphLayer-c", "GlyphLayer-b", "GlyphLayer-A", "GlyphLayer-&"}));
    for (const host::Node& layer : layers) {
        EXPECT_EQ(layer.groupmode(), "layer");
        EXPECT_EQ(layer.get("style"),
                  layer == layers.back() ? std::nullopt : std::optional<std::string>("display:none"));
        // Left edge on the margin, bottom edge on the page's bottom edge.
        const toolkit::Box box = host::bounding_box(layer);
        // The margin is given in millimetres, so 5 becomes about 18.9 pixels.
        EXPECT_NEAR(box.left, 5 * PIXELS_PER_MM, 1e-6) << *layer.label();
        EXPECT_NEAR(box.bottom, 100, 1e-6) << *layer.label();
    }
    // The glyph group keeps the file's name; it is no layer of its own.
    const host::Node group = layers.back().first_child();
    // The entity stays undecoded here, while the layer's label above holds the plain ampersand.
    EXPECT_EQ(group.label(), "&amp;.DST");
    EXPECT_EQ(group.groupmode(), std::nullopt);

    // Four letters were imported, but they share a single baseline guide.
    ASSERT_EQ(ran.doc().guides().size(), 1u);
    EXPECT_EQ(ran.doc().guides()[0].label(), "baseline");
    // Guide positions count from the bottom of the page, so zero is the edge on which the letters
    // stand.
    EXPECT_EQ(ran.doc().guides()[0].get("position"), "0,0.0");
}

TEST(LettersToFont, ImportCommandsChooseHowTrimsArrive) {
    test::TempDir dir("letters-commands");
    write_letter(dir.path() / "A.DST", 100);
    auto run = [&](const std::string& mode) {
        return run_command<LettersToFont>(test::svg_document("", PAGE),
                                          {"-d", dir.path().string(), "-f", "*.DST", "-c", mode});
    };

    const auto none = run("none");
    const host::Node layer = glyph_layers(none.doc().root()).at(0);
    const std::vector<host::Node> children = layer.children();
    // The trim splits the letter into two paths and leaves no element of its own in this mode.
    EXPECT_EQ(children.size(), 2u);  // one path per run of stitches
    for (const host::Node& child : children) EXPECT_TRUE(child.has_tag("svg:path"));

    const auto symbols = run("symbols");
    // In this mode the trim needs two things, the symbol's definition in the document and a use
    // element that places it.
    EXPECT_TRUE(symbols.doc().get_element_by_id("korvanell_trim"));
    EXPECT_FALSE(symbols.doc().xpath("//svg:use").empty());
}

TEST(LettersToFont, SvgFilesGiveTheirGroupsAndShapes) {
    test::TempDir dir("letters-svg");
    const std::string head = std::string(test::SVG_HEAD) + PAGE + ">";
    dir.write("uppercase_Q.SVG",
              head +
                  "<metadata/><g id='q1'><path d='M 0 0 L 10 10'/></g><rect id='q2' x='20' width='5' "
                  "height='5'/><text id='q3'>Q</text></svg>");
    dir.write("empty_E.SVG", head + "<metadata/><text>E</text></svg>");
    dir.write("broken_B.SVG", "<svg");
    dir.write(".SVG", head + "<path d='M 0 0 L 1 1'/></svg>");

    const auto ran = run_command<LettersToFont>(test::svg_document("", PAGE),
                                                {"--font-dir=" + dir.path().string(), "--file-format=*.SVG"});
    const std::vector<host::Node> layers = glyph_layers(ran.doc().root());
    // One layer comes from four files. The file for E holds nothing but metadata and text, the
    // broken file cannot be parsed, and the name .SVG yields no letter.
    EXPECT_EQ(glyph_labels(layers), (std::vector<std::string>{"GlyphLayer-Q"}));
    const host::Node group = layers.at(0).first_child();
    EXPECT_EQ(group.label(), "uppercase_Q.SVG");
    std::vector<std::string> tags;
    for (const host::Node& child : group.children()) tags.push_back(child.tag());
    // The metadata and the text are left behind, while the group and the rectangle arrive in
    // document order.
    EXPECT_EQ(tags, (std::vector<std::string>{"svg:g", "svg:rect"}));
    EXPECT_NE(ran.messages.find((dir.path() / "broken_B.SVG").string()), std::string::npos) << ran.messages;
    EXPECT_NE(ran.messages.find((dir.path() / ".SVG").string()), std::string::npos) << ran.messages;

    // A lower-case pattern for SVG files imports them the same way.
    dir.write("lower_r.svg", head + "<path d='M 0 0 L 1 1'/></svg>");
    // The lower-case file is written only now because the pattern *.SVG is also tried as *.svg, so
    // the run above would have found it too. The reverse does not hold, and the Q is not imported
    // again.
    const auto lower = run_command<LettersToFont>(test::svg_document("", PAGE),
                                                  {"--font-dir=" + dir.path().string(), "--file-format=*.svg"});
    EXPECT_EQ(glyph_labels(glyph_layers(lower.doc().root())), (std::vector<std::string>{"GlyphLayer-r"}));
}

TEST(LettersToFont, MissingFolderOrNoLettersChangeNothing) {
    test::TempDir dir("letters-none");
    const std::string svg = test::svg_document("", PAGE);
    auto ran = run_command<LettersToFont>(svg, {"--font-dir=" + (dir.path() / "gone").string(), "--file-format=*.DST"});
    EXPECT_EQ(ran.messages, "Font directory not found. Please specify an existing directory.\n");
    ran = run_command<LettersToFont>(svg, {"--font-dir=" + dir.path().string(), "--file-format=*.DST"});
    EXPECT_EQ(ran.messages, "");
    // This compares the run on the existing but empty folder, which ends without a message and
    // without adding a guide or a layer.
    EXPECT_EQ(ran.doc().root().to_string(), host::Document::parse(svg)->root().to_string());
}

}  // namespace
}  // namespace korvanell
