#include "lib/gui/satin_multicolor/main_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "host/index_path.h"
#include "lib/classification/nodes.h"
#include "lib/elements/satin_column.h"
#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/satin_multicolor/colorize_panel.h"
#include "lib/gui/satin_multicolor/help_panel.h"
#include "lib/gui/warnings.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui {

struct MultiColorSatinPanel::RenderState {
    // The values of the latest request, as the GUI thread handed them over.
    std::mutex inputs_mutex;
    BandInputs inputs;
    // Held by a running render, so that Apply can wait for it to end.
    std::mutex render_mutex;
    // Set by Apply and by the panel's end: no render starts any more.
    std::atomic<bool> closed{false};
    // The worker's own document, copied after the sources were prepared, with the sources
    // and the output of the last render in it. Only the worker touches these.
    std::unique_ptr<host::Document> document;
    std::vector<host::Node> sources;
    MulticolorOutput output;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

namespace {

using Dispatcher = PreviewRenderer::Dispatcher;

// The render hook: rebuilds the copies in the worker's document and stitches them. Errors of a
// copy go to the warning box and the other copies are stitched all the same.
std::shared_ptr<const StitchPlan> render_stitch_plan(MultiColorSatinPanel::RenderState& state,
                                                     const Dispatcher& call_after,
                                                     const std::function<void(std::string)>& show_warning,
                                                     const std::function<void()>& hide_warning);

}  // namespace

MultiColorSatinPanel::MultiColorSatinPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator),
      request_(keywords.request),
      render_state_(std::make_shared<RenderState>()) {
    settings = load_settings(request_->satins);
    std::vector<ColorEntry> colors = colors_of(settings);
    if (colors.empty()) {
        colors.push_back(
            {request_->satins.front()->color().value_or(ElementPaint{}).thread_color().to_hex_str(), 100, 0});
    }
    sources = _prepare_elements(request_->satins);

    RenderState& state = *render_state_;
    // Reading the metadata fills in its missing defaults: done here, so that a command that
    // opens no designer leaves the document as it was, and before the worker's copy is taken.
    KorvanellMetadata metadata(request_->document->root());
    state.collapse_len_mm = metadata.number("collapse_len_mm");
    state.min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    state.document = host::Document::parse(request_->document->to_string());
    for (const host::Node& source : sources) {
        if (host::Node copy = host::node_at_index_path(*state.document, host::index_path(source)))
            state.sources.push_back(copy);
    }

    // The hook reaches this panel only through calls queued for the GUI thread, which the
    // dispatcher drops once the panel is gone.
    const Dispatcher call_after = gui_dispatcher();
    start_renderer([shared = render_state_, call_after, panel = this] {
        return render_stitch_plan(
            *shared, call_after, [panel](std::string text) { panel->show_warning(text); },
            [panel] { panel->hide_warning(); });
    });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    warning_panel = new WarningPanel(this);
    warning_panel->Hide();
    sizer->Add(warning_panel, 0, wxEXPAND | wxALL, 10);

    notebook = new wxNotebook(this, wxID_ANY);
    colorize_panel = new ColorizePanel(notebook, [this] { update_preview(); });
    notebook->AddPage(colorize_panel, to_wx(_("Colorize")));
    help_panel = new multicolor_satin::HelpPanel(notebook);
    notebook->AddPage(help_panel, to_wx(_("Help")));
    sizer->Add(notebook, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    cancel_button = new wxButton(this, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(this, wxID_ANY, to_wx(_("Apply")));
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizer(sizer);

    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    // The settings into the controls: general values first, the seed only when one was
    // stored, then one row per colour.
    const auto number = [this](std::string_view key, double fallback) {
        const auto& value = settings.data()[std::string(key)];
        return value.is_number() ? value.get<double>() : fallback;
    };
    const auto flag = [this](std::string_view key, bool fallback) {
        const auto& value = settings.data()[std::string(key)];
        return value.is_boolean() ? value.get<bool>() : fallback;
    };
    ColorizePanel& page = *colorize_panel;
    page.equidistance->SetValue(flag("equidistance", true));
    page.monochrome_width->SetValue(number("monochrome_width", 100));
    page.overflow_left->SetValue(number("overflow_left", 0));
    page.overflow_right->SetValue(number("overflow_right", 0));
    page.pull_compensation->SetValue(number("pull_compensation", 0));
    const auto& seed = settings.data()["seed"];
    if (seed.is_string() && !seed.get<std::string>().empty()) page.seed->ChangeValue(to_wx(seed.get<std::string>()));
    page.adjust_underlay_per_color->SetValue(flag("adjust_underlay_per_color", false));
    const bool equal = page.equidistance->GetValue();
    page.monochrome_label->Enable(equal);
    page.monochrome_width->Enable(equal);
    for (const ColorEntry& entry : colors) page.add_color(entry.value, entry.width, entry.margin_right);
    building_ = false;
    update_preview();
}

MultiColorSatinPanel::~MultiColorSatinPanel() { render_state_->closed = true; }

void MultiColorSatinPanel::update_preview() {
    if (building_ || render_state_->closed || !preview_renderer) return;
    {
        std::lock_guard lock(render_state_->inputs_mutex);
        render_state_->inputs = colorize_panel->band_inputs();
    }
    preview_renderer->update();
}

void MultiColorSatinPanel::apply() {
    // The worker only ever edits its own document; stopping it and waiting for a render still
    // running keeps its disk-cache writes and ours apart and leaves no render behind.
    render_state_->closed = true;
    if (preview_renderer) preview_renderer->stop().set();
    { std::lock_guard wait(render_state_->render_mutex); }

    const BandInputs inputs = colorize_panel->band_inputs();
    update_satin_elements(sources, inputs, output);
    const bool keep = colorize_panel->keep_original->GetValue();
    for (host::Node source : sources) {
        if (!keep || source.has(IS_REEDIT)) source.remove();
    }
    save_settings(settings, colorize_panel->equidistance->GetValue(), colorize_panel->monochrome_width->GetValue(),
                  inputs, output.groups);
    finish(true);
}

void MultiColorSatinPanel::cancel() { finish(false); }

void MultiColorSatinPanel::show_warning(const std::string& text) {
    warning_panel->set_warning_text(text);
    warning_panel->Show();
    Layout();
}

void MultiColorSatinPanel::hide_warning() {
    warning_panel->clear();
    warning_panel->Hide();
    Layout();
}

namespace {

std::shared_ptr<const StitchPlan> render_stitch_plan(MultiColorSatinPanel::RenderState& state,
                                                     const Dispatcher& call_after,
                                                     const std::function<void(std::string)>& show_warning,
                                                     const std::function<void()>& hide_warning) {
    std::lock_guard running(state.render_mutex);
    if (state.closed) return nullptr;
    BandInputs inputs;
    {
        std::lock_guard lock(state.inputs_mutex);
        inputs = state.inputs;
    }
    call_after(hide_warning);
    update_satin_elements(state.sources, inputs, state.output);

    const std::vector<ElementPtr> elements = nodes_to_elements(state.output.copies);
    std::vector<StitchGroup> groups;
    std::string warnings;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        try {
            std::vector<StitchGroup> produced = elements[i]->embroider(groups.empty() ? nullptr : &groups.back(), next);
            for (StitchGroup& group : produced) groups.push_back(std::move(group));
        } catch (const KorvanellException& error) {
            warnings += (warnings.empty() ? "" : "\n\n") + std::string(error.what());
        } catch (const std::exception&) {
            warnings += (warnings.empty() ? "" : "\n\n") + format_uncaught_exception();
        }
    }
    if (!warnings.empty()) call_after([show_warning, warnings] { show_warning(warnings); });
    if (groups.empty()) return nullptr;
    return std::make_shared<const StitchPlan>(
        stitch_groups_to_stitch_plan(std::move(groups), state.collapse_len_mm, state.min_stitch_len_mm));
}

}  // namespace

// ---- the window module's entry ----

bool open_satin_multicolor_window(WindowRequest& request) {
    auto* typed = dynamic_cast<SatinMulticolorRequest*>(&request);
    if (!typed) throw std::invalid_argument("the multicolor satin window was given a request of another window");
    if (!start_window_toolkit()) return false;
    SplitSimulatorOptions options;
    options.background_color = typed->background_color;
    options.on_cancel = [typed] { typed->cancelled = true; };
    options.target_duration = 1.0;
    auto* frame = new SplitSimulatorWindow(panel_factory<MultiColorSatinPanel>({typed}),
                                           to_wx(_("Korvanell Multicolor Satin")), std::move(options));
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
