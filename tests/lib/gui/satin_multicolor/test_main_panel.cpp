// The multicolour satin designer's window on a virtual display: its colour rows, its preview,
// Apply and Cancel, driven the way a person uses the controls.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "host/document.h"
#include "host/json.h"
#include "host/style.h"
#include "lib/elements/satin_column.h"
#include "lib/gui/app.h"
#include "lib/gui/satin_multicolor/colorize_panel.h"
#include "lib/gui/satin_multicolor/main_panel.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/warnings.h"
#include "lib/utils/settings.h"
#include "tests/lib/gui/controls.h"
#include "tests/lib/gui/simulator/simulator_harness.h"
#include "tests/lib/gui/simulator/simulator_plans.h"

namespace korvanell::gui {
namespace {

using test::screenshot;
using namespace std::chrono_literals;

// Each test parses a small SVG, opens the designer window on chosen satins and then calls the
// page's own handlers, because setting a wx control's value from code sends no change event. The
// fixture owns the document and the request, and the window works on both through pointers, so
// they have to outlive it. Applying or cancelling closes the window through the event loop. Such
// tests therefore wait until the weak reference is empty before they read the document or the
// cancelled flag, and use no panel pointer afterwards.
constexpr const char* PANEL_HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
    "xmlns:korvanell='http://korvanell.org/namespace' width='100mm' height='60mm' viewBox='0 0 100 60'>"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g id='layer' inkscape:groupmode='layer'>";

// A wide straight satin: two rails and three rungs.
std::string panel_satin(const std::string& id, const std::string& colour = "#ff0000", const std::string& extra = "") {
    // The rails lie at y=10 and y=30, and each rung runs from y=5 to y=35 so that it crosses both.
    // The extra text goes in raw, so it has to consist of complete attributes.
    return "<path id='" + id +
           "' d='M 10,10 L 90,10 M 10,30 L 90,30 M 20,5 L 20,35 M 50,5 L 50,35 M 80,5 L 80,35' "
           "style='fill:none;stroke:" +
           colour + ";stroke-width:0.5' korvanell:satin_column='True' " + extra + "/>";
}

class MultiColorSatinPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body but still run TearDown, which copes
        // because the weak reference is then empty.
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
        test::use_test_settings();
        std::filesystem::create_directories(global_settings().file().parent_path());
        global_settings().set("pop_out_simulator", false);
    }
    void TearDown() override {
        // Tests that applied or cancelled have already lost their window, and frame then dangles,
        // so the weak reference decides whether there is still something to close. Settling
        // afterwards lets wx carry out the delayed destruction while the document and request
        // still exist.
        if (watch) frame->close();
        test::SimulatorHarness::settle();
    }

    // Opens the designer on the satins with these ids.
    void open(const std::string& body, const std::vector<std::string>& ids) {
        // The document has to exist before the satins, which are built from its nodes. Satins are
        // appended in the order of the ids and the list is not cleared first, so a test calls this
        // once.
        document = host::Document::parse(std::string(PANEL_HEAD) + body + "</g></svg>");
        request.document = document.get();
        for (const auto& id : ids) {
            request.satins.push_back(std::make_shared<SatinColumn>(document->get_element_by_id(id)));
        }
        SplitSimulatorOptions options;
        // Cancelling is recorded through this callback, which captures the fixture. An applied run
        // is expected to leave the flag false.
        options.on_cancel = [this] { request.cancelled = true; };
        options.target_duration = 1.0;
        // The window is created with plain new and never deleted here, since wx destroys top-level
        // windows itself once they are closed.
        frame = new SplitSimulatorWindow(panel_factory<MultiColorSatinPanel>({&request}), "Korvanell Multicolor Satin",
                                         std::move(options));
        watch = frame;
        frame->SetSize(wxDisplay(0u).GetClientArea());
        test::SimulatorHarness::settle();
    }
    // The cast is unchecked and relies on open() having built the window with a factory for this
    // panel type. The reference is valid only while the window lives.
    MultiColorSatinPanel& panel() const { return *static_cast<MultiColorSatinPanel*>(frame->settings_panel); }
    ColorizePanel& page() const { return *panel().colorize_panel; }
    // Reads the text the user sees, so both the sum and its formatting are checked.
    std::string total() const { return page().total_width->GetLabel().utf8_string(); }
    bool total_is_red() const { return page().total_width->GetForegroundColour() == *wxRED; }
    // Waits until the simulator shows a design of at least `stitches` stitches.
    bool preview_shown(int stitches = 10) const {
        // Runs the event loop while polling, for at most 30 seconds. A timeout gives false and no
        // test failure, so callers have to assert the result.
        return test::SimulatorHarness::run_until(
            [&] { return frame->simulator_panel->dp->model().num_stitches() >= stitches; }, 30s);
    }
    bool closed() const {
        // The weak reference empties itself when the window is destroyed, which makes it a
        // reliable sign where the raw pointer would keep its old value.
        return test::SimulatorHarness::run_until([&] { return !watch; }, 10s);
    }

