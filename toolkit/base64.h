#pragma once
// Base64 of the standard alphabet with "=" padding: the form of inline image data and of the
// settings that older documents stored.

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The bytes as base64, padded to whole quads.
std::string base64_encoded(std::string_view bytes);

enum class Base64Reading {
    // Whole quads with padding only at the end of the last one; spaces, tabs and line breaks
    // between the characters are skipped; anything else refuses the text.
    strict,
    // Characters outside the alphabet are skipped and padding ends the data; only a text that
    // ends in a lone character (no whole byte) is refused.
    lenient,
};

// The bytes of base64 text, or nullopt for a text the reading refuses. The result is never
// longer than the text.
std::optional<std::string> base64_decoded(std::string_view text, Base64Reading reading = Base64Reading::strict);

}  // namespace toolkit
