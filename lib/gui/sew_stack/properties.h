#pragma once

// The property-grid classes of the stitch-layer property editor.

#include <string>

#include <wx/propgrid/editors.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

namespace korvanell::gui {

// A boolean property drawn as a check box.
class CheckBoxProperty : public wxBoolProperty {
public:
    CheckBoxProperty(const wxString& label, const wxString& name);
};

// The part the numeric properties share: a prefix and a unit around the value shown in the
// grid ("± 0.50 mm"), a spin control to edit it, and an empty value that takes the attribute
// "InitialValue" when the property gets the focus.
class KorvanellNumericProperty {
public:
    virtual ~KorvanellNumericProperty() = default;

    const std::string& prefix() const { return prefix_; }
    const std::string& unit() const { return unit_; }
    void set_prefix(std::string prefix) { prefix_ = std::move(prefix); }
    void set_unit(std::string unit) { unit_ = std::move(unit); }

    // The property gets the focus: an unspecified value takes the initial value, if any.
    // True when the value changed.
    virtual bool take_initial_value() = 0;

protected:
    // The value text as the grid shows it; while editing, the value text alone.
    wxString decorate(const wxString& value_text, int arg_flags) const;

private:
    std::string prefix_;
    std::string unit_;
};

class KorvanellFloatProperty : public wxFloatProperty, public KorvanellNumericProperty {
public:
    KorvanellFloatProperty(const wxString& label, const wxString& name);
    wxString ValueToString(wxVariant& value, int arg_flags = 0) const override;
    const wxPGEditor* DoGetEditorClass() const override;
    bool take_initial_value() override;
};

class KorvanellIntProperty : public wxIntProperty, public KorvanellNumericProperty {
public:
    KorvanellIntProperty(const wxString& label, const wxString& name);
    wxString ValueToString(wxVariant& value, int arg_flags = 0) const override;
    const wxPGEditor* DoGetEditorClass() const override;
    bool take_initial_value() override;
};

// The text box and button of the seed; the button shows the re-roll icon.
class RandomSeedEditor : public wxPGTextCtrlAndButtonEditor {
public:
    wxString GetName() const override { return "RandomSeedEditor"; }
    wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                  const wxSize& size) const override;
};

// The editor registered under "RandomSeedEditor", made and registered on first use.
const wxPGEditor* random_seed_editor();

// A whole number; the editor's button sets it to a new random seed.
class RandomSeedProperty : public wxIntProperty {
public:
    // Seeds are drawn from [0, SEED_LIMIT).
    static constexpr long SEED_LIMIT = 100000000;

    RandomSeedProperty(const wxString& label, const wxString& name);
    const wxPGEditor* DoGetEditorClass() const override { return random_seed_editor(); }
    bool OnEvent(wxPropertyGrid* grid, wxWindow* primary, wxEvent& event) override;

    // A new seed from the secure random source.
    static long new_seed();
};

// A grid that has no status bar, so help texts never go to a frame's status bar.
class SewStackPropertyGrid : public wxPropertyGrid {
public:
    SewStackPropertyGrid(wxWindow* parent, long style);
    wxStatusBar* GetStatusBar() override { return nullptr; }
};

}  // namespace korvanell::gui
