/*
 * Maps a glyph name to text by cutting its suffix, splitting the rest into components and joining
 * what each one yields. A component is looked up in the sorted name table first and read as a
 * hexadecimal form only when the table lacks it.
 */
#include "lib/lettering/glyph_names.h"

#include <algorithm>
#include <optional>

#include "lib/lettering/unicode.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Upper-case hexadecimal digits only: lower-case forms are not standard names.
std::optional<char32_t> hex_value(std::string_view digits) {
    // Callers pass four to six digits, so the value fits in 24 bits.
    char32_t value = 0;
    for (char c : digits) {
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<char32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<char32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::u32string component_text(std::string_view component) {
    const std::span<const GlyphNameEntry> table = glyph_name_table();
    auto it = std::lower_bound(table.begin(), table.end(), component,
                               [](const GlyphNameEntry& e, std::string_view name) { return e.name < name; });
    // The binary search gives the first name not less than the component, so equality still has to
    // be checked.
    if (it != table.end() && it->name == component) return std::u32string(it->text);

    // "uni00410042" gives "AB"; one bad group discards the whole component.
    if (component.starts_with("uni") && component.size() > 3 && (component.size() - 3) % 4 == 0) {
        std::u32string out;
        for (std::size_t i = 3; i < component.size(); i += 4) {
            const std::optional<char32_t> c = hex_value(component.substr(i, 4));
            if (!c || is_surrogate(*c)) return {};
            out.push_back(*c);
        }
        return out;
    }
    // "u1F600" gives U+1F600. Six digits can exceed the Unicode range, hence the upper limit.
    if (component.starts_with("u") && component.size() >= 5 && component.size() <= 7) {
        const std::optional<char32_t> c = hex_value(component.substr(1));
        if (c && !is_surrogate(*c) && *c <= 0x10FFFF) return std::u32string(1, *c);
    }
    return {};
}

}  // namespace

std::string glyph_name_to_unicode(std::string_view name) {
    name = name.substr(0, name.find('.'));
    std::u32string text;
    for (std::string_view component : toolkit::split(name, "_")) text += component_text(component);
    return to_utf8(text);
}

}  // namespace korvanell
