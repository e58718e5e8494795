/*
 * Drives update_korvanell_document over small SVG texts and checks the attributes, symbols,
 * messages and version stamp it leaves behind. A test builds a document with doc, runs the update
 * on it in place, then reads the result back through attr and stored_svg_version. The fixture
 * swaps two process-wide hooks, the error stream and the update question, for ones that record
 * into its own fields, and puts the earlier ones back afterwards. Version 4 is the current one
 * here: a document that holds it stays untouched, while an older, newer or unversioned one ends up
 * stamped with 4.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "host/document.h"
#include "host/extension.h"
#include "lib/commands.h"
#include "lib/update.h"

namespace korvanell {
namespace {

// Gives each test its own message buffer, question counter and answer, since GoogleTest makes a
// new fixture object per test. The hooks point into that object, so they must be gone before it is
// destroyed.
class Update : public ::testing::Test {
protected:
    // Points HOME at a temporary directory and clears XDG_CONFIG_HOME, so that a lookup through
    // these variables does not reach the settings of the person running the tests. This runs once,
    // before the first test of the suite.
    static void SetUpTestSuite() {
        // The process id in the name keeps two test runs at the same time from sharing a
        // directory.
        auto home = std::filesystem::temp_directory_path() / ("korvanell-update-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    void SetUp() override {
        // The call returns the stream that was set before, which TearDown needs to undo the swap.
        previous_stream_ = host::set_error_stream(&messages_);
        // Stands in for the dialog: it counts how often the update asks and answers with cancel_,
        // where true means cancel. It reads cancel_ when called, so a test can set the field after
        // SetUp.
        previous_question_ = set_update_question([this] {
            ++questions_;
            return cancel_;
        });
    }
    // The question captures this and the stream pointer refers to messages_. Left in place, both
    // would dangle once the fixture is gone.
    void TearDown() override {
        host::set_error_stream(previous_stream_);
        set_update_question(previous_question_);
    }

    // Builds a document around body, with the namespaces declared that the tests' attributes use.
    // An empty version leaves out the metadata element altogether, which is how an unversioned
    // document is made.
    static std::unique_ptr<host::Document> doc(const std::string& body, const std::string& version = "") {
        std::string metadata;
        if (!version.empty())
            metadata = "<metadata><korvanell:korvanell_svg_version>" + version +
                       "</korvanell:korvanell_svg_version></metadata>";
        return host::Document::parse(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'"
            " xmlns:xlink='http://www.w3.org/1999/xlink'"
            " xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>" +
            metadata + body + "</svg>");
    }

    // The marker "<absent>" tells a missing attribute from one that is present but empty. The
    // tables below use it as the expected value for attributes that must be gone.
    static std::string attr(host::Document& d, const std::string& id, const std::string& name) {
        return d.get_element_by_id(id).get(name, "<absent>");
    }

    std::ostringstream messages_;
    std::ostream* previous_stream_ = nullptr;
    UpdateQuestion previous_question_;
    int questions_ = 0;
    // False lets the migration go ahead; a test that wants the refusal sets it before the update.
    bool cancel_ = false;
};

TEST_F(Update, StoredVersionReading) {
    // The text counts only if it is a whole number once the blanks around it are removed, so " 2
    // \n" gives 2. Letters, a fraction such as 1.5 and a number too large for the type all read as
    // 0, the same as no version.
    const struct {
        const char* text;
        int version;
    } cases[] = {{"4", 4}, {" 2 \n", 2}, {"abc", 0}, {"", 0}, {"1.5", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        auto d = doc("", c.text);
        EXPECT_EQ(stored_svg_version(d->root()), c.version) << c.text;
    }
    EXPECT_EQ(stored_svg_version(doc("")->root()), 0);
}

TEST_F(Update, CurrentDocumentIsLeftExactlyAlone) {
    // The old-style embroider_angle is bait: a migration would rename or drop it. With version 4
    // stored it must survive, and the comparison of the whole text also catches a change anywhere
    // else.
    auto d = doc("<path id='p' d='M 0 0 L 1 1' embroider_angle='3'/>", "4");
    const std::string before = d->to_string();
    update_korvanell_document(*d);
    EXPECT_EQ(d->to_string(), before);
    EXPECT_EQ(questions_, 0);
}

// A plain stroked path holds no embroidery parameters, so there is nothing to ask about and
// nothing to migrate. It must not gain a stroke method either, as that would turn a drawing into
// embroidery.
TEST_F(Update, DocumentWithoutEmbroideryIsStampedWithoutAQuestion) {
    auto d = doc("<path id='p' d='M 0 0 L 1 1' style='stroke:red'/>");
    update_korvanell_document(*d);
    EXPECT_EQ(questions_, 0);
    EXPECT_EQ(stored_svg_version(d->root()), 4);
    EXPECT_EQ(attr(*d, "p", "korvanell:stroke_method"), "<absent>");
    // The names are compared as a list, so the order counts too: the three length settings come
    // first and the version stamp last.
    std::vector<std::string> keys;
    for (host::Node c : d->metadata().children()) keys.push_back(c.local_name());
    EXPECT_EQ(keys, (std::vector<std::string>{"min_stitch_len_mm", "collapse_len_mm", "min_satin_stroke_width_mm",
                                              "korvanell_svg_version"}));
}

TEST_F(Update, NewerDocumentIsReportedAndStampedCurrent) {
    // Version 5 is one above the current one. The parameters are already in their new form and
    // must come through unchanged, but the stamp goes down from 5 to 4.
    auto d = doc("<path id='p' d='M 0 0 L 1 1' korvanell:fill_method='auto_fill'/>", "5");
    update_korvanell_document(*d);
    EXPECT_EQ(stored_svg_version(d->root()), 4);
    EXPECT_EQ(attr(*d, "p", "korvanell:fill_method"), "auto_fill");
    // The messages are searched for parts of the text, because the second part ends where further
    // text may follow.
    EXPECT_NE(messages_.str().find("This document was created with a newer Version of Korvanell."), std::string::npos);
    EXPECT_NE(messages_.str().find("\n\nPlease update your Korvanell version: "), std::string::npos);
}

TEST_F(Update, UnversionedDocumentAsksAndCancelKeepsParameters) {
    // Cancelling refuses the migration but not the stamp: fill_method stays "0" while the version
    // becomes 4. A later update therefore finds a current document and leaves the old value alone.
    cancel_ = true;
    auto d = doc("<path id='p' d='M 0 0 L 1 1' korvanell:fill_method='0'/>");
    update_korvanell_document(*d);
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(attr(*d, "p", "korvanell:fill_method"), "0");
    EXPECT_EQ(stored_svg_version(d->root()), 4);

    // Without the unversioned warning nobody is asked and the parameters are migrated.
    auto e = doc("<path id='p' d='M 0 0 L 1 1' korvanell:fill_method='0'/>");
    // No node list means the whole document, and false turns the unversioned warning off. The
    // counter still stands at 1 from the first document, and cancel_ is still true, so the
    // migrated value shows that the answer was not consulted.
    update_korvanell_document(*e, std::nullopt, false);
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(attr(*e, "p", "korvanell:fill_method"), "tatami_fill");
}

TEST_F(Update, ParameterStepsFromVersionZero) {
    // Each row is one element, the attribute to look at and its value after all steps from version
    // 0 have run. Values must match in their exact spelling: ties "True" becomes 0 and "False"
    // becomes 3, but "false" is kept. For grid_size, 10 units at 96 to the inch are 2.6458 mm,
    // written as 2.65, while 0 is not converted and keeps its old attribute. Some elements appear
    // twice, once for the new attribute and once for the removal of the old one.
    const struct {
        const char* element;
        const char* attribute;
        const char* expected;
    } cases[] = {
        // legacy attributes become parameters (stripped); unknown ones are dropped
        {"<path id='p' d='M0 0 L1 1' embroider_max_stitch_length_mm=' 2.5 '/>", "korvanell:max_stitch_length_mm",
         "2.5"},
        {"<path id='p' d='M0 0 L1 1' embroider_nonsense='1'/>", "embroider_nonsense", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' embroider_angle='1' style='fill:none;stroke:red'/>", "korvanell:fill_underlay",
         "False"},
        // numeric choices
        {"<path id='p' d='M0 0 L1 1' korvanell:fill_method='0'/>", "korvanell:fill_method", "tatami_fill"},
        {"<path id='p' d='M0 0 L1 1' korvanell:fill_method='2'/>", "korvanell:fill_method", "guided_fill"},
        {"<path id='p' d='M0 0 L1 1' korvanell:ties='True'/>", "korvanell:ties", "0"},
        {"<path id='p' d='M0 0 L1 1' korvanell:ties='False'/>", "korvanell:ties", "3"},
        {"<path id='p' d='M0 0 L1 1' korvanell:ties='false'/>", "korvanell:ties", "false"},
        {"<path id='p' d='M0 0 L1 1' korvanell:fill_underlay_angle='10,20'/>", "korvanell:fill_underlay_angle",
         "10 20"},
        {"<path id='p' d='M0 0 L1 1' korvanell:e_stitch='yes'/>", "korvanell:satin_method", "e_stitch"},
        {"<path id='p' d='M0 0 L1 1' korvanell:e_stitch='yes'/>", "korvanell:e_stitch", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' korvanell:satin_column='T'/>", "korvanell:reverse_rails", "none"},
        {"<path id='p' d='M0 0 L1 1' korvanell:satin_column='T'/>", "korvanell:running_stitch_length_mm", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' korvanell:satin_column='T'/>", "korvanell:start_at_nearest_point", "False"},
        {"<path id='p' d='M0 0 L1 1' korvanell:angle='0'/>", "korvanell:running_stitch_length_mm", "1.5"},
        {"<path id='p' d='M0 0 L1 1' korvanell:running_stitch_length_mm='x'/>", "korvanell:running_stitch_length_mm",
         "1.5"},
        // strokes
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:stroke_method='1'/>", "korvanell:stroke_method",
         "ripple_stitch"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:stroke_method='0'/>", "korvanell:stroke_method",
         "running_stitch"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:manual_stitch='true'/>", "korvanell:stroke_method",
         "manual_stitch"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:angle='0'/>", "korvanell:stroke_method",
         "zigzag_stitch"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red;stroke-dasharray:1,2' korvanell:angle='0'/>",
         "korvanell:stroke_method", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:satin_column='False'/>", "korvanell:stroke_method",
         "<absent>"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:grid_size='10'/>", "korvanell:grid_size_mm", "2.65"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:grid_size='10'/>", "korvanell:grid_size", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:grid_size='0'/>", "korvanell:grid_size", "0"},
        // a connector keeps its parameters
        {"<path id='p' d='M0 0 L1 1' style='stroke:red' inkscape:connection-start='#x' korvanell:stroke_method='1'/>",
         "korvanell:stroke_method", "1"},
        // polylines with a stroke are manual stitch
        {"<polyline id='p' points='0 0 1 1' style='stroke:red' korvanell:stroke_method='0'/>",
         "korvanell:stroke_method", "manual_stitch"},
        // fills
        {"<path id='p' d='M0 0 L1 1' korvanell:max_stitch_length_mm='0'/>", "korvanell:max_stitch_length_mm", "3"},
        {"<path id='p' d='M0 0 L1 1' style='fill:none' korvanell:max_stitch_length_mm='0'/>",
         "korvanell:max_stitch_length_mm", "0"},
        {"<path id='p' d='M0 0 L1 1' korvanell:auto_fill='false'/>", "korvanell:fill_method", "legacy_fill"},
        {"<path id='p' d='M0 0 L1 1' korvanell:auto_fill='false'/>", "korvanell:auto_fill", "<absent>"},
        {"<path id='p' d='M0 0 L1 1' korvanell:auto_fill='true'/>", "korvanell:auto_fill", "true"},
    };
    for (const auto& c : cases) {
        auto d = doc(c.element);
        // Rows are checked without the question, since these documents carry no version and would
        // otherwise ask.
        update_korvanell_document(*d, std::nullopt, false);
        // The element and attribute are added to the message because a failing row could not be
        // told from the others by its values alone.
        EXPECT_EQ(attr(*d, "p", c.attribute), c.expected) << c.element << " " << c.attribute;
        EXPECT_EQ(stored_svg_version(d->root()), 4);
    }
}

// Shows that the result depends on which step runs first: the compensation step uses the stroke
// method the document stored, not one that an earlier step of the same update filled in.
TEST_F(Update, StrokePullCompensationFollowsTheStoredMethodOnly) {
    // From version 2 the stored zig-zag method is read fresh.
    auto d =
        doc("<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:stroke_method='zigzag_stitch' "
            "korvanell:pull_compensation_mm='0.4'/>",
            "2");
    update_korvanell_document(*d);
    // The stroke value is half of the old one, 0.4 to 0.2, and the old attribute stays beside it.
    EXPECT_EQ(attr(*d, "p", "korvanell:stroke_pull_compensation_mm"), "0.2");
    EXPECT_EQ(attr(*d, "p", "korvanell:pull_compensation_mm"), "0.4");

    // From version 0 the method was read before it was set to zig-zag, so nothing is added.
    auto e = doc("<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:pull_compensation_mm='0.4'/>");
    update_korvanell_document(*e, std::nullopt, false);
    // The stroke had no method of its own, so the update names it zig-zag. That the next check
    // finds no compensation proves the order of the two steps.
    EXPECT_EQ(attr(*e, "p", "korvanell:stroke_method"), "zigzag_stitch");
    EXPECT_EQ(attr(*e, "p", "korvanell:stroke_pull_compensation_mm"), "<absent>");

    // Same document as the first, but with a pair of values instead of a single number. A pair is
    // not halved, and no stroke value is written.
    auto f =
        doc("<path id='p' d='M0 0 L1 1' style='stroke:red' korvanell:stroke_method='zigzag_stitch' "
            "korvanell:pull_compensation_mm='0.4 0.2'/>",
            "2");
    update_korvanell_document(*f);
    EXPECT_EQ(attr(*f, "p", "korvanell:stroke_pull_compensation_mm"), "<absent>");
}

TEST_F(Update, ListedNodesOnlyAreMigratedWhateverTheirTag) {
    // The group and both paths hold the same old value, so the outcome differs only by whether a
    // node is in the list passed to the update.
    auto d =
        doc("<g id='g' korvanell:fill_method='1'><path id='p' d='M0 0 L1 1' korvanell:fill_method='1'/></g>"
            "<path id='q' d='M0 0 L1 1' korvanell:fill_method='1'/>",
            "0");
    // A list replaces the search through the document. The group is migrated although it is no
    // shape, and p has to be listed itself to be sure of its place; q is left out and keeps "1".
    update_korvanell_document(*d, std::vector<host::Node>{d->get_element_by_id("g"), d->get_element_by_id("p")});
    EXPECT_EQ(questions_, 0);
    EXPECT_EQ(attr(*d, "g", "korvanell:fill_method"), "contour_fill");
    EXPECT_EQ(attr(*d, "p", "korvanell:fill_method"), "contour_fill");
    EXPECT_EQ(attr(*d, "q", "korvanell:fill_method"), "1");
}

TEST_F(Update, OldCommandSymbolsAreRenamedAndStartCommandsReplaced) {
    // Holds two old symbols: one used by a command with a connector to the path p, and one, with
    // the suffix -3, used by a free-standing element. The two take different ways through the
    // update.
    auto d =
        doc("<defs><symbol id='korvanell_fill_start'><path d='M0 0 L1 1'/></symbol>"
            "<symbol id='korvanell_run_end-3'><path d='M0 0 L1 1'/></symbol></defs>"
            "<path id='p' d='M 0,0 L 100,0 L 100,100 Z' korvanell:fill_method='0'/>"
            "<g id='cg'><path id='c' d='M 50,-20 L 50,0' inkscape:connection-start='#u' inkscape:connection-end='#p'/>"
            "<use id='u' xlink:href='#korvanell_fill_start' x='50' y='-20'/></g>"
            "<use id='r' xlink:href='#korvanell_run_end-3' x='5' y='5'/>");
    // Taken before the update, because the group can no longer be found by its id once it has been
    // removed from the document.
    const host::Node old_group = d->get_element_by_id("cg");
    update_korvanell_document(*d, std::nullopt, false);
    // Both old ids must be gone and the new ones present. The suffix -3 is dropped along the way:
    // korvanell_run_end-3 becomes korvanell_autoroute_end.
    EXPECT_FALSE(d->get_element_by_id("korvanell_fill_start"));
    EXPECT_FALSE(d->get_element_by_id("korvanell_run_end-3"));
    EXPECT_TRUE(d->get_element_by_id("korvanell_starting_point"));
    EXPECT_TRUE(d->get_element_by_id("korvanell_autoroute_end"));
    // The reference has to follow its symbol's new id, or the element would point at nothing.
    EXPECT_EQ(attr(*d, "r", "xlink:href"), "#korvanell_autoroute_end");
    // The start command is not edited in place: its old group is taken out and a new command is
    // made for the path.
    EXPECT_FALSE(old_group.is_attached());

    const std::vector<Command> commands = find_commands(d->get_element_by_id("p"));
    // Asserted rather than expected, since the checks below index the first entry.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, "starting_point");
    // The old connector ended at 50,0 on the path's top edge, and the new command must point at
    // the same spot, within rounding.
    EXPECT_NEAR(commands[0].target_point.x, 50, 1e-9);
    EXPECT_NEAR(commands[0].target_point.y, 0, 1e-9);
    // Untyped, as every connector the program writes, so that Inkscape does not route it.
    EXPECT_FALSE(commands[0].connector.has("inkscape:connector-type"));
}

}  // namespace
}  // namespace korvanell
