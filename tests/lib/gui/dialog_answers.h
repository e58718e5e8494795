#pragma once
// Answers the program's modal message boxes in window tests and remembers what they said.

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

namespace korvanell::gui::test {

class DialogAnswers : public wxModalDialogHook {
public:
    struct Shown {
        std::string caption;
        std::string message;
        long style = 0;
    };

    explicit DialogAnswers(int answer = wxID_OK) : answer_(answer) { Register(); }
    ~DialogAnswers() override { Unregister(); }

    int Enter(wxDialog* dialog) override {
        Shown box;
        box.caption = dialog->GetTitle().utf8_string();
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            box.message = message->GetMessage().utf8_string();
            box.style = message->GetMessageDialogStyle();
        }
        shown.push_back(box);
        return answer_;
    }
    void Exit(wxDialog*) override {}

    // The messages in order, and the last one.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Shown& box : shown) out.push_back(box.message);
        return out;
    }
    const Shown& last() const { return shown.back(); }

    std::vector<Shown> shown;

private:
    int answer_;
};

}  // namespace korvanell::gui::test
