#pragma once

// The box in which a live-preview settings panel shows why its last render failed. The panel
// never shows or hides itself; its owner does.

#include <string>

#include <wx/panel.h>

class wxStaticText;
class wxTextCtrl;

namespace korvanell::gui {

class WarningPanel : public wxPanel {
public:
    explicit WarningPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

    // The text box shows `text`, replacing what it held.
    void set_warning_text(const std::string& text);
    // The text box becomes empty.
    void clear();

    wxStaticText* warning = nullptr;
    wxTextCtrl* warning_text = nullptr;
};

}  // namespace korvanell::gui
