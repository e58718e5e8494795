// Thread lists in-process: the three readers, the checks that end the run, and the
// recolouring of colour runs in document order.

#include <gtest/gtest.h>

#include <filesystem>

#include "host/style.h"
#include "lib/extensions/palette/apply_threadlist.h"
#include "tests/lib/extensions/command_support.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using test::exit_status;
using test::Messages;
using test::svg_document;
using Entry = ThreadlistEntry;

// In the expected entries below this stands for a missing colour when it comes first and for a
// missing cutwork needle when it comes second.
const std::optional<std::string> none;

// The program's own list of a three-colour design, as the thread-list export writes it.
constexpr const char* OWN_LIST =
    "Design Details\n==============================\n\nTitle: rose\nSize (mm): 10.0 x 2.0\nStitches: 6\n"
    "Colors: 3\n\nThread Order\n===========================\n\n"
    "1 Red #KWB-103 - Korvanell (#dc141e)\n"
    "2 None #None - None (#00FF7F)\r\n"
    "3 Blue (dark) #7 - Korvanell (#0000aa)\n"
    "4 Unknown thread\n"
    "\nThread Used\n===========================\n\n"
    "Red #KWB-103 - Korvanell (#dc141e)\n";

TEST(ApplyThreadlist, OwnListTakesTheColourOfEveryNumberedLine) {
    test::TempDir dir("threadlist-own");
    // The fourth line has no colour but keeps its place as an empty entry, so that the position of
    // an entry still matches its colour run. The line under Thread Used has no number and adds no
    // fifth entry. The word in brackets on line three is not taken for the colour, and the
    // carriage return on line two does no harm.
    EXPECT_EQ(ApplyThreadlist::parse_korvanell_threadlist(dir.write("list.txt", OWN_LIST)),
              (ThreadlistColors{{"#dc141e", none}, {"#00FF7F", none}, {"#0000aa", none}, {none, none}}));
}

TEST(ApplyThreadlist, CatalogueListTakesTheColourOfTheFirstCatalogueNumber) {
    test::TempDir dir("threadlist-catalogue");
    const std::string list = dir.write("list.txt",
                                       "Threads of the rose\n"
                                       "1 Red KWB-103\n"
                                       "2\t#KWB-104 Orange\n"
                                       "3 KWB-999 KWB-107 KWB-102\n"
                                       "4 nothing here\n"
                                       "KWB-101 starts with a letter\n"
                                       "5 KWB-103\n");
    // Line three shows the search within a line: KWB-999 gives no colour, so the next number,
    // KWB-107, decides and KWB-102 is not reached. A leading # and a tab are accepted, and a line
    // that does not start with a number makes no entry.
    EXPECT_EQ(
        ApplyThreadlist::parse_threadlist_by_catalog_number(list, "Korvanell Workshop Basics"),
        (ThreadlistColors{{"#dc141e", none}, {"#f58214", none}, {"#00823c", none}, {none, none}, {"#dc141e", none}}));
    // Without that palette no line has a colour.
    const ThreadlistColors unknown = ApplyThreadlist::parse_threadlist_by_catalog_number(list, "Nope");
    // The entries are still there, one for each numbered line. It is their missing colours that
    // verify_colors can report later.
    ASSERT_EQ(unknown.size(), 5u);
    for (const Entry& e : unknown) EXPECT_FALSE(e.color);
}

TEST(ApplyThreadlist, ColourFilesGiveEveryThreadAndTheCutworkNeedles) {
    test::TempDir dir("threadlist-files");
    tormelay::EmbPattern pattern;
    // The descriptions cover a cutwork needle, an ordinary thread name and no description at all.
    const struct {
        const char* color;
        std::optional<std::string> description;
    } threads[] = {{"#102030", "Cut 2"}, {"#a0b0c0", "Rose"}, {"#000000", std::nullopt}};
    for (const auto& t : threads) {
        tormelay::EmbThread thread;
        thread.set_hex_color(t.color);
        thread.description = t.description;
        pattern.add_thread(thread);
    }
    pattern.add_stitch_absolute(tormelay::STITCH, 0, 0);
    pattern.end();
    const std::string inf = dir.file("list.inf");
    tormelay::write(pattern, inf);
    // The needle is read from the description, so "Cut 2" gives 2 while "Rose" gives none.
    EXPECT_EQ(ApplyThreadlist::parse_color_format(inf),
              (ThreadlistColors{{"#102030", "2"}, {"#a0b0c0", none}, {"#000000", none}}));
    const std::string col = dir.file("list.col");
    tormelay::write(pattern, col);
    // The same pattern comes back from this format with its colours but without the needle.
    EXPECT_EQ(ApplyThreadlist::parse_color_format(col),
              (ThreadlistColors{{"#102030", none}, {"#a0b0c0", none}, {"#000000", none}}));

    // A damaged file ends the run with a message naming it.
    const std::string bad = dir.write("bad.col", "7\n0,1,2\n");
    Messages messages;
    // The file announces seven colours and then holds a single line, so reading it has to fail.
    EXPECT_EQ(exit_status([&] { ApplyThreadlist::parse_color_format(bad); }), 1);
    EXPECT_TRUE(messages.text().starts_with("Korvanell cannot read this thread list: " + bad + "\n"))
        << messages.text();
}

