#pragma once

// The page "Customize": the position of the pattern, the two sett switches and the editable
// stripe rows of warp and weft.

#include <array>
#include <optional>
#include <vector>

#include <wx/scrolwin.h>

#include "lib/gui/tartan/stripe_panel.h"
#include "lib/tartan/designer.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticText;

namespace korvanell::gui {

class TartanDesign;

class CustomizePanel : public wxScrolledWindow, public StripeRowHandler {
public:
    CustomizePanel(wxWindow* parent, TartanDesign& panel);

    // A row at the end of a column (0 warp, 1 weft), showing `stripe` or the default row;
    // `read_back` has the sett model read the rows.
    void add_stripe(int column, const std::optional<tartan::StripeColumns::Row>& stripe = std::nullopt,
                    bool read_back = true);
    // Both columns rebuilt from the sett model's stripes, then read back once.
    void update_stripes(const tartan::Palette& palette);
    // The symmetry switch, showing or hiding the weft column, and the width marking of every row.
    void update_symmetry();
    void update_warp_weft();
    void update_stripe_width_colors();
    void set_stripe_width_color(StripePanel& row);

    // What the rows report.
    void move_stripe_up(StripePanel& row) override;
    void remove_stripe(StripePanel& row) override;
    void stripe_render_changed(StripePanel& row) override;
    void stripe_color_changed(StripePanel& row) override;
    void stripe_width_changed(StripePanel& row) override;

    // The rows of a column in order, and the model they mirror.
    const std::vector<StripePanel*>& rows(int column) const { return rows_[column == 0 ? 0 : 1]; }
    tartan::StripeColumns columns;

    wxSpinCtrlDouble* rotate = nullptr;
    wxSpinCtrl* scale = nullptr;
    wxSpinCtrlDouble* offset_x = nullptr;
    wxSpinCtrlDouble* offset_y = nullptr;
    wxCheckBox* symmetry_checkbox = nullptr;
    wxCheckBox* warp_weft_checkbox = nullptr;
    wxCheckBox* link_colors_checkbox = nullptr;
    wxStaticText* warp_headline = nullptr;
    wxBoxSizer* weft_column = nullptr;
    std::array<wxBoxSizer*, 2> stripe_sizers{};
    std::array<wxButton*, 2> add_buttons{};

private:
    // Where a row stands: its column and index.
    std::pair<int, std::size_t> place_of(const StripePanel& row) const;
    // The first row of each column hides its move-up button.
    void first_row_rule();
    // The column's rows put back into its sizer in their order.
    void restack(int column);
    void update_scrolling();

    TartanDesign& panel_;
    std::array<std::vector<StripePanel*>, 2> rows_;
};

}  // namespace korvanell::gui
