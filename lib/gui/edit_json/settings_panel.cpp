/*
 * Builds the tabbed form of the font JSON editor and publishes its controls as public pointers for
 * other code to fill, read and bind. SettingsPanel creates the notebook, then five pages as its
 * children, and finally copies the list and filter pointers out of their pages. The three pages of
 * labelled fields share helpers: page_grid() starts a grid, add_row() fills it and finish_page()
 * hands it to the page. The one call back out is the kerning filter callback, passed through
 * SettingsPanel to KerningPairs. Parent windows own and delete the controls, so the pointers hold
 * only while the panel lives.
 */
#include "lib/gui/edit_json/settings_panel.h"

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <string>
#include <utility>

#include "lib/gui/edit_json/controls.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/lettering/categories.h"

namespace korvanell::gui::edit_json {

namespace {

// Looks the text up in the message catalogue first and converts the result to a wxString, so
// callers pass the untranslated source text.
wxString tr(const char* text) { return to_wx(_(text)); }

// The pages' grid: label and control per row, the control column growing.
wxFlexGridSizer* page_grid(int columns = 2) {
    auto* grid = new wxFlexGridSizer(columns, 10, 10);
    // Column indexes count from 0, so this is the control column, and a grid needs at least two
    // columns. With three, the last keeps its natural width.
    grid->AddGrowableCol(1);
    return grid;
}

// Fills two cells, and the grid places cells from left to right. In a three-column grid the caller
// must add the third cell itself, or the next label moves up into it. The default flag stretches
// the control across its cell; 0 keeps its own size.
void add_row(wxWindow* page, wxFlexGridSizer* grid, const char* label, wxWindow* control, int flags = wxEXPAND) {
    grid->Add(new wxStaticText(page, wxID_ANY, tr(label)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, flags);
}

// The grid goes into an outer box sizer because a sizer has no margin of its own; the box gives
// the 10 px border. The page takes ownership of both sizers.
void finish_page(wxWindow* page, wxFlexGridSizer* grid) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    page->SetSizer(sizer);
}

// The step comes before the initial value here, while the wxSpinCtrlDouble constructor takes them
// the other way round. With wxSP_WRAP, stepping past one end of the range continues at the other.
// The digits set how many decimals are shown, independently of the step.
wxSpinCtrlDouble* spin(wxWindow* parent, double low, double high, double step, double initial, int digits) {
    auto* control = new wxSpinCtrlDouble(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                         wxSP_ARROW_KEYS | wxSP_WRAP, low, high, initial, step);
    control->SetDigits(digits);
    return control;
}

}  // namespace

FontInfo::FontInfo(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    // A rate of 0 turns horizontal scrolling off: fields stretch to the page's width, and only the
    // height scrolls, in steps of 10 px.
    SetScrollRate(0, 10);
    wxFlexGridSizer* grid = page_grid();
    name = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Name", name);
    description = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 100), wxTE_MULTILINE);
    add_row(this, grid, "Description", description);
    font_license = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Font License", font_license);
    // Index 0 is left to right and index 1 right to left. The shown words change with the
    // language, the indexes do not.
    wxArrayString directions;
    directions.Add(tr("Left to Right"));
    directions.Add(tr("Right to Left"));
    text_direction = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, directions);
    add_row(this, grid, "Text direction", text_direction, 0);
    wxArrayString categories;
    // Rows follow the order of FONT_CATEGORIES(), so row n stands for the category at position n.
    // The list is filled once, here, and wxLB_EXTENDED lets several rows be selected together.
    for (const FontCategory& category : FONT_CATEGORIES()) categories.Add(to_wx(category.name));
    keywords = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 300), categories, wxLB_EXTENDED);
    add_row(this, grid, "Keywords", keywords);
    original_font = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Original Font Name", original_font);
    original_font_url = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Original Font URL", original_font_url);
    finish_page(this, grid);
}

