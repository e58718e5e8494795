/*
 * Lets a user edit a font's JSON description, advances and kerning pairs beside a live stitch
 * preview. The constructor gives the worker its own document, starts the renderer, builds and
 * binds the controls, then loads a font, which fills font_meta, the working tables and both lists.
 * Handlers write edits into those copies; update_preview() records the selected row, publishes a
 * snapshot in RenderState under its mutex and triggers the renderer, whose hook lays out the
 * snapshot and turns its paths into a stitch plan. apply() hands the working copies to the model
 * for writing, while cancel() finishes without doing so.
 */
#include "lib/gui/edit_json/main_panel.h"

#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "host/extension.h"
#include "host/style.h"
#include "lib/classification/nodes.h"
#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/edit_json/controls.h"
#include "lib/gui/edit_json/settings_panel.h"
#include "lib/gui/warnings.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/lettering/categories.h"
#include "lib/lettering/font.h"
#include "lib/lettering/utils.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/settings.h"

namespace korvanell::gui::edit_json {

namespace model = korvanell::edit_json;
using json = nlohmann::ordered_json;

namespace {

// A missing key and a value of another type, null included, both read as empty text, so callers
// can fill a control without checking the JSON first.
std::string meta_text(const json& meta, const char* key) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers count as numbers here as well as floating-point values. Anything else gives the
// fallback: without a "min_scale" the spin control shows 1, without a "size" it shows 0.
double meta_number(const json& meta, const char* key, double fallback) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

// Shared by the panel and the render hook through a shared_ptr, so it lives as long as either
// holds it. The panel replaces `inputs` and the hook picks it up; the two lengths are set before
// the renderer starts and are only read afterwards.
struct LetteringEditJsonPanel::RenderState {
    // What one render lays out: the snapshot and the font it comes from.
    struct Inputs {
        model::PreviewSnapshot snapshot;
        std::shared_ptr<Font> font;
        // A raw pointer obtained from `font`, which is why the two are stored and handed over
        // together.
        const FontVariant* variant = nullptr;
    };

