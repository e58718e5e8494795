#pragma once

// The simulator's stored choices, read so that a value the user broke by hand in
// settings.json falls back to its default instead of failing the window.

#include <string>
#include <string_view>

namespace korvanell::gui {

// The number stored under `key`; its built-in default when the stored value is no number.
double simulator_number_setting(std::string_view key);
// The switch stored under `key`; its built-in default when the stored value is no boolean.
bool simulator_flag_setting(std::string_view key);
// The text stored under `key`; its built-in default when the stored value is no text.
std::string simulator_text_setting(std::string_view key);

// Stores a speed as a whole number when it is one, so that settings.json reads "64", not "64.0".
void store_simulator_speed(double speed);

}  // namespace korvanell::gui
