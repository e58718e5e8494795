#pragma once

// The tartan designer's window, as the window module's table opens it (the designer's package
// sits above the module's own layer, so the table reaches it through this).

#include <string_view>

namespace korvanell {
struct WindowRequest;
inline constexpr std::string_view TARTAN_WINDOW = "tartan";
}  // namespace korvanell

namespace korvanell::gui {

// Shows the designer for a TartanRequest until it is applied or cancelled; false when the
// toolkit cannot start here. Throws std::invalid_argument for a request of another type.
bool open_tartan_window(WindowRequest& request);

}  // namespace korvanell::gui
