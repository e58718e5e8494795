#include "lib/gui/window_utils.h"

#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/renderer.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <stdexcept>

#include "lib/gui/wx_text.h"
#include "lib/utils/paths.h"

namespace korvanell::gui {

SimpleBox::SimpleBox(wxWindow* parent, wxWindow* child, int width, int radius)
    : wxPanel(parent), width_(width), radius_(radius) {
    child->Reparent(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(child, 1, wxEXPAND | wxALL, 2);
    SetSizer(sizer);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        draw_border(dc);
    });
    // The border is drawn over the whole area, so a resize must repaint all of it.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
}

void SimpleBox::draw_border(wxDC& dc) const {
    const unsigned char grey = is_dark_theme() ? 32 : 128;
    dc.SetPen(wxPen(wxColour(grey, grey, grey), width_));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxSize size = GetClientSize();
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, radius_);
}

void fit_to_panel(wxTopLevelWindow& frame, wxWindow* panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel);
    if (scrolled && panel->GetSizer()) {
        // A scrolled panel asks for no size of its own: the frame takes what the content
        // needs, and may be made smaller, down to a size that still shows some of it.
        frame.SetSizer(sizer);
        const wxSize content = panel->GetSizer()->GetMinSize();
        frame.SetClientSize(content);
        frame.SetMinSize(wxSize(std::min(content.x, 400), std::min(content.y, 300)));
    } else {
        frame.SetSizerAndFit(sizer);
        frame.SetMinSize(frame.GetSize());
    }
    keep_within(frame, user_display_area());
}

wxRect user_display_area() {
    const int index = wxDisplay::GetFromPoint(wxGetMousePosition());
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

void keep_within(wxTopLevelWindow& window, const wxRect& area) {
    const wxSize min_size = window.GetMinSize();
    window.SetMinSize(wxSize(std::min(min_size.x, area.width), std::min(min_size.y, area.height)));
    const wxRect placed = window.GetRect();
    const wxSize size(std::min(placed.width, area.width), std::min(placed.height, area.height));
    if (size != placed.GetSize()) window.SetSize(size);
    // A window the window system has not placed yet has no position of its own to correct.
    if (placed.GetPosition() == wxDefaultPosition) return;
    const wxPoint at(std::clamp(placed.x, area.x, area.GetRight() + 1 - size.x),
                     std::clamp(placed.y, area.y, area.GetBottom() + 1 - size.y));
    if (at != placed.GetPosition()) window.Move(at);
}

bool is_dark_theme() { return wxSystemSettings::GetAppearance().IsDark(); }

wxBitmap load_icon(const std::string& name, const wxWindow* window, int width, int height) {
    return load_icon_file(get_resource_dir("icons") / (name + ".png"), window, width, height, is_dark_theme());
}

wxBitmap load_icon_file(const std::filesystem::path& file, const wxWindow* window, int width, int height, bool dark) {
    const bool sized = width > 0 && height > 0;
    if (!window && !sized) throw std::invalid_argument("load_icon(): must pass a window or width and height");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

    wxImage image;
    {
        // A missing or broken file is the caller's error to report, not a toolkit log line.
        wxLogNull quiet;
        if (!image.LoadFile(to_wx(file.string()), wxBITMAP_TYPE_PNG) || !image.IsOk())
            throw std::runtime_error("cannot read the icon " + file.string());
    }
    if (!sized) {
        width = height = wxRendererNative::Get().GetHeaderButtonHeight(const_cast<wxWindow*>(window));
    }
    image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    if (dark) {
        unsigned char* rgb = image.GetData();
        for (long i = 0, n = 3L * image.GetWidth() * image.GetHeight(); i < n; ++i) rgb[i] = 255 - rgb[i];
    }
    return wxBitmap(image);
}

wxStaticText* headline(wxWindow* parent, const std::string& text) {
    auto* label = new wxStaticText(parent, wxID_ANY, to_wx(text));
    wxFont font = label->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    label->SetFont(font);
    return label;
}

wxSpinCtrlDouble* number_field(wxWindow* parent, double min, double max, double initial, double step, long style) {
    auto* field = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxSP_ARROW_KEYS | wxSP_WRAP | style, min, max, initial, step);
    field->SetDigits(2);
    return field;
}

namespace {

// The controls whose value the wheel turns.
bool turned_by_wheel(const wxWindow* window) {
    return dynamic_cast<const wxSpinCtrl*>(window) || dynamic_cast<const wxSpinCtrlDouble*>(window) ||
           dynamic_cast<const wxSpinButton*>(window) || dynamic_cast<const wxChoice*>(window) ||
           dynamic_cast<const wxComboBox*>(window) || dynamic_cast<const wxComboCtrl*>(window) ||
           dynamic_cast<const wxSlider*>(window);
}

class PanelWheel final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_MOUSEWHEEL) return Event_Skip;
        return wheel_scrolls_panel(static_cast<wxMouseEvent&>(event)) ? Event_Processed : Event_Skip;
    }
};

}  // namespace

bool wheel_scrolls_panel(wxMouseEvent& event) {
    if (event.GetEventType() != wxEVT_MOUSEWHEEL) return false;
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    // The event may come from a part of a composite control (the text field of a combo box):
    // the control is the nearest value control at or above it, below the top-level window.
    wxWindow* control = nullptr;
    for (wxWindow* w = window; w && !w->IsTopLevel(); w = w->GetParent()) {
        if (turned_by_wheel(w)) {
            control = w;
            break;
        }
    }
    if (!control) return false;
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == control || control->IsDescendant(const_cast<wxWindow*>(focus)))) return false;
    for (wxWindow* w = control->GetParent(); w && !w->IsTopLevel(); w = w->GetParent()) {
        if (auto* scrolled = dynamic_cast<wxScrollHelper*>(w)) {
            scrolled->HandleOnMouseWheel(event);
            return true;
        }
    }
    return false;
}

void install_panel_wheel() {
    // Lives as long as the toolkit: the process keeps it until it ends.
    static PanelWheel* const filter = [] {
        auto* made = new PanelWheel;
        wxEvtHandler::AddFilter(made);
        return made;
    }();
    (void)filter;
}

}  // namespace korvanell::gui
