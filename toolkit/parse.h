#pragma once
// The one reader of number text for tormelay/, host/ and lib/: no other code reads numbers, so
// that a reading never depends on the process's locale.
//
// The grammar is [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits]: no hexadecimal
// fractions, no words, nothing before or after the number. Each caller's extra leniency (or
// strictness) is an option, so that what every reader accepts can be seen at the call.

#include <cstddef>
#include <optional>
#include <string_view>

namespace toolkit {

struct NumberSyntax {
    // Blanks (toolkit::is_blank) before and after the number; scan_number skips those before it.
    bool blanks = false;
    // "inf", "infinity" and "nan" in any case, after an optional sign.
    bool words = false;
    // Single underscores between two digits ("1_000.5").
    bool digit_separators = false;
    // Magnitudes beyond a double read as infinity (overflow) or zero (underflow), with their
    // sign, instead of failing.
    bool out_of_range = false;
    // parse_integer: whole numbers beyond long long read as its least or greatest value
    // instead of failing.
    bool saturate = false;
    // A '+' before the number; without it only '-' may stand there (an exponent keeps its '+').
    bool plus_sign = true;
    // parse_integer, scan_integer: base-16 digits of either case in place of decimal ones
    // (no "0x" before them).
    bool hexadecimal = false;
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

// The longest number at the start of the text. An exponent letter without digits after it is
// not part of the number ("5em" reads 5 and leaves "em"); of the words, the longest that
// stands there ("infinite" reads "inf"). Blanks are skipped only with `blanks`, and count in
// the length; digit separators are never taken. nullopt when no number starts the text.
std::optional<ScannedNumber> scan_number(std::string_view text, const NumberSyntax& syntax = {});

// A whole number: blanks around when the syntax allows them, a sign, decimal digits (with
// single underscores between them when allowed). nullopt when unreadable, and when outside
// the range of long long unless `saturate` is set. Neither `words` nor `out_of_range` applies.
std::optional<long long> parse_integer(std::string_view text, const NumberSyntax& syntax = {});

struct ScannedInteger {
    long long value;
    std::size_t length;  // characters of the text that the number takes
};

// The longest whole number at the start of the text: blanks when the syntax allows them, a
// sign, digits (never digit separators). nullopt when no number starts the text, and when it
// lies outside the range of long long unless `saturate` is set.
std::optional<ScannedInteger> scan_integer(std::string_view text, const NumberSyntax& syntax = {});

}  // namespace toolkit