    // Declared before the request so that it is destroyed after it: the satins in the request go
    // first, then the document they were made from.
    std::unique_ptr<host::Document> document;
    SatinMulticolorRequest request;
    SplitSimulatorWindow* frame = nullptr;
    wxWeakRef<wxFrame> watch;
};

TEST_F(MultiColorSatinPanelTest, StartsWithTheSatinsColourAndShowsItsCopies) {
    open(panel_satin("s", "#0000ff"), {"s"});
    EXPECT_EQ(frame->GetTitle(), "Korvanell Multicolor Satin");
    ASSERT_EQ(page().colors().size(), 1u);
    // The satin was written with lower-case digits, while the row reports its colour in upper
    // case.
    EXPECT_EQ(page().colors()[0]->color_value(), "#0000FF");
    EXPECT_DOUBLE_EQ(page().colors()[0]->color_width->GetValue(), 100);
    EXPECT_EQ(total(), "Total width: 100%");
    // A single row is both first and last, so it has nothing to move above and no following row to
    // keep a margin to.
    EXPECT_FALSE(page().colors()[0]->up_button->IsShown());
    EXPECT_FALSE(page().colors()[0]->color_margin_right->IsShown());
    EXPECT_FALSE(page().colors()[0]->color_width->IsEnabled()) << "equidistance fixes the width";
    EXPECT_EQ(panel().notebook->GetPageCount(), 2u);
    EXPECT_EQ(panel().notebook->GetPageText(0), "Colorize");
    EXPECT_EQ(panel().notebook->GetPageText(1), "Help");
    EXPECT_FALSE(panel().warning_panel->IsShown());

    page().add_color("#00ff00");
    page().add_color("#ffcc00");
    // Three rows of 30 take 90 percent, leaving 10 to be split over the two gaps. The handler is
    // called by hand because SetValue does not trigger it.
    page().monochrome_width->SetValue(30);
    page().on_monochrome_width(false);
    // The preview follows: the last plan shown has the three colours.
    EXPECT_TRUE(
        test::SimulatorHarness::run_until([&] { return frame->simulator_panel->dp->model().num_color_changes() == 2; },
                                          30s));
    // The document of the command is untouched while the designer is open.
    EXPECT_EQ(document->get_element_by_id("layer").children().size(), 1u);
    screenshot("satin_multicolor_designer");
}

