/*
 * Lets one property grid edit the settings of several stitch layers at once. The model supplies
 * JSON settings, hints, initial values and defaults; get_panel builds the widgets and
 * generate_grid turns the property tree into grid rows, noting each property's type in a map that
 * later conversions rely on. An edit travels back from the grid's change event through
 * property_value into the model's change set, and then to the change callback. Undo and reset
 * write a value into the selected row and correct its modified flag, because that flag decides
 * what counts as a change. Until get_panel has run there is no grid, and the methods that need one
 * check for it.
 */
#include "lib/gui/sew_stack/stitch_layer_editor.h"

#include <wx/arrstr.h>
#include <wx/artprov.h>
#include <wx/colour.h>
#include <wx/propgrid/advprops.h>
#include <wx/sizer.h>

#include <cctype>
#include <stdexcept>

#include "lib/debug/debug.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/utils/settings.h"

namespace korvanell::gui {

using json = StitchLayerEditor::json;

namespace {

// One key serves both the read in get_panel and the write in on_sash_position_changed, so the two
// must keep sharing it.
constexpr const char* SASH_SETTING = "stitch_layer_editor_sash_position";

// "initial value" -> "Initial Value": grid attribute names are written that way.
wxString title_case(const std::string& name) {
    std::string out = name;
    bool start = true;
    for (char& c : out) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for non-ASCII bytes.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            // A digit, underscore or space starts a new word and is itself kept: "max_value"
            // becomes "Max_Value" and "step2size" becomes "Step2Size".
            start = true;
        }
    }
    return to_wx(out);
}

// An unspecified type counts as a float here and in make_grid_property; the two must agree, or
// values would be converted for the wrong kind of row.
bool is_float_type(PropertyType type) { return type == PropertyType::floating || type == PropertyType::unspecified; }
bool is_int_type(PropertyType type) { return type == PropertyType::integer || type == PropertyType::random_seed; }

// A settings value as the grid property of that type holds it; null (shown empty) for a
// value of another type.
wxVariant to_variant(const json& value, PropertyType type) {
    if (is_float_type(type)) {
        if (value.is_number()) return wxVariant(value.get<double>());
    } else if (is_int_type(type)) {
        if (value.is_number_integer()) return wxVariant(static_cast<long>(value.get<long long>()));
        // A fractional number in an integer setting is cut towards zero, so 2.7 is shown as 2.
        if (value.is_number()) return wxVariant(static_cast<long>(value.get<double>()));
    } else if (type == PropertyType::boolean) {
        if (value.is_boolean()) return wxVariant(value.get<bool>());
    } else if (type == PropertyType::text) {
        if (value.is_string()) return wxVariant(to_wx(value.get<std::string>()));
    } else if (type == PropertyType::list) {
        if (value.is_array()) {
            wxArrayString items;
            // Items that are not strings appear as their JSON text. property_value reads items
            // back as strings, so an edited list that began as [1, 2] returns as ["1", "2"].
            for (const auto& item : value) items.Add(to_wx(item.is_string() ? item.get<std::string>() : item.dump()));
            return wxVariant(items);
        }
    } else if (type == PropertyType::colour) {
        if (value.is_string()) {
            wxVariant v;
            v << wxColour(to_wx(value.get<std::string>()));
            return v;
        }
    }
    return wxVariant();
}

// Chooses the variant from the JSON value itself, since attributes have no declared type. Integers
// are tested before numbers in general because is_number also accepts them, and 5 would otherwise
// become the double 5.0. Arrays, objects and null end up as their JSON text.
wxVariant attribute_variant(const json& value) {
    if (value.is_boolean()) return wxVariant(value.get<bool>());
    if (value.is_number_integer()) return wxVariant(static_cast<long>(value.get<long long>()));
    if (value.is_number()) return wxVariant(value.get<double>());
    if (value.is_string()) return wxVariant(to_wx(value.get<std::string>()));
    return wxVariant(to_wx(value.dump()));
}

// Returns a new row that the grid owns once it is appended. The switch has no default, so the
// throw below is reached only by a value outside the listed types.
wxPGProperty* make_grid_property(const Property& p) {
    const wxString label = to_wx(p.label), name = to_wx(p.name);
    switch (p.type) {
        case PropertyType::unspecified:
        case PropertyType::floating: return new KorvanellFloatProperty(label, name);
        case PropertyType::integer: return new KorvanellIntProperty(label, name);
        case PropertyType::text: return new wxStringProperty(label, name);
        case PropertyType::boolean: return new CheckBoxProperty(label, name);
        case PropertyType::list: return new wxArrayStringProperty(label, name);
        case PropertyType::colour: return new wxColourProperty(label, name);
        case PropertyType::random_seed: return new RandomSeedProperty(label, name);
    }
    throw std::logic_error("StitchLayerEditor: unknown property type");
}

}  // namespace

