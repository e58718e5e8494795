/*
 * Puts the update question on the screen and answers it from inside its own event loop. Building a
 * RequestUpdate blocks until the window is gone, so each test that asks first queues its action
 * with when_shown and then builds the question; the action presses a button or closes the frame,
 * and the answer is read from the cancelled member. The last test takes the same path through a
 * document update, with the window installed as the way to ask. A window left open would stall the
 * run, which is why a timer stands by to close it.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "host/document.h"
#include "host/extension.h"
#include "lib/gui/app.h"
#include "lib/gui/request_update.h"
#include "lib/update.h"

namespace korvanell::gui {
namespace {

// Top-level windows are deleted with a delay, so a closed frame can still be in the list; frames
// on their way out are passed over. Null when no question is open.
RequestUpdateFrame* question_window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<RequestUpdateFrame*>(w); frame && !frame->IsBeingDeleted()) return frame;
    return nullptr;
}

// Searches the children at every depth. Null both when no window has the id and when the one found
// is of another class.
template <typename T>
T* find_child(wxWindow& parent, int id) {
    return dynamic_cast<T*>(parent.FindWindow(id));
}

// Sends the click straight to the button and returns once it has been handled. Button events
// travel up to the parent windows, so a handler bound there sees it too. The assertion leaves only
// this helper, not the test that called it.
void press(wxWindow& frame, int id) {
    auto* button = find_child<wxButton>(frame, id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
}

class RequestUpdateWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A locale with its own number format shows whether starting the toolkit changes
        // how numbers are written into documents.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    }

    // Runs `act` on the question window as soon as its event loop runs. A watchdog closes
    // every window if the test's action never ends the loop, so a fault fails instead of
    // hanging.
    void when_shown(std::function<void(RequestUpdateFrame&)> act) {
        // The action is moved into the queued call because this method returns before the window
        // exists.
        wxTheApp->CallAfter([act = std::move(act)] {
            RequestUpdateFrame* frame = question_window();
            if (!frame) {
                ADD_FAILURE() << "the question window is not open";
                return;
            }
            act(*frame);
        });
        // A second call, as in the loops over several answers, replaces the timer of the question
        // before, which stops it. The timer can fire only while an event loop runs, and that is
        // when a question could hang.
        watchdog_ = std::make_unique<wxTimer>();
        watchdog_->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            ADD_FAILURE() << "the question window did not close";
            for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        });
        watchdog_->StartOnce(30000);
    }

    void TearDown() override {
        // The timer goes first: left running, it would fire in the event loop of a later test and
        // report a failure there.
        watchdog_.reset();
        EXPECT_EQ(question_window(), nullptr) << "the window outlived its question";
    }

    // Kept in the fixture so that it goes on counting after when_shown has returned.
    std::unique_ptr<wxTimer> watchdog_;
};

TEST_F(RequestUpdateWindow, AnswersFollowTheButtonsAndTheFrame) {
    const struct {
        const char* action;
        std::function<void(RequestUpdateFrame&)> act;
        bool cancelled;
    } cases[] = {
        {"Cancel", [](RequestUpdateFrame& f) { press(f, wxID_CANCEL); }, true},
        {"Update", [](RequestUpdateFrame& f) { press(f, wxID_OK); }, false},
        {"close by the frame", [](RequestUpdateFrame& f) { f.Close(); }, true},
        {"Cancel twice",
         [](RequestUpdateFrame& f) {
             // The frame is already closing when the forced close arrives; the second one must
             // neither fail nor change the answer.
             press(f, wxID_CANCEL);
             f.Close(true);
         },
         true},
    };
    for (const auto& c : cases) {
        when_shown(c.act);
        // The constructor returns only after the window has closed, so the answer is ready on the
        // next line.
        RequestUpdate question;
        EXPECT_EQ(question.cancelled, c.cancelled) << c.action;
        EXPECT_EQ(question_window(), nullptr) << c.action;
    }
}

TEST_F(RequestUpdateWindow, ShowsTheQuestionWithCancelThenUpdateAtTheRight) {
    when_shown([](RequestUpdateFrame& f) {
        EXPECT_EQ(f.GetTitle(), "Korvanell");
        EXPECT_TRUE(f.IsShown());

        wxStaticText* text = nullptr;
        // Looks through the children of the frame's first child, which holds the contents. The
        // loop header clears w after one pass, so no other child of the frame is searched.
        for (wxWindow* w = f.GetChildren().front(); w && !text; w = nullptr)
            for (wxWindow* child : w->GetChildren())
                if (auto* t = dynamic_cast<wxStaticText*>(child)) text = t;
        ASSERT_NE(text, nullptr);
        wxString shown = text->GetLabel();
        EXPECT_EQ(shown.ToStdString(),
                  "Unversioned Korvanell SVG file detected.\n\n"
                  "* If you opened an old design file, please update.\n"
                  "* If you copy pasted objects into an empty file, please cancel.");
        EXPECT_LE(text->GetSize().x, 500);

        auto* cancel = find_child<wxButton>(f, wxID_CANCEL);
        auto* update = find_child<wxButton>(f, wxID_OK);
        ASSERT_TRUE(cancel && update);
        EXPECT_EQ(cancel->GetLabelText(), "Cancel");
        EXPECT_EQ(update->GetLabelText(), "Update");
        // Rectangles are relative to the parent window, so comparing the buttons with the text
        // relies on all three having the same parent.
        const wxRect c = cancel->GetRect(), u = update->GetRect();
        EXPECT_LT(c.GetRight(), u.GetLeft()) << "Cancel comes first";
        EXPECT_EQ(c.GetTop(), u.GetTop());
        EXPECT_GT(c.GetTop(), text->GetRect().GetBottom()) << "the buttons sit below the text";
        const int panel_width = update->GetParent()->GetClientSize().x;
        EXPECT_LE(panel_width - u.GetRight(), 12) << "the buttons sit at the right";
        // With a minimum no smaller than the best size, the user cannot shrink the window until
        // its contents are cut off.
        EXPECT_GE(f.GetMinSize().x, f.GetBestSize().x);
        EXPECT_GE(f.GetMinSize().y, f.GetBestSize().y);
        // The window still has to be answered, or its event loop would run on until the timer
        // closes it.
        press(f, wxID_OK);
    });
    EXPECT_FALSE(RequestUpdate().cancelled);
}

TEST_F(RequestUpdateWindow, RealClickOnCancel) {
    when_shown([](RequestUpdateFrame& f) {
        // Wait until the window is on the screen, then click as the user would.
        auto* cancel = find_child<wxButton>(f, wxID_CANCEL);
        ASSERT_NE(cancel, nullptr);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // This code runs inside the event loop, which handles nothing else until it returns;
        // wxYield lets the events that bring the window up through in the meantime.
        while (!cancel->IsShownOnScreen() && std::chrono::steady_clock::now() < give_up) {
            wxMilliSleep(10);
            wxYield();
        }
        wxYield();
        wxUIActionSimulator mouse;
        // Five pixels in from the corner lies inside the button. The yield after it lets the
        // pointer arrive before the click is made, since the click lands wherever the pointer is.
        mouse.MouseMove(cancel->GetScreenRect().GetPosition() + wxPoint(5, 5));
        wxYield();
        mouse.MouseClick();
    });
    EXPECT_TRUE(RequestUpdate().cancelled);
}

TEST_F(RequestUpdateWindow, StartingTheToolkitKeepsNumbersInTheCLocale) {
    // A null locale only asks for the current one. In a locale with a decimal comma, 2.5 could be
    // written as 2,5.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST_F(RequestUpdateWindow, TheDocumentUpdateAsksThroughTheWindow) {
    install_update_question();
    const std::string unversioned =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'>"
        "<path id='p' d='M0 0 L1 1' embroider_max_stitch_length_mm='2.5'/></svg>";
    // The update changes the document, so each answer gets a freshly parsed one.
    for (const bool cancel : {true, false}) {
        auto document = host::Document::parse(unversioned);
        when_shown([cancel](RequestUpdateFrame& f) { press(f, cancel ? wxID_CANCEL : wxID_OK); });
        update_korvanell_document(*document);
        const host::Node path = document->get_element_by_id("p");
        // After Update the value 2.5 has moved to the namespaced attribute and the old one is
        // gone; after Cancel the old attribute is untouched. The version is written in both cases.
        EXPECT_EQ(path.get("korvanell:max_stitch_length_mm", "<absent>"), cancel ? "<absent>" : "2.5");
        EXPECT_EQ(path.get("embroider_max_stitch_length_mm", "<absent>"), cancel ? "2.5" : "<absent>");
        EXPECT_EQ(stored_svg_version(document->root()), KORVANELL_SVG_VERSION);
    }
    // The installed question is shared by the whole process; taking it out keeps later tests from
    // opening a window.
    set_update_question(nullptr);
}

}  // namespace
}  // namespace korvanell::gui
