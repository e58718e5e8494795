#pragma once

// The "Help" page of the lettering window: what the tool does and where the documentation
// and the font library are.

#include <wx/scrolwin.h>

namespace korvanell::gui::lettering {

class LetteringHelpPanel : public wxScrolledWindow {
public:
    explicit LetteringHelpPanel(wxWindow* parent);
};

}  // namespace korvanell::gui::lettering
