#pragma once

// The bar of named presets under the settings of a live-preview dialog: a box where the user
// types or picks a name, and the buttons Load, Add, Overwrite and Delete. A preset is whatever
// JSON value the owning panel hands over; the bar keeps nothing in memory and stores the
// presets in the suite's file of the per-user folder (lib/gui/preset_store.h).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <wx/panel.h>
#include <nlohmann/json.hpp>

class wxButton;
class wxComboBox;
class wxCommandEvent;

namespace korvanell::gui {

class PresetStore;

// What the dialog that holds a presets bar supplies.
class PresetsOwner {
public:
    using json = nlohmann::ordered_json;
    virtual ~PresetsOwner() = default;
    // The current settings, as a preset.
    virtual json get_preset_data() = 0;
    // Puts a preset into the controls and, as a rule, asks for a new preview.
    virtual void apply_preset_data(const json& preset) = 0;
    // The suite whose file the bar uses ("lettering" gives lettering_presets.json); without
    // one the bar uses presets.json.
    virtual std::optional<std::string> get_preset_suite_name() { return std::nullopt; }
};

class PresetsPanel : public wxPanel {
public:
    using json = nlohmann::ordered_json;

    // `owner` is usually the parent window itself; it must outlive the bar. The bar has no
    // border unless `style` asks for one.
    PresetsPanel(wxWindow* parent, PresetsOwner& owner, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxTAB_TRAVERSAL | wxBORDER_NONE);

    // Refreshes the names in the box, keeping its text when that is still a listed name.
    void update_preset_list();
    static bool is_hidden(std::string_view name);
    // The box's text without surrounding blanks; without one, a message and nothing.
    std::optional<std::string> get_preset_name();
    // The stored preset; when the name is not stored or its preset is empty, a message and
    // nothing.
    std::optional<json> check_and_load_preset(const std::string& name);
    // Stores the preset under the name and refreshes the list; false (and a note on standard
    // error) when the file cannot be written, which leaves the stored presets as they were.
    bool store_preset(const std::string& name, const json& preset);
    void load_preset(const std::string& name);

    // The buttons.
    void add_preset(wxCommandEvent& event, bool overwrite = false);
    void overwrite_preset(wxCommandEvent& event);
    void load_selected_preset(wxCommandEvent& event);
    void delete_preset(wxCommandEvent& event);

    // The suite's file, worked out on first use and kept.
    const std::filesystem::path& preset_file();

    wxComboBox* preset_chooser = nullptr;
    wxButton* load_preset_button = nullptr;
    wxButton* add_preset_button = nullptr;
    wxButton* overwrite_preset_button = nullptr;
    wxButton* delete_preset_button = nullptr;

private:
    // Runs a change of the file; false, with the reason on standard error, when it cannot
    // be written. The list is refreshed after a change.
    bool change_presets(const std::function<void(const PresetStore&)>& change);

    PresetsOwner& owner_;
    std::optional<std::filesystem::path> preset_file_;
};

}  // namespace korvanell::gui
