/*
 * Runs a cross stitch settings window and shows a preview that follows the edits. A handled edit
 * is read from the widgets into controls_, derived values are written back, the result goes into
 * the request's settings, and a one-shot timer is restarted. When it fires, a detached thread
 * renders from a snapshot and queues its result for the GUI thread, which drops it if a newer task
 * has begun. Widgets, controls_ and the task number belong to the GUI thread; the thread counter
 * is shared and locked. Apply marks the request and stores the choices; cancel does neither.
 */
#include "lib/gui/cross_stitch_assistant/assistant_frame.h"

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filepicker.h>
#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cmath>
#include <exception>
#include <iterator>
#include <thread>
#include <variant>

#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"
#include "lib/utils/settings.h"

namespace korvanell::gui::cross_stitch_assistant {

namespace {

constexpr int ROW_GAP = 15, COLUMN_GAP = 20, MARGIN = 20;
// Quiet time after the last edit before a preview is started.
constexpr int DEBOUNCE_MS = 200;

wxFlexGridSizer* grid_sizer() {
    auto* grid = new wxFlexGridSizer(2, ROW_GAP, COLUMN_GAP);
    grid->AddGrowableCol(1);
    return grid;
}

// The two cells fill the sizer's two columns in turn, so the label must go in before the control.
// The label is returned for callers that enable, disable or hide it together with its control.
wxStaticText* add_row(wxWindow* parent, wxSizer* grid, const std::string& label, wxWindow* control) {
    auto* text = new wxStaticText(parent, wxID_ANY, to_wx(label));
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
    return text;
}

// A field that starts at 3 and steps by 0.1. It shows two digits, so a value between the steps,
// such as 2.54, can still be typed.
wxSpinCtrlDouble* spacing_field(wxWindow* parent) {
    auto* field = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS, SPACING_MIN, SPACING_MAX, 3, 0.1);
    field->SetDigits(2);
    return field;
}

wxColour colour_of(const Rgb& rgb) { return wxColour(rgb.red, rgb.green, rgb.blue); }
Rgb rgb_of(const wxColour& colour) { return {colour.Red(), colour.Green(), colour.Blue()}; }

// wxImage keeps colour and opacity in separate arrays: three bytes per pixel in one, one byte in
// the other. Pixel 2 thus goes to colour bytes 6, 7 and 8 and to alpha byte 2. The raster must
// hold width times height pixels, as both arrays are sized by that product.
wxBitmap bitmap_of(const Raster& raster) {
    if (raster.empty()) return wxBitmap();
    wxImage image(raster.width(), raster.height());
    // Without this call the image has no alpha array and GetAlpha returns null.
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const auto& pixels = raster.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = pixels[i].r;
        rgb[3 * i + 1] = pixels[i].g;
        rgb[3 * i + 2] = pixels[i].b;
        alpha[i] = pixels[i].a;
    }
    return wxBitmap(image);
}

// Renders the drawing at its own size in pixels. A drawing without area gives an invalid bitmap,
// which show_preview turns into an empty preview.
wxBitmap bitmap_of(const CrossStitchSvgPreview& svg) {
    if (svg.width <= 0 || svg.height <= 0) return wxBitmap();
    const wxSize size(svg.width, svg.height);
    return wxBitmapBundle::FromSVG(svg.svg.c_str(), size).GetBitmap(size);
}

// What a preview thread hands back: an image, a drawing, or nothing to show.
using PreviewResult = std::variant<std::monostate, Raster, CrossStitchSvgPreview>;

}  // namespace

// ---- PreviewThreads ----

void PreviewThreads::started() {
    // Called on the GUI thread before the preview thread is created. If the new thread counted
    // itself, wait_idle could see 0 and return while that thread was still starting.
    std::lock_guard lock(mutex_);
    ++running_;
}

// The lock is released before the wake-up, so a woken waiter need not block on it again. idle_ may
// be touched after the unlock because the finishing thread still holds its shared pointer to this
// object.
void PreviewThreads::finished() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    idle_.notify_all();
}

// The condition is tested under the lock, so a wake-up without cause, or with other threads still
// running, goes back to waiting. With no thread running the call returns at once.
void PreviewThreads::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

// ---- CrossStitchAssistantFrame ----

