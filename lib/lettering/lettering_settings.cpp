#include "lib/lettering/lettering_settings.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "host/errors.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/utils/settings.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

using json = nlohmann::ordered_json;

// The object a stored text holds, or nullopt.
std::optional<json> parse_object(std::string_view text) {
    try {
        json value = host::json_loads(text);
        if (value.is_object()) return value;
    } catch (const host::ValueError&) {}
    return std::nullopt;
}

json laid_over(json defaults, const json& stored) {
    for (const auto& [key, value] : stored.items()) defaults[key] = value;
    return defaults;
}

json global_or(std::string_view key, json fallback) {
    try {
        return global_settings().get(key);
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

constexpr std::array<int8_t, 256> base64_table() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> BASE64 = base64_table();

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

json lettering_window_defaults() {
    json d = json::object();
    d["text"] = "";
    d["text_align"] = global_or("lettering_align_text", 0);
    d["back_and_forth"] = false;
    d["font"] = nullptr;
    d["scale"] = 100;
    d["trim_option"] = global_or("lettering_trim_option", 0);
    d["use_trim_symbols"] = global_or("lettering_use_command_symbols", false);
    d["color_sort"] = 0;
    d["letter_spacing"] = 0;
    d["word_spacing"] = 0;
    d["line_height"] = 0;
    return d;
}

json lettering_plain_defaults() {
    json d = json::object();
    d["text"] = "";
    d["back_and_forth"] = false;
    d["scale"] = 100;
    d["trim_option"] = 0;
    d["use_trim_symbols"] = false;
    d["color_sort"] = 0;
    d["text_align"] = 0;
    d["letter_spacing"] = 0;
    d["word_spacing"] = 0;
    d["line_height"] = 0;
    return d;
}

json read_lettering_settings(std::optional<std::string_view> stored) {
    json defaults = lettering_window_defaults();
    if (!stored) return defaults;
    std::optional<json> object = parse_object(*stored);
    if (!object) {
        if (std::optional<std::string> decoded = decode_base64(*stored)) object = parse_object(*decoded);
    }
    return object ? laid_over(std::move(defaults), *object) : defaults;
}

json read_lettering_settings(const host::Node& lettering_group) {
    const std::optional<std::string> stored = lettering_group.get(LETTERING_ATTRIBUTE);
    return read_lettering_settings(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

json read_plain_lettering_settings(std::optional<std::string_view> stored) {
    json defaults = lettering_plain_defaults();
    if (!stored) return defaults;
    std::optional<json> object = parse_object(*stored);
    return object ? laid_over(std::move(defaults), *object) : defaults;
}

json read_plain_lettering_settings(const host::Node& lettering_group) {
    const std::optional<std::string> stored = lettering_group.get(LETTERING_ATTRIBUTE);
    return read_plain_lettering_settings(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

std::string write_lettering_settings(const json& settings) {
    return host::json_dumps(settings, host::JsonDumpOptions{.indent = -1, .ensure_ascii = true});
}

void save_lettering_settings(host::Node lettering_group, const json& settings) {
    lettering_group.set(LETTERING_ATTRIBUTE, write_lettering_settings(settings));
}

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t quad[4];
    int count = 0;
    int padding = 0;
    bool ended = false;
    for (char c : text) {
        if (is_skipped(c)) continue;
        if (ended) return std::nullopt;  // nothing may follow the padded quad
        if (c == '=') {
            // Padding only in the last two places of a quad.
            if (count < 2) return std::nullopt;
            quad[count++] = 0;
            ++padding;
        } else {
            const int8_t v = BASE64[static_cast<unsigned char>(c)];
            if (v < 0 || padding > 0) return std::nullopt;
            quad[count++] = static_cast<uint32_t>(v);
        }
        if (count < 4) continue;
        const uint32_t bits = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
        out.push_back(static_cast<char>(bits >> 16 & 0xff));
        if (padding < 2) out.push_back(static_cast<char>(bits >> 8 & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xff));
        if (padding > 0) ended = true;
        count = 0;
    }
    if (count != 0) return std::nullopt;
    return out;
}

std::string destination_group_label(std::string_view font_name, double scale) {
    const std::string percent = std::isfinite(scale) && scale == std::trunc(scale) && std::fabs(scale) < 1e15
                                    ? std::to_string(static_cast<long long>(scale))
                                    : toolkit::shortest_text(scale);
    return std::string(font_name) + " " + _("scale") + " " + percent + "%";
}

std::string destination_group_transform(double scale) { return "scale(" + toolkit::shortest_text(scale / 100) + ")"; }

}  // namespace korvanell
