/*
 * Provides a scrolled page where the user sets colours and their widths, and reports changes
 * through a callback. The ColorPanel rows forward clicks and edits to the page, which keeps them
 * in color_rows_ and, in the same order, in colors_sizer_; code that moves or removes a row must
 * change both. Accepted edits go to _update, which refreshes the total and calls the preview hook.
 * With equidistant colours, _update_colors first spreads one width over the rows. The result is
 * fetched with band_inputs, which reads the controls afresh.
 */
#include "lib/gui/satin_multicolor/colorize_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>

#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"

namespace korvanell::gui {

namespace {

// The current time in seconds since 1970, with its fraction.
std::string time_seed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The fraction stays in, so pages opened within the same second still start with different
    // seeds.
    return toolkit::shortest_text(std::chrono::duration<double>(now).count());
}

// An Enter commits the typed text as the field's value; false when the field refuses it (no
// number, or outside the field's range).
bool commit_typed_value(wxSpinCtrlDouble* field) {
    // Blanks may stand before the number, nothing after it.
    const std::string text = from_wx(field->GetTextValue());
    const auto number = toolkit::scan_number(text, {.blanks = true, .words = true});
    // A scan that stops early leaves text over: "12x" gives 12 with a length of 2 out of 3 and is
    // refused.
    if (!number || number->length != text.size()) return false;
    const double value = number->value;
    if (value < field->GetMin() || value > field->GetMax()) return false;
    field->SetValue(value);
    return true;
}

}  // namespace

// ---- ColorPanel ----

ColorPanel::ColorPanel(ColorizePanel* page, const wxColour& color) : wxPanel(page, wxID_ANY) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const int flags = wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL;

    up_button = new wxButton(this, wxID_ANY, to_wx("\u2191"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    up_button->SetToolTip(to_wx(_("Click to move color up.")));
    // The first row hides its arrow and the last row its margin field; the reserved space keeps
    // the columns of the rows aligned.
    sizer->Add(up_button, 0, flags | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);

    color_picker = new wxColourPickerCtrl(this, wxID_ANY, color);
    color_picker->SetToolTip(to_wx(_("Select color")));
    sizer->Add(color_picker, 0, flags, 5);

    color_width = number_field(this, 0, 100, 0, 1, wxTE_PROCESS_ENTER);
    color_width->SetToolTip(to_wx(_("Monochrome width. Can be changed individually when equidistance is disabled.")));
    sizer->Add(color_width, 1, flags, 5);

    color_margin_right = number_field(this, 0, 100, 0, 1, wxTE_PROCESS_ENTER);
    color_margin_right->SetToolTip(
        to_wx(_("Margin right (bicolor section). Can be changed individually when equidistance is disabled.")));
    sizer->Add(color_margin_right, 1, flags | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 5);

    remove_button = new wxButton(this, wxID_ANY, "X", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    remove_button->SetToolTip(to_wx(_("Remove color")));
    sizer->Add(remove_button, 0, flags, 5);
    SetSizer(sizer);

    up_button->Bind(wxEVT_BUTTON, [this, page](wxCommandEvent&) { page->move_up(this); });
    // Removing destroys this row; the page does it once the click has been handled.
    remove_button->Bind(wxEVT_BUTTON, [this, page](wxCommandEvent&) {
        page->CallAfter([page, row = this] { page->remove_color(row); });
    });
    color_picker->Bind(wxEVT_COLOURPICKER_CHANGED, [page](wxColourPickerEvent&) { page->_update_colors(); });
    page->on_number_change(color_width, [page, this](bool enter) { page->_update(color_width, enter); });
    page->on_number_change(color_margin_right, [page, this](bool enter) { page->_update(color_margin_right, enter); });
}

std::string ColorPanel::color_value() const {
    // The HTML syntax gives an opaque colour as "#RRGGBB", for example "#FF0000" for pure red.
    return color_picker->GetColour().GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}

// ---- ColorizePanel ----

ColorizePanel::ColorizePanel(wxWindow* parent, std::function<void()> update_preview)
    : wxScrolledWindow(parent, wxID_ANY), update_preview_(std::move(update_preview)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    sizer->Add(headline(this, _("General Settings")), 0, wxLEFT | wxBOTTOM, 10);

    auto* grid = new wxFlexGridSizer(2, 10, 20);
    grid->AddGrowableCol(1);
    // Adds a label and its control, which together fill one line of the two-column grid. extra_top
    // pushes both down alike, as with the 30 above the keep-original line.
    const auto row = [&](wxWindow* label, wxWindow* control, int label_flags = 0, int extra_top = 0) {
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | label_flags | (extra_top ? wxTOP : 0), extra_top);
        grid->Add(control, 1, wxEXPAND | (extra_top ? wxTOP : 0), extra_top);
    };
    const auto label = [this](const std::string& text) { return new wxStaticText(this, wxID_ANY, to_wx(text)); };

    equidistance = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    equidistance->SetValue(true);
    equidistance->SetToolTip(to_wx(_("Whether colors should be equidistant or have varying widths.")));
    row(label(_("Equidistant colors")), equidistance);

    monochrome_label = label(_("Monochrome color width"));
    monochrome_width = number_field(this, 0, 100, 100, 1, wxTE_PROCESS_ENTER);
    monochrome_width->SetToolTip(to_wx(_("Adapt color width here when equidistance is enabled.")));
    // A grid cell takes one item, so the indent and the label share a sizer of their own; that is
    // why this line does not go through `row`.
    auto* indented = new wxBoxSizer(wxHORIZONTAL);
    indented->AddSpacer(30);
    indented->Add(monochrome_label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(indented, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(monochrome_width, 1, wxEXPAND);

    overflow_left = number_field(this, 0, 100, 0, 0.1, wxTE_PROCESS_ENTER);
    row(label(_("Overflow left")), overflow_left);
    overflow_right = number_field(this, 0, 100, 0, 0.1, wxTE_PROCESS_ENTER);
    row(label(_("Overflow right")), overflow_right);
    pull_compensation = number_field(this, 0, 100, 0, 0.1, wxTE_PROCESS_ENTER);
    row(label(_("Pull compensation (mm)")), pull_compensation);

    seed = new wxTextCtrl(this, wxID_ANY, to_wx(time_seed()));
    row(label(_("Random seed")), seed);

    // This box gets no handler here and is left out of band_inputs, as opposed to the underlay box
    // below.
    keep_original = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    keep_original->SetValue(true);
    row(label(_("Keep original satin")), keep_original, 0, 30);

    adjust_underlay_per_color = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    adjust_underlay_per_color->SetToolTip(
        to_wx(_("When disabled existing underlay is applied only to the first color.")));
    row(label(_("Adjust underlay per color")), adjust_underlay_per_color);

    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(headline(this, _("Colors")), 0, wxALIGN_CENTER_VERTICAL);
    header->AddStretchSpacer();
    total_width = new wxStaticText(this, wxID_ANY, wxEmptyString);
    total_width->SetToolTip(to_wx(_("Overflow excluded")));
    header->Add(total_width, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    colors_sizer_ = new wxBoxSizer(wxVERTICAL);
    sizer->Add(colors_sizer_, 0, wxEXPAND);

    add_button = new wxButton(this, wxID_ANY, to_wx(_("Add")));
    sizer->Add(add_button, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizer(sizer);
    SetScrollRate(0, 10);
    // A scrolling page asks for no height of its own; this keeps the general settings and a
    // colour row in view when the frame is not maximised, on a laptop screen too.
    SetMinSize(wxSize(-1, 400));
    update_total_label();

    // The handlers are bound after the controls have their starting values, so building the page
    // does not call the preview hook.
    equidistance->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { switch_equidistance(); });
    on_number_change(monochrome_width, [this](bool enter) { on_monochrome_width(enter); });
    for (wxSpinCtrlDouble* field : {overflow_left, overflow_right, pull_compensation}) {
        on_number_change(field, [this, field](bool enter) { _update(field, enter); });
    }
    seed->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { _update(); });
    adjust_underlay_per_color->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { _update(); });
    add_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_color(); });
}

