#pragma once

// The settings window of the test-swatch tool: which parameter rises from copy to copy, from
// what value and by how much, and how the copies are laid out. Apply hands the settings back
// (GenerateSwatchesRequest); the tool builds the swatches.

#include <vector>

#include <wx/frame.h>

#include "lib/gui/small_window_requests.h"

class wxComboBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;

namespace korvanell::gui {

class GenerateSwatchesFrame : public wxFrame {
public:
    GenerateSwatchesFrame(wxWindow* parent, GenerateSwatchesRequest& request);

    void apply();
    SwatchSettings settings() const;

private:
    GenerateSwatchesRequest& request_;
    wxComboBox* param_ = nullptr;
    wxSpinCtrlDouble* start_value_ = nullptr;
    wxSpinCtrlDouble* step_ = nullptr;
    wxSpinCtrl* columns_ = nullptr;
    wxSpinCtrl* rows_ = nullptr;
    wxSpinCtrlDouble* spacing_ = nullptr;
};

inline constexpr const char* SWATCHES_HELP_URL = "https://korvanell.org/docs/edit/#test-swatches";

// Shows the window until it is closed; false when the toolkit cannot start.
bool open_generate_swatches_window(WindowRequest& request);

}  // namespace korvanell::gui
