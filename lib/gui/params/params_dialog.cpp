/*
 * Runs the params dialog: open_params_window checks the request, wraps the document in a lock and
 * shows a split window holding a SettingsPanel. The panel makes one notebook page per tab state,
 * and a change on a page asks the renderer for a new preview. The render hook copies the document
 * under the lock, finds the chosen nodes again in the copy by their paths and stitches them into a
 * plan. Errors come back as warnings through calls queued for the GUI thread. Apply has each tab
 * apply its values, while cancel skips that step.
 */
#include "lib/gui/params/params_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/classification/nodes.h"
#include "lib/command_index.h"
#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/params/params_request.h"
#include "lib/gui/params/params_tab.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/warnings.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui {

namespace {

// Where a node sits: the child indices from the root down. The dialog never adds or removes
// elements, so the same path finds the node in a copy of the document.
using NodePath = std::vector<std::size_t>;

// Indices are collected while climbing and then reversed. For the first child of the root's third
// child the loop gathers 0, 2 and the result is {2, 0}. The root itself gives an empty path.
NodePath path_of(host::Node node) {
    NodePath path;
    while (node.parent()) {
        path.push_back(node.index());
        node = node.parent();
    }
    std::ranges::reverse(path);
    return path;
}

// The reverse of path_of. An index beyond the children gives an empty node, which the caller has
// to test for; an empty path gives the root.
host::Node node_at(const host::Document& document, const NodePath& path) {
    host::Node node = document.root();
    for (std::size_t index : path) {
        const std::vector<host::Node> children = node.children();
        if (index >= children.size()) return {};
        node = children[index];
    }
    return node;
}

// What a render reads, owned by the render hook itself (never the panel).
struct RenderInput {
    // Shared ownership keeps the lock alive for a render that outlasts the panel.
    std::shared_ptr<DocumentLock> lock;
    // Paths instead of nodes, because the nodes belong to the command's document while the render
    // works on a copy.
    std::vector<NodePath> paths;
    std::optional<double> collapse_len_mm;
    std::optional<double> min_stitch_len_mm;
};

}  // namespace

// The renderer is set up first, but a render is requested only at the very end, when pages,
// warning panel and buttons exist.
SettingsPanel::SettingsPanel(wxWindow* parent, SimulatorPanel* simulator_, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator_) {
    // The hook holds this by shared pointer, so what it reads does not depend on the panel's
    // members.
    auto input = std::make_shared<RenderInput>();
    input->lock = keywords.document_lock;
    for (const host::Node& node : keywords.nodes) input->paths.push_back(path_of(node));
    input->collapse_len_mm = keywords.collapse_len_mm;
    input->min_stitch_len_mm = keywords.min_stitch_len_mm;

    const PreviewRenderer::Dispatcher dispatch = gui_dispatcher();
    // The calls the hook queues run on the GUI thread, and only while this panel exists.
    start_renderer([input, dispatch, this]() -> std::shared_ptr<const StitchPlan> {
        try {
            // The copy is taken under the lock; the render then works on it alone.
            std::unique_ptr<host::Document> copy = input->lock ? input->lock->with([](host::Document& document) {
                return host::Document::parse(document.to_string());
            })
                                                               : nullptr;
            // Without a lock there is no document to copy, and the render ends without a plan.
            if (!copy) return nullptr;
            std::vector<host::Node> nodes;
            for (const NodePath& path : input->paths) {
                if (host::Node node = node_at(*copy, path)) nodes.push_back(node);
            }
            const std::vector<ElementPtr> elements = nodes_to_elements(nodes);
            // Queued before the stitching starts, so it clears an earlier render's warning ahead
            // of any that this render queues.
            dispatch([this] { hide_warning(); });

            // A named object, so that it lasts through the embroider calls below; it is given the
            // copy, the document the elements come from.
            const CommandIndexScope command_index(copy.get());
            std::vector<StitchGroup> groups;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                // Each element sees the last group stitched so far and the element after it; the
                // first gets no group, the last no successor. `last` points into `groups`, so it
                // must not be used after the insert below, which may move the storage.
                const StitchGroup* last = groups.empty() ? nullptr : &groups.back();
                const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
                std::vector<StitchGroup> more = elements[i]->embroider(last, next);
                groups.insert(groups.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
                // Checked after each element, so a long run of elements can be abandoned midway.
                check_stop_flag();
            }
            if (groups.empty()) return nullptr;
            return std::make_shared<const StitchPlan>(stitch_groups_to_stitch_plan(std::move(groups),
                                                                                   input->collapse_len_mm,
                                                                                   input->min_stitch_len_mm, false));
        } catch (const ExitThread&) {
            // Passed on explicitly; otherwise the catch-all below would show a request to stop as
            // a warning.
            throw;
        } catch (const SystemExit&) {
            throw;
        } catch (const KorvanellException& error) {
            // The text is copied now because the queued call runs later, when `error` no longer
            // exists.
            dispatch([this, text = std::string(error.what())] { show_warning(text); });
        } catch (...) {
            // The capture is evaluated here, while the exception is still being handled, not when
            // the queued call runs.
            dispatch([this, text = format_uncaught_exception()] { show_warning(text); });
        }
        return nullptr;
    });

    notebook = new wxNotebook(this, wxID_ANY);
    // Captures by reference, which is fine only because the factory is used within this
    // constructor.
    const TabFactory make_tab = [&](ElementClass, const std::string& name, std::vector<ParamEntry> params,
                                    const std::vector<ElementPtr>& elements) -> TabState* {
        return new ParamsTab(notebook, name, std::move(params), elements, keywords.document_lock);
    };
    // Throws NoValidObjects when no node offers a kind; the pages made so far go with the
    // notebook.
    const std::vector<TabState*> states = create_tabs(keywords.nodes, make_tab);
    for (TabState* state : states) {
        // The cast holds because make_tab creates nothing but ParamsTab objects.
        auto* tab = static_cast<ParamsTab*>(state);
        tabs.push_back(tab);
        tab->on_change([this](TabState&) { update_preview(); });
        tab->update_description();
        notebook->AddPage(tab, to_wx(tab->name()));
    }

    presets_panel = new PresetsPanel(this, *this);
    warning_panel = new WarningPanel(this);
    warning_panel->Hide();

    cancel_button = new wxButton(this, wxID_CANCEL, to_wx(_("Cancel")));
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    use_last_button = new wxButton(this, wxID_ANY, to_wx(_("Use Last Settings")));
    use_last_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { use_last(); });
    apply_button = new wxButton(this, wxID_ANY, to_wx(_("Apply and Quit")));
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(warning_panel, 0, wxALL | wxEXPAND, 10);
    sizer->Add(notebook, 1, wxLEFT | wxTOP | wxRIGHT | wxEXPAND, 10);
    sizer->Add(presets_panel, 0, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(cancel_button, 0, wxRIGHT, 5);
    buttons->Add(use_last_button, 0, wxRIGHT | wxBOTTOM, 5);
    buttons->Add(apply_button, 0, wxRIGHT | wxBOTTOM, 5);
    sizer->Add(buttons, 0, wxALIGN_RIGHT);
    sizer->SetMinSize(wxSize(350, 100));
    SetSizer(sizer);
    Layout();

    update_preview();
}

