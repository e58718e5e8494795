#pragma once

// The about window of the command `about`: the logo, the version and the product's web site
// on one page, the licence on the other.

#include <wx/frame.h>

#include "lib/gui/small_window_requests.h"

namespace korvanell::gui {

class AboutFrame : public wxFrame {
public:
    AboutFrame(wxWindow* parent, const AboutRequest& request);
};

// The address of the product's web site.
inline constexpr const char* KORVANELL_WEBSITE = "https://korvanell.org/";

// Shows the window until it is closed; false when the toolkit cannot start.
bool open_about_window(WindowRequest& request);

}  // namespace korvanell::gui
