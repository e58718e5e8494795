/*
 * Routes each request for a window through open_window, which tests for a display first and then
 * hands the request to the loaded module. Answers come back in the request object itself, which
 * the caller keeps on its stack until the window has closed.
 */
#include "lib/window_module.h"

#include "lib/utils/env.h"
#include "lib/utils/plugin_module.h"

namespace fs = std::filesystem;

namespace korvanell {

WindowRequest::~WindowRequest() = default;

bool display_available() {
    return get_env_nonempty("DISPLAY").has_value() || get_env_nonempty("WAYLAND_DISPLAY").has_value();
}

fs::path window_module_path() { return module_beside_program(WINDOW_MODULE_FILE); }

WindowModule& load_window_module(const fs::path& file) {
    // A loaded module stays loaded: its windows and the toolkit live until the process ends.
    return load_plugin_module<WindowModule, WindowModuleError>(file, WINDOW_MODULE_ENTRY, WINDOW_MODULE_INTERFACE,
                                                               "Korvanell cannot open windows: its window module");
}

bool open_window(std::string_view name, WindowRequest& request) {
    if (!display_available()) return false;
    // Initialised by the first call that gets this far; if loading throws, the static stays unset
    // and the next call tries again.
    static WindowModule& module = load_window_module(window_module_path());
    return module.open(name, request);
}

bool error_box_window(const std::string& title, const std::string& message) {
    ErrorBoxRequest box;
    box.title = title;
    box.message = message;
    try {
        return open_window(ERROR_BOX_WINDOW, box);
    } catch (const WindowModuleError&) {
        // The message itself still reaches the user, on standard error.
        return false;
    }
}

bool update_question_window() {
    UpdateQuestionRequest question;
    // The result can be ignored: when no window opens, `cancelled` keeps its default of false.
    // Unlike in the error box, a WindowModuleError passes on to the caller.
    open_window(UPDATE_QUESTION_WINDOW, question);
    return question.cancelled;
}

}  // namespace korvanell
