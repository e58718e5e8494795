/*
 * Edits a tartan's position, pattern switches and stripes. Stripes exist three times in the same
 * order: as data in columns, as row panels in rows_ and as items in stripe_sizers, with index 0
 * for warp and 1 for weft; each change has to keep them in step. Row panels report their edits
 * here, place_of() finds the matching data, and update_from_stripes() passes the result on to the
 * design. Position fields skip that path: they write their setting and refresh the preview.
 */
#include "lib/gui/tartan/customize_panel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

#include "lib/gui/tartan/design.h"
#include "lib/gui/tartan/stripe_panel.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

// Takes over red, green and blue; alpha is not passed on.
host::Color host_colour(const wxColour& colour) { return host::Color(colour.Red(), colour.Green(), colour.Blue()); }

}  // namespace

CustomizePanel::CustomizePanel(wxWindow* parent, TartanDesign& panel)
    : wxScrolledWindow(parent, wxID_ANY), panel_(panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    sizer->Add(headline(this, _("Position")), 0, wxALL, 10);
    auto* position = new wxFlexGridSizer(2, 4, 5, 5);
    position->AddGrowableCol(1);
    position->AddGrowableCol(3);
    rotate = number_field(this, -180, 180, 0, 0.1);
    scale = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS | wxSP_WRAP,
                           0, 1000, 100);
    offset_x = number_field(this, 0, 500, 0, 1);
    offset_y = number_field(this, 0, 500, 0, 1);
    const auto label = [this](const std::string& text) { return new wxStaticText(this, wxID_ANY, to_wx(text)); };
    // The grid fills row by row, four cells each: Rotate beside Offset X, then Scale beside Offset
    // Y.
    position->Add(label(_("Rotate")), 0, wxALIGN_CENTER_VERTICAL);
    position->Add(rotate, 1, wxEXPAND);
    position->Add(label(_("Offset X (mm)")), 0, wxALIGN_CENTER_VERTICAL);
    position->Add(offset_x, 1, wxEXPAND);
    position->Add(label(_("Scale (%)")), 0, wxALIGN_CENTER_VERTICAL);
    position->Add(scale, 1, wxEXPAND);
    position->Add(label(_("Offset Y (mm)")), 0, wxALIGN_CENTER_VERTICAL);
    position->Add(offset_y, 1, wxEXPAND);
    sizer->Add(position, 0, wxALL | wxEXPAND, 10);

    sizer->Add(new wxStaticLine(this), 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(headline(this, _("Pattern Settings")), 0, wxALL, 10);
    auto* switches = new wxBoxSizer(wxHORIZONTAL);
    symmetry_checkbox = new wxCheckBox(this, wxID_ANY, to_wx(_("Symmetrical / reflective sett")));
    symmetry_checkbox->SetToolTip(to_wx(_("Disabled: asymmetrical / repeating sett")));
    symmetry_checkbox->SetValue(true);
    warp_weft_checkbox = new wxCheckBox(this, wxID_ANY, to_wx(_("Equal threadcount for warp and weft")));
    warp_weft_checkbox->SetValue(true);
    switches->Add(symmetry_checkbox, 0, wxRIGHT, 10);
    switches->Add(warp_weft_checkbox, 0);
    sizer->Add(switches, 0, wxALL, 10);

    sizer->Add(new wxStaticLine(this), 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* stripes_header = new wxBoxSizer(wxHORIZONTAL);
    stripes_header->Add(headline(this, _("Stripes")), 0, wxALIGN_CENTER_VERTICAL);
    stripes_header->AddStretchSpacer();
    link_colors_checkbox = new wxCheckBox(this, wxID_ANY, to_wx(_("Link colors")));
    link_colors_checkbox->SetToolTip(to_wx(_("When enabled update all equal colors simultaneously.")));
    stripes_header->Add(link_colors_checkbox, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(stripes_header, 0, wxALL | wxEXPAND, 10);

    auto* columns_sizer = new wxBoxSizer(wxHORIZONTAL);
    for (int column = 0; column < 2; ++column) {
        auto* column_sizer = new wxBoxSizer(wxVERTICAL);
        wxStaticText* title = headline(this, column == 0 ? _("Warp") : _("Weft"));
        // Only the warp title is kept, because it is shown and hidden on its own. The weft title
        // needs no pointer: it disappears together with weft_column.
        if (column == 0) warp_headline = title;
        column_sizer->Add(title, 0, wxBOTTOM, 5);
        stripe_sizers[column] = new wxBoxSizer(wxVERTICAL);
        column_sizer->Add(stripe_sizers[column], 0, wxEXPAND);
        add_buttons[column] = new wxButton(this, wxID_ANY, to_wx(_("Add")));
        column_sizer->Add(add_buttons[column], 0, wxTOP | wxALIGN_RIGHT, 5);
        columns_sizer->Add(column_sizer, 1, wxEXPAND | (column == 0 ? wxRIGHT : 0), 10);
        if (column == 1) weft_column = column_sizer;
        // The column number is captured by value, since the loop variable is gone by the time the
        // button is pressed.
        add_buttons[column]->Bind(wxEVT_BUTTON, [this, column](wxCommandEvent&) { add_stripe(column); });
    }
    sizer->Add(columns_sizer, 0, wxALL | wxEXPAND, 10);

    SetSizer(sizer);
    SetScrollRate(10, 10);

    rotate->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        panel_.settings["rotate"] = rotate->GetValue();
        panel_.update_preview();
    });
    scale->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        panel_.settings["scale"] = scale->GetValue();
        // Scale is part of the test that marks stripe widths, so each row is checked again, which
        // rotation and offsets do not need.
        update_stripe_width_colors();
        panel_.update_preview();
    });
    offset_x->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        panel_.settings["offset_x"] = offset_x->GetValue();
        panel_.update_preview();
    });
    offset_y->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        panel_.settings["offset_y"] = offset_y->GetValue();
        panel_.update_preview();
    });
    symmetry_checkbox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_symmetry(); });
    // The setting is written here and not in update_warp_weft(), which only changes what is
    // visible.
    warp_weft_checkbox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        panel_.settings["equal_warp_weft"] = warp_weft_checkbox->GetValue();
        update_warp_weft();
        panel_.update_from_stripes();
    });
}

