#pragma once

// The modal question and information boxes that dialogs and commands show outside their own
// windows. Without a display nobody can answer: the text goes to standard error with the
// program's other messages, and a question counts as answered No.

#include <string>

class wxWindow;

namespace korvanell::gui {

// A Yes/No question with a question icon; true exactly when the user chose Yes (closing the
// box or Escape count as No). The caption is the product name in lower case.
bool confirm_dialog(wxWindow* parent, const std::string& question, const std::string& caption = "korvanell");

// A message with an OK button and an information icon.
void info_dialog(wxWindow* parent, const std::string& message, const std::string& caption = "Korvanell");

}  // namespace korvanell::gui
