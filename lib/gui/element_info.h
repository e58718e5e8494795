#pragma once

// The statistics window of the element information tool: the caller's rows in a list, and
// the tab-separated statistics text put on the clipboard by Copy.

#include <string>
#include <vector>

#include <wx/frame.h>

#include "lib/gui/small_window_requests.h"

class wxListCtrl;

namespace korvanell::gui {

class ElementInfoFrame : public wxFrame {
public:
    ElementInfoFrame(wxWindow* parent, const wxString& title, const std::vector<ListItem>& list_items,
                     std::string export_txt);

    // Puts the export text on the clipboard as plain text; nothing when the clipboard cannot
    // be opened.
    void copy();

    wxListCtrl* list() const { return list_; }

private:
    // The list's shortest height, in pixels, when the window is made smaller.
    static constexpr int SHORTEST_LIST = 150;

    void fill(const std::vector<ListItem>& list_items);
    // The height the list needs to show its header and every row.
    int all_rows_height() const;

    wxListCtrl* list_ = nullptr;
    std::string export_txt_;
};

inline constexpr const char* ELEMENT_INFO_HELP_URL = "https://korvanell.org/docs/troubleshoot/#element-info";

// Shows the window until it is closed; false when the toolkit cannot start.
bool open_element_info_window(WindowRequest& request);

}  // namespace korvanell::gui
