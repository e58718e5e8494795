/*
 * Reads the simulator's settings with a check of their JSON type and stores its speed. The typed
 * readers share one fallback to the defaults, and the view switches look their setting up again on
 * each call, so a changed setting counts from the next query.
 */
#include "lib/gui/simulator/simulator_settings.h"

#include <cmath>
#include <limits>

#include "lib/gui/simulator/simulator_parts.h"
#include "lib/utils/settings.h"

namespace korvanell::gui {

using json = nlohmann::ordered_json;

namespace {

// number_float stands for any number here: a stored 64 or 64.5 passes, while "64" or true gives
// the default. Other types must match exactly.
json stored_or_default(std::string_view key, json::value_t wanted) {
    const json value = global_settings().get(key);
    const bool fits = wanted == json::value_t::number_float ? value.is_number() : value.type() == wanted;
    return fits ? value : default_settings().at(std::string(key));
}

}  // namespace

double simulator_number_setting(std::string_view key) {
    const double value = stored_or_default(key, json::value_t::number_float).get<double>();
    return std::isfinite(value) ? value : default_settings().at(std::string(key)).get<double>();
}

bool simulator_flag_setting(std::string_view key) { return stored_or_default(key, json::value_t::boolean).get<bool>(); }

std::string simulator_text_setting(std::string_view key) {
    return stored_or_default(key, json::value_t::string).get<std::string>();
}

void store_simulator_speed(double speed) {
    // The bound keeps the cast within long long. 64.0 is stored as 64 and 0.5 stays a double;
    // infinity fails the bound and NaN the equality, so neither is cast.
    constexpr double largest_int = static_cast<double>(std::numeric_limits<long long>::max() / 2);
    if (speed == std::floor(speed) && std::fabs(speed) < largest_int) {
        global_settings().set("simulator_speed", static_cast<long long>(speed));
    } else {
        global_settings().set("simulator_speed", speed);
    }
}

bool StoredViewToggles::crosshair_shown() const { return simulator_flag_setting("display_crosshair"); }
bool StoredViewToggles::jumps_shown() const { return simulator_flag_setting("jump_button_status"); }
bool StoredViewToggles::needle_points_shown() const { return simulator_flag_setting("npp_button_status"); }

}  // namespace korvanell::gui
