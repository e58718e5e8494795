/*
 * Lets the user pick a font, stitch direction, scale and line width for a sample of its glyphs,
 * and writes them into the caller's request. The constructor loads the fonts, builds the controls,
 * restores stored settings and runs on_font_changed(), which fits the scale range, directions and
 * colour sorting to the font. The same method runs again at each choice in the font list. Fonts
 * are found by their displayed name through chosen_font(), which both on_font_changed() and
 * apply() use. Apply fills the request and Cancel leaves it alone; both then destroy the frame.
 */
#include "lib/gui/lettering/font_sample_frame.h"

#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/lettering/lettering_model.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/lettering/utils.h"
#include "lib/utils/settings.h"

namespace korvanell::gui::lettering {

namespace {

// Only a missing key, reported as std::out_of_range, gives the fallback; other exceptions pass
// through to the caller.
json global_or(std::string_view key, json fallback) {
    try {
        return global_settings().get(key);
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

// A stored value that is not a number gives the fallback. The clamp comes before the cast because
// converting a double outside the range of int is undefined: 1e12 becomes 1000000000. Fractions
// are cut off, so 99.9 becomes 99.
int global_int(std::string_view key, int fallback) {
    const json value = global_or(key, fallback);
    return value.is_number() ? static_cast<int>(std::clamp(value.get<double>(), -1e9, 1e9)) : fallback;
}

}  // namespace

FontSampleFrame::FontSampleFrame(wxWindow* parent, FontSampleRequest& request)
    : wxFrame(parent, wxID_ANY, to_wx(_("Font Sampling")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      request_(request) {
    // Filled before the controls, since the chooser is built from it. chosen_font() returns
    // pointers into this vector, so adding or removing fonts would invalidate them.
    fonts = get_font_list(false);

    auto* panel = new wxPanel(this);
    notebook = new wxNotebook(panel, wxID_ANY);

    // Settings.
    auto* settings_page = new wxPanel(notebook);
    // Sorting makes the chooser's order differ from that of fonts, so an index in one must not be
    // used in the other.
    font_chooser = new wxBitmapComboBox(settings_page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                        nullptr, wxCB_READONLY | wxCB_SORT, wxDefaultValidator, "font_chooser");
    for (const Font& font : fonts) {
        // Stays an empty bitmap when the font has no preview or its image cannot be loaded; the
        // font is still listed by name.
        wxBitmap bitmap;
        if (const auto preview = font.preview_image()) {
            wxImage image;
            // Holds back wxWidgets' log messages until the end of this block, so a broken preview
            // file does not bring up an error message.
            wxLogNull quiet;
            if (image.LoadFile(to_wx(preview->string()), wxBITMAP_TYPE_PNG) && image.IsOk()) {
                bitmap = wxBitmap(image.Scale(300, 20, wxIMAGE_QUALITY_HIGH));
            }
        }
        font_chooser->Append(to_wx(font.marked_custom_font_name()), bitmap);
    }
    direction = new wxComboBox(settings_page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxCB_READONLY, wxDefaultValidator, "direction");
    // The range of 0 to 1000 is a starting one; on_font_changed() replaces it with the font's own.
    scale_spinner = new wxSpinCtrl(settings_page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, 0, 1000, 100, "scale_spinner");
    max_line_width = new wxSpinCtrl(settings_page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxSP_ARROW_KEYS, 0, 5000, 180, "max_line_width");
    color_sort_label = new wxStaticText(settings_page, wxID_ANY, to_wx(_("Color sort")));
    color_sort_checkbox = new wxCheckBox(settings_page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                         wxDefaultValidator, "color_sort");
    cancel_button = new wxButton(settings_page, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(settings_page, wxID_ANY, to_wx(_("Apply")));

    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->Add(new wxStaticText(settings_page, wxID_ANY, to_wx(_("Stitch direction"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(direction, 1, wxEXPAND);
    grid->Add(new wxStaticText(settings_page, wxID_ANY, to_wx(_("Scale (%)"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(scale_spinner, 0);
    grid->Add(new wxStaticText(settings_page, wxID_ANY, to_wx(_("Max. line width"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(max_line_width, 0);
    grid->Add(color_sort_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(color_sort_checkbox, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);
    auto* settings_sizer = new wxBoxSizer(wxVERTICAL);
    settings_sizer->Add(font_chooser, 0, wxEXPAND | wxALL, 10);
    settings_sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    settings_sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    settings_page->SetSizer(settings_sizer);

    // Help.
    auto* help_page = new wxPanel(notebook);
    auto* help_sizer = new wxBoxSizer(wxVERTICAL);
    auto* help_text = new wxStaticText(
        help_page, wxID_ANY,
        to_wx(_("    This extension helps font creators to generate an output of every glyph from a selected font.")));
    help_text->Wrap(500);
    help_sizer->Add(help_text, 0, wxALL, 10);
    help_sizer->AddSpacer(20);
    help_sizer->Add(new wxStaticText(help_page, wxID_ANY, to_wx(_("More information on our website:"))), 0,
                    wxLEFT | wxRIGHT, 10);
    // The address itself goes through the translation, so a language can point to its own page.
    const wxString url = to_wx(_(FONT_SAMPLING_URL));
    help_sizer->Add(new wxHyperlinkCtrl(help_page, wxID_ANY, url, url), 0, wxALL, 10);
    help_page->SetSizer(help_sizer);

    notebook->AddPage(settings_page, to_wx(_("Settings")));
    notebook->AddPage(help_page, to_wx(_("Help")));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(sizer);

    font_chooser->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { on_font_changed(); });
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    // Opening: the stored numbers, the stored font, then the font change.
    scale_spinner->SetValue(global_int("font_sampling_scale_spinner", 100));
    max_line_width->SetValue(global_int("font_sampling_max_line_width", 180));
    const json last_font = global_or("last_font", "Korvanell Small Font");
    // A stored name that is not in the list selects nothing, and chosen_font() then falls back to
    // the first font.
    if (last_font.is_string()) font_chooser->SetStringSelection(to_wx(last_font.get<std::string>()));
    // Selecting an entry from code sends no wxEVT_COMBOBOX, so the handler has to be called
    // directly.
    on_font_changed();

    fit_to_panel(*this, panel);
}

// Goes by the displayed name, and of two fonts with the same name the first in the list wins.
// Without a match it returns the first font, so the result is null only when there are no fonts.
Font* FontSampleFrame::chosen_font() {
    const std::string name = from_wx(font_chooser->GetValue());
    for (Font& font : fonts) {
        if (font.marked_custom_font_name() == name) return &font;
    }
    return fonts.empty() ? nullptr : &fonts.front();
}

void FontSampleFrame::on_font_changed() {
    Font* font = chosen_font();
    if (!font) return;
    // Shows the fallback font's name, so that the chooser agrees with the font the other controls
    // are set for.
    if (font_chooser->GetValue().empty()) font_chooser->SetStringSelection(to_wx(font->marked_custom_font_name()));
    // Stored at the moment of choice, not on Apply, so the font is remembered after Cancel as
    // well. Opening the window stores it too, replacing a name that was not found.
    global_settings().set("last_font", font->marked_custom_font_name());

    // Moves the current scale to the nearest allowed value: 100 becomes 110 where the font allows
    // 110 to 200. The clamp needs low to be no greater than high.
    const auto [low, high] = scale_range(*font);
    scale_spinner->SetRange(low, high);
    scale_spinner->SetValue(std::clamp(scale_spinner->GetValue(), low, high));

    // Directions of the previous font are removed first. If reading the variants throws FontError
    // the list stays empty, and apply() then hands nothing back.
    direction->Clear();
    try {
        for (const std::string& code : font->has_variants()) direction->Append(to_wx(code));
    } catch (const FontError&) {}
    if (!direction->IsListEmpty()) direction->SetSelection(0);

    const bool sortable = font->sortable();
    // Disabling the box keeps its check mark, so the user's choice returns with the next sortable
    // font.
    color_sort_label->Enable(sortable);
    color_sort_checkbox->Enable(sortable);
}

void FontSampleFrame::apply() {
    // Without a font or a direction the request stays untouched, applied included, but the window
    // closes all the same.
    if (Font* font = chosen_font(); font && !direction->GetValue().empty()) {
        request_.applied = true;
        request_.font = font->marked_custom_font_name();
        request_.variant = from_wx(direction->GetValue());
        request_.scale = scale_spinner->GetValue();
        request_.max_line_width = max_line_width->GetValue();
        // A check mark left in a disabled box does not count, so a font that is not sortable gives
        // false.
        request_.color_sort = color_sort_checkbox->IsEnabled() && color_sort_checkbox->GetValue();
    }
    Destroy();
}

// Leaves the request as the caller passed it; the last font has already been stored by
// on_font_changed().
void FontSampleFrame::cancel() { Destroy(); }

}  // namespace korvanell::gui::lettering

namespace korvanell::gui {

bool open_lettering_font_sample_window(WindowRequest& request) {
    auto* typed = dynamic_cast<FontSampleRequest*>(&request);
    if (!typed) throw std::invalid_argument("the font sample window was given a request of another window");
    if (!start_window_toolkit()) return false;
    auto* frame = new lettering::FontSampleFrame(nullptr, *typed);
    // Names the frame as the application's main window, since it is created without a parent.
    wxTheApp->SetTopWindow(frame);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
