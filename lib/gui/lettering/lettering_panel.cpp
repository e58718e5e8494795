/*
 * Connects the lettering controls, a background preview and the user's document. Control handlers
 * write into one settings object; update_preview copies it with the chosen font into a shared
 * RenderState, from which the worker renders into its own copy of the document and returns a
 * stitch plan. The font maps, the current and default font and the worker all point into one font
 * vector, which must keep its size and order. Apply first shuts the worker out, then renders the
 * same settings into the user's group and saves them there.
 */
#include "lib/gui/lettering/lettering_panel.h"

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "host/extension.h"
#include "host/index_path.h"
#include "lib/classification/nodes.h"
#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/lettering/help_panel.h"
#include "lib/gui/lettering/options_panel.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/lettering/categories.h"
#include "lib/lettering/lettering_settings.h"
#include "lib/lettering/utils.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/settings.h"
#include "toolkit/text.h"

namespace korvanell::gui::lettering {

// Shared by the panel and the render hook through a shared_ptr, so a render still running when the
// panel goes away keeps valid data. A render takes render_mutex first and inputs_mutex inside it;
// new code should keep that order to avoid a deadlock.
struct LetteringPanel::RenderState {
    // The settings and the font of the latest request, as the GUI thread handed them over.
    std::mutex inputs_mutex;
    // Read and written under inputs_mutex, as is the font pointer.
    json settings;
    Font* font = nullptr;
    // Held by a running render, so that Apply can wait for it to end.
    std::mutex render_mutex;
    // Set by Apply and by the panel's end: no render starts any more.
    std::atomic<bool> closed{false};
    // The worker's own document and its lettering group. Only the worker touches these.
    std::unique_ptr<host::Document> document;
    // Points into the document above, so the two belong together. It stays empty when the request
    // brings no document, and the render hook then returns without a plan.
    host::Node group;
    // The fonts; the worker loads the variants of the fonts it renders.
    std::shared_ptr<std::vector<Font>> fonts;
    // Both lengths are set before the renderer starts and not changed afterwards, so they are read
    // without a lock. An empty collapse length is passed on as empty, while an empty minimum
    // stitch length becomes 0.1.
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

namespace {

// An unknown key, reported as out_of_range, and a value that is not text both give the fallback.
std::string global_text(std::string_view key, const std::string& fallback) {
    try {
        const json value = global_settings().get(key);
        return value.is_string() ? value.get<std::string>() : fallback;
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

// The render hook: sets the text into the worker's document and stitches it.
std::shared_ptr<const StitchPlan> render_stitch_plan(LetteringPanel::RenderState& state) {
    // Held for the whole render. The closed flag is tested after the lock is taken, so once Apply
    // has set the flag and then acquired this mutex, no later render gets past the test.
    std::lock_guard running(state.render_mutex);
    if (state.closed || !state.group) return nullptr;
    json settings;
    Font* font = nullptr;
    {
        // The inputs are copied under a short lock, so the GUI thread can hand over new settings
        // without waiting for the stitching.
        std::lock_guard lock(state.inputs_mutex);
        settings = state.settings;
        font = state.font;
    }
    if (!font) return nullptr;
    // A font that cannot set text shows nothing; Apply reports it.
    render_lettering(font, state.group, settings);

    const std::vector<ElementPtr> elements = nodes_to_elements(iterate_nodes(state.group));
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Tested before each element, so a request to stop need not wait for the whole text.
        check_stop_flag();
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        // Each element sees the last stitch group so far and the element after it; the first gets
        // no previous group, the last no next element. The pointer to the last group holds only
        // for this call, because the push_back below may move the vector's storage.
        std::vector<StitchGroup> produced = elements[i]->embroider(groups.empty() ? nullptr : &groups.back(), next);
        for (StitchGroup& group : produced) groups.push_back(std::move(group));
    }
    // A text without stitches, such as an empty one, gives no plan instead of an empty plan.
    if (groups.empty()) return nullptr;
    return std::make_shared<const StitchPlan>(
        stitch_groups_to_stitch_plan(std::move(groups), state.collapse_len_mm, state.min_stitch_len_mm.value_or(0.1)));
}

}  // namespace

// The font list, the default font and the worker's state must be ready before the controls, since
// filling the controls at the end already looks up fonts and asks for a preview.
LetteringPanel::LetteringPanel(wxWindow* parent, SimulatorPanel* simulator_, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator_),
      request_(keywords.request),
      render_state_(std::make_shared<RenderState>()) {
    group = request_->group;
    // One vector shared with the worker: the fonts handed over later are pointers into it, and the
    // worker's share keeps them alive after the panel.
    font_list = std::make_shared<std::vector<Font>>(get_font_list(false));
    default_font = lettering::default_font(*font_list, global_text("last_font", "Korvanell Small Font"));

    RenderState& state = *render_state_;
    state.fonts = font_list;
    state.collapse_len_mm = request_->collapse_len_mm;
    state.min_stitch_len_mm = request_->min_stitch_len_mm;
    if (request_->document) {
        // The worker gets its own document by writing the user's out and parsing it again. The
        // index path then finds the group at the same position in the copy, so previews leave the
        // user's document alone.
        state.document = host::Document::parse(request_->document->to_string());
        state.group = host::node_at_index_path(*state.document, host::index_path(group));
    }
    // The hook captures the shared state and not the panel, so it may outlive the panel.
    start_renderer([shared = render_state_] { return render_stitch_plan(*shared); });

    notebook = new wxNotebook(this, wxID_ANY);
    // The pages are children of the notebook, while the options page also gets this panel to
    // report its changes to.
    options_panel = new LetteringOptionsPanel(notebook, *this);
    help_panel = new LetteringHelpPanel(notebook);
    notebook->AddPage(options_panel, to_wx(_("Options")));
    notebook->AddPage(help_panel, to_wx(_("Help")));

    presets_panel = new PresetsPanel(this, *this);

    cancel_button = new wxButton(this, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(this, wxID_ANY, to_wx(_("Apply and Quit")));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(presets_panel, 0, wxEXPAND | wxALL, 10);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipping the event lets the default handling lay out the children as well.
        event.Skip();
        resize();
    });

