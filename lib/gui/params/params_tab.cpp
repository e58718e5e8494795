/*
 * Builds one scrollable page of inputs from a tab's records and answers TabState's questions by
 * reading those widgets. A widget event goes through changed() to param_changed(), which reads the
 * inputs back through input_value() and writes them into the nodes. Three mechanisms act on the
 * rows: the tab's toggle and the boolean rows enable them, while choices show or hide them;
 * input_usable() joins the results, so a disabled or hidden input is not collected. During build()
 * the flag building_ holds back change handling and relayouts until the widgets and their maps are
 * complete.
 */
#include "lib/gui/params/params_tab.h"

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/utils/paths.h"
#include "toolkit/parse.h"

namespace korvanell::gui {

namespace {

struct OptionView {
    std::string id;
    std::string name;
    std::optional<std::string> preview_image;
};

// Brings the three forms of a choice to one shape. A plain text serves as both id and name, an
// option without a name shows its id, and a null lock definition gives empty fields.
OptionView option_view(const ParamChoice& choice) {
    if (const auto* text = std::get_if<std::string>(&choice)) return {*text, *text, std::nullopt};
    if (const auto* option = std::get_if<ParamOption>(&choice)) {
        return {option->id.value_or(""), option->name.value_or(option->id.value_or("")), option->preview_image};
    }
    const LockDefinitionPtr& lock = std::get<LockDefinitionPtr>(choice);
    if (!lock) return {};
    return {lock->id, lock->name, lock->preview_image};
}

// Reads an index however it is stored: 2, 2.9 and "2" all give 2, as fractions are cut off.
// Booleans, null and unreadable text give nothing, which callers treat as no index.
std::optional<long long> whole_number(const json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) return static_cast<long long>(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    return toolkit::parse_integer(value.get<std::string>(), {.plus_sign = false});
}

wxBitmap icon_bitmap(const std::string& name) {
    // The handler is registered once and then belongs to wxImage. The wxLogNull below keeps a
    // missing file from raising a message; the caller gets an invalid bitmap instead and has to
    // test IsOk().
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path file = get_resource_dir("icons") / name;
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(to_wx(file.string()), wxBITMAP_TYPE_PNG) || !image.IsOk()) return wxNullBitmap;
    return wxBitmap(image);
}

wxBitmap preview_bitmap(const std::optional<std::string>& file) {
    if (!file) return wxNullBitmap;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(to_wx(*file)) || !image.IsOk()) return wxNullBitmap;
    // Scales to a fixed square without keeping the proportions, so a picture that is not square
    // appears stretched.
    return wxBitmap(image.Rescale(60, 60, wxIMAGE_QUALITY_HIGH));
}

}  // namespace

ParamsTab::ParamsTab(wxWindow* parent, std::string name, std::vector<ParamEntry> params,
                     std::vector<ElementPtr> elements, std::shared_ptr<DocumentLock> lock)
    : wxScrolledWindow(parent, wxID_ANY),
      TabState(std::move(name), std::move(params), std::move(elements), std::move(lock)) {
    // Runs in the constructor body because it calls TabState functions that come back through this
    // class's overrides, which the base constructor could not reach yet.
    build();
}

// A pending shot would otherwise deliver its event to a window that is being destroyed.
ParamsTab::~ParamsTab() { resize_timer_.Stop(); }

bool ParamsTab::enabled() const { return toggle_checkbox ? toggle_checkbox->GetValue() : true; }

std::optional<std::string> ParamsTab::input_to_param_name(const wxWindow* input) const {
    for (const auto& [name, entry] : inputs_) {
        if (entry.window == input) return name;
    }
    return std::nullopt;
}

