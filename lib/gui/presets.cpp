/*
 * Lets the user load, add, overwrite and delete named presets from a row of wxWidgets controls. A
 * button handler first takes the name from the box, then either fetches that preset from the file
 * and passes it to the owner, or asks the owner for its settings and stores them. Changes of the
 * file run through change_presets, which turns an exception into a message and otherwise refreshes
 * the list. Adding, overwriting and deleting let the button event travel on only after the change
 * has succeeded.
 */
#include "lib/gui/presets.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <exception>
#include <functional>
#include <vector>

#include "host/extension.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/preset_store.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "toolkit/text.h"

namespace korvanell::gui {

namespace {

std::string with_name(const std::string& text, const std::string& name) {
    return toolkit::replace_all(text, "%s", name);
}

}  // namespace

PresetsPanel::PresetsPanel(wxWindow* parent, PresetsOwner& owner, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
    : wxPanel(parent, id, pos, size, style), owner_(owner) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, to_wx(_("Presets")));
    wxWindow* in_box = box->GetStaticBox();

    // Not sorted by the toolkit: the list is kept in character-code order by the bar.
    preset_chooser =
        new wxComboBox(in_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN);
    preset_chooser->SetMinSize(wxSize(200, -1));
    box->Add(preset_chooser, 1, wxLEFT | wxBOTTOM, 10);

    const auto button = [&](const std::string& label, void (PresetsPanel::*handler)(wxCommandEvent&), int borders) {
        auto* b = new wxButton(in_box, wxID_ANY, to_wx(label));
        b->Bind(wxEVT_BUTTON, handler, this);
        box->Add(b, 0, wxALIGN_CENTER_VERTICAL | borders, 10);
        return b;
    };
    load_preset_button = button(_("Load"), &PresetsPanel::load_selected_preset, wxLEFT | wxBOTTOM);
    // Bound through a lambda because add_preset has a second parameter: a default argument is not
    // part of the function type, so its address does not fit the helper's handler parameter.
    add_preset_button = new wxButton(in_box, wxID_ANY, to_wx(_("Add")));
    add_preset_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { add_preset(event); });
    box->Add(add_preset_button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 10);
    overwrite_preset_button = button(_("Overwrite"), &PresetsPanel::overwrite_preset, wxLEFT | wxBOTTOM);
    delete_preset_button = button(_("Delete"), &PresetsPanel::delete_preset, wxLEFT | wxRIGHT | wxBOTTOM);
    SetSizerAndFit(box);

    // This already calls the owner's get_preset_suite_name, so the owner must be able to answer
    // while the bar is still being constructed. It also needs the box created above.
    update_preset_list();
}

const std::filesystem::path& PresetsPanel::preset_file() {
    // The owner is asked once; a suite name that changes later has no effect on this bar.
    if (!preset_file_) preset_file_ = PresetStore::file_for(owner_.get_preset_suite_name());
    return *preset_file_;
}

void PresetsPanel::update_preset_list() {
    // Read before the list is replaced, and trimmed as in get_preset_name, so that " satin " still
    // matches the listed "satin".
    const std::string kept(toolkit::trim(from_wx(preset_chooser->GetValue())));
    const std::vector<std::string> names = PresetStore(preset_file()).listed_names();
    wxArrayString items;
    for (const std::string& name : names) items.Add(to_wx(name));
    // Replacing the list empties the box's text.
    preset_chooser->Set(items);
    preset_chooser->SetValue(wxEmptyString);
    // Text that is not a listed name, such as one just deleted, half typed or hidden, stays
    // cleared.
    if (std::find(names.begin(), names.end(), kept) != names.end()) preset_chooser->SetValue(to_wx(kept));
}

bool PresetsPanel::is_hidden(std::string_view name) { return PresetStore::is_hidden(name); }

std::optional<std::string> PresetsPanel::get_preset_name() {
    std::string name(toolkit::trim(from_wx(preset_chooser->GetValue())));
    if (name.empty()) {
        info_dialog(this, _("Please enter or select a preset name first."), _("Preset"));
        return std::nullopt;
    }
    return name;
}

std::optional<PresetsPanel::json> PresetsPanel::check_and_load_preset(const std::string& name) {
    std::optional<json> preset = PresetStore(preset_file()).find(name);
    if (!preset) info_dialog(this, with_name(_("Preset \"%s\" not found."), name), _("Preset"));
    return preset;
}

// store_preset and delete_preset share this path. The callback reads and rewrites the file; an
// exception from it becomes a message and false before the list is touched.
bool PresetsPanel::change_presets(const std::function<void(const PresetStore&)>& change) {
    try {
        change(PresetStore(preset_file()));
    } catch (const std::exception& e) {
        // No confirmation follows; the file keeps what it held. The reason reaches the user
        // with the command's other messages.
        host::errormsg(e.what());
        return false;
    }
    update_preset_list();
    return true;
}

bool PresetsPanel::store_preset(const std::string& name, const json& preset) {
    return change_presets([&](const PresetStore& store) { store.store(name, preset); });
}

void PresetsPanel::load_preset(const std::string& name) {
    // A missing or empty preset has been reported by then and does not reach the owner.
    if (std::optional<json> preset = check_and_load_preset(name)) owner_.apply_preset_data(*preset);
}

void PresetsPanel::add_preset(wxCommandEvent& event, bool overwrite) {
    const std::optional<std::string> name = get_preset_name();
    if (!name) return;
    // This asks contains, not check_and_load_preset: a name stored with an empty preset is taken
    // too, and a free name is the normal case here, which calls for no message.
    if (!overwrite && PresetStore(preset_file()).contains(*name)) {
        info_dialog(this,
                    with_name(_("Preset \"%s\" already exists.  Please use another name or press \"Overwrite\""),
                              *name),
                    _("Preset"));
        return;
    }
    if (!store_preset(*name, owner_.get_preset_data())) return;
    info_dialog(this, with_name(overwrite ? _("Preset \"%s\" updated.") : _("Preset \"%s\" added."), *name));
    event.Skip();
}

void PresetsPanel::overwrite_preset(wxCommandEvent& event) { add_preset(event, true); }

void PresetsPanel::load_selected_preset(wxCommandEvent& event) {
    const std::optional<std::string> name = get_preset_name();
    if (!name) return;
    load_preset(*name);
    event.Skip();
}

void PresetsPanel::delete_preset(wxCommandEvent& event) {
    const std::optional<std::string> name = get_preset_name();
    if (!name) return;
    // Called for its check and its message; the preset itself is dropped. Without it, removing an
    // unknown name would change nothing and still be confirmed as deleted.
    if (!check_and_load_preset(*name)) return;
    if (!change_presets([&](const PresetStore& store) { store.remove(*name); })) return;
    preset_chooser->SetValue(wxEmptyString);
    info_dialog(this, with_name(_("Preset \"%s\" deleted."), *name));
    event.Skip();
}

}  // namespace korvanell::gui
