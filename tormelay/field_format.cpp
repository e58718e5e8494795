/*
 * Writes values as text under format specifiers such as "08.2f", and splits templates with
 * {name:spec} fields into pieces. A specifier is parsed once into a Spec, and the kind of value
 * held then picks the integer, floating-point or text formatter. Each formatter builds its body
 * without padding, keeps a number's sign apart from it, and hands both to one padding step that
 * appends to the caller's string. Errors are invalid_argument, and a template checks its
 * specifiers on construction, so a malformed one shows up before any output.
 */
#include "tormelay/field_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace tormelay {

namespace {

// A field wider than this would let one template make output without bound.
constexpr long kMaxWidth = 4096;
// Bounds the digits one field can ask for, as the limit above does for its width.
constexpr long kMaxPrecision = 400;

// The parsed specifier. Zero in a character field and -1 in precision mean "not given", which
// keeps an explicit precision of 0 distinct from none.
struct Spec {
    char fill = ' ';
    char align = 0;  // '<', '>', '^', '=' or 0 for the kind's default
    char sign = 0;   // '+', '-', ' ' or 0
    bool alternate = false;
    bool zero = false;
    long width = 0;
    char grouping = 0;  // ',' or '_'
    long precision = -1;
    char type = 0;
};

[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("Invalid format specifier: " + what); }

bool is_align(char c) { return c == '<' || c == '>' || c == '^' || c == '='; }
// Without a digit at i it returns 0 and leaves i in place, so a caller that needs a number must
// check first. The limit is tested before the value is narrowed to long.
long read_number(std::string_view s, std::size_t& i, long limit, std::string_view spec) {
    if (i >= s.size() || !toolkit::is_digit(s[i])) return 0;
    const auto n = toolkit::scan_integer(s.substr(i), {.saturate = true});
    if (n->value > limit)
        bad("'" + std::string(spec) + "' asks for more than " + std::to_string(limit) + " characters");
    i += n->length;
    return static_cast<long>(n->value);
}

// Reads the parts in a fixed order with one cursor, each part optional: fill and alignment, sign,
// '#', '0', width, grouping, precision, type. "*>+9,.2f" gives fill '*', align '>', sign '+',
// width 9, grouping ',', precision 2 and type 'f'. Whether the type suits the value is left to the
// formatters.
Spec parse_spec(std::string_view s) {
    Spec spec;
    std::size_t i = 0;
    // The second character is tested first, so an alignment character can itself be the fill:
    // "<<5" fills with '<'.
    if (s.size() >= 2 && is_align(s[1])) {
        spec.fill = s[0];
        spec.align = s[1];
        i = 2;
    } else if (!s.empty() && is_align(s[0])) {
        spec.align = s[0];
        i = 1;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-' || s[i] == ' ')) spec.sign = s[i++];
    if (i < s.size() && s[i] == '#') {
        spec.alternate = true;
        ++i;
    }
    // Taken before the width, so "08" means zero padding to width 8.
    if (i < s.size() && s[i] == '0') {
        spec.zero = true;
        ++i;
    }
    spec.width = read_number(s, i, kMaxWidth, s);
    if (i < s.size() && (s[i] == ',' || s[i] == '_')) spec.grouping = s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        // read_number would return 0 for a missing number, and ".f" would pass as precision 0.
        if (i == s.size() || !toolkit::is_digit(s[i]))
            bad("'" + std::string(s) + "': format specifier missing precision");
        spec.precision = read_number(s, i, kMaxPrecision, s);
    }
    if (i < s.size()) spec.type = s[i++];
    // One type character is the most a specifier may end with, so "5dd" fails here.
    if (i < s.size()) bad("'" + std::string(s) + "'");
    return spec;
}

// Inserts the grouping character into the leading run of digits of `body`.
void group_digits(std::string& body, char grouping, int every) {
    // Counting stops at the first non-digit, so a fraction or exponent stays ungrouped and "inf"
    // or "nan" is left as it is.
    std::size_t end = 0;
    while (end < body.size() && toolkit::is_digit(body[end])) ++end;
    if (end <= static_cast<std::size_t>(every)) return;
    std::string out;
    out.reserve(body.size() + end / static_cast<std::size_t>(every));
    for (std::size_t k = 0; k < end; ++k) {
        // Places are counted from the right end of the run: for "1234567" in threes, separators go
        // in before k = 1 and k = 4, giving "1,234,567".
        if (k > 0 && (end - k) % static_cast<std::size_t>(every) == 0) out += grouping;
        out += body[k];
    }
    out.append(body, end);
    body = std::move(out);
}

// Sign and prefix, then the digits, padded to the width.
void pad(std::string& out, const Spec& spec, std::string_view sign_and_prefix, std::string_view body,
         char default_align) {
    char align = spec.align;
    char fill = spec.fill;
    // The '0' flag yields to an explicit alignment. Otherwise numbers get their zeros after the
    // sign, so -42 under "06" becomes "-00042", while text stays on the left and gets zeros behind
    // it.
    if (spec.zero && align == 0) {
        fill = '0';
        align = default_align == '<' ? '<' : '=';
    }
    if (align == 0) align = default_align;
    const std::size_t length = sign_and_prefix.size() + body.size();
    // Compared before subtracting, because the unsigned difference would wrap for a body longer
    // than the width.
    const std::size_t missing = static_cast<std::size_t>(spec.width) > length ? spec.width - length : 0;
    switch (align) {
        case '<':
            out += sign_and_prefix;
            out += body;
            out.append(missing, fill);
            break;
        case '^':
            out.append(missing / 2, fill);
            out += sign_and_prefix;
            out += body;
            // The odd character goes to the right: 3 missing gives 1 before and 2 after.
            out.append(missing - missing / 2, fill);
            break;
        case '=':
            out += sign_and_prefix;
            out.append(missing, fill);
            out += body;
            break;
        default:
            out.append(missing, fill);
            out += sign_and_prefix;
            out += body;
    }
}

// '-' asks for nothing beyond the default, so non-negative values get no sign for it.
std::string sign_text(bool negative, char sign) {
    if (negative) return "-";
    if (sign == '+') return "+";
    if (sign == ' ') return " ";
    return {};
}

// The buffer holds the usual result. A large value with many decimals needs the second pass: 1e308
// with 400 decimals takes 309 + 1 + 400 = 710 characters. snprintf returns that length even when
// it had to cut the text.
std::string printf_double(const char* format, int precision, double value) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, precision, value);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    // One extra byte for the terminating null that snprintf writes, removed again below.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, precision, value);
    big.pop_back();
    return big;
}