CrossStitchAssistantFrame::CrossStitchAssistantFrame(CrossStitchAssistantRequest& request,
                                                     std::shared_ptr<PreviewThreads> threads)
    : wxFrame(nullptr, wxID_ANY, to_wx(_("Korvanell - Cross stitch")), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      request_(request),
      default_settings_(request.settings),
      preview_(request.preview),
      threads_(std::move(threads)),
      timer_(this) {
    // Same order as the entries build_settings_tab puts into the method list, so a selection index
    // is also an index into method_ids_.
    for (const auto& [id, name] : cross_stitch_methods()) method_ids_.push_back(id);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_debounce_timer(); });

    // Scrolled, so that the window fits a screen lower than the preview column.
    auto* panel = new wxScrolledWindow(this, wxID_ANY);
    panel->SetScrollRate(10, 10);
    notebook = new wxNotebook(panel, wxID_ANY);
    notebook->AddPage(build_settings_tab(notebook), to_wx(_("Settings")));
    notebook->AddPage(build_output_tab(notebook), to_wx(_("Output options")));
    notebook->AddPage(build_bitmap_tab(notebook), to_wx(_("Bitmap Settings")));
    notebook->AddPage(build_help_tab(notebook), to_wx(_("Help")));

    auto* preview_column = new wxBoxSizer(wxVERTICAL);
    auto* preview_box = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    const wxSize area(CROSS_STITCH_PREVIEW_SIZE, CROSS_STITCH_PREVIEW_SIZE);
    preview_image = new wxStaticBitmap(preview_box, wxID_ANY, wxBitmapBundle(), wxDefaultPosition, area);
    preview_image->SetMinSize(area);
    preview_image->SetToolTip(to_wx(_("Preview image (if applicable)")));
    auto* box_sizer = new wxBoxSizer(wxVERTICAL);
    box_sizer->Add(preview_image, 1, wxEXPAND);
    preview_box->SetSizer(box_sizer);
    display_svg_image = new wxCheckBox(panel, wxID_ANY, to_wx(_("SVG Preview (slow)")));
    display_svg_image->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_bitmap_panel(); });
    preview_column->Add(preview_box, 0);
    preview_column->Add(display_svg_image, 0, wxTOP, 10);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(notebook, 1, wxEXPAND | wxRIGHT, 10);
    columns->Add(preview_column, 0);

    reset_button = new wxButton(panel, wxID_ANY, to_wx(_("Reset values")));
    cancel_button = new wxButton(panel, wxID_ANY, to_wx(_("Cancel")));
    apply_button = new wxButton(panel, wxID_ANY, to_wx(_("Apply")));
    reset_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reset_values(); });
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    apply_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(reset_button, 0);
    buttons->AddStretchSpacer();
    buttons->Add(cancel_button, 0, wxRIGHT, 10);
    buttons->Add(apply_button, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(columns, 1, wxEXPAND | wxALL, 10);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    panel->SetSizer(sizer);

    // The order matters: update begins by reading the widgets into controls_, so the stored values
    // must be on screen by then or they would be overwritten. The colour rows are hidden before
    // fit_to_panel measures the panel. The three calls after show_controls restart the same timer,
    // so opening the window leads to one preview run.
    controls_ = controls_from_global_settings(global_settings());
    show_controls();
    update();
    enable_bitmap_settings();
    update_color_selection_method();
    fit_to_panel(*this, panel);
}

// Stops the timer while its owner still exists. Preview threads are not stopped here; their
// results find the window gone through the weak reference.
CrossStitchAssistantFrame::~CrossStitchAssistantFrame() { timer_.Stop(); }

