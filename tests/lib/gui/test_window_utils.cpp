/*
 * Tries the window helpers on real widgets: icons loaded from files, a box that draws a border
 * around its child, and the mouse wheel over settings fields. The icon tests start from a tiny
 * picture with known pixels, so the expected colours can be worked out by hand. The wheel tests
 * send made-up events and judge by two things, whether the event was handled and how far the panel
 * moved. The toolkit is started once, before the first test. Widgets belong to the frame they sit
 * in, so destroying the frame at the end of a test removes them as well.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "tests/lib/support.h"

namespace korvanell::gui {
namespace {

namespace fs = std::filesystem;

class WindowUtils : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    }
};

// A 2 x 1 icon: an opaque red pixel and a half-transparent one of another colour.
fs::path write_icon(const fs::path& folder) {
    wxImage image(2, 1);
    image.SetRGB(0, 0, 255, 0, 0);
    image.SetRGB(1, 0, 10, 100, 200);
    // Without arguments this adds the alpha channel, which the two calls for single pixels need.
    image.SetAlpha();
    image.SetAlpha(0, 0, 255);
    image.SetAlpha(1, 0, 128);
    const fs::path file = folder / "two.png";
    // The handler list is shared by the whole process and takes ownership of the new handler, so
    // it is added only when none for PNG is there.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(image.SaveFile(file.string(), wxBITMAP_TYPE_PNG));
    return file;
}

TEST_F(WindowUtils, IconsAreScaledAndInvertedOnADarkAppearance) {
    korvanell::test::TempDir dir("icons");
    const fs::path file = write_icon(dir.path());

    // With both sizes given no window is needed. The 2 x 1 picture is doubled in each direction.
    EXPECT_EQ(load_icon_file(file, nullptr, 4, 2, false).GetSize(), wxSize(4, 2));
    const wxImage light = load_icon_file(file, nullptr, 2, 1, false).ConvertToImage();
    EXPECT_EQ(wxColour(light.GetRed(0, 0), light.GetGreen(0, 0), light.GetBlue(0, 0)), wxColour(255, 0, 0));

    // Loaded at its own size, so no scaling blends the two pixels and the colours can be compared
    // exactly.
    const wxImage dark = load_icon_file(file, nullptr, 2, 1, true).ConvertToImage();
    ASSERT_TRUE(dark.HasAlpha());
    EXPECT_EQ(wxColour(dark.GetRed(0, 0), dark.GetGreen(0, 0), dark.GetBlue(0, 0)), wxColour(0, 255, 255));
    // Each channel is subtracted from 255: 10, 100, 200 become 245, 155, 55. The alpha values stay
    // as they were, so the half-transparent pixel keeps its 128.
    EXPECT_EQ(wxColour(dark.GetRed(1, 0), dark.GetGreen(1, 0), dark.GetBlue(1, 0)), wxColour(245, 155, 55));
    EXPECT_EQ(dark.GetAlpha(0, 0), 255);
    EXPECT_EQ(dark.GetAlpha(1, 0), 128);

    // Without a size the icon is a square as high as a header button of the window.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "icons");
    const wxSize square = load_icon_file(file, frame, -1, -1, false).GetSize();
    frame->Destroy();
    EXPECT_GT(square.x, 0);
    EXPECT_EQ(square.x, square.y);
}

TEST_F(WindowUtils, IconErrors) {
    korvanell::test::TempDir dir("icon-errors");
    const fs::path file = write_icon(dir.path());
    // One side alone is not enough: without a window to measure, both must be given.
    for (const auto& [width, height] : {std::pair{-1, -1}, {16, -1}, {-1, 16}}) {
        try {
            // Caught by hand because the message is checked as well as the type; the line after
            // the call is reached only if nothing was thrown.
            load_icon_file(file, nullptr, width, height, false);
            ADD_FAILURE() << width << " x " << height;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "load_icon(): must pass a window or width and height");
        }
    }
    // The size is valid here, so the error comes from the missing icon and not from the arguments.
    // A file that exists but holds no picture gives the same type of error below.
    EXPECT_THROW(load_icon("no such icon", nullptr, 16, 16), std::runtime_error);
    std::ofstream(dir.path() / "broken.png") << "not a picture";
    EXPECT_THROW(load_icon_file(dir.path() / "broken.png", nullptr, 16, 16, false), std::runtime_error);
}

TEST_F(WindowUtils, SimpleBoxFramesItsChild) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "box", wxDefaultPosition, wxSize(200, 100));
    auto* child = new wxStaticText(frame, wxID_ANY, "inside");
    // The child was created in the frame; the box takes it over as its own, as the parent check
    // below shows.
    auto* box = new SimpleBox(frame, child);
    // The frame is not shown in this test, so the box is sized and laid out by hand.
    box->SetSize(0, 0, 120, 60);
    box->Layout();
    EXPECT_EQ(child->GetParent(), box);
    // Two pixels are kept free on each side: 120 - 4 = 116 wide and 60 - 4 = 56 high.
    EXPECT_EQ(child->GetRect(), wxRect(2, 2, 116, 56));

    wxBitmap canvas(120, 60);
    {
        // The inner block ends the drawing context, which releases the bitmap before it is read
        // back.
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        box->draw_border(dc);
    }
    const wxImage drawn = canvas.ConvertToImage();
    // Samples the left edge at half height, where the border runs, and then the centre, which must
    // still show the white background.
    EXPECT_EQ(wxColour(drawn.GetRed(0, 30), drawn.GetGreen(0, 30), drawn.GetBlue(0, 30)), wxColour(128, 128, 128));
    EXPECT_EQ(wxColour(drawn.GetRed(60, 30), drawn.GetGreen(60, 30), drawn.GetBlue(60, 30)), *wxWHITE)
        << "the box is not filled";
    frame->Destroy();
}

// The wheel as the toolkit reports it over `window`: one notch towards the user (down).
bool wheel_over(wxWindow* window) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(window);
    // A rotation of -120 with a delta of 120 is one notch, and the minus sign means down.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    // True when a handler took the event, false when it was left to the widget's own behaviour.
    return window->HandleWindowEvent(wheel);
}

TEST_F(WindowUtils, TheWheelOverASettingsBoxScrollsThePanelUnlessTheBoxHasTheFocus) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "wheel", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxScrolledWindow(frame);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* button = new wxButton(panel, wxID_ANY, "elsewhere");
    rows->Add(button);
    wxArrayString items;
    items.Add("a");
    items.Add("b");
    const std::vector<std::pair<const char*, wxWindow*>> boxes = {
        {"whole number", new wxSpinCtrl(panel, wxID_ANY, "5")},
        {"number", new wxSpinCtrlDouble(panel, wxID_ANY, "2.5")},
        {"choice", new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, items)},
        {"combo box", new wxComboBox(panel, wxID_ANY, "a", wxDefaultPosition, wxDefaultSize, items)},
        {"slider", new wxSlider(panel, wxID_ANY, 5, 0, 10)},
    };
    for (const auto& [name, box] : boxes) rows->Add(box);
    // Far more than the frame shows, so that the panel has somewhere to scroll.
    rows->AddSpacer(2000);
    // A plain text field keeps the wheel to itself: nothing of its value turns.
    auto* text = new wxTextCtrl(panel, wxID_ANY, "text");
    rows->Add(text);
    panel->SetSizer(rows);
    // One scroll unit is 10 pixels downwards and there is no sideways scrolling. View positions
    // are counted in these units, not in pixels.
    panel->SetScrollRate(0, 10);
    frame->Show();
    frame->Layout();

    for (const auto& [name, box] : boxes) {
        panel->Scroll(0, 0);
        // The focus is parked on the button so that the box under the wheel does not have it.
        button->SetFocus();
        EXPECT_TRUE(wheel_over(box)) << name << ": the box must not see the wheel";
        // One notch of three lines moves the view by three units, from 0 to 3.
        EXPECT_EQ(panel->GetViewStart(), wxPoint(0, 3)) << name << ": three lines down";

        // Back to the top, since the first half left the view at 3 and the second must show that
        // nothing moves.
        panel->Scroll(0, 0);
        box->SetFocus();
        EXPECT_FALSE(wheel_over(box)) << name << ": the box with the focus turns its value";
        EXPECT_EQ(panel->GetViewStart(), wxPoint(0, 0)) << name;
    }
    button->SetFocus();
    wxMouseEvent motion(wxEVT_MOTION);
    // Names a box that would let the panel scroll, with the focus elsewhere, so only the kind of
    // event can make the answer false.
    motion.SetEventObject(boxes.front().second);
    EXPECT_FALSE(wheel_scrolls_panel(motion)) << "only the wheel";
    EXPECT_FALSE(wheel_over(text)) << "a text field is not turned by the wheel";
    frame->Destroy();
}

TEST_F(WindowUtils, TheWheelOverABoxOutsideAScrolledPanelIsTheBoxs) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "wheel", wxDefaultPosition, wxSize(300, 200));
    auto* button = new wxButton(frame, wxID_ANY, "elsewhere", wxPoint(0, 0));
    auto* box = new wxSpinCtrl(frame, wxID_ANY, "5", wxPoint(0, 50));
    frame->Show();
    button->SetFocus();
    // The box has no focus here either, but no parent window can scroll, so the event is not taken
    // away from it.
    EXPECT_FALSE(wheel_over(box));
    frame->Destroy();
}

}  // namespace
}  // namespace korvanell::gui
