#include "lib/gui/app.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <cstdlib>

namespace korvanell::gui {

namespace {

class KorvanellApp : public wxApp {
public:
    bool OnInit() override {
        // The default GUI log target turns every logged error into a message box; messages
        // belong on standard error with the program's other messages.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        SetExitOnFrameDelete(false);
        return true;
    }

    // Deletes windows whose destruction was deferred to the next idle time, so that a
    // window is really gone when show_until_destroyed returns.
    void delete_pending() { DeletePendingObjects(); }
};

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

KorvanellApp* started_app = nullptr;

}  // namespace

bool start_window_toolkit() {
    static const bool started = [] {
        // Without a display GTK cannot start; asking it anyway prints its own complaint.
        if (!has_display()) return false;
        static char name[] = "korvanell";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        auto* app = new KorvanellApp();
        wxApp::SetInstance(app);
        if (!wxEntryStart(argc, argv)) return false;
        if (!app->CallOnInit()) {
            wxEntryCleanup();
            return false;
        }
        started_app = app;
        return true;
    }();
    return started;
}

void show_until_destroyed(wxTopLevelWindow& window) {
    wxGUIEventLoop loop;
    window.Bind(wxEVT_DESTROY, [&loop, target = &window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == target) loop.ScheduleExit();
        event.Skip();
    });
    window.Show();
    window.Raise();
    loop.Run();
    if (started_app) started_app->delete_pending();
}

bool show_error_box(const std::string& title, const std::string& message) {
    if (!start_window_toolkit()) return false;
    wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(title), wxOK | wxICON_ERROR);
    return true;
}

}  // namespace korvanell::gui
