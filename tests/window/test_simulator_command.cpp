// The `simulator` command in-process, the way the editor runs it, on a real (virtual) display:
// the window opens from the window module, a person closes it, and the document comes back as
// it went in. The test plays the person from a second thread through its own X connection, so
// it touches nothing of the toolkit the module runs.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "host/extension.h"
#include "lib/extensions/inspect/simulator.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace korvanell {
namespace {

constexpr const char* TITLE = "Embroidery Simulation";

// Three shapes in three colours, with the version and the three lengths in the metadata, so
// that reading the metadata has nothing to fill in and the document must come back unchanged.
constexpr const char* THREE_COLOURS = R"(<?xml version="1.0" encoding="UTF-8"?>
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
    <path id="red" d="M 10 10 H 40 V 40 H 10 Z" style="fill:#ff0000;stroke:none"/>
    <path id="green" d="M 45 10 H 75 V 40 H 45 Z" style="fill:#00ff00;stroke:none"/>
    <path id="blue" d="M 80 10 H 110 V 40 H 80 Z" style="fill:#0000ff;stroke:none"/>
  </g>
</svg>
)";

struct Rgb {
    unsigned char r, g, b;
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    // Pixels close to `want`: the simulator shades its stitches, so allow some distance.
    long count_near(Rgb want, int tolerance = 60) const {
        long n = 0;
        for (const Rgb& p : pixels) {
            if (std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) <= tolerance) ++n;
        }
        return n;
    }

    bool save_png(const fs::path& file) const {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(out);
            return false;
        }
        png_init_io(png, out);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[static_cast<size_t>(y) * width]));
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(out) == 0;
    }
};

// What a person at the display does: waits for the window, looks at it, closes it.
class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The first shown top-level window with `title`, or 0.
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

    Screenshot screenshot() {
        Screenshot shot;
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.pixels.reserve(static_cast<size_t>(shot.width) * shot.height);
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                shot.pixels.push_back(
                    {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
            }
        }
        XDestroyImage(image);
        return shot;
    }

    // The close box: the message a window manager sends, which the toolkit turns into a close
    // request of the frame.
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
    static unsigned char channel(unsigned long pixel, unsigned long mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
        return static_cast<unsigned char>(value * 255 / top);
    }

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

std::string c14n(const fs::path& file) {
    const std::string command = "xmllint --c14n '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    if (!pipe) return text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) text.append(buffer.data(), n);
    return text;
}

fs::path picture_folder() {
    if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
        fs::create_directories(dir);
        return dir;
    }
    return fs::temp_directory_path();
}

TEST(SimulatorCommandWindow, ShowsTheDesignAndHandsTheDocumentBackUnchanged) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test runs on a virtual display";
    const fs::path dir = fs::temp_directory_path() / ("korvanell_simulator_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The window's settings go to a home of the test's own.
    ::setenv("HOME", dir.c_str(), 1);
    const fs::path input = dir / "three_colours.svg";
    std::ofstream(input) << THREE_COLOURS;

    std::atomic<bool> seen{false}, finished{false};
    Screenshot shot;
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
        // Long enough for the animation to draw the three blocks and the status bar to fill.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        shot = person.screenshot();
        while (!finished && std::chrono::steady_clock::now() < give_up) {
            person.close(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    std::ostringstream written;
    std::ostream* previous = host::set_output_stream(&written);
    Simulator command;
    command.run({input.string()});
    host::set_output_stream(previous);
    finished = true;
    person_thread.join();

    EXPECT_TRUE(seen) << "no window titled " << TITLE << " appeared";
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(shot.save_png(picture_folder() / "korvanell-simulator-command.png"));
    // The design is drawn in its three thread colours, and the page in its own.
    for (const Rgb colour : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}}) {
        EXPECT_GT(shot.count_near(colour), 500) << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
    }
    EXPECT_GT(shot.count_near({0xd1, 0xd1, 0xd1}, 6), 1000) << "the desk colour around the page";

    const fs::path output = dir / "written.svg";
    std::ofstream(output) << written.str();
    const std::string before = c14n(input), after = c14n(output);
    ASSERT_FALSE(before.empty()) << "xmllint is missing";
    EXPECT_EQ(after, before);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvanell
