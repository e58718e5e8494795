#pragma once

// The frame of every live-preview dialog: the dialog's settings panel on the left, a
// simulator on the right, split by a sash. The simulator can be detached into a window of its
// own beside the settings and attached again; the choice is kept in the global setting
// "pop_out_simulator".
//
// A dialog supplies its settings panel as a class derived from PreviewSettingsPanel, built by
// the factory that panel_factory<Panel>(keywords) makes from the caller's typed keywords:
//
//   struct TartanKeywords { std::vector<host::Node> nodes; std::shared_ptr<DocumentLock> lock; };
//   class TartanPanel : public PreviewSettingsPanel {
//   public:
//       using Keywords = TartanKeywords;
//       TartanPanel(wxWindow* parent, SimulatorPanel* simulator, const Keywords& keywords);
//   };
//   auto* frame = new SplitSimulatorWindow(panel_factory<TartanPanel>(keywords), title, options);
//
// What the frame gives the panel: the simulator, the frame's close (apply) and cancel (through
// finish), and the status bar that the simulator writes to.

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/gui/simulator/simulator_renderer.h"
#include "lib/gui/simulator/simulator_window.h"

class wxBoxSizer;
class wxStatusBar;

namespace korvanell::gui {

class SimulatorPanel;

// The contract of a live-preview settings panel:
//  - it is built on the splitter with the frame's simulator and the caller's keywords (never
//    the frame's background colour or cancel hook);
//  - it has a sizer, whose minimum size places the sash and sizes the settings window while
//    the simulator is detached;
//  - it builds its renderer with start_renderer and calls preview_renderer->update() on every
//    change of its settings;
//  - its render hook runs on the worker and reads only what it owns or shares: the settings
//    as the GUI thread last stored them (never the controls), and what it copies out of the
//    document under the DocumentLock. It calls check_stop_flag between pieces of work, lets
//    ExitThread and SystemExit pass, and queues its error texts for the GUI thread through
//    the dispatcher;
//  - on_stitch_plan_rendered runs on the GUI thread, and only while the panel exists;
//  - it finishes with finish(true) (apply) or finish(false) (cancel).
class PreviewSettingsPanel : public wxPanel {
public:
    PreviewSettingsPanel(wxWindow* parent, SimulatorPanel* simulator);

    // The completion hook: stops the simulator, loads the plan and starts it.
    virtual void on_stitch_plan_rendered(const std::shared_ptr<const StitchPlan>& plan);

    // Whether the dialog may close (asked on the frame's close button and on cancel); a
    // panel without a question answers true.
    virtual bool confirm_close() { return true; }

    // Stops the simulator and queues the frame's close (apply) or cancel.
    void finish(bool apply);

    // A dispatcher that runs calls on the GUI thread while this panel exists and drops them
    // once it is gone; callable from any thread.
    PreviewRenderer::Dispatcher gui_dispatcher();

    // The frame's simulator; null once it has been destroyed.
    wxWeakRef<SimulatorPanel> simulator;
    std::unique_ptr<PreviewRenderer> preview_renderer;

protected:
    // Builds the renderer with the render hook, this panel's on_stitch_plan_rendered and its
    // GUI dispatcher.
    void start_renderer(PreviewRenderer::RenderHook render_stitch_plan);
};

// Builds the settings panel on the splitter for the frame's simulator.
using SettingsPanelFactory = std::function<PreviewSettingsPanel*(wxWindow* parent, SimulatorPanel* simulator)>;

// The factory of a panel class from the caller's keywords (the panel's own Keywords type).
template <class Panel>
SettingsPanelFactory panel_factory(typename Panel::Keywords keywords) {
    return [keywords = std::move(keywords)](wxWindow* parent, SimulatorPanel* simulator) -> PreviewSettingsPanel* {
        return new Panel(parent, simulator, keywords);
    };
}

// What the frame itself takes besides the panel and the title.
struct SplitSimulatorOptions {
    // The simulator's background (the document's page colour).
    std::string background_color = "white";
    // Runs first on every cancel, whether or not the dialog then closes.
    std::function<void()> on_cancel;
    // Seconds the adaptive speed aims a design's animation at; without one the speed stays
    // at 16 stitches per second.
    std::optional<double> target_duration;
    // The dialog's document lock; closed with the frame, so that no render reads the
    // document after the dialog.
    std::shared_ptr<DocumentLock> document_lock;
};

class SplitSimulatorWindow : public wxFrame, public SimulatorHolder {
public:
    SplitSimulatorWindow(const SettingsPanelFactory& panel_class, const wxString& title,
                         SplitSimulatorOptions options = {});
    ~SplitSimulatorWindow() override;

    // The close button and a settings panel's cancel: the cancel hook, then, unless the panel
    // refuses (the close event is then vetoed), close.
    void cancel(wxCloseEvent* event = nullptr);
    // A settings panel's apply: stops the simulator, destroys a detached simulator window and
    // destroys the frame.
    void close();

    void toggle_detach_simulator();
    void detach_simulator();
    void attach_simulator() override;
    void set_sash_position();
    void splitter_resize(wxSplitterEvent& event);

    wxStatusBar* statusbar = nullptr;
    wxSplitterWindow* splitter = nullptr;
    SimulatorPanel* simulator_panel = nullptr;
    PreviewSettingsPanel* settings_panel = nullptr;
    std::function<void()> cancel_hook;
    SimulatorWindow* detached_simulator_frame = nullptr;
    wxBoxSizer* sizer = nullptr;

private:
    // The settings panel's minimum size as its sizer gives it.
    wxSize settings_min_size() const;

    std::shared_ptr<DocumentLock> document_lock_;
    bool closing_ = false;
};

}  // namespace korvanell::gui