void ParamsTab::build() {
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, to_wx(_("Inkscape objects")));
    // The qualified call is needed because this class's description member, the text control,
    // hides the method of the same name.
    description = new wxStaticText(box->GetStaticBox(), wxID_ANY, to_wx(TabState::description()));
    box->Add(description, 1, wxALL | wxEXPAND, 5);
    main->Add(box, 0, wxALL | wxEXPAND, 5);

    if (toggle()) {
        const Param& param = *toggle()->param;
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(create_change_indicator(param.name), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        toggle_checkbox = new wxCheckBox(this, wxID_ANY, to_wx(param.description));
        toggle_checkbox->SetValue(initial_toggle_checked());
        if (param.tooltip) toggle_checkbox->SetToolTip(to_wx(*param.tooltip));
        toggle_checkbox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_toggle_clicked(); });
        param_name_to_input[param.name] = toggle_checkbox;
        inputs_[param.name] = {InputKind::check, toggle_checkbox};
        row->Add(toggle_checkbox, 1, wxALIGN_CENTER_VERTICAL);
        main->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }

    // Four columns: indicator, label, input, and unit or button. Each record must add exactly four
    // cells, with an empty text standing in for a missing unit, or the following rows would shift.
    // Column 2, the input, takes the spare width.
    grid_ = new wxFlexGridSizer(4, 15, 10);
    grid_->AddGrowableCol(2);
    for (const ParamEntry& entry : rows()) {
        const Param& param = *entry.param;
        std::vector<wxWindow*> cells;

        wxButton* indicator = create_change_indicator(param.name);
        grid_->Add(indicator, 0, wxALIGN_CENTER_VERTICAL);
        cells.push_back(indicator);

        auto* label = new wxStaticText(this, wxID_ANY, to_wx(param.description));
        label->Wrap(150);
        if (param.tooltip) label->SetToolTip(to_wx(*param.tooltip));
        grid_->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 5);
        param_labels[param.name] = label;
        cells.push_back(label);

        InputKind kind = InputKind::text;
        wxWindow* input = create_input(entry, kind);
        if (param.tooltip) input->SetToolTip(to_wx(*param.tooltip));
        grid_->Add(input, 1, wxALIGN_CENTER_VERTICAL | wxEXPAND | wxLEFT, 10);
        param_name_to_input[param.name] = input;
        inputs_[param.name] = {kind, input};
        cells.push_back(input);

        if (param.type == "random_seed") {
            auto* reroll = new wxButton(this, wxID_ANY, to_wx(_("Re-roll")));
            const wxBitmap icon = icon_bitmap(is_dark_theme() ? "randomize_20x20_dark.png" : "randomize_20x20.png");
            if (icon.IsOk()) reroll->SetBitmap(icon);
            reroll->Bind(wxEVT_BUTTON, [this, name = param.name](wxCommandEvent&) { on_reroll(name); });
            reroll_buttons[param.name] = reroll;
            grid_->Add(reroll, 0, wxALIGN_CENTER_VERTICAL);
            cells.push_back(reroll);
        } else {
            auto* unit = new wxStaticText(this, wxID_ANY, to_wx(param.unit.value_or("")));
            grid_->Add(unit, 0, wxALIGN_CENTER_VERTICAL);
            cells.push_back(unit);
        }
        grid_widgets_.insert(grid_widgets_.end(), cells.begin(), cells.end());

        // A row bound to choices starts hidden and is filed under each of its (choice, value)
        // pairs. With the pair (c, "2") it appears when c has the value "2". The lists must be
        // complete before update_choice_widgets() runs below.
        if (param.select_items) {
            for (wxWindow* cell : cells) cell->Hide();
            for (const auto& item : *param.select_items) {
                auto& list = choice_widgets_[item];
                list.insert(list.end(), cells.begin(), cells.end());
            }
        }
    }
    main->Add(grid_, 1, wxALL | wxEXPAND, 10);
    SetSizer(main);

    update_choice_widgets();

    SetScrollRate(0, 20);
    SetMinSize(wxSize(main->GetMinSize().x, 200));
    FitInside();

    // No pair or dependents are linked during construction, so this affects the tab's own rows
    // alone.
    update_toggle_state();
    // Calls param_changed() directly, because changed() does nothing while building. The toggle is
    // thus marked and written as soon as the page exists; no change hook can be set yet, so none
    // runs.
    if (toggle() && toggle()->param->name == "satin_column") param_changed("satin_column");
    // Needed here because enable_rows() leaves this step out while building.
    update_enable_widgets();

    resize_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { update_description(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Restarting the timer on each size event lets a drag of the window border cause one
        // rewrap, 50 ms after the last event. Skip() passes the event on to the default handling.
        resize_timer_.StartOnce(50);
        event.Skip();
    });
    building_ = false;
}

