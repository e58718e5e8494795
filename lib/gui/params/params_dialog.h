#pragma once

// The parameter dialog's settings panel: a notebook with one ParamsTab per element kind and
// parameter group, the presets bar, the warning panel and the buttons "Cancel", "Use Last
// Settings" and "Apply and Quit", on the left of the live-preview frame.
//
// Every change in a tab is written into the nodes at once under the dialog's document lock;
// the preview's render hook copies the document under the same lock and builds fresh
// elements from the copy, so it sees the parameters as the tabs last wrote them.

#include <memory>
#include <optional>
#include <vector>

#include "host/document.h"
#include "lib/gui/presets.h"
#include "lib/gui/simulator/split_simulator_window.h"

class wxButton;
class wxNotebook;

namespace korvanell::gui {

class ParamsTab;
class WarningPanel;

struct ParamsKeywords {
    std::vector<host::Node> nodes;
    std::shared_ptr<DocumentLock> document_lock;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

class SettingsPanel : public PreviewSettingsPanel, public PresetsOwner {
public:
    using Keywords = ParamsKeywords;

    // Throws NoValidObjects when no node offers an element kind.
    SettingsPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);

    // The change hook of every tab: clears the simulator and asks for a new render.
    void update_preview();

    json get_preset_data() override;
    void apply_preset_data(const json& preset) override;

    // The buttons.
    void cancel();
    void use_last();
    void apply();

    // The tab of the notebook's selected page.
    ParamsTab* selected_tab() const;

    wxNotebook* notebook = nullptr;
    std::vector<ParamsTab*> tabs;
    PresetsPanel* presets_panel = nullptr;
    WarningPanel* warning_panel = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* use_last_button = nullptr;
    wxButton* apply_button = nullptr;

private:
    void show_warning(const std::string& text);
    void hide_warning();
};

}  // namespace korvanell::gui
