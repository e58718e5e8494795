/*
 * Asks whether an unversioned document should be updated and turns the answer into a flag.
 * RequestUpdate shows the frame and waits; declining runs the hook given to the frame, which sets
 * `cancelled`, while accepting merely destroys the window. install_update_question registers a
 * callback that builds a new RequestUpdate each time and returns its flag.
 */
#include "lib/gui/request_update.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <utility>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/update.h"

namespace korvanell::gui {

namespace {}  // namespace

RequestUpdateFrame::RequestUpdateFrame(wxWindow* parent, const wxString& title, std::function<void()> on_cancel)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      on_cancel_(std::move(on_cancel)) {
    auto* panel = new wxPanel(this);
    auto* text = new wxStaticText(panel, wxID_ANY,
                                  to_wx(_("Unversioned Korvanell SVG file detected.") + "\n\n" +
                                        _("* If you opened an old design file, please update.") + "\n" +
                                        _("* If you copy pasted objects into an empty file, please cancel.")));
    text->Wrap(500);

    auto* cancel_button = new wxButton(panel, wxID_CANCEL);
    auto* update_button = new wxButton(panel, wxID_OK, to_wx(_("Update")));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    // Accepting needs no hook: `cancelled` keeps its initial false.
    update_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(update_button, 0);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(text, 1, wxALL | wxEXPAND, 10);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(column);

    fit_to_panel(*this, panel);
}

void RequestUpdateFrame::cancel() {
    // The hook runs once: a close request can still arrive while the window goes away.
    if (auto hook = std::exchange(on_cancel_, nullptr)) hook();
    Destroy();
}

RequestUpdate::RequestUpdate() {
    if (!start_window_toolkit()) return;
    // The hook holds `this`, so the object must live as long as the frame; the constructor
    // therefore waits below until the frame is destroyed.
    auto* frame = new RequestUpdateFrame(nullptr, "Korvanell", [this] { cancel_update(); });
    show_until_destroyed(*frame);
}

void install_update_question() {
    // The temporary's constructor returns once the question is answered, so the flag read here is
    // final; true means declined.
    set_update_question([] { return RequestUpdate().cancelled; });
}

}  // namespace korvanell::gui
