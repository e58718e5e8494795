/*
 * Runs the layer editor: a list of layers above the properties of the selected one, with a live
 * preview drawn by a background worker. Position i in the list, in layer_editors_ and in each
 * stack's layers means the same layer, so adding, moving and deleting change all of them together
 * and then rebuild the list. These changes go through refresh_preview(), which leaves a snapshot
 * for the worker; the worker renders it on its own document copy and reports failures through
 * calls queued for the GUI thread. Apply stops the worker, carries the editors' changes into the
 * stacks and saves them.
 */
#include "lib/gui/sew_stack/sew_stack_panel.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "lib/exceptions.h"
#include "lib/gui/app.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/sew_stack/sew_stack_request.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/warnings.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/sew_stack/running_stitch_layer.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/sew_stack/sew_stack_editor_model.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui::sew_stack {

// Shared between the panel and the worker through a shared_ptr, so a render that outlasts the
// panel still has its mutexes, flag and document copy.
struct SewStackPanel::RenderState {
    // The snapshot of the latest refresh, as the GUI thread handed it over.
    std::mutex snapshot_mutex;
    std::optional<SewStackPreviewSnapshot> snapshot;
    // Held by a running render, so that Apply can wait for it to end.
    std::mutex render_mutex;
    // Set by Apply and by the panel's end: no render starts any more.
    std::atomic<bool> closed{false};
    // The worker's own copy of the document; only the worker uses it once the panel is built.
    std::unique_ptr<SewStackPreview> preview;
};

namespace {

// These numbers must match the order in which the constructor adds the images to the image list
// and the columns to the list.
constexpr int VISIBLE_IMAGE = 0;
constexpr int INVISIBLE_IMAGE = 1;
constexpr int VISIBILITY_COLUMN = 0;
constexpr int TYPE_COLUMN = 1;
constexpr int NAME_COLUMN = 2;
constexpr int UPPER_PANE_HEIGHT = 300;
constexpr int MINIMUM_PANE_SIZE = 50;

using Dispatcher = PreviewRenderer::Dispatcher;

bool ask_question(wxWindow* parent, const std::string& question) { return confirm_dialog(parent, question); }

}  // namespace