wxWindow* CrossStitchAssistantFrame::build_settings_tab(wxWindow* parent) {
    auto* tab = new wxPanel(parent, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    sizer->Add(headline(tab, _("Grid Settings")), 0, wxBOTTOM, ROW_GAP);
    auto* grid = grid_sizer();
    square = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    add_row(tab, grid, _("Square grid"), square);
    box_x = spacing_field(tab);
    add_row(tab, grid, _("Grid horizontal spacing (mm)"), box_x);
    box_y = spacing_field(tab);
    box_y_label = add_row(tab, grid, _("Grid vertical spacing (mm)"), box_y);
    stitch_length = spacing_field(tab);
    add_row(tab, grid, _("Stitch length:"), stitch_length);
    sizer->Add(grid, 0, wxEXPAND | wxBOTTOM, ROW_GAP);

    sizer->Add(headline(tab, _("Params, pixelate and bitmap settings")), 0, wxTOP | wxBOTTOM, ROW_GAP);
    grid = grid_sizer();
    cross_method = new wxChoice(tab, wxID_ANY);
    for (const auto& [id, name] : cross_stitch_methods()) cross_method->Append(to_wx(name));
    add_row(tab, grid, _("Cross stitch method"), cross_method);
    coverage =
        new wxSpinCtrl(tab, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 50);
    add_row(tab, grid, _("Fill coverage (%)"), coverage);
    align_with_canvas = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    add_row(tab, grid, _("Align with canvas"), align_with_canvas);
    grid_offset = new wxTextCtrl(tab, wxID_ANY);
    add_row(tab, grid, _("Grid offset (mm) x[ y]"), grid_offset);
    sizer->Add(grid, 0, wxEXPAND);

    // The grid spacing and the stitch length depend on one another. Edits of the spacing go to
    // update, which derives the length; edits of the length go the other way. Both handlers write
    // into spin fields, which send no event for a value set from code, so they do not set each
    // other off.
    square->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update(); });
    box_x->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) { update(); });
    box_y->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) { update(); });
    stitch_length->Bind(wxEVT_SPINCTRLDOUBLE, [this](wxSpinDoubleEvent&) { update_by_stitch_length(); });
    coverage->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { update_bitmap_panel(); });
    align_with_canvas->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_bitmap_panel(); });
    grid_offset->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_bitmap_panel(); });

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(sizer, 1, wxEXPAND | wxALL, MARGIN);
    tab->SetSizer(outer);
    return tab;
}

wxWindow* CrossStitchAssistantFrame::build_output_tab(wxWindow* parent) {
    auto* tab = new wxPanel(parent, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Starts a section: adds its headline and returns an empty grid. The caller must add that grid
    // to the sizer before it starts the next section, or the rows would not stand below their
    // headline.
    auto section = [&](const std::string& title, bool first) {
        sizer->Add(headline(tab, title), 0, (first ? 0 : wxTOP) | wxBOTTOM, ROW_GAP);
        return grid_sizer();
    };

    auto* grid = section(_("Apply grid settings to"), true);
    set_params = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    set_params->SetToolTip(to_wx(_("Defines whether params for all selected elements should be updated or not.")));
    add_row(tab, grid, _("Params"), set_params);
    pixelize = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    pixelize->SetToolTip(to_wx(_("Defines whether the outlines of selected fill shapes should be pixelated or not.")));
    add_row(tab, grid, _("Pixelate"), pixelize);
    nodes = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    nodes->SetToolTip(to_wx(_("Add nodes at the horizontal grid spacing value")));
    // The leading spaces set the row in below Pixelate. They stay outside the translated text, so
    // the lookup key has none.
    nodes_label = add_row(tab, grid, "     " + _("Add nodes"), nodes);
    sizer->Add(grid, 0, wxEXPAND);

    grid = section(_("Element handling"), false);
    remove_overlaps = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    remove_overlaps->SetToolTip(
        to_wx(_("Inserts a new set of non-overlapping shapes and removes selected fill elements")));
    add_row(tab, grid, _("Remove overlaps"), remove_overlaps);
    sizer->Add(grid, 0, wxEXPAND);

    grid = section(_("Setup page grid"), false);
    set_grid = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    add_row(tab, grid, _("Page grid"), set_grid);
    grid_color = new wxColourPickerCtrl(tab, wxID_ANY);
    grid_color_label = add_row(tab, grid, "     " + _("Grid color"), grid_color);
    remove_grids = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    remove_grids->SetToolTip(to_wx(_("Remove previous cross stitch page grids")));
    remove_grids_label = add_row(tab, grid, "     " + _("Remove previous"), remove_grids);
    sizer->Add(grid, 0, wxEXPAND);

    // Add nodes, Remove overlaps, Grid color and Remove previous change no preview: their
    // values are read at the next scheduling and on Apply.
    set_params->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update(); });
    pixelize->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update(); });
    set_grid->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update(); });

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(sizer, 1, wxEXPAND | wxALL, MARGIN);
    tab->SetSizer(outer);
    return tab;
}

