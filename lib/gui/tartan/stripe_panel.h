#pragma once

// One stripe row of the Customize page: move up, render state, colour, width, remove. The row
// reports every use to its page, which keeps the rows' model (tartan::StripeColumns).

#include <wx/panel.h>

#include "lib/tartan/designer.h"

class wxButton;
class wxCheckBox;
class wxColourPickerCtrl;
class wxSpinCtrlDouble;
class wxStaticText;

namespace korvanell::gui {

class StripePanel;

// What a row reports to the page that holds it.
class StripeRowHandler {
public:
    virtual ~StripeRowHandler() = default;
    virtual void move_stripe_up(StripePanel& row) = 0;
    virtual void remove_stripe(StripePanel& row) = 0;
    virtual void stripe_render_changed(StripePanel& row) = 0;
    virtual void stripe_color_changed(StripePanel& row) = 0;
    virtual void stripe_width_changed(StripePanel& row) = 0;
};

class StripePanel : public wxPanel {
public:
    StripePanel(wxWindow* parent, StripeRowHandler& page);

    // The controls show the row, without reporting a change.
    void show_row(const tartan::StripeColumns::Row& row);
    // The render state as the sett model reads it: unchecked 0, checked 1, third state 2.
    int render() const;
    void show_move_up(bool shown);

    wxButton* move_up_button = nullptr;
    wxCheckBox* visibility = nullptr;
    wxStaticText* color_label = nullptr;
    wxColourPickerCtrl* colorpicker = nullptr;
    wxSpinCtrlDouble* stripe_width = nullptr;
    wxButton* remove_button = nullptr;

private:
    StripeRowHandler& page_;
};

}  // namespace korvanell::gui
