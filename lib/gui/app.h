#pragma once

// The window toolkit's application for the whole process. Windows are opened from a
// command that is already running, so the toolkit is started on first use, kept for the
// rest of the process, and every window runs its own event loop until it is destroyed.

#include <string>

class wxTopLevelWindow;

namespace korvanell::gui {

// Starts the toolkit once; false when it cannot run here (no display). Call it on the
// main thread only, like every other function of lib/gui.
bool start_window_toolkit();

// Shows the window and runs an event loop until the window has been destroyed (and
// deleted). The window is not touched after that.
void show_until_destroyed(wxTopLevelWindow& window);

// The toolkit's modal error message box with one OK button; false when no window can be
// shown here.
bool show_error_box(const std::string& title, const std::string& message);

}  // namespace korvanell::gui
