#pragma once

// The left side of the font JSON editor: the font chooser, the three preview texts, the pages
// of controls and the buttons, and the help page. The pages only build and lay out their
// controls; what a control does to the working state is the main panel's (main_panel.h).

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <string>

class wxBitmapComboBox;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxHyperlinkCtrl;
class wxListBox;
class wxNotebook;
class wxSpinCtrlDouble;
class wxTextCtrl;

namespace korvanell::gui::edit_json {

class EditableListCtrl;
class PromptingComboBox;

// What the main panel does when the kerning filter's text changes: rebuilds the kerning list
// over the combinations that contain the text.
using KerningFilterChanged = std::function<void(const std::string& filter)>;

// The documentation of the font tools' JSON editor, behind the help page's link.
inline constexpr const char* EDIT_JSON_URL = "https://korvanell.github.io/docs/fonts/font-tools/#edit-json";

class FontInfo : public wxScrolledWindow {
public:
    explicit FontInfo(wxWindow* parent);
    wxTextCtrl* name = nullptr;
    wxTextCtrl* description = nullptr;
    wxTextCtrl* font_license = nullptr;
    wxChoice* text_direction = nullptr;
    wxListBox* keywords = nullptr;
    wxTextCtrl* original_font = nullptr;
    wxTextCtrl* original_font_url = nullptr;
};

class FontSettings : public wxPanel {
public:
    explicit FontSettings(wxWindow* parent);
    wxChoice* default_variant = nullptr;
    wxTextCtrl* default_glyph = nullptr;
    wxCheckBox* auto_satin = nullptr;
    wxCheckBox* scale_cross_stitch_pattern = nullptr;
    wxChoice* letter_case = nullptr;
    wxCheckBox* reversible = nullptr;
    wxCheckBox* sortable = nullptr;
    wxTextCtrl* combine_indices = nullptr;
};

class GeneralKerning : public wxScrolledWindow {
public:
    explicit GeneralKerning(wxWindow* parent);
    wxSpinCtrlDouble* size = nullptr;
    wxSpinCtrlDouble* min_scale = nullptr;
    wxSpinCtrlDouble* max_scale = nullptr;
    wxSpinCtrlDouble* leading = nullptr;
    wxSpinCtrlDouble* horiz_adv_x_default = nullptr;
    wxCheckBox* glyph_width = nullptr;
    wxSpinCtrlDouble* horiz_adv_x_space = nullptr;
};

class GlyphList : public wxPanel {
public:
    explicit GlyphList(wxWindow* parent);
    EditableListCtrl* glyph_list = nullptr;
};

class KerningPairs : public wxPanel {
public:
    KerningPairs(wxWindow* parent, KerningFilterChanged filter_changed);
    // The filter box's text changed: the kerning list is rebuilt with it.
    void on_combobox_change();

    PromptingComboBox* kerning_filter = nullptr;
    EditableListCtrl* kerning_list = nullptr;

private:
    KerningFilterChanged filter_changed_;
};

class HelpPanel : public wxScrolledWindow {
public:
    explicit HelpPanel(wxWindow* parent);
    wxHyperlinkCtrl* link = nullptr;
};

class SettingsPanel : public wxPanel {
public:
    SettingsPanel(wxWindow* parent, KerningFilterChanged kerning_filter_changed);

    wxBitmapComboBox* font_chooser = nullptr;
    wxTextCtrl* text_before = nullptr;
    wxTextCtrl* text_after = nullptr;
    wxTextCtrl* text_multiline = nullptr;
    wxNotebook* notebook = nullptr;
    FontInfo* font_info = nullptr;
    FontSettings* font_settings = nullptr;
    GeneralKerning* font_kerning = nullptr;
    GlyphList* glyph_page = nullptr;
    KerningPairs* kerning_page = nullptr;
    EditableListCtrl* glyph_list = nullptr;
    EditableListCtrl* kerning_list = nullptr;
    PromptingComboBox* kerning_filter = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;
};

}  // namespace korvanell::gui::edit_json
