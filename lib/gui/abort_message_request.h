#pragma once

// The window that tells the user why a command cannot go on, as commands open it through the
// window module. No window toolkit here: commands include this and stay headless.

#include <optional>
#include <string>
#include <string_view>

#include "host/extension.h"
#include "lib/i18n.h"
#include "lib/window_module.h"

namespace korvanell {

inline constexpr std::string_view ABORT_MESSAGE_WINDOW = "abort_message";

struct AbortMessageRequest : WindowRequest {
    std::string message;
    std::optional<std::string> url;  // a page of the documentation, shown as a link
};

// Shows the message (and link) and returns once the user has closed the window. Without a
// display, or without the window module, the same text goes to standard error.
inline void show_abort_message(const std::string& message, const std::optional<std::string>& url = std::nullopt) {
    AbortMessageRequest request;
    request.message = message;
    request.url = url;
    bool shown = false;
    try {
        shown = open_window(ABORT_MESSAGE_WINDOW, request);
    } catch (const WindowModuleError&) {}
    if (!shown) {
        host::errormsg(message);
        if (url) host::errormsg(_("More information on our website:") + " " + *url);
    }
}

}  // namespace korvanell