    // Guards the `inputs` pointer alone. What it points to is const once published, so the hook
    // can read it without holding the lock for the length of a render.
    std::mutex inputs_mutex;
    std::shared_ptr<const Inputs> inputs;
    // The worker's own copy of the document and its layer; only the worker touches them.
    std::unique_ptr<host::Document> document;
    // Stays empty when the request has no document or layer, or when the layer's place lies beyond
    // the root's children. The hook then returns no plan.
    host::Node layer;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

// ---- the two lists' rows ----

class LetteringEditJsonPanel::GlyphSource : public ListSource {
public:
    // Keeps a reference to the panel's vector, not to its elements, so update_glyph_list() may
    // assign a whole new set of rows without giving the list a new source.
    explicit GlyphSource(std::vector<model::GlyphRow>& rows) : rows_(rows) {}
    std::size_t rows() const override { return rows_.size(); }
    std::string text(std::size_t row, int column) const override {
        const model::GlyphRow& r = rows_[row];
        // Column 0 holds the checkbox, which goes through checked() and set_checked(), so it has
        // no text.
        switch (column) {
            case 1: return r.name;
            case 2: return r.current;
            case 3: return r.new_text;
            default: return {};
        }
    }
    void set_text(std::size_t row, int column, std::string text) override {
        // Only the new advance can be typed; text for another column is dropped. The working table
        // is not touched here: that happens when the row is recorded.
        if (column == 3) rows_[row].new_text = std::move(text);
    }
    bool checked(std::size_t row) const override { return rows_[row].use_default; }
    void set_checked(std::size_t row, bool checked) override { rows_[row].use_default = checked; }

private:
    std::vector<model::GlyphRow>& rows_;
};

class LetteringEditJsonPanel::KerningSource : public ListSource {
public:
    // Takes the panel rather than a table because the table to show changes with the font and with
    // legacy conversion. Asking kerning_pairs() for each cell picks the right one at that moment.
    KerningSource(model::KerningListModel& rows, LetteringEditJsonPanel& panel) : rows_(rows), panel_(panel) {}
    std::size_t rows() const override { return rows_.rows(); }
    std::string text(std::size_t row, int column) const override {
        return rows_.text(row, column, panel_.kerning_pairs());
    }
    void set_text(std::size_t row, int column, std::string text) override {
        if (column == 2) rows_.set_new_text(row, std::move(text));
    }

private:
    model::KerningListModel& rows_;
    LetteringEditJsonPanel& panel_;
};

// ---- the render hook ----

namespace {

using Dispatcher = PreviewRenderer::Dispatcher;

// Declared ahead of its definition because the constructor below hands it to the renderer.
std::shared_ptr<const StitchPlan> render_stitch_plan(LetteringEditJsonPanel::RenderState& state,
                                                     const Dispatcher& call_after,
                                                     const std::function<void(std::string)>& show_warning);

}  // namespace

// ---- construction ----

LetteringEditJsonPanel::LetteringEditJsonPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator),
      request_(keywords.request),
      render_state_(std::make_shared<RenderState>()) {
    RenderState& state = *render_state_;
    state.collapse_len_mm = request_->collapse_len_mm;
    state.min_stitch_len_mm = request_->min_stitch_len_mm;
    // The worker lays out in a copy of its own, so that the command's document is never
    // touched while the window is open; the layer is found by its place.
    if (request_->document && request_->layer) {
        // The copy shares no nodes with the original, so the layer is carried over by position:
        // index 2 in the request's document selects children[2] of the copy's root. This expects
        // the layer to be a direct child of the root.
        const std::size_t index = request_->layer.index();
        state.document = host::Document::parse(request_->document->to_string());
        const std::vector<host::Node> children = state.document->root().children();
        if (index < children.size()) state.layer = children[index];
    }

    const Dispatcher call_after = gui_dispatcher();
    // The hook holds the shared state by value, so that state stays alive for as long as the hook
    // does. Its warnings pass through call_after, since they end in show_warning(), which changes
    // controls.
    start_renderer([shared = render_state_, call_after, panel = this] {
        return render_stitch_plan(*shared, call_after, [panel](std::string text) { panel->show_warning(text); });
    });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    warning_panel = new WarningPanel(this);
    warning_panel->Hide();
    sizer->Add(warning_panel, 0, wxEXPAND | wxALL, 10);
    notebook = new wxNotebook(this, wxID_ANY);
    settings_panel = new SettingsPanel(notebook, [this](const std::string& filter) { update_kerning_list(filter); });
    notebook->AddPage(settings_panel, to_wx(_("Settings")));
    help_panel = new HelpPanel(notebook);
    notebook->AddPage(help_panel, to_wx(_("Help")));
    sizer->Add(notebook, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(sizer);

    // The sources must exist before the lists get their pointers, and the lists do not own them.
    // Both row tables are still empty here; on_font_changed() fills them.
    glyph_source_ = std::make_unique<GlyphSource>(glyph_rows_);
    kerning_source_ = std::make_unique<KerningSource>(kerning_rows_, *this);
    settings_panel->glyph_list->set_source(glyph_source_.get());
    settings_panel->kerning_list->set_source(kerning_source_.get());
    settings_panel->kerning_page->SetFocus();
    // Chosen before bind_controls(), so this page change does not reach the panel's own handler.
    settings_panel->notebook->SetSelection(model::KERNING_PAGE);
    bind_controls();

    set_font_list();
    std::string last_font;
    try {
        // A missing entry or one that is not a string leaves last_font empty, and
        // on_font_changed() settles which font to take.
        const json stored = global_settings().get("last_font");
        if (stored.is_string()) last_font = stored.get<std::string>();
    } catch (const std::out_of_range&) {}
    // A name no entry has leaves the chooser empty: the first font is taken then.
    if (fonts.contains(last_font)) settings_panel->font_chooser->SetStringSelection(to_wx(last_font));
    // Until now building_ has made on_font_changed(), set_meta() and update_preview() return at
    // once. It has to be cleared before the call below, or no font would be loaded.
    building_ = false;
    on_font_changed();
}

LetteringEditJsonPanel::~LetteringEditJsonPanel() {
    // The lists outlive neither their sources nor this panel's tables.
    if (settings_panel) {
        // The list controls are child windows, destroyed by the base class after this class's
        // members are gone. Without this they would still point at deleted sources in between.
        settings_panel->glyph_list->set_source(nullptr);
        settings_panel->kerning_list->set_source(nullptr);
    }
}

void LetteringEditJsonPanel::bind_controls() {
    SettingsPanel& s = *settings_panel;
    s.font_chooser->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { on_font_changed(); });
    for (wxTextCtrl* text : {s.text_before, s.text_after, s.text_multiline}) {
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_text_changed(); });
    }
    s.notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        // Skip() lets the notebook go on with its own handling of the page change. The same holds
        // for the list selections below.
        event.Skip();
        update_preview();
    });
    s.cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    s.apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    // Builds one handler per text field. The control pointer and key are captured by value because
    // the handler outlives this function; `refresh` is true only for keys whose change should
    // redraw the preview at once.
    const auto text_key = [this](wxTextCtrl* control, const char* key, bool refresh) {
        control->Bind(wxEVT_TEXT, [this, control, key, refresh](wxCommandEvent&) {
            set_meta(key, from_wx_until_nul(control->GetValue()), refresh);
        });
    };
    FontInfo& info = *s.font_info;
    text_key(info.name, "name", false);
    text_key(info.description, "description", false);
    text_key(info.font_license, "font_license", false);
    text_key(info.original_font, "original_font", false);
    text_key(info.original_font_url, "original_font_url", false);
    info.text_direction->Bind(wxEVT_CHOICE, [this, &info](wxCommandEvent&) {
        set_meta("text_direction", info.text_direction->GetSelection() == 1 ? "rtl" : "ltr", true);
    });
    info.keywords->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_keyword_changed(); });

    FontSettings& settings = *s.font_settings;
    settings.default_variant->Bind(wxEVT_CHOICE, [this, &settings](wxCommandEvent&) {
        // GetSelection() gives -1 when nothing is chosen; max() turns that into the first entry,
        // so the index is not negative.
        const int position = std::max(0, settings.default_variant->GetSelection());
        set_meta("default_variant", std::string(FontVariant::VARIANT_TYPES[position % 4]), true);
    });
    text_key(settings.default_glyph, "default_glyph", true);
    const auto flag_key = [this](wxCheckBox* box, const char* key) {
        box->Bind(wxEVT_CHECKBOX, [this, box, key](wxCommandEvent&) { set_meta(key, box->GetValue(), false); });
    };
    flag_key(settings.auto_satin, "auto_satin");
    flag_key(settings.scale_cross_stitch_pattern, "scale_cross_stitch_pattern");
    flag_key(settings.reversible, "reversible");
    flag_key(settings.sortable, "sortable");
    settings.letter_case->Bind(wxEVT_CHOICE, [this, &settings](wxCommandEvent&) {
        static constexpr const char* LETTER_CASE[] = {"", "upper", "lower"};
        // No selection (-1) becomes position 0, which stores an empty letter case; 1 stores
        // "upper" and 2 stores "lower".
        const int position = std::clamp(settings.letter_case->GetSelection(), 0, 2);
        set_meta("letter_case", LETTER_CASE[position], false);
    });
    settings.combine_indices->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_combine_indices_changed(); });

    GeneralKerning& kerning = *s.font_kerning;
    const auto spin_key = [this](wxSpinCtrlDouble* spin, const char* key) {
        spin->Bind(wxEVT_SPINCTRLDOUBLE,
                   [this, spin, key](wxSpinDoubleEvent&) { set_meta(key, spin->GetValue(), true); });
    };
    spin_key(kerning.size, "size");
    spin_key(kerning.min_scale, "min_scale");
    spin_key(kerning.max_scale, "max_scale");
    spin_key(kerning.leading, "leading");
    spin_key(kerning.horiz_adv_x_space, "horiz_adv_x_space");
    kerning.horiz_adv_x_default->Bind(wxEVT_SPINCTRLDOUBLE,
                                      [this](wxSpinDoubleEvent&) { on_horiz_adv_x_default_changed(); });
    kerning.glyph_width->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_horiz_adv_x_default_checkbox_changed(); });

    // Selecting a row does more than show it: update_preview() first records the newly selected
    // row in its working table, then asks for its render.
    s.glyph_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        event.Skip();
        update_preview();
    });
    // A glyph edit needs its own step, since the typed number also decides whether the row counts
    // as using the default. A kerning edit has no such flag and goes straight to update_preview().
    s.glyph_list->on_end_edit = [this](long row, int, const std::string& text) { on_glyphlist_update(row, text); };
    s.glyph_list->on_checked = [this](long row) { on_glyph_item_checked(row); };
    s.kerning_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        event.Skip();
        update_preview();
    });
    s.kerning_list->on_end_edit = [this](long, int, const std::string&) { update_preview(); };
}

