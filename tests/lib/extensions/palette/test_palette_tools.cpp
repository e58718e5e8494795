// The palette tools in-process: palette files written from texts and read back by the
// catalogue, recolouring with the nearest threads of a palette, palettes drawn as texts, the
// add-on copies and the answer of Inkscape's size query.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "host/json.h"
#include "host/style.h"
#include "lib/extensions/palette/apply_palette.h"
#include "lib/extensions/palette/generate_palette.h"
#include "lib/extensions/palette/install.h"
#include "lib/extensions/palette/palette_split_text.h"
#include "lib/extensions/palette/palette_to_text.h"
#include "lib/metadata.h"
#include "lib/tartan/palette.h"
#include "lib/threads/catalog.h"
#include "lib/utils/paths.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::svg_document;

// The bundled palette the recolouring tests use: Red 220 20 30, Orange 245 130 20, Black, White.
constexpr const char* BASICS = "Korvanell Workshop Basics";

// Reads in binary mode so that line ends are compared as they are on disk. The empty braces are
// the end-of-stream iterator. A file that cannot be opened gives an empty string and no error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A property that is not set reads as an empty string, so a comparison fails with a readable value
// and does not throw.
std::string style_of(const host::Node& node, const char* property) {
    return host::node_style(node).get(property).value_or("");
}

TEST(GeneratePalette, FileTextIsTheCatalogueLayoutAndReadsBack) {
    // The texts differ in how they end: a number, no number, and a word that merely begins with
    // digits. One text has no fill, and the rectangle has a fill but is no text, so neither of
    // them becomes a thread.
    const auto doc = host::Document::parse(
        svg_document("<text id='a' style='fill:rgb(240,186,212)'>Sugar Pink 1624</text>"
                     "<g id='g'><text id='b' style='fill:#000a05'><tspan>Night</tspan></text>"
                     "<text id='c' style='fill:#ffffff'>Snow 12a</text><text id='d'>No Fill 5</text></g>"
                     "<rect id='r' style='fill:#ff0000' width='1' height='1'/>"));
    const std::vector<ThreadColor> threads =
        palette_threads({doc->get_element_by_id("a"), doc->get_element_by_id("g"), doc->get_element_by_id("r")});
    ASSERT_EQ(threads.size(), 3u) << "texts with a fill, also inside groups; nothing else";
    const std::string text = palette_file_text("Metro", threads);
    // Colour values are padded to three places and names to thirty, both from the left. A last
    // word made of digits becomes the number. "12a" is no number, so it stays in the name and 0 is
    // written instead.
    EXPECT_EQ(text,
              "GIMP Palette\n"
              "Name: Korvanell: Metro\n"
              "Columns: 4\n"
              "# RGB Value\t                    Color Name   Number\n"
              "240\t186\t212\t                    Sugar Pink    1624\n"
              "  0\t 10\t  5\t                         Night    0\n"
              "255\t255\t255\t                      Snow 12a    0");

    const ThreadPalette palette = ThreadPalette::from_text(text);
    // The file carries the name with its "Korvanell: " prefix, which the reader takes off again.
    EXPECT_EQ(palette.name(), "Metro");
    ASSERT_EQ(palette.size(), 3u);
    EXPECT_EQ(palette.threads()[0].name, "Sugar Pink");
    EXPECT_EQ(palette.threads()[0].number, "1624");
    // The right side has neither a name nor a number, so this equality rests on the three colour
    // values.
    EXPECT_EQ(palette.threads()[0], ThreadColor(240, 186, 212));
    // The 0 at the end of the line is read as the number, which leaves "12a" in the name where it
    // was.
    EXPECT_EQ(palette.threads()[2].name, "Snow 12a");
}

TEST(GeneratePalette, NameThatCouldLeaveTheFolderIsRefused) {
    // The length is passed for the name with the zero byte. Without it the string would end after
    // the a, and an acceptable name would be tested.
    for (const std::string& name :
         std::vector<std::string>{"../x", "a/b", "a\\b", std::string("a\0b", 3), "..", "two\nlines"})
        EXPECT_FALSE(palette_file_name(name)) << name;
    EXPECT_EQ(palette_file_name("Metro"), "Korvanell Metro.gpl");
    // Dots inside a name are allowed. It is the name made of two dots that is refused.
    EXPECT_EQ(palette_file_name("a.b c"), "Korvanell a.b c.gpl");
}

