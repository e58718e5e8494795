#pragma once

// The preferences window: the document's stitch lengths and export rotation on the page
// "This SVG", the user's global defaults and the cache size on the page "Global". The window
// only edits values; the command stores them (PreferencesRequest).

#include <array>
#include <string_view>

#include <wx/frame.h>

#include "lib/gui/small_window_requests.h"

class wxComboBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;

namespace korvanell::gui {

class PreferencesFrame : public wxFrame {
public:
    PreferencesFrame(wxWindow* parent, PreferencesRequest& request);

    // The buttons' actions, as the window runs them.
    void set_as_default_minimum_jump_stitch_length();
    void set_as_default_minimum_stitch_length();
    void set_as_default_min_satin_stroke_width();
    void clear_cache();
    void cancel_button_clicked();
    void ok_button_clicked();

    // The values the boxes hold now.
    PreferenceValues values() const;

private:
    PreferencesRequest& request_;
    wxSpinCtrlDouble* collapse_len_ = nullptr;
    wxSpinCtrlDouble* min_stitch_len_ = nullptr;
    wxSpinCtrlDouble* min_satin_width_ = nullptr;
    wxComboBox* rotate_ = nullptr;
    wxSpinCtrlDouble* default_collapse_len_ = nullptr;
    wxSpinCtrlDouble* default_min_stitch_len_ = nullptr;
    wxSpinCtrlDouble* default_min_satin_width_ = nullptr;
    wxSpinCtrl* cache_size_ = nullptr;
};

// The rotation entries in their order: degrees and label.
struct RotationEntry {
    int degrees;
    std::string_view label;
};
extern const std::array<RotationEntry, 3> ROTATION_ENTRIES;

// The entry shown for stored degrees: the one with equal degrees, else the first.
int rotation_entry_for(double degrees);

// Shows the window for the request until it is closed; false when the toolkit cannot start.
bool open_preferences_window(WindowRequest& request);

}  // namespace korvanell::gui