// One callback serves both events and is copied into each handler. Its flag tells that Enter was
// pressed, when the typed text may not be the field's value yet.
void ColorizePanel::on_number_change(wxSpinCtrlDouble* field, std::function<void(bool enter)> changed) {
    field->Bind(wxEVT_SPINCTRLDOUBLE, [changed](wxSpinDoubleEvent&) { changed(false); });
    field->Bind(wxEVT_TEXT_ENTER, [changed](wxCommandEvent&) { changed(true); });
}

void ColorizePanel::add_color(const std::string& color, std::optional<double> width,
                              std::optional<double> margin_right) {
    auto* row = new ColorPanel(this, wxColour(to_wx(color)));
    // Zero counts as not given and leaves the field at its starting value.
    if (width && *width != 0) row->color_width->SetValue(*width);
    if (margin_right && *margin_right != 0) row->color_margin_right->SetValue(*margin_right);
    colors_sizer_->Add(row, 0, wxEXPAND | wxALL, 10);
    color_rows_.push_back(row);
    const bool individual = !equidistance->GetValue();
    row->color_width->Enable(individual);
    row->color_margin_right->Enable(individual);
    // The new row must be in color_rows_ by now, since the layout depends on the number of rows.
    // With equidistant colours this replaces the width and margin passed in.
    _update_colors();
    apply_row_visibility();
    _update();
    relayout();
}

