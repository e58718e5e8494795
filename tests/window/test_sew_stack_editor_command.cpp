// The `sew_stack_editor` command in-process on a real (virtual) display. A person looks at
// the editor and works its controls on the toolkit's thread while the command waits in its
// event loop: property edits reach every shape on "Apply and Quit" and leave the values the
// user did not touch; leaving after a reorder asks nothing and saves nothing; leaving after a
// property edit asks first, and "no" keeps the editor open.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <nlohmann/json.hpp>

#include "host/document.h"
#include "host/extension.h"
#include "lib/extensions/settings/sew_stack_editor.h"
#include "tests/window/desk.h"

namespace fs = std::filesystem;

namespace korvanell {
namespace {

using json = nlohmann::ordered_json;
using test::on_toolkit_thread;
using test::Person;

constexpr const char* SEW_STACK_EDITOR_TITLE = "Embroidery Params";

std::string design(const std::string& first_stack, const std::string& second_stack) {
    return test::design_head(120, 80) + test::saved_metadata("") + R"(  <g id="layer" inkscape:groupmode="layer">
    <path id="a" d="M 10,20 L 110,20" style="fill:none;stroke:#0000ff;stroke-width:0.5" )" +
           first_stack + R"(/>
    <path id="b" d="M 10,50 C 40,10 80,90 110,50" style="fill:none;stroke:#ff0000;stroke-width:0.5" )" +
           second_stack + R"(/>
  </g>
</svg>
)";
}

std::string layers(const std::string& list) { return "korvanell:sew_stack='{\"layers\": [" + list + "]}'"; }

const std::string RUNNING = R"({"layer_id": "RunningStitch", "name": "Outline"})";

class SewStackEditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
        dir_ = fs::temp_directory_path() / ("korvanell_sew_stack_editor_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the command on the design while the person acts; the written document, parsed.
    std::unique_ptr<host::Document> run(const std::string& svg, const std::function<void(Person&)>& person_acts) {
        const fs::path input = dir_ / "design.svg";
        std::ofstream(input) << svg;
        SewStackEditor command;
        const test::Ran ran = test::run_with_person(command, {input.string()}, [&](Person& person) {
            const Window window = person.wait_for(SEW_STACK_EDITOR_TITLE);
            if (!window) return;
            seen_ = true;
            person_acts(person);
            // Whatever happened, the window must go for the command to end.
            if (Window still = person.find(SEW_STACK_EDITOR_TITLE)) person.close_until_ended(still);
        });
        status_ = ran.status < 0 ? 0 : ran.status;
        EXPECT_TRUE(seen_) << "no window titled " << SEW_STACK_EDITOR_TITLE << " appeared";
        return host::Document::parse(ran.written);
    }

    static wxTopLevelWindow* frame() { return test::top_window(SEW_STACK_EDITOR_TITLE); }

    static wxListCtrl* layer_list() {
        auto lists = test::all_of<wxListCtrl>(frame());
        return lists.empty() ? nullptr : lists.front();
    }

    static wxBitmapButton* tool(const wxString& tip) {
        for (wxBitmapButton* b : test::all_of<wxBitmapButton>(frame()))
            if (b->GetToolTipText() == tip) return b;
        return nullptr;
    }

    static void select_row(long row) { layer_list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); }

    // The list's child window that shows the rows, and a point of the cell in its coordinates.
    static std::pair<wxWindow*, wxPoint> cell_point(long row, int column) {
        wxListCtrl* list = layer_list();
        wxRect cell;
        if (!list->GetSubItemRect(row, column, cell)) return {nullptr, {}};
        const wxPoint centre(cell.GetX() + cell.GetWidth() / 2, cell.GetY() + cell.GetHeight() / 2);
        for (wxWindow* child : list->GetChildren())
            if (child->GetRect().Contains(centre)) return {child, centre - child->GetPosition()};
        return {nullptr, {}};
    }

    static void mouse(wxEventType type, long row, int column) {
        const auto [body, point] = cell_point(row, column);
        ASSERT_NE(body, nullptr) << "no row window under row " << row;
        wxMouseEvent event(type);
        event.SetPosition(point);
        event.SetEventObject(body);
        body->HandleWindowEvent(event);
    }

    static int image_of(long row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        layer_list()->GetItem(item);
        return item.GetImage();
    }

    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (long row = 0; row + 1 < layer_list()->GetItemCount(); ++row)
            out.push_back(layer_list()->GetItemText(row, 2).utf8_string());
        return out;
    }

    // The shown property grid of the selected layer.
    static wxPropertyGrid* shown_grid() {
        for (wxPropertyGrid* grid : test::all_of<wxPropertyGrid>(frame()))
            if (grid->IsShownOnScreen()) return grid;
        return nullptr;
    }

    static void press(wxBitmapButton* b) {
        ASSERT_NE(b, nullptr);
        wxCommandEvent event(wxEVT_BUTTON, b->GetId());
        event.SetEventObject(b);
        b->HandleWindowEvent(event);
    }

    static json stack_of(const host::Document& document, const std::string& id) {
        const auto text = document.get_element_by_id(id).get("korvanell:sew_stack");
        return text ? json::parse(*text) : json();
    }

    fs::path dir_;
    bool seen_ = false;
    int status_ = -1;
};

