/*
 * Ties the designer's pages together around one settings record, one sett model and the outlines,
 * and feeds the preview from them. update_preview() puts an immutable snapshot of record and
 * outlines into a mutex-guarded slot and then wakes the renderer, whose hook draws from that
 * snapshot. The palette text and the stripe rows are two views of one sett: update_from_code()
 * goes from text to rows, update_from_stripes() from rows to text. load_settings() has to come
 * before apply_settings(), which in turn needs all pages to exist.
 */
#include "lib/gui/tartan/main_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cmath>

#include "lib/classification/nodes.h"
#include "lib/elements/utils/tartan_preview.h"
#include "lib/exceptions.h"
#include "lib/gui/tartan/code_panel.h"
#include "lib/gui/tartan/customize_panel.h"
#include "lib/gui/tartan/embroidery_panel.h"
#include "lib/gui/tartan/help_panel.h"
#include "lib/gui/warnings.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/tartan/designer.h"

namespace korvanell::gui {

namespace {}  // namespace

TartanMainPanel::TartanMainPanel(wxWindow* parent, SimulatorPanel* simulator_, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator_), TartanDesign(keywords.nodes), slot_(std::make_shared<SnapshotSlot>()) {
    // Without a document no preview document is made, and the hook then returns no plan. `nodes`
    // is this panel's own member, filled by the base class constructor, so its address and
    // contents last as long as the panel.
    if (keywords.document)
        preview_document = std::make_shared<tartan::PreviewDocument>(*keywords.document, nodes, &nodes_to_elements);

    // The hook owns what it reads (the slot, the preview's document, the two lengths); it
    // reaches this panel only through calls the dispatcher runs while the panel exists.
    start_renderer([slot = slot_, document = preview_document, dispatch = gui_dispatcher(), self = this,
                    collapse_len_mm = keywords.collapse_len_mm,
                    min_stitch_len_mm = keywords.min_stitch_len_mm]() -> std::shared_ptr<const StitchPlan> {
        // Each render first clears the warning of the one before; a problem that persists is
        // reported again below.
        dispatch([self] { self->hide_warning(); });
        std::shared_ptr<const tartan::PreviewSnapshot> snapshot;
        {
            // The lock covers only the copy of the pointer, so drawing never holds up
            // update_preview(). The copy keeps this snapshot alive even if a newer one replaces it
            // meanwhile.
            std::lock_guard lock(slot->mutex);
            snapshot = slot->snapshot;
        }
        if (!snapshot || !document) return nullptr;
        std::vector<StitchGroup> groups = document->render(*snapshot, [&](const std::string& text) {
            // The text is captured by value, since the call may run after the reference has ended.
            dispatch([self, text] { self->show_warning(text); });
        });
        if (groups.empty()) return nullptr;
        // Only an absent minimum stitch length becomes 0.1; a given 0 stays 0.
        return std::make_shared<const StitchPlan>(
            stitch_groups_to_stitch_plan(std::move(groups), collapse_len_mm, min_stitch_len_mm.value_or(0.1)));
    });

    warning_panel = new WarningPanel(this);
    warning_panel->Hide();

    notebook = new wxNotebook(this, wxID_ANY);
    // The pages receive this panel while later ones do not exist yet, which is why
    // min_stripe_width() and update_stripe_width_colors() test their page pointer first.
    customize_panel = new CustomizePanel(notebook, *this);
    code_panel = new CodePanel(notebook, *this);
    embroidery_panel = new EmbroideryPanel(notebook, *this);
    help_panel = new tartan_designer::HelpPanel(notebook);
    notebook->AddPage(customize_panel, to_wx(_("Customize")));
    notebook->AddPage(code_panel, to_wx(_("Palette Code")));
    notebook->AddPage(embroidery_panel, to_wx(_("Embroidery Settings")));
    notebook->AddPage(help_panel, to_wx(_("Help")));

    presets_panel = new PresetsPanel(this, *this);

    cancel_button = new wxButton(this, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(this, wxID_ANY, to_wx(_("Apply")));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(warning_panel, 0, wxALL | wxEXPAND, 10);
    sizer->Add(notebook, 1, wxALL | wxEXPAND, 10);
    sizer->Add(presets_panel, 0, wxALL | wxEXPAND, 10);
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);

    // Comes after the pages and the renderer, because apply_settings() writes into the pages'
    // controls and ends by asking for the first preview.
    load_settings();
    apply_settings();

    // The Customize page scrolls, so its own minimum says nothing of its contents: it is made
    // as wide as the columns it opens with, so that the sash leaves them in view.
    customize_panel->SetMinSize(wxSize(customize_panel->GetSizer()->CalcMin().x + 20, -1));

    SetSizer(sizer);
    Layout();
    SetMinSize(sizer->CalcMin());
}

// With several outlines the first one supplies the record for all; with none, a default node is
// passed.
void TartanMainPanel::load_settings() {
    settings = tartan::load_settings(nodes.empty() ? host::Node() : nodes.front());
}

// While `filling_` is set, update_preview() returns at once, so the many requests made by the
// steps below come down to a single one at the end.
void TartanMainPanel::apply_settings() {
    filling_ = true;
    customize_panel->rotate->SetValue(setting_number("rotate", 0));
    customize_panel->scale->SetValue(static_cast<int>(std::lround(setting_number("scale", 100))));
    customize_panel->offset_x->SetValue(setting_number("offset_x", 0));
    customize_panel->offset_y->SetValue(setting_number("offset_y", 0));

    code_panel->set_code(setting_text("palette", ""));

    // Must precede read_element_fields(), since it switches the outlines to the chosen output and
    // the fields are then read from the first of them.
    embroidery_panel->set_output(setting_text("output", std::string(tartan::OUTPUT_EMBROIDERY)));
    embroidery_panel->set_stitch_type(setting_text("stitch_type", "legacy_fill"));
    embroidery_panel->show_record(settings);
    embroidery_panel->show_element_fields(tartan::read_element_fields(nodes.empty() ? host::Node() : nodes.front()));

    // Reads the text that set_code() placed on the code page above, so the two cannot be swapped.
    update_from_code();

    const bool symmetry = setting_bool("symmetry", true);
    customize_panel->symmetry_checkbox->SetValue(symmetry);
    palette.update_symmetry(symmetry);
    customize_panel->warp_weft_checkbox->SetValue(setting_bool("equal_warp_weft", true));
    customize_panel->update_warp_weft();
    customize_panel->update_stripe_width_colors();
    // Cleared before the last call, or the filled pages would get no preview.
    filling_ = false;
    update_preview();
}

// The switches are set before the rows are rebuilt, because update_from_stripes() takes both from
// the checkboxes. The code page is given the model's own form of the text, which may differ from
// what was typed.
void TartanMainPanel::update_from_code() {
    palette.update_from_code(from_wx(code_panel->palette_code->GetValue()));
    customize_panel->symmetry_checkbox->SetValue(palette.symmetry);
    customize_panel->warp_weft_checkbox->SetValue(palette.equal_warp_weft);
    settings["symmetry"] = palette.symmetry;
    settings["equal_warp_weft"] = palette.equal_warp_weft;
    code_panel->set_code(palette.palette_code);
    customize_panel->update_stripes(palette);
    customize_panel->update_symmetry();
    customize_panel->update_warp_weft();
    customize_panel->Layout();
    update_preview();
}

// The warp and weft switch is passed twice: once to choose the columns to read and once for the
// model to keep.
void TartanMainPanel::update_from_stripes() {
    palette.update_from_stripe_sizer(customize_panel->columns.sizers(customize_panel->warp_weft_checkbox->GetValue()),
                                     customize_panel->symmetry_checkbox->GetValue(),
                                     customize_panel->warp_weft_checkbox->GetValue());
    update_code_text();
    update_preview();
}

// Page and record are set together, so that the text shown is also the text that gets saved.
void TartanMainPanel::update_code_text() {
    code_panel->set_code(palette.palette_code);
    settings["palette"] = palette.palette_code;
}

double TartanMainPanel::min_stripe_width() const {
    return embroidery_panel ? embroidery_panel->min_stripe_width->GetValue() : 1.0;
}

void TartanMainPanel::update_stripe_width_colors() {
    if (customize_panel) customize_panel->update_stripe_width_colors();
}

// The snapshot is stored before update() is called, so the render it starts finds the new state.
// It is built outside the lock, and the slot's pointer is replaced rather than its contents
// changed, which leaves a render in progress undisturbed.
void TartanMainPanel::update_preview() {
    if (filling_ || !preview_renderer) return;
    auto snapshot = std::make_shared<const tartan::PreviewSnapshot>(tartan::take_snapshot(settings, nodes));
    {
        std::lock_guard lock(slot_->mutex);
        slot_->snapshot = std::move(snapshot);
    }
    preview_renderer->update();
}

PresetsOwner::json TartanMainPanel::get_preset_data() { return settings; }

// Replaces the whole record instead of merging into it, then refills the pages in the same way as
// on opening.
void TartanMainPanel::apply_preset_data(const json& preset) {
    settings = tartan::settings_from_preset(preset);
    apply_settings();
}

// Drawing comes before saving: if update_tartan() throws, save_settings() and finish() are not
// reached.
void TartanMainPanel::apply() {
    try {
        tartan::update_tartan(nodes, settings);
    } catch (const KorvanellException& failure) {
        // The record cannot be drawn: say why and leave the dialog open for a fix.
        show_warning(failure.what());
        return;
    }
    tartan::save_settings(nodes, settings);
    finish(true);
}

void TartanMainPanel::cancel() { finish(false); }

// Layout() makes room for the warning, which takes no space while hidden.
void TartanMainPanel::show_warning(const std::string& text) {
    warning_panel->set_warning_text(text);
    warning_panel->Show();
    Layout();
}

// Called at the start of each render, so the early return spares a new layout when no warning is
// showing.
void TartanMainPanel::hide_warning() {
    if (!warning_panel->IsShown()) return;
    warning_panel->clear();
    warning_panel->Hide();
    Layout();
}

}  // namespace korvanell::gui