// ---- fonts ----

void LetteringEditJsonPanel::set_font_list() {
    wxBitmapComboBox& chooser = *settings_panel->font_chooser;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    for (Font& listed : get_font_list()) {
        auto shared = std::make_shared<Font>(std::move(listed));
        const std::string name = shared->marked_custom_font_name();
        wxBitmap image;
        // Any failure here, no preview file or one that does not load, leaves `image` an empty
        // bitmap and the font is still listed. wxLogNull keeps wxWidgets from reporting the failed
        // load to the user while it is in scope.
        if (const std::optional<std::filesystem::path> preview = shared->preview_image()) {
            wxImage loaded;
            wxLogNull quiet;
            if (loaded.LoadFile(to_wx(preview->string()), wxBITMAP_TYPE_PNG)) {
                image = wxBitmap(loaded.Rescale(300, 20, wxIMAGE_QUALITY_HIGH));
            }
        }
        // A later font of the same name takes the name's place in the table.
        fonts[name] = std::move(shared);
        font_names.push_back(name);
        chooser.Append(to_wx(name), image);
    }
}

void LetteringEditJsonPanel::on_font_changed() {
    if (building_) return;
    SettingsPanel& s = *settings_panel;
    // Open editors are dropped before the rows change, so that text typed for the old font cannot
    // end up in a row of the new one.
    s.glyph_list->discard();
    s.kerning_list->discard();
    std::string name = from_wx_until_nul(s.font_chooser->GetValue());
    // An empty or unknown name falls back to the first listed font, and the chooser is set to
    // match.
    if (name.empty() || !fonts.contains(name)) {
        if (font_names.empty()) {
            // No font at all: empty lists, and Apply only closes.
            font.reset();
            default_variant = nullptr;
            glyphs.clear();
            kerning_combinations.clear();
            update_kerning_list();
            update_filter_list();
            update_glyph_list();
            return;
        }
        name = font_names.front();
        s.font_chooser->SetStringSelection(to_wx(name));
    }
    try {
        global_settings().set("last_font", name);
    } catch (const std::runtime_error&) {
        // An unwritable settings file keeps the old choice; editing goes on.
    }

    font = fonts.at(name);
    // The tables are read from the font's metadata only on its first selection. Choosing it again
    // finds the existing entry and with it the edits recorded there earlier.
    auto [tables, fresh] = tables_.try_emplace(font.get());
    if (fresh) {
        // Returns null for an absent key instead of inserting one, so the font's own metadata
        // stays as it was loaded.
        const auto member = [this](const char* key) -> const json* {
            auto it = font->metadata.find(key);
            return it == font->metadata.end() ? nullptr : &*it;
        };
        tables->second.horiz_adv_x = model::WorkingTable::from_json(member("horiz_adv_x"));
        tables->second.kerning_pairs = model::WorkingTable::from_json(member("kerning_pairs"));
    }
    // Cleared before the lookup, because get_variant() may throw. The panel then goes on with no
    // variant and no glyphs: the lists come out empty and update_preview() asks for no render.
    default_variant = nullptr;
    glyphs.clear();
    try {
        default_variant = font->get_variant(font->json_default_variant());
    } catch (const FontError& e) {
        show_warning(e.what());
    }
    if (default_variant) {
        for (const auto& glyph : default_variant->glyph_list()) glyphs.push_back(glyph->name);
        std::sort(glyphs.begin(), glyphs.end());
    }
    kerning_combinations = model::kerning_combinations(glyphs);

    const model::WorkingTable& own = tables->second.kerning_pairs;
    converted_kerning_.reset();
    // A table counts as legacy when it has entries and none of its keys contains a space. Keys
    // "AV" and "To" alone lead to a conversion; a single "A V" among them means the table is used
    // as it is. An empty table is not converted.
    if (!own.items().empty() && std::none_of(own.items().begin(), own.items().end(),
                                             [](const auto& e) { return e.first.find(' ') != std::string::npos; })) {
        converted_kerning_ = model::update_legacy_kerning_pairs(own);
    }

    // This must come first: it rebuilds font_meta, from which the kerning list takes the text
    // direction and the glyph list the default advance. The preview comes after both lists, since
    // it reads their selected rows.
    update_settings();
    update_kerning_list();
    update_filter_list();
    update_glyph_list();
    update_preview();
    writability_warning();
}

