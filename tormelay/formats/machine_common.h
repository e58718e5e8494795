#pragma once
// Small pieces shared by the machine-format readers and writers of this folder: the rounded
// record walk, whole parts of extents, bounded counts from the settings and fixed-width header
// text.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/value.h"

namespace tormelay::machine {

// Walks records with a running position that starts at (0, 0). Each step is rounded (halves to
// the even number) and the running position advances by the rounded step, so rounding errors
// never add up over a design.
class StepWalker {
public:
    struct Step {
        std::int64_t dx;
        std::int64_t dy;
    };
    Step next(const Record& r) {
        const std::int64_t dx = rounded_whole(r.x - x_);
        const std::int64_t dy = rounded_whole(r.y - y_);
        x_ += static_cast<double>(dx);
        y_ += static_cast<double>(dy);
        return {dx, dy};
    }

    // A double's whole part as an integer; non-finite or huge values saturate instead of being
    // undefined to convert.
    static std::int64_t whole(double v) {
        if (std::isnan(v)) return 0;
        if (v > kLimit) return static_cast<std::int64_t>(kLimit);
        if (v < -kLimit) return -static_cast<std::int64_t>(kLimit);
        return static_cast<std::int64_t>(v);
    }

    // whole(round_half_even(v)). Within the saturation limit the processor's conversion does
    // both in one instruction: it rounds in the rounding mode that round_half_even relies on too
    // (to the nearest, halves to even).
    static std::int64_t rounded_whole(double v) {
#if defined(__x86_64__) && defined(__SSE2__)
        if (std::abs(v) <= kLimit) return _mm_cvtsd_si64(_mm_set_sd(v));
#endif
        return whole(toolkit::round_half_even(v));
    }

private:
    static constexpr double kLimit = 9.0e15;
    double x_ = 0;
    double y_ = 0;
};

inline std::int64_t whole(double v) { return StepWalker::whole(v); }

// A value kept within the range of a binary header field instead of wrapping around, so that a
// design too large for the field never shows up with the opposite sign.
inline std::int64_t clamp_field(std::int64_t v, std::int64_t low, std::int64_t high) {
    return v < low ? low : (v > high ? high : v);
}
inline std::int64_t int16_field(double v) { return clamp_field(whole(v), -32768, 32767); }

// (min x, min y, max x, max y) with an empty pattern giving zeros instead of infinities.
inline std::array<double, 4> finite_bounds(const EmbPattern& pattern) {
    if (pattern.stitches.empty()) return {0, 0, 0, 0};
    return pattern.bounds();
}

// A whole count from the settings: absent, not a number or not finite gives the fallback; the
// whole part is then kept within [low, high] so that a command-line value can never make a
// writer emit or a reader expect an unbounded amount.
inline int bounded_count(const Settings& settings, std::string_view key, int fallback, int low, int high) {
    const Value* v = settings.find(key);
    if (v == nullptr) return fallback;
    std::optional<double> n = v->number();
    if (!n && v->is_string()) n = toolkit::parse_number(v->as_string(), {.blanks = true, .words = true});
    if (!n || !std::isfinite(*n)) return fallback;
    const double w = std::trunc(*n);
    if (w < low) return low;
    if (w > high) return high;
    return static_cast<int>(w);
}

// The text of a metadata value as a header line shows it; nothing for a missing or empty value.
inline std::optional<std::string> metadata_text(const EmbPattern& pattern, std::string_view key) {
    const Value* v = pattern.extras.find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    std::string out;
    if (v->is_string()) {
        out = v->as_string();
    } else if (v->is_bool()) {
        out = v->as_bool() ? "True" : "False";
    } else if (v->is_int()) {
        toolkit::append_integer(out, v->as_int());
    } else if (v->is_double()) {
        toolkit::append_shortest_text(out, v->as_double());
    } else {
        return std::nullopt;
    }
    return out;
}

// Line ends inside a header value would split its line when read back; they become blanks.
inline std::string header_safe(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\x1a') c = ' ';
    }
    return out;
}

// The longest prefix of UTF-8 text that fits in `max_bytes` without splitting a character.
inline std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t n = max_bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Text cut to `width` bytes at a character boundary and padded with blanks to exactly `width`.
inline std::string fixed_field(std::string_view text, std::size_t width) {
    std::string out(utf8_prefix(text, width));
    out.resize(width, ' ');
    return out;
}

// A decimal number right-aligned in `width` places, saturated to the largest value that fits
// (negative values keep their sign and saturate likewise).
inline std::string padded_number(std::int64_t value, int width) {
    std::int64_t limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    const std::int64_t max_positive = limit - 1;
    const std::int64_t max_negative = limit / 10 - 1;  // one place goes to the sign
    if (value > max_positive) value = max_positive;
    if (value < -max_negative) value = -max_negative;
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return digits;
}

// A sign and five places, as the header fields of extents show a coordinate.
inline std::string signed_field(std::int64_t v) {
    std::string out(1, v < 0 ? '-' : '+');
    out += padded_number(v < 0 ? -v : v, 5);
    return out;
}

// Removes white space from both ends as the header readers do (ASCII white space, the
// separator controls 0x1C-0x1F, and the Unicode spaces).
std::string strip_text(std::string_view text);

// Drops the bytes of text that do not form valid UTF-8, keeping every valid character.
std::string valid_utf8_only(std::string_view bytes);

}  // namespace tormelay::machine