TEST(GeneratePalette, MessagesWriteNoFile) {
    test::TempDir dir("generate-palette");
    const std::string svg = svg_document("<text id='t' style='fill:#ff0000'>Red 1</text><text id='n'>x</text>");
    // Each row has one thing wrong: no name, a missing folder, no selection, a selected text
    // without a fill, and a name with a path in it. The other arguments are valid, so the message
    // can be traced to that one fault.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--palette_folder=" + dir.path().string(), "--id=t"}, "Please specify a name for your color palette.\n"},
        {{"--palette_name=Metro", "--palette_folder=" + dir.file("missing"), "--id=t"}, "Unkown directory path.\n"},
        {{"--palette_name=Metro", "--palette_folder=" + dir.path().string()},
         "No element selected.\n\nPlease select at least one text element with a fill color.\n"},
        {{"--palette_name=Metro", "--palette_folder=" + dir.path().string(), "--id=n"},
         "We couldn't find any fill colors on your text elements. Please read the instructions on our website.\n"},
        {{"--palette_name=../x", "--palette_folder=" + dir.path().string(), "--id=t"},
         "A color palette name cannot hold \"/\", \"\\\" or line breaks: ../x\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_command<GeneratePalette>(svg, c.args).messages, c.message);
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.message;
    }
    // The same text and folder with a proper name succeed, here through the short options. The
    // file must come after the loop, which expects the folder to be empty.
    EXPECT_EQ(run_command<GeneratePalette>(svg, {"-n", "Metro", "-f", dir.path().string(), "--id=t"}).messages, "");
    EXPECT_EQ(ThreadPalette(dir.path() / "Korvanell Metro.gpl").name(), "Metro");
}

struct PaletteRecolored {
    std::unique_ptr<ApplyPalette> command;
    std::string messages;
    bool applied = false;
    host::Node node(const char* id) const { return command->document->get_element_by_id(id); }
};

// Calls apply_palette directly to get at its return value, which stays false when no elements are
// found. The collector exists before the first step, and its text is copied out before it goes
// away.
PaletteRecolored apply_palette(const std::string& body, const std::string& name) {
    PaletteRecolored out{std::make_unique<ApplyPalette>(), {}, false};
    out.command->document = host::Document::parse(svg_document(body));
    test::Messages messages;
    if (out.command->get_elements()) out.applied = out.command->apply_palette(name);
    out.messages = messages.text();
    return out;
}

TEST(ApplyPalette, EveryKindTakesItsNearestThreadAndThePaletteIsRecorded) {
    const auto r = apply_palette(
        "<defs><linearGradient id='lg'><stop id='s1' offset='0' style='stop-color:#010101'/>"
        "<stop id='s2' offset='1' stop-color='#fefefe'/></linearGradient></defs>"
        "<rect id='fill' width='30' height='30' style='fill:#dd1122;stroke:#010101'/>"
        "<rect id='grad' y='40' width='30' height='30' style='fill:url(#lg)'/>"
        "<path id='stroke' d='M 0,80 L 50,80' style='fill:none;stroke:#f08010;stroke-width:1'/>"
        "<path id='satin' d='M 0,90 L 50,90 M 0,95 L 50,95' korvanell:satin_column='True' "
        "style='fill:none;stroke:#fafafa;stroke-width:1'/>"
        "<use id='clone' xlink:href='#fill' x='40' style='fill:#00ff00'/>",
        BASICS);
    ASSERT_TRUE(r.applied) << r.messages;
    // The values are close to a thread but not equal to it: #dd1122 is 221 17 34, and Red is 220
    // 20 30. The result is written in upper-case hex.
    EXPECT_EQ(style_of(r.node("fill"), "fill"), "#DC141E");
    EXPECT_EQ(style_of(r.node("fill"), "stroke"), "#000000") << "the outline of a fill is a stroke of its own";
    // 240 128 16 moves to Orange, which is 245 130 20.
    EXPECT_EQ(style_of(r.node("stroke"), "stroke"), "#F58214");
    EXPECT_EQ(style_of(r.node("satin"), "stroke"), "#FFFFFF");
    // A fill of none is no colour and must not be replaced by the nearest thread, or the satin
    // column would gain a filled area.
    EXPECT_EQ(style_of(r.node("satin"), "fill"), "none");
    // The gradient's stops change, the fill that uses it does not; an attribute colour is read.
    EXPECT_EQ(r.node("grad").get("style"), "fill:url(#lg)");
    EXPECT_EQ(style_of(r.node("s1"), "stop-color"), "#000000");
    EXPECT_EQ(style_of(r.node("s2"), "stop-color"), "#FFFFFF");
    // The clone's own style is left as it is, even though the shape it refers to has been
    // recoloured.
    EXPECT_EQ(r.node("clone").get("style"), "fill:#00ff00");
    // The name of the palette is stored in the document's metadata, so it can be found again after
    // the run.
    EXPECT_EQ(KorvanellMetadata(r.command->svg()).peek("thread-palette"), BASICS);
}