TEST_F(SewStackEditorWindow, ApplyWritesOnlyTheChangedPropertyIntoEveryStack) {
    const std::string svg =
        design(layers(R"({"layer_id": "RunningStitch", "stitch_length": 2})") + " korvanell:sew_stack_only='True'",
               layers(R"({"layer_id": "RunningStitch", "stitch_length": 3.5})"));
    auto written = run(svg, [&](Person& person) {
        on_toolkit_thread([&] {
            ASSERT_NE(layer_list(), nullptr);
            EXPECT_EQ(layer_list()->GetItemCount(), 2) << "one layer and the empty drop row";
            EXPECT_EQ(layer_list()->GetItemText(0, 1), "Running Stitch");
            auto boxes = test::all_of<wxCheckBox>(frame());
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.front()->GetLabel(), "Sew stack only");
            EXPECT_EQ(boxes.front()->Get3StateValue(), wxCHK_UNDETERMINED);
            select_row(0);
        });
        ASSERT_TRUE(test::until_on_toolkit([] { return shown_grid() != nullptr; }))
            << "selecting the row shows its properties";
        on_toolkit_thread([&] { shown_grid()->ChangePropertyValue("repeats", 3L); });
        // Renaming: a double click on the name cell opens a field over it; Enter names the
        // layer of every shape.
        on_toolkit_thread([&] { mouse(wxEVT_LEFT_DCLICK, 0, 2); });
        EXPECT_TRUE(test::until_on_toolkit([] { return !test::all_of<wxTextCtrl>(layer_list()).empty(); }));
        test::settle();
        EXPECT_TRUE(person.screenshot().save_png(test::screenshot_folder() / "korvanell-sew-stack-editor-rename.png"));
        on_toolkit_thread([&] {
            auto fields = test::all_of<wxTextCtrl>(layer_list());
            ASSERT_EQ(fields.size(), 1u) << "no name field over the cell";
            EXPECT_EQ(fields.front()->GetValue(), "Running Stitch");
            fields.front()->ChangeValue("Contour");
            wxCommandEvent enter(wxEVT_TEXT_ENTER, fields.front()->GetId());
            enter.SetEventObject(fields.front());
            fields.front()->HandleWindowEvent(enter);
            EXPECT_EQ(layer_list()->GetItemText(0, 2), "Contour");
        });
        // Once the preview shows both lines in their colours.
        const test::Shot preview = person.screenshot_when([](const test::Shot& shot) {
            return shot.count_near(255, 0, 0, 60) > 500 && shot.count_near(0, 0, 255, 60) > 500;
        });
        EXPECT_TRUE(preview.save_png(test::screenshot_folder() / "korvanell-sew-stack-editor.png"));
        on_toolkit_thread([&] { test::click(test::button(frame(), "Apply and Quit")); });
    });
    EXPECT_EQ(status_, 0);
    ASSERT_TRUE(written);
    const json a = stack_of(*written, "a"), b = stack_of(*written, "b");
    ASSERT_EQ(a["layers"].size(), 1u);
    ASSERT_EQ(b["layers"].size(), 1u);
    EXPECT_EQ(a["layers"][0]["repeats"], 3);
    EXPECT_EQ(b["layers"][0]["repeats"], 3);
    EXPECT_EQ(a["layers"][0]["stitch_length"], 2);
    EXPECT_EQ(b["layers"][0]["stitch_length"], 3.5);
    EXPECT_EQ(a["layers"][0]["name"], "Contour");
    EXPECT_EQ(b["layers"][0]["name"], "Contour");
    EXPECT_EQ(written->get_element_by_id("a").get("korvanell:sew_stack_only"), "True");
    EXPECT_EQ(written->get_element_by_id("b").get("korvanell:sew_stack_only"), "False");
}

TEST_F(SewStackEditorWindow, TheSelectedLayersPropertiesAreInSightAtTheFirstSize) {
    const std::string stack = layers(RUNNING);
    int grid_height = 0, help_height = 0;
    run(design(stack, stack), [&](Person& person) {
        on_toolkit_thread([&] { select_row(0); });
        // The panes take their sizes once the splitter has its own.
        test::until_on_toolkit([&] {
            wxPropertyGrid* grid = shown_grid();
            auto helps = test::all_of<wxHtmlWindow>(frame());
            grid_height = grid ? grid->GetSize().y : 0;
            help_height = helps.size() == 1 ? helps.front()->GetSize().y : 0;
            return grid_height >= 100 && help_height >= 150;
        });
        test::settle();
        EXPECT_TRUE(person.screenshot().save_png(test::screenshot_folder() / "korvanell-sew-stack-properties.png"));
        on_toolkit_thread([&] { test::click(test::button(frame(), "Cancel")); });
    });
    // Room for several rows of properties, beside the help pane of about 200 px.
    EXPECT_GE(grid_height, 100);
    EXPECT_GE(help_height, 150);
}

