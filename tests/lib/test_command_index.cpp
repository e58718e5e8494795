#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/command_index.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/clone.h"
#include "lib/elements/stroke.h"

namespace korvanell {
namespace {

std::unique_ptr<host::Document> index_document(const std::string& body) {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:xlink='http://www.w3.org/1999/xlink'>" +
        body + "</svg>");
}

const std::string kIndexSymbols =
    "<defs><symbol id='korvanell_trim'/><symbol id='korvanell_stop'/><symbol id='korvanell_starting_point'/>"
    "<symbol id='other_trim'/></defs>";

// Several objects, connectors with the symbol at either end, nested groups, a connector
// without path data, one to a foreign symbol, and links to ids that no element carries.
const std::string kDocument =
    kIndexSymbols +
    "<g id='layer' inkscape:groupmode='layer'>"
    "<path id='a' d='M 0,0 L 10,10'/>"
    "<g id='ga'><path id='ca1' d='M 1,2 3,4' inkscape:connection-start='#ua1' inkscape:connection-end='#a'/>"
    "<use id='ua1' xlink:href='#korvanell_trim' x='1' y='2'/></g>"
    "<path id='b' d='M 0,0 L 5,5'/>"
    "<g><g><path id='cb1' d='M 1,2 3,4' inkscape:connection-start='#b' inkscape:connection-end='#ub1'/>"
    "<use id='ub1' xlink:href='#korvanell_stop'/></g></g>"
    "<g id='ga2'><path id='ca2' d='M 1,2 3,4' inkscape:connection-start='#a' inkscape:connection-end='#ua2'/>"
    "<use id='ua2' xlink:href='#korvanell_starting_point' transform='translate(3,3)'/></g>"
    "<path id='broken' d='' inkscape:connection-start='#ua1' inkscape:connection-end='#b'/>"
    "<use id='foreign' xlink:href='#other_trim'/>"
    "<path id='c-foreign' d='M 1,2 3,4' inkscape:connection-start='#foreign' inkscape:connection-end='#a'/>"
    "<path id='c-missing' d='M 1,2 3,4' inkscape:connection-start='#ub1' inkscape:connection-end='#nobody'/>"
    "<path id='c-self' d='M 1,2 3,4' inkscape:connection-start='#b' inkscape:connection-end='#b'/>"
    "<path id='plain' d='M 0,0 L 1,1'/><path d='M 0,0 L 1,1'/>"
    "</g>";

// What a command is made of, to compare two answers.
struct Seen {
    host::Node connector, use, target;
    std::string command;
    bool symbol_is_end;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> seen(const std::vector<Command>& commands) {
    std::vector<Seen> out;
    for (const Command& c : commands) out.push_back({c.connector, c.use, c.target, c.command, c.symbol_is_end});
    return out;
}

// The answer of the document walk: scopes belong to the thread that opened them, so a
// thread of its own has none.
std::vector<Seen> scanned(const host::Node& node) {
    return std::async(std::launch::async, [&] { return seen(find_commands(node)); }).get();
}

std::vector<Seen> looked_up(const host::Node& node) { return seen(find_commands(node)); }

std::vector<std::string> connector_ids(const std::vector<Seen>& commands) {
    std::vector<std::string> ids;
    for (const Seen& c : commands) ids.push_back(c.connector.id().value_or(""));
    return ids;
}

// Every element of the document, also the ones without id, the uses and the connectors.
void expect_same_as_scan(const host::Document& doc) {
    for (const host::Node& node : doc.root().self_and_descendants()) {
        SCOPED_TRACE(node.id().value_or("(no id)"));
        EXPECT_EQ(looked_up(node), scanned(node));
    }
}

TEST(CommandIndex, AnswersLikeTheDocumentWalk) {
    auto doc = index_document(kDocument);
    const CommandIndexScope scope(doc.get());
    expect_same_as_scan(*doc);
    // Not the same because both are empty: the documented answers.
    EXPECT_EQ(connector_ids(looked_up(doc->get_element_by_id("a"))), (std::vector<std::string>{"ca1", "ca2"}));
    EXPECT_EQ(connector_ids(looked_up(doc->get_element_by_id("b"))), (std::vector<std::string>{"cb1"}));
    EXPECT_TRUE(looked_up(doc->get_element_by_id("plain")).empty());
}

TEST(CommandIndex, OnlyAnswersForItsOwnDocument) {
    auto doc = index_document(kDocument);
    // The same ids, but "a" has no commands in this one.
    auto other =
        index_document(kIndexSymbols +
                       "<path id='a' d='M 0,0 L 1,1'/><path id='b' d='M 0,0 L 1,1'/>"
                       "<path id='cb' d='M 1,2 3,4' inkscape:connection-start='#ub' inkscape:connection-end='#b'/>"
                       "<use id='ub' xlink:href='#korvanell_trim'/>");
    const CommandIndexScope scope(doc.get());
    EXPECT_TRUE(looked_up(other->get_element_by_id("a")).empty());
    EXPECT_EQ(connector_ids(looked_up(other->get_element_by_id("b"))), std::vector<std::string>{"cb"});
    {
        const CommandIndexScope inner(other.get());
        expect_same_as_scan(*doc);
        expect_same_as_scan(*other);
    }
    expect_same_as_scan(*doc);
}

TEST(CommandIndex, NeverAnswersWithWhatTheDocumentNoLongerHolds) {
    auto doc = index_document(kDocument);
    const CommandIndexScope scope(doc.get());
    host::Node a = doc->get_element_by_id("a");
    host::Node b = doc->get_element_by_id("b");
    ASSERT_EQ(looked_up(a).size(), 2u);

    // A connector taken out while its symbol stays, and one that now links elsewhere.
    doc->get_element_by_id("ca1").remove();
    doc->get_element_by_id("ca2").set("inkscape:connection-start", "#elsewhere");
    EXPECT_TRUE(looked_up(a).empty());
    expect_same_as_scan(*doc);

    // Commands placed by the command tools.
    add_commands(Stroke(b), {"trim"}, Point(1, 1));
    add_commands(Stroke(a), {"stop", "trim"}, Point(2, 2));
    EXPECT_EQ(looked_up(a).size(), 2u);
    EXPECT_EQ(looked_up(b).size(), 2u);
    expect_same_as_scan(*doc);

    // A command copied onto another element.
    host::Node plain = doc->get_element_by_id("plain");
    EXPECT_TRUE(looked_up(plain).empty());
    find_commands(b).front().clone(plain);
    EXPECT_EQ(looked_up(plain).size(), 1u);
    expect_same_as_scan(*doc);

    // On an element without id, which gets one only when its connector is written.
    host::Node no_id = doc->get_element_by_id("plain").next_sibling();
    ASSERT_FALSE(no_id.id());
    EXPECT_TRUE(looked_up(no_id).empty());
    add_commands(Stroke(no_id), {"stop"}, Point(3, 3));
    EXPECT_EQ(looked_up(no_id).size(), 1u);
    expect_same_as_scan(*doc);
}

TEST(CommandIndex, SeesTheCommandsOfAClonesTemporaryCopy) {
    // While a clone is stitched, a copy of its source stands in the tree with copies of the
    // commands inside the source and of the source's own commands.
    auto doc = index_document(
        kIndexSymbols +
        "<g id='layer' inkscape:groupmode='layer'>"
        "<g id='src'><path id='s' d='M 0,0 L 10,10' style='fill:none;stroke:#000'/>"
        "<g><path id='cs' d='M 1,2 3,4' inkscape:connection-start='#us' inkscape:connection-end='#s'/>"
        "<use id='us' xlink:href='#korvanell_trim'/></g></g>"
        "<g><path id='csrc' d='M 1,2 3,4' inkscape:connection-start='#src' inkscape:connection-end='#usrc'/>"
        "<use id='usrc' xlink:href='#korvanell_stop'/></g>"
        "<use id='clone' xlink:href='#src'/>"
        "</g>");
    const CommandIndexScope scope(doc.get());
    // A clone is made by classification, which it reads its copy with.
    const auto clone = make_clone(doc->get_element_by_id("clone"));
    {
        const Clone::Elements copy(*clone);
        ASSERT_EQ(copy.elements().size(), 1u);
        const host::Node copied = copy.elements()[0]->node;
        ASSERT_NE(copied, doc->get_element_by_id("s"));
        EXPECT_EQ(looked_up(copied).size(), 1u);
        expect_same_as_scan(*doc);
    }
    EXPECT_EQ(connector_ids(looked_up(doc->get_element_by_id("s"))), std::vector<std::string>{"cs"});
    expect_same_as_scan(*doc);
}

TEST(CommandIndex, AnswersForTheElementsOfAClonesCopyWithoutWalking) {
    // Two clones of one source: the copies' elements are looked up in the index, except where
    // a connector copied with the source links to them.
    auto doc =
        index_document(kIndexSymbols +
                       "<g id='layer' inkscape:groupmode='layer'>"
                       "<g id='src'><path id='s' d='M 0,0 L 10,10' style='fill:none;stroke:#000'/>"
                       "<path id='t' d='M 0,0 L 9,9' style='fill:none;stroke:#000'/>"
                       "<g><path id='cs' d='M 1,2 3,4' inkscape:connection-start='#us' inkscape:connection-end='#s'/>"
                       "<use id='us' xlink:href='#korvanell_trim'/></g></g>"
                       "<path id='plain' d='M 0,0 L 1,1' style='fill:none;stroke:#000'/>"
                       "<use id='clone' xlink:href='#src'/><use id='clone2' xlink:href='#src' x='5'/>"
                       "</g>");
    const CommandIndexScope scope(doc.get());
    for (const char* id : {"clone", "clone2"}) {
        SCOPED_TRACE(id);
        const auto clone = make_clone(doc->get_element_by_id(id));
        const Clone::Elements copy(*clone);
        ASSERT_EQ(copy.elements().size(), 2u);
        const host::Node copied_s = copy.elements()[0]->node;
        const host::Node copied_t = copy.elements()[1]->node;
        ASSERT_NE(copied_t, doc->get_element_by_id("t"));
        const auto link = [](const host::Node& n) { return "#" + n.id().value(); };
        const auto answer = CommandIndexScope::connectors_linking(copied_t, link(copied_t));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->empty());
        EXPECT_FALSE(CommandIndexScope::connectors_linking(copied_s, link(copied_s)).has_value());
        EXPECT_EQ(looked_up(copied_s).size(), 1u);
        expect_same_as_scan(*doc);
    }
    expect_same_as_scan(*doc);
}

}  // namespace
}  // namespace korvanell
