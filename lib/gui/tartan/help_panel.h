#pragma once

// The page "Help": what the designer does and where the tartan fill is documented.

#include <wx/scrolwin.h>

class wxHyperlinkCtrl;

namespace korvanell::gui::tartan_designer {

class HelpPanel : public wxScrolledWindow {
public:
    explicit HelpPanel(wxWindow* parent);

    wxHyperlinkCtrl* link = nullptr;
};

}  // namespace korvanell::gui::tartan_designer