// Makes a slider in hundredths and a field in units for one factor: slider 100 stands for 1.00,
// and both ends of the range match. int_field is not filled, which is how on_slider and on_field
// tell a factor from a whole-number pair. Events are bound by the caller, once the pair is stored
// in its member.
SliderPair CrossStitchAssistantFrame::add_factor_pair(wxWindow* parent, wxSizer* grid, const std::string& label) {
    SliderPair pair;
    pair.label = new wxStaticText(parent, wxID_ANY, to_wx(label));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pair.slider = new wxSlider(parent, wxID_ANY, 100, 0, FACTOR_SLIDER_MAX, wxDefaultPosition, wxSize(300, -1));
    pair.slider->SetTick(100);
    pair.field = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, 0, FACTOR_SLIDER_MAX / 100.0, 1, 0.01);
    pair.field->SetDigits(2);
    row->Add(pair.slider, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    row->Add(pair.field, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(pair.label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 1, wxEXPAND);
    return pair;
}

wxWindow* CrossStitchAssistantFrame::build_bitmap_tab(wxWindow* parent) {
    auto* tab = new wxPanel(parent, wxID_ANY);
    bitmap_tab = tab;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(headline(tab, _("Convert bitmaps to pixelated fill areas")), 0, wxBOTTOM, ROW_GAP);
    auto* grid = grid_sizer();

    convert_bitmap = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    add_row(tab, grid, _("Convert bitmaps"), convert_bitmap);
    // Everything made from here on follows "Convert bitmaps".
    const std::size_t first_bitmap_control = tab->GetChildren().size();
    pixel_by_pixel = new wxCheckBox(tab, wxID_ANY, wxEmptyString);
    pixel_by_pixel->SetToolTip(to_wx(_("Scales the image up by using one cross for each pixel")));
    add_row(tab, grid, _("One cross each pixel"), pixel_by_pixel);

    color_method = new wxChoice(tab, wxID_ANY);
    // The position in this list is the value kept as color_method and passed to visible, so the
    // order of the entries has meaning. N_ marks the text for the translation catalogue and _
    // looks it up here, at run time.
    for (std::string_view entry :
         {N_("Number of colors"), N_("Selected stroke colors"), N_("List with RGB values"), N_("GIMP color palette")}) {
        color_method->Append(to_wx(_(entry)));
    }
    add_row(tab, grid, _("Color selection"), color_method);

    num_colors =
        new wxSpinCtrl(tab, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 100, 5);
    num_colors->SetToolTip(
        to_wx(_("Reduces colors to given value.\nThis may not match the final number of colors. It is "
                "possible, that colors get removed when the image gets pixelated.")));
    num_colors_label = add_row(tab, grid, _("Number of colors"), num_colors);
    rgb_colors = new wxTextCtrl(tab, wxID_ANY);
    rgb_colors->SetToolTip(
        to_wx(_("A comma separated list with rgb values: r g b, r, g, b\nr,g and b can take a value from 0 - 255")));
    rgb_colors_label = add_row(tab, grid, _("RGB value list"), rgb_colors);
    gimp_palette = new wxFilePickerCtrl(tab, wxID_ANY, wxEmptyString, to_wx(_("Select a Gimp palette file")),
                                        to_wx(_("GIMP palette files (*.gpl)|*.gpl")), wxDefaultPosition, wxDefaultSize,
                                        wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    gimp_palette->SetToolTip(to_wx(_("Restricted to the first 256 colors. Please use a color reduced palette.")));
    gimp_palette_label = add_row(tab, grid, _("Gimp palette file"), gimp_palette);
    quantize_method = new wxChoice(tab, wxID_ANY);
    for (std::string_view entry : {N_("Median cut"), N_("Maxcoverage"), N_("Fastoctree")})
        quantize_method->Append(to_wx(_(entry)));
    quantize_method_label = add_row(tab, grid, _("Color reduction method"), quantize_method);

    saturation = add_factor_pair(tab, grid, _("Saturation"));
    brightness = add_factor_pair(tab, grid, _("Brightness"));
    contrast = add_factor_pair(tab, grid, _("Contrast"));

    // Built without add_factor_pair because slider and field share one whole-number scale: no
    // conversion is needed, and int_field is set in place of field.
    transparency_threshold.label = new wxStaticText(tab, wxID_ANY, to_wx(_("Transparency threshold (%)")));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    transparency_threshold.slider =
        new wxSlider(tab, wxID_ANY, 50, 0, THRESHOLD_MAX, wxDefaultPosition, wxSize(300, -1));
    transparency_threshold.slider->SetTick(50);
    transparency_threshold.int_field = new wxSpinCtrl(tab, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                                      wxSP_ARROW_KEYS, 0, THRESHOLD_MAX, 50);
    const wxString threshold_tip =
        to_wx(_("Removes pixels with a higher transparency value than this from the original image."));
    transparency_threshold.slider->SetToolTip(threshold_tip);
    transparency_threshold.int_field->SetToolTip(threshold_tip);
    row->Add(transparency_threshold.slider, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    row->Add(transparency_threshold.int_field, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(transparency_threshold.label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 1, wxEXPAND);

    background_color = new wxColourPickerCtrl(tab, wxID_ANY);
    background_color->SetToolTip(to_wx(_("Background color for transparent images and background removal.")));
    add_row(tab, grid, _("Background color"), background_color);
    remove_background = new wxChoice(tab, wxID_ANY);
    for (std::string_view entry :
         {N_("Keep background"), N_("Remove nearest to background color"), N_("Remove most common color")}) {
        remove_background->Append(to_wx(_(entry)));
    }
    remove_background->SetToolTip(to_wx(_("Removes the background color.")));
    add_row(tab, grid, _("Remove background"), remove_background);
    sizer->Add(grid, 0, wxEXPAND);
    // The toolkit lists children in the order they were made, so skipping the number counted above
    // leaves the widgets that follow the check box. If three children existed at the count, the
    // copy starts at index 3. The check box itself stays out, as it could not be ticked again once
    // disabled. A widget added to the tab after this line would not be switched with the rest.
    const auto& children = tab->GetChildren();
    bitmap_controls_.assign(std::next(children.begin(), static_cast<std::ptrdiff_t>(first_bitmap_control)),
                            children.end());

    convert_bitmap->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { enable_bitmap_settings(); });
    pixel_by_pixel->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { update_bitmap_panel(); });
    color_method->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_color_selection_method(); });
    num_colors->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { update_bitmap_panel(); });
    rgb_colors->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_bitmap_panel(); });
    gimp_palette->Bind(wxEVT_FILEPICKER_CHANGED, [this](wxFileDirPickerEvent&) { update_bitmap_panel(); });
    quantize_method->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_bitmap_panel(); });
    // The handlers capture a pointer to a member of the frame, not to a local copy of the pair, so
    // it stays valid while the window exists. For the three factors field is bound, for the
    // threshold int_field.
    for (SliderPair* pair : {&saturation, &brightness, &contrast, &transparency_threshold}) {
        pair->slider->Bind(wxEVT_SLIDER, [this, pair](wxCommandEvent&) { on_slider(*pair); });
        if (pair->field) pair->field->Bind(wxEVT_SPINCTRLDOUBLE, [this, pair](wxSpinDoubleEvent&) { on_field(*pair); });
        if (pair->int_field) pair->int_field->Bind(wxEVT_SPINCTRL, [this, pair](wxSpinEvent&) { on_field(*pair); });
    }
    background_color->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { update_bitmap_panel(); });
    remove_background->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { update_bitmap_panel(); });

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(sizer, 1, wxEXPAND | wxALL, MARGIN);
    tab->SetSizer(outer);
    return tab;
}