// Creates no widgets; they wait for the first get_panel call, which supplies the parent window.
StitchLayerEditor::StitchLayerEditor(const std::vector<StitchLayer*>& layers, ChangeCallback change_callback)
    : model(layers), change_callback_(std::move(change_callback)) {}

StitchLayerEditor::~StitchLayerEditor() {
    // The handlers point at this editor; widgets that outlive it must not call them.
    if (grid_) {
        // Unbind has to name the same event, method and object as the Bind in get_panel, so a
        // handler added there needs its counterpart here.
        grid_->Unbind(wxEVT_PG_CHANGED, &StitchLayerEditor::on_property_changed, this);
        grid_->Unbind(wxEVT_PG_SELECTED, &StitchLayerEditor::on_select, this);
    }
    if (splitter_) {
        splitter_->Unbind(wxEVT_SPLITTER_SASH_POS_CHANGED, &StitchLayerEditor::on_sash_position_changed, this);
        splitter_->Unbind(wxEVT_SPLITTER_SASH_POS_CHANGING, &StitchLayerEditor::on_sash_position_changing, this);
        splitter_->Unbind(wxEVT_SIZE, &StitchLayerEditor::on_splitter_size, this);
    }
    if (undo_button_) undo_button_->Unbind(wxEVT_BUTTON, &StitchLayerEditor::on_undo_event, this);
    if (reset_button_) reset_button_->Unbind(wxEVT_BUTTON, &StitchLayerEditor::on_reset_event, this);
}

// Adapters for the button events, which leave on_undo and on_reset callable without an event.
void StitchLayerEditor::on_undo_event(wxCommandEvent&) { on_undo(); }
void StitchLayerEditor::on_reset_event(wxCommandEvent&) { on_reset(); }

