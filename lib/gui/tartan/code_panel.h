#pragma once

// The page "Palette Code": the sett code as text and the millimetres of one thread.

#include <string>

#include <wx/panel.h>

class wxButton;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTextCtrl;

namespace korvanell::gui {

class TartanDesign;

class CodePanel : public wxPanel {
public:
    CodePanel(wxWindow* parent, TartanDesign& panel);

    // Sets the code text as the designer does (the thread unit follows it).
    void set_code(const std::string& code);
    // The thread unit is enabled for codes that count threads only.
    void update_thread_unit();
    // "Apply Code".
    void load_palette_code();

    wxTextCtrl* palette_code = nullptr;
    wxStaticText* tt_unit_label = nullptr;
    wxSpinCtrlDouble* tt_unit = nullptr;
    wxButton* apply_code_button = nullptr;

private:
    TartanDesign& panel_;
};

}  // namespace korvanell::gui
