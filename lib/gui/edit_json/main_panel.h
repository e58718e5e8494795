#pragma once

// The font JSON editor's main panel, on the left of its split window: a working copy of the
// chosen font's description (`font_meta`), advances and kerning pairs, edited through the
// settings pages, previewed glyph by glyph or pair by pair, and written to font.json by Apply.
//
// The preview worker never reads a control or a table of this panel: every refresh hands it an
// immutable snapshot of what the layout needs, and it lays out in its own copy of the document.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/gui/edit_json/edit_json_entry.h"
#include "lib/gui/simulator/split_simulator_window.h"
#include "lib/lettering/edit_json_model.h"

class wxNotebook;

namespace korvanell {
class Font;
class FontVariant;
}  // namespace korvanell

namespace korvanell::gui {
class WarningPanel;
}

namespace korvanell::gui::edit_json {

class HelpPanel;
class SettingsPanel;

struct LetteringEditJsonKeywords {
    // The command's request: document, layer, plan lengths. Outlives the window.
    LetteringEditJsonRequest* request = nullptr;
};

class LetteringEditJsonPanel : public PreviewSettingsPanel {
public:
    using Keywords = LetteringEditJsonKeywords;
    LetteringEditJsonPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);
    ~LetteringEditJsonPanel() override;

    // --- the font ---
    void set_font_list();
    void on_font_changed();
    void update_settings();
    // Rebuilds the kerning list over the combinations that contain `filter`.
    void update_kerning_list(const std::string& filter = {});
    void update_filter_list();
    void update_glyph_list();
    // Shows or hides the warning about a missing or unwritable JSON file.
    void writability_warning();

    // Records the selected row of the list page shown last and asks for a new render.
    void update_preview();
    void apply();
    void cancel();

    // --- what the controls do ---
    void set_meta(const std::string& key, nlohmann::ordered_json value, bool refresh);
    void on_text_changed();
    void on_keyword_changed();
    void on_combine_indices_changed();
    void on_horiz_adv_x_default_changed();
    void on_horiz_adv_x_default_checkbox_changed();
    void update_horiz_adv_x_default(std::optional<double> value);
    void on_glyphlist_update(long row, const std::string& text);
    void on_glyph_item_checked(long row);

    // The working tables of the chosen font (empty tables without font).
    korvanell::edit_json::WorkingTable& horiz_adv_x();
    korvanell::edit_json::WorkingTable& kerning_pairs();

    // Display name -> font, and the names in the chooser's (search) order.
    std::map<std::string, std::shared_ptr<Font>> fonts;
    std::vector<std::string> font_names;
    std::shared_ptr<Font> font;
    const FontVariant* default_variant = nullptr;
    std::vector<std::string> glyphs;
    korvanell::edit_json::KerningCombinations kerning_combinations;
    nlohmann::ordered_json font_meta = nlohmann::ordered_json::object();
    std::string text_before, text_after, text_multiline;
    int last_notebook_selection = korvanell::edit_json::KERNING_PAGE;

    WarningPanel* warning_panel = nullptr;
    wxNotebook* notebook = nullptr;
    SettingsPanel* settings_panel = nullptr;
    HelpPanel* help_panel = nullptr;

    // What the preview worker shares with the panel.
    struct RenderState;

private:
    void record_active();
    void show_warning(const std::string& text);
    void hide_warning();
    void bind_controls();

    class GlyphSource;
    class KerningSource;

    // A font's own working tables: edits stay with the font while the window is open.
    struct FontTables {
        korvanell::edit_json::WorkingTable horiz_adv_x;
        korvanell::edit_json::WorkingTable kerning_pairs;
    };
    std::map<const Font*, FontTables> tables_;
    // A legacy kerning table's converted copy, which the chosen font edits instead.
    std::optional<korvanell::edit_json::WorkingTable> converted_kerning_;
    korvanell::edit_json::WorkingTable empty_advances_, empty_kerning_;

    std::vector<korvanell::edit_json::GlyphRow> glyph_rows_;
    korvanell::edit_json::KerningListModel kerning_rows_;
    std::unique_ptr<GlyphSource> glyph_source_;
    std::unique_ptr<KerningSource> kerning_source_;

    LetteringEditJsonRequest* request_;
    std::shared_ptr<RenderState> render_state_;
    bool building_ = true;
};

}  // namespace korvanell::gui::edit_json
