// The `satin_multicolor` command in-process, the way the editor runs it, on a real (virtual)
// display: the designer opens from the window module, a person looks at it and closes it by
// its close box, and the command ends as cancelled, writing nothing. The person acts from a
// second thread through an X connection of its own.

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
#include "lib/extensions/satin/satin_multicolor.h"
#include "lib/utils/system_exit.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace korvanell {
namespace {

constexpr const char* TITLE = "Korvanell Multicolor Satin";

constexpr const char* ONE_SATIN = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     xmlns:korvanell="http://korvanell.org/namespace" width="120mm" height="80mm" viewBox="0 0 120 80">
  <metadata>
    <korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>
    <korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>
    <korvanell:collapse_len_mm>3.0</korvanell:collapse_len_mm>
    <korvanell:min_satin_stroke_width_mm>0.3</korvanell:min_satin_stroke_width_mm>
  </metadata>
  <sodipodi:namedview id="view" pagecolor="#ffffff" inkscape:deskcolor="#d1d1d1" bordercolor="#666666"/>
  <g id="layer" inkscape:groupmode="layer" inkscape:label="Layer 1">
    <path id="satin" d="M 10,20 L 110,20 M 10,50 L 110,50 M 30,15 L 30,55 M 60,15 L 60,55 M 90,15 L 90,55"
          style="fill:none;stroke:#0000ff;stroke-width:0.5" korvanell:satin_column="True"/>
  </g>
</svg>
)";

// Top-level windows by title, and their close box, seen from a connection of the test's own.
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
            if (name_of(children[i]) == title) found = children[i];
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

    // Saves the screen as a PPM picture for a person to look at.
    bool save_screen(const fs::path& file) {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image) return false;
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << attributes.width << " " << attributes.height << "\n255\n";
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const char rgb[3] = {static_cast<char>((p >> 16) & 0xff), static_cast<char>((p >> 8) & 0xff),
                                     static_cast<char>(p & 0xff)};
                out.write(rgb, 3);
            }
        }
        XDestroyImage(image);
        return static_cast<bool>(out);
    }

private:
    // The toolkit's UTF-8 title, else the plain one.
    std::string name_of(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, rest = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &rest,
                               &data) == Success &&
            data) {
            name.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        if (name.empty()) {
            char* plain = nullptr;
            if (XFetchName(display_, window, &plain) && plain) {
                name = plain;
                XFree(plain);
            }
        }
        return name;
    }

    Display* display_;
};

TEST(SatinMulticolorCommandWindow, ClosingTheDesignerEndsTheCommandWithoutOutput) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const fs::path dir = fs::temp_directory_path() / ("korvanell_satin_multicolor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);
    const fs::path input = dir / "one_satin.svg";
    std::ofstream(input) << ONE_SATIN;

    std::atomic<bool> seen{false}, finished{false};
    std::thread person_thread([&] {
        Person person;
        if (!person.connected()) return;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Window window = 0;
        while (!finished && !(window = person.find(TITLE)) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!window) return;
        seen = true;
        // Long enough for the first preview to be drawn.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        if (const char* folder = std::getenv("KORVANELL_SCREENSHOTS"); folder && *folder) {
            fs::create_directories(folder);
            person.save_screen(fs::path(folder) / "korvanell-satin-multicolor-command.ppm");
        }
        while (!finished && std::chrono::steady_clock::now() < give_up) {
            person.close(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    std::ostringstream written;
    std::ostream* previous = host::set_output_stream(&written);
    int status = -1;
    SatinMulticolor command;
    try {
        command.run({input.string()});
    } catch (const SystemExit& exit) {
        status = exit.status;
    }
    host::set_output_stream(previous);
    finished = true;
    person_thread.join();

    EXPECT_TRUE(seen) << "no window titled " << TITLE << " appeared";
    EXPECT_EQ(status, 0) << "a cancelled designer ends the run with status 0";
    EXPECT_TRUE(command.cancelled);
    EXPECT_EQ(written.str(), "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvanell
