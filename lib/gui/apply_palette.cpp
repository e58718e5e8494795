/*
 * Lets the user pick one palette name and hands it back through a callback. The entry function
 * starts the toolkit, builds the frame with a callback that writes into the request, and waits
 * until the frame is destroyed. Apply reports the name and closes the window; closing it in
 * another way reports nothing, so the request's palette then stays as the caller set it.
 */
#include "lib/gui/apply_palette.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <stdexcept>
#include <utility>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {}  // namespace

ApplyPaletteFrame::ApplyPaletteFrame(wxWindow* parent, const wxString& title, const ApplyPaletteRequest& request,
                                     std::function<void(const std::string&)> on_apply)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      on_apply_(std::move(on_apply)) {
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* palettes_page = new wxPanel(notebook);
    wxArrayString names;
    for (const std::string& name : request.palette_names) names.Add(to_wx(name));
    palettes_ = new wxChoice(palettes_page, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    // Preselects the palette used last. A name no longer in the list leaves the choice without a
    // selection, and Apply then reports nothing unless the user picks one; if a name occurs twice,
    // the later entry is selected.
    for (std::size_t i = 0; i < request.palette_names.size(); ++i) {
        if (request.palette_names[i] == request.last_applied_palette) palettes_->SetSelection(static_cast<int>(i));
    }
    auto* apply_button = new wxButton(palettes_page, wxID_ANY, to_wx(_("Apply")));
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    auto* palettes_column = new wxBoxSizer(wxVERTICAL);
    palettes_column->Add(new wxStaticText(palettes_page, wxID_ANY, to_wx(_("Select color palette"))), 0, wxALL, 10);
    palettes_column->Add(palettes_, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    palettes_column->AddStretchSpacer();
    palettes_column->Add(apply_button, 0, wxALL | wxALIGN_RIGHT, 10);
    palettes_page->SetSizer(palettes_column);

    auto* help_page = new wxPanel(notebook);
    auto* help_text = new wxStaticText(
        help_page, wxID_ANY,
        to_wx(_("This extension applies nearest colors from chosen color palette to the elements in this document.")));
    // Wraps the translated text at 500 pixels; unwrapped, it would be one long line that widens
    // the whole window.
    help_text->Wrap(500);
    auto* help_column = new wxBoxSizer(wxVERTICAL);
    help_column->Add(help_text, 0, wxALL, 10);
    help_column->AddSpacer(20);
    help_column->Add(new wxStaticText(help_page, wxID_ANY, to_wx(_("More information on our website:"))), 0,
                     wxLEFT | wxRIGHT, 10);
    help_column->Add(new wxHyperlinkCtrl(help_page, wxID_ANY, APPLY_PALETTE_HELP_URL, APPLY_PALETTE_HELP_URL), 0, wxALL,
                     10);
    help_page->SetSizer(help_column);

    notebook->AddPage(palettes_page, to_wx(_("Palettes")));
    notebook->AddPage(help_page, to_wx(_("Help")));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxALL | wxEXPAND, 10);
    panel->SetSizer(column);
    fit_to_panel(*this, panel);
}

// The window closes with or without a selection. The callback runs before Destroy and is skipped
// when nothing is selected or no callback was given.
void ApplyPaletteFrame::apply() {
    const int selected = palettes_->GetSelection();
    if (selected != wxNOT_FOUND && on_apply_) on_apply_(from_wx(palettes_->GetString(selected)));
    Destroy();
}

bool open_apply_palette_window(WindowRequest& request) {
    auto* typed = dynamic_cast<ApplyPaletteRequest*>(&request);
    if (!typed) throw std::invalid_argument("the palette window was given a request of another window");
    if (!start_window_toolkit()) return false;
    // The callback keeps a plain pointer to the request. That holds because show_until_destroyed
    // returns after the frame, and with it the callback, is gone, while the request belongs to the
    // caller.
    auto* frame = new ApplyPaletteFrame(nullptr, "Korvanell", *typed,
                                        [typed](const std::string& name) { typed->palette = name; });
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