TEST(ApplyPalette, TartanStripesTakeTheirNearestThreadsAndKeepTheOtherSettings) {
    // The tartan settings are JSON inside an attribute. The attribute is quoted with single quotes
    // because JSON needs the double ones for itself.
    const auto r = apply_palette(
        "<rect id='t' width='30' height='30' style='fill:#dd1122' korvanell:fill_method='tartan_fill' "
        "korvanell:tartan='{\"palette\": \"(#DD1122)5 (#F08010)?3\", \"rotate\": 45.0, \"scale\": 80}'/>",
        BASICS);
    ASSERT_TRUE(r.applied) << r.messages;
    const auto settings = host::json_loads(r.node("t").get("korvanell:tartan", ""));
    tartan::Palette sett;
    // The stored code is parsed back into stripes, so the test depends on the colours and not on
    // how the code is spelled.
    sett.update_from_code(settings.at("palette").get<std::string>());
    const tartan::StripeList& stripes = sett.palette_stripes(0);
    ASSERT_EQ(stripes.size(), 2u);
    EXPECT_EQ(host::parse_color(stripes[0].color), host::Color(220, 20, 30));
    EXPECT_EQ(host::parse_color(stripes[1].color), host::Color(245, 130, 20));
    // The question mark before the 3 marks a hidden stripe. It is recoloured like the visible one
    // and has to stay hidden.
    EXPECT_EQ(stripes[1].render, tartan::STRIPE_HIDDEN);
    EXPECT_EQ(settings.at("rotate"), 45.0);
    EXPECT_EQ(settings.at("scale"), 80);
    // The shape's own fill is treated as well, apart from the stripes in the settings.
    EXPECT_EQ(style_of(r.node("t"), "fill"), "#DC141E");
}

TEST(ApplyPalette, UnknownPaletteChangesNothing) {
    const auto r = apply_palette("<rect id='r' width='30' height='30' style='fill:#dd1122'/>", "No Such Palette");
    EXPECT_FALSE(r.applied);
    EXPECT_EQ(r.messages, "Korvanell cannot find this color palette: No Such Palette\n");
    EXPECT_EQ(r.node("r").get("style"), "fill:#dd1122");
    // The name is not recorded when the palette is unknown, so the document does not refer to a
    // palette that was never applied.
    EXPECT_FALSE(KorvanellMetadata(r.command->svg()).peek("thread-palette"));
}

