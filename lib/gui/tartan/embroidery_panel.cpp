/*
 * Builds the embroidery page and carries each edit to one of two places: the element fields go
 * straight onto the outlines, while the SVG fields, the stitch type, the output and the minimum
 * stripe width go into the shared settings record. The handlers then ask the panel for a new
 * preview. In the other direction, set_output(), set_stitch_type(), show_element_fields() and
 * show_record() fill the controls from outside. Of these, only set_output() reaches beyond the
 * controls: it also switches the outlines, so it has to run before the element fields are read
 * from them.
 */
#include "lib/gui/tartan/embroidery_panel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <cmath>

#include "lib/gui/tartan/design.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

namespace {

// The label is kept untranslated, because the arrays are constexpr and the language is known only
// at run time; choice_box() translates it. The id is what the record stores.
struct Choice {
    std::string_view id;
    const char* label;
};
// The order matters: output() tests for index 1, and the constructor hides the SVG section because
// index 0 is the embroidery output.
constexpr std::array OUTPUTS = {Choice{tartan::OUTPUT_EMBROIDERY, "Embroidery Element"},
                                Choice{tartan::OUTPUT_SVG, "SVG Elements"}};
constexpr std::array STITCH_TYPES = {Choice{"tatami_fill", "Tatami Fill"}, Choice{"legacy_fill", "Legacy Fill"}};

// Entries are appended in array order, so a selection index is also an index into `choices`.
// Selecting the first one here sends no event.
template <std::size_t N>
wxChoice* choice_box(wxWindow* parent, const std::array<Choice, N>& choices) {
    auto* box = new wxChoice(parent, wxID_ANY);
    for (const Choice& choice : choices) box->Append(to_wx(_(choice.label)));
    box->SetSelection(0);
    return box;
}

// Callers test for -1 before selecting, because a wxChoice given -1 drops its selection.
template <std::size_t N>
int index_of(const std::array<Choice, N>& choices, std::string_view id) {
    for (std::size_t i = 0; i < N; ++i)
        if (choices[i].id == id) return static_cast<int>(i);
    return -1;
}

// With wxSP_WRAP the arrows go round at the ends: in a field from 1 to 50, a step up from 50 gives
// 1.
wxSpinCtrl* integer_field(wxWindow* parent, int min, int max, int initial) {
    return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS | wxSP_WRAP, min, max, initial);
}

// Two columns, of which only the second, holding the controls, takes up extra width.
wxFlexGridSizer* section() {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    return grid;
}

// A row of label and control; the tooltip, when given, goes on both.
void add_row(wxFlexGridSizer* grid, wxWindow* parent, const std::string& label, wxWindow* control,
             const std::string& tooltip = {}) {
    auto* text = new wxStaticText(parent, wxID_ANY, to_wx(label));
    if (!tooltip.empty()) {
        text->SetToolTip(to_wx(tooltip));
        control->SetToolTip(to_wx(tooltip));
    }
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
}

}  // namespace