    // The order of these four calls matters: the first builds the font maps, the second fills the
    // chooser from them, the third reads the stored settings, and the last looks up the stored
    // font in the maps and selects it in the chooser.
    update_font_list();
    set_font_list();
    load_settings();
    apply_settings();

    SetSizer(sizer);
    // The 20 extra pixels widen the page beyond its sizer's minimum, and the height is fixed at
    // 400 so that it does not follow the content.
    options_panel->SetMinSize(wxSize(options_panel->GetSizer()->CalcMin().x + 20, 400));
    Layout();
    SetMinSize(sizer->CalcMin());
}

// Does not wait for a running render, which finishes on the state it shares.
LetteringPanel::~LetteringPanel() { render_state_->closed = true; }

// Looks the shown name up among the fonts that pass the filters. A name not found there, or an
// empty chooser, gives the default font, so the result is null only when there is no font.
Font* LetteringPanel::chosen_font() {
    const std::string name = from_wx(options_panel->font_chooser->GetValue());
    if (const auto found = fonts.by_name.find(name); found != fonts.by_name.end()) return found->second;
    return default_font;
}

void LetteringPanel::load_settings() { settings = read_lettering_settings(group); }

void LetteringPanel::apply_settings() {
    // Holds back previews while the controls are half filled; the font change at the end then asks
    // for one with the complete settings.
    filling_ = true;
    LetteringOptionsPanel& page = *options_panel;
    // The clamps keep the selection on an existing entry: a stored alignment of 7 selects entry 4.
    // They affect the control, not the stored value.
    page.align_text_choice->SetSelection(std::clamp(setting_int(settings, "text_align", 0), 0, 4));
    page.color_sort_choice->SetSelection(std::clamp(setting_int(settings, "color_sort", 0), 0, 3));
    page.back_and_forth_checkbox->SetValue(setting_bool(settings, "back_and_forth", false));
    page.trim_option_choice->SetSelection(std::clamp(setting_int(settings, "trim_option", 0), 0, 3));
    page.use_trim_symbols->SetValue(setting_bool(settings, "use_trim_symbols", false));
    // Unlike SetValue, ChangeValue sends no text event, so filling the editor does not run the
    // text handler.
    page.text_editor->ChangeValue(to_wx(setting_text(settings, "text")));
    // The stored scale may lie outside the range of the font shown so far; the font chosen
    // below narrows the range again.
    page.scale_spinner->SetRange(0, 1000);
    page.scale_spinner->SetValue(setting_int(settings, "scale", 100));
    page.letter_spacing->SetValue(setting_number(settings, "letter_spacing", 0));
    page.word_spacing->SetValue(setting_number(settings, "word_spacing", 0));
    page.line_height->SetValue(setting_number(settings, "line_height", 0));

    Font* font = default_font;
    const std::string stored = setting_text(settings, "font");
    if (!stored.empty()) {
        // Settings name the font by id, while the chooser shows names; hence the second map. A
        // stored id that is not listed leads to the notice and the default font.
        if (const auto found = fonts.by_id.find(stored); found != fonts.by_id.end()) {
            font = found->second;
        } else {
            info_dialog(this, toolkit::replace_all(_("This text was created using the font \"%s\", but Korvanell "
                                                     "can't find that font.  A default font will be substituted."),
                                                   "%s", stored));
        }
    }
    if (font) page.font_chooser->SetStringSelection(to_wx(font->marked_custom_font_name()));
    // Must be cleared before the next call, or the preview it asks for would be dropped.
    filling_ = false;
    on_font_changed();
}

void LetteringPanel::save_settings() { save_lettering_settings(group, settings); }

// Brings the settings, scale range, descriptions and available options in line with the chosen
// font. Also called after the controls are filled and when a filter moves the choice to another
// font.
void LetteringPanel::on_font_changed() {
    LetteringOptionsPanel& page = *options_panel;
    Font* font = chosen_font();
    // Remembered even when null; on_filter_changed compares against it to see whether the choice
    // has moved.
    current_font_ = font;
    if (!font) {
        set_description({_("No embroidery font was found. Please install a font."), true});
        page.Layout();
        return;
    }
    if (!page.font_chooser->IsListEmpty() && page.font_chooser->GetValue().empty()) {
        page.font_chooser->SetStringSelection(to_wx(font->marked_custom_font_name()));
    }
    // The document's settings keep the id, the global settings the name: the constructor looks up
    // the default font of the next window by name.
    settings["font"] = font->marked_custom_font_id();
    global_settings().set("last_font", font->marked_custom_font_name());

    const auto [low, high] = scale_range(*font);
    page.scale_spinner->SetRange(low, high);
    // A scale outside the new font's range moves to the nearest limit: 250 becomes 200 for a range
    // of 50 to 200.
    page.scale_spinner->SetValue(std::clamp(page.scale_spinner->GetValue(), low, high));
    const double size_filter = page.font_size_filter->GetValue();
    // An active size filter overrides the scale: 15 mm on a size 10 font sets 150 percent.
    if (size_filter != 0) page.scale_spinner->SetValue(scale_for_size(*font, size_filter));
    // Read back from the spinner, so the settings hold the value it actually accepted.
    settings["scale"] = page.scale_spinner->GetValue();

    set_description(description_line(*font));
    page.size_info->SetLabel(to_wx(height_text(*font)));
    page.scale_info_percent->SetLabel(to_wx(scale_percent_text(*font)));
    page.scale_info_mm->SetLabel(to_wx(scale_mm_text(*font)));

    // The stored choices stay as they are; only what the font can do is offered.
    if (font->reversible()) {
        page.back_and_forth_checkbox->Enable(true);
        page.back_and_forth_checkbox->SetValue(setting_bool(settings, "back_and_forth", false));
    } else {
        // The box is cleared without a checkbox event, so the setting survives and returns with
        // the next reversible font.
        page.back_and_forth_checkbox->Enable(false);
        page.back_and_forth_checkbox->SetValue(false);
    }
    page.color_sort_choice->Enable(font->sortable());

    page.Layout();
    update_preview();
}

void LetteringPanel::set_description(const DescriptionLine& line) {
    // The text is kept as it came, because wrapping puts line breaks into the label and resize
    // needs the original to wrap again.
    description_ = line.text;
    wxStaticText* label = options_panel->font_description;
    // The null colour returns the label to its default colour after a red notice.
    label->SetForegroundColour(line.red ? wxColour(255, 0, 0) : wxNullColour);
    label->SetLabel(to_wx(unwrapped(description_)));
    const int width = options_panel->GetSize().x - 50;
    // Before the first layout the page can be narrower than the 50 pixel margin; the label then
    // stays unwrapped until resize.
    if (width > 0) label->Wrap(width);
}

// Copies the control named by the key into the settings. A key without a branch changes no setting
// but still asks for a preview.
void LetteringPanel::on_change(const std::string& key) {
    LetteringOptionsPanel& page = *options_panel;
    if (key == "text") {
        settings["text"] = from_wx(page.text_editor->GetValue());
        // With the glyph filter on, a new character can rule out fonts, so the list is filtered
        // again and the chosen font may change before the preview below.
        if (page.font_glyph_filter->GetValue()) on_filter_changed();
    } else if (key == "scale") {
        settings["scale"] = page.scale_spinner->GetValue();
    } else if (key == "letter_spacing") {
        settings["letter_spacing"] = page.letter_spacing->GetValue();
    } else if (key == "word_spacing") {
        settings["word_spacing"] = page.word_spacing->GetValue();
    } else if (key == "line_height") {
        settings["line_height"] = page.line_height->GetValue();
    } else if (key == "back_and_forth") {
        settings["back_and_forth"] = page.back_and_forth_checkbox->GetValue();
    } else if (key == "use_trim_symbols") {
        settings["use_trim_symbols"] = page.use_trim_symbols->GetValue();
        // Stored globally as well as in the lettering's own settings.
        global_settings().set("lettering_use_command_symbols", page.use_trim_symbols->GetValue());
    }
    update_preview();
}

void LetteringPanel::on_choice_change(const std::string& key) {
    LetteringOptionsPanel& page = *options_panel;
    if (key == "trim_option") {
        // The entry's position is what gets stored, so reordering the entries would change the
        // meaning of saved lettering.
        settings["trim_option"] = page.trim_option_choice->GetSelection();
        global_settings().set("lettering_trim_option", page.trim_option_choice->GetSelection());
    } else if (key == "text_align") {
        settings["text_align"] = page.align_text_choice->GetSelection();
        global_settings().set("lettering_align_text", page.align_text_choice->GetSelection());
    }
    update_preview();
}

void LetteringPanel::on_color_sort_change() {
    wxChoice* choice = options_panel->color_sort_choice;
    // A disabled choice belongs to a font that cannot be sorted, so 0 is stored whatever entry it
    // shows.
    settings["color_sort"] = choice->IsEnabled() ? choice->GetSelection() : 0;
    update_preview();
}

void LetteringPanel::update_font_list() {
    LetteringOptionsPanel& page = *options_panel;
    FontFilter filter;
    filter.size = page.font_size_filter->GetValue();
    filter.glyphs = page.font_glyph_filter->GetValue();
    filter.text = from_wx(page.text_editor->GetValue());
    const int category = page.font_category_filter->GetSelection();
    const auto& categories = FONT_CATEGORIES();
    // Entry 0 stands for no category, so entry 1 is categories[0]. The test also covers the -1 of
    // a choice without a selection.
    if (category > 0 && static_cast<std::size_t>(category) <= categories.size()) {
        filter.category = categories[static_cast<std::size_t>(category) - 1].id;
    }
    // Replaces the maps but not the fonts, so the current and default font pointers stay valid.
    fonts = list_fonts(*font_list, filter);
}

void LetteringPanel::set_font_list() {
    wxBitmapComboBox* chooser = options_panel->font_chooser;
    chooser->Clear();
    // Walking the map lists the fonts sorted by name.
    for (const auto& [name, font] : fonts.by_name) {
        wxBitmap bitmap;
        if (const std::optional<std::filesystem::path> preview = font->preview_image()) {
            wxImage image;
            // Silences the toolkit's messages for an unreadable image; the font is then listed by
            // name without a picture.
            wxLogNull quiet;
            if (image.LoadFile(to_wx(preview->string()), wxBITMAP_TYPE_PNG) && image.IsOk()) {
                // Every picture is brought to 300 by 20 pixels, whatever its proportions, so the
                // rows match.
                bitmap = wxBitmap(image.Scale(300, 20, wxIMAGE_QUALITY_HIGH));
            }
        }
        chooser->Append(to_wx(name), bitmap);
    }
}

void LetteringPanel::on_filter_changed() {
    LetteringOptionsPanel& page = *options_panel;
    update_font_list();
    // When no font passes, the chooser is emptied and the filter box turns red, but the settings
    // and the remembered font stay for when the filters are loosened.
    if (fonts.empty()) {
        page.font_chooser->Clear();
        page.filter_box->SetForegroundColour(wxColour(255, 0, 0));
        page.filter_box->Refresh();
        return;
    }
    page.filter_box->SetForegroundColour(wxNullColour);
    page.filter_box->Refresh();
    // A chooser that filters had emptied shows nothing: the font chosen before comes back.
    wxString previous_name = page.font_chooser->GetValue();
    if (previous_name.empty() && current_font_) previous_name = to_wx(current_font_->marked_custom_font_name());
    set_font_list();
    Font* font = default_font;
    if (const auto found = fonts.by_name.find(from_wx(previous_name)); found != fonts.by_name.end()) {
        font = found->second;
    }
    if (font) page.font_chooser->SetStringSelection(to_wx(font->marked_custom_font_name()));
    // The full font change runs only when the choice has really moved. For the same font just the
    // scale can need an update: changing the size filter from 15 to 12 mm on a size 10 font takes
    // it from 150 to 120.
    if (chosen_font() != current_font_) {
        on_font_changed();
    } else if (const double size_filter = page.font_size_filter->GetValue(); size_filter != 0 && current_font_) {
        page.scale_spinner->SetValue(scale_for_size(*current_font_, size_filter));
        settings["scale"] = page.scale_spinner->GetValue();
        update_preview();
    }
}

void LetteringPanel::resize() {
    if (!options_panel || description_.empty()) return;
    wxStaticText* label = options_panel->font_description;
    // Wrapping the label again without resetting it would keep the breaks made for the old width.
    label->SetLabel(to_wx(unwrapped(description_)));
    const int width = options_panel->GetSize().x - 50;
    if (width > 0) label->Wrap(width);
    options_panel->Layout();
}

void LetteringPanel::update_preview() {
    // Nothing is handed over while the controls are being filled, after Apply has closed the state
    // or without a renderer.
    if (filling_ || render_state_->closed || !preview_renderer) return;
    {
        std::lock_guard lock(render_state_->inputs_mutex);
        render_state_->settings = settings;
        // With an empty chooser chosen_font would answer with the default font; null makes the
        // render hook return no plan instead.
        render_state_->font = options_panel->font_chooser->IsListEmpty() ? nullptr : chosen_font();
    }
    // Called after the lock is released, so a render that starts at once can take the inputs.
    preview_renderer->update();
}

void LetteringPanel::update_lettering(bool raise_error) {
    // When the filters leave no font, the group keeps the lettering it had.
    if (options_panel->font_chooser->IsListEmpty()) return;
    const std::optional<std::string> error = render_lettering(chosen_font(), group, settings);
    if (error && raise_error) {
        host::errormsg(toolkit::replace_all(_("Error: Text cannot be applied to the document.\n%s"), "%s", *error));
    }
}

PresetsOwner::json LetteringPanel::get_preset_data() { return preset_of(settings); }

void LetteringPanel::apply_preset_data(const json& preset) {
    // The current text is read from the old settings before they are replaced, so a preset changes
    // the style and not the words.
    settings = settings_of_preset(preset, setting_text(settings, "text"));
    apply_settings();
}

void LetteringPanel::apply() {
    // The worker only ever edits its own document; stopping it and waiting for a render still
    // running keeps the fonts' variant loading and the disk cache to one thread from here on.
    render_state_->closed = true;
    if (preview_renderer) preview_renderer->stop().set();
    { std::lock_guard wait(render_state_->render_mutex); }

    update_lettering(true);
    // Saved even when the text could not be set; the error has been reported by then.
    save_settings();
    finish(true);
}

// Previews went into the worker's copy, so there is nothing to undo in the user's document.
void LetteringPanel::cancel() { finish(false); }

// ---- the window module's entry ----

}  // namespace korvanell::gui::lettering

namespace korvanell::gui {

// Returns false when the window toolkit does not start and true once the window has closed,
// whether applied or cancelled; cancelling shows in the request's flag.
bool open_lettering_window(WindowRequest& request) {
    auto* typed = dynamic_cast<LetteringRequest*>(&request);
    if (!typed) throw std::invalid_argument("the lettering window was given a request of another window");
    if (!start_window_toolkit()) return false;
    SplitSimulatorOptions options;
    options.background_color = typed->background_color;
    // Holds a plain pointer to the request, so the request must outlive the window. The call
    // below, which shows the window until it is destroyed, keeps to that.
    options.on_cancel = [typed] { typed->cancelled = true; };
    options.target_duration = 1.0;
    // No delete follows, since the toolkit frees a top-level window when it is destroyed.
    auto* frame = new SplitSimulatorWindow(panel_factory<lettering::LetteringPanel>({typed}),
                                           to_wx(_("Korvanell Lettering")), std::move(options));
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
