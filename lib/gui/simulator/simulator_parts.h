#pragma once

// How the parts of a simulator reach one another. The canvas reports to the strip that
// drives it and reads the switches of the view panel; the window that composes a simulator
// wires them together. None of this includes the window toolkit.

namespace korvanell::gui {

// What the canvas tells the control strip: the animation started or stopped, and which
// stitch it shows now (1-based, with the canvas's own command code of that stitch).
class CanvasListener {
public:
    virtual ~CanvasListener() = default;
    virtual void on_start() = 0;
    virtual void on_stop() = 0;
    virtual void on_current_stitch(int stitch, int command) = 0;
};

// The view panel's switches as the canvas reads them while painting, and its design
// information window, refreshed after each load.
class ViewToggles {
public:
    virtual ~ViewToggles() = default;
    virtual bool crosshair_shown() const = 0;
    virtual bool jumps_shown() const = 0;
    virtual bool needle_points_shown() const = 0;
    virtual void design_loaded() {}
};

// The switches as the user left them in the global settings, for a canvas without a view
// panel.
class StoredViewToggles final : public ViewToggles {
public:
    bool crosshair_shown() const override;
    bool jumps_shown() const override;
    bool needle_points_shown() const override;
};

}  // namespace korvanell::gui
