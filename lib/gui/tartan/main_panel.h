#pragma once

// The tartan designer's settings panel: the settings record of the outlines, the sett model,
// the four pages, presets, the live preview and the two buttons. It alone edits the user's
// document, on the window's thread; the preview renders a copy of its own from snapshots of
// the record and the outlines' parameters (lib/elements/utils/tartan_preview.h).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/gui/presets.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/gui/tartan/design.h"

class wxButton;
class wxNotebook;

namespace korvanell::tartan {
class PreviewDocument;
struct PreviewSnapshot;
}  // namespace korvanell::tartan

namespace korvanell::gui {

class WarningPanel;
class CustomizePanel;
class CodePanel;
class EmbroideryPanel;
namespace tartan_designer {
class HelpPanel;
}

struct TartanKeywords {
    host::Document* document = nullptr;
    std::vector<host::Node> nodes;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

class TartanMainPanel : public PreviewSettingsPanel, public PresetsOwner, public TartanDesign {
public:
    using Keywords = TartanKeywords;

    TartanMainPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);

    // The record from the first outline (the designer's defaults under it).
    void load_settings();
    // The window filled from the record.
    void apply_settings();

    void update_from_code() override;
    void update_from_stripes() override;
    void update_code_text();
    void update_preview() override;
    double min_stripe_width() const override;
    void update_stripe_width_colors() override;

    json get_preset_data() override;
    void apply_preset_data(const json& preset) override;
    std::optional<std::string> get_preset_suite_name() override { return "tartan"; }

    // The buttons.
    void apply();
    void cancel();

    WarningPanel* warning_panel = nullptr;
    wxNotebook* notebook = nullptr;
    CustomizePanel* customize_panel = nullptr;
    CodePanel* code_panel = nullptr;
    EmbroideryPanel* embroidery_panel = nullptr;
    tartan_designer::HelpPanel* help_panel = nullptr;
    PresetsPanel* presets_panel = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;

    // The preview's own copy of the document (its renders run on the worker).
    std::shared_ptr<tartan::PreviewDocument> preview_document;

private:
    // The snapshot the next render takes: the window's thread stores it, the worker reads it.
    struct SnapshotSlot {
        std::mutex mutex;
        std::shared_ptr<const tartan::PreviewSnapshot> snapshot;
    };

    void show_warning(const std::string& text);
    void hide_warning();

    std::shared_ptr<SnapshotSlot> slot_;
    // While the window is filled, the pages' changes ask for no render; one follows at the end.
    bool filling_ = false;
};

}  // namespace korvanell::gui
