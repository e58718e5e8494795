#pragma once

// The two reusable controls of the font JSON editor: a filter box that completes what is
// typed from its choices, and a report list whose cells of one column are edited in place and
// accept numbers only. The list is virtual: its rows come from a source, so that tens of
// thousands of kerning pairs cost nothing until they are shown.

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/lettering/edit_json_model.h"

namespace korvanell::gui::edit_json {

class PromptingComboBox : public wxComboBox {
public:
    PromptingComboBox(wxWindow* parent, const std::vector<std::string>& choices, long style,
                      std::function<void()> on_combobox_change);

    // Replaces the completion choices; the list items are set apart.
    void update_choices(std::vector<std::string> choices);

    korvanell::edit_json::PromptingCompletion completion;

private:
    void on_text(wxCommandEvent& event);
    std::function<void()> on_combobox_change_;
};

// What the list shows and where its edits go.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual std::size_t rows() const = 0;
    virtual std::string text(std::size_t row, int column) const = 0;
    virtual void set_text(std::size_t row, int column, std::string text) = 0;
    virtual bool checked(std::size_t row) const { return false; }
    virtual void set_checked(std::size_t row, bool checked) {}
};

class EditableListCtrl : public wxListCtrl {
public:
    EditableListCtrl(wxWindow* parent, long style, int editable_column = 2);
    ~EditableListCtrl() override;

    // Shows the source's rows (the list does not own it); the open editor is dropped.
    void set_source(ListSource* source);
    // The row count changed or every row must be drawn anew.
    void refresh_rows();

    // The selected row, or -1.
    long selected_row() const;
    void select_row(long row);

    // Opens the editor on a cell of the editable column (other cells are only remembered).
    void open_editor(long row, int column);
    // Commits the open editor: a text that is neither empty nor a number is refused (the cell
    // keeps its text); then the cell takes the text and `on_end_edit` runs.
    void commit();
    // Closes the editor without committing.
    void discard();
    bool editing() const;

    int editable_column;
    std::function<void(long row, int column, const std::string& text)> on_end_edit;
    // A check box of column 0 changed (by a click on it or in the "Use default" cell).
    std::function<void(long row)> on_checked;

    // The editor laid over the cell; null while closed (tests drive it).
    wxTextCtrl* editor() const { return editor_open_ ? editor_ : nullptr; }

private:
    wxString OnGetItemText(long item, long column) const override;
    bool OnGetItemIsChecked(long item) const override;

    void on_left_down(wxMouseEvent& event);
    void on_editor_key(wxKeyEvent& event);
    void toggle(long row);
    int column_at(int x) const;

    wxWindow* main_window_ = nullptr;
    ListSource* source_ = nullptr;
    wxTextCtrl* editor_ = nullptr;
    bool editor_open_ = false;
    long edit_row_ = -1;
    int edit_column_ = -1;
    std::string remembered_;
};

}  // namespace korvanell::gui::edit_json
