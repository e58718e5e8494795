#include "lib/gui/element_info.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/colour.h>
#include <wx/dataobj.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "lib/gui/app.h"
#include "lib/gui/window_utils.h"
#include "lib/gui/wx_text.h"
#include "lib/i18n.h"

namespace korvanell::gui {

ElementInfoFrame::ElementInfoFrame(wxWindow* parent, const wxString& title, const std::vector<ListItem>& list_items,
                                   std::string export_txt)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      export_txt_(std::move(export_txt)) {
    auto* panel = new wxPanel(this);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* info = new wxPanel(notebook);
    list_ = new wxListCtrl(info, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN);
    list_->InsertColumn(0, to_wx(_("Name")), wxLIST_FORMAT_LEFT);
    list_->InsertColumn(1, to_wx(_("Value")), wxLIST_FORMAT_LEFT);
    fill(list_items);
    auto* info_column = new wxBoxSizer(wxVERTICAL);
    info_column->Add(list_, 1, wxALL | wxEXPAND, 10);
    info->SetSizer(info_column);

    auto* help = new wxPanel(notebook);
    auto* help_text =
        new wxStaticText(help, wxID_ANY,
                         to_wx(_("This extension informs about various parameters of selected stitch elements.")));
    help_text->Wrap(500);
    auto* copy_button = new wxButton(help, wxID_COPY);
    copy_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copy(); });
    auto* help_column = new wxBoxSizer(wxVERTICAL);
    help_column->Add(help_text, 0, wxALL, 10);
    help_column->AddSpacer(20);
    help_column->Add(new wxStaticText(help, wxID_ANY, to_wx(_("More information on our website:"))), 0,
                     wxLEFT | wxRIGHT, 10);
    help_column->Add(new wxHyperlinkCtrl(help, wxID_ANY, ELEMENT_INFO_HELP_URL, ELEMENT_INFO_HELP_URL), 0, wxALL, 10);
    help_column->Add(new wxStaticText(help, wxID_ANY,
                                      to_wx(_("Click on Copy to copy the information in the Clipboard"))),
                     0, wxLEFT | wxRIGHT, 10);
    help_column->Add(copy_button, 0, wxALL, 10);
    help->SetSizer(help_column);

    notebook->AddPage(info, to_wx(_("Info")));
    notebook->AddPage(help, to_wx(_("Help")));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(notebook, 1, wxALL | wxEXPAND, 10);
    panel->SetSizer(column);
    // The window opens with every row in sight where the screen has room for them all, and as
    // high as the screen where it has not; the list scrolls what is left. Once shown, the window
    // may be made smaller, down to a short list (a smaller least size before it shows would be
    // the size it shows at).
    list_->SetMinSize(wxSize(-1, std::max(all_rows_height(), SHORTEST_LIST)));
    fit_to_panel(*this, panel);
    CallAfter([this] {
        list_->SetMinSize(wxSize(-1, SHORTEST_LIST));
        SetMinSize(ClientToWindowSize(GetSizer()->GetMinSize()));
    });
}

int ElementInfoFrame::all_rows_height() const {
    const int count = list_->GetItemCount();
    wxRect last;
    if (count == 0 || !list_->GetItemRect(count - 1, last)) return 0;
    // The rectangle is counted from the top of the list below its border; one more row's height
    // leaves room for the borders and a horizontal scroll bar.
    return last.GetBottom() + 1 + last.GetHeight();
}

void ElementInfoFrame::fill(const std::vector<ListItem>& list_items) {
    long row = 0;
    for (const ListItem& item : list_items) {
        const long index = list_->InsertItem(row++, to_wx(item.name));
        if (item.headline) {
            list_->SetItemBackgroundColour(index, *wxBLACK);
            list_->SetItemTextColour(index, *wxWHITE);
            // The element's colour as a band under its headline.
            const long band = list_->InsertItem(row++, wxEmptyString);
            wxColour colour;
            if (!item.value.empty() && colour.Set(to_wx(item.value))) list_->SetItemBackgroundColour(band, colour);
        } else {
            list_->SetItem(index, 1, to_wx(item.value));
            if (item.warning) list_->SetItemBackgroundColour(index, wxColour("#ffdddd"));
        }
    }
    list_->SetColumnWidth(0, wxLIST_AUTOSIZE);
    list_->SetColumnWidth(1, wxLIST_AUTOSIZE);
    // Headers wider than an empty column's contents stay readable.
    for (int column = 0; column < 2; ++column) {
        if (list_->GetColumnWidth(column) < 120) list_->SetColumnWidth(column, 120);
    }
}

void ElementInfoFrame::copy() {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(to_wx(export_txt_)));
    wxTheClipboard->Close();
}

bool open_element_info_window(WindowRequest& request) {
    auto* typed = dynamic_cast<ElementInfoRequest*>(&request);
    if (!typed) throw std::invalid_argument("the element information window was given a request of another window");
    if (!start_window_toolkit()) return false;
    auto* frame = new ElementInfoFrame(nullptr, to_wx(_("Element Info")), typed->list_items, typed->export_txt);
    show_until_destroyed(*frame);
    return true;
}

}  // namespace korvanell::gui
