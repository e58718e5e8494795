#pragma once

// The "Options" page of the lettering window: five framed boxes (font filter, font, sizing
// and alignment, embroidery settings, text) whose controls call the handlers of the window's
// settings panel. Every control also carries its name as its window name, so that it can be
// found by it.

#include <wx/scrolwin.h>

#include <string>

class wxBitmapComboBox;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace korvanell::gui::lettering {

// What the controls of the page call; the settings panel that holds the page supplies it.
class LetteringOptionsHandler {
public:
    virtual ~LetteringOptionsHandler() = default;
    // A setting whose control holds its value (`key` names the setting) changed.
    virtual void on_change(const std::string& key) = 0;
    // A choice whose selection stands for its value changed.
    virtual void on_choice_change(const std::string& key) = 0;
    virtual void on_color_sort_change() = 0;
    virtual void on_font_changed() = 0;
    // One of the font filters changed.
    virtual void on_filter_changed() = 0;
};

class LetteringOptionsPanel : public wxScrolledWindow {
public:
    LetteringOptionsPanel(wxWindow* parent, LetteringOptionsHandler& panel);

    wxSpinCtrlDouble* font_size_filter = nullptr;
    wxCheckBox* font_glyph_filter = nullptr;
    wxChoice* font_category_filter = nullptr;
    wxStaticBox* filter_box = nullptr;

    wxBitmapComboBox* font_chooser = nullptr;
    wxStaticText* font_description = nullptr;
    wxStaticText* size_info = nullptr;
    wxStaticText* scale_info_percent = nullptr;
    wxStaticText* scale_info_mm = nullptr;

    wxSpinCtrl* scale_spinner = nullptr;
    wxChoice* align_text_choice = nullptr;
    wxSpinCtrlDouble* letter_spacing = nullptr;
    wxSpinCtrlDouble* word_spacing = nullptr;
    wxSpinCtrlDouble* line_height = nullptr;

    wxCheckBox* back_and_forth_checkbox = nullptr;
    wxChoice* color_sort_choice = nullptr;
    wxChoice* trim_option_choice = nullptr;
    wxCheckBox* use_trim_symbols = nullptr;

    wxTextCtrl* text_editor = nullptr;
};

}  // namespace korvanell::gui::lettering