model::WorkingTable& LetteringEditJsonPanel::horiz_adv_x() {
    if (!font) return empty_advances_;
    // on_font_changed() has already made this entry. References into a std::map stay valid when
    // other fonts are added, so callers may hold on to the result while they work.
    return tables_[font.get()].horiz_adv_x;
}

model::WorkingTable& LetteringEditJsonPanel::kerning_pairs() {
    if (!font) return empty_kerning_;
    // The converted copy takes precedence, so the list, the recording, the preview and apply() all
    // work on the same table for a legacy font.
    if (converted_kerning_) return *converted_kerning_;
    return tables_[font.get()].kerning_pairs;
}

void LetteringEditJsonPanel::update_settings() {
    // Starts again from the chosen font's description and replaces whatever font_meta held. `font`
    // must be set, which on_font_changed() sees to before calling.
    font_meta = model::font_meta_of(*font);
    SettingsPanel& s = *settings_panel;
    const auto choose = [](wxChoice* choice, int position) { choice->SetSelection(std::max(0, position)); };

    FontInfo& info = *s.font_info;
    // ChangeValue() sends no text event, unlike SetValue(). Filling the fields therefore does not
    // run the handlers that would write the values back into font_meta.
    info.name->ChangeValue(to_wx(meta_text(font_meta, "name")));
    info.description->ChangeValue(to_wx(meta_text(font_meta, "description")));
    info.font_license->ChangeValue(to_wx(meta_text(font_meta, "font_license")));
    choose(info.text_direction, meta_text(font_meta, "text_direction") == "rtl" ? 1 : 0);
    info.keywords->DeselectAll();
    const json& keywords = font_meta["keywords"];
    const auto& categories = FONT_CATEGORIES();
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const std::string& id = categories[i].id;
        bool listed = false;
        // In a string, an id is selected wherever it occurs as a substring; in an array it must
        // equal a whole element. Any other type selects nothing.
        if (keywords.is_string()) {
            listed = keywords.get<std::string>().find(id) != std::string::npos;
        } else if (keywords.is_array()) {
            listed = std::find(keywords.begin(), keywords.end(), json(id)) != keywords.end();
        }
        if (listed) info.keywords->SetSelection(static_cast<int>(i));
    }
    info.original_font->ChangeValue(to_wx(meta_text(font_meta, "original_font")));
    info.original_font_url->ChangeValue(to_wx(meta_text(font_meta, "original_font_url")));

    FontSettings& settings = *s.font_settings;
    const std::string variant = meta_text(font_meta, "default_variant");
    const auto& types = FontVariant::VARIANT_TYPES;
    // A name that is not found yields the length of the list as its position. The remainder turns
    // a position of 4 into 0, so the first entry is shown.
    choose(settings.default_variant,
           static_cast<int>(std::find(types.begin(), types.end(), variant) - types.begin()) % 4);
    settings.default_glyph->ChangeValue(to_wx(meta_text(font_meta, "default_glyph")));
    settings.auto_satin->SetValue(font_meta["auto_satin"].get<bool>());
    settings.scale_cross_stitch_pattern->SetValue(font_meta["scale_cross_stitch_pattern"].get<bool>());
    const std::string letter_case = meta_text(font_meta, "letter_case");
    choose(settings.letter_case, letter_case == "upper" ? 1 : letter_case == "lower" ? 2 : 0);
    settings.reversible->SetValue(font_meta["reversible"].get<bool>());
    settings.sortable->SetValue(font_meta["sortable"].get<bool>());
    std::string indices;
    // Joins the indices in the form the field is edited in: [1, 3] becomes "1, 3", and an empty
    // array leaves the field empty.
    for (const json& index : font_meta["combine_at_sort_indices"]) {
        indices += (indices.empty() ? "" : ", ") + std::to_string(index.get<long long>());
    }
    settings.combine_indices->ChangeValue(to_wx(indices));
    // Removes the red that on_combine_indices_changed() may have left from input typed for the
    // previous font.
    settings.combine_indices->SetForegroundColour(wxNullColour);

    GeneralKerning& kerning = *s.font_kerning;
    kerning.size->SetValue(meta_number(font_meta, "size", 0));
    kerning.min_scale->SetValue(meta_number(font_meta, "min_scale", 1));
    kerning.max_scale->SetValue(meta_number(font_meta, "max_scale", 1));
    kerning.leading->SetValue(meta_number(font_meta, "leading", 0));
    // No default advance is shown as 0 with the glyph width box ticked. The box tells this apart
    // from a real default of 0, where it stays unticked.
    const std::optional<double> advance = model::default_advance(font_meta);
    kerning.horiz_adv_x_default->SetValue(advance.value_or(0.0));
    kerning.glyph_width->SetValue(!advance);
    kerning.horiz_adv_x_space->SetValue(meta_number(font_meta, "horiz_adv_x_space", 0));
}

