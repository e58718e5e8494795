#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/gui/app.h"
#include "lib/tartan/palette.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xauth.h>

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

// A display that drops the first connection made to it while that connection is being set up,
// and passes every later one on to the display of the test: what a virtual display does to a
// client that connects just as its last other client leaves (it then resets itself). It lives
// in a process of its own, under the display number it was given, with the test display's
// cookie copied to that number in an authority file of its own.
class DroppingDisplay {
public:
    DroppingDisplay() {
        const char* display = std::getenv("DISPLAY");
        const char* colon = display ? std::strrchr(display, ':') : nullptr;
        if (!colon) return;
        const std::string real = "/tmp/.X11-unix/X" + std::to_string(std::atoi(colon + 1));
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        for (int number = 700 + ::getpid() % 200; number < 1000 && number_ < 0; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                number_ = number;
                path_ = path;
            }
        }
        if (number_ < 0 || ::listen(listener_, 16) != 0 || !copy_cookie(std::atoi(colon + 1))) return;
        server_ = ::fork();
        if (server_ == 0) serve(real);
        // Its own process group, so that its relays go with it: set on both sides of the fork.
        if (server_ > 0) ::setpgid(server_, server_);
    }
    ~DroppingDisplay() {
        if (server_ > 0) {
            ::kill(-server_, SIGKILL);
            ::waitpid(server_, nullptr, 0);
        }
        if (listener_ >= 0) ::close(listener_);
        if (!path_.empty()) ::unlink(path_.c_str());
        if (!authority_.empty()) ::unlink(authority_.c_str());
    }
    DroppingDisplay(const DroppingDisplay&) = delete;
    DroppingDisplay& operator=(const DroppingDisplay&) = delete;

    bool ready() const { return server_ > 0; }
    std::string name() const { return ":" + std::to_string(number_); }
    const std::string& authority() const { return authority_; }

private:
    // The test display's entries under this display's number, in a file of their own.
    bool copy_cookie(int real_number) {
        const char* file = std::getenv("XAUTHORITY");
        authority_ = "/tmp/korvanell-dropping-display-" + std::to_string(::getpid());
        FILE* out = std::fopen(authority_.c_str(), "wb");
        if (!out) return false;
        FILE* in = file ? std::fopen(file, "rb") : nullptr;
        const std::string real = std::to_string(real_number), own = std::to_string(number_);
        while (in) {
            Xauth* entry = XauReadAuth(in);
            if (!entry) break;
            if (std::string(entry->number, entry->number_length) == real) {
                entry->number = const_cast<char*>(own.c_str());
                entry->number_length = static_cast<unsigned short>(own.size());
                XauWriteAuth(out, entry);
                entry->number = nullptr;
            }
            XauDisposeAuth(entry);
        }
        if (in) std::fclose(in);
        return std::fclose(out) == 0;
    }

    // Drops the first connection once it has sent its first bytes, relays every later one to
    // the real display in a process of its own.
    [[noreturn]] void serve(const std::string& real) {
        ::setpgid(0, 0);
        for (bool dropped = false;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            if (!dropped) {
                char first[64];
                [[maybe_unused]] const ssize_t n = ::read(client, first, sizeof(first));
                ::close(client);
                dropped = true;
                continue;
            }
            if (::fork() == 0) relay(client, real);
            ::close(client);
        }
    }

    [[noreturn]] static void relay(int client, const std::string& real) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, real.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(1);
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        for (;;) {
            if (::poll(ends, 2, -1) < 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(ends[i].fd, buffer, sizeof(buffer));
                if (n <= 0) ::_exit(0);
                for (ssize_t written = 0; written < n;) {
                    const ssize_t w = ::write(ends[1 - i].fd, buffer + written, static_cast<size_t>(n - written));
                    if (w <= 0) ::_exit(0);
                    written += w;
                }
            }
        }
    }

    int listener_ = -1;
    int number_ = -1;
    std::string path_, authority_;
    pid_t server_ = -1;
};

// The toolkit starts on a display that drops the first connection: a program that is about to be
// the only client of a virtual display meets that whenever its start coincides with the last
// other client leaving, and must not then conclude that there is no display. The start runs in
// a process that has not started the toolkit, as a program does on its first window.
TEST(WindowToolkitStart, ADisplayThatDropsTheFirstConnectionStillStartsTheToolkit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const DroppingDisplay display;
    ASSERT_TRUE(display.ready());
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", display.name().c_str(), 1);
            ::setenv("XAUTHORITY", display.authority().c_str(), 1);
            ::_exit(start_window_toolkit() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvanell::gui
