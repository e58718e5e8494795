#pragma once

// Reading and changing the process environment under one lock, so that a thread that sets
// a variable (the Inkscape runner sets SELF_CALL) never races a thread that reads one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> get_env(std::string_view name);

// The value when the variable is set and not empty.
std::optional<std::string> get_env_nonempty(std::string_view name);

void set_env(std::string_view name, std::string_view value);

// A copy of the whole environment as "NAME=value" entries, in the environment's order.
std::vector<std::string> environment_copy();

// "true", "1", "yes" or "y" in any letter case.
bool is_truthy(std::string_view value);

// The variable is set to a truthy value.
bool env_flag(std::string_view name);

}  // namespace korvanell
