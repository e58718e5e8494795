#pragma once

// Windows live in a module of their own, korvanell_gui.so beside the program, so that the
// commands that open none start without the window toolkit and the many libraries it pulls
// in. Code below the window layer asks for a window by name through open_window(); the
// module is loaded the first time a window is really shown and kept for the rest of the
// process.
//
// Adding a window: give it a request type here or in a header of the layer that opens it
// (the module must be able to include it), and one line in the table of lib/gui/module.cpp.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/exceptions.h"

namespace korvanell {

// What a window is given and what it answers. Each window has its own request type; the
// window refuses a request of any other type.
struct WindowRequest {
    virtual ~WindowRequest();
};

// The modal error message box with one OK button and an error icon.
inline constexpr std::string_view ERROR_BOX_WINDOW = "error_box";
struct ErrorBoxRequest : WindowRequest {
    std::string title;
    std::string message;
};

// The question asked before an unversioned document with embroidery settings is updated.
inline constexpr std::string_view UPDATE_QUESTION_WINDOW = "update_question";
struct UpdateQuestionRequest : WindowRequest {
    bool cancelled = false;  // the answer: the user declined the update
};

// The window module is missing, cannot be loaded, or has no window of that name. Its text
// tells the user what is wrong; it is no fault of the command.
class WindowModuleError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

// Opens window `name` with `request` and returns true once the window has been closed.
// Returns false when no window can be shown here (no display, or the display cannot be
// opened); without a display the module is not even loaded. Throws WindowModuleError as
// above. Main thread only, like every window.
bool open_window(std::string_view name, WindowRequest& request);

// Whether the environment names a display at all. Without one nothing is loaded.
bool display_available();

// The module's side of open_window. Program and module come from the same build, which the
// interface number checks.
class WindowModule {
public:
    virtual ~WindowModule() = default;
    // Throws WindowModuleError for an unknown name and std::invalid_argument for a request
    // of the wrong type; false when the window toolkit cannot start.
    virtual bool open(std::string_view name, WindowRequest& request) = 0;
};

inline constexpr int WINDOW_MODULE_INTERFACE = 1;

// The module's one exported function: its windows, or nullptr when the module was built
// for another interface number.
extern "C" {
using WindowModuleEntry = WindowModule* (*)(int interface_number);
}
inline constexpr const char* WINDOW_MODULE_ENTRY = "korvanell_window_module";
inline constexpr std::string_view WINDOW_MODULE_FILE = "korvanell_gui.so";

// The module file beside the running program (build tree and installed program alike).
std::filesystem::path window_module_path();

// Loads the module file and returns its windows; a module loaded once stays loaded. Throws
// WindowModuleError when the file is missing or cannot be loaded.
WindowModule& load_window_module(const std::filesystem::path& file);

// The windows the entry program hooks in at start-up without loading anything: the error
// box (false when it cannot be shown, for want of a display or of the module, so that the
// caller writes the message to standard error instead) and the update question (true when
// the user declined; false without a display, where nobody can decline).
bool error_box_window(const std::string& title, const std::string& message);
bool update_question_window();

}  // namespace korvanell
