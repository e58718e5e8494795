#pragma once

// Stroke style readings that the geometry code needs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/geometry/geos.h"

namespace korvanell {

// Offset arguments for a stroke's line join: the join style and, for a mitre join that
// the stroke asks for, its mitre limit. Without a limit the geometry library's default
// (5.0) applies.
struct JoinStyleArgs {
    geos::JoinStyle join_style = geos::JoinStyle::Mitre;
    std::optional<double> mitre_limit;

    double mitre_limit_or_default() const { return mitre_limit.value_or(5.0); }
    bool operator==(const JoinStyleArgs&) const = default;
};

// `get_style` answers a style property as set on the element itself (absent when
// not set). stroke-linejoin "miter" gives a mitre join limited by stroke-miterlimit (4
// when absent), "bevel" and "round" their joins, anything else the defaults.
JoinStyleArgs get_join_style_args(const std::function<std::optional<std::string>(std::string_view)>& get_style);

// For any element that answers get_style(name).
template <class Element>
requires requires(const Element& e) { e.get_style(std::string_view{}); }
JoinStyleArgs get_join_style_args(const Element& element) {
    return get_join_style_args([&](std::string_view name) -> std::optional<std::string> {
        auto value = element.get_style(name);
        if (!value) return std::nullopt;
        return std::string(*value);
    });
}

}  // namespace korvanell