// The stacks are used through raw pointers to objects the request holds, so the request must
// outlive the panel. The preview copy is built before the worker starts, and the first refresh
// comes last, when the editors, the list and the warning panel exist.
SewStackPanel::SewStackPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords)
    : PreviewSettingsPanel(parent, simulator),
      ask(ask_question),
      request_(keywords.request),
      render_state_(std::make_shared<RenderState>()) {
    for (const auto& stack : request_->stacks) sew_stacks_.push_back(stack.get());
    // The command checked this before opening the window; a panel given mixed stacks could
    // not tell what a row stands for.
    check_same_layer_kinds(sew_stacks_);

    render_state_->preview = std::make_unique<SewStackPreview>(request_->document->to_string(), sew_stacks_,
                                                               request_->collapse_len_mm, request_->min_stitch_len_mm);
    // The hook reaches this panel only through calls queued for the GUI thread, which the
    // dispatcher drops once the panel is gone.
    const Dispatcher call_after = gui_dispatcher();
    start_renderer([state = render_state_, call_after, panel = this]() -> std::shared_ptr<const StitchPlan> {
        // The lock is taken before the flag is read: apply() sets the flag first and then waits
        // for this lock, so a render either ends before apply() goes on or sees the flag and
        // returns.
        std::lock_guard running(state->render_mutex);
        if (state->closed) return nullptr;
        std::optional<SewStackPreviewSnapshot> snapshot;
        {
            std::lock_guard lock(state->snapshot_mutex);
            // The snapshot is copied out so that its lock is not held during the render and the
            // GUI thread can store a newer one meanwhile.
            snapshot = state->snapshot;
        }
        // Looking at the first stack is enough, since the constructor checked that the stacks have
        // the same layer kinds.
        if (!snapshot || snapshot->stacks.empty() || snapshot->stacks.front()["layers"].empty()) return nullptr;
        // Queued before the render starts, so that a warning from this render arrives after it and
        // stays visible.
        call_after([panel] { panel->hide_warning(); });
        return render_or_warn([&] { return state->preview->render(*snapshot); },
                              [&](std::string failure) {
                                  call_after([panel, failure = std::move(failure)] { panel->show_warning(failure); });
                              });
    });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    warning_panel = new WarningPanel(this);
    warning_panel->Hide();
    sizer->Add(warning_panel, 0, wxEXPAND | wxALL, 10);

    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 600), wxSP_LIVE_UPDATE | wxSP_3D);
    // 600 px high where there is room; lower on a laptop screen.
    splitter->SetMinSize(wxSize(-1, 400));
    splitter->SetMinimumPaneSize(MINIMUM_PANE_SIZE);
    // Gravity 0 gives extra height to the lower pane when the window grows; the list pane keeps
    // its size.
    splitter->SetSashGravity(0.0);
    sizer->Add(splitter, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    // The upper pane: the list, its buttons, the preview mode and "Sew stack only".
    list_pane = new wxPanel(splitter);
    auto* pane_sizer = new wxBoxSizer(wxVERTICAL);
    layer_list = new wxListCtrl(list_pane, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VRULES);
    layer_list->SetMinSize(wxSize(300, 200));
    const wxSize box = wxRendererNative::Get().GetCheckBoxSize(this);
    auto* images = new wxImageList(box.GetWidth(), box.GetHeight(), true, 2);
    images->Add(load_icon("visible", nullptr, box.GetWidth(), box.GetHeight()));
    images->Add(load_icon("invisible", nullptr, box.GetWidth(), box.GetHeight()));
    // AssignImageList passes ownership to the list, unlike SetImageList.
    layer_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    layer_list->InsertColumn(VISIBILITY_COLUMN, wxString(), wxLIST_FORMAT_RIGHT, 24);
    layer_list->InsertColumn(TYPE_COLUMN, to_wx(_("Type")), wxLIST_FORMAT_CENTRE);
    layer_list->InsertColumn(NAME_COLUMN, to_wx(_("Layer Name")), wxLIST_FORMAT_LEFT);
    pane_sizer->Add(layer_list, 1, wxEXPAND | wxTOP, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const auto tool_button = [this](const wxArtID& art, const std::string& tip) {
        auto* button = new wxBitmapButton(list_pane, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_BUTTON));
        button->SetToolTip(to_wx(tip));
        return button;
    };
    add_button = tool_button(wxART_PLUS, _("Add a layer"));
    delete_button = tool_button(wxART_DELETE, _("Delete the selected layer"));
    up_button = tool_button(wxART_GO_UP, _("Move the selected layer up"));
    down_button = tool_button(wxART_GO_DOWN, _("Move the selected layer down"));
    for (wxBitmapButton* button : {add_button, delete_button, up_button, down_button})
        buttons->Add(button, 0, wxRIGHT, 5);
    buttons->AddStretchSpacer(1);
    preview_all_button = new wxBitmapToggleButton(list_pane, wxID_ANY, load_icon("layers", this));
    preview_all_button->SetToolTip(to_wx(_("Preview all layers")));
    preview_all_button->SetValue(true);
    preview_layer_button = new wxBitmapToggleButton(list_pane, wxID_ANY, load_icon("layer", this));
    preview_layer_button->SetToolTip(to_wx(_("Preview selected layer")));
    buttons->Add(preview_all_button, 0, wxRIGHT, 2);
    buttons->Add(preview_layer_button, 0);
    pane_sizer->Add(buttons, 0, wxEXPAND | wxTOP, 5);

    // Without the flag that lets the user choose the third state, a click gives checked or
    // unchecked; the undetermined state is set only by update_sew_stack_only_box().
    sew_stack_only_box =
        new wxCheckBox(list_pane, wxID_ANY, to_wx(_("Sew stack only")), wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
    sew_stack_only_box->SetToolTip(to_wx(_("Only sew the Sew Stack layers, and ignore settings from Params")));
    pane_sizer->Add(sew_stack_only_box, 0, wxALIGN_RIGHT | wxTOP | wxBOTTOM, 5);
    list_pane->SetSizer(pane_sizer);
    splitter->Initialize(list_pane);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->AddStretchSpacer(1);
    cancel_button = new wxButton(this, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(this, wxID_ANY, to_wx(_("Apply and Quit")));
    bottom->Add(cancel_button, 0, wxRIGHT, 10);
    bottom->Add(apply_button, 0);
    sizer->Add(bottom, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);

    // Events.
    layer_list->Bind(wxEVT_LIST_ITEM_SELECTED, &SewStackPanel::on_item_selected, this);
    layer_list->Bind(wxEVT_LIST_BEGIN_DRAG, &SewStackPanel::on_begin_drag, this);
    layer_list->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        // Once the user has dragged a column edge, both fit methods return at once and leave the
        // widths alone.
        user_column_widths_ = true;
        event.Skip();
    });
    layer_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        fit_name_column();
    });
    // The mouse handlers go on the child that draws the rows, because mouse events of a child do
    // not travel up to the list control.
    if (wxWindow* body = list_body()) {
        body->Bind(wxEVT_LEFT_DOWN, &SewStackPanel::on_list_left_down, this);
        body->Bind(wxEVT_LEFT_UP, &SewStackPanel::on_list_left_up, this);
        body->Bind(wxEVT_LEFT_DCLICK, &SewStackPanel::on_list_double_click, this);
    }
    add_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { add_layer(); });
    delete_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delete_layer(); });
    up_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_up(); });
    down_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { move_down(); });
    preview_all_button->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { on_preview_toggle(false); });
    preview_layer_button->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { on_preview_toggle(true); });
    sew_stack_only_box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        set_sew_stack_only(sew_stack_only_box->Get3StateValue() == wxCHK_CHECKED);
    });
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });

    build_editors();
    update_sew_stack_only_box();
    rebuild_list();
    refresh_preview();
}

