// The window that explains why a command cannot go on.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/hyperlink.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <optional>
#include <string>

#include "lib/gui/abort_message.h"
#include "lib/gui/abort_message_request.h"
#include "lib/gui/app.h"
#include "tests/lib/support.h"

namespace korvanell::gui {
namespace {

// The windows of type T in the tree below `root`.
template <class T>
int count_windows(wxWindow* root) {
    // The root counts too, and dynamic_cast also matches classes derived from T. The recursion
    // visits every descendant, however deeply sizers or panels nest it.
    int n = dynamic_cast<T*>(root) ? 1 : 0;
    for (wxWindow* child : root->GetChildren()) n += count_windows<T>(child);
    return n;
}

TEST(AbortMessage, TheLinkPartIsThereOnlyWithALink) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    {
        // A frame is made on the heap and ended with Destroy, as wxWidgets expects of top-level
        // windows; here it is never shown.
        auto* frame = new AbortMessageFrame("No satin column was selected.", std::nullopt);
        EXPECT_EQ(frame->GetTitle(), "Korvanell");
        EXPECT_EQ(frame->text->GetValue(), "No satin column was selected.");
        EXPECT_FALSE(frame->text->IsEditable());
        EXPECT_TRUE(frame->text->IsMultiLine());
        EXPECT_EQ(frame->link, nullptr);
        EXPECT_EQ(count_windows<wxStaticLine>(frame), 0);
        EXPECT_EQ(count_windows<wxStaticText>(frame), 0);
        EXPECT_EQ(count_windows<wxHyperlinkCtrl>(frame), 0);
        frame->Destroy();
    }
    auto* frame = new AbortMessageFrame("Ä message", std::string("https://korvanell.example/docs/satin"));
    // Compared as UTF-8, so that the letter outside ASCII does not depend on the locale.
    EXPECT_EQ(frame->text->GetValue().utf8_string(), "Ä message");
    // Stops the test on a null link, because the next lines dereference it.
    ASSERT_NE(frame->link, nullptr);
    EXPECT_EQ(frame->link->GetURL(), "https://korvanell.example/docs/satin");
    EXPECT_EQ(frame->link->GetLabel(), "https://korvanell.example/docs/satin");
    EXPECT_EQ(count_windows<wxStaticLine>(frame), 1);
    EXPECT_EQ(count_windows<wxStaticText>(frame), 1);
    frame->Destroy();
}

TEST(AbortMessage, ShownAndClosedThroughTheWindowModuleEntry) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    AbortMessageRequest request;
    request.message = "Please select one text block.";
    // Closed by the user as soon as it is up.
    wxTheApp->CallAfter([] {
        // Queued before the window exists and run only once its event loop turns. Without it the
        // call below would wait for a person to close the window.
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* frame = dynamic_cast<AbortMessageFrame*>(window)) frame->Close();
        }
    });
    EXPECT_TRUE(open_abort_message_window(request));
    ErrorBoxRequest other;
    // An error box request is another kind of request, which this entry refuses by throwing
    // instead of showing a window.
    EXPECT_THROW(open_abort_message_window(other), std::invalid_argument);
}

TEST(AbortMessage, WithoutADisplayTheTextGoesToStandardError) {
    // Both objects act until the end of the test, so the two calls below run without a display and
    // with their output collected.
    const korvanell::test::NoDisplay no_display;
    const korvanell::test::Messages messages;
    show_abort_message("Nothing to do.", std::string("https://korvanell.example/docs"));
    show_abort_message("Second.");
    // The first call gives two lines, the message and the link; the second has no link and gives
    // only its message.
    EXPECT_EQ(messages.text(),
              "Nothing to do.\nMore information on our website: https://korvanell.example/docs\nSecond.\n");
}

}  // namespace
}  // namespace korvanell::gui