void LetteringEditJsonPanel::update_kerning_list(const std::string& filter) {
    EditableListCtrl& list = *settings_panel->kerning_list;
    list.discard();
    list.ClearAll();
    list.AppendColumn("Kerning pair");
    list.AppendColumn("Current kerning");
    list.AppendColumn("New kerning");
    // The rows are rebuilt before refresh_rows(), since the list reads its row count and texts
    // from this model through its source.
    kerning_rows_.rebuild(kerning_combinations, filter, meta_text(font_meta, "text_direction") == "rtl");
    list.refresh_rows();
    if (kerning_rows_.rows() > 0) {
        for (int column = 0; column < 3; ++column) list.SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        list.select_row(0);
    }
}

void LetteringEditJsonPanel::update_filter_list() {
    PromptingComboBox& box = *settings_panel->kerning_filter;
    std::vector<std::string> choices{" "};
    choices.insert(choices.end(), glyphs.begin(), glyphs.end());
    box.Clear();
    wxArrayString items;
    for (const std::string& choice : choices) items.Add(to_wx(choice));
    box.Append(items);
    box.ChangeValue(wxString());
    box.update_choices(std::move(choices));
}

void LetteringEditJsonPanel::update_glyph_list() {
    EditableListCtrl& list = *settings_panel->glyph_list;
    list.discard();
    list.ClearAll();
    list.AppendColumn("Use default");
    list.AppendColumn("Glyph");
    list.AppendColumn("Current horizontal advance");
    list.AppendColumn("New horizontal advance");
    const FontVariant* variant = default_variant;
    // Assigns into the same vector that GlyphSource refers to. The callback offers an advance
    // measured from the glyph itself: a width of 20 with a min_x of 1.5 gives 21.5. It gives
    // nothing when there is no variant or the variant lacks the glyph.
    glyph_rows_ = model::glyph_rows(glyphs, horiz_adv_x(), model::default_advance(font_meta),
                                    [variant](const std::string& name) -> std::optional<double> {
                                        const Glyph* glyph = variant ? variant->find(name) : nullptr;
                                        if (!glyph) return std::nullopt;
                                        return glyph->width + glyph->min_x;
                                    });
    list.refresh_rows();
    if (!glyph_rows_.empty()) {
        for (int column = 0; column < 4; ++column) list.SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
        list.select_row(0);
    }
}

void LetteringEditJsonPanel::writability_warning() {
    if (!font) return;
    if (const std::optional<std::string> warning = model::writability_warning(font->path)) {
        show_warning(*warning);
    } else {
        hide_warning();
    }
}

void LetteringEditJsonPanel::show_warning(const std::string& text) {
    warning_panel->set_warning_text(text);
    warning_panel->Show();
    Layout();
}

void LetteringEditJsonPanel::hide_warning() {
    warning_panel->clear();
    warning_panel->Hide();
    Layout();
}

// ---- edits ----

void LetteringEditJsonPanel::set_meta(const std::string& key, json value, bool refresh) {
    // With no font there is no description to edit, and during construction the controls' events
    // are not edits, so both cases leave font_meta alone.
    if (building_ || !font) return;
    font_meta[key] = std::move(value);
    if (refresh) update_preview();
}

void LetteringEditJsonPanel::on_text_changed() {
    text_before = from_wx_until_nul(settings_panel->text_before->GetValue());
    text_after = from_wx_until_nul(settings_panel->text_after->GetValue());
    text_multiline = from_wx_until_nul(settings_panel->text_multiline->GetValue());
    update_preview();
}

void LetteringEditJsonPanel::on_keyword_changed() {
    wxArrayInt selected;
    settings_panel->font_info->keywords->GetSelections(selected);
    // Sorting makes the stored ids follow the category table, whatever order the selection is
    // reported in.
    std::sort(selected.begin(), selected.end());
    json ids = json::array();
    const auto& categories = FONT_CATEGORIES();
    for (int position : selected) {
        const std::string& name = categories.at(static_cast<std::size_t>(position)).name;
        // Matches by display name, so if several categories share the selected name, the id of
        // each is stored.
        for (const FontCategory& category : categories) {
            if (category.name == name) ids.push_back(category.id);
        }
    }
    set_meta("keywords", std::move(ids), false);
}

void LetteringEditJsonPanel::on_combine_indices_changed() {
    wxTextCtrl& field = *settings_panel->font_settings->combine_indices;
    const std::optional<std::vector<long long>> indices =
        model::parse_combine_indices(from_wx_until_nul(field.GetValue()));
    // Text that does not parse turns red and font_meta keeps the last list that did, so half-typed
    // input is not stored.
    field.SetForegroundColour(indices ? wxNullColour : *wxRED);
    field.Refresh();
    if (indices) set_meta("combine_at_sort_indices", *indices, false);
}

void LetteringEditJsonPanel::on_horiz_adv_x_default_changed() {
    const GeneralKerning& kerning = *settings_panel->font_kerning;
    // While the glyph width box is ticked there is no default advance, so changes to the number
    // are ignored until it is unticked.
    if (!kerning.glyph_width->GetValue()) update_horiz_adv_x_default(kerning.horiz_adv_x_default->GetValue());
}

void LetteringEditJsonPanel::on_horiz_adv_x_default_checkbox_changed() {
    const GeneralKerning& kerning = *settings_panel->font_kerning;
    update_horiz_adv_x_default(
        kerning.glyph_width->GetValue() ? std::nullopt : std::optional(kerning.horiz_adv_x_default->GetValue()));
}

void LetteringEditJsonPanel::update_horiz_adv_x_default(std::optional<double> value) {
    if (!font) return;
    // "No default" is stored as an explicit null rather than by removing the key.
    font_meta["horiz_adv_x_default"] = value ? json(*value) : json(nullptr);
    model::WorkingTable& advances = horiz_adv_x();
    for (const model::GlyphRow& row : glyph_rows_) {
        // Rows that follow the default move with it, the others keep their own advance. When the
        // default goes from 20 to 25, a ticked row's entry becomes 25 and an unticked row at 18
        // stays at 18.
        if (row.use_default) advances.set(row.name, model::float_value(value));
    }
    update_preview();
}