// Mantissa digits without trailing zeros (and without a point that has nothing after it).
void strip_fraction_zeros(std::string& text) {
    // The exponent is set aside so that its zeros survive: "1.500e+10" becomes "1.5e+10".
    const std::size_t e = text.find_first_of("eE");
    std::string mantissa = text.substr(0, e);
    const std::string exponent = e == std::string::npos ? std::string() : text.substr(e);
    // Without a point the zeros are part of the number, and "100" must not become "1".
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    text = mantissa + exponent;
}

// The general form of a typeless spec with a precision: like "g", but a fixed-point result
// keeps at least one digit after the point, and exponent form starts at exponent p - 1.
std::string general_with_point(double magnitude, long precision) {
    const int p = precision == 0 ? 1 : static_cast<int>(precision);
    // The exponent is read from the rounded text because rounding can raise it: 9.99 at precision
    // 2 becomes "1.0e+01", so its exponent is 1, not 0, and the result is "1e+01".
    const std::string sci = printf_double("%.*e", p - 1, magnitude);
    const int exponent =
        static_cast<int>(toolkit::parse_integer(std::string_view(sci).substr(sci.find('e') + 1)).value_or(0));
    std::string text;
    if (exponent >= -4 && exponent < p - 1) {
        // Leaves p significant digits in all. For 123 at precision 4 the exponent is 2, so one
        // decimal is printed; "123.0" is stripped to "123" and gets its ".0" back below.
        text = printf_double("%.*f", p - 1 - exponent, magnitude);
        strip_fraction_zeros(text);
        if (text.find('.') == std::string::npos) text += ".0";
    } else {
        text = sci;
        strip_fraction_zeros(text);
    }
    return text;
}