// Appends a stripe to the data, the row list and the sizer together. A column other than 0 counts
// as weft, and without a given stripe a default row is used. Callers adding several rows pass
// read_back as false and update the design once at the end.
void CustomizePanel::add_stripe(int column, const std::optional<tartan::StripeColumns::Row>& stripe, bool read_back) {
    column = column == 0 ? 0 : 1;
    columns.add(column, stripe.value_or(tartan::StripeColumns::Row{}));
    auto* row = new StripePanel(this, *this);
    row->show_row(columns.column(column).back());
    // The sett reads the width the field holds (two decimals), as the user sees it.
    columns.column(column).back().width = row->stripe_width->GetValue();
    rows_[column].push_back(row);
    stripe_sizers[column]->Add(row, 0, wxEXPAND);
    // A weft row added while the weft column is hidden stays hidden with it.
    if (column == 1 && warp_weft_checkbox->GetValue()) row->Hide();
    if (read_back) panel_.update_from_stripes();
    first_row_rule();
    set_stripe_width_color(*row);
    update_scrolling();
}

// Rebuilds both columns from a palette. Its rows are first read into a separate object, because
// add_stripe() appends to columns and must not grow the list being looped over. A palette with 3
// warp and 2 weft stripes makes five rows but a single update of the design.
void CustomizePanel::update_stripes(const tartan::Palette& palette) {
    for (std::vector<StripePanel*>& column : rows_) {
        // Destroying a child window deletes it immediately and takes it out of its sizer, so no
        // Detach() is needed. For that reason this must not run from inside an event handler of
        // one of the rows.
        for (StripePanel* row : column) row->Destroy();
        column.clear();
    }
    tartan::StripeColumns rebuilt;
    rebuilt.set_from(palette);
    columns = tartan::StripeColumns();
    for (int column = 0; column < 2; ++column) {
        for (const tartan::StripeColumns::Row& row : rebuilt.column(column)) add_stripe(column, row, false);
    }
    panel_.update_from_stripes();
}

// Both the setting and the palette receive the new symmetry before the design is updated from the
// stripes.
void CustomizePanel::update_symmetry() {
    const bool symmetry = symmetry_checkbox->GetValue();
    panel_.settings["symmetry"] = symmetry;
    panel_.palette.update_symmetry(symmetry);
    panel_.update_from_stripes();
    update_scrolling();
}

void CustomizePanel::update_warp_weft() {
    const bool equal = warp_weft_checkbox->GetValue();
    // With equal threadcounts only one list is visible and it serves both directions, so the title
    // "Warp" is hidden too.
    warp_headline->Show(!equal);
    // Showing the column shows its headline, rows and button; each row's colour label stays
    // hidden, since showing a row shows only the row.
    GetSizer()->Show(weft_column, !equal, true);
    update_scrolling();
}

void CustomizePanel::update_stripe_width_colors() {
    for (const std::vector<StripePanel*>& column : rows_) {
        for (StripePanel* row : column) set_stripe_width_color(*row);
    }
}

