// Batch lettering and lettering along a path, run as Inkscape runs them, with a small font
// written into the sandbox's home. Archives are opened by python3's zipfile, machine files read
// back through the import command.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/document.h"
#include "host/shapes.h"
#include "lib/svg/path.h"
#include "tests/e2e/sandbox.h"
#include "tests/lib/lettering/font_fixtures.h"

namespace fs = std::filesystem;
using korvanell::ProcessResult;
using korvanell_e2e::read_file;

namespace {

using korvanell_e2e::find_program;

// Runs the batch lettering and lettering along path commands and checks their archives, messages
// and laid-out letters. `BatchLetteringSandbox` writes a font into its home, then runs the program
// on a document through `command` or `batch`, and `unzip` turns the archive bytes into names and
// contents. SVG members are parsed as documents, while DST members are measured by `dst_width`.
// Runs keep their temporary files in a folder that many of the tests expect to find empty
// afterwards, on success as on failure.
const std::string kFontLinks =
    "You can find a list with all font names on our website: https://korvanell.github.io/fonts/\n";
// Compared byte for byte with what the program prints, including the line break at the end, so
// both texts have to follow the program's wording exactly.
const std::string kFormatLinks =
    "You can find a list with all supported file formats our website: "
    "https://korvanell.github.io/docs/manual/file-formats/\n";

// Size and view box are both 200, and the layer has no transform, so coordinates in `content` are
// page coordinates.
std::string page(const std::string& content) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">"
           "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<g id=\"layer1\" inkscape:groupmode=\"layer\" inkscape:label=\"Layer 1\">" +
           content + "</g></svg>";
}

// The default drawing around the text. It gives a design something to stitch besides letters, and
// its id lets a test check that it is still there.
const std::string kFrame = "<path id=\"frame\" d=\"M 20,20 L 60,20\" style=\"fill:none;stroke:#ff0000\"/>";

// Must be made inside a running test, because the base class takes the current test's name for its
// folder.
struct BatchLetteringSandbox : korvanell_e2e::Sandbox {
    // Initialised after the base class, which has set `root` by then; lying inside `root`, it is
    // removed with it.
    fs::path tmp = root / "tmp";

    BatchLetteringSandbox() : korvanell_e2e::Sandbox("batch_lettering") {
        // The folder has to exist before a run, since TMPDIR will point to it.
        fs::create_directories(tmp);
        // Letters 10 wide and 20 tall, 12 apart, sewn as running stitch.
        const std::string letters = "ABCEKLNabceilnox";
        std::string glyphs, advances;
        for (char c : letters) {
            glyphs +=
                korvanell::test::glyph_layer(std::string(1, c),
                                             "<path style=\"fill:none;stroke:#000000\" d=\"M 0,0 L 10,0 L 10,-20\"/>");
            advances += std::string(advances.empty() ? "" : ", ") + "\"" + c + "\": 12";
        }
        // The folder's name, `batchfont`, is what the lettering settings store; the name in
        // font.json, "Batch Font", is what `--font` takes.
        const fs::path font = root / "home" / ".korvanell" / "fonts" / "batchfont";
        fs::create_directories(font);
        // The scale limits 0.5 and 2 are what the scale cases run into: 30 % is raised to 50 and
        // 900 % lowered to 200. The temporary stream closes at the end of the statement, so the
        // file is complete before a run.
        std::ofstream(font / "font.json") << "{\"name\": \"Batch Font\", \"leading\": 50, \"auto_satin\": false, "
                                             "\"min_scale\": 0.5, \"max_scale\": 2, \"horiz_adv_x\": {" +
                                                 advances + "}}";
        std::ofstream(font / "ltr.svg") << korvanell::test::glyph_document(glyphs);
    }

    // Runs the program on `document` with its temporary files in `tmp`.
    ProcessResult command(std::vector<std::string> args, const std::string& document) const {
        // Each call overwrites doc.svg, so a sandbox can be used for several runs in a row, one
        // after the other.
        args.push_back(write("doc.svg", document));
        return run(KORVANELL_BINARY, args, {{"TMPDIR", tmp.string()}});
    }

    // The default font is put in front of the caller's options, so a `--font` among them comes
    // later and decides. The test of the option messages depends on this.
    ProcessResult batch(std::vector<std::string> args, const std::string& document = page(kFrame)) const {
        args.insert(args.begin(), {"--extension=batch_lettering", "--font=Batch Font"});
        return command(std::move(args), document);
    }

