#pragma once

// The settings panel of the multicolour satin designer, on the left of its split window: the
// pages "Colorize" and "Help", the warning box and the buttons "Cancel" and "Apply".
//
// The live preview never touches the command's document. When the panel is built it prepares
// the source satins in the document and takes a copy of it for the preview worker; every
// render rebuilds the coloured copies in that copy from the values the GUI thread last handed
// over, and stitches them. Apply stops the worker, waits for a render still running, and
// rebuilds once in the command's document on the GUI thread.

#include <memory>
#include <vector>

#include "lib/gui/satin_multicolor/satin_multicolor_model.h"
#include "lib/gui/satin_multicolor/satin_multicolor_request.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/utils/dotdict.h"

class wxNotebook;
class wxButton;

namespace korvanell::gui {

class ColorizePanel;
namespace multicolor_satin {
class HelpPanel;
}
class WarningPanel;

struct MultiColorSatinKeywords {
    // The command's request: document, chosen satins, metadata values. Outlives the window.
    SatinMulticolorRequest* request = nullptr;
};

class MultiColorSatinPanel : public PreviewSettingsPanel {
public:
    using Keywords = MultiColorSatinKeywords;
    MultiColorSatinPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);
    ~MultiColorSatinPanel() override;

    // Hands the worker the current values and asks it for a new render.
    void update_preview();
    void apply();
    void cancel();

    DotDict settings;
    // The source satins in the command's document, and what Apply wrote.
    std::vector<host::Node> sources;
    MulticolorOutput output;

    WarningPanel* warning_panel = nullptr;
    wxNotebook* notebook = nullptr;
    ColorizePanel* colorize_panel = nullptr;
    multicolor_satin::HelpPanel* help_panel = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;

    // What the preview worker owns; shared so that a render still running after the window
    // has gone has what it reads.
    struct RenderState;

private:
    void show_warning(const std::string& text);
    void hide_warning();

    SatinMulticolorRequest* request_;
    std::shared_ptr<RenderState> render_state_;
    bool building_ = true;
};

}  // namespace korvanell::gui