void LetteringEditJsonPanel::on_glyphlist_update(long row, const std::string& text) {
    if (row < 0 || static_cast<std::size_t>(row) >= glyph_rows_.size()) return;
    // Compares numbers, not text: with a default of 20, typing "20" or "20.0" ticks the box and
    // "21" clears it. The flag is set before update_preview(), which records the row.
    glyph_rows_[row].use_default = model::read_number(text) == model::default_advance(font_meta);
    settings_panel->glyph_list->RefreshItem(row);
    update_preview();
}

void LetteringEditJsonPanel::on_glyph_item_checked(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= glyph_rows_.size()) return;
    // Recorded here directly because a box can be ticked in a row that is not selected, and
    // update_preview() records just the selected one.
    model::record_glyph_row(horiz_adv_x(), glyph_rows_[row], font_meta);
    update_preview();
}

void LetteringEditJsonPanel::record_active() {
    if (!font) return;
    // The list shown last decides which table is written; the selected row of the other list is
    // left alone.
    if (last_notebook_selection == model::GLYPH_PAGE) {
        const long row = settings_panel->glyph_list->selected_row();
        if (row >= 0 && static_cast<std::size_t>(row) < glyph_rows_.size()) {
            model::record_glyph_row(horiz_adv_x(), glyph_rows_[row], font_meta);
        }
    } else {
        const long row = settings_panel->kerning_list->selected_row();
        if (row >= 0 && static_cast<std::size_t>(row) < kerning_rows_.rows()) {
            // A row without typed text gives a null pointer, passed on as an empty string; the
            // model decides what that means for the pair.
            const std::string* typed = kerning_rows_.new_text(row);
            model::record_kerning_row(kerning_pairs(), kerning_rows_.pair_key(row), typed ? *typed : std::string());
            // The "Current kerning" cell is read from the table just written, so the row has to be
            // redrawn to show it.
            settings_panel->kerning_list->RefreshItem(row);
        }
    }
}

void LetteringEditJsonPanel::update_preview() {
    if (building_) return;
    const int page = settings_panel->notebook->GetSelection();
    // Other pages leave the value as it is, so while the user edits settings the preview goes on
    // showing the glyph or pair last worked on.
    if (page == model::GLYPH_PAGE || page == model::KERNING_PAGE) last_notebook_selection = page;
    // Recording comes before the checks below, so an edit is kept even when the font has no
    // variant to render.
    record_active();
    if (!font || !default_variant || !preview_renderer) return;

    auto inputs = std::make_shared<RenderState::Inputs>();
    model::PreviewSnapshot& s = inputs->snapshot;
    s.page = last_notebook_selection;
    if (const long row = settings_panel->glyph_list->selected_row();
        row >= 0 && static_cast<std::size_t>(row) < glyph_rows_.size()) {
        s.glyph_name = glyph_rows_[row].name;
    }
    if (const long row = settings_panel->kerning_list->selected_row(); row >= 0)
        s.kerning_key = kerning_rows_.pair_key(row);
    s.text_before = text_before;
    s.text_after = text_after;
    s.text_multiline = text_multiline;
    s.font_meta = font_meta;
    s.horiz_adv_x = horiz_adv_x();
    s.kerning_pairs = kerning_pairs();
    inputs->font = font;
    inputs->variant = default_variant;
    {
        // The lock covers just the pointer swap. A render already under way holds its own
        // reference to the earlier inputs and finishes undisturbed; the next one picks up these.
        std::lock_guard lock(render_state_->inputs_mutex);
        render_state_->inputs = std::move(inputs);
    }
    preview_renderer->update();
}

void LetteringEditJsonPanel::apply() {
    SettingsPanel& s = *settings_panel;
    // An open editor's text counts: committing it records it like any other commit.
    s.glyph_list->commit();
    s.kerning_list->commit();
    // Also covers a selected row that had no editor open, so its state is in the working table
    // before the tables are handed over.
    record_active();
    if (!font) {
        finish(true);
        return;
    }
    // For a font with legacy kerning, kerning_pairs() is the converted copy, so that is the table
    // passed on.
    const model::ApplyResult result =
        model::apply_font_json(font->path, font_meta, horiz_adv_x(), kerning_pairs(), glyphs);
    // finish() is given true only after a write, or above when there is no font to write. With a
    // missing or unwritable file the user gets an error dialog and the window finishes with false,
    // as after a cancel.
    switch (result.kind) {
        case model::ApplyResult::Kind::Written: finish(true); return;
        case model::ApplyResult::Kind::NoJsonFile:
        case model::ApplyResult::Kind::NotWritable:
            host::errormsg(result.message);
            finish(false);
            return;
        case model::ApplyResult::Kind::Failed:
            // Nothing was written: the edits stay open for another try.
            show_warning(result.message);
            return;
    }
}

