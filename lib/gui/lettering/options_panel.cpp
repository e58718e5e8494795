/*
 * Builds the options page in one constructor: five framed boxes are made, filled and stacked in a
 * vertical sizer, and after that the controls' events are bound to the handler. The page keeps no
 * settings of its own. A handler call carries at most a key, not the new value, so the value has
 * to be read from the control through the public pointers. The two helpers above the constructor
 * only cut down on repeated control setup.
 */
#include "lib/gui/lettering/options_panel.h"

#include <wx/bmpcbox.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/lettering/categories.h"

namespace korvanell::gui::lettering {

namespace {

// GetFont returns a copy, so making it bold changes nothing on the label until SetFont puts it
// back. The parent window owns the label.
wxStaticText* bold_text(wxWindow* parent, const std::string& text) {
    auto* label = new wxStaticText(parent, wxID_ANY, to_wx(text));
    wxFont font = label->GetFont();
    font.MakeBold();
    label->SetFont(font);
    return label;
}

// Used for the three spacing fields, which share the range -500 to 500 and start at 0. With
// wxSP_WRAP, one arrow step up from 500 lands on -500.
wxSpinCtrlDouble* spacing_control(wxWindow* parent, const char* name) {
    auto* spin = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS | wxSP_WRAP, -500, 500, 0, 0.01, name);
    // Two digits match the step of 0.01, so a single arrow press is visible in the field.
    spin->SetDigits(2);
    return spin;
}

}  // namespace