    // The members' names in order; their bytes go to `members`.
    std::vector<std::string> unzip(const std::string& archive_bytes,
                                   std::map<std::string, std::string>& members) const {
        const fs::path into = root / "unzipped";
        // Tests unpack several archives in one sandbox; clearing the folder keeps members of an
        // earlier one from being read as members of this one.
        fs::remove_all(into);
        fs::create_directories(into);
        const fs::path archive = root / "out.zip";
        std::ofstream(archive, std::ios::binary) << archive_bytes;
        const fs::path python = find_program("python3");
        // An ASSERT cannot be used in a function that returns a value, so a missing python3 is
        // recorded here and the run below fails as well.
        EXPECT_FALSE(python.empty()) << "python3 reads the archives";
        const ProcessResult r = korvanell_e2e::unzip_stored(python, archive, into);
        EXPECT_EQ(r.status, 0) << r.stderr_bytes;
        std::vector<std::string> names;
        std::string rest = r.stdout_bytes;
        // Takes the text up to the next line break and erases it together with the break: "a\nb\n"
        // yields "a", then "b", then ends. Text after the last break would not be taken.
        for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
            const std::string name = rest.substr(0, end);
            names.push_back(name);
            members[name] = read_file(into / name);
        }
        return names;
    }

    bool tmp_is_empty() const { return fs::is_empty(tmp); }
};

// The width of a DST design from its header's extents, in tenths of a millimetre.
int dst_width(const std::string& dst) {
    // The DST header is 512 bytes long, so a key found beyond it is stitch data and counts as
    // missing, which gives -1. atoi skips the blanks that pad the number and stops after its
    // digits.
    auto field = [&](const std::string& key) {
        const std::size_t at = dst.find(key);
        return at == std::string::npos || at > 512 ? -1 : std::atoi(dst.c_str() + at + key.size());
    };
    // The extents to the right and left of the origin add up: +X of 100 and -X of 50 make 150, or
    // 15 mm. With both fields missing the result is -2, which fails the tests' checks for a width
    // above 0.
    return field("+X:") + field("-X:");
}

// Splitting at the bar gives Anna, Ben, an empty text and Cleo. The empty one gets no file but
// keeps its number, so Cleo is 003 and not 002.
TEST(BatchLettering, OneMemberPerTextAndFormat) {
    BatchLetteringSandbox s;
    const ProcessResult r = s.batch({"--text=Anna|Ben||Cleo", "--separator=|", "--file-formats=dst,svg"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stderr_bytes, "");
    EXPECT_TRUE(s.tmp_is_empty());
    std::map<std::string, std::string> members;
    const std::vector<std::string> names = s.unzip(r.stdout_bytes, members);
    // The order counts too: text by text, and within a text the formats as they were listed.
    const std::vector<std::string> expected = {"000-Anna.dst", "000-Anna.svg", "001-Ben.dst",
                                               "001-Ben.svg",  "003-Cleo.dst", "003-Cleo.svg"};
    ASSERT_EQ(names, expected);
    for (const auto& [stem, text] : std::vector<std::pair<std::string, std::string>>{{"000-Anna", "Anna"},
                                                                                     {"001-Ben", "Ben"},
                                                                                     {"003-Cleo", "Cleo"}}) {
        // The machine file opens again, and holds the frame and its text.
        const ProcessResult opened = s.run({"--extension=input", s.write(stem + ".dst", members[stem + ".dst"])});
        EXPECT_EQ(opened.status, 0) << opened.stderr_bytes;
        EXPECT_NE(opened.stdout_bytes.find("<svg"), std::string::npos);
        EXPECT_GT(dst_width(members[stem + ".dst"]), 0);

        const std::string& svg = members[stem + ".svg"];
        EXPECT_TRUE(svg.starts_with("<svg")) << svg.substr(0, 40);
        auto document = host::Document::parse(svg);
        const std::vector<host::Node> groups = document->xpath("//svg:g[@korvanell:lettering]");
        ASSERT_EQ(groups.size(), 1u) << text;
        EXPECT_EQ(groups[0].get("inkscape:label", ""), "Korvanell Lettering");
        // The whole attribute is compared, so the order of the keys and the form of the numbers
        // (100, but 0.0) are part of the expectation. The font appears under its folder's name.
        EXPECT_EQ(groups[0].get("korvanell:lettering", ""),
                  "{\"text\": \"" + text +
                      "\", \"text_align\": 0, \"back_and_forth\": true, \"font\": \"batchfont\", \"scale\": 100, "
                      "\"trim_option\": 0, \"use_trim_symbols\": false, \"color_sort\": 0, \"letter_spacing\": 0.0, "
                      "\"word_spacing\": 0.0, \"line_height\": 0.0}");
        // One glyph group per letter; the number of bytes is the number of letters because these
        // texts are ASCII without spaces.
        EXPECT_EQ(document->xpath("//svg:g[@korvanell:letter-group='glyph']").size(), text.size());
        EXPECT_TRUE(document->get_element_by_id("frame"));
    }
}

// Each case passes the checks of the cases before it and fails the next one: text, font given,
// font known, formats given, formats supported.
TEST(BatchLettering, OptionsAreCheckedInOrder) {
    BatchLetteringSandbox s;
    const struct {
        std::vector<std::string> args;
        std::string messages;
    } cases[] = {
        {{"--text=", "--file-formats=dst"}, "Please specify a text\n"},
        {{"--text=Anna", "--font=", "--file-formats=dst"}, "Please specify a font\n"},
        {{"--text=Anna", "--font=No Such Font", "--file-formats=dst"},
         "Please specify a valid font name.\n" + kFontLinks},
        {{"--text=Anna", "--file-formats="}, "Please specify at least one output file format\n"},
        {{"--text=Anna", "--file-formats=xyz, 12"},
         "Please specify at least one file format supported by Korvanell\n" + kFormatLinks},
    };
    for (const auto& c : cases) {
        const ProcessResult r = s.batch(c.args);
        // A refused option still ends with status 0; only the message and the empty output tell it
        // from a finished run.
        EXPECT_EQ(r.status, 0) << c.messages;
        EXPECT_EQ(r.stderr_bytes, c.messages);
        // Nothing is written: the editor saves what comes out under the archive's name, and the
        // drawing is no archive.
        EXPECT_EQ(r.stdout_bytes, "") << c.messages;
        EXPECT_TRUE(s.tmp_is_empty());
    }
}

TEST(BatchLettering, FormatsScaleAndSpacingsReachTheFiles) {
    BatchLetteringSandbox s;
    // The settings, label and transform are checked in the last of `names` only, so that one has
    // to be an SVG file.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> names;
        std::string settings_part, destination_label, destination_transform;
    } cases[] = {
        {{"--text=Anna", "--file-formats= DST , xyz, Pes,svg"},
         {"000-Anna.dst", "000-Anna.pes", "000-Anna.svg"},
         "\"scale\": 100",
         "Batch Font scale 100%",
         "scale(1.0)"},
        // Below the font's smallest scale: raised to it.
        {{"--text=Anna", "--scale=30", "--file-formats=svg"},
         {"000-Anna.svg"},
         "\"scale\": 50",
         "Batch Font scale 50%",
         "scale(0.5)"},
        {{"--text=Anna", "--scale=57", "--file-formats=svg"},
         {"000-Anna.svg"},
         "\"scale\": 57",
         "Batch Font scale 57%",
         "scale(0.57)"},
        {{"--text=Anna", "--scale=900", "--file-formats=svg"},
         {"000-Anna.svg"},
         "\"scale\": 200",
         "Batch Font scale 200%",
         "scale(2.0)"},
        {{"--text=Ann a", "--trim=word", "--text-align=right", "--color-sort=line", "--use-command-symbols=true",
          "--letter_spacing=1.5", "--word_spacing=2", "--file-formats=svg"},
         {"000-Anna.svg"},
         "\"text_align\": 2, \"back_and_forth\": true, \"font\": \"batchfont\", \"scale\": 100, \"trim_option\": 2, "
         "\"use_trim_symbols\": true, \"color_sort\": 2, \"letter_spacing\": 1.5, \"word_spacing\": 2.0, "
         "\"line_height\": 0.0}",
         "Batch Font scale 100%",
         "scale(1.0)"},
        // A line break in the text with another separator makes one text of two lines.
        {{"--text=ab\\nce", "--separator=;", "--file-formats=svg"},
         {"000-abce.svg"},
         "\"text\": \"ab\\nce\"",
         "Batch Font scale 100%",
         "scale(1.0)"},
        // Only texts without ASCII letters and digits, and an empty one: named by their index.
        {{"--text=\u00e4;;\u00f6", "--separator=;", "--file-formats=svg"},
         {"000.svg", "002.svg"},
         "\"text\": \"\\u00",
         "Batch Font scale 100%",
         "scale(1.0)"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = s.batch(c.args);
        ASSERT_EQ(r.status, 0) << c.args[0] << r.stderr_bytes;
        std::map<std::string, std::string> members;
        // The names show how the options were read: " DST , xyz, Pes,svg" gives dst, pes and svg,
        // with blanks and case ignored and the unknown xyz dropped, and "Ann a" loses its space in
        // the file name.
        EXPECT_EQ(s.unzip(r.stdout_bytes, members), c.names) << c.args[0];
        auto document = host::Document::parse(members[c.names.back()]);
        const std::vector<host::Node> groups = document->xpath("//svg:g[@korvanell:lettering]");
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_NE(groups[0].get("korvanell:lettering", "").find(c.settings_part), std::string::npos)
            << groups[0].get("korvanell:lettering", "");
        // The lettering group's first child carries the scale that was really used: 57 % becomes
        // "scale(0.57)", while 30 % shows up as "scale(0.5)". `at` throws if the group is empty.
        const host::Node destination = groups[0].children().at(0);
        EXPECT_EQ(destination.get("inkscape:label", ""), c.destination_label);
        EXPECT_EQ(destination.get("transform", ""), c.destination_transform);
    }
}

// "||" splits into three empty texts, none of which gets a file. That counts as success and still
// gives a valid archive.
TEST(BatchLettering, EveryTextEmptyGivesAnEmptyArchive) {
    BatchLetteringSandbox s;
    const ProcessResult r = s.batch({"--text=||", "--separator=|", "--file-formats=dst"});
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    EXPECT_EQ(r.stdout_bytes.size(), 22u);  // the end record alone
    // The end record's signature at the very start shows that no member comes before it.
    EXPECT_TRUE(r.stdout_bytes.starts_with("PK\x05\x06"));
}

// No separator is given here, so the line break in the text splits it into two designs, unlike the
// case above that names ";" and keeps both lines together.
TEST(BatchLettering, TextsFollowThePositioningPathWhichIsNeverStitched) {
    BatchLetteringSandbox s;
    // A long path: stitched, it would make every design at least 47 mm wide.
    const std::string document = page(
        "<path id=\"guide\" inkscape:label=\"batch lettering\" d=\"M 10,100 L 190,100\" "
        "style=\"fill:none;stroke:#0000ff\"/><path id=\"after\" d=\"M 160,150 L 170,150\" "
        "style=\"fill:none;stroke:#000000\"/>");
    const ProcessResult r = s.batch({"--text=Ben\\nLea", "--text-position=right", "--file-formats=svg,dst"}, document);
    ASSERT_EQ(r.status, 0) << r.stderr_bytes;
    std::map<std::string, std::string> members;
    const std::vector<std::string> expected = {"000-Ben.svg", "000-Ben.dst", "001-Lea.svg", "001-Lea.dst"};
    ASSERT_EQ(s.unzip(r.stdout_bytes, members), expected);
    for (const char* stem : {"000-Ben", "001-Lea"}) {
        auto svg = host::Document::parse(members[std::string(stem) + ".svg"]);
        // The path only places the text: it is missing from the SVG file as well, not just left
        // unstitched.
        EXPECT_FALSE(svg->get_element_by_id("guide")) << stem;
        const std::vector<host::Node> groups = svg->xpath("//svg:g[@korvanell:lettering]");
        ASSERT_EQ(groups.size(), 1u);
        // In the path's place: right before the shape that followed it.
        EXPECT_EQ(groups[0].next_sibling(), svg->get_element_by_id("after")) << stem;
        // The text's end at the path's end, standing on it.
        korvanell::Box box;
        // The boxes of the glyphs are joined in page coordinates, each taken with the transform of
        // its parent, so that the result can be compared with the path's end at (190, 100).
        for (const host::Node& glyph : svg->xpath("//svg:g[@korvanell:letter-group='glyph']"))
            box |= host::bounding_box(glyph, korvanell::get_node_transform(glyph.parent()));
        EXPECT_NEAR(box.right, 190, 1e-6) << stem;
        EXPECT_NEAR(box.bottom, 100, 1e-6) << stem;
        // Three letters and the short shape: far narrower than the path.
        const int width = dst_width(members[std::string(stem) + ".dst"]);
        EXPECT_GT(width, 0) << stem;
        // In tenths of a millimetre, so 25 mm. Three letters span 12 + 12 + 10 = 34 units, and the
        // short shape from 160 to 170 lies within that stretch, which makes about 9 mm.
        EXPECT_LT(width, 250) << stem;
    }
}

TEST(BatchLettering, FailuresEndWithStatusOneAndLeaveNoTemporaryFiles) {
    BatchLetteringSandbox s;
    // More colour changes than a PES file can hold.
    std::string many;
    // Neighbouring paths alternate between white and black, so 260 of them make 259 colour
    // changes. The remainder by 100 keeps them on the page, at y from 10 to 109.
    for (int i = 0; i < 260; ++i) {
        many += "<path d=\"M 10," + std::to_string(10 + i % 100) + " L 20," + std::to_string(10 + i % 100) +
                "\" style=\"fill:none;stroke:" + (i % 2 ? "#000000" : "#ffffff") + "\"/>";
    }
    const struct {
        std::string what, text, formats, document;
    } cases[] = {
        {"too many colours", "Anna", "svg,pes", page(many)},
        {"nothing to stitch", "\u00e4", "svg,dst", page("")},
    };
    // In both cases svg stands before the machine format, and the output must be empty all the
    // same: a failure leaves no partial archive. The second case has neither a shape nor a glyph
    // for its letter.
    for (const auto& c : cases) {
        const ProcessResult r = s.batch({"--text=" + c.text, "--file-formats=" + c.formats}, c.document);
        EXPECT_EQ(r.status, 1) << c.what << r.stderr_bytes;
        EXPECT_EQ(r.stdout_bytes, "") << c.what;
        EXPECT_FALSE(r.stderr_bytes.empty()) << c.what;
        EXPECT_TRUE(s.tmp_is_empty()) << c.what;
    }
}

// The settings go into an attribute in single quotes, so the JSON's double quotes need no
// escaping, but the settings themselves must not contain a single quote.
std::string lettering_document(const std::string& settings) {
    return page("<g id=\"text\" korvanell:lettering='" + settings + "'><g id=\"dest\"/></g>" +
                "<path id=\"guide\" d=\"M 10,100 L 190,100\" style=\"fill:none;stroke:#0000ff\"/>");
}

// The order of the selection does not matter, and `dest`, a group inside the lettering, stands for
// the whole lettering. The cases also mix short and long option names.
TEST(LetteringAlongPath, SelectedTextIsLaidAlongTheSelectedPath) {
    BatchLetteringSandbox s;
    const std::string document = lettering_document("{\"text\": \"ab ce\", \"font\": \"batchfont\"}");
    // The text is 66 wide and the path runs from 10 to 190. Left-aligned it covers 10 to 76,
    // right-aligned 190 - 66 = 124 to 190, and centred 33 to each side of 100, so 67 to 133.
    // Stretched, it fills the path from end to end.
    const struct {
        std::vector<std::string> args;
        double left, right;  // of the whole text on the page
    } cases[] = {
        {{"--id=text", "--id=guide"}, 10, 76},
        {{"--id=guide", "--id=dest", "-p", "right", "--notebook=options"}, 124, 190},
        {{"--id=text", "--id=guide", "--text-position=center"}, 67, 133},
        {{"--id=text", "--id=guide", "--text-position=stretch", "-v", "bottom"}, 10, 190},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--extension=lettering_along_path");
        const ProcessResult r = s.command(args, document);
        ASSERT_EQ(r.status, 0) << r.stderr_bytes;
        EXPECT_EQ(r.stderr_bytes, "");
        auto svg = host::Document::parse(r.stdout_bytes);
        korvanell::Box box;
        for (const host::Node& glyph : svg->xpath("//svg:g[@korvanell:letter-group='glyph']"))
            box |= host::bounding_box(glyph, korvanell::get_node_transform(glyph.parent()));
        EXPECT_NEAR(box.left, c.left, 1e-6) << c.args[1];
        EXPECT_NEAR(box.right, c.right, 1e-6) << c.args[1];
    }
}

TEST(LetteringAlongPath, WithoutLetteringAndPathNothingChanges) {
    BatchLetteringSandbox s;
    const std::string document = lettering_document("{\"text\": \"ab\", \"font\": \"batchfont\"}");
    // Nothing, the text alone, the path alone, and two objects of the same lettering without a
    // path. The first element is spelled out as a vector because the list takes its type from it.
    for (const std::vector<std::string>& ids :
         {std::vector<std::string>{}, {"--id=text"}, {"--id=guide"}, {"--id=text", "--id=dest"}}) {
        std::vector<std::string> args = ids;
        args.insert(args.begin(), "--extension=lettering_along_path");
        const ProcessResult r = s.command(args, document);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stderr_bytes, "Please select one path and one Korvanell lettering group.\n");
        // The lettering in the document starts without glyphs, so finding none in the output shows
        // that no text was laid out.
        EXPECT_EQ(r.stdout_bytes.find("letter-group"), std::string::npos);
    }
}

}  // namespace