void format_double(std::string& out, double value, const Spec& spec) {
    // signbit also catches -0.0, which keeps its minus, while the sign of a NaN is dropped. The
    // body is made from the magnitude so that padding can go between sign and digits.
    const bool negative = std::signbit(value) && !std::isnan(value);
    double magnitude = std::fabs(value);
    const int precision = spec.precision < 0 ? 6 : static_cast<int>(spec.precision);
    std::string body;
    bool percent = false;
    switch (spec.type) {
        case 'f':
        case 'F': body = printf_double(spec.alternate ? "%#.*f" : "%.*f", precision, magnitude); break;
        case 'e':
        case 'E': body = printf_double(spec.alternate ? "%#.*e" : "%.*e", precision, magnitude); break;
        case 'g':
        case 'G':
        case 'n':
            body = printf_double(spec.alternate ? "%#.*g" : "%.*g", spec.precision == 0 ? 1 : precision, magnitude);
            break;
        case '%':
            // Scaled before rounding, so the precision counts decimals of the percentage: 0.125
            // under ".1%" gives "12.5%".
            magnitude *= 100;
            body = printf_double(spec.alternate ? "%#.*f" : "%.*f", precision, magnitude);
            percent = true;
            break;
        case 0:
            if (spec.precision < 0) {
                body = toolkit::shortest_text(magnitude);
            } else if (!std::isfinite(magnitude)) {
                body = std::isnan(magnitude) ? "nan" : "inf";
            } else {
                body = general_with_point(magnitude, spec.precision);
            }
            break;
        default: bad(std::string("unknown format code '") + spec.type + "' for a number with a fraction");
    }
    // Uppercases the whole body, which covers the exponent letter as well as "inf" and "nan".
    if (spec.type == 'F' || spec.type == 'E' || spec.type == 'G') {
        body = toolkit::upper(body);
    }
    if (spec.grouping) group_digits(body, spec.grouping, 3);
    if (percent) body += '%';
    pad(out, spec, sign_text(negative, spec.sign), body, '>');
}

// Types that show a fraction are passed on as a double, so integers beyond 2^53 may lose low
// digits there. The other types are written digit by digit from a 64-bit magnitude.
void format_int(std::string& out, std::int64_t value, const Spec& spec) {
    switch (spec.type) {
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case '%': format_double(out, static_cast<double>(value), spec); return;
        default: break;
    }
    // Tested after the hand-over above, because the fractional types do accept a precision.
    if (spec.precision >= 0) bad("precision is not allowed for a whole number");
    const bool negative = value < 0;
    // Negated as unsigned, since the most negative 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string prefix = sign_text(negative, spec.sign);
    std::string body;
    int base = 10;
    int group = 3;
    switch (spec.type) {
        case 0:
        case 'd':
        case 'n': break;
        case 'b':
            base = 2;
            group = 4;
            // The base prefix follows the sign and stays outside the body, so zero padding falls
            // after both and grouping doesn't count it: -31 under "#08x" gives "-0x0001f".
            if (spec.alternate) prefix += "0b";
            break;
        case 'o':
            base = 8;
            group = 4;
            if (spec.alternate) prefix += "0o";
            break;
        case 'x':
            base = 16;
            group = 4;
            if (spec.alternate) prefix += "0x";
            break;
        case 'X':
            base = 16;
            group = 4;
            if (spec.alternate) prefix += "0X";
            break;
        case 'c': {
            if (negative || magnitude > 0x10FFFF) bad("a character code must lie between 0 and 0x10FFFF");
            std::string ch;
            // Encodes the code point as UTF-8, with the leading byte telling the length and each
            // further byte carrying six bits: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
            const auto cp = static_cast<std::uint32_t>(magnitude);
            if (cp < 0x80) {
                ch += static_cast<char>(cp);
            } else if (cp < 0x800) {
                ch += static_cast<char>(0xC0 | (cp >> 6));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                ch += static_cast<char>(0xE0 | (cp >> 12));
                ch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                ch += static_cast<char>(0xF0 | (cp >> 18));
                ch += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                ch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                ch += static_cast<char>(0x80 | (cp & 0x3F));
            }
            pad(out, spec, {}, ch, '>');
            return;
        }
        default: bad(std::string("unknown format code '") + spec.type + "' for a whole number");
    }
    const char* digits = spec.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are put in front. The loop body runs at least once, so zero
    // gives "0".
    do {
        body.insert(body.begin(), digits[magnitude % static_cast<unsigned>(base)]);
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    if (spec.grouping) group_digits(body, spec.grouping, group);
    pad(out, spec, prefix, body, '>');
}

// Refuses the parts of a specifier that make sense for numbers alone. The precision here is a
// maximum length, not a number of decimals.
void format_text(std::string& out, std::string_view text, const Spec& spec) {
    if (spec.type != 0 && spec.type != 's') bad(std::string("unknown format code '") + spec.type + "' for a text");
    if (spec.sign) bad("a sign is not allowed for a text");
    if (spec.alternate) bad("the alternate form is not allowed for a text");
    if (spec.align == '=') bad("'=' alignment is not allowed for a text");
    if (spec.grouping) bad("grouping is not allowed for a text");
    std::string_view shown = text;
    if (spec.precision >= 0) {
        // The precision counts characters, so a multi-byte character is never cut.
        std::size_t i = 0;
        for (long n = 0; i < text.size() && n < spec.precision; ++n) {
            // Steps over the first byte of a character, then over its continuation bytes, which
            // have the form 10xxxxxx.
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        }
        shown = text.substr(0, i);
    }
    // Padding counts characters too.
    std::size_t chars = 0;
    for (const char c : shown) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    Spec by_chars = spec;
    // pad measures bytes, so the width grows by the number of continuation bytes. A two-byte "é"
    // in width 5 is passed as width 6, which leaves 4 fill characters.
    by_chars.width = spec.width + static_cast<long>(shown.size() - chars);
    pad(out, by_chars, {}, shown, '<');
}

}  // namespace

