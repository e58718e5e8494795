/*
 * Collects the settings for a grid of test swatches and writes them into the caller's request.
 * open_generate_swatches_window() checks the request's type, starts the toolkit and shows the
 * frame until it is destroyed. Apply reads the controls through settings(), stores the result as
 * the request's answer and destroys the frame. Closing the window any other way leaves the answer
 * as the caller set it.
 */
#include "lib/gui/generate_swatches.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <stdexcept>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

// The arrows move by 1 although two decimals are shown: a box at 2.5 goes to 3.5, and 2.75 has to
// be typed.
wxSpinCtrlDouble* number_box(wxWindow* page, double low, double high, double value) {
    auto* box = new wxSpinCtrlDouble(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                     low, high, value, 1);
    box->SetDigits(2);
    return box;
}

}  // namespace

// The frame keeps a reference to the request, not a copy, so the request must outlive the window.
GenerateSwatchesFrame::GenerateSwatchesFrame(wxWindow* parent, GenerateSwatchesRequest& request)
    : wxFrame(parent, wxID_ANY, to_wx(_("Generate Swatches")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      request_(request) {
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* options = new wxPanel(notebook);
    wxArrayString names;
    // A choice without a name becomes an empty entry, which keeps positions in the list equal to
    // those in request.choices.
    for (const ParamOption& choice : request.choices) names.Add(to_wx(choice.name.value_or("")));
    // The first name is preset, and an empty list gives an empty box instead of reading names[0].
    // The box is not read-only, so a parameter outside the list can be typed too.
    param_ = new wxComboBox(options, wxID_ANY, names.empty() ? wxString() : names[0], wxDefaultPosition,
                            wxSize(250, -1), names);
    start_value_ = number_box(options, 0, 500, 2.5);
    // The lower limit is 0.01 rather than 0, so the value has to rise by something from one swatch
    // to the next.
    step_ = number_box(options, 0.01, 500, 0.5);
    columns_ =
        new wxSpinCtrl(options, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100, 1);
    rows_ =
        new wxSpinCtrl(options, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100, 1);
    spacing_ = number_box(options, 0, 100, 5);

    // Both dimensions are fixed at six rows of two cells, matching the six row() calls below;
    // another setting needs a larger row count.
    auto* grid = new wxFlexGridSizer(6, 2, 10, 10);
    grid->AddGrowableCol(1);
    const auto row = [&](const std::string& label, wxWindow* control) {
        grid->Add(new wxStaticText(options, wxID_ANY, to_wx(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    row(_("Param"), param_);
    row(_("Start Value"), start_value_);
    row(_("Increase by"), step_);
    row(_("Columns"), columns_);
    row(_("Rows"), rows_);
    row(_("Spacing"), spacing_);
    auto* options_column = new wxBoxSizer(wxVERTICAL);
    options_column->Add(grid, 0, wxALL | wxEXPAND, 10);
    options->SetSizer(options_column);

    auto* help = new wxPanel(notebook);
    auto* help_text =
        new wxStaticText(help, wxID_ANY,
                         to_wx(_("This extension generates test swatches from a selection.") + "\n" +
                               _("Test swatches help to find best stitch settings for your design.") + "\n" +
                               _("Sew them out with the same thread and fabric as the final designs.")));
    help_text->Wrap(500);
    auto* help_column = new wxBoxSizer(wxVERTICAL);
    help_column->Add(help_text, 0, wxALL, 10);
    help_column->AddSpacer(20);
    help_column->Add(new wxStaticText(help, wxID_ANY, to_wx(_("Get more information on our website"))), 0,
                     wxLEFT | wxRIGHT, 10);
    help_column->Add(new wxHyperlinkCtrl(help, wxID_ANY, SWATCHES_HELP_URL, SWATCHES_HELP_URL), 0,
                     wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    help->SetSizer(help_column);

    notebook->AddPage(options, to_wx(_("Options")));
    notebook->AddPage(help, to_wx(_("Help")));

    auto* apply_button = new wxButton(panel, wxID_ANY, to_wx(_("Apply")));
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(apply_button, 0);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxALL | wxEXPAND, 10);
    column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(column);
    fit_to_panel(*this, panel);
}

// Reads the controls as they stand and changes nothing. The parameter is the text in the box, not
// an index into the choices.
SwatchSettings GenerateSwatchesFrame::settings() const {
    SwatchSettings s;
    s.param = from_wx(param_->GetValue());
    s.start_value = start_value_->GetValue();
    s.step = step_->GetValue();
    s.columns = columns_->GetValue();
    s.rows = rows_->GetValue();
    s.spacing = spacing_->GetValue();
    return s;
}

// The answer is stored before Destroy(), which for a frame puts off the deletion until pending
// events are handled, so the button's handler can still finish.
void GenerateSwatchesFrame::apply() {
    request_.answer = settings();
    Destroy();
}

bool open_generate_swatches_window(WindowRequest& request) {
    // A request of another type is a caller's mistake and throws, while a toolkit that cannot
    // start is reported as false.
    auto* typed = dynamic_cast<GenerateSwatchesRequest*>(&request);
    if (!typed) throw std::invalid_argument("the test swatch window was given a request of another window");
    if (!start_window_toolkit()) return false;
    // Created with new and not deleted here, because wxWidgets deletes the frame itself after
    // Destroy().
    auto* frame = new GenerateSwatchesFrame(nullptr, *typed);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
