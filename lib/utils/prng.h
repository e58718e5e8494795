#pragma once

// Seeded uniform numbers in [0, 1] that come out the same on every run and
// platform for the same seed texts: a BLAKE2s digest of the seed text cut into
// eight big-endian 32-bit numbers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace korvanell {

inline constexpr std::uint32_t MAX_UNIFORM_INT = 4294967295u;

// The text form of one seed value: texts unchanged, whole numbers in decimal,
// booleans "True"/"False", floating-point numbers in the shortest form that
// reads back the same and always shows a decimal point or an exponent.
std::string seed_text(std::string_view v);
inline std::string seed_text(const std::string& v) { return v; }
inline std::string seed_text(const char* v) { return v; }
std::string seed_text(bool v);
std::string seed_text(double v);
inline std::string seed_text(float v) { return seed_text(static_cast<double>(v)); }
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) std::string seed_text(I v) { return std::to_string(v); }

// The text forms of the values joined by "/".
template <class... Args>
std::string join_args(const Args&... args) {
    std::string out;
    bool first = true;
    ((out += (first ? "" : "/"), out += seed_text(args), first = false), ...);
    return out;
}

std::array<std::uint32_t, 8> uniform_ints_of(std::string_view seed);
std::array<double, 8> uniform_floats_of(std::string_view seed);

template <class... Args>
std::array<std::uint32_t, 8> uniform_ints(const Args&... args) {
    return uniform_ints_of(join_args(args...));
}
template <class... Args>
std::array<double, 8> uniform_floats(const Args&... args) {
    return uniform_floats_of(join_args(args...));
}

// The endless sequence: block k holds uniform_floats(seed, k).
class UniformFloatIterator {
public:
    explicit UniformFloatIterator(std::string seed) : seed_(std::move(seed)) {}
    double next();

private:
    std::string seed_;
    std::uint64_t block_ = 0;
    std::array<double, 8> values_{};
    int pos_ = 8;
};

template <class... Args>
UniformFloatIterator iter_uniform_floats(const Args&... args) {
    return UniformFloatIterator(join_args(args...));
}

std::vector<double> n_uniform_floats_of(std::size_t n, std::string_view seed);
template <class... Args>
std::vector<double> n_uniform_floats(std::size_t n, const Args&... args) {
    return n_uniform_floats_of(n, join_args(args...));
}

}  // namespace korvanell
