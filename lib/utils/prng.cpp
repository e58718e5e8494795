#include "lib/utils/prng.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace korvanell {

std::string seed_text(std::string_view v) { return std::string(v); }

std::string seed_text(bool v) { return v ? "True" : "False"; }

std::string seed_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Shortest round-trip digits, laid out the way the seed texts were always
    // written: fixed notation for exponents in [-4, 16), else d.ddde±XX.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    int exp = std::stoi(sci.substr(epos + 1));
    bool neg = !mant.empty() && mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    std::string out;
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            if (static_cast<int>(digits.size()) <= exp + 1) {
                out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
            }
        } else {
            out = "0." + std::string(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
    }
    return neg ? "-" + out : out;
}

std::array<std::uint32_t, 8> uniform_ints_of(std::string_view seed) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!c || EVP_DigestInit_ex(c.get(), EVP_blake2s256(), nullptr) != 1 ||
        EVP_DigestUpdate(c.get(), seed.data(), seed.size()) != 1 ||
        EVP_DigestFinal_ex(c.get(), digest, &len) != 1 || len != 32)
        throw std::runtime_error("BLAKE2s digest failed");
    std::array<std::uint32_t, 8> out{};
    for (int i = 0; i < 8; ++i) {
        out[i] = (std::uint32_t(digest[4 * i]) << 24) | (std::uint32_t(digest[4 * i + 1]) << 16) |
                 (std::uint32_t(digest[4 * i + 2]) << 8) | std::uint32_t(digest[4 * i + 3]);
    }
    return out;
}

std::array<double, 8> uniform_floats_of(std::string_view seed) {
    auto ints = uniform_ints_of(seed);
    std::array<double, 8> out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<double>(ints[i]) / MAX_UNIFORM_INT;
    return out;
}

double UniformFloatIterator::next() {
    if (pos_ == 8) {
        values_ = uniform_floats_of(seed_ + "/" + std::to_string(block_++));
        pos_ = 0;
    }
    return values_[pos_++];
}

std::vector<double> n_uniform_floats_of(std::size_t n, std::string_view seed) {
    std::vector<double> out;
    out.reserve(n);
    UniformFloatIterator it{std::string(seed)};
    for (std::size_t i = 0; i < n; ++i) out.push_back(it.next());
    return out;
}

}  // namespace korvanell
