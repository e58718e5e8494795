/*
 * Converts lettering text between UTF-8 and code points and looks up character properties through
 * ICU. Both normal forms share one helper that goes from UTF-8 to ICU's UTF-16 strings and back,
 * with a flag choosing between composing and decomposing. Missing normalization data throws there,
 * while the lookups of a single character answer a failure with "Cn", an empty string or nullopt.
 * Nothing is kept between calls, so they can come in any order.
 */
#include "lib/lettering/unicode.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "toolkit/text.h"

namespace korvanell {

namespace {

// ICU owns the instance and shares it, so callers must not delete it. The result is a reference,
// which leaves an exception as the only way to report missing data.
const icu::Normalizer2& normalizer(bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !n) throw std::runtime_error("Unicode normalization data is not available");
    return *n;
}

std::string normalize(std::string_view text, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString in =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString out = normalizer(compose).normalize(in, status);
    // Text that ICU fails to normalize comes back unchanged; only missing data, thrown by
    // normalizer(), reaches the caller as an error.
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    out.toUTF8String(result);
    return result;
}

}  // namespace

bool is_line_break(char32_t c) {
    switch (c) {
        case U'\n':
        case U'\r':
        case U'\v':
        case U'\f':
        // 0x1c to 0x1e break lines, but their neighbour 0x1f is only white space, in
        // is_white_space().
        case 0x1c:
        case 0x1d:
        case 0x1e:
        case 0x85:
        case 0x2028:
        case 0x2029: return true;
        default: return false;
    }
}

bool is_white_space(char32_t c) {
    if (c == U' ' || c == U'\t' || c == 0x1f || c == 0xa0 || c == 0x1680 || c == 0x202f || c == 0x205f || c == 0x3000) {
        return true;
    }
    // Each line break counts as white space too, so code that must tell the two apart has to ask
    // is_line_break() first.
    return is_line_break(c) || (c >= 0x2000 && c <= 0x200a);
}

std::u32string to_utf32(std::string_view text) {
    std::u32string out;
    // No code point takes less than one byte, so the byte count is enough room: "é" has two bytes
    // and gives one element.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // The macro moves i past what it read, even for an ill-formed sequence, where c turns
        // negative. That is why the loop ends on damaged text as well.
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string to_utf8(char32_t c) {
    std::string out;
    toolkit::append_utf8(out, c);
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) out += to_utf8(c);
    return out;
}

std::string nfc(std::string_view text) { return normalize(text, true); }

std::string nfd(std::string_view text) { return normalize(text, false); }

std::string general_category(char32_t c) {
    // The order of ICU's UCharCategory values.
    static constexpr const char* names[] = {"Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd",
                                            "Nl", "No", "Zs", "Zl", "Zp", "Cc", "Cf", "Co", "Cs", "Pd",
                                            "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
    // The type is used as an index into names: 'A' has type 1 and gives "Lu". A changed order of
    // the table would silently give wrong categories.
    const int8_t type = u_charType(static_cast<UChar32>(c));
    if (type < 0 || type >= static_cast<int8_t>(std::size(names))) return "Cn";
    return names[type];
}

std::string character_name(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    char buffer[256];
    const int32_t length = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    // The length leaves out the closing zero, and the cap keeps the copy inside the buffer.
    return std::string(buffer, static_cast<size_t>(std::min<int32_t>(length, sizeof buffer - 1)));
}

std::optional<std::u32string> raw_decomposition(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    // The NFKC data holds the compatibility mappings as well as the canonical ones.
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !n) return std::nullopt;
    icu::UnicodeString mapping;
    // One level only: U+1E69 gives U+1E63 and U+0307, though U+1E63 can itself be taken apart.
    // Callers who want the full decomposition have to repeat the call.
    if (!n->getRawDecomposition(static_cast<UChar32>(c), mapping)) return std::nullopt;
    std::u32string out;
    for (int32_t i = 0; i < mapping.length();) {
        const UChar32 cp = mapping.char32At(i);
        out.push_back(static_cast<char32_t>(cp));
        // A code point above U+FFFF fills two UTF-16 units, so the step is 1 or 2; a fixed step of
        // 1 would read its second half again.
        i += U16_LENGTH(cp);
    }
    return out;
}

}  // namespace korvanell
