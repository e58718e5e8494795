#pragma once
// The one reader of decimal number text for host/ and lib/.
//
// The grammar is [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits]: no hexadecimal,
// no words, nothing before or after the number. Each caller's extra leniency is an option,
// so that what every reader accepts can be seen at the call.

#include <cstddef>
#include <optional>
#include <string_view>

namespace toolkit {

struct NumberSyntax {
    // Blanks (toolkit::is_blank) before and after the number.
    bool blanks = false;
    // "inf", "infinity" and "nan" in any case, after an optional sign.
    bool words = false;
    // Single underscores between two digits ("1_000.5").
    bool digit_separators = false;
    // Magnitudes beyond a double read as infinity (overflow) or zero (underflow), with their
    // sign, instead of failing.
    bool out_of_range = false;
};

// Values that people and older files wrote by hand (option values, parameters, settings):
// blanks around, words, digit separators, and out-of-range magnitudes read as inf or zero.
inline constexpr NumberSyntax kLenientSyntax{.blanks = true,
                                             .words = true,
                                             .digit_separators = true,
                                             .out_of_range = true};

// The whole text read as a number; nullopt when any part of it is not one.
std::optional<double> parse_number(std::string_view text, const NumberSyntax& syntax = {});

struct ScannedNumber {
    double value;
    std::size_t length;  // characters of the text that the number takes
};

// The longest number at the start of the text (blanks are not skipped). An exponent letter
// without digits after it is not part of the number ("5em" reads 5 and leaves "em"). Only
// `out_of_range` of the syntax applies. nullopt when no number starts the text.
std::optional<ScannedNumber> scan_number(std::string_view text, const NumberSyntax& syntax = {});

// A whole number: blanks around when the syntax allows them, a sign, decimal digits (with
// single underscores between them when allowed). nullopt when unreadable or outside the range
// of long long.
std::optional<long long> parse_integer(std::string_view text, const NumberSyntax& syntax = {});

}  // namespace toolkit
