#pragma once
// A person at a window in a test: pressing and setting controls as the toolkit reports them,
// and pictures of the screen for a look by eye when KORVANELL_SCREENSHOTS names a folder.

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/spinctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/lib/gui/simulator/simulator_harness.h"

namespace korvanell::gui::test {

inline void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

inline void use(wxSpinCtrlDouble* field, double value) {
    field->SetValue(value);
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, field->GetId(), value);
    event.SetEventObject(field);
    field->ProcessWindowEvent(event);
}

// The folder for pictures: KORVANELL_SCREENSHOTS when set, else the temporary folder.
inline std::filesystem::path picture_folder() {
    if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
        std::filesystem::create_directories(dir);
        return dir;
    }
    return std::filesystem::temp_directory_path();
}

// The whole screen, copied through the toolkit.
inline void screenshot(const std::string& name) {
    const char* folder = std::getenv("KORVANELL_SCREENSHOTS");
    if (!folder) return;
    // What the event loop still holds is laid out and drawn first.
    SimulatorHarness::settle();
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->IsShown()) window->Update();
    }
    wxScreenDC screen;
    const wxSize size = screen.GetSize();
    wxBitmap picture(size.x, size.y, 24);
    wxMemoryDC into(picture);
    into.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    into.SelectObject(wxNullBitmap);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    std::filesystem::create_directories(folder);
    picture.ConvertToImage().SaveFile(wxString::FromUTF8((std::filesystem::path(folder) / (name + ".png")).string()),
                                      wxBITMAP_TYPE_PNG);
}

// The screen with the window's frame drawn afresh, taken by the display's own tool.
inline void screenshot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("KORVANELL_SCREENSHOTS");
    if (!folder) return;
    wxWindow* frame = wxGetTopLevelParent(window);
    frame->Refresh();
    frame->Update();
    SimulatorHarness::settle();
    frame->Update();
    const std::string command =
        "import -window root '" + (std::filesystem::path(folder) / (name + ".png")).string() + "' 2>/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

}  // namespace korvanell::gui::test
