#include "lib/gui/app.h"

#include <wx/app.h>
#include <wx/colour.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/tartan/palette.h"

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

// Colours of tartan codes read while windows are open take the form the toolkit's colour
// pickers give them ("#" and upper-case digits), so that a code read and written back in the
// designer keeps its colours as the user picked them.
std::optional<std::string> read_toolkit_color(std::string_view text) {
    wxColour colour;
    if (!colour.Set(to_wx(std::string(text)))) return std::nullopt;
    return from_wx(colour.GetAsString(wxC2S_HTML_SYNTAX));
}

}  // namespace

bool start_window_toolkit() {
    static const bool started = [] {
        // Without a display GTK cannot start; asking it anyway prints its own complaint.
        if (!has_display()) return false;
        KorvanellApp* app = nullptr;
        // A display resets itself when its last client leaves (a virtual display does so by
        // default) and drops a connection that is being made at that moment. When this program
        // is about to be its only client, that is the connection of the toolkit's start: a
        // display named but not reached is therefore asked again for a while before it counts
        // as absent.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            static char name[] = "korvanell";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            app = new KorvanellApp();
            wxApp::SetInstance(app);
            bool entered = false;
            {
                // A failed start would leave its complaint for a message box once the toolkit runs.
                wxLogNull quiet;
                // On failure the toolkit deletes the application object itself.
                entered = wxEntryStart(argc, argv);
            }
            if (entered) break;
            if (std::chrono::steady_clock::now() >= give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!app->CallOnInit()) {
            wxEntryCleanup();
            return false;
        }
        started_app = app;
        install_panel_wheel();
        // The colour names are loaded now, on the main thread, so that preview workers only
        // ever read them.
        wxTheColourDatabase->Find("BLACK");
        tartan::set_color_reader(&read_toolkit_color);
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
    wxMessageBox(to_wx(message), to_wx(title), wxOK | wxICON_ERROR);
    return true;
}

}  // namespace korvanell::gui
