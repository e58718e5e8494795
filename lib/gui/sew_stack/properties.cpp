/*
 * Supplies property-grid properties whose shown text, editor or starting value differ from the
 * stock wxWidgets ones. The numeric properties turn a value into text and pass it through one
 * shared decorating step, which adds prefix and unit for display but not for editing; both use the
 * spin editor, registered the first time it is asked for. The seed property pairs a text box with
 * a button, and a press on that button draws a number from OpenSSL's random source and hands it to
 * the grid as the new value.
 */
#include "lib/gui/sew_stack/properties.h"

#include <wx/button.h>
#include <wx/propgrid/advprops.h>

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>

#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/utils/paths.h"

namespace korvanell::gui {

CheckBoxProperty::CheckBoxProperty(const wxString& label, const wxString& name) : wxBoolProperty(label, name) {
    SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
}

wxString KorvanellNumericProperty::decorate(const wxString& value_text, int arg_flags) const {
    // The editor reads its text back as a number, so a request for the editable or full value gets
    // the bare text.
    if (arg_flags & (wxPG_EDITABLE_VALUE | wxPG_FULL_VALUE)) return value_text;
    // An unspecified value has empty text and stays blank rather than showing a lone unit.
    if (value_text.empty()) return value_text;
    wxString out;
    if (!prefix_.empty()) out << to_wx(prefix_) << " ";
    out << value_text;
    if (!unit_.empty()) out << " " << to_wx(unit_);
    return out;
}

namespace {

// Spin controls are one of the grid's additional editors.
const wxPGEditor* spin_editor() {
    static const bool registered = [] {
        wxPropertyGrid::RegisterAdditionalEditors();
        return true;
    }();
    (void)registered;
    // wxPGEditor_SpinCtrl is only set by that registration, so it must be read after it.
    return wxPGEditor_SpinCtrl;
}

// Only an unspecified property is filled; a 0 the user entered counts as a value and stays. False
// means that nothing changed.
bool take_initial(wxPGProperty& property) {
    if (!property.IsValueUnspecified()) return false;
    wxVariant initial = property.GetAttribute("InitialValue");
    if (initial.IsNull()) return false;
    property.SetValue(initial);
    return true;
}

}  // namespace

KorvanellFloatProperty::KorvanellFloatProperty(const wxString& label, const wxString& name)
    : wxFloatProperty(label, name) {
    SetAttribute(wxPG_ATTR_SPINCTRL_STEP, 0.1);
}

wxString KorvanellFloatProperty::ValueToString(wxVariant& value, int arg_flags) const {
    if (value.IsNull()) return wxEmptyString;
    double number = 0;
    // The variant may hold a whole number, for example when an initial value was given as a long;
    // 3 then shows as "3.00" like a double would. FromCDouble writes a decimal point in every
    // locale.
    if (value.GetType() == "double")
        number = value.GetDouble();
    else if (value.GetType() == "long")
        number = static_cast<double>(value.GetLong());
    else
        return wxFloatProperty::ValueToString(value, arg_flags);
    return decorate(wxString::FromCDouble(number, 2), arg_flags);
}

const wxPGEditor* KorvanellFloatProperty::DoGetEditorClass() const { return spin_editor(); }

bool KorvanellFloatProperty::take_initial_value() { return take_initial(*this); }

KorvanellIntProperty::KorvanellIntProperty(const wxString& label, const wxString& name) : wxIntProperty(label, name) {}

wxString KorvanellIntProperty::ValueToString(wxVariant& value, int arg_flags) const {
    if (value.IsNull()) return wxEmptyString;
    return decorate(wxIntProperty::ValueToString(value, arg_flags), arg_flags);
}

const wxPGEditor* KorvanellIntProperty::DoGetEditorClass() const { return spin_editor(); }

bool KorvanellIntProperty::take_initial_value() { return take_initial(*this); }

wxPGWindowList RandomSeedEditor::CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                                const wxSize& size) const {
    wxPGWindowList controls = wxPGTextCtrlAndButtonEditor::CreateControls(grid, property, pos, size);
    if (auto* button = dynamic_cast<wxButton*>(controls.GetSecondary())) {
        const char* icon = is_dark_theme() ? "randomize_20x20_dark.png" : "randomize_20x20.png";
        try {
            // The icon has its own dark form, so it is not inverted.
            const wxBitmap bitmap = load_icon_file(get_resource_dir("icons") / icon, nullptr, 20, 20, false);
            button->SetBitmap(bitmap);
            button->SetLabel(wxEmptyString);
        } catch (const std::runtime_error&) {
            // Without its icon the button keeps the toolkit's label and still works.
        }
        button->SetToolTip(to_wx(_("Re-roll")));
    }
    return controls;
}

const wxPGEditor* random_seed_editor() {
    // The static makes the registration happen once; the grid's registry takes over the new editor
    // object.
    static const wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new RandomSeedEditor(), "RandomSeedEditor");
    return editor;
}

RandomSeedProperty::RandomSeedProperty(const wxString& label, const wxString& name) : wxIntProperty(label, name) {}

bool RandomSeedProperty::OnEvent(wxPropertyGrid*, wxWindow*, wxEvent& event) {
    if (event.GetEventType() != wxEVT_BUTTON) return false;
    // During an event the new value is handed over through SetValueInEvent, and returning true
    // tells the grid to take it up.
    SetValueInEvent(wxVariant(new_seed()));
    return true;
}

long RandomSeedProperty::new_seed() {
    // Rejection keeps every seed equally likely.
    constexpr std::uint32_t limit = UINT32_MAX - UINT32_MAX % static_cast<std::uint32_t>(SEED_LIMIT);
    for (;;) {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("the secure random source failed");
        // The limit is 4,200,000,000, which is 42 full runs of 100,000,000. A draw of
        // 4,199,999,999 gives seed 99,999,999; a draw of 4,200,000,000 or more is thrown away and
        // repeated, since it would favour the seeds below 94,967,296.
        if (value < limit) return static_cast<long>(value % static_cast<std::uint32_t>(SEED_LIMIT));
    }
}

SewStackPropertyGrid::SewStackPropertyGrid(wxWindow* parent, long style)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style) {}

}  // namespace korvanell::gui
