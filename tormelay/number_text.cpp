#include "tormelay/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tormelay {

void append_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_float_repr(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02", then laid out again.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const std::size_t epos = sci.find('e');
  std::string_view mant = sci.substr(0, epos);
  const int exp10 = std::atoi(std::string(sci.substr(epos + 1)).c_str());
  std::string digits;
  digits.reserve(20);
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  if (negative) out += '-';
  const int ndigits = static_cast<int>(digits.size());
  if (exp10 < -4 || exp10 >= 16) {
    out += digits[0];
    if (ndigits > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += exp10 < 0 ? '-' : '+';
    const int a = std::abs(exp10);
    if (a < 10) out += '0';
    append_int(out, a);
    return;
  }
  if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out += digits;
    return;
  }
  const int int_len = exp10 + 1;
  if (ndigits <= int_len) {
    out += digits;
    out.append(static_cast<std::size_t>(int_len - ndigits), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(int_len));
    out += '.';
    out.append(digits, static_cast<std::size_t>(int_len), std::string::npos);
  }
}

std::string float_repr(double value) {
  std::string s;
  append_float_repr(s, value);
  return s;
}

double round_half_even(double value) {
  if (!std::isfinite(value)) return value;
  const double floor_v = std::floor(value);
  const double diff = value - floor_v;
  if (diff > 0.5) return floor_v + 1.0;
  if (diff < 0.5) return floor_v;
  return std::fmod(floor_v, 2.0) == 0.0 ? floor_v : floor_v + 1.0;
}

void append_fixed(std::string& out, double value, int digits) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", digits, value);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
  } else {
    // Only huge magnitudes with many digits overflow the buffer; fall back to a sized string.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", digits, value);
    big.pop_back();
    out += big;
  }
}

}  // namespace tormelay
