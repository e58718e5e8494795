/*
 * Builds a small settings dialog over a JSON mapping that belongs to the caller and writes the
 * answer back into it. The opening function checks the request, starts the toolkit and shows the
 * frame until it is destroyed. The constructor fills the controls from the mapping; after that the
 * mapping is untouched until the Apply button copies the control values into it. Cancel and the
 * close box only destroy the frame, so the caller reads the outcome from the mapping once the
 * opening function has returned.
 */
#include "lib/gui/selection_to_pattern.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "toolkit/parse.h"

namespace korvanell::gui {

namespace {

// The first text of a list in the caller's mapping, if there is one.
std::optional<std::string> first_text(const nlohmann::ordered_json& settings, const char* key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    const nlohmann::ordered_json* value = &*found;
    // A list stands for its first entry, and a number is returned as its JSON text: [3, 7] gives
    // "3". A missing key, an empty list and other kinds such as null or true give no text, so the
    // caller's default applies.
    if (value->is_array()) {
        if (value->empty()) return std::nullopt;
        value = &value->front();
    }
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

}  // namespace

// Keeps a reference to the mapping, so the mapping has to outlive the frame. Child windows are
// owned by their wx parents and sizers by the windows they are set on, which is why nothing here
// is deleted by hand.
SelectionToPatternFrame::SelectionToPatternFrame(wxWindow* parent, nlohmann::ordered_json& settings)
    : wxFrame(parent, wxID_ANY, "Korvanell", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      settings_(settings) {
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* page = new wxPanel(notebook);
    auto* grid = new wxFlexGridSizer(3, 2, 15, 20);
    grid->AddGrowableCol(1);
    // The interval stays free text: it is neither parsed nor checked here, and a missing one shows
    // as 1.
    interval_ = new wxTextCtrl(page, wxID_ANY, to_wx(first_text(settings, "interval").value_or("1")));
    // The offset box holds whole numbers from 0 to 100; a stored text that reads otherwise
    // starts it at 0.
    int offset = 0;
    if (auto text = first_text(settings, "start_offset")) {
        // The range is tested before the cast, which then only drops a fraction: "12.7" starts the
        // box at 12, while "150" leaves it at 0 and is not clamped to 100.
        if (auto number = toolkit::parse_number(*text); number && *number >= 0 && *number <= 100)
            offset = static_cast<int>(*number);
    }
    start_offset_ = new wxSpinCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                                   100, offset);
    remove_ = new wxCheckBox(page, wxID_ANY, wxEmptyString);
    grid->Add(new wxStaticText(page, wxID_ANY, to_wx(_("Interval"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(interval_, 1, wxEXPAND);
    grid->Add(new wxStaticText(page, wxID_ANY, to_wx(_("Start offset"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(start_offset_, 1, wxEXPAND);
    grid->Add(new wxStaticText(page, wxID_ANY, to_wx(_("Remove pattern marker"))), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(remove_, 1, wxEXPAND);
    auto* page_column = new wxBoxSizer(wxVERTICAL);
    page_column->Add(grid, 0, wxALL | wxEXPAND, 10);
    page->SetSizer(page_column);

    auto* help = new wxPanel(notebook);
    const std::string help_text = _("Patterns add or remove nodes from embroidery elements.") + "\n" +
                                  _("Targeted embroidery elements have to be in the same group with this pattern.") +
                                  "\n\n" + _("- Stroke patterns add nodes") + "\n" +
                                  _("  A predefined interval allows stroke patterns to skip intersection points") +
                                  "\n" + _("- Fill patterns remove nodes");
    auto* help_column = new wxBoxSizer(wxVERTICAL);
    help_column->Add(new wxStaticText(help, wxID_ANY, to_wx(help_text), wxDefaultPosition, wxSize(600, 230)), 0, wxALL,
                     10);
    help_column->AddSpacer(5);
    help_column->Add(new wxStaticText(help, wxID_ANY, to_wx(_("More information on our website:"))), 0,
                     wxLEFT | wxRIGHT, 10);
    help_column->Add(new wxHyperlinkCtrl(help, wxID_ANY, PATTERN_HELP_URL, PATTERN_HELP_URL), 0, wxALL, 10);
    help->SetSizer(help_column);

    notebook->AddPage(page, to_wx(_("Settings")));
    notebook->AddPage(help, to_wx(_("Help")));

    auto* cancel_button = new wxButton(panel, wxID_ANY, to_wx(_("Cancel")));
    auto* apply_button = new wxButton(panel, wxID_ANY, to_wx(_("Apply")));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    // Closing by the window frame takes the same path as the Cancel button.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxALL | wxEXPAND, 10);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(column);
    fit_to_panel(*this, panel);
}

void SelectionToPatternFrame::apply() {
    settings_["apply"] = true;
    // Plain values replace whatever was stored under these keys, also a list: the interval as
    // text, the offset as an integer, the removal as a boolean.
    settings_["interval"] = from_wx(interval_->GetValue());
    settings_["start_offset"] = start_offset_->GetValue();
    settings_["remove"] = remove_->GetValue();
    Destroy();
}

void SelectionToPatternFrame::cancel() { Destroy(); }

bool open_selection_to_pattern_window(WindowRequest& request) {
    auto* typed = dynamic_cast<SelectionToPatternRequest*>(&request);
    if (!typed || !typed->settings)
        throw std::invalid_argument("the pattern marker window was given a request of another window");
    if (!start_window_toolkit()) return false;
    // The frame is not deleted here; apply() and cancel() end it through Destroy(), which wx
    // completes once pending events are handled.
    auto* frame = new SelectionToPatternFrame(nullptr, *typed->settings);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