// Marked widths get a grey field with black text. The null colours in the other branch give the
// control back its default look, so a row loses its mark once its width or the scale no longer
// calls for it.
void CustomizePanel::set_stripe_width_color(StripePanel& row) {
    const double minimum = panel_.min_stripe_width();
    if (tartan::stripe_width_marked(row.stripe_width->GetValue(), scale->GetValue(), minimum)) {
        row.stripe_width->SetBackgroundColour(wxColour("#efefef"));
        row.stripe_width->SetForegroundColour(*wxBLACK);
    } else {
        row.stripe_width->SetBackgroundColour(wxNullColour);
        row.stripe_width->SetForegroundColour(wxNullColour);
    }
    row.stripe_width->Refresh();
}

// Finds a row by its address and returns column and index: the second weft row gives {1, 1}. A row
// not in either list gives column -1, which the callers treat as nothing to do.
std::pair<int, std::size_t> CustomizePanel::place_of(const StripePanel& row) const {
    for (int column = 0; column < 2; ++column) {
        const auto& list = rows_[column];
        const auto found = std::find(list.begin(), list.end(), &row);
        if (found != list.end()) return {column, static_cast<std::size_t>(found - list.begin())};
    }
    return {-1, 0};
}

// Puts the sizer in the order of rows_. All rows are detached before the first is added again;
// Detach() leaves the windows alive. The caller does the layout.
void CustomizePanel::restack(int column) {
    wxBoxSizer* sizer = stripe_sizers[column];
    for (StripePanel* row : rows_[column]) sizer->Detach(row);
    for (StripePanel* row : rows_[column]) sizer->Add(row, 0, wxEXPAND);
}

void CustomizePanel::move_stripe_up(StripePanel& row) {
    const auto [column, index] = place_of(row);
    // The first row has nothing above it, and index - 1 would wrap around for an unsigned 0.
    // Otherwise a row at index 2 trades places with the one at 1, in the data and in rows_ alike.
    if (column < 0 || index == 0) return;
    columns.move_up(column, index);
    std::swap(rows_[column][index - 1], rows_[column][index]);
    restack(column);
    first_row_rule();
    panel_.update_from_stripes();
    Layout();
}

void CustomizePanel::remove_stripe(StripePanel& row) {
    const auto [column, index] = place_of(row);
    if (column < 0) return;
    columns.remove(column, index);
    // The row leaves the lists before the design is updated, so it no longer counts as a stripe
    // even though its window still exists.
    rows_[column].erase(rows_[column].begin() + static_cast<std::ptrdiff_t>(index));
    stripe_sizers[column]->Detach(&row);
    row.Hide();
    // The report comes from the row's own button: the row goes once its handler has returned.
    wxTheApp->ScheduleForDestruction(&row);
    first_row_rule();
    panel_.update_from_stripes();
    update_scrolling();
}

void CustomizePanel::stripe_render_changed(StripePanel& row) {
    const auto [column, index] = place_of(row);
    if (column < 0) return;
    columns.column(column)[index].render = row.render();
    panel_.update_from_stripes();
}

void CustomizePanel::stripe_color_changed(StripePanel& row) {
    const auto [column, index] = place_of(row);
    if (column < 0) return;
    columns.change_color(column, index, host_colour(row.colorpicker->GetColour()), link_colors_checkbox->GetValue());
    // With linked colours one change can reach stripes in both columns, so every row is shown
    // again from the data, not just the one that was edited.
    for (int each = 0; each < 2; ++each) {
        for (std::size_t i = 0; i < rows_[each].size(); ++i) rows_[each][i]->show_row(columns.column(each)[i]);
    }
    panel_.update_from_stripes();
}

void CustomizePanel::stripe_width_changed(StripePanel& row) {
    const auto [column, index] = place_of(row);
    if (column < 0) return;
    columns.column(column)[index].width = row.stripe_width->GetValue();
    set_stripe_width_color(row);
    panel_.update_from_stripes();
}

// Offers the move-up button on every row but the first of each column. It runs after each add,
// move and removal, as any of them can change which row is first.
void CustomizePanel::first_row_rule() {
    for (const std::vector<StripePanel*>& column : rows_) {
        for (std::size_t i = 0; i < column.size(); ++i) column[i]->show_move_up(i != 0);
    }
}

// Places the rows and then adapts the scrollable area to the new content height. Moving a row
// swaps two existing ones, so move_stripe_up() makes do with Layout().
void CustomizePanel::update_scrolling() {
    Layout();
    FitInside();
}

}  // namespace korvanell::gui
