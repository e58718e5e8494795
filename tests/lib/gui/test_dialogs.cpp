// The question and information boxes under a virtual display.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>

#include "lib/gui/app.h"
#include "lib/gui/dialogs.h"
#include "tests/lib/gui/dialog_answers.h"

namespace korvanell::gui {
namespace {

TEST(MessageBoxes, AnswersCaptionsAndIcons) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    struct Case {
        int answer;
        bool yes;
    };
    for (const Case c : {Case{wxID_YES, true}, Case{wxID_NO, false}, Case{wxID_CANCEL, false}}) {
        test::DialogAnswers answers(c.answer);
        EXPECT_EQ(confirm_dialog(nullptr, "Delete the layer?"), c.yes);
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.last().caption, "korvanell");
        EXPECT_EQ(answers.last().message, "Delete the layer?");
        EXPECT_TRUE(answers.last().style & wxYES_NO);
        EXPECT_TRUE(answers.last().style & wxICON_QUESTION);
    }
    test::DialogAnswers answers;
    info_dialog(nullptr, "Font not found.");
    info_dialog(nullptr, "Done.", "Preset");
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].caption, "Korvanell");
    EXPECT_EQ(answers.shown[0].message, "Font not found.");
    EXPECT_TRUE(answers.shown[0].style & wxOK);
    EXPECT_FALSE(answers.shown[0].style & wxCANCEL);
    EXPECT_TRUE(answers.shown[0].style & wxICON_INFORMATION);
    EXPECT_EQ(answers.shown[1].caption, "Preset");
}

// Lets the real box open and remembers it, so that the test can press a key in it.
struct SeeDialogs : wxModalDialogHook {
    SeeDialogs() { Register(); }
    ~SeeDialogs() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        shown = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { shown = nullptr; }
    wxDialog* shown = nullptr;
};

TEST(MessageBoxes, EscapeAnswersTheQuestionWithNo) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    SeeDialogs seen;
    wxTimer escape;
    int presses = 0;
    // While the box waits for its answer: the pointer into it (which gives it the keyboard on
    // a display without a window manager) and the Escape key, once the box is on the screen.
    escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!seen.shown || !seen.shown->IsShownOnScreen()) return;
        wxUIActionSimulator keys;
        const wxRect area = seen.shown->GetScreenRect();
        keys.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
        keys.Char(WXK_ESCAPE);
        ++presses;
        if (presses > 50) seen.shown->EndModal(wxID_YES);  // the key never arrived: fail, not hang
    });
    escape.Start(100);
    const bool answer = confirm_dialog(nullptr, "Quit without saving?");
    escape.Stop();
    EXPECT_FALSE(answer);
    EXPECT_GE(presses, 1);
    EXPECT_LE(presses, 50);
}

}  // namespace
}  // namespace korvanell::gui
