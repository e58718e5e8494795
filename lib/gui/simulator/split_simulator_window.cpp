#include "lib/gui/simulator/split_simulator_window.h"

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <utility>

#include "lib/debug/debug.h"
#include "lib/gui/simulator/simulator_panel.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/paths.h"
#include "lib/utils/settings.h"

namespace korvanell::gui {

namespace {

// The window icon; a missing or unreadable file leaves the toolkit's default.
void set_window_icon(wxTopLevelWindow& window) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path file = get_resource_dir("icons") / "korvanell256x256.png";
    wxImage image;
    {
        // A broken file is no reason to fail the dialog; the toolkit would say so in a box.
        wxLogNull quiet;
        if (!image.LoadFile(to_wx(file.string()), wxBITMAP_TYPE_PNG) || !image.IsOk()) return;
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    window.SetIcon(icon);
}

bool pop_out_simulator_stored() {
    const auto value = global_settings().get("pop_out_simulator");
    return value.is_boolean() && value.get<bool>();
}

}  // namespace

// ---- PreviewSettingsPanel ----

PreviewSettingsPanel::PreviewSettingsPanel(wxWindow* parent, SimulatorPanel* simulator_)
    : wxPanel(parent, wxID_ANY), simulator(simulator_) {}

void PreviewSettingsPanel::on_stitch_plan_rendered(const std::shared_ptr<const StitchPlan>& plan) {
    if (!simulator || !plan) return;
    simulator->stop();
    simulator->load(*plan);
    simulator->go();
}

void PreviewSettingsPanel::finish(bool apply) {
    if (simulator) simulator->stop();
    // The settings panel never moves, so its top-level window is always the split window.
    auto* frame = dynamic_cast<SplitSimulatorWindow*>(wxGetTopLevelParent(this));
    if (!frame) return;
    // Queued on the frame itself: a call still pending when the frame is deleted is dropped.
    if (apply) {
        frame->CallAfter([frame] { frame->close(); });
    } else {
        frame->CallAfter([frame] { frame->cancel(); });
    }
}

PreviewRenderer::Dispatcher PreviewSettingsPanel::gui_dispatcher() {
    // The weak reference is made here and read only inside calls that run on the GUI thread;
    // the worker only copies the pointer that holds it. It is never destroyed on the worker:
    // the worker keeps its dispatcher for the rest of the process.
    auto receiver = std::make_shared<const wxWeakRef<wxWindow>>(this);
    return [receiver](std::function<void()> call) {
        wxTheApp->CallAfter([receiver, call = std::move(call)] {
            if (receiver->get()) call();
        });
    };
}

void PreviewSettingsPanel::start_renderer(PreviewRenderer::RenderHook render_stitch_plan) {
    preview_renderer = std::make_unique<PreviewRenderer>(
        std::move(render_stitch_plan),
        // Runs through the dispatcher, so only while this panel exists.
        [this](const std::shared_ptr<const StitchPlan>& plan) { on_stitch_plan_rendered(plan); }, gui_dispatcher());
}

// ---- SplitSimulatorWindow ----

SplitSimulatorWindow::SplitSimulatorWindow(const SettingsPanelFactory& panel_class, const wxString& title,
                                           SplitSimulatorOptions options)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      cancel_hook(std::move(options.on_cancel)),
      document_lock_(std::move(options.document_lock)) {
    statusbar = CreateStatusBar(3);

    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    // Without a target duration the adaptive speed keeps the panel's 16 stitches per second
    // (the control strip treats a duration of 0 as none).
    simulator_panel =
        new SimulatorPanel(splitter, nullptr, wxColour(to_wx(options.background_color)),
                           options.target_duration.value_or(0), 16, [this] { toggle_detach_simulator(); });
    settings_panel = panel_class(splitter, simulator_panel);

    splitter->SplitVertically(settings_panel, simulator_panel);
    splitter->SetMinimumPaneSize(100);
    set_sash_position();

    set_window_icon(*this);

    sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);
    SetMinSize(sizer->GetMinSize());
    // The whole display, also where no window manager maximises the frame; the size it keeps
    // when the user restores it.
    const wxRect area = user_display_area();
    SetSize(area);
    keep_within(*this, area);