wxWindow* CrossStitchAssistantFrame::build_help_tab(wxWindow* parent) {
    auto* tab = new wxPanel(parent, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const std::string text = _("This extension helps to generate cross stitches in Korvanell. It can:") + "\n\n" +
                             _("* Define the grid size by either the maximum stitch length or grid spacing values") +
                             "\n" + _("* Apply cross stitch parameters.") + "\n" +
                             _("* Pixelate outlines of selected fill elements.") + "\n" +
                             _("* Generate pixelated fills from bitmaps.") + "\n" + _("* Remove overlaps.") + "\n" +
                             _("* Setup a page grid.");
    auto* help = new wxStaticText(tab, wxID_ANY, to_wx(text));
    help->Wrap(500);
    sizer->Add(help, 0, wxALL, MARGIN);
    sizer->Add(new wxStaticText(tab, wxID_ANY, to_wx(_("More information on our website:"))), 0, wxLEFT | wxRIGHT,
               MARGIN);
    const wxString address = to_wx(std::string(CROSS_STITCH_ASSISTANT_URL));
    // The toolkit's own handling of a click opens the address in the web browser.
    sizer->Add(new wxHyperlinkCtrl(tab, wxID_ANY, address, address), 0, wxALL, MARGIN);
    tab->SetSizer(sizer);
    return tab;
}

// Overwrites controls_ with what the widgets hold, hidden and disabled ones included. A value
// computed in controls_ must therefore be written to its widget before the next call, or it is
// lost.
void CrossStitchAssistantFrame::read_controls() {
    Controls& c = controls_;
    c.square = square->GetValue();
    c.box_x = box_x->GetValue();
    c.box_y = box_y->GetValue();
    c.stitch_length = stitch_length->GetValue();
    const int method = cross_method->GetSelection();
    // GetSelection gives -1 when nothing is selected; the method already in controls_ then stays.
    if (method >= 0 && static_cast<std::size_t>(method) < method_ids_.size()) c.cross_method = method_ids_[method];
    c.coverage = coverage->GetValue();
    c.align_with_canvas = align_with_canvas->GetValue();
    c.grid_offset = from_wx(grid_offset->GetValue());
    c.set_params = set_params->GetValue();
    c.pixelize = pixelize->GetValue();
    c.nodes = nodes->GetValue();
    c.remove_overlaps = remove_overlaps->GetValue();
    c.set_grid = set_grid->GetValue();
    c.grid_color = rgb_of(grid_color->GetColour());
    c.remove_grids = remove_grids->GetValue();
    c.convert_bitmap = convert_bitmap->GetValue();
    c.pixel_by_pixel = pixel_by_pixel->GetValue();
    // An empty selection, -1, counts as the first entry.
    c.color_method = std::max(0, color_method->GetSelection());
    c.num_colors = num_colors->GetValue();
    c.rgb_colors = from_wx(rgb_colors->GetValue());
    c.gimp_palette = from_wx(gimp_palette->GetPath());
    c.quantize_method = std::max(0, quantize_method->GetSelection());
    // The dictionary takes the sliders' values, so the factors have two decimals.
    c.saturation = saturation.slider->GetValue();
    c.brightness = brightness.slider->GetValue();
    c.contrast = contrast.slider->GetValue();
    c.transparency_threshold = transparency_threshold.slider->GetValue();
    c.background_color = rgb_of(background_color->GetColour());
    c.remove_background = std::max(0, remove_background->GetSelection());
    c.display_svg_image = display_svg_image->GetValue();
}

// Writes controls_ to the widgets, the reverse of read_controls. It does not change which widgets
// are enabled or visible, so both callers follow it with update and update_color_selection_method.
void CrossStitchAssistantFrame::show_controls() {
    const Controls& c = controls_;
    square->SetValue(c.square);
    box_x->SetValue(c.box_x);
    box_y->SetValue(c.box_y);
    stitch_length->SetValue(c.stitch_length);
    cross_method->SetSelection(static_cast<int>(method_index(c.cross_method)));
    coverage->SetValue(c.coverage);
    align_with_canvas->SetValue(c.align_with_canvas);
    // ChangeValue: setting the text must not count as an edit.
    grid_offset->ChangeValue(to_wx(c.grid_offset));
    set_params->SetValue(c.set_params);
    pixelize->SetValue(c.pixelize);
    nodes->SetValue(c.nodes);
    remove_overlaps->SetValue(c.remove_overlaps);
    set_grid->SetValue(c.set_grid);
    grid_color->SetColour(colour_of(c.grid_color));
    remove_grids->SetValue(c.remove_grids);
    convert_bitmap->SetValue(c.convert_bitmap);
    pixel_by_pixel->SetValue(c.pixel_by_pixel);
    color_method->SetSelection(c.color_method);
    num_colors->SetValue(c.num_colors);
    rgb_colors->ChangeValue(to_wx(c.rgb_colors));
    gimp_palette->SetPath(to_wx(c.gimp_palette));
    quantize_method->SetSelection(c.quantize_method);
    // Slider and field are both set, as setting one from code does not run the handler that moves
    // the other. A stored 125 puts the slider at 125 and the field at 1.25.
    for (auto [pair, value] : {std::pair{&saturation, c.saturation}, std::pair{&brightness, c.brightness},
                               std::pair{&contrast, c.contrast}}) {
        pair->slider->SetValue(value);
        pair->field->SetValue(factor_of_slider(value));
    }
    transparency_threshold.slider->SetValue(c.transparency_threshold);
    transparency_threshold.int_field->SetValue(c.transparency_threshold);
    background_color->SetColour(colour_of(c.background_color));
    remove_background->SetSelection(c.remove_background);
    display_svg_image->SetValue(c.display_svg_image);
}

// Works from controls_, not from the widgets, so read_controls has to run first. A disabled widget
// keeps its value and is still read.
void CrossStitchAssistantFrame::show_enabled() {
    const Enabled e = enabled(controls_);
    box_y->Enable(e.box_y);
    box_y_label->Enable(e.box_y);
    stitch_length->Enable(e.stitch_length);
    nodes->Enable(e.nodes);
    nodes_label->Enable(e.nodes);
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{grid_color, grid_color_label, remove_grids, remove_grids_label}) {
        w->Enable(e.grid_options);
    }
    for (wxWindow* control : bitmap_controls_) control->Enable(e.bitmap_options);
}

