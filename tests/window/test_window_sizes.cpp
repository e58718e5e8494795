// Every window the commands open, opened the way the editor opens it, on whatever screen the
// virtual display has (a 1366x768 laptop screen in the test entry made for it): the window
// lies wholly on the screen when it first shows. A screenshot of each goes to the screenshot
// folder as <window>-<screen width>x<screen height>.png. And the settings panels of the preview
// windows under the mouse wheel, turned by the display's own input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>

#include "lib/extensions/fill/cross_stitch_assistant.h"
#include "lib/extensions/fill/tartan.h"
#include "lib/extensions/inspect/element_info.h"
#include "lib/extensions/inspect/simulator.h"
#include "lib/extensions/lettering/lettering.h"
#include "lib/extensions/lettering/lettering_edit_json.h"
#include "lib/extensions/lettering/lettering_font_sample.h"
#include "lib/extensions/palette/apply_palette.h"
#include "lib/extensions/satin/satin_multicolor.h"
#include "lib/extensions/settings/about.h"
#include "lib/extensions/settings/params.h"
#include "lib/extensions/settings/preferences.h"
#include "lib/extensions/settings/sew_stack_editor.h"
#include "lib/extensions/settings/test_swatches.h"
#include "lib/extensions/symbols/selection_to_marker.h"
#include "tests/window/desk.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;

using test::on_toolkit;
using test::on_toolkit_thread;
using test::Person;

// A fill, a satin column with a stitch layer and a running stroke: something for every window.
const std::string EVERY_KIND = test::saved_design(
    120, 80,
    R"(  <sodipodi:namedview id="view" pagecolor="#ffffff" inkscape:deskcolor="#d1d1d1" bordercolor="#666666"/>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <rect id="square" x="10" y="10" width="40" height="40" style="fill:#ff0000"/>
    <path id="satin" d="M 60,20 L 110,20 M 60,50 L 110,50 M 70,15 L 70,55 M 100,15 L 100,55"
          style="fill:none;stroke:#0000ff;stroke-width:0.5" korvanell:satin_column="True"/>
    <path id="line" d="M 10,70 L 110,70" style="fill:none;stroke:#00a000;stroke-width:0.5"
          korvanell:sew_stack='{"layers": [{"layer_id": "RunningStitch", "name": "Outline"}]}'/>
  </g>
)",
    test::SODIPODI_NAMESPACE);

// Runs a command with the arguments while the person acts.
using Runner = std::function<test::Ran(const std::vector<std::string>&, const std::function<void(Person&)>&)>;

template <class Command>
Runner runner() {
    return [](const std::vector<std::string>& args, const std::function<void(Person&)>& act) {
        Command command;
        return test::run_with_person(command, args, act);
    };
}

struct WindowCase {
    const char* name;
    const char* title;
    std::vector<std::string> ids;
    Runner run;
};

void PrintTo(const WindowCase& window, std::ostream* out) { *out << window.name; }

class WindowSizes : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run on a virtual display";
        dir_ = test::first_home_folder("window_sizes");
        // A font for the lettering windows.
        const fs::path font = fs::path(std::getenv("HOME")) / ".korvanell" / "fonts" / "sample";
        fs::create_directories(font);
        std::ofstream(font / "font.json") << R"({"name": "Sample", "size": 10, "glyphs": ["a"], "leading": 30})";
        std::ofstream(font / "ltr.svg") << test::design_head(200, 200, test::SODIPODI_NAMESPACE)
                                        << R"(<g inkscape:groupmode="layer" inkscape:label="GlyphLayer-a">)"
                                        << R"(<path style="fill:none;stroke:#0000ff" d="M 0,0 L 10,0 L 10,-20"/>)"
                                        << "</g></svg>";
    }

    // The design in a file of the test's folder, and the arguments that run the window's
    // command on it.
    std::vector<std::string> arguments(const WindowCase& window) const {
        const fs::path input = dir_ / "design.svg";
        std::ofstream(input) << EVERY_KIND;
        std::vector<std::string> args;
        for (const std::string& id : window.ids) args.push_back("--id=" + id);
        args.push_back(input.string());
        return args;
    }

    fs::path dir_;
};

