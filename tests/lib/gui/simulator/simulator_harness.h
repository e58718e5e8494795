#pragma once
// A bare simulator for the window tests: a frame with a three-field status bar holding the
// canvas above the control strip, wired as a simulator window wires them, with switches
// the test sets.

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

#include "lib/gui/simulator/control_panel.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/simulator_parts.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui::test {

struct StubToggles : ViewToggles {
    bool crosshair_shown() const override { return crosshair; }
    bool jumps_shown() const override { return jumps; }
    bool needle_points_shown() const override { return needle_points; }
    void design_loaded() override { ++loads; }

    bool crosshair = true, jumps = false, needle_points = false;
    int loads = 0;
};

class SimulatorHarness {
public:
    explicit SimulatorHarness(wxSize size = wxSize(800, 600)) {
        frame = new wxFrame(nullptr, wxID_ANY, "Simulator", wxDefaultPosition, size);
        frame->CreateStatusBar(3);
        panel = new wxPanel(frame);
        control = new ControlPanel(panel, nullptr, 16, 5.0);
        drawing = new DrawingPanel(panel, control, &toggles);
        control->set_drawing_panel(drawing);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(drawing, 1, wxEXPAND);
        sizer->Add(control, 0, wxEXPAND);
        panel->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        // The pointer of a virtual display sits in its middle; away from the buttons it
        // brings up no tooltip over the pictures.
        frame->WarpPointer(size.x + 100, size.y + 100);
        settle();
    }
    ~SimulatorHarness() {
        // Off the screen at once: the frame is deleted only at the next idle time, and the
        // next test's pictures must not show it.
        frame->Hide();
        frame->Destroy();
        settle();
    }
    SimulatorHarness(const SimulatorHarness&) = delete;
    SimulatorHarness& operator=(const SimulatorHarness&) = delete;

    void load(const StitchPlan& plan) {
        drawing->load(plan);
        control->load(plan);
        settle();
    }

    // Runs the event loop until `done` or the time is up; false on time-out.
    static bool run_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            wxTheApp->ProcessPendingEvents();
            wxYield();
            wxMilliSleep(5);
        }
        return true;
    }

    static void settle() {
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }

    // What the frame shows on the screen now.
    wxImage screenshot() const {
        frame->Raise();
        frame->Refresh();
        // The frame paints itself at once; what the event loop still holds (a status text, a
        // deferred layout) goes through before the picture is taken.
        frame->Update();
        settle();
        frame->Update();
        const wxSize area = frame->GetSize();
        wxBitmap picture(area.x, area.y, 24);
        wxMemoryDC into(picture);
        wxWindowDC window(frame);
        into.Blit(0, 0, area.x, area.y, &window, 0, 0);
        // The status bar draws on a window of its own.
        if (wxStatusBar* bar = frame->GetStatusBar()) {
            wxWindowDC status(bar);
            const wxRect at = rect_of(bar);
            into.Blit(at.x, at.y, at.width, at.height, &status, 0, 0);
        }
        into.SelectObject(wxNullBitmap);
        return picture.ConvertToImage();
    }

    // A window's rectangle within the screenshot.
    wxRect rect_of(const wxWindow* window) const {
        const wxPoint origin = window->GetScreenPosition() - frame->GetScreenPosition();
        return wxRect(origin, window->GetSize());
    }

    StubToggles toggles;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    ControlPanel* control = nullptr;
    DrawingPanel* drawing = nullptr;
};

}  // namespace korvanell::gui::test

namespace korvanell::gui::test {

// A red and a blue block of zig-zag rows, each beginning with a jump, a colour change
// between them, as a design's plan looks.
inline StitchPlan two_colour_plan() {
    StitchPlan plan;
    const auto zigzag = [](ColorBlock& block, double x0) {
        block.add_stitch(Stitch(x0, 0, StitchOptions().set_jump()));
        for (int i = 0; i < 100; ++i) block.add_stitch(Stitch(x0 + (i % 2 ? 60 : 0), i * 0.4));
    };
    ColorBlock red{ThreadColor("#E00000")};
    zigzag(red, 0);
    red.add_stitch(Stitch(red.stitches.back(), StitchOptions().set_color_change()));
    ColorBlock blue{ThreadColor("#0000E0")};
    zigzag(blue, 70);
    plan.add_color_block(std::move(red));
    plan.add_color_block(std::move(blue));
    return plan;
}

// Pixels of the image inside `area` for which `test` holds.
inline int count_pixels(const wxImage& image, const wxRect& area, const std::function<bool(int, int, int)>& test) {
    int n = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.y; y < clipped.GetBottom(); ++y) {
        for (int x = clipped.x; x < clipped.GetRight(); ++x) {
            if (test(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) ++n;
        }
    }
    return n;
}

inline bool reddish(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
inline bool bluish(int r, int g, int b) { return b > 150 && r < 90 && g < 90; }

// Sends a mouse event to a window as the toolkit would.
inline void send_mouse(wxWindow* window, wxEventType type, int x, int y, bool left_down, int rotation = 0) {
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.m_leftDown = left_down;
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace korvanell::gui::test
