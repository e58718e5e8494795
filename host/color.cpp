/*
 * Turns the toolkit's optional colour result into a value or an exception.
 */
#include "host/color.h"

#include <string>

#include "host/errors.h"

namespace host {

Color parse_color(std::string_view text) {
    if (auto c = Color::try_parse(text)) return *c;
    // Quotes at most 200 bytes, so long input cannot bloat the message.
    throw ValueError("unknown colour: '" + std::string(text.substr(0, 200)) + "'");
}

}  // namespace host
