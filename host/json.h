#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

struct JsonDumpOptions {
    // Negative: everything on one line with ", " and ": ". Zero or more: one member or
    // element per line, nested levels indented by that many blanks, "," and ": ".
    int indent = -1;
    // Every character outside ASCII as a \u escape (a surrogate pair beyond U+FFFF).
    // When false such characters are written as UTF-8.
    bool ensure_ascii = true;
};

// The system's JSON text: key order kept, integers as digits, floats in shortest round-trip
// form with ".0" on whole values, Infinity, -Infinity and NaN for the special values, no line
// end at the end.
// Throws ValueError for strings that are not valid UTF-8.
std::string json_dumps(const nlohmann::ordered_json& value, const JsonDumpOptions& options = {});

// Parses JSON text, keeping key order and ints apart from floats; NaN, Infinity and
// -Infinity read as floats, as the writer writes them. Throws ValueError with the reason.
nlohmann::ordered_json json_loads(std::string_view text);

}  // namespace host
