// The entry of the window module korvanell_gui.so: the table of the windows that code below
// the window layer opens by name through open_window() (lib/window_module.h). It is built
// into the module only; its one exported function is all the program sees of it.

#include <array>
#include <stdexcept>
#include <string>

#include "lib/gui/abort_message.h"
#include "lib/gui/abort_message_request.h"
#include "lib/gui/about.h"
#include "lib/gui/app.h"
#include "lib/gui/apply_palette.h"
#include "lib/gui/cross_stitch_assistant/cross_stitch_assistant_request.h"
#include "lib/gui/edit_json/edit_json_entry.h"
#include "lib/gui/element_info.h"
#include "lib/gui/generate_swatches.h"
#include "lib/gui/lettering/lettering_request.h"
#include "lib/gui/params/params_request.h"
#include "lib/gui/preferences.h"
#include "lib/gui/print_info.h"
#include "lib/gui/request_update.h"
#include "lib/gui/satin_multicolor/satin_multicolor_request.h"
#include "lib/gui/selection_to_pattern.h"
#include "lib/gui/sew_stack/sew_stack_request.h"
#include "lib/gui/simulator/simulator_entry.h"
#include "lib/gui/tartan/tartan_entry.h"
#include "lib/window_module.h"

namespace korvanell::gui {

namespace {

// The cast on a pointer gives null for a request of another type, which becomes an exception
// naming the window. The result refers to the caller's own object, so answers written to it reach
// the caller.
template <class Request>
Request& request_of(std::string_view window, WindowRequest& request) {
    auto* typed = dynamic_cast<Request*>(&request);
    if (!typed)
        throw std::invalid_argument("the window " + std::string(window) + " was given a request of another window");
    return *typed;
}

bool open_error_box(WindowRequest& request) {
    const auto& box = request_of<ErrorBoxRequest>(ERROR_BOX_WINDOW, request);
    return show_error_box(box.title, box.message);
}

// The request is checked before the toolkit starts, so a wrong type throws even where no window
// can open. When the toolkit fails to start, `cancelled` is left as it was. The answer is read
// from a temporary, so it must be settled once the constructor returns.
bool open_update_question(WindowRequest& request) {
    auto& question = request_of<UpdateQuestionRequest>(UPDATE_QUESTION_WINDOW, request);
    if (!start_window_toolkit()) return false;
    question.cancelled = RequestUpdate().cancelled;
    return true;
}

// `name` is only a view, so it must point at text that lives as long as the module, such as the
// window name constants.
struct Window {
    std::string_view name;
    bool (*open)(WindowRequest&);
};

// A new window needs one row here. Names must be unique, since the search stops at the first
// match.
constexpr std::array WINDOWS = {
    Window{ERROR_BOX_WINDOW, open_error_box},
    Window{UPDATE_QUESTION_WINDOW, open_update_question},
    Window{SIMULATOR_WINDOW, open_simulator_window},
    Window{ABORT_MESSAGE_WINDOW, open_abort_message_window},
    Window{PARAMS_WINDOW, open_params_window},
    Window{PREFERENCES_WINDOW, open_preferences_window},
    Window{ABOUT_WINDOW, open_about_window},
    Window{APPLY_PALETTE_WINDOW, open_apply_palette_window},
    Window{ELEMENT_INFO_WINDOW, open_element_info_window},
    Window{SELECTION_TO_PATTERN_WINDOW, open_selection_to_pattern_window},
    Window{GENERATE_SWATCHES_WINDOW, open_generate_swatches_window},
    Window{PRINT_INFO_WINDOW, open_print_info_window},
    Window{TARTAN_WINDOW, open_tartan_window},
    Window{SATIN_MULTICOLOR_WINDOW, open_satin_multicolor_window},
    Window{SEW_STACK_EDITOR_WINDOW, open_sew_stack_editor_window},
    Window{LETTERING_WINDOW, open_lettering_window},
    Window{LETTERING_FONT_SAMPLE_WINDOW, open_lettering_font_sample_window},
    Window{EDIT_JSON_WINDOW, open_edit_json_window},
    Window{CROSS_STITCH_ASSISTANT_WINDOW, open_cross_stitch_assistant_window},
};

class Windows final : public WindowModule {
public:
    // Whole names are compared, so "lettering" does not match "lettering_font_sample". An unknown
    // name throws, which keeps it apart from a false returned by the window's own function.
    bool open(std::string_view name, WindowRequest& request) override {
        for (const Window& window : WINDOWS) {
            if (window.name == name) return window.open(request);
        }
        throw WindowModuleError("Korvanell's window module has no window named " + std::string(name) +
                                ". Please reinstall Korvanell.");
    }
};

}  // namespace

}  // namespace korvanell::gui

// C linkage keeps the symbol name unmangled, so it can be looked up by name; default visibility
// exports it even when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) korvanell::WindowModule* korvanell_window_module(
    int interface_number) {
    // Created on the first call and owned by the module, so the caller must not delete it. Another
    // interface number gets null, so no call is made through a class layout that may differ.
    static korvanell::gui::Windows windows;
    return interface_number == korvanell::WINDOW_MODULE_INTERFACE ? &windows : nullptr;
}