// Builds the panel on the first call and hands back the same one while it exists, in which case
// the parent argument is ignored.
wxPanel* StitchLayerEditor::get_panel(wxWindow* parent) {
    if (panel_) return panel_.get();

    auto* panel = new wxPanel(parent);
    panel_ = panel;
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    auto* splitter =
        new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D);
    splitter_ = splitter;
    main_sizer->Add(splitter, 1, wxEXPAND);
    splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &StitchLayerEditor::on_sash_position_changed, this);
    splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &StitchLayerEditor::on_sash_position_changing, this);
    splitter->Bind(wxEVT_SIZE, &StitchLayerEditor::on_splitter_size, this);

    // Upper pane: the grid and its buttons.
    auto* grid_panel = new wxPanel(splitter);
    grid_panel_ = grid_panel;
    auto* grid_sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid =
        new SewStackPropertyGrid(grid_panel, wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED | wxPG_DESCRIPTION);
    grid_ = grid;
    grid_sizer->Add(new SimpleBox(grid_panel, grid), 1, wxEXPAND | wxTOP, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(1);
    auto* undo = new wxBitmapButton(grid_panel, wxID_ANY, wxArtProvider::GetBitmap(wxART_UNDO, wxART_OTHER),
                                    wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    undo->SetToolTip(to_wx(_("Undo changes")));
    // Both buttons start disabled because no row is selected yet; on_select enables them for a
    // property row.
    undo->Disable();
    undo->Bind(wxEVT_BUTTON, &StitchLayerEditor::on_undo_event, this);
    undo_button_ = undo;
    buttons->Add(undo, 0);
    auto* reset = new wxBitmapButton(grid_panel, wxID_ANY, wxArtProvider::GetBitmap("wxART_REFRESH", wxART_TOOLBAR),
                                     wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    reset->SetToolTip(to_wx(_("Reset to default")));
    reset->Disable();
    reset->Bind(wxEVT_BUTTON, &StitchLayerEditor::on_reset_event, this);
    reset_button_ = reset;
    buttons->Add(reset, 0, wxLEFT, 5);
    grid_sizer->Add(buttons, 0, wxEXPAND | wxTOP, 2);
    grid_sizer->AddSpacer(10);
    grid_panel->SetSizer(grid_sizer);

    // Lower pane: the help text.
    auto* help_panel = new wxPanel(splitter);
    auto* help_sizer = new wxBoxSizer(wxVERTICAL);
    auto* help = new wxHtmlWindow(help_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    help_box_ = help;
    help_sizer->Add(new SimpleBox(help_panel, help), 1, wxEXPAND | wxTOP, 10);
    help_panel->SetSizer(help_sizer);

    // Needs grid_ to be set already, and fills types_, which the hint loop further down looks up.
    generate_grid();
    grid->ResetColumnSizes(true);
    // Bound after the rows are filled, so that filling them cannot reach the handlers as if the
    // user had edited something.
    grid->Bind(wxEVT_PG_CHANGED, &StitchLayerEditor::on_property_changed, this);
    grid->Bind(wxEVT_PG_SELECTED, &StitchLayerEditor::on_select, this);

    // The help of the first category.
    wxPGProperty* first = nullptr;
    // The iteration must include categories, which wxPG_ITERATE_PROPERTIES leaves out. With no
    // category in the grid, first stays null and the help page is emptied.
    for (auto it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
        if (it.GetProperty()->IsCategory()) {
            first = it.GetProperty();
            break;
        }
    }
    show_help(first);

    // A negative position counts from the bottom edge: -200 gives the help pane about 200 pixels.
    // A stored value that is not a number leaves this default in place.
    int sash = -200;
    try {
        const json stored = global_settings().get(SASH_SETTING);
        if (stored.is_number()) sash = static_cast<int>(stored.get<double>());
    } catch (const std::exception&) {
        // No such setting: the default.
    }
    splitter->SplitHorizontally(grid_panel, help_panel, sash);
    // The panel has not reached its final size yet, so the wanted position is kept and
    // on_splitter_size applies it again at each resize until the user drags the sash.
    pending_sash_ = sash;
    // With a minimum of zero, dragging the sash to an edge would remove that pane altogether.
    splitter->SetMinimumPaneSize(1);

    for (const auto& [key, hint] : model.hints) {
        wxPGProperty* property = grid->GetPropertyByName(to_wx(key));
        if (!property) continue;
        property->SetAttribute(wxPG_ATTR_HINT, to_wx(hint));
        // A hinted property that is in the grid must also have an entry in model.initial_values,
        // since at() throws for a missing key.
        auto type = types_.find(key);
        if (type != types_.end())
            property->SetAttribute("InitialValue", to_variant(model.initial_values.at(key), type->second));
    }

    panel->SetSizer(main_sizer);
    panel->Layout();
    return panel;
}

// Walks the property tree and uses parents as the stack of open categories, where depth is the
// number of categories around the visited item. Resizing to depth closes those already left: after
// a category at depth 0 and one at depth 1, a property at depth 1 shrinks the stack from two to
// one and lands in the outer category. A depth greater than the stack would add null parents, so
// the walk must report a category before its contents.
void StitchLayerEditor::generate_grid() {
    SewStackPropertyGrid& grid = *grid_;
    const json& settings = model.config;
    std::vector<wxPGProperty*> parents;
    properties().walk(
        [&](const Category& category, int depth) {
            parents.resize(static_cast<std::size_t>(depth));
            auto* row = new wxPropertyCategory(to_wx(category.label), to_wx(category.name));
            if (!category.help.empty()) row->SetHelpString(to_wx(category.help));
            if (parents.empty())
                grid.Append(row);
            else
                grid.AppendIn(parents.back(), row);
            parents.push_back(row);
        },
        [&](const Property& p, int depth) {
            parents.resize(static_cast<std::size_t>(depth));
            // Kept because the grid row does not carry this type; property_value, undo and reset
            // look it up by name.
            types_[p.name] = p.type;
            wxPGProperty* row = make_grid_property(p);
            auto value = settings.find(p.name);
            if (value != settings.end()) {
                wxVariant v = to_variant(*value, p.type);
                // A setting whose JSON type does not fit the property is shown empty, just like
                // one absent from the config.
                if (v.IsNull())
                    row->SetValueToUnspecified();
                else
                    row->SetValue(v);
            } else {
                row->SetValueToUnspecified();
            }
            if (parents.empty())
                grid.Append(row);
            else
                grid.AppendIn(parents.back(), row);
            if (!p.help.empty()) row->SetHelpString(to_wx(p.help));
            if (auto* numeric = dynamic_cast<KorvanellNumericProperty*>(row)) {
                if (!p.prefix.empty()) numeric->set_prefix(p.prefix);
                if (!p.unit.empty()) numeric->set_unit(p.unit);
            }
            for (const auto& [key, attribute] : p.attributes)
                row->SetAttribute(title_case(key), attribute_variant(attribute));
            // The limits come after the general attributes, so they win over a "max" or "min"
            // entry there, which title_case turns into the same attribute names.
            if (p.max) row->SetAttribute(wxPG_ATTR_MAX, *p.max);
            if (p.min) row->SetAttribute(wxPG_ATTR_MIN, *p.min);
        });
}

// Reads the grid's modified flags rather than the model's change set, so a row whose flag undo or
// reset has cleared no longer counts.
bool StitchLayerEditor::has_changes() const {
    if (!grid_) return false;
    for (auto it = grid_->GetIterator(wxPG_ITERATE_PROPERTIES); !it.AtEnd(); ++it) {
        if (it.GetProperty()->HasFlag(wxPG_PROP_MODIFIED)) return true;
    }
    return false;
}

// The reverse of to_variant: gives the row's value as JSON of the property's declared type, or
// null for an empty row. The variant's own type is checked as well, because the grid may hold a
// number in another form than the declared one. A scalar number or boolean whose variant matches
// no branch falls through to the text form at the end.
json StitchLayerEditor::property_value(wxPGProperty& property) const {
    const std::string name = from_wx(property.GetName());
    auto type = types_.find(name);
    const PropertyType kind = type == types_.end() ? PropertyType::text : type->second;
    const wxVariant value = property.GetValue();
    if (value.IsNull()) return json();
    const wxString variant_type = value.GetType();
    if (is_float_type(kind)) {
        if (variant_type == "double") return value.GetDouble();
        // Converted so that the JSON value stays a float: a long 3 becomes 3.0.
        if (variant_type == "long") return static_cast<double>(value.GetLong());
    } else if (is_int_type(kind)) {
        if (variant_type == "long") return static_cast<long long>(value.GetLong());
        if (variant_type == "longlong") return static_cast<long long>(value.GetLongLong().GetValue());
        if (variant_type == "double") return static_cast<long long>(value.GetDouble());
    } else if (kind == PropertyType::boolean) {
        if (variant_type == "bool") return value.GetBool();
    } else if (kind == PropertyType::list) {
        json items = json::array();
        for (const wxString& item : value.GetArrayString()) items.push_back(from_wx(item));
        return items;
    } else if (kind == PropertyType::colour) {
        wxColour colour;
        colour << value;
        // HTML syntax gives text such as "#ff0000" for an opaque colour, which to_variant can
        // parse again.
        return from_wx(colour.GetAsString(wxC2S_HTML_SYNTAX));
    }
    return from_wx(property.GetValueAsString(wxPG_FULL_VALUE));
}

// Rebuilds the whole change set from the modified flags instead of patching it, so a property
// whose flag was cleared drops out. Modified rows that are now empty are skipped, as they hold no
// value to write to the layers.
void StitchLayerEditor::record_changes() {
    json changes = json::object();
    if (grid_) {
        for (auto it = grid_->GetIterator(wxPG_ITERATE_PROPERTIES); !it.AtEnd(); ++it) {
            wxPGProperty* property = it.GetProperty();
            if (!property->HasFlag(wxPG_PROP_MODIFIED) || property->IsValueUnspecified()) continue;
            json value = property_value(*property);
            if (!value.is_null()) changes[from_wx(property->GetName())] = std::move(value);
        }
    }
    model.set_changes(std::move(changes));
}

void StitchLayerEditor::notify(const std::string& name, const json& value) const {
    if (change_callback_) change_callback_(name, value);
}

void StitchLayerEditor::on_property_changed(wxPropertyGridEvent& event) {
    wxPGProperty* property = event.GetProperty();
    if (!property) return;
    // Recorded before the callback runs, so that a callback reading the model finds this edit in
    // it.
    record_changes();
    const std::string name = from_wx(property->GetName());
    const json value = property_value(*property);
    notify(name, value);
    debug().log("Changed property: %s = %s", name, [&] { return value.dump(); });
}

void StitchLayerEditor::on_select(wxPropertyGridEvent& event) {
    wxPGProperty* row = event.GetProperty();
    // The event carries no property when the selection is cleared; the help text then stays as it
    // was.
    if (!row) {
        if (undo_button_) undo_button_->Disable();
        if (reset_button_) reset_button_->Disable();
        return;
    }
    show_help(row);
    const bool property = !row->IsCategory();
    if (undo_button_) undo_button_->Enable(property);
    if (reset_button_) reset_button_->Enable(property);
    // An empty value (the layers differ) starts from the most frequent one when focused.
    if (auto* numeric = dynamic_cast<KorvanellNumericProperty*>(row); numeric && numeric->take_initial_value()) {
        // The open editor control was created while the value was still empty, so it has to be
        // refreshed to show the value just taken.
        if (grid_) grid_->RefreshEditor();
    }
}

void StitchLayerEditor::on_undo() {
    if (!grid_) return;
    wxPGProperty* row = grid_->GetSelection();
    if (!row || row->IsCategory()) return;
    const std::string name = from_wx(row->GetName());
    const json* common = model.common_value(name);
    // Layers that differed have no common value to go back to.
    if (!common) return;
    auto type = types_.find(name);
    if (type == types_.end()) return;
    // This acts like an edit by the user: the grid sends its change event, so on_property_changed
    // runs, and with it the callback, while the row is still flagged as modified.
    grid_->ChangePropertyValue(row, to_variant(*common, type->second));
    row->SetModifiedStatus(false);
    grid_->RefreshEditor();
    // The change event recorded the row as modified, so the set is rebuilt now that the flag is
    // cleared.
    record_changes();
}

// Works like on_undo but goes to the model's default, which exists even where the layers differ;
// without a default the row is left alone.
void StitchLayerEditor::on_reset() {
    if (!grid_) return;
    wxPGProperty* row = grid_->GetSelection();
    if (!row || row->IsCategory()) return;
    const std::string name = from_wx(row->GetName());
    const json* fallback = model.default_value(name);
    if (!fallback) return;
    auto type = types_.find(name);
    if (type == types_.end()) return;
    grid_->ChangePropertyValue(row, to_variant(*fallback, type->second));
    // The default is a change unless every layer already held it.
    const json* common = model.common_value(name);
    // If all layers hold 2.5 and the default is 2.5, nothing is left to save. If they hold 3.0, or
    // differ and so have no common value, the flag stays and 2.5 is recorded as a change.
    if (common && *common == *fallback) row->SetModifiedStatus(false);
    grid_->RefreshEditor();
    record_changes();
}

void StitchLayerEditor::on_sash_position_changing(wxSplitterEvent& event) {
    // This event comes from the user dragging the sash, so from here on resizes stop restoring the
    // old position and on_sash_position_changed may store the new one.
    pending_sash_.reset();
    event.Skip();
}

void StitchLayerEditor::on_splitter_size(wxSizeEvent& event) {
    // Runs before the splitter lays out its panes for the new size, which then places the sash.
    if (pending_sash_ && splitter_ && splitter_->IsSplit()) splitter_->SetSashPosition(*pending_sash_, false);
    event.Skip();
}

void StitchLayerEditor::on_sash_position_changed(wxSplitterEvent& event) {
    // Only a position the user chose is kept; the splitter also reports the places its own
    // sizing gives the sash.
    if (pending_sash_) {
        event.Skip();
        return;
    }
    try {
        // The stored position is measured from the top, unlike the negative default: after a drag
        // to 350, the next panel opens with a grid pane about 350 pixels high.
        global_settings().set(SASH_SETTING, event.GetSashPosition());
    } catch (const std::exception&) {
        // A settings file that cannot be written only loses the pane size for next time.
    }
    event.Skip();
}

// Fills the lower pane from the row's label and help string, for categories as well as properties;
// null empties the page.
void StitchLayerEditor::show_help(wxPGProperty* row) {
    if (!help_box_) return;
    if (!row) {
        help_box_->SetPage(wxEmptyString);
        return;
    }
    help_box_->SetPage(to_wx(format_help(from_wx(row->GetLabel()), from_wx(row->GetHelpString()))));
}

// Picks the editor by the first layer's id alone, so the caller must pass layers of one kind. The
// result is null for an empty list or a kind without an editor, and callers have to handle that.
std::unique_ptr<StitchLayerEditor> make_stitch_layer_editor(const std::vector<StitchLayer*>& layers,
                                                            StitchLayerEditor::ChangeCallback change_callback) {
    if (layers.empty()) return nullptr;
    if (layers.front()->layer_id() == "RunningStitch")
        return std::make_unique<RunningStitchLayerEditor>(layers, std::move(change_callback));
    return nullptr;
}

}  // namespace korvanell::gui