TEST(ApplyThreadlist, ChecksEndTheRunWithTheirMessages) {
    test::TempDir dir("threadlist-checks");
    // The number passed to verify_colors is the import method. It selects the advice in the
    // message: method 1 points to the other kind of list, method 2 to another palette.
    const struct {
        std::function<void()> check;
        const char* message;
    } cases[] = {
        {[&] { ApplyThreadlist::verify_path(dir.file("missing.txt")); }, "File not found.\n"},
        {[&] { ApplyThreadlist::verify_path(""); }, "File not found.\n"},
        {[&] { ApplyThreadlist::verify_path(dir.path().string()); },
         "The filepath specified is not a file but a dictionary.\nPlease choose a threadlist file to import.\n"},
        {[&] { ApplyThreadlist::verify_colors({}, 1); },
         "Couldn't find any matching colors in the file.\n"
         "Please try to import as \"other threadlist\" and specify a color palette below.\n"},
        {[&] {
             // An entry with a needle but no colour does not count as a match, so this list is
             // treated like an empty one.
             ApplyThreadlist::verify_colors({{none, "1"}}, 2);
         },
         "Couldn't find any matching colors in the file.\nPlease chose an other color palette for your design.\n"},
    };
    for (const auto& c : cases) {
        // The collector is new for each case because the text is compared as a whole, and a
        // message left from an earlier row would break the match.
        Messages messages;
        EXPECT_EQ(exit_status(c.check), 1) << c.message;
        EXPECT_EQ(messages.text(), c.message);
    }
    Messages messages;
    // Here -1 means that both checks returned without ending the run. One coloured entry among
    // empty ones is enough, and an empty file passes the path check, which does not look at the
    // content.
    EXPECT_EQ(exit_status([&] {
                  ApplyThreadlist::verify_path(dir.write("ok.txt", ""));
                  ApplyThreadlist::verify_colors({{none, none}, {"#000000", none}}, 1);
              }),
              -1);
    EXPECT_EQ(messages.text(), "");
}

// Five shapes in four colour runs: a and b share red, c is green, d red again, e blue.
constexpr const char* RUNS =
    "<rect id='a' width='10' height='10' style='fill:#ff0000'/>"
    "<rect id='b' x='20' width='10' height='10' fill='red'/>"
    "<path id='c' d='M 0,30 L 40,30' style='fill:none;stroke:#00ff00;stroke-width:1'/>"
    "<rect id='d' y='50' width='10' height='10' style='fill:#FF0000;stroke:#ff0000;stroke-width:0.1;opacity:1'/>"
    "<rect id='e' y='70' width='10' height='10' style='fill:blue'/>";

// Keeps the command together with its document, so a test can look up elements by id after the
// recolouring is done.
struct Recolored {
    std::unique_ptr<ApplyThreadlist> command;
    host::Node node(const char* id) const { return command->document->get_element_by_id(id); }
    std::string style(const char* id) const { return node(id).get("style", ""); }
};

// Takes the steps by hand, without effect(), so that a list of colours can be given directly and
// no file is needed. The elements are collected before the colours are applied.
Recolored recolor(const ThreadlistColors& colors, const char* body = RUNS) {
    Recolored r{std::make_unique<ApplyThreadlist>()};
    r.command->document = host::Document::parse(svg_document(body));
    EXPECT_TRUE(r.command->get_elements());
    r.command->apply_colors(colors);
    return r;
}

