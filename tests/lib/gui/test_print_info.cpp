// The print command's info window: it closes itself once the server has stopped, its Close
// button and close box stop the server, and a server that never started is said so.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/print_info.h"

namespace korvanell::gui {
namespace {

PrintInfoFrame* info_window() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<PrintInfoFrame*>(w); frame && !frame->IsBeingDeleted()) return frame;
    return nullptr;
}

// A server as the window sees it: its flags, and its stop, which ends its thread.
struct FakeServer {
    std::atomic<bool> started{true}, alive{true};
    std::atomic<int> stops{0};

    PrintInfoRequest request() {
        PrintInfoRequest r;
        r.started = [this] { return started.load(); };
        r.is_alive = [this] { return alive.load(); };
        r.stop = [this] {
            ++stops;
            alive = false;
        };
        return r;
    }
};

TEST(PrintInfoWindow, ClosesOnceTheServerHasStoppedWhoeverStoppedIt) {
    ASSERT_TRUE(start_window_toolkit()) << "the window tests need a display (xvfb-run)";
    const struct {
        const char* action;
        bool started;
        std::function<void(PrintInfoFrame&, FakeServer&)> act;
        int stops;
        bool failure_shown;
    } cases[] = {
        // The page shut the server down: the timer sees it and closes the window.
        {"server stopped by the page", true, [](PrintInfoFrame&, FakeServer& s) { s.alive = false; }, 0, false},
        {"Close button", true,
         [](PrintInfoFrame& f, FakeServer&) {
             auto* close = dynamic_cast<wxButton*>(f.FindWindow(wxID_CLOSE));
             ASSERT_NE(close, nullptr);
             wxCommandEvent click(wxEVT_BUTTON, wxID_CLOSE);
             click.SetEventObject(close);
             close->HandleWindowEvent(click);
         },
         1, false},
        {"close box", true, [](PrintInfoFrame& f, FakeServer&) { f.Close(); }, 1, false},
        // Its thread ended without listening: the window says so, and Close ends it.
        {"server never started", false, [](PrintInfoFrame& f, FakeServer&) { f.Close(); }, 1, true},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.started = c.started;
        server.alive = c.started;
        bool failure_shown = false;
        wxTheApp->CallAfter([&] {
            PrintInfoFrame* frame = info_window();
            if (!frame) {
                ADD_FAILURE() << c.action << ": the info window is not open";
                return;
            }
            EXPECT_EQ(frame->GetTitle(), "Korvanell Print");
            failure_shown = frame->message().Contains("could not be started");
            c.act(*frame, server);
        });
        auto watchdog = std::make_unique<wxTimer>();
        watchdog->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ADD_FAILURE() << c.action << ": the info window did not close";
            for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        });
        watchdog->StartOnce(10000);
        PrintInfoRequest request = server.request();
        const auto opened = std::chrono::steady_clock::now();
        ASSERT_TRUE(open_print_info_window(request));
        watchdog.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(3)) << c.action;
        EXPECT_EQ(info_window(), nullptr) << c.action;
        EXPECT_EQ(server.stops.load(), c.stops) << c.action;
        EXPECT_EQ(failure_shown, c.failure_shown) << c.action;
    }
}

}  // namespace
}  // namespace korvanell::gui