FontSettings::FontSettings(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    wxFlexGridSizer* grid = page_grid();
    wxArrayString variants;
    // The arrows are right, left, down and up, at indexes 0 to 3. They are symbols and skip the
    // translation that the other choices go through.
    for (const char* arrow : {"\u2192", "\u2190", "\u2193", "\u2191"}) variants.Add(to_wx(arrow));
    default_variant = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, variants);
    add_row(this, grid, "Default Variant", default_variant, 0);
    default_glyph = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Default glyph", default_glyph);
    // The box has no text of its own because the grid's first column carries the label; flag 0
    // keeps it from stretching over the cell.
    auto_satin = new wxCheckBox(this, wxID_ANY, wxString());
    add_row(this, grid, "AutoSatin", auto_satin, 0);
    scale_cross_stitch_pattern = new wxCheckBox(this, wxID_ANY, wxString());
    add_row(this, grid, "Scale cross stitch pattern", scale_cross_stitch_pattern, 0);
    // The positions are 0 for none, 1 for upper and 2 for lower case, whatever the translated
    // words are.
    wxArrayString cases;
    cases.Add(tr("None"));
    cases.Add(tr("Upper"));
    cases.Add(tr("Lower"));
    letter_case = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, cases);
    add_row(this, grid, "Letter case", letter_case, 0);
    reversible = new wxCheckBox(this, wxID_ANY, wxString());
    add_row(this, grid, "Reversible", reversible, 0);
    sortable = new wxCheckBox(this, wxID_ANY, wxString());
    add_row(this, grid, "Sortable", sortable, 0);
    combine_indices = new wxTextCtrl(this, wxID_ANY);
    add_row(this, grid, "Combine Indices", combine_indices);
    finish_page(this, grid);
}

GeneralKerning::GeneralKerning(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    SetScrollRate(10, 10);
    wxFlexGridSizer* grid = page_grid(3);
    // Completes all three cells of a row. Without the empty spacer for rows that have no third
    // control, the next label would land in the third column and shift every row after it.
    const auto row = [&](const char* label, wxWindow* control, wxWindow* third = nullptr) {
        add_row(this, grid, label, control);
        if (third) {
            grid->Add(third, 0, wxALIGN_CENTER_VERTICAL);
        } else {
            grid->AddSpacer(0);
        }
    };
    size = spin(this, 0, 10000, 0.1, 50, 1);
    row("Size", size);
    // Two decimals are shown but the arrows move by 0.1, so 1.25 has to be typed. Both scale boxes
    // start at 1, and nothing here keeps the minimum below the maximum.
    min_scale = spin(this, 0, 100, 0.1, 1, 2);
    row("Min Scale", min_scale);
    max_scale = spin(this, 0, 100, 0.1, 1, 2);
    row("Max Scale", max_scale);
    // Leading has no decimals and moves in whole units, unlike the other boxes on this page.
    leading = spin(this, 0, 10000, 1, 0, 0);
    row("Leading", leading);
    horiz_adv_x_default = spin(this, 0, 10000, 0.1, 50, 1);
    glyph_width = new wxCheckBox(this, wxID_ANY, tr("Glyph width"));
    glyph_width->SetToolTip(tr("Use the width of the individual glyphs."));
    row("Horizontal advance x", horiz_adv_x_default, glyph_width);
    horiz_adv_x_space = spin(this, 0, 10000, 0.1, 50, 1);
    row("Horizontal advance x space", horiz_adv_x_space);
    finish_page(this, grid);
}

