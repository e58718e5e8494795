/*
 * Builds one row of stripe controls and passes each use of them to the page, with the row itself
 * as the argument. The row keeps no stripe data of its own: show_row fills the controls from a row
 * of the page's model, and render turns the checkbox back into the model's state number. The two
 * mappings mirror each other, so a change to one needs the same change in the other, or a state
 * would be read back differently from how it was shown.
 */
#include "lib/gui/tartan/stripe_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

// The casts do not clamp, so each channel has to lie in 0 to 255 already.
wxColour wx_colour(const host::Color& color) {
    return wxColour(static_cast<unsigned char>(color.red), static_cast<unsigned char>(color.green),
                    static_cast<unsigned char>(color.blue));
}

}  // namespace

StripePanel::StripePanel(wxWindow* parent, StripeRowHandler& page) : wxPanel(parent, wxID_ANY), page_(page) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);

    move_up_button = new wxButton(this, wxID_ANY, to_wx("↑"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    move_up_button->SetToolTip(to_wx(_("Click to move color up.")));
    // The button's place stays while it is hidden, so that the rows' controls line up.
    sizer->Add(move_up_button, 0, wxRIGHT | wxTOP | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);

    // Without the flag for the user, clicks would switch between checked and unchecked alone, and
    // the spacer for strokes could be set from code but not by hand.
    visibility = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
    visibility->Set3StateValue(wxCHK_CHECKED);
    visibility->SetToolTip(to_wx(
        _("Checked: stitch this stripe | Minus: spacer for strokes only | Disabled: spacer for fill and stroke")));
    sizer->Add(visibility, 0, wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, 5);

    // Hidden from the start and added without reserved space, so it takes no room in the row;
    // show_row still keeps its text current.
    color_label = new wxStaticText(this, wxID_ANY, "black");
    color_label->Hide();
    sizer->Add(color_label, 0, wxRIGHT | wxTOP, 5);

    colorpicker = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK);
    colorpicker->SetToolTip(to_wx(_("Select stripe color")));
    sizer->Add(colorpicker, 0, wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, 5);

    // Widths run from 0 to 500 mm in steps of 1, starting at 5; because of the wrap style,
    // stepping up from 500 goes on at 0.
    stripe_width = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS | wxSP_WRAP, 0.0, 500, 5, 1);
    stripe_width->SetDigits(2);
    stripe_width->SetToolTip(to_wx(_("Set stripe width (mm)")));
    sizer->Add(stripe_width, 0, wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, 5);

    remove_button = new wxButton(this, wxID_ANY, "X", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    remove_button->SetToolTip(to_wx(_("Remove stripe")));
    sizer->Add(remove_button, 0, wxRIGHT | wxTOP, 5);

    SetSizer(sizer);

    // Each handler may destroy this row (remove), so none touches the row after reporting.
    move_up_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { page_.move_stripe_up(*this); });
    remove_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { page_.remove_stripe(*this); });
    visibility->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { page_.stripe_render_changed(*this); });
    colorpicker->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { page_.stripe_color_changed(*this); });
    stripe_width->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) { page_.stripe_width_changed(*this); });
}

// The setters used here do not send the events bound in the constructor, so the page can fill a
// row without being called back.
void StripePanel::show_row(const tartan::StripeColumns::Row& row) {
    switch (row.render) {
        case tartan::STRIPE_HIDDEN: visibility->Set3StateValue(wxCHK_UNCHECKED); break;
        case tartan::STRIPE_LAST_FILL: visibility->Set3StateValue(wxCHK_UNDETERMINED); break;
        default: visibility->Set3StateValue(wxCHK_CHECKED);
    }
    // The text comes from the row's label colour and the picker from its own colour, so the two
    // may differ; red 255, green 0, blue 0 reads "#FF0000".
    color_label->SetLabel(wx_colour(row.label).GetAsString(wxC2S_HTML_SYNTAX));
    colorpicker->SetColour(wx_colour(row.color));
    stripe_width->SetValue(row.width);
}

int StripePanel::render() const {
    switch (visibility->Get3StateValue()) {
        case wxCHK_UNCHECKED: return tartan::STRIPE_HIDDEN;
        case wxCHK_UNDETERMINED: return tartan::STRIPE_LAST_FILL;
        default: return tartan::STRIPE_SEWN;
    }
}

// No new layout is needed after this, since the sizer keeps the button's place in both states.
void StripePanel::show_move_up(bool shown) { move_up_button->Show(shown); }

}  // namespace korvanell::gui