TEST_P(WindowSizes, TheWindowLiesOnTheScreenWhenItOpens) {
    const WindowCase& window = GetParam();
    const std::vector<std::string> args = arguments(window);

    bool seen = false;
    Person::Placement placed, screen;
    window.run(args, [&](Person& person) {
        const Window shown = person.wait_for(window.title);
        if (!shown) return;
        seen = true;
        test::settle();
        placed = person.placement(shown);
        screen = person.screen();
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        EXPECT_TRUE(
            person.screenshot().save_png(test::screenshot_folder() / (std::string(window.name) + "-" + size + ".png")));
        person.close_until_ended(shown);
    });
    ASSERT_TRUE(seen) << "no window titled " << window.title << " appeared";
    EXPECT_GT(placed.width, 0);
    EXPECT_LE(placed.width, screen.width);
    EXPECT_LE(placed.height, screen.height);
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, screen.width) << "at x " << placed.x << ", " << placed.width << " wide";
    EXPECT_LE(placed.y + placed.height, screen.height) << "at y " << placed.y << ", " << placed.height << " high";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, WindowSizes,
    ::testing::Values(
        WindowCase{"lettering", "Korvanell Lettering", {}, runner<Lettering>()},
        WindowCase{"font-sample", "Font Sampling", {}, runner<LetteringFontSample>()},
        WindowCase{"edit-json", "Korvanell Edit JSON", {}, runner<LetteringEditJson>()},
        WindowCase{"params", "Embroidery Params", {"square", "satin"}, runner<Params>()},
        WindowCase{"sew-stack-editor", "Embroidery Params", {"line"}, runner<SewStackEditor>()},
        WindowCase{"cross-stitch-assistant", "Korvanell - Cross stitch", {"square"}, runner<CrossStitchAssistant>()},
        WindowCase{"simulator", "Embroidery Simulation", {}, runner<Simulator>()},
        WindowCase{"tartan", "Korvanell Tartan", {"square"}, runner<Tartan>()},
        WindowCase{"satin-multicolor", "Korvanell Multicolor Satin", {"satin"}, runner<SatinMulticolor>()},
        WindowCase{"apply-palette", "Korvanell", {}, runner<ApplyPalette>()},
        WindowCase{"preferences", "Preferences", {}, runner<Preferences>()},
        WindowCase{"about", "About Korvanell", {}, runner<About>()},
        WindowCase{"element-info", "Element Info", {"square", "line"}, runner<ElementInfo>()},
        WindowCase{"test-swatches", "Generate Swatches", {"square"}, runner<TestSwatches>()},
        WindowCase{"pattern-marker", "Korvanell", {"square"}, runner<SelectionToPattern>()}),
    [](const ::testing::TestParamInfo<WindowCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

// A box of a settings panel that the wheel turns, and what it shows.
struct WheelBox {
    wxScrolledWindow* panel = nullptr;
    wxWindow* box = nullptr;
    wxWindow* elsewhere = nullptr;  // another control, to hold the focus
};

// The value a box shows, as text.
std::string value_of(wxWindow* box) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(box)) return std::to_string(spin->GetValue());
    if (auto* spin = dynamic_cast<wxSpinCtrlDouble*>(box)) return std::to_string(spin->GetValue());
    if (auto* choice = dynamic_cast<wxChoice*>(box)) return std::to_string(choice->GetSelection());
    if (auto* combo = dynamic_cast<wxComboBox*>(box)) return std::to_string(combo->GetSelection());
    return {};
}

// Whether the wheel turned upwards changes the box's value (else downwards does): a number box
// goes up below its maximum, a list goes up (to the entry before) from its last entry.
bool turns_up(wxWindow* box) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(box)) return spin->GetValue() < spin->GetMax();
    if (auto* spin = dynamic_cast<wxSpinCtrlDouble*>(box)) return spin->GetValue() < spin->GetMax();
    if (auto* choice = dynamic_cast<wxChoice*>(box))
        return choice->GetSelection() + 1 >= static_cast<int>(choice->GetCount());
    if (auto* combo = dynamic_cast<wxComboBox*>(box))
        return combo->GetSelection() + 1 >= static_cast<int>(combo->GetCount());
    return true;
}

// A number box, or a list of two entries or more showing one, shown and usable, in sight in a
// shown scrolled panel of the window; and some other control.
WheelBox find_wheel_box(wxTopLevelWindow* top) {
    WheelBox found;
    for (wxScrolledWindow* panel : test::all_of<wxScrolledWindow>(top)) {
        if (!panel->IsShownOnScreen()) continue;
        const wxRect seen = panel->GetScreenRect();
        for (wxWindow* box : test::all_of<wxWindow>(panel)) {
            // A list turns from the entry it shows.
            const auto* choice = dynamic_cast<wxChoice*>(box);
            const auto* combo = dynamic_cast<wxComboBox*>(box);
            const bool turnable = dynamic_cast<wxSpinCtrl*>(box) || dynamic_cast<wxSpinCtrlDouble*>(box) ||
                                  (choice && choice->GetCount() > 1 && choice->GetSelection() >= 0) ||
                                  (combo && combo->GetCount() > 1 && combo->GetSelection() >= 0);
            if (!turnable || !box->IsShownOnScreen() || !box->IsEnabled()) continue;
            const wxRect at = box->GetScreenRect();
            if (!seen.Contains(at)) continue;
            found.panel = panel;
            found.box = box;
            break;
        }
        if (found.box) break;
    }
    for (wxButton* button : test::all_of<wxButton>(top)) {
        if (button->IsShownOnScreen() && button->IsEnabled()) found.elsewhere = button;
    }
    return found;
}

wxPoint centre_of(wxWindow* box) {
    const wxRect at = box->GetScreenRect();
    return {at.GetX() + at.GetWidth() / 2, at.GetY() + at.GetHeight() / 2};
}