// Picks the widget by the record's type and reports its kind, on which the later casts of the
// stored window rely. Other types get a text field, or an editable list when the elements differ.
wxWindow* ParamsTab::create_input(const ParamEntry& entry, InputKind& kind) {
    const Param& param = *entry.param;
    const std::string& name = param.name;
    const std::optional<json> value = single_value(entry);

    if (param.type == "boolean") {
        kind = InputKind::check;
        // Only differing values show the third state; a click always gives a plain answer.
        auto* check = new wxCheckBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
        if (entry.values.size() > 1) {
            check->Set3StateValue(wxCHK_UNDETERMINED);
        } else {
            check->Set3StateValue(value && boolean_value(*value) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
        }
        check->Bind(wxEVT_CHECKBOX, [this, name](wxCommandEvent&) {
            changed(name);
            update_enable_widgets(name);
        });
        return check;
    }

    if (param.type == "dropdown") {
        kind = InputKind::choice;
        auto* choice = new wxChoice(this, wxID_ANY);
        for (const ParamChoice& option : param.options) choice->Append(to_wx(option_view(option).name));
        // A dropdown stores the option's position. With three options "2" selects the third; "7"
        // or unreadable text falls back to the first, and an empty list gets -1, no selection. If
        // the elements differ, the first value is shown.
        const json shown = entry.values.empty() ? json(nullptr) : entry.values.front();
        const std::optional<long long> index = whole_number(shown);
        const int count = static_cast<int>(choice->GetCount());
        choice->SetSelection(index && *index >= 0 && *index < count ? static_cast<int>(*index) : (count ? 0 : -1));
        choice->Bind(wxEVT_CHOICE, [this, name](wxCommandEvent&) {
            // The rows are shown or hidden first, because changed() collects values at once and
            // skips hidden inputs.
            update_choice_widgets(name);
            changed(name);
        });
        // The entry registers this parameter as one that can control rows; the empty value means
        // that no rows have been shown for it yet.
        dict_of_choices_[name] = std::nullopt;
        return choice;
    }

    if (param.type == "combo") {
        kind = InputKind::picture_list;
        auto* list = new wxBitmapComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                          wxCB_READONLY);
        // Registered early, since select_picture_option() looks the list up in inputs_ before
        // build() gets to store it.
        inputs_[name] = {kind, list};
        add_picture_list_entries(*list, param);
        select_picture_option(name, entry.values.empty() ? json(nullptr) : entry.values.front());
        list->Bind(wxEVT_COMBOBOX, [this, name](wxCommandEvent&) {
            update_choice_widgets(name);
            changed(name);
        });
        dict_of_choices_[name] = std::nullopt;
        return list;
    }

    // The combo starts empty and offers the differing values, so no element's value is presented
    // as the common one.
    if (entry.values.size() > 1) {
        kind = InputKind::editable_combo;
        std::vector<std::string> texts;
        for (const json& v : entry.values) texts.push_back(value_text(v));
        // Values that differ as json can read the same, such as the text "2" and a numeric default
        // 2; sorting brings them together so that unique() drops the repeat.
        std::ranges::sort(texts);
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        wxArrayString items;
        for (const std::string& text : texts) items.Add(to_wx(text));
        auto* combo =
            new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, items, wxCB_DROPDOWN);
        combo->Bind(wxEVT_COMBOBOX, [this, name](wxCommandEvent&) { changed(name); });
        combo->Bind(wxEVT_TEXT, [this, name](wxCommandEvent&) { changed(name); });
        return combo;
    }

    kind = InputKind::text;
    // The starting text is passed before the handler is bound, so it does not count as a change.
    auto* text = new wxTextCtrl(this, wxID_ANY, value ? to_wx(value_text(*value)) : wxString());
    text->Bind(wxEVT_TEXT, [this, name](wxCommandEvent&) { changed(name); });
    return text;
}

void ParamsTab::add_picture_list_entries(wxBitmapComboBox& list, const Param& param) {
    // Each entry keeps its option's id as client data, owned by the list.
    if (param.options.empty()) {
        list.Append(to_wx(_("No options available")), wxNullBitmap, new wxStringClientData("not_available"));
        return;
    }
    // Entries keep the order of the options; select_picture_option() depends on this when it uses
    // the default as a position.
    for (const ParamChoice& choice : param.options) {
        const OptionView option = option_view(choice);
        list.Append(to_wx(option.name), preview_bitmap(option.preview_image), new wxStringClientData(to_wx(option.id)));
    }
}

void ParamsTab::select_picture_option(const std::string& name, const json& value) {
    auto* list = static_cast<wxBitmapComboBox*>(inputs_.at(name).window);
    const ParamEntry* known = entry(name);
    // Ids are compared as text, so a numeric value can match too. A match wins over a position:
    // the value "1" first looks for the id "1", and the default is tried as an index only after
    // the search fails.
    const wxString wanted = to_wx(value_text(value));
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        auto* data = static_cast<wxStringClientData*>(list->GetClientObject(i));
        if (data && data->GetData() == wanted) {
            list->SetSelection(static_cast<int>(i));
            return;
        }
    }
    // No option has that id: the record's default as an index, else the first entry.
    const std::optional<long long> index = known ? whole_number(known->param->default_value) : std::nullopt;
    const int count = static_cast<int>(list->GetCount());
    list->SetSelection(index && *index >= 0 && *index < count ? static_cast<int>(*index) : (count ? 0 : -1));
}

