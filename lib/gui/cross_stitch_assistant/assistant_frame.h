#pragma once

// The cross-stitch assistant window: four tabs of settings beside a preview image, with
// "Reset values", "Cancel" and "Apply" below. The window changes nothing in the document: it
// fills the command's settings dictionary, remembers the user's choices on Apply, and shows
// previews that background threads render from snapshots of the dictionary.
//
// Every relevant change restarts a 200 ms one-shot timer; when it fires the task number
// advances and one new thread renders the chosen preview. Results come back through the
// toolkit's call-after queue and are shown only while their task is still the newest and the
// window still exists; Apply and Cancel advance the number so that later results are dropped.

#include <wx/frame.h>
#include <wx/timer.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/gui/cross_stitch_assistant/assistant_model.h"
#include "lib/gui/cross_stitch_assistant/cross_stitch_assistant_request.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxFilePickerCtrl;
class wxNotebook;
class wxPanel;
class wxSlider;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
class wxSizer;

namespace korvanell::gui::cross_stitch_assistant {

// The preview threads of one window: how many still run. Shared with every thread, so the
// command can wait for the last one before it changes the document or ends the process.
class PreviewThreads {
public:
    void started();
    void finished();
    void wait_idle();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

// A factor slider (0-200) with its number field (0-2, two decimals), or the threshold pair.
struct SliderPair {
    wxStaticText* label = nullptr;
    wxSlider* slider = nullptr;
    wxSpinCtrlDouble* field = nullptr;  // factors
    wxSpinCtrl* int_field = nullptr;    // the threshold
};

class CrossStitchAssistantFrame : public wxFrame {
public:
    CrossStitchAssistantFrame(CrossStitchAssistantRequest& request, std::shared_ptr<PreviewThreads> threads);
    ~CrossStitchAssistantFrame() override;

    // The handlers, public so that a test can drive the window as a person would.
    void update();                         // layout refresh
    void update_by_stitch_length();        // a typed stitch length
    void enable_bitmap_settings();         // enabling refresh
    void update_color_selection_method();  // visibility refresh
    void update_bitmap_panel();            // schedule the preview
    void on_slider(SliderPair& pair);      // a slider moved
    void on_field(SliderPair& pair);       // a number field changed
    void apply();
    void cancel();
    void reset_values();
    // What the debounce timer runs when it fires.
    void on_debounce_timer();

    int task_number() const { return task_number_; }
    // How many previews the timer has started, and whether it is waiting to fire.
    int previews_started() const { return previews_started_; }
    bool timer_running() const { return timer_.IsRunning(); }
    // Whether the preview shows an image.
    bool has_preview_image() const;
    const Controls& controls() const { return controls_; }

    // Settings tab
    wxCheckBox* square = nullptr;
    wxSpinCtrlDouble* box_x = nullptr;
    wxStaticText* box_y_label = nullptr;
    wxSpinCtrlDouble* box_y = nullptr;
    wxSpinCtrlDouble* stitch_length = nullptr;
    wxChoice* cross_method = nullptr;
    wxSpinCtrl* coverage = nullptr;
    wxCheckBox* align_with_canvas = nullptr;
    wxTextCtrl* grid_offset = nullptr;
    // Output options tab
    wxCheckBox* set_params = nullptr;
    wxCheckBox* pixelize = nullptr;
    wxStaticText* nodes_label = nullptr;
    wxCheckBox* nodes = nullptr;
    wxCheckBox* remove_overlaps = nullptr;
    wxCheckBox* set_grid = nullptr;
    wxStaticText* grid_color_label = nullptr;
    wxColourPickerCtrl* grid_color = nullptr;
    wxStaticText* remove_grids_label = nullptr;
    wxCheckBox* remove_grids = nullptr;
    // Bitmap settings tab
    wxPanel* bitmap_tab = nullptr;
    wxCheckBox* convert_bitmap = nullptr;
    wxCheckBox* pixel_by_pixel = nullptr;
    wxChoice* color_method = nullptr;
    wxStaticText* num_colors_label = nullptr;
    wxSpinCtrl* num_colors = nullptr;
    wxStaticText* rgb_colors_label = nullptr;
    wxTextCtrl* rgb_colors = nullptr;
    wxStaticText* gimp_palette_label = nullptr;
    wxFilePickerCtrl* gimp_palette = nullptr;
    wxStaticText* quantize_method_label = nullptr;
    wxChoice* quantize_method = nullptr;
    SliderPair saturation, brightness, contrast, transparency_threshold;
    wxColourPickerCtrl* background_color = nullptr;
    wxChoice* remove_background = nullptr;
    // Preview column and buttons
    wxStaticBitmap* preview_image = nullptr;
    wxCheckBox* display_svg_image = nullptr;
    wxNotebook* notebook = nullptr;
    wxButton* reset_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* apply_button = nullptr;

private:
    wxWindow* build_settings_tab(wxWindow* parent);
    wxWindow* build_output_tab(wxWindow* parent);
    wxWindow* build_bitmap_tab(wxWindow* parent);
    wxWindow* build_help_tab(wxWindow* parent);
    SliderPair add_factor_pair(wxWindow* parent, wxSizer* grid, const std::string& label);

    // Widgets to model and back.
    void read_controls();
    void show_controls();
    void show_enabled();
    void show_preview(int task, const wxBitmap& bitmap);

    CrossStitchAssistantRequest& request_;
    CrossStitchSettings default_settings_;
    std::shared_ptr<const CrossStitchPreviewSource> preview_;
    std::shared_ptr<PreviewThreads> threads_;
    Controls controls_;
    std::vector<std::string> method_ids_;
    // The Bitmap Settings controls and labels that "Convert bitmaps" enables.
    std::vector<wxWindow*> bitmap_controls_;
    wxTimer timer_;
    int task_number_ = 0;
    int previews_started_ = 0;
};

}  // namespace korvanell::gui::cross_stitch_assistant
