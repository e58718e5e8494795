/*
 * Connects two controls to the objects that hold their data. The combo box passes key presses and
 * text changes to its completion object and writes back the text it answers with. The list keeps
 * neither cell texts nor check states: it draws from a ListSource and writes edits back into it,
 * so the source must stay alive while it is set. One text field serves the cells in turn, and
 * editor_open_ tells whether it is in use. A click on the rows, Enter, Tab, the up and down
 * arrows, a thumb drag and loss of focus commit it; Escape and a new source discard it.
 */
#include "lib/gui/edit_json/controls.h"
#include "lib/gui/wx_text.h"

#include <wx/renderer.h>

#include <utility>

namespace korvanell::gui::edit_json {

namespace {

wxArrayString items_of(const std::vector<std::string>& choices) {
    wxArrayString items;
    for (const std::string& choice : choices) items.Add(to_wx(choice));
    return items;
}

}  // namespace

// ---- PromptingComboBox ----

PromptingComboBox::PromptingComboBox(wxWindow* parent, const std::vector<std::string>& choices, long style,
                                     std::function<void()> on_combobox_change)
    : wxComboBox(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, items_of(choices), style),
      on_combobox_change_(std::move(on_combobox_change)) {
    completion.choices = choices;
    // Key-down arrives before the text changes, so the completion knows the key by the time
    // on_text runs. Without Skip the key would never reach the control.
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        completion.key_pressed(event.GetKeyCode());
        event.Skip();
    });
    Bind(wxEVT_TEXT, &PromptingComboBox::on_text, this);
    // The toolkit sends this event only when the caller's style includes wxTE_PROCESS_ENTER.
    Bind(wxEVT_TEXT_ENTER, &PromptingComboBox::on_text, this);
    // Picking an entry of the drop-down list is a change of the text like any other.
    Bind(wxEVT_COMBOBOX, &PromptingComboBox::on_text, this);
}

void PromptingComboBox::update_choices(std::vector<std::string> choices) { completion.choices = std::move(choices); }

void PromptingComboBox::on_text(wxCommandEvent&) {
    const korvanell::edit_json::PromptingCompletion::Answer answer =
        completion.text_changed(from_wx_until_nul(GetValue()));
    if (answer.text) {
        // ChangeValue sends no text event of its own, so there is nothing to swallow.
        ChangeValue(to_wx(*answer.text));
        completion.swallow_next = false;
        SetInsertionPoint(static_cast<long>(answer.insertion));
        // Selects the completed tail, so the next typed character replaces it: insertion 2 in a
        // text of 5 selects the last three. The end comes from the converted text because
        // positions count characters, while std::string counts bytes.
        SetSelection(static_cast<long>(answer.insertion), static_cast<long>(to_wx(*answer.text).length()));
    }
    if (answer.notify && on_combobox_change_) on_combobox_change_();
}

// ---- EditableListCtrl ----

EditableListCtrl::EditableListCtrl(wxWindow* parent, long style, int editable_column_)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
      editable_column(editable_column_) {
    // The rows are drawn by the list's first child window (the column header comes after it);
    // clicks on the rows reach that window only.
    main_window_ = GetChildren().empty() ? static_cast<wxWindow*>(this) : GetChildren().front();
    wxWindow* main = main_window_;
    main->Bind(wxEVT_LEFT_DOWN, &EditableListCtrl::on_left_down, this);
    // The second press of a quick pair arrives as a double click, not as another left-down.
    // Handled alike, the first press selects a row and the second can open its editor.
    main->Bind(wxEVT_LEFT_DCLICK, &EditableListCtrl::on_left_down, this);
    // The source is updated before the redraw, which reads the state back through
    // OnGetItemIsChecked, and before on_checked, so the callback finds the new state.
    Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& event) {
        if (source_) source_->set_checked(event.GetIndex(), true);
        RefreshItem(event.GetIndex());
        if (on_checked) on_checked(event.GetIndex());
    });
    Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& event) {
        if (source_) source_->set_checked(event.GetIndex(), false);
        RefreshItem(event.GetIndex());
        if (on_checked) on_checked(event.GetIndex());
    });
    // Scrolling would leave the editor over another cell.
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& event) {
        commit();
        event.Skip();
    });
}

// With the flag cleared, a commit or discard during teardown returns before it touches the editor.
EditableListCtrl::~EditableListCtrl() { editor_open_ = false; }

void EditableListCtrl::set_source(ListSource* source) {
    // Must come before the switch: text typed for a row of the old source must not land in the new
    // one.
    discard();
    source_ = source;
    refresh_rows();
}

void EditableListCtrl::refresh_rows() {
    SetItemCount(source_ ? static_cast<long>(source_->rows()) : 0);
    Refresh();
}

long EditableListCtrl::selected_row() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void EditableListCtrl::select_row(long row) {
    if (row < 0 || row >= GetItemCount()) return;
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
}

wxString EditableListCtrl::OnGetItemText(long item, long column) const {
    // Checked against the source rather than the item count, which stays at its old value until
    // refresh_rows runs.
    if (!source_ || item < 0 || static_cast<std::size_t>(item) >= source_->rows()) return {};
    return to_wx(source_->text(static_cast<std::size_t>(item), static_cast<int>(column)));
}

bool EditableListCtrl::OnGetItemIsChecked(long item) const {
    return source_ && item >= 0 && static_cast<std::size_t>(item) < source_->rows() &&
           source_->checked(static_cast<std::size_t>(item));
}