SewStackPanel::~SewStackPanel() {
    // Unlike apply(), this body does not wait for a running render: the worker holds its own
    // reference to the state, and the dispatcher drops its late calls.
    render_state_->closed = true;
    if (preview_renderer) preview_renderer->stop().set();
}

// ---- layers and editors

std::size_t SewStackPanel::layer_count() const { return sew_stacks_.empty() ? 0 : sew_stacks_.front()->layers.size(); }

StitchLayerEditor* SewStackPanel::layer_editor(std::size_t index) const {
    return index < layer_editors_.size() ? layer_editors_[index].get() : nullptr;
}

// One editor serves the layers at this position in all stacks, and its change callback refreshes
// the preview. at() throws if a stack has fewer layers than the first, instead of reading past its
// end.
std::unique_ptr<StitchLayerEditor> SewStackPanel::make_editor(std::size_t index) {
    std::vector<StitchLayer*> layers;
    for (SewStack* stack : sew_stacks_) layers.push_back(stack->layers.at(index).get());
    return make_stitch_layer_editor(layers,
                                    [this](const std::string&, const StitchLayerEditor::json&) { refresh_preview(); });
}

void SewStackPanel::build_editors() {
    layer_editors_.clear();
    for (std::size_t i = 0; i < layer_count(); ++i) layer_editors_.push_back(make_editor(i));
}

wxWindow* SewStackPanel::list_body() const {
    // The report list draws its rows in a child window of its own, which gets the mouse: the
    // first child it makes (the column header follows it, and the name field comes later).
    const wxWindowList& children = layer_list->GetChildren();
    return children.empty() ? nullptr : children.front();
}

void SewStackPanel::fit_columns() {
    if (user_column_widths_ || !layer_list) return;
    // The type names change as layers come and go: a list that opened without layers would
    // otherwise keep the width of its header and cut the first type added.
    layer_list->SetColumnWidth(TYPE_COLUMN, wxLIST_AUTOSIZE);
    // Both automatic widths are measured and the larger is kept: 90 for the names and 50 for the
    // header give 90.
    const int names = layer_list->GetColumnWidth(TYPE_COLUMN);
    layer_list->SetColumnWidth(TYPE_COLUMN, wxLIST_AUTOSIZE_USEHEADER);
    const int header = layer_list->GetColumnWidth(TYPE_COLUMN);
    layer_list->SetColumnWidth(TYPE_COLUMN, std::max(names, header));
    fit_name_column();
}

