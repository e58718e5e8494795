/*
 * Both functions start the window toolkit first; when that fails, they hand the text to
 * host::errormsg and return without waiting for anyone.
 */
#include "lib/gui/dialogs.h"

#include <wx/msgdlg.h>

#include "host/extension.h"
#include "lib/gui/app.h"
#include "lib/gui/wx_text.h"

namespace korvanell::gui {

bool confirm_dialog(wxWindow* parent, const std::string& question, const std::string& caption) {
    // This check comes before the constructor because a wxMessageDialog can only be built while
    // the toolkit runs.
    if (!start_window_toolkit()) {
        host::errormsg(question);
        return false;
    }
    wxMessageDialog box(parent, to_wx(question), to_wx(caption), wxYES_NO | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

void info_dialog(wxWindow* parent, const std::string& message, const std::string& caption) {
    if (!start_window_toolkit()) {
        host::errormsg(message);
        return;
    }
    wxMessageDialog box(parent, to_wx(message), to_wx(caption), wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

}  // namespace korvanell::gui