// The event handlers keep `panel` by reference, so it must stay alive as long as these controls
// can send events. They are bound last, so the starting values set on the way reach no handler.
LetteringOptionsPanel::LetteringOptionsPanel(wxWindow* parent, LetteringOptionsHandler& panel)
    : wxScrolledWindow(parent, wxID_ANY) {
    // A horizontal rate of 0 turns sideways scrolling off, so the contents have to fit the page's
    // width; vertically the page moves in steps of 10 pixels.
    SetScrollRate(0, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // 1. Font filter.
    auto* filter_sizer = new wxStaticBoxSizer(wxHORIZONTAL, this, to_wx(_("Font Filter")));
    // Controls inside a frame are created as children of its static box, not of the page, as
    // wxWidgets recommends for a wxStaticBoxSizer. The other four boxes do the same.
    filter_box = filter_sizer->GetStaticBox();
    // The sizer created this box itself, so its window name has to be set afterwards.
    filter_box->SetName("filter_box");
    // The arrows move by 0.1, while two digits still allow a typed 12.25. Because the field wraps,
    // a step down from 0 (all sizes) lands on 100.
    font_size_filter = new wxSpinCtrlDouble(filter_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                            wxSP_ARROW_KEYS | wxSP_WRAP, 0, 100, 0, 0.1, "font_size_filter");
    font_size_filter->SetDigits(2);
    font_size_filter->SetToolTip(to_wx(_("Font size filter (mm). 0 for all sizes.")));
    font_glyph_filter = new wxCheckBox(filter_box, wxID_ANY, to_wx(_("Glyphs")), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, "font_glyph_filter");
    font_glyph_filter->SetToolTip(to_wx(_("Filter fonts by available glyphs.")));
    wxArrayString categories;
    // The "no category" entry takes index 0, which shifts the categories by one: selection 1 is
    // the first element of FONT_CATEGORIES(), selection 2 the second.
    categories.Add("---");
    for (const FontCategory& category : FONT_CATEGORIES()) categories.Add(to_wx(category.name));
    font_category_filter = new wxChoice(filter_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, categories, 0,
                                        wxDefaultValidator, "font_category_filter");
    font_category_filter->SetSelection(0);
    font_category_filter->SetToolTip(to_wx(_("Filter fonts by category.")));
    filter_sizer->Add(new wxStaticText(filter_box, wxID_ANY, to_wx(_("Size"))), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    filter_sizer->Add(font_size_filter, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    filter_sizer->Add(font_glyph_filter, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    filter_sizer->Add(font_category_filter, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(filter_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // 2. Font.
    auto* font_sizer = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Font")));
    wxStaticBox* font_box = font_sizer->GetStaticBox();
    // The control sorts its entries, so a font's position in the list need not be the position at
    // which it was added. It is read-only: the user can pick an entry but not type one, and it
    // starts out empty.
    font_chooser = new wxBitmapComboBox(font_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                        wxCB_READONLY | wxCB_SORT, wxDefaultValidator, "font_chooser");
    font_description =
        new wxStaticText(font_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "font_description");
    // Wrapped to the page's width, so a long description does not widen the page.
    font_description->SetMinSize(wxSize(100, -1));
    auto* size_line = new wxBoxSizer(wxHORIZONTAL);
    // Number, unit and ranges are separate labels, so each value can be replaced without touching
    // the translated words. The texts given here are only starting texts; nothing in this page
    // updates them.
    size_info = new wxStaticText(font_box, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize, 0, "size_info");
    scale_info_percent =
        new wxStaticText(font_box, wxID_ANY, "0% - 200%", wxDefaultPosition, wxDefaultSize, 0, "scale_info_percent");
    scale_info_mm =
        new wxStaticText(font_box, wxID_ANY, " (10mm - 100mm)", wxDefaultPosition, wxDefaultSize, 0, "scale_info_mm");
    size_line->Add(bold_text(font_box, _("Height: ")), 0);
    size_line->Add(size_info, 0);
    size_line->Add(new wxStaticText(font_box, wxID_ANY, "mm"), 0);
    size_line->AddSpacer(10);
    size_line->Add(bold_text(font_box, _("Scale:")), 0, wxRIGHT, 3);
    size_line->Add(scale_info_percent, 0);
    size_line->Add(scale_info_mm, 0);
    font_sizer->Add(font_chooser, 0, wxEXPAND | wxALL, 5);
    font_sizer->Add(font_description, 0, wxEXPAND | wxALL, 5);
    font_sizer->Add(size_line, 0, wxALL, 5);
    sizer->Add(font_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // 3. Sizing and alignment.
    auto* sizing_sizer = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Sizing and alignment")));
    wxStaticBox* sizing_box = sizing_sizer->GetStaticBox();
    // Unlike the spacing fields this one does not wrap: the arrows stop at 0 and at 1000 instead
    // of jumping to the other end.
    scale_spinner = new wxSpinCtrl(sizing_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, 0, 1000, 100, "scale_spinner");
    wxArrayString alignments;
    // The position in this list stands for the setting's value, so the order matters: "Left" is 0
    // and "Block (letterspacing)" is 4. An entry put in between would change the meaning of those
    // after it.
    for (const char* name : {"Left", "Center", "Right", "Block (default)", "Block (letterspacing)"}) {
        alignments.Add(to_wx(_(name)));
    }
    align_text_choice = new wxChoice(sizing_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, alignments, 0,
                                     wxDefaultValidator, "align_text_choice");
    align_text_choice->SetSelection(0);
    letter_spacing = spacing_control(sizing_box, "letter_spacing");
    word_spacing = spacing_control(sizing_box, "word_spacing");
    line_height = spacing_control(sizing_box, "line_height");
    // An empty tooltip leaves the label without one. The tooltip is set on the label, not on the
    // control beside it.
    const auto labelled = [sizing_box](const std::string& text, const std::string& tooltip) {
        auto* label = new wxStaticText(sizing_box, wxID_ANY, to_wx(text));
        if (!tooltip.empty()) label->SetToolTip(to_wx(tooltip));
        return label;
    };
    // Each label beside its own control, in a column narrow enough for a laptop screen.
    auto* pairs = new wxFlexGridSizer(2, 5, 10);
    // The grid has two columns and fills row by row, so each call must add exactly one label and
    // then one control; a single extra item would shift every later pair.
    const auto pair = [pairs](wxStaticText* label, wxWindow* control) {
        pairs->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        pairs->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    };
    pair(labelled(_("Scale (%)"), ""), scale_spinner);
    pair(labelled(_("Align Text"), ""), align_text_choice);
    pair(labelled(_("Letter spacing (mm)"), _("Additional letter spacing in mm.")), letter_spacing);
    pair(labelled(_("Word spacing (mm)"), _("Additional word spacing in mm.")), word_spacing);
    pair(labelled(_("Line height (mm)"), _("Additional line height in mm.")), line_height);
    sizing_sizer->Add(pairs, 0, wxALL, 5);
    sizer->Add(sizing_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // 4. Embroidery settings.
    auto* embroidery_sizer = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Embroidery settings")));
    wxStaticBox* embroidery_box = embroidery_sizer->GetStaticBox();
    back_and_forth_checkbox =
        new wxCheckBox(embroidery_box, wxID_ANY, to_wx(_("Stitch lines of text back and forth")), wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "back_and_forth_checkbox");
    wxArrayString sorts;
    // As with the alignment, the position is the value: 0 is "Off", 3 is "Word".
    for (const char* name : {"Off", "Whole text", "Line", "Word"}) sorts.Add(to_wx(_(name)));
    color_sort_choice = new wxChoice(embroidery_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, sorts, 0,
                                     wxDefaultValidator, "color_sort_choice");
    color_sort_choice->SetSelection(0);
    auto* color_sort_label = new wxStaticText(embroidery_box, wxID_ANY, to_wx(_("Color sort")));
    // One text for label and control, so the hint appears over either of them.
    const wxString sort_tip = to_wx(_("Sort multicolor fonts. Unifies tartan patterns."));
    color_sort_label->SetToolTip(sort_tip);
    color_sort_choice->SetToolTip(sort_tip);
    wxArrayString trims;
    // Again the position is the value, from 0 for "Never" to 3 for "after each letter".
    for (const char* name : {"Never", "after each line", "after each word", "after each letter"})
        trims.Add(to_wx(_(name)));
    trim_option_choice = new wxChoice(embroidery_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, trims, 0,
                                      wxDefaultValidator, "trim_option_choice");
    trim_option_choice->SetSelection(0);
    use_trim_symbols = new wxCheckBox(embroidery_box, wxID_ANY, to_wx(_("Use command symbols")), wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "use_trim_symbols");
    use_trim_symbols->SetToolTip(
        to_wx(_("Uses command symbols if enabled. When disabled inserts trim commands as params.")));
    // With four numbers the sizer takes rows, columns, vertical gap and horizontal gap; the
    // three-number form used for `pairs` starts with the columns. The order of the Add calls puts
    // stitching direction and color sort in the first row, trims and command symbols in the
    // second.
    auto* columns = new wxFlexGridSizer(2, 2, 5, 20);
    columns->Add(back_and_forth_checkbox, 0, wxALIGN_CENTER_VERTICAL);
    auto* sort_row = new wxBoxSizer(wxHORIZONTAL);
    sort_row->Add(color_sort_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    sort_row->Add(color_sort_choice, 0);
    columns->Add(sort_row, 0);
    auto* trim_row = new wxBoxSizer(wxHORIZONTAL);
    trim_row->Add(new wxStaticText(embroidery_box, wxID_ANY, to_wx(_("Add trims"))), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    trim_row->Add(trim_option_choice, 0);
    columns->Add(trim_row, 0);
    columns->Add(use_trim_symbols, 0, wxALIGN_CENTER_VERTICAL);
    embroidery_sizer->Add(columns, 0, wxALL, 5);
    sizer->Add(embroidery_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // 5. Text.
    auto* text_sizer = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Text")));
    // Without wrapping, a long line scrolls sideways, so a line break seen in the editor is a real
    // one in the text.
    text_editor = new wxTextCtrl(text_sizer->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_DONTWRAP, wxDefaultValidator, "text_editor");
    text_editor->SetMinSize(wxSize(50, 100));
    text_sizer->Add(text_editor, 1, wxEXPAND | wxALL, 5);
    // The only box with a proportion of 1: spare height goes to the text, while the other four
    // keep their natural height.
    sizer->Add(text_sizer, 1, wxEXPAND | wxALL, 10);

    // The page owns the sizer from here on and derives its scrollable area from it.
    SetSizer(sizer);

    // The three filters share one call without a key, so the handler has to look at all of them.
    font_size_filter->Bind(wxEVT_SPINCTRLDOUBLE, [&panel](wxSpinDoubleEvent&) { panel.on_filter_changed(); });
    font_glyph_filter->Bind(wxEVT_CHECKBOX, [&panel](wxCommandEvent&) { panel.on_filter_changed(); });
    font_category_filter->Bind(wxEVT_CHOICE, [&panel](wxCommandEvent&) { panel.on_filter_changed(); });
    font_chooser->Bind(wxEVT_COMBOBOX, [&panel](wxCommandEvent&) { panel.on_font_changed(); });
    // The key is all the handler learns about which control changed, so it must be spelled exactly
    // like the setting's name.
    scale_spinner->Bind(wxEVT_SPINCTRL, [&panel](wxSpinEvent&) { panel.on_change("scale"); });
    align_text_choice->Bind(wxEVT_CHOICE, [&panel](wxCommandEvent&) { panel.on_choice_change("text_align"); });
    letter_spacing->Bind(wxEVT_SPINCTRLDOUBLE, [&panel](wxSpinDoubleEvent&) { panel.on_change("letter_spacing"); });
    word_spacing->Bind(wxEVT_SPINCTRLDOUBLE, [&panel](wxSpinDoubleEvent&) { panel.on_change("word_spacing"); });
    line_height->Bind(wxEVT_SPINCTRLDOUBLE, [&panel](wxSpinDoubleEvent&) { panel.on_change("line_height"); });
    back_and_forth_checkbox->Bind(wxEVT_CHECKBOX, [&panel](wxCommandEvent&) { panel.on_change("back_and_forth"); });
    color_sort_choice->Bind(wxEVT_CHOICE, [&panel](wxCommandEvent&) { panel.on_color_sort_change(); });
    trim_option_choice->Bind(wxEVT_CHOICE, [&panel](wxCommandEvent&) { panel.on_choice_change("trim_option"); });
    use_trim_symbols->Bind(wxEVT_CHECKBOX, [&panel](wxCommandEvent&) { panel.on_change("use_trim_symbols"); });
    // wxTextCtrl::SetValue also sends wxEVT_TEXT, so filling the editor from code calls
    // on_change("text") just as typing does; ChangeValue would not.
    text_editor->Bind(wxEVT_TEXT, [&panel](wxCommandEvent&) { panel.on_change("text"); });
}

}  // namespace korvanell::gui::lettering
