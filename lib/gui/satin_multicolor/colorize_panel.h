#pragma once

// The page "Colorize" of the multicolour satin designer: the general settings and the ordered
// colour rows, one row per colour band of the satin. The page keeps the rows consistent (equal
// widths while "Equidistant colors" is on, which row shows which buttons), shows the total
// width and asks the designer for a new preview after every change.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "lib/gui/satin_multicolor/satin_multicolor_model.h"

class wxButton;
class wxCheckBox;
class wxColour;
class wxColourPickerCtrl;
class wxCommandEvent;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTextCtrl;
class wxBoxSizer;

namespace korvanell::gui {

class ColorizePanel;

// One colour row: move up, colour, width, right margin, remove.
class ColorPanel : public wxPanel {
public:
    ColorPanel(ColorizePanel* page, const wxColour& color);

    wxButton* up_button = nullptr;
    wxColourPickerCtrl* color_picker = nullptr;
    wxSpinCtrlDouble* color_width = nullptr;
    wxSpinCtrlDouble* color_margin_right = nullptr;
    wxButton* remove_button = nullptr;

    // The colour as "#" and six hex digits.
    std::string color_value() const;
};

class ColorizePanel : public wxScrolledWindow {
public:
    // `update_preview` is the designer's: called after every change.
    ColorizePanel(wxWindow* parent, std::function<void()> update_preview);

    // Appends a row; width and margin are set when given and not zero.
    void add_color(const std::string& color = "black", std::optional<double> width = std::nullopt,
                   std::optional<double> margin_right = std::nullopt);
    void move_up(ColorPanel* row);
    void remove_color(ColorPanel* row);
    void switch_equidistance();
    void on_monochrome_width(bool enter);

    // The equidistance rule, then the total and the preview.
    void _update_colors();
    // After a change: an Enter in `field` first commits its text (a refused text ends here);
    // then the total width label and the preview.
    void _update(wxSpinCtrlDouble* field = nullptr, bool enter = false);
    double get_total_width() const;
    // The first row hides its "up" button and the last row its margin field.
    void apply_row_visibility();

    // The values of the controls as one rebuild takes them.
    BandInputs band_inputs() const;

    const std::vector<ColorPanel*>& colors() const { return color_rows_; }

    wxCheckBox* equidistance = nullptr;
    wxStaticText* monochrome_label = nullptr;
    wxSpinCtrlDouble* monochrome_width = nullptr;
    wxSpinCtrlDouble* overflow_left = nullptr;
    wxSpinCtrlDouble* overflow_right = nullptr;
    wxSpinCtrlDouble* pull_compensation = nullptr;
    wxTextCtrl* seed = nullptr;
    wxCheckBox* keep_original = nullptr;
    wxCheckBox* adjust_underlay_per_color = nullptr;
    wxStaticText* total_width = nullptr;
    wxButton* add_button = nullptr;

private:
    // Binds a number field's spin and Enter to `changed(enter)`.
    void on_number_change(wxSpinCtrlDouble* field, std::function<void(bool enter)> changed);
    void update_total_label();
    void relayout();

    std::function<void()> update_preview_;
    wxBoxSizer* colors_sizer_ = nullptr;
    std::vector<ColorPanel*> color_rows_;

    friend class ColorPanel;
};

}  // namespace korvanell::gui
