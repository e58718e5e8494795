#pragma once

// The page "Help" of the multicolour satin designer: what the designer does and where to read
// more.

#include <wx/panel.h>

namespace korvanell::gui::multicolor_satin {

class HelpPanel : public wxPanel {
public:
    explicit HelpPanel(wxWindow* parent);
};

}  // namespace korvanell::gui::multicolor_satin