// With an empty specifier each kind is written in its plain form, and an absent value as "None".
// Any other specifier is parsed first, so a malformed one is reported as such even for an absent
// value.
void format_field(std::string& out, const FieldValue& value, std::string_view spec_text) {
    if (spec_text.empty()) {
        if (std::holds_alternative<std::monostate>(value)) {
            out += "None";
        } else if (const bool* b = std::get_if<bool>(&value)) {
            out += *b ? "True" : "False";
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            toolkit::append_integer(out, *i);
        } else if (const double* d = std::get_if<double>(&value)) {
            toolkit::append_shortest_text(out, *d);
        } else {
            out += std::get<std::string>(value);
        }
        return;
    }
    const Spec spec = parse_spec(spec_text);
    if (std::holds_alternative<std::monostate>(value)) {
        throw std::invalid_argument("An absent value cannot take the format '" + std::string(spec_text) + "'");
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        // Under a specifier a boolean is a number: true gives "True" without one, but "    1"
        // under ">5".
        format_int(out, *b ? 1 : 0, spec);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        format_int(out, *i, spec);
    } else if (const double* d = std::get_if<double>(&value)) {
        format_double(out, *d, spec);
    } else {
        format_text(out, std::get<std::string>(value), spec);
    }
}

// Each piece is literal text followed by at most one field. "a{n:03d}b" gives a piece with "a",
// key "n" and spec "03d", then a piece with just "b". Doubled braces add one brace to the literal.
FieldTemplate::FieldTemplate(std::string_view text) {
    Piece piece;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                piece.literal += '{';
                i += 2;
                continue;
            }
            // The first '}' ends the field, so neither a key nor a specifier can contain one.
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                throw std::invalid_argument("The template '" + std::string(text) + "' has a '{' without its '}'");
            }
            const std::string_view field = text.substr(i + 1, close - i - 1);
            if (field.find('{') != std::string_view::npos) {
                throw std::invalid_argument("The template '" + std::string(text) + "' nests a field in a field");
            }
            // The first colon divides the field and later ones belong to the specifier, so
            // "{t::>5}" pads with ':'.
            const std::size_t colon = field.find(':');
            piece.key = std::string(field.substr(0, colon));
            if (piece.key.empty()) {
                throw std::invalid_argument("The template '" + std::string(text) + "' has a field without a name");
            }
            if (colon != std::string_view::npos) {
                piece.spec = std::string(field.substr(colon + 1));
                parse_spec(piece.spec);  // a bad spec is reported before anything is written
            }
            piece.has_field = true;
            pieces_.push_back(std::move(piece));
            // The moved-from piece is replaced so that the next literal, key and flag start empty.
            piece = Piece{};
            i = close + 1;
        } else if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                piece.literal += '}';
                i += 2;
                continue;
            }
            throw std::invalid_argument("The template '" + std::string(text) + "' has a single '}'");
        } else {
            piece.literal += c;
            ++i;
        }
    }
    // Keeps text after the last field. A template that ends with a field, or is empty, adds no
    // piece here.
    if (!piece.literal.empty()) pieces_.push_back(std::move(piece));
}

void FieldTemplate::unknown_key(const std::string& key) {
    throw std::invalid_argument("The template names '" + key + "', which is not a value the writer knows");
}

}  // namespace tormelay