wxButton* ParamsTab::create_change_indicator(const std::string& name) {
    auto* button = new wxButton(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(28, 28), wxBORDER_NONE);
    button->SetToolTip(to_wx(_("Click to force this parameter to be saved when you click \"Apply and Quit\"")));
    button->Bind(wxEVT_BUTTON, [this, name](wxCommandEvent&) { param_changed(name); });
    param_change_indicators[name] = button;
    return button;
}

void ParamsTab::show_changed(const std::string& name) {
    const auto found = param_change_indicators.find(name);
    if (found == param_change_indicators.end()) return;
    // Loaded once and shared by the tabs. If loading fails, the new tooltip is still set.
    static const wxBitmap pencil = icon_bitmap("pencil_20x20.png");
    if (pencil.IsOk()) found->second->SetBitmapLabel(pencil);
    found->second->SetToolTip(to_wx(_("This parameter will be saved when you click \"Apply and Quit\"")));
}

void ParamsTab::changed(const std::string& name) {
    // Events raised while the page is being built are not the user's and must not mark parameters
    // for saving.
    if (building_) return;
    param_changed(name);
}

void ParamsTab::update_toggle_clicked() {
    if (toggle()) changed(toggle()->param->name);
    // Follows the write of this tab's toggle, so the paired and dependent tabs react after this
    // tab's new state is in the nodes.
    update_toggle_state();
    update_enable_widgets();
}

void ParamsTab::set_toggle_checked(bool checked) {
    // SetValue() on a check box sends no event, so the caller marks and writes the change itself
    // and the click handler does not run again.
    if (toggle_checkbox) toggle_checkbox->SetValue(checked);
}

void ParamsTab::set_toggle_clickable(bool clickable) {
    if (toggle_checkbox) toggle_checkbox->Enable(clickable);
}

void ParamsTab::enable_rows(bool enable) {
    // Switching on enables the whole grid, including inputs whose controlling check box is off;
    // the next step turns those off again.
    for (wxWindow* widget : grid_widgets_) widget->Enable(enable);
    if (enable && !building_) update_enable_widgets();
}

std::string ParamsTab::choice_value(const std::string& name) const {
    const Input& input = inputs_.at(name);
    // Returns text in the form used by the second part of the select_items pairs: the position for
    // a dropdown, "-1" when nothing is selected, and the option's id for a picture list.
    if (input.kind == InputKind::choice) {
        return std::to_string(static_cast<wxChoice*>(input.window)->GetSelection());
    }
    auto* list = static_cast<wxBitmapComboBox*>(input.window);
    const int selected = list->GetSelection();
    if (selected < 0) return {};
    auto* data = static_cast<wxStringClientData*>(list->GetClientObject(static_cast<unsigned>(selected)));
    return data ? from_wx(data->GetData()) : std::string();
}

void ParamsTab::update_choice_widgets(const std::optional<std::string>& only) {
    // In layout order: the rows of the tab's records.
    for (const ParamEntry& row : rows()) {
        const std::string& name = row.param->name;
        const auto last = dict_of_choices_.find(name);
        if (last == dict_of_choices_.end() || (only && *only != name)) continue;
        const std::string current = choice_value(name);
        // Hiding comes before showing because a row can be filed under both the old and the new
        // value. Moving from "1" to "2", a row listed under both is hidden and shown again; the
        // reverse order would leave it hidden.
        if (last->second && *last->second != current) {
            const auto hidden = choice_widgets_.find({name, *last->second});
            if (hidden != choice_widgets_.end()) {
                for (wxWindow* widget : hidden->second) widget->Hide();
            }
        }
        const auto shown = choice_widgets_.find({name, current});
        if (shown != choice_widgets_.end()) {
            for (wxWindow* widget : shown->second) widget->Show();
        }
        last->second = current;
    }
    if (!building_) relayout();
}

