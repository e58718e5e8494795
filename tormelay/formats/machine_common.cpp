/*
 * Text helpers for header values: one trims white space from both ends, the other filters out
 * malformed bytes. Trimming walks the text character by character, so a multi-byte space is
 * recognised as a whole and no character is cut in half.
 */
#include "tormelay/formats/machine_common.h"

#include "toolkit/text.h"

namespace tormelay::machine {

namespace {

bool is_space(std::uint32_t c) {
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
    if (c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A continuation byte (0x80 to 0xBF) counts as length 1, so a walk always moves forward.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The caller must make sure that len bytes exist from i on. Bytes 0xC3 0xA9 give (3 << 6) | 0x29 =
// 0xE9.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (len) {
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        default: return b(0);
    }
}

}  // namespace

std::string strip_text(std::string_view text) {
    // Character boundaries of the (valid UTF-8) text, with the space test per character.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool found = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = sequence_length(static_cast<unsigned char>(text[i]));
        // A sequence cut off by the end of the text is shortened, which keeps decode_at within
        // bounds.
        if (i + len > text.size()) len = text.size() - i;
        if (!is_space(decode_at(text, i, len))) {
            if (!found) begin = i;
            found = true;
            // Moves past each non-space character, so inner blanks survive: " a b " gives begin 1,
            // end 4 and "a b".
            end = i + len;
        }
        i += len;
    }
    return found ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string valid_utf8_only(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        if (toolkit::next_utf8(bytes, at))
            out.append(bytes.substr(start, at - start));
        else
            ++at;
    }
    return out;
}

}  // namespace tormelay::machine
