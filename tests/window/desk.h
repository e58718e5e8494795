#pragma once

// What the small-window tests share: a person at the (virtual) display who finds a window by
// its title, takes screenshots and uses the close box through an X connection of their own,
// and a hand on the window toolkit that works the controls on the toolkit's own thread while
// the command under test waits in its event loop.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/window.h>

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvanell::test {

namespace fs = std::filesystem;

struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Pixels within `tolerance` (sum of channel differences) of the colour.
    long count_near(unsigned char r, unsigned char g, unsigned char b, int tolerance = 30) const {
        long n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            if (std::abs(rgb[i] - r) + std::abs(rgb[i + 1] - g) + std::abs(rgb[i + 2] - b) <= tolerance) ++n;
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
        for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * width * 3]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(out) == 0;
    }
};

// Where screenshots go: $KORVANELL_SCREENSHOTS, else the temporary folder.
inline fs::path screenshot_folder() {
    if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
        fs::create_directories(dir);
        return dir;
    }
    return fs::temp_directory_path();
}

class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Waits up to a minute for a shown top-level window with the title; 0 when none came.
    Window wait_for(const std::string& title) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            if (Window w = find(title)) {
                // Give the toolkit time to draw.
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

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

    Shot screenshot() {
        Shot shot;
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.rgb.reserve(static_cast<std::size_t>(shot.width) * shot.height * 3);
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                shot.rgb.push_back(channel(p, image->red_mask));
                shot.rgb.push_back(channel(p, image->green_mask));
                shot.rgb.push_back(channel(p, image->blue_mask));
            }
        }
        XDestroyImage(image);
        return shot;
    }

    // The close box: the message a window manager sends.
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
        return name;
    }

    Display* display_;
};

// Runs `work` on the toolkit's thread (the command's, waiting in its event loop) and waits
// for it to finish.
inline void on_toolkit_thread(std::function<void()> work) {
    std::promise<void> done;
    auto finished = done.get_future();
    wxTheApp->CallAfter([&] {
        work();
        done.set_value();
    });
    finished.wait();
}

// The shown top-level window with that title.
inline wxTopLevelWindow* top_window(const wxString& title) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        if (top && top->IsShown() && top->GetTitle() == title) return top;
    }
    return nullptr;
}

// Every descendant of `window` of type T, in the order the window built them.
template <class T>
void collect(wxWindow* window, std::vector<T*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
        collect(child, out);
    }
}
template <class T>
std::vector<T*> all_of(wxWindow* window) {
    std::vector<T*> out;
    if (window) collect(window, out);
    return out;
}

// The button with the id or, for id wxID_ANY, the label.
inline wxButton* button(wxWindow* window, const wxString& label, int id = wxID_ANY) {
    for (wxButton* b : all_of<wxButton>(window)) {
        if (id != wxID_ANY ? b->GetId() == id : b->GetLabel() == label) return b;
    }
    return nullptr;
}

// A click as the button reports it.
inline void click(wxButton* b) {
    ASSERT_NE(b, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, b->GetId());
    event.SetEventObject(b);
    b->HandleWindowEvent(event);
}

}  // namespace korvanell::test
