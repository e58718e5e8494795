#pragma once

// The settings panel of the lettering window, on the left of its split window: the pages
// "Options" and "Help", the presets bar and the buttons "Cancel" and "Apply and Quit".
//
// The live preview never touches the command's document. When the panel is built it takes a
// copy of the document for the preview worker; every render sets the text into the lettering
// group of that copy from the settings the GUI thread last handed over, and stitches it.
// Apply stops the worker, waits for a render still running, and renders once into the
// command's document on the GUI thread.

#include <memory>
#include <string>
#include <vector>

#include "lib/gui/lettering/lettering_model.h"
#include "lib/gui/lettering/lettering_request.h"
#include "lib/gui/lettering/options_panel.h"
#include "lib/gui/presets.h"
#include "lib/gui/simulator/split_simulator_window.h"

class wxButton;
class wxNotebook;

namespace korvanell::gui::lettering {

class LetteringHelpPanel;

struct LetteringKeywords {
    // The command's request: document, lettering group, metadata values. Outlives the window.
    LetteringRequest* request = nullptr;
};

class LetteringPanel : public PreviewSettingsPanel, public PresetsOwner, public LetteringOptionsHandler {
public:
    using Keywords = LetteringKeywords;
    LetteringPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);
    ~LetteringPanel() override;

    // The window defaults with the group's stored settings over them.
    void load_settings();
    // The settings into the controls, then the font chosen again.
    void apply_settings();
    // The settings into the lettering group of the command's document.
    void save_settings();
    // Renders the settings into the command's document (GUI thread only, after the worker
    // has stopped). With `raise_error`, a font that cannot set text is reported.
    void update_lettering(bool raise_error = false);
    // Hands the worker the current settings and font and asks it for a new render.
    void update_preview();

    void on_change(const std::string& key) override;
    void on_choice_change(const std::string& key) override;
    void on_color_sort_change() override;
    void on_font_changed() override;
    void on_filter_changed() override;
    void resize();

    // Rebuild the listed fonts from the filters; fill the chooser from them.
    void update_font_list();
    void set_font_list();

    json get_preset_data() override;
    void apply_preset_data(const json& preset) override;
    std::optional<std::string> get_preset_suite_name() override { return "lettering"; }

    void apply();
    void cancel();

    // The font the chooser shows, else the default font; null without fonts.
    Font* chosen_font();

    json settings;
    std::shared_ptr<std::vector<Font>> font_list;
    ListedFonts fonts;
    Font* default_font = nullptr;
    host::Node group;

    wxNotebook* notebook = nullptr;
    LetteringOptionsPanel* options_panel = nullptr;
    LetteringHelpPanel* help_panel = nullptr;
    PresetsPanel* presets_panel = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;

    // What the preview worker owns; shared so that a render still running after the window
    // has gone has what it reads.
    struct RenderState;

private:
    void set_description(const DescriptionLine& line);

    LetteringRequest* request_;
    std::shared_ptr<RenderState> render_state_;
    Font* current_font_ = nullptr;
    std::string description_;
    // While the controls are filled, their changes ask for no render; one follows at the end.
    bool filling_ = true;
};

}  // namespace korvanell::gui::lettering