TEST_F(SewStackEditorWindow, LeavingAfterAReorderAsksNothingAndSavesNothing) {
    const std::string stack = layers(RUNNING + ", " + R"({"layer_id": "RunningStitch", "name": "Second"}, )" +
                                     R"({"layer_id": "RunningStitch", "name": "Third"})");
    using Names = std::vector<std::string>;
    auto written = run(design(stack, stack), [&](Person&) {
        on_toolkit_thread([&] {
            select_row(0);
            press(tool("Move the selected layer down"));
            EXPECT_EQ(names(), (Names{"Second", "Outline", "Third"}));
        });
        // Dragging the first row onto the third puts it second; onto the empty row, last.
        const auto drag = [](long from, long onto) {
            on_toolkit_thread([&] {
                wxListEvent begin(wxEVT_LIST_BEGIN_DRAG, layer_list()->GetId());
                begin.SetIndex(from);
                begin.SetEventObject(layer_list());
                layer_list()->HandleWindowEvent(begin);
                mouse(wxEVT_LEFT_UP, onto, 1);
            });
        };
        // The list acts once the mouse event is over, on the window's own queue.
        const auto names_become = [](const Names& expected) {
            Names shown;
            const bool became = test::until_on_toolkit([&] {
                shown = names();
                return shown == expected;
            });
            EXPECT_TRUE(became) << testing::PrintToString(shown);
        };
        drag(0, 2);
        names_become({"Outline", "Second", "Third"});
        drag(0, 3);
        names_become({"Second", "Third", "Outline"});
        // The visibility box of a row switches the layer of every shape.
        on_toolkit_thread([&] {
            EXPECT_EQ(image_of(0), 0);
            mouse(wxEVT_LEFT_DOWN, 0, 0);
            mouse(wxEVT_LEFT_UP, 0, 0);
        });
        EXPECT_TRUE(test::until_on_toolkit([] { return image_of(0) == 1; })) << "the row shows the layer hidden";
        on_toolkit_thread([&] { test::click(test::button(frame(), "Cancel")); });
    });
    EXPECT_EQ(status_, 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(stack_of(*written, "a")["layers"][0]["name"], "Outline") << "nothing was saved";
    EXPECT_FALSE(written->get_element_by_id("a").get("korvanell:sew_stack_only"));
}

TEST_F(SewStackEditorWindow, LeavingAfterAPropertyEditAsksAndNoKeepsTheEditorOpen) {
    const std::string stack = layers(RUNNING);
    bool asked = false, still_open = false;
    auto written = run(design(stack, stack), [&](Person& person) {
        on_toolkit_thread([&] { select_row(0); });
        ASSERT_TRUE(test::until_on_toolkit([] { return shown_grid() != nullptr; }));
        on_toolkit_thread([&] {
            shown_grid()->SelectProperty("stitch_length");
            shown_grid()->ChangePropertyValue("stitch_length", 4.0);
        });
        person.close(person.find(SEW_STACK_EDITOR_TITLE));
        // The question comes up; closing it answers no.
        if (Window question = person.wait_for("korvanell")) {
            asked = true;
            person.close(question);
            EXPECT_TRUE(person.wait_until_gone("korvanell"));
            test::settle();
        }
        still_open = person.find(SEW_STACK_EDITOR_TITLE) != 0;
        // Undoing the edit leaves nothing unsaved: the editor then closes without a question.
        on_toolkit_thread([&] { press(tool("Undo changes")); });
    });
    EXPECT_TRUE(asked) << "no question before leaving with unsaved property changes";
    EXPECT_TRUE(still_open) << "answering no keeps the editor open";
    EXPECT_EQ(status_, 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(stack_of(*written, "a")["layers"][0].value("stitch_length", json(2)), 2);
}

// A shape without layers: the first layer added shows its whole type name, not a column as
// narrow as the header it opened with.
TEST_F(SewStackEditorWindow, ALayerAddedToAShapeWithoutLayersShowsItsWholeTypeName) {
    wxString type;
    int column_width = 0, text_width = 0;
    auto written = run(design("", ""), [&](Person& person) {
        on_toolkit_thread([&] {
            ASSERT_EQ(layer_list()->GetItemCount(), 1) << "only the empty drop row";
            press(tool("Add a layer"));
            type = layer_list()->GetItemText(0, 1);
            column_width = layer_list()->GetColumnWidth(1);
            text_width = layer_list()->GetTextExtent(type).x;
        });
        test::settle();
        EXPECT_TRUE(person.screenshot().save_png(test::screenshot_folder() / "korvanell-sew-stack-added-layer.png"));
        on_toolkit_thread([&] { test::click(test::button(frame(), "Apply and Quit")); });
    });
    EXPECT_EQ(type, "Running Stitch");
    // The list draws a cell's text 4 pixels in from either side and cuts what does not fit.
    EXPECT_GE(column_width, text_width + 8) << "the type column cuts " << type;
    ASSERT_TRUE(written);
    EXPECT_EQ(stack_of(*written, "a")["layers"].size(), 1u);
}

}  // namespace
}  // namespace korvanell
