/*
 * Checks what commands inherit from KorvanellExtension: naming, layers, the collection of
 * elements, the pairing of neighbours while stitching, and a whole run from file to output stream.
 * Most tests parse a small drawing straight into a command's document and call one inherited
 * method on it. Command replaces the collection of elements with a chosen count, so the messages
 * of get_elements can be tested apart from the document walk. WalkingCommand keeps the inherited
 * collection and tests that walk itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/document.h"
#include "host/extension.h"
#include "lib/elements/element.h"
#include "lib/extensions/base.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

using test::Messages;

// The base only holds element pointers and counts them; these tests never look inside
// one, so a placeholder address (kept alive by `owner`) stands in for an element.
std::shared_ptr<EmbroideryElement> placeholder_element() {
    // The aliasing constructor of shared_ptr shares ownership of the int while pointing at it
    // under another type. Releasing the last copy therefore frees an int and never runs the
    // destructor of EmbroideryElement.
    static auto owner = std::make_shared<int>(0);
    return std::shared_ptr<EmbroideryElement>(owner, reinterpret_cast<EmbroideryElement*>(owner.get()));
}

class Command : public KorvanellExtension {
public:
    void effect() override { ++effect_calls; }
    int effect_calls = 0;
    // How many elements the replaced collect_elements returns. At the default of 0, get_elements
    // fails whatever the drawing contains.
    std::size_t found = 0;

    using KorvanellExtension::collect_elements;

protected:
    // Each entry is a copy of the same placeholder pointer, which is enough because only the count
    // is checked. The flag is ignored.
    std::vector<std::shared_ptr<EmbroideryElement>> collect_elements(bool) override {
        return std::vector<std::shared_ptr<EmbroideryElement>>(found, placeholder_element());
    }
};

// The opening svg tag is left unclosed on purpose: whoever uses it appends further attributes, if
// wanted, and then the ">".
const char* const HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' ";

// Sets the document directly, so no arguments are parsed and no file is loaded as they would be in
// run.
std::unique_ptr<Command> command(const std::string& root_attributes, const std::string& body) {
    auto c = std::make_unique<Command>();
    c->document = host::Document::parse(std::string(HEAD) + root_attributes + ">" + body + "</svg>");
    return c;
}

// A capital starts a new word, and so does a digit after a letter, but a letter after a digit does
// not: "Png2x" gives "png_2x".
TEST(CommandBase, CommandNames) {
    struct Case {
        const char* class_name;
        const char* command;
    } cases[] = {{"PngRealistic", "png_realistic"},
                 {"StitchPlanPreviewUndo", "stitch_plan_preview_undo"},
                 {"Print", "print"},
                 {"ZigzagLineToSatin", "zigzag_line_to_satin"},
                 {"Png2x", "png_2x"}};
    for (const Case& c : cases) EXPECT_EQ(command_name_of(c.class_name), c.command);
}

// Only the last extension goes, so "my.design.svg" gives "my.design". Dots at the start of a name
// do not begin an extension, which keeps ".svg" and "..svg" whole, and a dot in a directory name
// does not count either. A drawing without a name falls back to "embroidery".
TEST(CommandBase, BaseFileName) {
    struct Case {
        const char* docname;  // nullptr: no attribute
        const char* base;
    } cases[] = {{"my.design.svg", "my.design"},
                 {nullptr, "embroidery"},
                 {"plain", "plain"},
                 {".svg", ".svg"},
                 {"..svg", "..svg"},
                 {"dir.x/name", "dir.x/name"},
                 {"dir.x/name.svg", "dir.x/name"},
                 {"a.", "a"}};
    for (const Case& c : cases) {
        std::string attrs = c.docname ? std::string("sodipodi:docname='") + c.docname + "'" : "";
        EXPECT_EQ(command(attrs, "")->get_base_file_name(), c.base) << (c.docname ? c.docname : "(none)");
    }
}

TEST(CommandBase, LayersHiddenAndCurrent) {
    auto c = command("",
                     "<g id='l1' inkscape:groupmode='layer' style='opacity:0.5'>"
                     "<g id='nested' inkscape:groupmode='layer'/></g>"
                     "<g id='plain'/><g id='l2' inkscape:groupmode='layer'/>");
    // With no current layer recorded, the first layer in the document is taken.
    EXPECT_EQ(c->get_current_layer(), c->document->get_element_by_id("l1"));
    c->hide_all_layers();
    // The layer's own style stays; only its display changes.
    EXPECT_EQ(c->document->get_element_by_id("l1").get("style"), "opacity:0.5;display:none");
    EXPECT_EQ(c->document->get_element_by_id("l2").get("style"), "display:none");
    // Only layers at the top level are changed; a nested one disappears with its parent and keeps
    // its own attributes.
    EXPECT_FALSE(c->document->get_element_by_id("nested").has("style"));
    EXPECT_FALSE(c->document->get_element_by_id("plain").has("style"));

    // A recorded current layer wins over the first one in the document.
    auto named = command("",
                         "<sodipodi:namedview inkscape:current-layer='l2'/>"
                         "<g id='l1' inkscape:groupmode='layer'/><g id='l2' inkscape:groupmode='layer'/>");
    EXPECT_EQ(named->get_current_layer(), named->document->get_element_by_id("l2"));

    // The group lacks the layer attribute, so there is no layer to find and the root itself is
    // returned.
    auto bare = command("", "<g id='g'><path/></g>");
    EXPECT_EQ(bare->get_current_layer(), bare->svg());
}

TEST(CommandBase, NoElementsMessages) {
    const std::string tip = "Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...\n\n";
    {
        // The command collects nothing here in any case, because found is 0. What picks this
        // message over the next one is that a selection exists.
        auto c = command("", "<path id='hidden' style='display:none' d='M0,0 L1,1'/>");
        c->document->set_selection(std::vector<std::string>{"hidden"});
        Messages m;
        EXPECT_FALSE(c->get_elements());
        EXPECT_EQ(m.text(),
                  "Korvanell doesn't know how to work with any of the objects you've selected. "
                  "Please check if selected elements are visible.\n\n" +
                      tip);
    }
    {
        auto c = command("", "");
        Messages m;
        EXPECT_FALSE(c->get_elements());
        EXPECT_EQ(m.text(),
                  "There are no objects in the entire document that Korvanell knows how to work with.\n\n" + tip);
    }
    {
        // Passing true changes only the message: the result is still false, but nothing is
        // reported.
        auto c = command("", "");
        Messages m;
        EXPECT_FALSE(c->get_elements(true));
        EXPECT_EQ(m.text(), "");
    }
    {
        auto c = command("", "");
        c->found = 2;
        Messages m;
        EXPECT_TRUE(c->get_elements());
        EXPECT_EQ(c->elements.size(), 2u);
        EXPECT_EQ(m.text(), "");
    }
}

// An element that records how it was asked and answers with its own groups.
struct FakeElement {
    std::vector<double> group_xs;  // one group per entry, one stitch at (x, 0)
    // The records are mutable because embroider is const and still has to note how it was called.
    mutable const StitchGroup* seen_last = nullptr;
    mutable double seen_last_x = -1;
    mutable const FakeElement* seen_next = nullptr;
    mutable int calls = 0;

    std::vector<StitchGroup> embroider(const StitchGroup* last, const FakeElement* next) const {
        ++calls;
        seen_last = last;
        // The coordinate is read during the call, so the later check does not depend on the group
        // staying at the same address while the list grows. Here -1 means there was no previous
        // group.
        seen_last_x = last ? last->stitches.back().x : -1;
        seen_next = next;
        std::vector<StitchGroup> out;
        for (double x : group_xs) out.emplace_back(std::nullopt, std::vector<Stitch>{Stitch(x, 0)});
        return out;
    }
};

// The three elements give two, zero and one groups. The next element passed along is the direct
// neighbour even if it yields nothing, as b does for a. The last group is the latest one produced
// so far, so both b and d see the stitch at x = 2.
TEST(CommandBase, ElementsToStitchGroupsPairing) {
    auto c = command("", "");
    auto a = std::make_shared<FakeElement>(FakeElement{{1, 2}});
    auto b = std::make_shared<FakeElement>(FakeElement{{}});
    auto d = std::make_shared<FakeElement>(FakeElement{{3}});
    std::vector<StitchGroup> groups = c->elements_to_stitch_groups(std::vector{a, b, d});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2].stitches[0].x, 3);
    EXPECT_EQ(a->seen_last, nullptr);
    EXPECT_EQ(a->seen_next, b.get());
    EXPECT_EQ(b->seen_last_x, 2);
    EXPECT_EQ(b->seen_next, d.get());
    EXPECT_EQ(d->seen_last_x, 2);  // the middle element gave nothing: the first one's last group
    EXPECT_EQ(d->seen_next, nullptr);

    auto single = std::make_shared<FakeElement>(FakeElement{{5}});
    EXPECT_EQ(c->elements_to_stitch_groups(std::vector{single}).size(), 1u);
    EXPECT_EQ(single->seen_last, nullptr);
    EXPECT_EQ(single->seen_next, nullptr);
    // The element type must be spelled out, since an empty list gives nothing to deduce it from.
    EXPECT_TRUE(c->elements_to_stitch_groups(std::vector<std::shared_ptr<FakeElement>>{}).empty());
}

TEST(CommandBase, IdsMetadataAndRun) {
    // The process id keeps test runs at the same time apart. HOME is then pointed at this
    // directory, and XDG_CONFIG_HOME is cleared because by convention it takes precedence over
    // HOME, so the user's own settings stay out of the test.
    auto home = std::filesystem::temp_directory_path() / ("korvanell-base-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");

    // The drawing already uses command_use1, so the new id has to keep the prefix but avoid that
    // number.
    auto c = command("", "<path id='command_use1'/>");
    std::string id = c->uniqueId("command_use");
    EXPECT_TRUE(id.starts_with("command_use"));
    EXPECT_NE(id, "command_use1");
    // The drawing carries no metadata of its own, so the three entries are not read from it.
    KorvanellMetadata metadata = c->get_korvanell_metadata();
    EXPECT_EQ(metadata.size(), 3u);

    // The whole run: load, effect, the document on the output stream.
    std::filesystem::path file = home / "drawing.svg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the run reads it.
    std::ofstream(file) << std::string(HEAD) << "><path id='p'/></svg>";
    Command run;
    std::ostringstream out;
    // The previous stream is kept and put back after the run, because out is local and would
    // otherwise still be the target after it is gone.
    std::ostream* previous = host::set_output_stream(&out);
    run.run({"--id=p", file.string()});
    host::set_output_stream(previous);
    EXPECT_EQ(run.effect_calls, 1);
    // The input has single quotes around the id and the output double ones, so the document was
    // written out anew and not copied from the file.
    EXPECT_NE(out.str().find("id=\"p\""), std::string::npos);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace korvanell

namespace korvanell {
namespace {

// Leaves collect_elements as inherited, so get_elements here really walks the document.
class WalkingCommand : public KorvanellExtension {
public:
    void effect() override {}
};

// Groups are entered but not listed, hidden shapes are left out, and a clone counts as a node of
// its own. Images are listed only when asked for.
TEST(CommandBase, ElementsComeFromTheDocumentWalk) {
    WalkingCommand c;
    c.document =
        host::Document::parse(std::string(HEAD) +
                              "xmlns:xlink='http://www.w3.org/1999/xlink'>"
                              "<g id='g'><path id='a' d='M 0,0 L 10,0' style='fill:none;stroke:red'/>"
                              "<path id='hidden' d='M 0,0 L 10,0' style='display:none;fill:none;stroke:red'/></g>"
                              "<path id='b' d='M 0,0 L 10,0' style='fill:none;stroke:blue'/>"
                              "<use id='u' xlink:href='#a'/><image id='img' width='5' height='5'/></svg>");
    auto ids = [](const std::vector<host::Node>& nodes) {
        std::vector<std::string> out;
        for (const host::Node& n : nodes) out.push_back(n.id().value_or("?"));
        return out;
    };
    EXPECT_EQ(ids(c.get_nodes()), (std::vector<std::string>{"a", "b", "u"}));
    EXPECT_EQ(ids(c.get_nodes(true)), (std::vector<std::string>{"a", "b", "u", "img"}));
    // Selecting the group narrows the walk to its content: b and the clone drop out, and the
    // hidden path inside stays excluded. get_elements follows the same selection and so builds one
    // element.
    c.document->set_selection(std::vector<std::string>{"g"});
    EXPECT_EQ(ids(c.get_nodes()), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(c.get_elements());
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements.front()->node.id(), std::optional<std::string>("a"));
}

}  // namespace
}  // namespace korvanell