// Takes in an edit of the grid or of an output option. update_layout works on controls_, so
// vertical spacing and stitch length are written back to their fields before update_bitmap_panel,
// which reads the widgets again and would otherwise restore the old numbers.
void CrossStitchAssistantFrame::update() {
    read_controls();
    update_layout(controls_);
    box_y->SetValue(controls_.box_y);
    stitch_length->SetValue(controls_.stitch_length);
    show_enabled();
    update_bitmap_panel();
}

// The reverse of update: the stitch length is given and the spacings follow from it. The length
// field is not written, so it keeps what the user entered.
void CrossStitchAssistantFrame::update_by_stitch_length() {
    read_controls();
    // The namespace must be named: inside the class the plain name finds this method, which takes
    // no argument.
    cross_stitch_assistant::update_by_stitch_length(controls_, stitch_length->GetValue());
    box_x->SetValue(controls_.box_x);
    box_y->SetValue(controls_.box_y);
    update_bitmap_panel();
}

void CrossStitchAssistantFrame::enable_bitmap_settings() {
    read_controls();
    show_enabled();
    update_bitmap_panel();
}

// Shows the rows that belong to the chosen way of picking colours. The number of colours and the
// reduction method share one flag, as they appear together.
void CrossStitchAssistantFrame::update_color_selection_method() {
    read_controls();
    const Visible v = visible(controls_.color_method);
    num_colors->Show(v.num_colors);
    num_colors_label->Show(v.num_colors);
    quantize_method->Show(v.num_colors);
    quantize_method_label->Show(v.num_colors);
    rgb_colors->Show(v.rgb_colors);
    rgb_colors_label->Show(v.rgb_colors);
    gimp_palette->Show(v.gimp_palette);
    gimp_palette_label->Show(v.gimp_palette);
    // A new layout closes the gaps of hidden rows and makes room for those that appear; Show alone
    // does not rearrange the grid.
    bitmap_tab->Layout();
    update_bitmap_panel();
}

