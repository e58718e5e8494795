#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>

#include "lib/gui/app.h"
#include "lib/tartan/palette.h"

namespace korvanell::gui {
namespace {

// Answers every modal dialog at once and remembers what it would have shown.
struct AnswerDialogs : wxModalDialogHook {
    int Enter(wxDialog* dialog) override {
        ++count;
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            title = box->GetTitle().utf8_string();
            message = box->GetMessage().utf8_string();
            style = box->GetMessageDialogStyle();
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

    int count = 0;
    std::string title, message;
    long style = 0;
};

TEST(WindowToolkit, ErrorBoxIsModalWithAnErrorIconAndOk) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    AnswerDialogs answers;
    answers.Register();
    EXPECT_TRUE(show_error_box("Korvanell", "No arguments given, exiting!\n\nÄ line"));
    answers.Unregister();
    EXPECT_EQ(answers.count, 1);
    EXPECT_EQ(answers.title, "Korvanell");
    EXPECT_EQ(answers.message, "No arguments given, exiting!\n\nÄ line");
    EXPECT_TRUE(answers.style & wxICON_ERROR);
    EXPECT_TRUE(answers.style & wxOK);
    EXPECT_FALSE(answers.style & wxCANCEL);
}

TEST(WindowToolkit, TartanCodesReadColoursAsThePickersGiveThem) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    tartan::Palette palette;
    palette.update_from_code("(#101010)/5.0 (white)?5.0 (blue)1 (nocolour)/2");
    EXPECT_EQ(palette.palette_code, "(#101010)/5.0 (#FFFFFF)?5.0 (#0000FF)1.0 (#000000)/?2.0");
}

}  // namespace
}  // namespace korvanell::gui