class SettingsWheel : public WindowSizes {};

// The wheel over a box of a settings panel scrolls the panel and leaves the box as it was; the
// box with the focus turns.
TEST_P(SettingsWheel, TheWheelScrollsThePanelAndTurnsOnlyTheBoxWithTheFocus) {
    const WindowCase& window = GetParam();
    const std::vector<std::string> args = arguments(window);

    bool seen = false;
    window.run(args, [&](Person& person) {
        const Window shown = person.wait_for(window.title);
        if (!shown) return;
        seen = true;
        test::settle();
        const auto top = [&] { return test::top_window(window.title); };
        // The settings may be on another page of a notebook: each page in turn, the notebook
        // back on its own page when none has them.
        const auto find_on_any_page = [&] {
            WheelBox found = on_toolkit([&] { return find_wheel_box(top()); });
            for (wxNotebook* book : on_toolkit([&] { return test::all_of<wxNotebook>(top()); })) {
                const int pages = on_toolkit([&] { return static_cast<int>(book->GetPageCount()); });
                const int own = on_toolkit([&] { return book->GetSelection(); });
                for (int page = 0; page < pages && !found.box; ++page) {
                    on_toolkit_thread([&] { book->SetSelection(page); });
                    test::settle();
                    found = on_toolkit([&] { return find_wheel_box(top()); });
                }
                if (found.box) break;
                on_toolkit_thread([&] { book->SetSelection(own); });
            }
            return found;
        };
        const auto scrolls = [](wxScrolledWindow* panel) {
            return panel->GetVirtualSize().y > panel->GetClientSize().y;
        };
        // What the settings need: a panel that has room for them shows them in all of its
        // height, so its virtual size says nothing of how much lower it may become.
        const auto needs = [](wxScrolledWindow* panel) {
            wxSizer* sizer = panel->GetSizer();
            return sizer ? sizer->GetMinSize().y : panel->GetVirtualSize().y;
        };
        WheelBox target = find_on_any_page();
        if (target.box && !on_toolkit([&] { return scrolls(target.panel); })) {
            // A window 100 pixels lower than the settings need, and then the wait for the
            // display to hand the toolkit its new size, which comes when it comes.
            on_toolkit_thread([&] {
                const int spare = target.panel->GetClientSize().y - needs(target.panel);
                top()->SetMinSize(wxDefaultSize);
                top()->SetSize(top()->GetSize().x, std::max(top()->GetSize().y - spare - 100, 300));
            });
            test::until_on_toolkit([&] { return scrolls(target.panel); });
            test::settle();
            target = find_on_any_page();
        }
        struct Scene {
            std::string value;
            wxPoint view, at;
            bool scrolls = false, up = false;
        };
        const auto scene = [&] {
            Scene now;
            now.value = value_of(target.box);
            now.view = target.panel->GetViewStart();
            now.at = centre_of(target.box);
            now.scrolls = scrolls(target.panel);
            now.up = turns_up(target.box);
            return now;
        };
        const auto cleanup = [&] { person.close_until_ended(shown); };
        if (!target.box || !target.elsewhere) {
            ADD_FAILURE() << "no box to turn in a scrolled settings panel of " << window.title;
            return cleanup();
        }

        on_toolkit_thread([&] { target.elsewhere->SetFocus(); });
        test::settle();
        const Scene before = on_toolkit(scene);
        EXPECT_TRUE(before.scrolls) << "the settings of " << window.title << " do not scroll";
        person.wheel(before.at.x, before.at.y, true);
        test::settle();
        if (before.scrolls) {
            EXPECT_TRUE(test::until_on_toolkit([&] { return target.panel->GetViewStart() != before.view; }))
                << "the panel did not scroll";
        }
        EXPECT_EQ(on_toolkit([&] { return value_of(target.box); }), before.value)
            << "the wheel turned a box without the focus";

        on_toolkit_thread([&] {
            target.panel->Scroll(before.view);
            target.box->SetFocus();
        });
        test::settle();
        const Scene focused = on_toolkit(scene);
        person.wheel(focused.at.x, focused.at.y, !focused.up);
        EXPECT_TRUE(test::until_on_toolkit([&] { return value_of(target.box) != focused.value; }))
            << "the wheel did not turn the box with the focus";
        cleanup();
    });
    ASSERT_TRUE(seen) << "no window titled " << window.title << " appeared";
}

INSTANTIATE_TEST_SUITE_P(
    PreviewWindows, SettingsWheel,
    ::testing::Values(
        WindowCase{"params", "Embroidery Params", {"square", "satin"}, runner<Params>()},
        WindowCase{"lettering", "Korvanell Lettering", {}, runner<Lettering>()},
        WindowCase{"tartan", "Korvanell Tartan", {"square"}, runner<Tartan>()},
        WindowCase{"satin_multicolor", "Korvanell Multicolor Satin", {"satin"}, runner<SatinMulticolor>()},
        WindowCase{"edit_json", "Korvanell Edit JSON", {}, runner<LetteringEditJson>()}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanell
