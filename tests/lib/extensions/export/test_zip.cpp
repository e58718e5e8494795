/*
 * These tests check the export bundle: which formats it offers, how its base name is chosen and
 * cleaned, how markup is turned into plain ASCII, which option values the parser refuses, and
 * which action string a PNG export is given. Most of them run a table of inputs through one call
 * and print the failing input. The name and option tests drive real command objects through
 * parse_arguments, while the action test parses a small SVG document and reads its page colour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/export/png_realistic.h"
#include "lib/extensions/export/png_simple.h"
#include "lib/extensions/export/zip.h"
#include "tests/lib/support.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using test::Messages;

// The order counts, since the vectors are compared element by element: table formats first, then
// svg, threadlist and the two PNG renders.
TEST(Zip, FormatsFollowTheTableThenTheFourRenders) {
    // A table format joins the bundle as soon as its writer exists.
    std::vector<std::string> expected = {"pec", "pes", "exp", "dst", "jef"};
    // The entry may be absent or have no writer, and both are tested before the format is
    // expected, so the list holds with or without a vp3 writer. If present, it belongs between jef
    // and xxx.
    if (const auto* vp3 = tormelay::format_entry("vp3"); vp3 && vp3->writer) expected.push_back("vp3");
    for (const char* f : {"xxx", "sew", "u01", "tbf", "pmv", "png", "gcode", "plt", "qcc", "edr", "col", "inf", "svg",
                          "threadlist", "png_realistic", "png_simple"})
        expected.push_back(f);
    EXPECT_EQ(bundle_formats(), expected);
    Zip zip;
    EXPECT_EQ(zip.formats, bundle_formats());
    for (const char* option : {"format-dst", "format-png-realistic", "format-threadlist", "format-svg"})
        EXPECT_TRUE(zip.arg_parser.declared(option)) << option;
    // The debug and vector writers are not offered.
    for (const char* option : {"format-csv", "format-json", "format-txt"})
        EXPECT_FALSE(zip.arg_parser.declared(option)) << option;
}

// Only what follows the last slash or backslash survives, so "a\b\c" gives "c" and "dir/" gives
// nothing. The names "." and ".." also become empty, control characters such as tab and 0x7f are
// dropped, and UTF-8 letters, spaces and semicolons stay.
TEST(Zip, BaseNameIsCutToAPlainFileName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"shirt", "shirt"}, {"../../x", "x"}, {"a\\b\\c", "c"},     {"..", ""},
                 {".", ""},          {"dir/", ""},     {"t\tab\x7f", "tab"}, {"r\xc3\xb6se", "r\xc3\xb6se"},
                 {"a; b", "a; b"}};
    for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.in), c.out) << c.in;
}

// Each candidate is cleaned before it is judged empty. With "../" as the custom name nothing is
// left, so the document name "../../x.svg" is used and gives "x"; with ".." for both, the default
// "embroidery" remains.
TEST(Zip, BaseNameFallsBackToTheDocumentThenTheDefault) {
    const struct {
        const char* custom;
        const char* docname;  // null: no sodipodi:docname
        const char* base;
    } cases[] = {{"", "rose.svg", "rose"},
                 {"shirt", "rose.svg", "shirt"},
                 {"", nullptr, "embroidery"},
                 {"../", "../../x.svg", "x"},
                 {"..", "..", "embroidery"}};
    for (const auto& c : cases) {
        Zip zip;
        zip.parse_arguments({"--custom-file-name=" + std::string(c.custom)});
        zip.document = host::Document::parse("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        if (c.docname) zip.svg().set("sodipodi:docname", c.docname);
        EXPECT_EQ(zip.bundle_base_name(), c.base) << c.custom << " " << (c.docname ? c.docname : "-");
    }
}

// Each multi-byte UTF-8 sequence becomes one decimal reference to its code point: the bytes C3 B6
// are U+00F6, which is 246. The markup's own ASCII characters are left as they are.
TEST(Zip, MarkupOutsideAsciiBecomesCharacterReferences) {
    EXPECT_EQ(ascii_markup("<t a=\"r\xc3\xb6se\">\xe2\x82\xac \xf0\x9f\xa7\xb5</t>"),
              "<t a=\"r&#246;se\">&#8364; &#129525;</t>");
    // A sequence that breaks off at the end of the text, here two bytes of three, yields a single
    // U+FFFD, which is 65533.
    EXPECT_EQ(ascii_markup("cut \xe2\x82"), "cut &#65533;");
}

// The option parser holds each option to its dialog's range: a design repeated without bound,
// or rendered at a resolution no picture can hold, is refused before anything is stitched.
TEST(Zip, OptionRefusals) {
    // The command is taken by forwarding reference so that the cases can pass temporaries of
    // different command types. Only ArgumentError is turned into text; another exception would
    // fail the test.
    const auto refusal = [](auto&& command, const std::vector<std::string>& args) -> std::string {
        try {
            command.parse_arguments(args);
        } catch (const host::ArgumentError& e) {
            return e.what();
        }
        return "taken";
    };
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--x-repeats=0"}, "Invalid option --x-repeats=0: expected a whole number from 1 to 100"},
        {{"--y-repeats=-3"}, "Invalid option --y-repeats=-3: expected a whole number from 1 to 100"},
        {{"--x-spacing=inf"}, "Invalid option --x-spacing=inf: expected a finite number"},
        // A spacing counts only where there are copies to space: the export holds it to the
        // range there.
        {{"--x-spacing=5000", "--y-spacing=-5"}, "taken"},
        // So do the settings of a picture, which count only when it is chosen.
        {{"--dpi-realistic=0", "--dpi-simple=2401", "--png-simple-line-width=-1"}, "taken"},
        {{"--dpi-realistic=0.5"}, "Invalid option --dpi-realistic=0.5: expected a whole number"},
        {{"--x-repeats=2", "--dpi-simple=2400", "--x-spacing=0"}, "taken"},
    };
    // A fresh Zip for each case keeps option values from carrying over to the next.
    for (const auto& c : cases) EXPECT_EQ(refusal(Zip(), c.args), c.message) << c.args[0];
    // The PNG commands check the range while parsing, unlike Zip, which takes --dpi-simple=2401
    // above.
    EXPECT_EQ(refusal(PngSimple(), {"--dpi=100000"}),
              "Invalid option --dpi=100000: expected a whole number from 1 to 2400");
    EXPECT_EQ(refusal(PngSimple(), {"--line_width=1e9"}),
              "Invalid option --line_width=1e9: expected a number from 0 to 10");
    EXPECT_EQ(refusal(PngRealistic(), {"--dpi=-5"}), "Invalid option --dpi=-5: expected a whole number from 1 to 2400");
}

// Semicolons separate the actions in the string, so a page colour containing one must not reach
// it: such values give "white", as a missing colour does. Surrounding spaces are trimmed, so "
// navy " gives "navy".
TEST(PngExport, ActionListAndBackground) {
    const struct {
        const char* namedview;  // null: none
        const char* background;
    } cases[] = {{nullptr, "white"},
                 {"<sodipodi:namedview pagecolor=\"#ffeedd\"/>", "#ffeedd"},
                 {"<sodipodi:namedview pagecolor=\" navy \"/>", "navy"},
                 {"<sodipodi:namedview/>", "white"},
                 {"<sodipodi:namedview pagecolor=\"white; export-do\"/>", "white"},
                 {"<sodipodi:namedview pagecolor=\"rgb(1,2,3); export-do; x()\"/>", "white"}};
    for (const auto& c : cases) {
        const std::string xml = std::string(
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                    "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\">") +
                                (c.namedview ? c.namedview : "") + "<g id=\"__korvanell_stitch_plan__\"/></svg>";
        auto document = host::Document::parse(xml);
        const host::Node layer = document->get_element_by_id("__korvanell_stitch_plan__");
        EXPECT_EQ(png_export_actions(*document, layer, "/tmp/k/temp.png", 96),
                  "export-id: __korvanell_stitch_plan__; export-id-only; export-type:png; export-dpi: 96; "
                  "export-filename: /tmp/k/temp.png; export-background: " +
                      std::string(c.background) + "; export-do")
            << xml;
    }
}

}  // namespace
}  // namespace korvanell
