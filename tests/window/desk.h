#pragma once

// What the window tests share: a person at the (virtual) display who finds a window by its
// title, takes screenshots and uses the close box through an X connection of their own, a
// command run in-process while that person acts from a second thread, and a hand on the
// window toolkit that works the controls on the toolkit's own thread while the command under
// test waits in its event loop.

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "host/document.h"
#include "host/extension.h"
#include "lib/utils/system_exit.h"
#include "tests/lib/support.h"

// Last: Xlib defines short macros (None, Bool, Status) that would break the headers above.
#include "tests/x11_windows.h"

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

// The document as the program writes it, for comparing documents whatever their layout.
inline std::string canonical(const std::string& svg) { return host::Document::parse(svg)->root().to_string(); }

// Where screenshots go: $KORVANELL_SCREENSHOTS, else the temporary folder.
inline fs::path screenshot_folder() {
    if (const char* dir = std::getenv("KORVANELL_SCREENSHOTS"); dir && *dir) {
        fs::create_directories(dir);
        return dir;
    }
    return fs::temp_directory_path();
}

// The start of a design as the editor saves it, up to its <svg> tag: a page of `width` x `height`
// mm with one user unit a millimetre. `namespaces` declares prefixes beyond svg, inkscape and
// korvanell, a line each.
inline std::string design_head(int width, int height, const std::string& namespaces = "") {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
)" + namespaces +
           R"(     xmlns:korvanell="http://korvanell.org/namespace" width=")" + w + R"(mm" height=")" + h +
           R"(mm" viewBox="0 0 )" + w + " " + h + "\">\n";
}

// A design with `design_head`, whose metadata holds the version and the three lengths, so that
// reading it has nothing to fill in, and then `content`.
inline std::string saved_design(int width, int height, const std::string& content, const std::string& namespaces = "") {
    return design_head(width, height, namespaces) + saved_metadata() + content + "</svg>\n";
}

// Namespace lines for `design_head`.
inline constexpr const char* XLINK_NAMESPACE = "     xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n";
inline constexpr const char* SODIPODI_NAMESPACE =
    "     xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\"\n";

// A folder of the test's own, korvanell_`name`_<pid>, created. It becomes the home folder unless
// an earlier test chose one: the process keeps the settings of the first home folder it saw.
inline fs::path first_home_folder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("korvanell_" + name + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (!std::getenv("KORVANELL_TEST_HOME_SET")) {
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("KORVANELL_TEST_HOME_SET", "1", 1);
    }
    return dir;
}

// A folder of the test's own that becomes the home folder, so that the windows keep their
// settings there; removed afterwards.
class HomeFolder {
public:
    explicit HomeFolder(const std::string& name)
        : path_(fs::temp_directory_path() / ("korvanell_" + name + "_" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~HomeFolder() { fs::remove_all(path_); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    // Writes `text` to the file `name` in the folder; its path.
    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path file = path_ / name;
        std::ofstream(file) << text;
        return file;
    }

private:
    fs::path path_;
};

class Person {
public:
    // `command_ended`, when given, turns true once the command under test has ended: the person
    // then stops waiting for its windows.
    explicit Person(const std::atomic<bool>* command_ended = nullptr)
        : display_(XOpenDisplay(nullptr)), command_ended_(command_ended) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Waits up to a minute for a shown top-level window with the title; 0 when none came
    // before the command ended.
    Window wait_for(const std::string& title) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!command_ended() && std::chrono::steady_clock::now() < give_up) {
            if (Window w = find(title)) {
                // Give the toolkit time to draw.
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    Window find(const std::string& title) { return shown_window(display_, title); }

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
                shot.rgb.push_back(pixel_channel(p, image->red_mask));
                shot.rgb.push_back(pixel_channel(p, image->green_mask));
                shot.rgb.push_back(pixel_channel(p, image->blue_mask));
            }
        }
        XDestroyImage(image);
        return shot;
    }

    // Where `window` lies on the screen, and the screen itself (at 0, 0).
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Placement placement(Window window) {
        Placement placed;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) return placed;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &placed.x, &placed.y, &child);
        placed.width = attributes.width;
        placed.height = attributes.height;
        return placed;
    }
    Placement screen() { return placement(DefaultRootWindow(display_)); }

    // The close box: the message a window manager sends.
    void close(Window window) { send_close(display_, window); }

    // The close box again every half second until the command ends, for a minute at most: a
    // request that comes before the toolkit is ready for it is lost.
    void close_until_ended(Window window) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!command_ended() && std::chrono::steady_clock::now() < give_up) {
            close(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }

private:
    bool command_ended() const { return command_ended_ && *command_ended_; }

    Display* display_;
    const std::atomic<bool>* command_ended_;
};

// What a command run in-process left behind: the status of the end it asked for (-1 when it
// returned), what it wrote to standard output and the messages it wrote.
struct Ran {
    int status = -1;
    std::string written;
    std::string messages;
};

// Runs `command` with `args` on this thread, the toolkit's, while `person_acts` plays the
// person at the display from a second thread; the person learns when the command has ended.
template <class Command>
Ran run_with_person(Command& command, const std::vector<std::string>& args,
                    const std::function<void(Person&)>& person_acts) {
    Ran ran;
    std::ostringstream written, messages;
    std::atomic<bool> ended{false};
    std::thread person_thread([&] {
        Person person(&ended);
        if (person.connected()) person_acts(person);
    });
    {
        // However the command ends, the streams come back and the person stops waiting.
        struct Ending {
            std::atomic<bool>& ended;
            std::thread& person_thread;
            std::ostream* previous_output;
            std::ostream* previous_errors;
            ~Ending() {
                host::set_output_stream(previous_output);
                host::set_error_stream(previous_errors);
                ended = true;
                person_thread.join();
            }
        } ending{ended, person_thread, host::set_output_stream(&written), host::set_error_stream(&messages)};
        try {
            command.run(args);
        } catch (const SystemExit& exit) {
            ran.status = exit.status;
        }
    }
    ran.written = written.str();
    ran.messages = messages.str();
    return ran;
}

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
