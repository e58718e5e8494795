#pragma once
// JSON form of a pattern: thread list, every record with its command text, plain metadata.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule JsonWriter;

// Appends a JSON string literal with every character outside ASCII as a \u escape.
void append_json_string(std::string& out, std::string_view utf8);

}  // namespace tormelay
