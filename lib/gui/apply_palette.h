#pragma once

// The palette chooser of the palette tool: a list of the catalogue's palettes and an Apply
// button. The chosen name goes back in the request; the caller applies and remembers it.

#include <functional>
#include <string>

#include <wx/frame.h>

#include "lib/gui/small_window_requests.h"

class wxChoice;

namespace korvanell::gui {

class ApplyPaletteFrame : public wxFrame {
public:
    // `on_apply` receives the selected name; it is not called when nothing is selected.
    ApplyPaletteFrame(wxWindow* parent, const wxString& title, const ApplyPaletteRequest& request,
                      std::function<void(const std::string&)> on_apply);

    void apply();

private:
    wxChoice* palettes_ = nullptr;
    std::function<void(const std::string&)> on_apply_;
};

inline constexpr const char* APPLY_PALETTE_HELP_URL = "https://korvanell.org/docs/thread-color/#apply-palette";

// Shows the chooser until it is closed; false when the toolkit cannot start.
bool open_apply_palette_window(WindowRequest& request);

}  // namespace korvanell::gui
