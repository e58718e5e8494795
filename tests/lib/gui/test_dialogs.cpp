// The question and information boxes under a virtual display.

#include <gtest/gtest.h>

#include "lib/gui/app.h"
#include "lib/gui/dialogs.h"
#include "tests/lib/gui/dialog_answers.h"

namespace korvanell::gui {
namespace {

// The recorder stands in for the screen: each box is noted with its caption, message and style,
// and the answer given to the recorder is what the question box reports back.
TEST(MessageBoxes, AnswersCaptionsAndIcons) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    struct Case {
        int answer;
        bool yes;
    };
    // Escape and the close button end the box with Cancel (or No).
    for (const Case c : {Case{wxID_YES, true}, Case{wxID_NO, false}, Case{wxID_CANCEL, false}}) {
        // A new recorder for each answer, so that the count of one below covers this round's box
        // alone.
        test::DialogAnswers answers(c.answer);
        EXPECT_EQ(confirm_dialog(nullptr, "Delete the layer?"), c.yes);
        // This stops the test rather than noting a failure, because the lines after it read the
        // recorded box.
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.last().caption, "korvanell");
        EXPECT_EQ(answers.last().message, "Delete the layer?");
        EXPECT_TRUE(answers.last().style & wxYES_NO);
        EXPECT_TRUE(answers.last().style & wxICON_QUESTION);
    }
    test::DialogAnswers answers;
    info_dialog(nullptr, "Font not found.");
    // The third argument replaces the caption; the call before it leaves it out and gets the
    // default.
    info_dialog(nullptr, "Done.", "Preset");
    ASSERT_EQ(answers.shown.size(), 2u);
    EXPECT_EQ(answers.shown[0].caption, "Korvanell");
    EXPECT_EQ(answers.shown[0].message, "Font not found.");
    EXPECT_TRUE(answers.shown[0].style & wxOK);
    EXPECT_FALSE(answers.shown[0].style & wxCANCEL);
    EXPECT_TRUE(answers.shown[0].style & wxICON_INFORMATION);
    EXPECT_EQ(answers.shown[1].caption, "Preset");
}

}  // namespace
}  // namespace korvanell::gui