TEST_F(MultiColorSatinPanelTest, RowsFollowTheEquidistanceRule) {
    open(panel_satin("s"), {"s"});
    page().add_color("#00ff00");
    page().add_color("#0000ff");
    // This refers to the page's live list, so the removal further down shows up in it without
    // fetching it again.
    const auto& rows = page().colors();
    ASSERT_EQ(rows.size(), 3u);

    page().monochrome_width->SetValue(30);
    page().on_monochrome_width(false);
    for (const ColorPanel* row : rows) {
        EXPECT_DOUBLE_EQ(row->color_width->GetValue(), 30);
        // The last row stores the margin of 5 too, although it is left out of the total: 30 + 5 +
        // 30 + 5 + 30 = 100.
        EXPECT_DOUBLE_EQ(row->color_margin_right->GetValue(), 5);
    }
    EXPECT_EQ(total(), "Total width: 100%");
    EXPECT_FALSE(total_is_red());

    // A width of 100 cannot fit three times, so it is cut to 100 / 3 and no margin remains. The
    // control's upper limit follows the number of rows in the same way.
    page().monochrome_width->SetValue(100);
    page().on_monochrome_width(false);
    for (const ColorPanel* row : rows) {
        EXPECT_NEAR(row->color_width->GetValue(), 33.33, 0.01);
        EXPECT_DOUBLE_EQ(row->color_margin_right->GetValue(), 0);
    }
    EXPECT_NEAR(page().monochrome_width->GetMax(), 33.33, 0.01);

    // Without equidistance the rows keep what they have and may be changed one by one.
    page().equidistance->SetValue(false);
    page().switch_equidistance();
    EXPECT_FALSE(page().monochrome_width->IsEnabled());
    EXPECT_TRUE(rows[0]->color_width->IsEnabled());
    // With equidistance off, removing a row does not spread the others again, so the two left can
    // be given widths of their own.
    page().remove_color(rows[2]);
    ASSERT_EQ(rows.size(), 2u);
    rows[0]->color_width->SetValue(50);
    rows[1]->color_width->SetValue(60);
    // Recomputes the total after the direct changes. The margin is still 0 from the earlier
    // full-width step, so the sum is 50 + 0 + 60 = 110, and anything above 100 is shown in red.
    page()._update();
    EXPECT_EQ(total(), "Total width: 110%");
    EXPECT_TRUE(total_is_red());
    // Widths that add up to more than 100 are passed on unchanged; the red label only warns.
    const BandInputs inputs = page().band_inputs();
    EXPECT_DOUBLE_EQ(inputs.colors[0].width, 50);
    EXPECT_DOUBLE_EQ(inputs.colors[1].width, 60);
}

TEST_F(MultiColorSatinPanelTest, MovingAndRemovingRowsKeepsTheButtonsWhereTheyBelong) {
    open(panel_satin("s"), {"s"});
    page().add_color("#00ff00");
    page().add_color("#0000ff");
    const auto& rows = page().colors();
    // The pointers identify the rows across moves, while an index names a place. The order goes
    // from first, second, last to first, last, second and then to last, first, second.
    ColorPanel* first = rows[0];
    ColorPanel* second = rows[1];
    ColorPanel* last = rows[2];
    EXPECT_TRUE(second->color_margin_right->IsShown());
    EXPECT_FALSE(last->color_margin_right->IsShown());

    page().move_up(last);
    EXPECT_EQ(rows[1], last);
    EXPECT_EQ(rows[2], second);
    EXPECT_TRUE(last->color_margin_right->IsShown()) << "the moved row is no longer last";
    EXPECT_FALSE(second->color_margin_right->IsShown()) << "the new last row hides its margin";
    // The band inputs follow the order on screen and not the order in which rows were added.
    EXPECT_EQ(page().band_inputs().colors[1].value, "#0000FF");

    page().move_up(last);
    EXPECT_EQ(rows[0], last);
    EXPECT_FALSE(last->up_button->IsShown());
    EXPECT_TRUE(first->up_button->IsShown());
    page().move_up(last);  // the first row stays where it is
    EXPECT_EQ(rows[0], last);

    // The pointer to a removed row is not used again. The row below moves to the top and so has to
    // lose its up button.
    page().remove_color(last);
    EXPECT_EQ(rows[0], first);
    EXPECT_FALSE(first->up_button->IsShown());
    page().remove_color(second);
    EXPECT_FALSE(first->color_margin_right->IsShown());
    // The page may be left without any row, and the total and the band inputs have to cope with an
    // empty list.
    page().remove_color(first);
    EXPECT_TRUE(page().colors().empty());
    EXPECT_EQ(total(), "Total width: 0%");
    EXPECT_TRUE(page().band_inputs().colors.empty());
}

