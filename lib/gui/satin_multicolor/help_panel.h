#pragma once

// The page "Help" of the multicolour satin designer: what the designer does and where to read
// more.

#include <wx/scrolwin.h>

namespace korvanell::gui::multicolor_satin {

class HelpPanel : public wxScrolledWindow {
public:
    explicit HelpPanel(wxWindow* parent);
};

}  // namespace korvanell::gui::multicolor_satin