// The slider has moved, and whichever field the pair has follows it. For a factor, 125 becomes
// 1.25; the threshold is copied as it is.
void CrossStitchAssistantFrame::on_slider(SliderPair& pair) {
    const int value = pair.slider->GetValue();
    if (pair.field) pair.field->SetValue(factor_of_slider(value));
    if (pair.int_field) pair.int_field->SetValue(value);
    update_bitmap_panel();
}

// The slider must follow the field, because read_controls takes the value from the slider; without
// this a typed number would have no effect.
void CrossStitchAssistantFrame::on_field(SliderPair& pair) {
    if (pair.field) pair.slider->SetValue(slider_of_factor(pair.field->GetValue()));
    if (pair.int_field) pair.slider->SetValue(pair.int_field->GetValue());
    update_bitmap_panel();
}

// The settings are stored in the request at once, while the preview waits: each call starts the
// 200 ms afresh. Five edits 100 ms apart thus give one preview, 200 ms after the last. The request
// changes before Apply is pressed, so its settings alone do not show that the user accepted them.
void CrossStitchAssistantFrame::update_bitmap_panel() {
    read_controls();
    apply_settings(controls_, request_.settings);
    timer_.Stop();
    timer_.StartOnce(DEBOUNCE_MS);
}

void CrossStitchAssistantFrame::on_debounce_timer() {
    // A new number makes the results of threads still running stale. It is taken before the early
    // return, so a late image cannot reappear after the preview was cleared.
    const int task = ++task_number_;
    const PreviewKind kind = preview_kind(request_.settings);
    if (kind == PreviewKind::clear || !preview_) {
        preview_image->SetBitmap(wxBitmapBundle());
        return;
    }
    ++previews_started_;
    // The thread owns its snapshot of the dictionary and shares only the immutable preview
    // source; it reaches the window only through the call-after queue, where the weak
    // reference tells whether the window still exists.
    auto receiver = std::make_shared<const wxWeakRef<CrossStitchAssistantFrame>>(this);
    threads_->started();
    // The thread is detached, so closing the window does not wait for rendering;
    // open_cross_stitch_assistant_window waits through the shared counter instead. The lambda is
    // mutable because it moves from and clears its captures before it ends.
    std::thread([source = preview_, threads = threads_, snapshot = request_.settings, kind, task,
                 receiver = std::move(receiver)]() mutable {
        PreviewResult result;
        bool failed = false;
        try {
            if (kind == PreviewKind::svg) {
                // No drawing leaves result in its first state, which later clears the preview.
                if (auto svg = source->svg_preview(snapshot)) result = std::move(*svg);
            } else {
                result = source->image_preview(snapshot);
            }
        } catch (const std::exception&) {
            // An exception leaving the thread function would end the process.
            failed = true;
        }
        // The weak reference travels on with the result, so that it is only ever destroyed on
        // the GUI thread. A task that failed shows nothing and changes nothing.
        wxTheApp->CallAfter([receiver = std::move(receiver), task, failed, result = std::move(result)] {
            // Runs on the GUI thread, so task_number_ needs no lock and bitmaps may be made here.
            // If task 4 ends after task 5 was started, 4 differs from the current number and its
            // image is dropped.
            CrossStitchAssistantFrame* frame = receiver->get();
            if (failed || !frame || task != frame->task_number_) return;
            wxBitmap bitmap;
            if (const auto* raster = std::get_if<Raster>(&result)) bitmap = bitmap_of(*raster);
            if (const auto* svg = std::get_if<CrossStitchSvgPreview>(&result)) bitmap = bitmap_of(*svg);
            frame->show_preview(task, bitmap);
        });
        // What the preview read goes before the command is told that the thread has ended.
        source.reset();
        snapshot = CrossStitchSettings();
        // Comes last: after it wait_idle may return and the command may go on.
        threads->finished();
    }).detach();
}