    simulator_panel->SetFocus();
    Maximize();
    Show();

    Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, &SplitSimulatorWindow::splitter_resize, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { cancel(&event); });

    if (pop_out_simulator_stored()) detach_simulator();
}

SplitSimulatorWindow::~SplitSimulatorWindow() {
    // However the frame goes, no render reads the document once the dialog is over, and a
    // detached simulator window does not outlive the frame it would give its panel back to.
    if (document_lock_) document_lock_->close();
    if (detached_simulator_frame) detached_simulator_frame->Destroy();
}

wxSize SplitSimulatorWindow::settings_min_size() const {
    wxSizer* panel_sizer = settings_panel->GetSizer();
    return panel_sizer ? panel_sizer->GetMinSize() : settings_panel->GetMinSize();
}

void SplitSimulatorWindow::cancel(wxCloseEvent* event) {
    if (closing_) return;
    if (cancel_hook) cancel_hook();
    if (!settings_panel->confirm_close()) {
        if (event && event->CanVeto()) event->Veto();
        return;
    }
    close();
}

void SplitSimulatorWindow::close() {
    if (closing_) return;
    closing_ = true;
    if (simulator_panel) simulator_panel->stop();
    if (detached_simulator_frame) {
        // The simulator panel goes with the detached window that holds it.
        detached_simulator_frame->Destroy();
        detached_simulator_frame = nullptr;
        simulator_panel = nullptr;
    }
    if (document_lock_) document_lock_->close();
    Destroy();
}

void SplitSimulatorWindow::toggle_detach_simulator() {
    if (detached_simulator_frame) {
        attach_simulator();
    } else {
        detach_simulator();
    }
}

void SplitSimulatorWindow::detach_simulator() {
    if (detached_simulator_frame || closing_) return;
    splitter->Unsplit(simulator_panel);
    detached_simulator_frame = new SimulatorWindow(simulator_panel, this);
    splitter->SetMinimumPaneSize(100);

    const wxRect area = user_display_area();
    const wxSize min_size = settings_min_size();

    SetMinSize(min_size);
    Maximize(false);
    SetSize(wxSize(min_size.x, area.height));
    SetPosition(wxPoint(area.x, area.y));

    detached_simulator_frame->SetSize(wxSize(area.width - min_size.x, area.height));
    detached_simulator_frame->SetPosition(wxPoint(area.x + min_size.x, area.y));

    // The dimensions move with the simulator.
    detached_simulator_frame->statusbar->SetStatusText(statusbar->GetStatusText(1), 1);
    statusbar->SetStatusText(wxEmptyString, 1);

    detached_simulator_frame->Show();
    global_settings().set("pop_out_simulator", true);
}

void SplitSimulatorWindow::attach_simulator() {
    if (!detached_simulator_frame) return;
    SimulatorWindow* detached = std::exchange(detached_simulator_frame, nullptr);
    detached->detach_simulator_panel();
    simulator_panel->Reparent(splitter);
    splitter->SplitVertically(settings_panel, simulator_panel);

    statusbar->SetStatusText(detached->statusbar->GetStatusText(1), 1);
    // Deleted at the next idle time, also when this runs in the detached window's own close
    // handler.
    detached->Destroy();

    Maximize();
    splitter->UpdateSize();
    simulator_panel->SetFocus();
    Raise();
    set_sash_position();
    global_settings().set("pop_out_simulator", false);
}

void SplitSimulatorWindow::set_sash_position() {
    // A frame that opened detached has no sash yet; attaching places it. The splitter keeps a
    // position it cannot take yet (before it has its size) and takes it as soon as it can.
    if (!splitter->IsSplit()) return;
    const wxSize min_size = settings_min_size();
    debug().log("settings panel minimum size: %s x %s", std::to_string(min_size.x), std::to_string(min_size.y));
    splitter->SetSashPosition(min_size.x);
    // Fields 1 and 2 sit under the simulator.
    const int widths[3] = {min_size.x, -1, -1};
    statusbar->SetStatusWidths(3, widths);
}

void SplitSimulatorWindow::splitter_resize(wxSplitterEvent& event) {
    // Where the simulator panel lands once the sash is at its new place.
    const int simulator_x = event.GetSashPosition() + splitter->GetSashSize();
    const int widths[3] = {simulator_x, -1, -1};
    statusbar->SetStatusWidths(3, widths);
    event.Skip();
}

}  // namespace korvanell::gui