void LetteringEditJsonPanel::cancel() { finish(false); }

// ---- the render hook ----

namespace {

bool hidden(const host::Node& node) {
    // A node without a display value counts as visible.
    const std::optional<std::string> display = host::specified_style(node).get("display");
    return display && *display == "none";
}

std::shared_ptr<const StitchPlan> render_stitch_plan(LetteringEditJsonPanel::RenderState& state,
                                                     const Dispatcher& call_after,
                                                     const std::function<void(std::string)>& show_warning) {
    std::shared_ptr<const LetteringEditJsonPanel::RenderState::Inputs> inputs;
    {
        std::lock_guard lock(state.inputs_mutex);
        // Takes a reference of its own, so the snapshot and its font stay alive through the render
        // even if the panel publishes another one meanwhile.
        inputs = state.inputs;
    }
    if (!inputs || !inputs->font || !inputs->variant || !state.layer) return nullptr;
    const auto warn = [&](std::string text) {
        // The posted call may run after this function has returned, so it carries its own copies
        // of the callback and the text instead of references.
        call_after([show_warning, text = std::move(text)] { show_warning(text); });
    };
    try {
        model::layout_preview(inputs->snapshot, *inputs->font, *inputs->variant, state.layer);
        // Hidden groups are gathered first and removed afterwards, since removing nodes during the
        // walk would change the tree being walked.
        std::vector<host::Node> hidden_groups;
        for (const host::Node& node : state.layer.descendants()) {
            if (node.has_tag("svg:g") && hidden(node)) hidden_groups.push_back(node);
        }
        for (host::Node group : hidden_groups) {
            // Hidden groups can be nested: removing an outer one takes the inner one along, and
            // the inner one must then be skipped.
            if (group.is_attached()) group.remove();
        }
        // Collected only after the removal, so paths inside hidden groups are not stitched.
        std::vector<host::Node> paths;
        for (const host::Node& node : state.layer.descendants()) {
            if (node.has_tag("svg:path")) paths.push_back(node);
        }
        const std::vector<ElementPtr> elements = nodes_to_elements(paths);
        std::vector<StitchGroup> groups;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            check_stop_flag();
            const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
            // Each element sees the last stitch group before it and the element after it; the
            // first has no predecessor and the last no successor. The pointer into `groups` is
            // good for this call only, because the push_back below may move the vector's storage.
            std::vector<StitchGroup> produced = elements[i]->embroider(groups.empty() ? nullptr : &groups.back(), next);
            for (StitchGroup& group : produced) groups.push_back(std::move(group));
        }
        // Nothing to stitch gives no plan at all rather than an empty one.
        if (groups.empty()) return nullptr;
        return std::make_shared<const StitchPlan>(
            stitch_groups_to_stitch_plan(std::move(groups), state.collapse_len_mm, state.min_stitch_len_mm));
    } catch (const KorvanellException& error) {
        // The library's own errors are shown with their message as it stands, other exceptions go
        // through the general formatter. Either way the render ends without a plan and the panel
        // stays usable.
        warn(error.what());
    } catch (const std::exception&) {
        warn(format_uncaught_exception());
    }
    return nullptr;
}

}  // namespace

// ---- the window module's entry ----

bool open_edit_json_window_impl(LetteringEditJsonRequest& request) {
    // False means that no window was opened. True says only that one was shown, not whether the
    // font was written.
    if (!start_window_toolkit()) return false;
    SplitSimulatorOptions options;
    options.background_color = request.background_color;
    options.target_duration = 1.0;
    // The panel keeps the pointer to `request`, so the request has to outlive the frame.
    auto* frame = new SplitSimulatorWindow(panel_factory<LetteringEditJsonPanel>({&request}),
                                           to_wx(_("Korvanell Edit JSON")), std::move(options));
    wxTheApp->SetTopWindow(frame);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui::edit_json

namespace korvanell::gui {

bool open_edit_json_window(WindowRequest& request) {
    // The generic request must be this window's own type. Another type throws before a window is
    // created, so a wrong pairing does not look like a toolkit that failed to start.
    auto* typed = dynamic_cast<LetteringEditJsonRequest*>(&request);
    if (!typed) throw std::invalid_argument("the window lettering_edit_json was given a request of another window");
    return edit_json::open_edit_json_window_impl(*typed);
}

}  // namespace korvanell::gui
