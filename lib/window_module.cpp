#include "lib/window_module.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "lib/utils/env.h"

namespace fs = std::filesystem;

namespace korvanell {

WindowRequest::~WindowRequest() = default;

bool display_available() {
    return get_env_nonempty("DISPLAY").has_value() || get_env_nonempty("WAYLAND_DISPLAY").has_value();
}

fs::path window_module_path() {
    // The executable's own folder, not the search path of the dynamic loader: the module
    // belongs to this program, wherever it was installed.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / WINDOW_MODULE_FILE;
}

WindowModule& load_window_module(const fs::path& file) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string missing_message = "Korvanell cannot open windows: its window module " + file.string();
    // Every symbol is bound now, so that an incomplete module fails here with the loader's
    // reason instead of in the middle of a window. The module keeps its symbols to itself.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::error_code ec;
        if (!fs::exists(file, ec))
            throw WindowModuleError(missing_message + " is missing. Please reinstall Korvanell.");
        const char* reason = ::dlerror();
        throw WindowModuleError(missing_message + " cannot be loaded: " + (reason ? reason : "unknown reason"));
    }
    // A loaded module stays loaded: its windows and the toolkit live until the process ends.
    auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, WINDOW_MODULE_ENTRY));
    WindowModule* module = entry ? entry(WINDOW_MODULE_INTERFACE) : nullptr;
    if (!module) {
        throw WindowModuleError(missing_message +
                                " belongs to another version of Korvanell. Please reinstall Korvanell.");
    }
    return *module;
}

bool open_window(std::string_view name, WindowRequest& request) {
    if (!display_available()) return false;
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
    open_window(UPDATE_QUESTION_WINDOW, question);
    return question.cancelled;
}

}  // namespace korvanell