// Creates the list with check boxes enabled but puts no columns or rows into it.
GlyphList::GlyphList(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    glyph_list = new EditableListCtrl(this, wxLC_REPORT | wxBORDER_SUNKEN, 3);
    glyph_list->EnableCheckBoxes(true);
    // Not as wide as its columns: the list scrolls.
    glyph_list->SetMinSize(wxSize(200, 100));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(glyph_list, 1, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
}

// The callback must hold a function: calling an empty std::function throws std::bad_function_call
// at the first change of the filter.
KerningPairs::KerningPairs(wxWindow* parent, KerningFilterChanged filter_changed)
    : wxPanel(parent, wxID_ANY), filter_changed_(std::move(filter_changed)) {
    // The lambda keeps a bare pointer to this panel, which works because the box is the panel's
    // child and is destroyed with it.
    kerning_filter = new PromptingComboBox(this, {" "}, wxTE_PROCESS_ENTER, [this] { on_combobox_change(); });
    kerning_list = new EditableListCtrl(this, wxLC_REPORT | wxBORDER_SUNKEN, 2);
    kerning_list->SetMinSize(wxSize(200, 100));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(kerning_filter, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    sizer->Add(kerning_list, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(sizer, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
}

// Reads the whole current text from the box, so an empty filter is passed on like any other text.
// The callback runs before this returns.
void KerningPairs::on_combobox_change() {
    const std::string text = from_wx_until_nul(kerning_filter->GetValue());
    filter_changed_(text);
}

// Stands apart from the notebook that SettingsPanel fills, so whoever wants this page creates it
// with a parent of its own.
HelpPanel::HelpPanel(wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY) {
    // Its texts keep their width; a narrow page scrolls.
    SetScrollRate(10, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text =
        new wxStaticText(this, wxID_ANY, tr("Feature to verify or update font information for an existing font."));
    // Breaks the already translated text into lines of at most 500 px, so the length of a
    // translation does not set the page's width.
    text->Wrap(500);
    sizer->Add(text, 0, wxALL, 20);
    sizer->Add(20, 20);
    sizer->Add(new wxStaticText(this, wxID_ANY, tr("More information on our website:")), 0, wxALL, 8);
    // The toolkit's own handling of a click opens the address in the web browser.
    link = new wxHyperlinkCtrl(this, wxID_ANY, EDIT_JSON_URL, EDIT_JSON_URL);
    sizer->Add(link, 0, wxALL, 8);
    SetSizer(sizer);
}

SettingsPanel::SettingsPanel(wxWindow* parent, KerningFilterChanged kerning_filter_changed)
    : wxPanel(parent, wxID_ANY) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Starts without entries. Since wxCB_SORT orders them by text, an entry's index need not match
    // the order in which it was appended.
    font_chooser = new wxBitmapComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(600, 40), 0, nullptr,
                                        wxCB_READONLY | wxCB_SORT);
    // 600 px wide where there is room; the panel may narrow it to 400 px, which keeps room
    // for the simulator beside it on a laptop screen.
    font_chooser->SetMinSize(wxSize(400, 40));
    font_chooser->SetMaxSize(wxSize(600, 40));
    sizer->Add(font_chooser, 0, wxEXPAND | wxALL, 10);

    // Each label beside its field; the pairs wrap onto more lines in a narrow panel.
    auto* texts = new wxWrapSizer(wxHORIZONTAL, wxEXTEND_LAST_ON_EACH_LINE);
    // Takes the member pointer by reference, so one call both creates the field and stores it in
    // text_before, text_after or text_multiline.
    const auto text_cell = [&](const char* label, wxTextCtrl*& field) {
        auto* cell = new wxBoxSizer(wxHORIZONTAL);
        cell->Add(new wxStaticText(this, wxID_ANY, tr(label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
        field = new wxTextCtrl(this, wxID_ANY);
        cell->Add(field, 1);
        texts->Add(cell, 1, wxRIGHT | wxBOTTOM, 10);
    };
    text_cell("Text before", text_before);
    text_cell("Text after", text_after);
    text_cell("Second line", text_multiline);
    sizer->Add(texts, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    notebook = new wxNotebook(this, wxID_ANY);
    font_info = new FontInfo(notebook);
    font_settings = new FontSettings(notebook);
    font_kerning = new GeneralKerning(notebook);
    glyph_page = new GlyphList(notebook);
    // The callback is moved on to the page, so the parameter must not be used below this line.
    kerning_page = new KerningPairs(notebook, std::move(kerning_filter_changed));
    // The order of these calls sets the tab order and the page indexes, from 0 for the font
    // information to 4 for the kerning pairs.
    notebook->AddPage(font_info, tr("Font Info"));
    notebook->AddPage(font_settings, tr("Font Settings"));
    notebook->AddPage(font_kerning, tr("General Kerning"));
    notebook->AddPage(glyph_page, tr("Horizontal advance"));
    notebook->AddPage(kerning_page, tr("Kerning pairs"));
    // Second pointers to controls that the pages created, so they can be copied only after the
    // pages exist. Replacing a page's control later would leave these pointing to the old one.
    glyph_list = glyph_page->glyph_list;
    kerning_list = kerning_page->kerning_list;
    kerning_filter = kerning_page->kerning_filter;
    sizer->Add(notebook, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    cancel_button = new wxButton(this, wxID_ANY, tr("Cancel"));
    apply_button = new wxButton(this, wxID_ANY, tr("Apply"));
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizer(sizer);
}

}  // namespace korvanell::gui::edit_json
