#pragma once

// The settings of a block of text, stored as the JSON object of `korvanell:lettering` on its
// lettering group, and the destination group inside that group which holds the rendered
// lines.
//
// Readers lay the stored object over defaults key by key and carry keys the defaults lack;
// the writer writes the object in its own key order as ASCII-only JSON.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/document.h"

namespace korvanell {

inline constexpr std::string_view LETTERING_ATTRIBUTE = "korvanell:lettering";

// The defaults of the lettering window, in the order the settings are written: alignment,
// trim option and trim symbols come from the global settings.
nlohmann::ordered_json lettering_window_defaults();

// The defaults of tools that place an existing block of text elsewhere: fixed values, and
// no `font`.
nlohmann::ordered_json lettering_plain_defaults();

// The window's reading: the window defaults with the stored object laid over them. A text
// that is no JSON is read as base64 of a JSON object (the form older documents hold);
// when neither gives an object, the defaults stay.
nlohmann::ordered_json read_lettering_settings(std::optional<std::string_view> stored);
nlohmann::ordered_json read_lettering_settings(const host::Node& lettering_group);

// Only the plain JSON form over lettering_plain_defaults(); anything else leaves them.
nlohmann::ordered_json read_plain_lettering_settings(std::optional<std::string_view> stored);
nlohmann::ordered_json read_plain_lettering_settings(const host::Node& lettering_group);

// The settings text: ASCII only (other characters as \u escapes), ", " between members and
// ": " after keys, the object's own key order. Throws host::ValueError for text that is not
// valid UTF-8.
std::string write_lettering_settings(const nlohmann::ordered_json& settings);
// Stores the text on the lettering group.
void save_lettering_settings(host::Node lettering_group, const nlohmann::ordered_json& settings);

// Whether the node is a lettering group: a group that carries the settings.
bool is_lettering_group(const host::Node& node);

// The destination group's label: the font's name, "scale" (translated), the percentage.
std::string destination_group_label(std::string_view font_name, double scale);
// The destination group's transform text: "scale(<scale / 100>)", "scale(1.0)" for 100.
std::string destination_group_transform(double scale);

}  // namespace korvanell
