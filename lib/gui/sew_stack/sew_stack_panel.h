#pragma once

// The stitch-layer editor's settings panel: the layer list of the edited stacks (visibility,
// kind, name), the buttons that add, delete and move layers, the preview mode, "Sew stack
// only", and below a sash the property editor of the selected layer. Row i stands for layer i
// of every stack (lib/sew_stack/sew_stack_editor_model.h holds the rules that need no widgets).
//
// The stacks and the layer editors belong to the GUI thread. The preview worker stitches a
// snapshot taken at each refresh on a copy of the document of its own; Apply stops it and
// waits for it before the edits reach the stacks and the stacks their shapes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/gui/sew_stack/stitch_layer_editor.h"
#include "lib/gui/simulator/split_simulator_window.h"

class wxBitmapButton;
class wxBitmapToggleButton;
class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxMouseEvent;
class wxTextCtrl;

namespace korvanell {
class SewStack;
struct SewStackEditorRequest;
}  // namespace korvanell

namespace korvanell::gui {
class WarningPanel;
}

namespace korvanell::gui::sew_stack {

struct SewStackPanelKeywords {
    SewStackEditorRequest* request = nullptr;
};

class SewStackPanel : public PreviewSettingsPanel {
public:
    using Keywords = SewStackPanelKeywords;
    // Asks a yes/no question; true for yes.
    using Ask = std::function<bool(wxWindow* parent, const std::string& question)>;

    SewStackPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);
    ~SewStackPanel() override;

    // ---- what the user does (public so that tests can act as the user does)
    // Shows the property panel of the layer in that row (a pending rename is committed).
    void select_layer(long row);
    // Opens the name field over row's name cell.
    void begin_rename(long row);
    void commit_rename();
    void cancel_rename();
    // Enables or disables the layer in every stack as the row's box asks.
    void toggle_visibility(long row);
    void set_sew_stack_only(bool flag);
    // A row dragged from `from` and dropped on `row`.
    void drop_row(long from, long row);
    void move_layer(std::size_t from, std::size_t to);
    void move_up();
    void move_down();
    void add_layer();
    void delete_layer();
    // The two preview toggles: single-layer preview or the whole stacks.
    void set_preview_mode(bool single_layer);
    void refresh_preview();
    void apply();
    void cancel();
    bool confirm_close() override;

    // The layer of the shown property panel (the selected row), if any.
    std::optional<std::size_t> selected_layer() const { return selected_; }
    bool single_layer_preview() const { return single_layer_; }
    std::size_t layer_count() const;
    const std::vector<SewStack*>& sew_stacks() const { return sew_stacks_; }
    StitchLayerEditor* layer_editor(std::size_t index) const;

    // The question box; tests answer it themselves.
    Ask ask;

    WarningPanel* warning_panel = nullptr;
    wxSplitterWindow* splitter = nullptr;
    wxPanel* list_pane = nullptr;
    wxListCtrl* layer_list = nullptr;
    wxBitmapButton* add_button = nullptr;
    wxBitmapButton* delete_button = nullptr;
    wxBitmapButton* up_button = nullptr;
    wxBitmapButton* down_button = nullptr;
    wxBitmapToggleButton* preview_all_button = nullptr;
    wxBitmapToggleButton* preview_layer_button = nullptr;
    wxCheckBox* sew_stack_only_box = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;
    // The open name field, or null.
    wxTextCtrl* name_field = nullptr;

    struct RenderState;

private:
    void build_editors();
    std::unique_ptr<StitchLayerEditor> make_editor(std::size_t index);
    // Fills the list anew from the first stack; hides the property panel, no row selected.
    void rebuild_list();
    void update_visibility_image(long row);
    void update_sew_stack_only_box();
    void hide_property_panel();
    void destroy_editor_panel(StitchLayerEditor& editor);
    void select_row(long row);
    // Unless the user has sized the columns: the type column as wide as its widest name and its
    // header, the name column taking the rest.
    void fit_columns();
    void fit_name_column();
    wxWindow* list_body() const;

    void on_item_selected(wxListEvent& event);
    void on_begin_drag(wxListEvent& event);
    void on_list_left_down(wxMouseEvent& event);
    void on_list_left_up(wxMouseEvent& event);
    void on_list_double_click(wxMouseEvent& event);
    void on_preview_toggle(bool single_layer);

    void show_warning(const std::string& text);
    void hide_warning();

    SewStackEditorRequest* request_;
    std::vector<SewStack*> sew_stacks_;
    // One per layer position, in layer order; null for a kind that has no editor.
    std::vector<std::unique_ptr<StitchLayerEditor>> layer_editors_;
    wxPanel* shown_panel_ = nullptr;
    std::optional<std::size_t> selected_;
    bool single_layer_ = false;
    std::optional<long> dragged_row_;
    std::optional<long> editing_row_;
    // Set once the user sizes a column: the widths are then left as they are.
    bool user_column_widths_ = false;
    std::shared_ptr<RenderState> render_state_;
};

}  // namespace korvanell::gui::sew_stack
