#pragma once

// The stitch-layer property editor: a property grid generated from a layer kind's property
// tree, with undo and reset buttons and a help pane, editing one layer position across the
// stacks of several shapes at once (lib/sew_stack/stitch_layer_editor_model.h holds the
// logic that needs no widgets).
//
// The widgets and every handler belong to the GUI thread. update_layer may be called from a
// preview worker: it reads the snapshot of changed values that the GUI thread records at
// each change, never the widgets. The editor must outlive its panel's use of it; when it is
// destroyed first it detaches its handlers from the widgets that are still there.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/weakref.h>
#include <nlohmann/json.hpp>

#include "lib/gui/sew_stack/properties.h"
#include "lib/sew_stack/properties.h"
#include "lib/sew_stack/stitch_layer_editor_model.h"

namespace korvanell::gui {

class StitchLayerEditor {
public:
    using json = nlohmann::ordered_json;
    // Called on the GUI thread with a property's name and new value.
    using ChangeCallback = std::function<void(const std::string& name, const json& value)>;

    explicit StitchLayerEditor(const std::vector<StitchLayer*>& layers, ChangeCallback change_callback = {});
    virtual ~StitchLayerEditor();
    StitchLayerEditor(const StitchLayerEditor&) = delete;
    StitchLayerEditor& operator=(const StitchLayerEditor&) = delete;

    // The kind's property tree, fresh on every call.
    virtual Properties properties() const = 0;

    // The merged settings, hints and initial values.
    StitchLayerEditorModel model;

    // The outer panel, built on the first call and returned unchanged afterwards.
    wxPanel* get_panel(wxWindow* parent);
    // Copies the values the user changed into the layer's settings.
    void update_layer(StitchLayer& layer) const { model.update_layer(layer); }
    // True when a grid property carries the modified mark; false before the panel exists.
    bool has_changes() const;

    // The widgets, once built (null before, and after they are destroyed).
    SewStackPropertyGrid* property_grid() const { return grid_.get(); }
    wxHtmlWindow* help_box() const { return help_box_.get(); }
    wxBitmapButton* undo_button() const { return undo_button_.get(); }
    wxBitmapButton* reset_button() const { return reset_button_.get(); }
    wxSplitterWindow* splitter() const { return splitter_.get(); }

    // The event handlers, public so that tests can drive them as the toolkit would.
    void on_property_changed(wxPropertyGridEvent& event);
    void on_select(wxPropertyGridEvent& event);
    void on_undo();
    void on_reset();
    void on_sash_position_changed(wxSplitterEvent& event);
    void on_sash_position_changing(wxSplitterEvent& event);
    void on_splitter_size(wxSizeEvent& event);
    void show_help(wxPGProperty* row);

private:
    void generate_grid();
    // Records the values of every property with the modified mark as the changes snapshot.
    void record_changes();
    void notify(const std::string& name, const json& value) const;
    void on_undo_event(wxCommandEvent& event);
    void on_reset_event(wxCommandEvent& event);
    json property_value(wxPGProperty& property) const;

    ChangeCallback change_callback_;
    // Property name -> how the grid shows it.
    std::map<std::string, PropertyType> types_;
    wxWeakRef<wxPanel> panel_;
    wxWeakRef<SewStackPropertyGrid> grid_;
    wxWeakRef<wxHtmlWindow> help_box_;
    wxWeakRef<wxPanel> grid_panel_;
    wxWeakRef<wxBitmapButton> undo_button_;
    wxWeakRef<wxBitmapButton> reset_button_;
    wxWeakRef<wxSplitterWindow> splitter_;
    // The stored sash position, placed again at every size of the splitter until the user
    // drags the sash: the splitter is split before it has its size, when a position counted
    // from the bottom would squeeze the grid to nothing.
    std::optional<int> pending_sash_;
};

class RunningStitchLayerEditor : public StitchLayerEditor {
public:
    using StitchLayerEditor::StitchLayerEditor;
    Properties properties() const override { return running_stitch_properties(); }
};

// The editor of the layers' kind; null for a kind that has none.
std::unique_ptr<StitchLayerEditor> make_stitch_layer_editor(const std::vector<StitchLayer*>& layers,
                                                            StitchLayerEditor::ChangeCallback change_callback = {});

}  // namespace korvanell::gui