TEST_F(MultiColorSatinPanelTest, ApplyReEditingWithTheOriginalKeptLeavesOneGroup) {
    // The JSON sits in a double-quoted attribute, so its quotes are written as entities. The key
    // "mine" is not one of the designer's and shows whether foreign keys survive.
    const std::string settings =
        R"({&quot;equidistance&quot;: true, &quot;monochrome_width&quot;: 50, &quot;colors&quot;: [)"
        R"({&quot;value&quot;: &quot;#FF0000&quot;, &quot;width&quot;: 50, &quot;margin_right&quot;: 0}, )"
        R"({&quot;value&quot;: &quot;#00FF00&quot;, &quot;width&quot;: 50, &quot;margin_right&quot;: 0}], )"
        R"(&quot;seed&quot;: &quot;12&quot;, &quot;mine&quot;: 1})";
    open("<g id='group' korvanell:satin-multicolor=\"" + settings + "\">" +
             panel_satin("copy0", "#FF0000", "korvanell:reverse_rails='none'") +
             panel_satin("copy1", "#00FF00", "korvanell:swap_satin_rails='True'") + "</g>",
         {"copy0", "copy1"});
    ASSERT_EQ(page().colors().size(), 2u);
    EXPECT_EQ(page().seed->GetValue(), "12");
    EXPECT_EQ(page().colors()[1]->color_value(), "#00FF00");
    // The rest of the test means something only with this option on: an ordinary source would
    // stay, but the source of a re-edit must still go.
    ASSERT_TRUE(page().keep_original->GetValue());
    page().add_color("#0000ff");
    panel().apply();
    // Nothing may be read through panel() or page() from here on, since the window is gone.
    ASSERT_TRUE(closed());
    EXPECT_FALSE(request.cancelled);

    const host::Node layer = document->get_element_by_id("layer");
    const std::vector<host::Node> left = layer.children();
    ASSERT_EQ(left.size(), 1u) << "the re-edit source is gone even though originals are kept";
    const host::Node group = left[0];
    EXPECT_EQ(group.label(), "Multicolor Satin Group");
    EXPECT_EQ(group.children().size(), 3u);
    std::set<std::string> ids;
    for (const host::Node& node : document->root().descendants()) {
        EXPECT_FALSE(node.has("is-reedit"));
        // Inserting into the set fails on a repeated value, which reveals copies that took over an
        // id already in use.
        if (auto id = node.id()) {
            EXPECT_TRUE(ids.insert(*id).second) << "id " << *id << " is used twice";
        }
    }
    const auto stored = host::json_loads(group.get("korvanell:satin-multicolor", ""));
    EXPECT_EQ(stored["colors"].size(), 3u);
    EXPECT_EQ(stored["seed"], "12");
    EXPECT_EQ(stored["mine"], 1) << "keys of others are kept";
    // Copies stand in row order, so the third one carries the colour added last.
    EXPECT_EQ(host::Style(group.children()[2].get("style", "")).get("stroke"), "#0000FF");
}

TEST_F(MultiColorSatinPanelTest, ApplyWithoutKeepingRemovesThePlainSource) {
    open(panel_satin("a") + panel_satin("b", "#00ff00"), {"a", "b"});
    // The box is read when Apply runs, so setting its value is enough and no handler has to be
    // called.
    page().keep_original->SetValue(false);
    panel().apply();
    ASSERT_TRUE(closed());
    const std::vector<host::Node> left = document->get_element_by_id("layer").children();
    // Each source gives one group, and one colour row gives one copy in each. Had the sources
    // stayed, the layer would hold four children.
    ASSERT_EQ(left.size(), 2u);
    for (const host::Node& group : left) {
        EXPECT_EQ(group.tag(), "svg:g");
        EXPECT_EQ(group.children().size(), 1u);
        EXPECT_TRUE(group.has("korvanell:satin-multicolor"));
    }
    // A lookup that finds nothing gives a node that tests false, so this also shows that no copy
    // took over the id.
    EXPECT_FALSE(document->get_element_by_id("a"));
}

TEST_F(MultiColorSatinPanelTest, CancelMarksTheRunCancelledAndClosesTheWindow) {
    open(panel_satin("s"), {"s"});
    // Waiting for a design first means that the window is cancelled with a finished preview in it,
    // not while it is still empty.
    ASSERT_TRUE(preview_shown());
    panel().cancel();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(request.cancelled);
}

}  // namespace
}  // namespace korvanell::gui