void ParamsTab::update_enable_widgets(const std::optional<std::string>& only) {
    for (const ParamEntry& row : rows()) {
        const Param& param = *row.param;
        if (param.type != "boolean" || !param.enables) continue;
        if (only && *only != param.name) continue;
        const auto* check = static_cast<wxCheckBox*>(inputs_.at(param.name).window);
        // An undetermined box counts as unchecked; nothing is usable while the tab is off.
        const bool on = check->Get3StateValue() == wxCHK_CHECKED && enabled();
        // Names without an input or label in this tab are passed over. The row's indicator and
        // unit keep their state.
        for (const std::string& target : *param.enables) {
            if (const auto input = inputs_.find(target); input != inputs_.end()) input->second.window->Enable(on);
            if (const auto label = param_labels.find(target); label != param_labels.end()) label->second->Enable(on);
        }
    }
}

json ParamsTab::input_value(const std::string& name) const {
    const Input& input = inputs_.at(name);
    // The json type returned here decides which set_param() overload apply() uses: a boolean, an
    // integer position or a text. An undetermined box reads as false.
    switch (input.kind) {
        case InputKind::check: return static_cast<wxCheckBox*>(input.window)->Get3StateValue() == wxCHK_CHECKED;
        case InputKind::choice: return static_cast<wxChoice*>(input.window)->GetSelection();
        case InputKind::picture_list: return choice_value(name);
        case InputKind::text: return from_wx(static_cast<wxTextCtrl*>(input.window)->GetValue());
        case InputKind::editable_combo: return from_wx(static_cast<wxComboBox*>(input.window)->GetValue());
    }
    return nullptr;
}

bool ParamsTab::input_usable(const std::string& name) const {
    const auto found = inputs_.find(name);
    // IsShown() looks at the widget's own flag, not at whether it is on screen, so inputs on a
    // notebook page in the background remain usable. IsEnabled() also takes disabled parent
    // windows into account.
    return found != inputs_.end() && found->second.window->IsEnabled() && found->second.window->IsShown();
}

void ParamsTab::load_input(const std::string& name, const json& value) {
    const Input& input = inputs_.at(name);
    switch (input.kind) {
        case InputKind::check: {
            auto* check = static_cast<wxCheckBox*>(input.window);
            // The tab's toggle is a two-state box, while boolean rows are created with three
            // states.
            if (check->Is3State()) {
                check->Set3StateValue(boolean_value(value) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
            } else {
                check->SetValue(boolean_value(value));
            }
            break;
        }
        case InputKind::choice: {
            auto* choice = static_cast<wxChoice*>(input.window);
            const std::optional<long long> index = whole_number(value);
            const int count = static_cast<int>(choice->GetCount());
            choice->SetSelection(index && *index >= 0 && *index < count ? static_cast<int>(*index) : (count ? 0 : -1));
            break;
        }
        case InputKind::picture_list: select_picture_option(name, value); break;
        // Setting the text notifies the change as typing does.
        case InputKind::text: static_cast<wxTextCtrl*>(input.window)->SetValue(to_wx(value_text(value))); break;
        case InputKind::editable_combo:
            static_cast<wxComboBox*>(input.window)->SetValue(to_wx(value_text(value)));
            break;
    }
}

void ParamsTab::after_load() {
    // Check boxes and lists set by load_input() send no events, so the steps their handlers would
    // have taken are made up for here.
    update_enable_widgets();
    update_choice_widgets();
    relayout();
}

void ParamsTab::on_reroll(const std::string& name) {
    // One element gives at most one distinct value, so create_input() made a plain text field and
    // the cast below holds.
    if (elements().size() == 1) {
        // Counts as a change of the field, written at once.
        static_cast<wxTextCtrl*>(inputs_.at(name).window)->SetValue(to_wx(new_random_seed()));
    } else {
        // Each element gets its own seed, written straight into its node. The parameter is not
        // added to the changed set, as a later apply() would then put the field's single value
        // into every element; show_changed() below just draws the mark.
        with_document([&] {
            for (const ElementPtr& element : elements()) element->set_param(name, new_random_seed());
        });
    }
    show_changed(name);
    changed_hook();
}

void ParamsTab::update_description() {
    if (!description) return;
    // Wrap() puts line breaks into the label, so the full text has to be set again before wrapping
    // to a new width. This also picks up relations added after construction.
    description->SetLabel(to_wx(TabState::description()));
    const int width = GetSize().x - 20;
    if (width > 0) description->Wrap(width);
    relayout();
}

void ParamsTab::relayout() {
    // Layout() places the widgets and FitInside() adapts the scrollable area, which changes when
    // rows are shown or hidden.
    Layout();
    FitInside();
}

}  // namespace korvanell::gui