TEST(ApplyThreadlist, EachColourRunTakesTheNextEntry) {
    // Four entries meet four runs: a and b share the first, c takes the second, d the third and e
    // the fourth. Although d is red like a, it gets the third entry, because a run ends where the
    // colour changes.
    const auto r = recolor({{"#111111", none}, {"#222222", "3"}, {"#333333", none}, {"#444444", none}});
    EXPECT_EQ(r.style("a"), "fill:#111111");
    // The keyword red and #ff0000 are the same colour, so b continues the run of a. The new colour
    // goes back into the attribute where the old one was.
    EXPECT_EQ(r.node("b").get("fill"), "#111111") << "the same colour as a presentation attribute";
    EXPECT_EQ(r.style("c"), "fill:none;stroke:#222222;stroke-width:1");
    // The needle of an entry is stored on the element next to the new colour, and an entry without
    // one leaves no attribute, as a shows below.
    EXPECT_EQ(r.node("c").get("korvanell:cutwork_needle"), "3");
    // The fill and the stroke of one shape, both red, form one run... of two elements.
    EXPECT_EQ(r.style("d"), "fill:#333333;stroke:#333333;stroke-width:0.1;opacity:1");
    EXPECT_EQ(r.style("e"), "fill:#444444");
    EXPECT_FALSE(r.node("a").has("korvanell:cutwork_needle"));
}

TEST(ApplyThreadlist, ShortListsLeaveTheLaterRunsAndEmptyEntriesKeepTheirRun) {
    const auto r = recolor({{"#111111", none}, {none, none}});
    EXPECT_EQ(r.style("a"), "fill:#111111");
    // The empty entry is used up by this run and does not move on to the next, so c stays green.
    EXPECT_EQ(r.style("c"), "fill:none;stroke:#00ff00;stroke-width:1");
    // The list has ended here. That d once had the same red as a does not matter, since colours
    // are replaced by run and not by value.
    EXPECT_EQ(r.style("d"), "fill:#FF0000;stroke:#ff0000;stroke-width:0.1;opacity:1");
    EXPECT_EQ(r.style("e"), "fill:blue");
}

TEST(ApplyThreadlist, AColourGivenToOneRunIsNotTakenForTheNext) {
    // The fill (red) is one run, the stroke (green) the next: the fill's new green stays.
    const auto r = recolor({{"#00ff00", none}, {"#0000ff", none}},
                           "<rect id='x' width='10' height='10' style='fill:#ff0000;stroke:#00ff00;stroke-width:1'/>");
    // After the first entry the fill and the stroke are both #00ff00. A second step that searched
    // the shape for green would turn the fill blue as well, so what belongs to a run must not be
    // decided by the changed colours.
    EXPECT_EQ(r.style("x"), "fill:#00ff00;stroke:#0000ff;stroke-width:1");
}

TEST(ApplyThreadlist, FolderGivesItsMessagesAndEndsTheRun) {
    test::TempDir dir("threadlist-folder");
    ApplyThreadlist command;
    command.parse_arguments({"--filepath=" + dir.path().string(), "--method=1", "--options=x", "-i", "y"});
    command.document = host::Document::parse(svg_document(RUNS));
    Messages messages;
    // The command is driven directly because the exit status is checked too. The path check comes
    // before the reader that the method would choose.
    EXPECT_EQ(exit_status([&] { command.effect(); }), 1);
    EXPECT_EQ(messages.text(),
              "The filepath specified is not a file but a dictionary.\nPlease choose a threadlist file to import.\n");
}

TEST(ApplyThreadlist, CatalogueMethodRecoloursTheWholeDocumentWhateverWasSelected) {
    test::TempDir dir("threadlist-method");
    const std::string list = dir.write("list.txt", "1 KWB-103\n2 KWB-107\n3 KWB-102\n4 KWB-101\n");
    // Only e is selected, yet the list is counted from the first run of the document. Were the
    // selection used, e would take the first entry, KWB-103, and not the fourth.
    const auto ran = test::run_command<ApplyThreadlist>(svg_document(RUNS), {"-f", list, "-m", "2", "-t",
                                                                             "Korvanell Workshop Basics", "--id=e"});
    EXPECT_EQ(ran.messages, "");
    EXPECT_EQ(ran.node("a").get("style"), "fill:#dc141e");
    EXPECT_EQ(ran.node("c").get("style"), "fill:none;stroke:#00823c;stroke-width:1");
    EXPECT_EQ(ran.node("e").get("style"), "fill:#ffffff");
}

}  // namespace
}  // namespace korvanell
