#include "lib/svg/styles.h"

#include <charconv>
#include <cmath>

namespace korvanell {

namespace {

std::optional<double> read_number(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

JoinStyleArgs get_join_style_args(const std::function<std::optional<std::string>(std::string_view)>& get_style) {
    JoinStyleArgs args;
    std::optional<std::string> join = get_style("stroke-linejoin");
    if (join == "none") join.reset();
    if (join == "miter") {
        args.join_style = geos::JoinStyle::Mitre;
        args.mitre_limit = 4.0;
        // An unreadable limit is treated like a missing one rather than failing the stroke.
        if (std::optional<std::string> limit = get_style("stroke-miterlimit"))
            if (std::optional<double> v = read_number(*limit)) args.mitre_limit = *v;
    } else if (join == "bevel") {
        args.join_style = geos::JoinStyle::Bevel;
    } else if (join == "round") {
        args.join_style = geos::JoinStyle::Round;
    }
    return args;
}

}  // namespace korvanell