TEST(PaletteToText, OneColouredLinePerThreadInANewLayer) {
    test::TempDir dir("palette-to-text");
    const std::string file =
        dir.write("p.gpl",
                  "GIMP Palette\nName: Korvanell: Metro\nColumns: 4\n# header\n"
                  "240 186 212\tSugar Pink 1624\n0 0 0\tInk 7\n240 186 212\tAgain 9\n1 2 3\tSky 8\n");
    const auto ran = run_command<PaletteToText>(svg_document(""), {"--file=" + file, "--notebook:options=x"});
    EXPECT_EQ(ran.messages, "");
    const host::Node layer = ran.node(PALETTE_LAYER_ID);
    ASSERT_TRUE(layer);
    // The layer belongs directly under the root, next to the document's other layers.
    EXPECT_EQ(layer.parent(), ran.command->svg());
    EXPECT_EQ(layer.get("inkscape:groupmode"), "layer");
    EXPECT_EQ(layer.get("inkscape:label"), "Thread Palette: Metro");
    // The lines are 5 apart. "Again 9" repeats the first colour and is left out, and "Sky 8" moves
    // up to 10.0, so no gap shows where the repeat was.
    const struct {
        const char* text;
        const char* style;
        const char* y;
    } expected[] = {{"Sugar Pink 1624", "fill:#F0BAD4;font-size:4px;", "0"},
                    {"Ink 7", "fill:#000000;font-size:4px;", "5.0"},
                    {"Sky 8", "fill:#010203;font-size:4px;", "10.0"}};
    const auto texts = layer.children();
    ASSERT_EQ(texts.size(), std::size(expected)) << "a repeated colour is drawn once";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text(), expected[i].text);
        // The colour is the thread's in hex: 240 186 212 becomes #F0BAD4.
        EXPECT_EQ(texts[i].get("style"), expected[i].style);
        EXPECT_EQ(texts[i].get("x"), "0");
        EXPECT_EQ(texts[i].get("y"), expected[i].y);
    }
}

TEST(PaletteToText, MissingOrForeignFileAddsNothing) {
    test::TempDir dir("palette-to-text-bad");
    // A folder is answered like a missing file. The last file has the right first line, but its
    // name is not valid UTF-8, and it gets the same message as a wrong header.
    const struct {
        std::string file;
        const char* message;
    } cases[] = {{dir.file("missing.gpl"), "File does not exist.\n"},
                 {dir.path().string(), "File does not exist.\n"},
                 {dir.write("x.gpl", "Not A Palette\n1 2 3 x 1\n"),
                  "Cannot read palette: invalid GIMP palette header\n"},
                 {dir.write("y.gpl", "GIMP Palette\nName: \xff\xfe\n"),
                  "Cannot read palette: invalid GIMP palette header\n"}};
    for (const auto& c : cases) {
        const auto ran = run_command<PaletteToText>(svg_document(""), {"--file=" + c.file});
        EXPECT_EQ(ran.messages, c.message) << c.file;
        // The file is read before the layer is made, so a failed run leaves no empty layer behind.
        EXPECT_FALSE(ran.node(PALETTE_LAYER_ID));
    }
}

TEST(Install, CopiesFilesButNoDotEntriesAndReplacesOlderCopies) {
    test::TempDir dir("install-copy");
    fs::create_directories(dir.path() / "from");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the copy starts.
    std::ofstream(dir.path() / "from" / "a.gpl") << "new a";
    std::ofstream(dir.path() / "from" / ".hidden") << "x";
    fs::create_directories(dir.path() / "from" / ".git");
    fs::create_directories(dir.path() / "to" / "deep");
    // An older file of the same name waits in the destination, so the copy has to overwrite it and
    // may not stop or skip.
    std::ofstream(dir.path() / "to" / "deep" / "a.gpl") << "old a";
    copy_files(dir.path() / "from", dir.path() / "to" / "deep");
    EXPECT_EQ(read_file(dir.path() / "to" / "deep" / "a.gpl"), "new a");
    EXPECT_FALSE(fs::exists(dir.path() / "to" / "deep" / ".hidden"));
    // The .git entry is a folder, so it must be skipped before any copying is tried. An ordinary
    // folder raises the error expected at the end of this test.
    EXPECT_FALSE(fs::exists(dir.path() / "to" / "deep" / ".git"));
    // A missing destination is made with its parents.
    copy_files(dir.path() / "from", dir.path() / "new" / "palettes");
    EXPECT_EQ(read_file(dir.path() / "new" / "palettes" / "a.gpl"), "new a");
    // A folder among the entries cannot be copied as a file.
    fs::create_directories(dir.path() / "from" / "sub");
    // The error reaches the caller and is not swallowed, so an incomplete copy cannot pass for a
    // finished one.
    EXPECT_THROW(copy_files(dir.path() / "from", dir.path() / "to"), fs::filesystem_error);
}

