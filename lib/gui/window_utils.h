#pragma once

// Small pieces shared by the windows: a framed box around a child window, the system's
// light or dark appearance, icons from the resource folder, the bold headlines and number
// fields of the settings pages, and what the mouse wheel does over a settings panel.

#include <filesystem>
#include <string>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/panel.h>

class wxDC;
class wxMouseEvent;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTopLevelWindow;

namespace korvanell::gui {

// Frames one child window with a thin rounded border that follows the light or dark
// appearance. The child becomes the box's child and fills it, 2 pixels inside the border.
class SimpleBox : public wxPanel {
public:
    SimpleBox(wxWindow* parent, wxWindow* child, int width = 1, int radius = 2);

    // Draws the border over the box's whole client area.
    void draw_border(wxDC& dc) const;

private:
    int width_;
    int radius_;
};

// Gives `frame` the one panel that holds all its controls and sizes the frame to the panel's
// natural size, no larger than the display's client area. A plain panel keeps the frame
// from being made smaller than that; a scrolled one (wxScrolledWindow) lets it shrink and
// scrolls.
void fit_to_panel(wxTopLevelWindow& frame, wxWindow* panel);

// The client area of the display the user is looking at: the one under the pointer.
wxRect user_display_area();

// Keeps `window` within `area`: its size and its minimum size are cut to the area's, and a
// window that would stand out of the area moves into it.
void keep_within(wxTopLevelWindow& window, const wxRect& area);

// Whether the system's window appearance is dark.
bool is_dark_theme();

// The icon `name` (a PNG in the resource folder "icons"), scaled with high quality to
// width x height, or without a size to a square as high as a native header button of
// `window`. On a dark appearance its colours are inverted. Throws std::invalid_argument
// when neither a window nor both sizes are given, std::runtime_error when the file cannot
// be read.
wxBitmap load_icon(const std::string& name, const wxWindow* window = nullptr, int width = -1, int height = -1);

// load_icon from a given file, with the appearance given.
wxBitmap load_icon_file(const std::filesystem::path& file, const wxWindow* window, int width, int height, bool dark);

// A label in bold type over a group of settings.
wxStaticText* headline(wxWindow* parent, const std::string& text);

// A field for a number from min to max, shown with two decimals, that the arrow keys step
// through and that wraps around at its ends; `style` adds toolkit styles (wxTE_PROCESS_ENTER
// for a field that hears the Enter key).
wxSpinCtrlDouble* number_field(wxWindow* parent, double min, double max, double initial, double step, long style = 0);

// The mouse wheel over a value control (a number box, a choice, a combo box or a slider)
// inside a scrolled panel scrolls that panel, as it does over the panel's background, unless
// the control has the keyboard focus: turning the wheel to read further down a settings page
// must not change every value that passes under the pointer. True when the wheel scrolled the
// panel, and the control must then not see the event; false for every other event.
bool wheel_scrolls_panel(wxMouseEvent& event);

// Makes every window of the process treat the wheel as wheel_scrolls_panel says. Once is enough;
// later calls do nothing.
void install_panel_wheel();

}  // namespace korvanell::gui
