#pragma once

// One notebook page of the parameter dialog: the parameters of one group of one element kind
// for the chosen elements. The toggle row on top switches the group on and off; below it one
// row per parameter holds the mark of a changed parameter, the label, the input and the unit
// (or the re-roll button of a random seed). What is written and saved is decided by
// TabState (lib/gui/params/params_model.h); this class holds the widgets.

#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/gui/params/params_model.h"

class wxBitmapComboBox;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxFlexGridSizer;
class wxStaticText;
class wxTextCtrl;

namespace korvanell::gui {

class ParamsTab : public wxScrolledWindow, public TabState {
public:
    ParamsTab(wxWindow* parent, std::string name, std::vector<ParamEntry> params, std::vector<ElementPtr> elements,
              std::shared_ptr<DocumentLock> lock = nullptr);
    ~ParamsTab() override;

    bool enabled() const override;

    // Recomputes the description after a relation changed.
    void update_description();

    // The widgets, by parameter name.
    wxCheckBox* toggle_checkbox = nullptr;
    std::map<std::string, wxWindow*> param_name_to_input;
    std::map<std::string, wxButton*> param_change_indicators;
    std::map<std::string, wxStaticText*> param_labels;
    std::map<std::string, wxButton*> reroll_buttons;
    wxStaticText* description = nullptr;

    // The input's parameter name, or nothing for a widget that is no input.
    std::optional<std::string> input_to_param_name(const wxWindow* input) const;

    // Event handlers (public so that tests can drive them as the toolkit does).
    void changed(const std::string& name);
    void update_toggle_clicked();
    void update_choice_widgets(const std::optional<std::string>& only = std::nullopt);
    void update_enable_widgets(const std::optional<std::string>& only = std::nullopt);
    void on_reroll(const std::string& name);

protected:
    void set_toggle_checked(bool checked) override;
    void set_toggle_clickable(bool clickable) override;
    void enable_rows(bool enable) override;
    json input_value(const std::string& name) const override;
    bool input_usable(const std::string& name) const override;
    void load_input(const std::string& name, const json& value) override;
    void show_changed(const std::string& name) override;
    void after_load() override;

private:
    enum class InputKind { check, choice, picture_list, text, editable_combo };
    struct Input {
        InputKind kind;
        wxWindow* window;
    };

    void build();
    wxWindow* create_input(const ParamEntry& entry, InputKind& kind);
    void add_picture_list_entries(wxBitmapComboBox& list, const Param& param);
    wxButton* create_change_indicator(const std::string& name);
    // The current value of a choice as its rows are registered: the index as text for a
    // dropdown, the option id for a picture list.
    std::string choice_value(const std::string& name) const;
    void select_picture_option(const std::string& name, const json& value);
    void relayout();

    std::map<std::string, Input> inputs_;
    // (choice, value) -> the widgets of the rows shown for it.
    std::map<std::pair<std::string, std::string>, std::vector<wxWindow*>> choice_widgets_;
    // Choice -> its value at its last row update.
    std::map<std::string, std::optional<std::string>> dict_of_choices_;
    // Every widget of the grid, for switching the tab on and off.
    std::vector<wxWindow*> grid_widgets_;
    wxFlexGridSizer* grid_ = nullptr;
    wxTimer resize_timer_;
    bool building_ = true;
};

}  // namespace korvanell::gui
