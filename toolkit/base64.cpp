/*
 * Turns bytes into base64 text and back, with padding and no line breaks on the way out. Both
 * directions share one alphabet: encoding indexes it directly, decoding goes through a reverse
 * table built from it at compile time. Decoding has two readings: the strict one works in whole
 * quads and refuses stray characters, the lenient one streams bits and skips them.
 */
#include "toolkit/base64.h"

#include <array>
#include <cstdint>

namespace toolkit {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a base64 character, -1 outside the alphabet.
constexpr std::array<std::int8_t, 256> value_table() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so a table left zeroed would read every foreign byte as that
    // letter.
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr std::array<std::int8_t, 256> VALUES = value_table();

// Where char is signed, a byte above 127 would index before the table without the cast.
int value_of(char c) { return VALUES[static_cast<unsigned char>(c)]; }

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::optional<std::string> strict_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t quad[4];
    int count = 0;
    int padding = 0;
    bool ended = false;
    for (char c : text) {
        if (is_skipped(c)) continue;
        if (ended) return std::nullopt;  // nothing may follow the padded quad
        if (c == '=') {
            // Padding only in the last two places of a quad.
            if (count < 2) return std::nullopt;
            // The zero keeps the other digits at their places in the 24 bits; the padding count
            // then drops the bytes it stands for.
            quad[count++] = 0;
            ++padding;
        } else {
            const int v = value_of(c);
            if (v < 0 || padding > 0) return std::nullopt;
            quad[count++] = static_cast<std::uint32_t>(v);
        }
        if (count < 4) continue;
        // "TWE=" gives 19, 22, 4, 0, so 0x4D6100: "Ma" is written and the third byte left out.
        const std::uint32_t bits = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
        out.push_back(static_cast<char>(bits >> 16 & 0xff));
        if (padding < 2) out.push_back(static_cast<char>(bits >> 8 & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xff));
        if (padding > 0) ended = true;
        count = 0;
    }
    // Whitespace aside, the text must end on a whole quad; empty text decodes to an empty string.
    if (count != 0) return std::nullopt;
    return out;
}

std::optional<std::string> lenient_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0, chars = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = value_of(c);
        if (v < 0) continue;
        // Old bits run off the top harmlessly, as at most 12 are still wanted.
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        ++chars;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // A lone last character carries six bits, too few for a byte.
    if (chars % 4 == 1) return std::nullopt;
    return out;
}

}  // namespace

std::string base64_encoded(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    // One byte left, "M", becomes "TQ=="; two leave a single '='.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += two ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decoded(std::string_view text, Base64Reading reading) {
    return reading == Base64Reading::lenient ? lenient_decoded(text) : strict_decoded(text);
}

}  // namespace toolkit
