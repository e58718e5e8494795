#pragma once

// The Unicode services that glyph names need: UTF-8 and code-point texts, the NFC and NFD
// forms, general categories, character names and one-level decompositions, all from the
// system's ICU.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

// The white space and line breaks of text, as the lettering splits lines and words.
bool is_line_break(char32_t c);
bool is_white_space(char32_t c);

// Code points of UTF-8 text and back. Ill-formed sequences become U+FFFD.
std::u32string to_utf32(std::string_view text);
std::string to_utf8(std::u32string_view text);
std::string to_utf8(char32_t c);

// Normalization forms C and D of UTF-8 text.
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// The two-letter general category ("Lu", "Mn", "Co", "Cn", ...).
std::string general_category(char32_t c);

// The character's Unicode name ("LATIN SMALL LETTER A"); empty for characters without one
// (private use, unassigned, most controls).
std::string character_name(char32_t c);

// The character's decomposition mapping, one level deep, canonical or compatibility (the
// formatting tag is not part of it); nullopt when the character has none.
std::optional<std::u32string> raw_decomposition(char32_t c);

}  // namespace korvanell