void SewStackPanel::fit_name_column() {
    if (user_column_widths_ || !layer_list) return;
    // With a client width of 300 and columns of 24 and 90, the name column gets 186; it is never
    // set below 80, even if the columns then overrun the list.
    const int rest = layer_list->GetClientSize().GetWidth() - layer_list->GetColumnWidth(VISIBILITY_COLUMN) -
                     layer_list->GetColumnWidth(TYPE_COLUMN);
    layer_list->SetColumnWidth(NAME_COLUMN, std::max(rest, 80));
}

// Clears the selection and closes the properties, so a caller that wants a row selected calls
// select_row() afterwards with an index it worked out before. An open name field is discarded
// here, not saved.
void SewStackPanel::rebuild_list() {
    cancel_rename();
    hide_property_panel();
    // The rows go, the columns (and the widths the user gave them) stay.
    layer_list->DeleteAllItems();
    const std::size_t count = layer_count();
    for (std::size_t i = 0; i < count; ++i) {
        // The first stack stands for all of them; where names differ, the list shows the first
        // stack's.
        const StitchLayer& layer = *sew_stacks_.front()->layers[i];
        const long row = layer_list->InsertItem(static_cast<long>(i), wxString(), INVISIBLE_IMAGE);
        layer_list->SetItem(row, TYPE_COLUMN, to_wx(layer.layer_type_name()));
        layer_list->SetItem(row, NAME_COLUMN, to_wx(layer.name()));
        update_visibility_image(row);
    }
    // The empty row below the last layer, on which a dragged row can be dropped.
    const long drop_row = layer_list->InsertItem(static_cast<long>(count), wxString(), -1);
    layer_list->SetItemTextColour(drop_row, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    selected_.reset();
    fit_columns();
}

void SewStackPanel::update_visibility_image(long row) {
    const bool shown = layer_shown(sew_stacks_, static_cast<std::size_t>(row));
    layer_list->SetItemImage(row, shown ? VISIBLE_IMAGE : INVISIBLE_IMAGE);
}

void SewStackPanel::update_sew_stack_only_box() {
    switch (sew_stack_only_state(sew_stacks_)) {
        case TriState::checked: sew_stack_only_box->Set3StateValue(wxCHK_CHECKED); break;
        case TriState::unchecked: sew_stack_only_box->Set3StateValue(wxCHK_UNCHECKED); break;
        case TriState::undetermined: sew_stack_only_box->Set3StateValue(wxCHK_UNDETERMINED); break;
    }
}

// Only hides the panel; it stays a child of the splitter and is shown again when its layer is next
// selected. Clearing shown_panel_ matters, as select_layer() compares against it.
void SewStackPanel::hide_property_panel() {
    if (splitter->IsSplit()) splitter->Unsplit(shown_panel_);
    if (shown_panel_) shown_panel_->Hide();
    shown_panel_ = nullptr;
}

void SewStackPanel::destroy_editor_panel(StitchLayerEditor& editor) {
    // The panel exists once its grid does; asking for it otherwise would build it.
    if (!editor.property_grid()) return;
    wxPanel* panel = editor.get_panel(splitter);
    // A panel still on show has to leave the splitter first; otherwise the splitter and
    // shown_panel_ would point at a destroyed window.
    if (panel == shown_panel_) hide_property_panel();
    panel->Destroy();
}

// ---- user actions

void SewStackPanel::select_layer(long row) {
    commit_rename();
    // This turns away the empty drop row as well, whose index equals the layer count.
    if (row < 0 || static_cast<std::size_t>(row) >= layer_count()) return;
    const auto index = static_cast<std::size_t>(row);
    selected_ = index;
    wxWindow* panel = nullptr;
    if (StitchLayerEditor* editor = layer_editor(index)) panel = editor->get_panel(splitter);
    // When the panel is already on show, the splitter and its sash stay as they are.
    if (panel != shown_panel_) {
        if (!panel) {
            hide_property_panel();
        } else if (splitter->IsSplit() && shown_panel_) {
            // Replacing keeps the sash where the user left it, while a fresh split puts it at 300
            // pixels. The old panel is hidden by hand because the splitter merely lets go of it.
            splitter->ReplaceWindow(shown_panel_, panel);
            shown_panel_->Hide();
            panel->Show();
        } else {
            panel->Show();
            splitter->SplitHorizontally(list_pane, panel, UPPER_PANE_HEIGHT);
        }
        shown_panel_ = static_cast<wxPanel*>(panel);
    }
    if (single_layer_) refresh_preview();
}

void SewStackPanel::select_row(long row) {
    layer_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    layer_list->EnsureVisible(row);
    // Setting the item state can already have run select_layer() through the selection event; the
    // check avoids a second run and a second render.
    if (selected_ != static_cast<std::size_t>(row)) select_layer(row);
}

void SewStackPanel::begin_rename(long row) {
    commit_rename();
    if (row < 0 || static_cast<std::size_t>(row) >= layer_count()) return;
    wxRect cell;
    if (!layer_list->GetSubItemRect(row, NAME_COLUMN, cell)) return;
    editing_row_ = row;
    name_field = new wxTextCtrl(layer_list, wxID_ANY, to_wx(sew_stacks_.front()->layers[row]->name()),
                                cell.GetPosition(), cell.GetSize(), wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
    name_field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { commit_rename(); });
    // Tab arrives here only because of wxTE_PROCESS_TAB. Escape and Tab close the field by a
    // queued call, after this handler has returned.
    name_field->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            CallAfter([this] { cancel_rename(); });
        } else if (event.GetKeyCode() == WXK_TAB) {
            CallAfter([this] { commit_rename(); });
        } else {
            event.Skip();
        }
    });
    name_field->SetFocus();
    name_field->SelectAll();
}

