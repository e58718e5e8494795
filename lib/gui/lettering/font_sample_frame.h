#pragma once

// The small window "Font Sampling" of the font sample command: the font, its stitch
// direction, the sample scale, the maximum line width and colour sorting, on the page
// "Settings", and the page "Help". Apply hands the choices back to the command, which places
// the sample.

#include <memory>
#include <vector>

#include <wx/frame.h>

#include "lib/gui/lettering/lettering_request.h"
#include "lib/lettering/font.h"

class wxBitmapComboBox;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxNotebook;
class wxSpinCtrl;
class wxStaticText;

namespace korvanell::gui::lettering {

class FontSampleFrame : public wxFrame {
public:
    FontSampleFrame(wxWindow* parent, FontSampleRequest& request);

    // The font the chooser shows (the first font when it shows none); null without fonts.
    Font* chosen_font();
    void on_font_changed();
    void apply();
    void cancel();

    std::vector<Font> fonts;

    wxNotebook* notebook = nullptr;
    wxBitmapComboBox* font_chooser = nullptr;
    wxComboBox* direction = nullptr;
    wxSpinCtrl* scale_spinner = nullptr;
    wxSpinCtrl* max_line_width = nullptr;
    wxStaticText* color_sort_label = nullptr;
    wxCheckBox* color_sort_checkbox = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;

private:
    FontSampleRequest& request_;
};

}  // namespace korvanell::gui::lettering