// Stops and empties the simulator first, so the old plan is not left playing while the new one is
// rendered. The simulator may be absent.
void SettingsPanel::update_preview() {
    if (simulator) {
        simulator->stop();
        simulator->clear();
    }
    preview_renderer->update();
}

// The notebook reports -1 when no page is selected, which gives null here.
ParamsTab* SettingsPanel::selected_tab() const {
    const int page = notebook->GetSelection();
    if (page < 0) return nullptr;
    return dynamic_cast<ParamsTab*>(notebook->GetPage(static_cast<std::size_t>(page)));
}

// Only the selected tab and its preset family are saved; without a selected tab the preset is an
// empty object.
PresetsOwner::json SettingsPanel::get_preset_data() {
    json preset = json::object();
    ParamsTab* selected = selected_tab();
    if (!selected) return preset;
    for (TabState* tab : preset_family(*selected)) tab->save_preset(preset);
    return preset;
}

void SettingsPanel::apply_preset_data(const json& preset) {
    for (ParamsTab* tab : tabs) tab->load_preset(preset);
    // Asked for after the loop, when every tab has loaded its values.
    preview_renderer->update();
}

void SettingsPanel::cancel() { finish(false); }

// Loads the preset that apply() stores under the same name, so the two strings must stay equal.
void SettingsPanel::use_last() { presets_panel->load_preset("__LAST__"); }

// The tabs apply their values first, then the preset is stored, and finish comes last.
void SettingsPanel::apply() {
    for (ParamsTab* tab : tabs) tab->apply();
    presets_panel->store_preset("__LAST__", get_preset_data());
    finish(true);
}

void SettingsPanel::show_warning(const std::string& text) {
    warning_panel->set_warning_text(text);
    warning_panel->Show();
    // A hidden window takes no room in the sizer, so the layout has to be redone whenever the
    // warning appears or goes.
    Layout();
}

void SettingsPanel::hide_warning() {
    warning_panel->clear();
    warning_panel->Hide();
    Layout();
}

// ---- the window module's entry

bool open_params_window(WindowRequest& request) {
    // Both checks come before the toolkit starts, so a bad request throws even where no window can
    // be shown.
    auto* params = dynamic_cast<ParamsRequest*>(&request);
    if (!params) throw std::invalid_argument("the window params was given a request of another window");
    if (!params->document) throw std::invalid_argument("the window params was given no document");
    if (!start_window_toolkit()) return false;

    // This one lock is shared by the tabs, the render hook and the simulator window, so they all
    // guard the document with the same object.
    auto lock = std::make_shared<DocumentLock>(*params->document);
    ParamsKeywords keywords{params->nodes, lock, params->collapse_len_mm, params->min_stitch_len_mm};

    SplitSimulatorOptions options;
    options.background_color = params->background_color;
    // Keeps a bare pointer to the request, which stays valid because this function returns only
    // after the window is gone.
    options.on_cancel = [params] { params->cancelled = true; };
    options.target_duration = 5;
    options.document_lock = lock;

    SplitSimulatorWindow* frame = nullptr;
    try {
        frame = new SplitSimulatorWindow(panel_factory<SettingsPanel>(std::move(keywords)),
                                         to_wx(_("Embroidery Params")), std::move(options));
    } catch (const NoValidObjects&) {
        // Half-built windows are gone with the frame's unwinding; nothing was shown to wait for.
        params->no_valid_objects = true;
        // True although no window appeared: the toolkit did start, and the caller learns the
        // reason from `no_valid_objects`.
        return true;
    }
    wxTheApp->SetTopWindow(frame);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