// Checks the number itself too, so a call with an old one changes nothing. An invalid bitmap
// empties the preview.
void CrossStitchAssistantFrame::show_preview(int task, const wxBitmap& bitmap) {
    if (task != task_number_) return;
    preview_image->SetBitmap(bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle());
    preview_image->Refresh();
}

bool CrossStitchAssistantFrame::has_preview_image() const { return preview_image->GetBitmap().IsOk(); }

// Destroy may delete the window later, at idle time, so the timer is stopped and the number raised
// first: no preview starts or is drawn in between. The final read picks up options whose widgets
// have no handler, such as Add nodes.
void CrossStitchAssistantFrame::apply() {
    ++task_number_;
    timer_.Stop();
    read_controls();
    request_.settings["applied"] = true;
    apply_settings(controls_, request_.settings);
    try {
        store_global_settings(controls_, global_settings());
    } catch (const std::exception&) {
        // Settings that cannot be written cost the user their remembered choices, not the work.
    }
    Destroy();
}

// Closes without setting "applied". The settings written by earlier edits stay in the request, so
// that entry is what tells the two endings apart.
void CrossStitchAssistantFrame::cancel() {
    ++task_number_;
    timer_.Stop();
    Destroy();
}

// The new values are shown before update, which reads the widgets back.
// update_color_selection_method follows because the colour method may have changed, and update
// does not switch those rows.
void CrossStitchAssistantFrame::reset_values() {
    read_controls();
    cross_stitch_assistant::reset_values(controls_, default_settings_);
    show_controls();
    update();
    update_color_selection_method();
    apply_settings(controls_, request_.settings);
}

}  // namespace korvanell::gui::cross_stitch_assistant
