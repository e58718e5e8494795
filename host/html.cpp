/*
 * Replaces character references in a single pass from left to right. html_unescape() jumps from
 * one ampersand to the next and asks reference_at() how many bytes the reference takes, where 0
 * means the ampersand is plain text. Replaced characters are not scanned again, so "&amp;lt;"
 * becomes "&lt;" and not "<".
 */
#include "host/html.h"

#include <libxml/HTMLparser.h>

#include "toolkit/text.h"

namespace host {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
// Longer names are no HTML names; the look-up needs a terminated copy.
constexpr std::size_t MAX_NAME = 32;

int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The reference at text[0] == '&': its length and character, or 0 when there is none.
std::size_t reference_at(std::string_view text, char32_t& c) {
    if (text.size() > 2 && text[1] == '#') {
        const bool hex = text[2] == 'x' || text[2] == 'X';
        std::size_t i = hex ? 3 : 2;
        const std::size_t digits_start = i;
        // Growth stops past 0x10FFFF, so the value can reach at most 0x10FFFFF and cannot
        // overflow, while the loop still consumes the remaining digits.
        unsigned long long value = 0;
        for (int d; i < text.size() && (d = digit_value(text[i], hex)) >= 0; ++i) {
            // Saturate: a long run of digits names no character either way.
            if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        }
        // "&#;" and "&#x" have no digits and stay as written.
        if (i == digits_start) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        const bool none = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
        c = none ? REPLACEMENT : static_cast<char32_t>(value);
        return i;
    }
    std::size_t i = 1;
    while (i < text.size() && i <= MAX_NAME && is_name_char(text[i])) ++i;
    // For "&lt;" the scan stops at index 3, the semicolon; the name is "lt" and the length
    // returned is 4.
    if (i == 1 || i >= text.size() || text[i] != ';') return 0;
    const std::string name(text.substr(1, i - 1));
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
    if (!entity) return 0;
    c = static_cast<char32_t>(entity->value);
    return i + 1;
}

}  // namespace

std::string html_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(i, amp - i));
        char32_t c = 0;
        if (const std::size_t length = reference_at(text.substr(amp), c)) {
            toolkit::append_utf8(out, c);
            i = amp + length;
        } else {
            // Moves on by one byte only, so in "&&lt;" the second ampersand is still read as a
            // reference.
            out += '&';
            i = amp + 1;
        }
    }
    out.append(text.substr(i));
    return out;
}

}  // namespace host