// Does nothing without an open field, so other actions can call it as their first step. The row
// and text are read before cancel_rename(), which clears both, and the name goes to the layer in
// every stack.
void SewStackPanel::commit_rename() {
    if (!name_field || !editing_row_) return;
    const long row = *editing_row_;
    const std::string name = from_wx(name_field->GetValue());
    cancel_rename();
    if (static_cast<std::size_t>(row) >= layer_count()) return;
    for (SewStack* stack : sew_stacks_) stack->layers[row]->set_name(name);
    layer_list->SetItem(row, NAME_COLUMN, to_wx(name));
}

void SewStackPanel::cancel_rename() {
    editing_row_.reset();
    if (!name_field) return;
    // The member is cleared before the field is hidden, so that a call arriving meanwhile finds no
    // field to close.
    wxTextCtrl* field = name_field;
    name_field = nullptr;
    // The field may be closing from its own key handler: it goes once that has returned.
    field->Hide();
    wxTheApp->ScheduleForDestruction(field);
}

void SewStackPanel::toggle_visibility(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= layer_count()) return;
    // The new state is the opposite of what the row shows and goes to all stacks, so layers that
    // differed agree after one click.
    const bool enable = !layer_shown(sew_stacks_, static_cast<std::size_t>(row));
    for (SewStack* stack : sew_stacks_) stack->layers[row]->enable(enable);
    update_visibility_image(row);
    refresh_preview();
}

void SewStackPanel::set_sew_stack_only(bool flag) {
    for (SewStack* stack : sew_stacks_) stack->sew_stack_only = flag;
    sew_stack_only_box->Set3StateValue(flag ? wxCHK_CHECKED : wxCHK_UNCHECKED);
}

void SewStackPanel::drop_row(long from, long row) {
    commit_rename();
    if (from < 0 || row < 0) return;
    const auto source = static_cast<std::size_t>(from);
    // drop_index() turns the row dropped on, which may be the empty last row, into the position
    // the layer is to take.
    move_layer(source, drop_index(source, static_cast<std::size_t>(row)));
}

// `to` is the position after the layer has been taken out: moving 0 to 2 in A B C D gives first B
// C D and then B C A D. The editors move the same way as the layers, so each editor stays with its
// own layers.
void SewStackPanel::move_layer(std::size_t from, std::size_t to) {
    if (!can_move(from, to, layer_count())) return;
    auto editor = std::move(layer_editors_[from]);
    layer_editors_.erase(layer_editors_.begin() + static_cast<std::ptrdiff_t>(from));
    layer_editors_.insert(layer_editors_.begin() + static_cast<std::ptrdiff_t>(to), std::move(editor));
    for (SewStack* stack : sew_stacks_) stack->move_layer(from, to);
    rebuild_list();
    refresh_preview();
}

