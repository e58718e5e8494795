/*
 * Cuts text into pieces, makes changed or escaped copies of it, and encodes and decodes UTF-8. The
 * splitters hand out views into the caller's buffer, which must outlive the result, while the
 * case, replace and XML functions return strings of their own. next_utf8 is the one decoder here:
 * valid_utf8 and append_json_string walk a text by letting it advance their position, and the JSON
 * writer depends on that position staying put when decoding fails.
 */
#include "toolkit/text.h"

namespace toolkit {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

namespace {

// Shared by the char and char32_t overloads of split. A separator at the very end gives a last
// empty part ("a," -> "a", ""): start then equals the size, where substr is still valid.
template <class Char>
std::vector<std::basic_string_view<Char>> split_at(std::basic_string_view<Char> s,
                                                   std::basic_string_view<Char> separator) {
    std::vector<std::basic_string_view<Char>> parts;
    // find would match an empty separator at start without moving on, so the loop below would
    // never end.
    if (separator.empty()) {
        parts.push_back(s);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = s.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, end - start));
        start = end + separator.size();
    }
}

}  // namespace

std::vector<std::string_view> split(std::string_view s, std::string_view separator) { return split_at(s, separator); }

std::vector<std::u32string_view> split(std::u32string_view s, std::u32string_view separator) {
    return split_at(s, separator);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    // '\r' must count as a break too: the template joins "\r\n" when it has stopped at the '\r',
    // so "a\r\nb" gives "a", "b".
    return split_lines(text, [](char c) { return c == '\n' || c == '\r'; });
}

std::vector<std::string_view> words(std::string_view s) {
    return words(s, [](char c) { return is_blank(c); });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // An empty `from` is found at every position, so the loop would not finish.
    if (from.empty()) return text;
    // The search resumes behind the inserted text, so `to` may contain `from`: "aa" with "a" ->
    // "ab" becomes "abab" and ends.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the & of an entity just written is not escaped again.
    // Apostrophes stay as they are, so an attribute value needs double quotes around it.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The character's bits are split four, six and six: U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `at` must be below text.size(), since the lead byte is read before any length check.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return static_cast<char32_t>(text[at++]);
    std::size_t length;
    char32_t c;
    // C0 and C1 could start nothing but overlong forms of ASCII; leaving them out here spares
    // two-byte sequences the minimum check below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned next = byte(at + k);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses what has the right shape but no valid value: E0 80 80 (overlong 0), ED A0 80
    // (surrogate D800), F4 90 80 80 (110000).
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    at += length;
    return c;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!next_utf8(text, at)) return false;
    }
    return true;
}

namespace {

// Writes the low 16 bits as four hex digits; a larger character must be split into surrogates
// first.
void append_u_escape(std::string& out, char32_t unit) {
    constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

}  // namespace

bool append_json_string(std::string& out, std::string_view text, const JsonStringStyle& style) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t start = at;
            const std::optional<char32_t> decoded = next_utf8(text, at);
            if (!decoded) {
                if (!style.latin1) return false;
                append_u_escape(out, c);
                ++at;
            } else if (!style.ascii) {
                out.append(text, start, at - start);
            } else if (*decoded > 0xFFFF) {
                // U+1F600 less 0x10000 is 0xF600: its high ten bits (3D) give D83D, its low ten
                // (200) give DE00.
                append_u_escape(out, 0xD800 | ((*decoded - 0x10000) >> 10));
                append_u_escape(out, 0xDC00 | ((*decoded - 0x10000) & 0x3FF));
            } else {
                append_u_escape(out, *decoded);
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || (c == 0x7F && style.escape_delete))
                    append_u_escape(out, c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return true;
}

}  // namespace toolkit