void ColorizePanel::move_up(ColorPanel* row) {
    const auto at = std::find(color_rows_.begin(), color_rows_.end(), row);
    if (at == color_rows_.end() || at == color_rows_.begin()) return;
    // Taken before the swap, as the sizer needs the old position. Moving C in A, B, C: index is 2,
    // the vector becomes A, C, B, detaching leaves A, B in the sizer, and inserting at 1 gives A,
    // C, B there too.
    const auto index = static_cast<std::size_t>(at - color_rows_.begin());
    std::iter_swap(at, at - 1);
    colors_sizer_->Detach(row);
    colors_sizer_->Insert(index - 1, row, 0, wxEXPAND | wxALL, 10);
    // Widths and margins travel with their rows; only which row shows which control changes.
    apply_row_visibility();
    relayout();
    _update();
}

void ColorizePanel::remove_color(ColorPanel* row) {
    const auto at = std::find(color_rows_.begin(), color_rows_.end(), row);
    if (at == color_rows_.end()) return;
    // The row leaves color_rows_ before it is destroyed, because the calls below walk that list
    // and read its controls. A second removal queued for the same row finds nothing above and
    // returns.
    color_rows_.erase(at);
    colors_sizer_->Detach(row);
    row->Destroy();
    relayout();
    _update_colors();
    apply_row_visibility();
    _update();
}

void ColorizePanel::switch_equidistance() {
    const bool equal = equidistance->GetValue();
    monochrome_label->Enable(equal);
    monochrome_width->Enable(equal);
    for (ColorPanel* row : color_rows_) {
        row->color_width->Enable(!equal);
        row->color_margin_right->Enable(!equal);
    }
    // Going equidistant overwrites the individual widths; switching back does not restore them but
    // starts from the even ones. Both branches reach _update, the first through _update_colors.
    if (equal) {
        _update_colors();
    } else {
        _update();
    }
}

void ColorizePanel::on_monochrome_width(bool enter) {
    if (!equidistance->GetValue()) return;
    // On Enter the typed width must become the field's value first, since _update_colors reads it
    // from the field. A refused text leaves the rows as they are.
    if (enter && !commit_typed_value(monochrome_width)) return;
    _update();
    _update_colors();
}

void ColorizePanel::_update_colors() {
    if (equidistance->GetValue()) {
        const EquidistantLayout layout = equidistant_layout(color_rows_.size(), monochrome_width->GetValue());
        for (ColorPanel* row : color_rows_) {
            row->color_width->SetValue(layout.width);
            row->color_margin_right->SetValue(layout.margin_right);
        }
        // The upper limit comes from the layout just computed, so it is renewed when rows are
        // added or removed.
        monochrome_width->SetRange(0, layout.max_width);
    }
    Refresh();
    _update();
}

void ColorizePanel::_update(wxSpinCtrlDouble* field, bool enter) {
    // A refused Enter stops here, before the total and the preview are touched. Calls without a
    // field, as from the seed box, go straight on.
    if (enter && field && !commit_typed_value(field)) return;
    update_total_label();
    if (update_preview_) update_preview_();
}

double ColorizePanel::get_total_width() const {
    std::vector<std::pair<double, double>> rows;
    for (const ColorPanel* row : color_rows_) {
        rows.emplace_back(row->color_width->GetValue(), row->color_margin_right->GetValue());
    }
    // Qualified because the bare name would find this member function, which takes no arguments.
    return gui::get_total_width(rows);
}

void ColorizePanel::apply_row_visibility() {
    // With three rows, counted from 0, rows 1 and 2 show the arrow and rows 0 and 1 the margin
    // field; a single row shows neither.
    for (std::size_t i = 0; i < color_rows_.size(); ++i) {
        color_rows_[i]->up_button->Show(i > 0);
        color_rows_[i]->color_margin_right->Show(i + 1 < color_rows_.size());
    }
}

void ColorizePanel::update_total_label() {
    const auto [text, too_wide] = total_width_label(get_total_width());
    total_width->SetLabel(to_wx(text));
    // The normal colour is set again explicitly, or the label would stay red after the total has
    // come down.
    total_width->SetForegroundColour(too_wide ? *wxRED : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    total_width->Refresh();
    if (GetSizer()) GetSizer()->Layout();
}

void ColorizePanel::relayout() {
    Layout();
    // Renews the scrollable area from the sizer's size; without it, rows added below the visible
    // part could not be scrolled to.
    FitInside();
}

BandInputs ColorizePanel::band_inputs() const {
    BandInputs inputs;
    inputs.overflow_left = overflow_left->GetValue();
    inputs.overflow_right = overflow_right->GetValue();
    inputs.pull_compensation = pull_compensation->GetValue();
    inputs.seed = from_wx(seed->GetValue());
    inputs.adjust_underlay_per_color = adjust_underlay_per_color->GetValue();
    // The list is in display order, so the colours come out from top to bottom. The last row's
    // margin is passed on too, although its field is hidden.
    for (const ColorPanel* row : color_rows_) {
        inputs.colors.push_back(
            {row->color_value(), row->color_width->GetValue(), row->color_margin_right->GetValue()});
    }
    return inputs;
}

}  // namespace korvanell::gui
