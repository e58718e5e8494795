#pragma once

// The settings window of the pattern-marker tool: the interval and start offset of a stroke
// pattern, or the removal of the marker. Apply writes the answer into the caller's mapping;
// Cancel and the close box leave it as it was.

#include <wx/frame.h>

#include <nlohmann/json.hpp>

#include "lib/gui/small_window_requests.h"

class wxCheckBox;
class wxSpinCtrl;
class wxTextCtrl;

namespace korvanell::gui {

class SelectionToPatternFrame : public wxFrame {
public:
    SelectionToPatternFrame(wxWindow* parent, nlohmann::ordered_json& settings);

    void apply();
    void cancel();

private:
    nlohmann::ordered_json& settings_;
    wxTextCtrl* interval_ = nullptr;
    wxSpinCtrl* start_offset_ = nullptr;
    wxCheckBox* remove_ = nullptr;
};

inline constexpr const char* PATTERN_HELP_URL = "https://korvanell.org/docs/stitches/patterns/";

// Shows the window until it is closed; false when the toolkit cannot start.
bool open_selection_to_pattern_window(WindowRequest& request);

}  // namespace korvanell::gui
