#pragma once

// The page "Embroidery Settings": the output, the element parameters written straight onto
// every outline (output "Embroidery Element"), the drawing settings of the record (output
// "SVG Elements") and the minimum stripe width, which serves both.

#include <string>
#include <string_view>

#include <wx/panel.h>

#include "lib/tartan/designer.h"

class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxTextCtrl;

namespace korvanell::gui {

class TartanDesign;

class EmbroideryPanel : public wxPanel {
public:
    EmbroideryPanel(wxWindow* parent, TartanDesign& panel);

    // Selects the output of that id and runs the output switch; an unknown id changes nothing.
    void set_output(std::string_view output);
    // Selects the stitch type of that id; nothing else happens.
    void set_stitch_type(std::string_view stitch_type);
    // The output switch: the section of the output shown, the outlines switched, a render.
    void update_output_method();
    // The element fields show the first outline's parameters, writing nothing.
    void show_element_fields(const tartan::ElementFields& fields);
    // The SVG fields and the minimum stripe width show the record, writing nothing.
    void show_record(const tartan::Settings& settings);

    // The id of the chosen output.
    std::string output() const;

    wxChoice* output_method = nullptr;
    wxFlexGridSizer* element_section = nullptr;
    wxFlexGridSizer* svg_section = nullptr;

    wxSpinCtrlDouble* param_tartan_angle = nullptr;
    wxSpinCtrl* param_rows_per_thread = nullptr;
    wxSpinCtrlDouble* param_row_spacing_mm = nullptr;
    wxSpinCtrlDouble* param_herringbone_width_mm = nullptr;
    wxCheckBox* param_fill_underlay = nullptr;
    wxTextCtrl* param_bean_stitch_repeats = nullptr;

    wxChoice* stitch_type = nullptr;
    wxSpinCtrlDouble* svg_row_spacing = nullptr;
    wxSpinCtrlDouble* svg_angle_warp = nullptr;
    wxSpinCtrlDouble* svg_angle_weft = nullptr;
    wxSpinCtrl* svg_bean_stitch_repeats = nullptr;

    wxSpinCtrlDouble* min_stripe_width = nullptr;

private:
    void on_param_change(std::string_view attribute, const std::string& text);
    void on_change(const char* key, const tartan::Settings& value);
    void on_change_min_stripe_width();

    TartanDesign& panel_;
};

}  // namespace korvanell::gui
