/*
 * Typed reads of the shared settings record: a key that is absent or holds another JSON type gives
 * the caller's fallback, so controls can be filled without checking the record first.
 */
#include "lib/gui/tartan/design.h"

#include <cmath>
#include <utility>

namespace korvanell::gui {

TartanDesign::TartanDesign(std::vector<host::Node> nodes) : nodes(std::move(nodes)) {}

double TartanDesign::setting_number(const char* key, double fallback) const {
    const auto found = settings.find(key);
    if (found == settings.end() || !found->is_number()) return fallback;
    const double value = found->get<double>();
    // An infinite or NaN number counts as missing, so no caller has to deal with one.
    return std::isfinite(value) ? value : fallback;
}

bool TartanDesign::setting_bool(const char* key, bool fallback) const {
    const auto found = settings.find(key);
    return found != settings.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string TartanDesign::setting_text(const char* key, const std::string& fallback) const {
    const auto found = settings.find(key);
    return found != settings.end() && found->is_string() ? found->get<std::string>() : fallback;
}

}  // namespace korvanell::gui
