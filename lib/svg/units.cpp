#include "lib/svg/units.h"

#include <charconv>
#include <cmath>

#include "host/errors.h"

namespace korvanell {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

[[noreturn]] void unknown_unit(std::string_view text) {
    std::string message = "parseLengthWithUnits: unknown unit %s";
    message.replace(message.find("%s"), 2, text);
    throw host::ValueError(message);
}

struct Unit {
    std::string_view name;
    double px;
};

constexpr Unit UNITS[] = {
    {"px", 1.0}, {"in", 96.0}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4}, {"pt", 96.0 / 72.0}, {"pc", 16.0},
};

}  // namespace

std::pair<double, std::string> parse_length_with_units(std::string_view text) {
    std::string_view s = strip(text);
    std::string unit = "px";
    if (s.ends_with("%")) {
        unit = "%";
        s.remove_suffix(1);
    } else {
        for (const Unit& u : UNITS) {
            if (s.ends_with(u.name)) {
                unit = u.name;
                s.remove_suffix(u.name.size());
                break;
            }
        }
    }
    s = strip(s);
    // One sign in front is allowed; from_chars takes only '-'.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) unknown_unit(text);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // A length must be a finite number: "inf" or "nan" would poison every geometry.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        unknown_unit(text);
    return {negative ? -value : value, unit};
}

double convert_length(std::string_view text) {
    auto [value, unit] = parse_length_with_units(text);
    for (const Unit& u : UNITS)
        if (u.name == unit) return value * u.px;
    unknown_unit(text);
}

}  // namespace korvanell
