#pragma once
// The virtual screen the editor runs on, seen through an X connection of the test's own: the
// editor's windows found by title or kind, their close boxes, and keys typed the way a person
// types them (through the server's test extension, so that the toolkit takes them as real).

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines short macros (None, Bool, Status) that would break headers included after it.
#include "../x11_windows.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace korvanell_editor {

class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) {
        // A window may go between finding it and asking about it; the default handler would end
        // the test for that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The shown top-level windows.
    std::vector<Window> shown() {
        std::vector<Window> out;
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
                out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }

    // The shown window with that title, or 0.
    Window titled(const std::string& title) { return korvanell::test::shown_window(display_, title); }

    // The editor's message boxes: a box the editor shows for what a command wrote on standard
    // error stands over the box that says the command is working, so it is a dialog for a dialog.
    std::vector<Window> message_boxes() {
        std::vector<Window> out;
        for (Window w : shown()) {
            const Window owner = transient_for(w);
            if (owner && transient_for(owner)) out.push_back(w);
        }
        return out;
    }

    // The close box: the message a window manager sends.
    void close(Window window) { korvanell::test::send_close(display_, window); }

    // Types a key with the modifiers held, into `window`: the screen has no window manager, so
    // the keyboard goes where the pointer is and the window gets the focus itself.
    void type(Window window, KeySym key, std::initializer_list<KeySym> modifiers = {}) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) return;
        XWarpPointer(display_, 0, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, 0);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, 0);
        for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *m), False, 0);
        XSync(display_, False);
    }

    // Asks `found` every tenth of a second until it gives a window or `until` (the end of what
    // is waited on) turns true; 0 then.
    Window wait_for(const std::function<Window()>& found, const std::function<bool()>& until) {
        while (!until()) {
            if (Window w = found()) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

private:
    Window transient_for(Window w) {
        Window owner = 0;
        return XGetTransientForHint(display_, w, &owner) ? owner : 0;
    }

    Display* display_;
};

}  // namespace korvanell_editor