EmbroideryPanel::EmbroideryPanel(wxWindow* parent, TartanDesign& panel) : wxPanel(parent, wxID_ANY), panel_(panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    output_method = choice_box(this, OUTPUTS);
    sizer->Add(output_method, 0, wxALL | wxEXPAND, 10);

    element_section = section();
    param_tartan_angle = number_field(this, -90, 90, -45, 1);
    param_rows_per_thread = integer_field(this, 1, 50, 2);
    param_row_spacing_mm = number_field(this, 0.01, 500, 0.25, 0.01);
    param_herringbone_width_mm = number_field(this, 0, 500, 0, 1);
    param_fill_underlay = new wxCheckBox(this, wxID_ANY, wxEmptyString);
    param_bean_stitch_repeats = new wxTextCtrl(this, wxID_ANY);
    add_row(element_section, this, _("Angle of lines of stitches"), param_tartan_angle);
    // Set on the control alone, so this row's label has no tooltip, unlike the rows that hand
    // theirs to add_row().
    param_tartan_angle->SetToolTip(to_wx(_("Relative to the tartan stripe direction.")));
    add_row(element_section, this, _("Rows per tartan thread"), param_rows_per_thread,
            _("Consecutive rows of the same color"));
    add_row(element_section, this, _("Row spacing (mm)"), param_row_spacing_mm);
    add_row(element_section, this, _("Herringbone width (mm)"), param_herringbone_width_mm);
    add_row(element_section, this, _("Underlay"), param_fill_underlay);
    add_row(element_section, this, _("Bean stitch repeats"), param_bean_stitch_repeats);
    sizer->Add(element_section, 0, wxALL | wxEXPAND, 10);

    svg_section = section();
    stitch_type = choice_box(this, STITCH_TYPES);
    svg_row_spacing = number_field(this, 0.01, 500, 1, 0.01);
    svg_angle_warp = number_field(this, -90, 90, 0, 1);
    svg_angle_weft = number_field(this, -90, 90, 90, 1);
    svg_bean_stitch_repeats = integer_field(this, 0, 10, 0);
    add_row(svg_section, this, _("Stitch type"), stitch_type);
    add_row(svg_section, this, _("Row spacing"), svg_row_spacing);
    add_row(svg_section, this, _("Stitch angle (warp)"), svg_angle_warp);
    add_row(svg_section, this, _("Stitch angle (weft)"), svg_angle_weft);
    add_row(svg_section, this, _("Bean stitch repeats"), svg_bean_stitch_repeats);
    sizer->Add(svg_section, 0, wxALL | wxEXPAND, 10);

    auto* common = section();
    min_stripe_width = number_field(this, 0, 100, 1, 0.1);
    add_row(common, this, _("Minimum stripe width for fills"), min_stripe_width,
            _("Stripes smaller than this will be stitched as a running stitch"));
    sizer->Add(common, 0, wxALL | wxEXPAND, 10);

    sizer->Add(new wxStaticLine(this), 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, to_wx(_("Embroidery settings can be refined in the params dialog."))),
               0, wxALL, 10);
    sizer->Add(new wxStaticLine(this), 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    SetSizer(sizer);
    // Matches the first entry, which choice_box() selected. update_output_method() is not used for
    // this, as it would also write to the outlines and the record before the stored settings have
    // been shown.
    sizer->Show(svg_section, false, true);

    output_method->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_output_method(); });

    // The element handlers turn their value into attribute text with param_text(), whereas the SVG
    // handlers further down pass numbers on as numbers, because the record keeps JSON types.
    param_tartan_angle->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        on_param_change("korvanell:tartan_angle", tartan::param_text(param_tartan_angle->GetValue()));
    });
    param_rows_per_thread->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        on_param_change("korvanell:rows_per_thread", tartan::param_text(param_rows_per_thread->GetValue()));
    });
    param_row_spacing_mm->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        on_param_change("korvanell:row_spacing_mm", tartan::param_text(param_row_spacing_mm->GetValue()));
    });
    param_herringbone_width_mm->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) {
        on_param_change("korvanell:herringbone_width_mm", tartan::param_text(param_herringbone_width_mm->GetValue()));
    });
    param_fill_underlay->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        on_param_change("korvanell:fill_underlay", tartan::param_text(param_fill_underlay->GetValue()));
    });
    // wxEVT_TEXT comes with each change of the text, so a half-typed entry is written as it stands
    // and a preview is requested for it.
    param_bean_stitch_repeats->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        on_param_change("korvanell:bean_stitch_repeats", from_wx(param_bean_stitch_repeats->GetValue()));
    });

    stitch_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // GetSelection() gives -1 when nothing is selected; cast to size_t, that would index far
        // outside the array.
        const int selected = stitch_type->GetSelection();
        if (selected >= 0) on_change("stitch_type", std::string(STITCH_TYPES[static_cast<std::size_t>(selected)].id));
    });
    svg_row_spacing->Bind(wxEVT_SPINCTRLDOUBLE,
                          [this](wxSpinDoubleEvent&) { on_change("row_spacing", svg_row_spacing->GetValue()); });
    svg_angle_warp->Bind(wxEVT_SPINCTRLDOUBLE,
                         [this](wxSpinDoubleEvent&) { on_change("angle_warp", svg_angle_warp->GetValue()); });
    svg_angle_weft->Bind(wxEVT_SPINCTRLDOUBLE,
                         [this](wxSpinDoubleEvent&) { on_change("angle_weft", svg_angle_weft->GetValue()); });
    svg_bean_stitch_repeats->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
        on_change("bean_stitch_repeats", svg_bean_stitch_repeats->GetValue());
    });
    min_stripe_width->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) { on_change_min_stripe_width(); });
}

// Any selection other than 1, including -1 for none, counts as the embroidery output, so the
// result is always one of the two ids.
std::string EmbroideryPanel::output() const {
    const int selected = output_method->GetSelection();
    return std::string(OUTPUTS[selected == 1 ? 1 : 0].id);
}

// SetSelection() sends no wxEVT_CHOICE, so the switch is run by hand, even if the entry was
// already selected.
void EmbroideryPanel::set_output(std::string_view id) {
    const int index = index_of(OUTPUTS, id);
    if (index < 0) return;
    output_method->SetSelection(index);
    update_output_method();
}

void EmbroideryPanel::set_stitch_type(std::string_view id) {
    const int index = index_of(STITCH_TYPES, id);
    if (index >= 0) stitch_type->SetSelection(index);
}

// Selecting entry 1 makes `svg` true: the SVG section is shown, the element section hidden, and
// the same id goes to the outlines and the record. Both must be changed before update_preview(),
// which takes its snapshot from them. Layout() is needed because the sections differ in size.
void EmbroideryPanel::update_output_method() {
    const std::string id = output();
    const bool svg = id == tartan::OUTPUT_SVG;
    GetSizer()->Show(svg_section, svg, true);
    GetSizer()->Show(element_section, !svg, true);
    tartan::apply_output_method(panel_.nodes, id);
    panel_.settings["output"] = id;
    Layout();
    panel_.update_preview();
}

void EmbroideryPanel::show_element_fields(const tartan::ElementFields& fields) {
    param_tartan_angle->SetValue(fields.tartan_angle);
    param_rows_per_thread->SetValue(fields.rows_per_thread);
    param_row_spacing_mm->SetValue(fields.row_spacing_mm);
    param_herringbone_width_mm->SetValue(fields.herringbone_width_mm);
    param_fill_underlay->SetValue(fields.fill_underlay);
    // Unlike SetValue() on the other controls, SetValue() on a text field sends wxEVT_TEXT, which
    // would write the first outline's text onto the outlines; ChangeValue() stays silent.
    param_bean_stitch_repeats->ChangeValue(to_wx(fields.bean_stitch_repeats));
}

// The argument is not read; the values come from the panel's own record. The fallbacks equal the
// constructor's initial values, so an empty record shows the page as it was built.
void EmbroideryPanel::show_record(const tartan::Settings&) {
    svg_row_spacing->SetValue(panel_.setting_number("row_spacing", 1.0));
    svg_angle_warp->SetValue(panel_.setting_number("angle_warp", 0.0));
    svg_angle_weft->SetValue(panel_.setting_number("angle_weft", 90.0));
    // The field holds integers while the record may hold a fraction: 2.6 is shown as 3.
    svg_bean_stitch_repeats->SetValue(static_cast<int>(std::lround(panel_.setting_number("bean_stitch_repeats", 0))));
    min_stripe_width->SetValue(panel_.setting_number("min_stripe_width", 1.0));
}

// Leaves the record untouched; the change reaches the preview because the snapshot is taken from
// the outlines as well.
void EmbroideryPanel::on_param_change(std::string_view attribute, const std::string& text) {
    tartan::write_element_param(panel_.nodes, attribute, text);
    panel_.update_preview();
}

// `value` is itself a JSON value, so text, doubles and integers all pass through here with their
// type kept, which the typed getters of TartanDesign check on reading. A key not yet in the record
// is added.
void EmbroideryPanel::on_change(const char* key, const tartan::Settings& value) {
    panel_.settings[key] = value;
    panel_.update_preview();
}

// Has its own handler because the stripe rows must be marked anew as well.
// TartanMainPanel::min_stripe_width() reads this same control, which already holds the new value
// at this point.
void EmbroideryPanel::on_change_min_stripe_width() {
    panel_.settings["min_stripe_width"] = min_stripe_width->GetValue();
    panel_.update_stripe_width_colors();
    panel_.update_preview();
}

}  // namespace korvanell::gui