// Subtracts column widths from the unscrolled position until it turns negative. With widths 80, 50
// and 60, x = 100 goes to 20, then -30, giving column 1; x = 80 is already column 1. Right of the
// last column the result is -1.
int EditableListCtrl::column_at(int x) const {
    int left = CalcUnscrolledPosition(wxPoint(x, 0)).x;
    for (int column = 0; column < GetColumnCount(); ++column) {
        left -= GetColumnWidth(column);
        if (left < 0) return column;
    }
    return -1;
}

void EditableListCtrl::on_left_down(wxMouseEvent& event) {
    commit();
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    const int column = column_at(event.GetPosition().x);
    // The first click on a row only selects it; toggling and editing need a click on the row
    // already selected.
    if (row < 0 || row != selected_row()) {
        event.Skip();  // the list selects the row
        return;
    }
    if (column == 0 && editable_column == 3 && HasCheckBoxes()) {
        // The check box itself is the list's own: it toggles and reports that.
        const int box = wxRendererNative::Get().GetCheckBoxSize(this).x + 4;
        if (CalcUnscrolledPosition(event.GetPosition()).x < box) {
            event.Skip();
            return;
        }
        toggle(row);
        return;
    }
    open_editor(row, column);
}

// Changes the source directly, without going through the list's own check box, so it repeats the
// steps of the check event handlers itself.
void EditableListCtrl::toggle(long row) {
    if (!source_) return;
    source_->set_checked(static_cast<std::size_t>(row), !source_->checked(static_cast<std::size_t>(row)));
    RefreshItem(row);
    if (on_checked) on_checked(row);
}

void EditableListCtrl::open_editor(long row, int column) {
    // Comes first because commit falls back on remembered_, which is overwritten below with the
    // new cell's text.
    commit();
    if (!source_ || row < 0 || row >= GetItemCount() || column < 0) return;
    remembered_ = source_->text(static_cast<std::size_t>(row), column);
    if (column != editable_column) return;
    wxRect rect;
    if (!GetSubItemRect(row, column, rect)) return;
    wxWindow* main = main_window_;
    // The rectangle counts from the top of the list, but the editor is a child of the row window
    // below the header: y = 45 with that window at 25 becomes 20.
    if (main != this) rect.y -= main->GetPosition().y;
    if (!editor_) {
        // Created on first use and then reused. wxTE_PROCESS_TAB brings Tab to on_editor_key
        // instead of letting it move the focus.
        editor_ = new wxTextCtrl(main, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
        editor_->Bind(wxEVT_KEY_DOWN, &EditableListCtrl::on_editor_key, this);
        editor_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { commit(); });
        editor_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            // Committing hides the editor, which the toolkit must not see inside its own
            // focus change.
            CallAfter([this] { commit(); });
        });
    }
    edit_row_ = row;
    edit_column_ = column;
    editor_->SetSize(rect);
    editor_->ChangeValue(to_wx(remembered_));
    editor_open_ = true;
    editor_->Show();
    editor_->SetFocus();
    editor_->SelectAll();
}

bool EditableListCtrl::editing() const { return editor_open_; }

void EditableListCtrl::discard() {
    if (!editor_open_) return;
    // Cleared before hiding, so the commit queued by the resulting focus loss finds nothing open
    // and the dropped text stays dropped.
    editor_open_ = false;
    editor_->Hide();
}

void EditableListCtrl::commit() {
    if (!editor_open_) return;
    editor_open_ = false;
    editor_->Hide();
    std::string text = from_wx_until_nul(editor_->GetValue());
    // Typing abc over 12 writes 12 back, and on_end_edit still runs, with 12. An empty text passes
    // as it is.
    if (!text.empty() && !korvanell::edit_json::read_number(text)) text = remembered_;
    const long row = edit_row_;
    const int column = edit_column_;
    // The list may have lost its source or shrunk since the editor opened; the text is then
    // dropped.
    if (!source_ || row >= GetItemCount()) return;
    source_->set_text(static_cast<std::size_t>(row), column, text);
    RefreshItem(row);
    if (on_end_edit) on_end_edit(row, column, text);
}

void EditableListCtrl::on_editor_key(wxKeyEvent& event) {
    // Copied before commit, because its on_end_edit callback could open the editor on another cell
    // and change these members.
    const long row = edit_row_;
    const int column = edit_column_;
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            discard();
            SetFocus();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            commit();
            SetFocus();
            return;
        case WXK_TAB: {
            commit();
            // Only the editable column opens, so moving on closes the editor in every other cell.
            const int next = column + (event.ShiftDown() ? -1 : 1);
            if (next >= 0 && next < GetColumnCount()) open_editor(row, next);
            if (!editor_open_) SetFocus();
            return;
        }
        case WXK_DOWN:
        case WXK_UP: {
            commit();
            // Moves within the same column. In a list of 10 rows, Down on row 9 gives 10, so the
            // edit is committed, the editor stays closed and the list takes the focus.
            const long next = row + (event.GetKeyCode() == WXK_DOWN ? 1 : -1);
            if (next >= 0 && next < GetItemCount()) {
                select_row(next);
                open_editor(next, column);
            } else {
                SetFocus();
            }
            return;
        }
        default: event.Skip();
    }
}

}  // namespace korvanell::gui::edit_json