// The target is worked out first because move_layer() rebuilds the list and so clears selected_.
// The first layer is turned away before the subtraction, which would wrap around at 0.
void SewStackPanel::move_up() {
    if (!selected_ || *selected_ == 0) return;
    const std::size_t to = *selected_ - 1;
    move_layer(*selected_, to);
    select_row(static_cast<long>(to));
}

void SewStackPanel::move_down() {
    // Adding 1 to the selection avoids count - 1, which would wrap around for an empty list.
    if (!selected_ || *selected_ + 1 >= layer_count()) return;
    const std::size_t to = *selected_ + 1;
    move_layer(*selected_, to);
    select_row(static_cast<long>(to));
}

void SewStackPanel::add_layer() {
    commit_rename();
    // The layers must exist in all stacks before make_editor() collects them; the new editor goes
    // to the end like the layer.
    for (SewStack* stack : sew_stacks_) stack->append_layer(RunningStitchLayer::KIND);
    layer_editors_.push_back(make_editor(layer_count() - 1));
    rebuild_list();
    select_row(static_cast<long>(layer_count() - 1));
    refresh_preview();
}

void SewStackPanel::delete_layer() {
    commit_rename();
    if (!selected_ || *selected_ >= layer_count()) return;
    const std::size_t index = *selected_;
    const std::string question =
        _("Are you sure you want to delete this layer?") + "\n\n" + sew_stacks_.front()->layers[index]->name();
    if (!ask(this, question)) return;
    // The order matters: the panel leaves the splitter and is destroyed, then the editor goes, and
    // only then the layers it was made for.
    std::unique_ptr<StitchLayerEditor> editor = std::move(layer_editors_[index]);
    layer_editors_.erase(layer_editors_.begin() + static_cast<std::ptrdiff_t>(index));
    if (editor) {
        hide_property_panel();
        destroy_editor_panel(*editor);
    }
    editor.reset();
    for (SewStack* stack : sew_stacks_) stack->delete_layer(index);
    rebuild_list();
    refresh_preview();
}

void SewStackPanel::on_preview_toggle(bool single_layer) {
    // A radio pair: pressing the pressed button keeps it pressed.
    preview_all_button->SetValue(!single_layer);
    preview_layer_button->SetValue(single_layer);
    set_preview_mode(single_layer);
}

void SewStackPanel::set_preview_mode(bool single_layer) {
    preview_all_button->SetValue(!single_layer);
    preview_layer_button->SetValue(single_layer);
    single_layer_ = single_layer;
    // Single-layer mode needs a selection, so the first layer is taken when there is none. The
    // mode is stored before this, because select_layer() refreshes only in that mode.
    if (single_layer && !selected_ && layer_count() > 0) {
        select_row(0);
        return;  // selecting refreshes the single-layer preview
    }
    refresh_preview();
}

// Hands the worker a new snapshot and asks for a render. There is one slot, so a snapshot the
// worker has not taken yet is replaced by the newer one. After closing, or without a renderer,
// nothing happens.
void SewStackPanel::refresh_preview() {
    if (render_state_->closed || !preview_renderer) return;
    if (simulator) {
        simulator->stop();
        simulator->clear();
    }
    std::vector<const StitchLayerEditorModel*> models;
    // One entry per layer, null where a layer has no editor, so positions still match the stacks.
    for (const auto& editor : layer_editors_) models.push_back(editor ? &editor->model : nullptr);
    {
        std::lock_guard lock(render_state_->snapshot_mutex);
        render_state_->snapshot = take_preview_snapshot(sew_stacks_, models, selected_, single_layer_);
    }
    preview_renderer->update();
}

void SewStackPanel::apply() {
    commit_rename();
    // Stop the worker and wait for a render still running, so that no render is left behind
    // when the edits reach the stacks and the stacks their shapes.
    render_state_->closed = true;
    if (preview_renderer) preview_renderer->stop().set();
    { std::lock_guard wait(render_state_->render_mutex); }

    std::vector<const StitchLayerEditorModel*> models;
    for (const auto& editor : layer_editors_) models.push_back(editor ? &editor->model : nullptr);
    // Editor changes reach the stacks before save() writes them, and `applied` is set only when
    // every save has returned without throwing.
    apply_editor_changes(sew_stacks_, models);
    for (SewStack* stack : sew_stacks_) stack->save();
    request_->applied = true;
    finish(true);
}

