// The `tartan` command in-process on a real (virtual) display: the message window for a
// selection without a filled shape, and the designer, which a person closes without applying.
// The person works from a second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/extension.h"
#include "lib/extensions/fill/tartan.h"
#include "lib/utils/system_exit.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace korvanell {
namespace {

constexpr const char* DESIGN = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:korvanell="http://korvanell.org/namespace" width="120mm" height="80mm" viewBox="0 0 120 80">
  <metadata>
    <korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>
    <korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>
    <korvanell:collapse_len_mm>3.0</korvanell:collapse_len_mm>
    <korvanell:min_satin_stroke_width_mm>0.3</korvanell:min_satin_stroke_width_mm>
  </metadata>
  <g id="layer" inkscape:groupmode="layer">
    <rect id="square" x="10" y="10" width="40" height="40" style="fill:#ff0000"/>
    <path id="line" d="M 60 10 L 100 50" style="fill:none;stroke:#000000"/>
  </g>
</svg>
)";

// Waits for a shown top-level window with the title, then closes it as a window manager would.
class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    // True once the window was seen and asked to close; gives up after a minute or when `done`.
    bool close_when_shown(const std::string& title, const std::atomic<bool>& done, const std::string& picture) {
        if (!display_) return false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Window window = 0;
        while (!done && !(window = find(title)) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!window) return false;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (const char* folder = std::getenv("KORVANELL_SCREENSHOTS")) {
            const std::string command =
                "import -window root '" + (fs::path(folder) / picture).string() + "' 2>/dev/null";
            [[maybe_unused]] const int status = std::system(command.c_str());
        }
        while (!done && std::chrono::steady_clock::now() < give_up) {
            close(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return true;
    }

private:
    Window find(const std::string& title) {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                if (title == name) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    void close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    Display* display_;
};

class TartanCommandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
        dir = fs::temp_directory_path() / ("korvanell_tartan_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        input = dir / "design.svg";
        std::ofstream(input) << DESIGN;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the command with `ids` selected while a person closes the window titled `title`;
    // the status of an end the command asked for, or -1 when it returned.
    int run(const std::vector<std::string>& ids, const std::string& title, const std::string& picture) {
        std::atomic<bool> done{false};
        std::thread person_thread([&] { seen = Person().close_when_shown(title, done, picture); });
        std::ostream* previous = host::set_output_stream(&written);
        int status = -1;
        try {
            Tartan command;
            std::vector<std::string> args;
            for (const std::string& id : ids) args.push_back("--id=" + id);
            args.push_back(input.string());
            command.run(args);
        } catch (const SystemExit& exit) {
            status = exit.status;
        }
        host::set_output_stream(previous);
        done = true;
        person_thread.join();
        return status;
    }

    fs::path dir, input;
    std::ostringstream written;
    bool seen = false;
};

TEST_F(TartanCommandWindow, NoFilledShapeShowsTheMessageAndWritesTheDocumentBack) {
    EXPECT_EQ(run({"line"}, "Korvanell", "korvanell-tartan-message.png"), -1);
    EXPECT_TRUE(seen) << "no message window appeared";
    EXPECT_NE(written.str().find("id=\"square\""), std::string::npos);
}

TEST_F(TartanCommandWindow, ClosingTheDesignerEndsWithStatusZeroAndNoOutput) {
    EXPECT_EQ(run({"square"}, "Korvanell Tartan", "korvanell-tartan-designer.png"), 0);
    EXPECT_TRUE(seen) << "no designer window appeared";
    EXPECT_EQ(written.str(), "");
}

}  // namespace
}  // namespace korvanell
