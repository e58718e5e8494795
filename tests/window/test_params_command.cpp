// The `params` command in-process, the way the editor runs it, on a virtual display: with
// nothing to edit it opens no window and hands the document back; a dialog that the person
// closes ends the command with status 0 and nothing written, so the editor keeps its
// document. The person plays from a second thread through an X connection of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/extension.h"
#include "lib/extensions/settings/params.h"
#include "lib/utils/system_exit.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace korvanell {
namespace {

constexpr const char* TITLE = "Embroidery Params";

constexpr const char* DESIGN = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:korvanell="http://korvanell.org/namespace" width="100mm" height="100mm" viewBox="0 0 100 100">
  <metadata>
    <korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>
    <korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>
    <korvanell:collapse_len_mm>3.0</korvanell:collapse_len_mm>
    <korvanell:min_satin_stroke_width_mm>0.3</korvanell:min_satin_stroke_width_mm>
  </metadata>
  <defs><symbol id="korvanell_trim"><path d="M 0 0 L 1 1"/></symbol></defs>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="shape" d="M 10 10 H 60 V 60 H 10 Z" style="fill:#3080e0;stroke:none"/>
    <path id="empty" d="" style="fill:#ff0000"/>
    <use id="trim" xlink:href="#korvanell_trim" x="5" y="5"/>
  </g>
</svg>
)";

// Finds top-level windows by title and closes them as a window manager would.
class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool connected() const { return display_ != nullptr; }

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

private:
    Display* display_;
};

class ParamsCommandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
        dir = fs::temp_directory_path() / ("korvanell_params_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        input = dir / "design.svg";
        std::ofstream(input) << DESIGN;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the command; the person closes the dialog when `close_it` and one appears.
    void run(const std::vector<std::string>& ids, bool close_it) {
        std::atomic<bool> finished{false};
        std::thread person_thread([&] {
            Person person;
            if (!person.connected()) return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!finished && std::chrono::steady_clock::now() < give_up) {
                if (Window window = person.find(TITLE)) {
                    seen = true;
                    if (close_it) person.close(window);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        std::vector<std::string> args;
        for (const std::string& id : ids) args.push_back("--id=" + id);
        args.push_back(input.string());

        std::ostringstream messages;
        std::ostream* previous_output = host::set_output_stream(&written);
        std::ostream* previous_errors = host::set_error_stream(&messages);
        try {
            Params command;
            command.run(args);
        } catch (const SystemExit& exit) {
            status = exit.status;
        }
        host::set_output_stream(previous_output);
        host::set_error_stream(previous_errors);
        errors = messages.str();
        finished = true;
        person_thread.join();
    }

    fs::path dir, input;
    std::ostringstream written;
    std::string errors;
    std::optional<int> status;
    std::atomic<bool> seen{false};
};

TEST_F(ParamsCommandWindow, NothingToEditOpensNoWindowAndHandsTheDocumentBack) {
    run({"empty", "trim"}, false);
    EXPECT_FALSE(seen);
    EXPECT_EQ(status, std::nullopt);
    EXPECT_NE(errors.find("Korvanell doesn't know how to work with any of the objects you've selected."),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects"), std::string::npos);
    EXPECT_NE(written.str().find("id=\"shape\""), std::string::npos) << "the document goes back";
}

TEST_F(ParamsCommandWindow, ClosingTheDialogEndsWithStatusZeroAndWritesNothing) {
    run({"shape"}, true);
    EXPECT_TRUE(seen) << "no window titled " << TITLE << " appeared";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(written.str(), "");
}

}  // namespace
}  // namespace korvanell