// Saves nothing and does not touch the request's `applied`.
void SewStackPanel::cancel() { finish(false); }

bool SewStackPanel::confirm_close() {
    if (simulator) simulator->stop();
    const bool changed = std::any_of(layer_editors_.begin(), layer_editors_.end(),
                                     [](const auto& editor) { return editor && editor->has_changes(); });
    if (!changed) return true;
    return ask(this, _("Are you sure you want to quit without saving changes?"));
}

// ---- list events

void SewStackPanel::on_item_selected(wxListEvent& event) {
    const long row = event.GetIndex();
    if (static_cast<std::size_t>(row) >= layer_count()) {
        // The drop row takes no selection.
        layer_list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        return;
    }
    select_layer(row);
}

void SewStackPanel::on_begin_drag(wxListEvent& event) {
    commit_rename();
    // The drop row cannot be dragged. The remembered row is used up in on_list_left_up().
    if (static_cast<std::size_t>(event.GetIndex()) < layer_count()) dragged_row_ = event.GetIndex();
}

namespace {

// The row and column under a point of the list's row window; row -1 for none.
std::pair<long, int> cell_at(wxListCtrl& list, const wxPoint& point) {
    int flags = 0;
    const long row = list.HitTest(point, flags);
    if (row < 0) return {-1, -1};
    int x = point.x, column = -1;
    // Walks the columns from the left: with widths 24, 90 and 186, x = 30 is past the first 24
    // pixels and falls in column 1. A point right of the last column keeps column -1 with its row.
    for (int c = 0, left = 0; c < list.GetColumnCount(); ++c) {
        const int width = list.GetColumnWidth(c);
        if (x >= left && x < left + width) {
            column = c;
            break;
        }
        left += width;
    }
    return {row, column};
}

}  // namespace

void SewStackPanel::on_list_left_down(wxMouseEvent& event) {
    // Skipping lets the list still select the row; the toggle is queued so that it runs after the
    // list has handled the click.
    event.Skip();
    const auto [row, column] = cell_at(*layer_list, event.GetPosition());
    if (row >= 0 && column == VISIBILITY_COLUMN) {
        CallAfter([this, row = row] { toggle_visibility(row); });
    }
}

void SewStackPanel::on_list_left_up(wxMouseEvent& event) {
    event.Skip();
    if (!dragged_row_) return;
    const long from = *dragged_row_;
    // The drag ends with the button in any case, also when it is released outside the rows or on
    // the row it began at; then nothing moves.
    dragged_row_.reset();
    const auto [row, column] = cell_at(*layer_list, event.GetPosition());
    if (row >= 0 && row != from) CallAfter([this, from, row = row] { drop_row(from, row); });
}

void SewStackPanel::on_list_double_click(wxMouseEvent& event) {
    const auto [row, column] = cell_at(*layer_list, event.GetPosition());
    if (row >= 0 && column == NAME_COLUMN) {
        // On this path the event is not skipped, so the list does not act on the double click
        // itself, and the field opens after the handler has returned.
        CallAfter([this, row = row] { begin_rename(row); });
        return;
    }
    event.Skip();
}

// ---- warnings

void SewStackPanel::show_warning(const std::string& text) {
    warning_panel->set_warning_text(text);
    warning_panel->Show();
    Layout();
}

void SewStackPanel::hide_warning() {
    warning_panel->clear();
    warning_panel->Hide();
    Layout();
}

}  // namespace korvanell::gui::sew_stack

// ---- the window module's entry

namespace korvanell::gui {

bool open_sew_stack_editor_window(WindowRequest& request) {
    auto* typed = dynamic_cast<SewStackEditorRequest*>(&request);
    if (!typed) throw std::invalid_argument("the stitch-layer editor was given a request of another window");
    if (!start_window_toolkit()) return false;
    SplitSimulatorOptions options;
    options.background_color = typed->background_color;
    options.target_duration = 5.0;
    auto* frame = new SplitSimulatorWindow(panel_factory<sew_stack::SewStackPanel>({typed}),
                                           to_wx(_("Embroidery Params")), std::move(options));
    wxTheApp->SetTopWindow(frame);
    // Blocks until the window is gone; the caller then finds the outcome in the request's
    // `applied`.
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
