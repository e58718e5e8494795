/*
 * Reads and writes the settings that a lettering group stores as JSON in one attribute, and builds
 * the label and transform of its destination group. Both readers start from a full set of defaults
 * and overwrite it with the stored keys, so callers get every default key even when the attribute
 * is missing or unreadable. They differ in the defaults used and in whether base64 is accepted.
 */
#include "lib/lettering/lettering_settings.h"

#include <cmath>

#include "host/errors.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/utils/settings.h"
#include "toolkit/base64.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

using json = nlohmann::ordered_json;

// The object a stored text holds, or nullopt.
std::optional<json> parse_object(std::string_view text) {
    // Valid JSON of another kind, such as a bare number, is turned down just like a syntax error.
    try {
        json value = host::json_loads(text);
        if (value.is_object()) return value;
    } catch (const host::ValueError&) {}
    return std::nullopt;
}

// The merge is shallow: a stored value replaces the default whole, even when it is null. Known
// keys keep their place in the order and extra keys go to the end.
json laid_over(json defaults, const json& stored) {
    for (const auto& [key, value] : stored.items()) defaults[key] = value;
    return defaults;
}

// Only a missing key leads to the fallback; other exceptions pass through to the caller.
json global_or(std::string_view key, json fallback) {
    try {
        return global_settings().get(key);
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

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

// Nothing here depends on the global settings, so a block that lacks a key reads the same whatever
// the user's preferences are.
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

bool is_lettering_group(const host::Node& node) { return node.has_tag("svg:g") && node.has(LETTERING_ATTRIBUTE); }

json read_lettering_settings(std::optional<std::string_view> stored) {
    json defaults = lettering_window_defaults();
    if (!stored) return defaults;
    std::optional<json> object = parse_object(*stored);
    // Plain JSON is tried first, and the decoded text must itself hold an object to count.
    if (!object) {
        if (std::optional<std::string> decoded = toolkit::base64_decoded(*stored)) object = parse_object(*decoded);
    }
    return object ? laid_over(std::move(defaults), *object) : defaults;
}

json read_lettering_settings(const host::Node& lettering_group) {
    // The local string owns the text that the view points into, so it has to outlive the call.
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

// The attribute is replaced as a whole. Keys missing from `settings` are lost, so changes should
// start from an object that was read from the group.
void save_lettering_settings(host::Node lettering_group, const json& settings) {
    lettering_group.set(LETTERING_ATTRIBUTE, write_lettering_settings(settings));
}

// Whole percentages are written without a decimal part: 150.0 gives "150%", while 62.5 keeps its
// fraction. The finiteness and size checks come before the cast because converting an out-of-range
// double to an integer is undefined.
std::string destination_group_label(std::string_view font_name, double scale) {
    const std::string percent = std::isfinite(scale) && scale == std::trunc(scale) && std::fabs(scale) < 1e15
                                    ? std::to_string(static_cast<long long>(scale))
                                    : toolkit::shortest_text(scale);
    return std::string(font_name) + " " + _("scale") + " " + percent + "%";
}

// The scale is a percentage, so 50 gives "scale(0.5)".
std::string destination_group_transform(double scale) { return "scale(" + toolkit::shortest_text(scale / 100) + ")"; }

}  // namespace korvanell