TEST(Install, CustomPaletteNamesBeginWithKorvanell) {
    // The check for the prefix respects case and asks for no space after it. "KorvanellGarden" is
    // therefore kept, while "korvanell garden" gets the prefix in front although it looks doubled.
    // The folder part of the path is dropped.
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"/x/garden.gpl", "Korvanell garden.gpl"},
                 {"/x/Korvanell Garden.gpl", "Korvanell Garden.gpl"},
                 {"/x/KorvanellGarden.gpl", "KorvanellGarden.gpl"},
                 {"/x/korvanell garden.gpl", "Korvanell korvanell garden.gpl"}};
    for (const auto& c : cases) EXPECT_EQ(custom_palette_file_name(c.file), c.name) << c.file;
}

// The symbol library that the install command copies holds the program's command symbols
// under their ids, so a symbol placed from Inkscape's symbol dialog is a command.
TEST(Install, SymbolLibraryHoldsEveryCommandSymbolAsTheProgramDrawsIt) {
    const fs::path library = get_bundled_dir("addons") / "symbols" / "korvanell.svg";
    // A missing library stops the test here with its path, before the attempt to load it.
    ASSERT_TRUE(fs::is_regular_file(library)) << library;
    const auto installed = host::Document::load_file(library.string());
    const auto own = host::Document::load_file((get_bundled_dir("symbols") / "korvanell.svg").string());
    std::size_t symbols = 0;
    // The loop goes over the program's own symbols, so an additional symbol in the installed
    // library is no failure, but a missing or different one is.
    for (const host::Node& symbol : own->root().descendants()) {
        if (!symbol.has_tag("svg:symbol")) continue;
        ++symbols;
        const host::Node copy = installed->get_element_by_id(symbol.id().value_or(""));
        ASSERT_TRUE(copy) << *symbol.id();
        // The serialized elements are compared, so a change to any path or attribute inside a
        // symbol has to be made in both files.
        EXPECT_EQ(copy.to_string(), symbol.to_string());
    }
    // Without this count the test would pass on a file with no symbols, since the loop would then
    // compare nothing.
    EXPECT_GT(symbols, 0u);
}

TEST(PaletteSplitText, QueryOutputKeepsTheLinesThatAreOneNumber) {
    // A carriage return at the end of a line is tolerated, and negative numbers are kept.
    EXPECT_EQ(numbers_of_query_output("10\n20.5\r\n-3\n40\n"), (std::vector<double>{10, 20.5, -3, 40}));
    // The whole line has to be a number. The warning ends in a 1 but is dropped, as are 1.2.3, a
    // lone minus sign, the empty line and .5, which has no digit before the point.
    EXPECT_EQ(numbers_of_query_output("WARNING: x 1\n7\n1.2.3\n.5\n-\n\n8.25\n"), (std::vector<double>{7, 8.25}));
    EXPECT_TRUE(numbers_of_query_output("").empty());
}

TEST(PaletteSplitText, TextsOfTheSelectionInSelectionOrderEachOnce) {
    const auto doc = host::Document::parse(
        svg_document("<text id='a'>a</text><g id='g'><text id='b'>b</text><g><text id='c'>c</text></g>"
                     "<rect id='r' width='1' height='1'/></g><text id='d'>d</text>"));
    const auto node = [&](const char* id) { return doc->get_element_by_id(id); };
    // The group stands for the texts inside it at any depth, here b and c. Since b is also
    // selected by itself, it would appear twice if repeats were kept. The rectangle gives nothing,
    // and a comes last although it is first in the document.
    const auto texts = selected_texts({node("d"), node("g"), node("b"), node("r"), node("a")});
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], node("d"));
    EXPECT_EQ(texts[1], node("b"));
    EXPECT_EQ(texts[2], node("c"));
    EXPECT_EQ(texts[3], node("a"));
}

TEST(PaletteSplitText, WithoutSelectionOnlyTheMessage) {
    const std::string svg = svg_document("<text id='t'><tspan>a</tspan><tspan>b</tspan></text>");
    const auto ran = run_command<PaletteSplitText>(svg, {});
    EXPECT_EQ(ran.messages, "Please select one or more text elements to split lines.\n");
    // The fresh parse passes through the same serializer, so both sides are formatted alike and
    // any difference would be a real change.
    EXPECT_EQ(ran.doc().to_string(), host::Document::parse(svg)->to_string());
}

}  // namespace
}  // namespace korvanell
