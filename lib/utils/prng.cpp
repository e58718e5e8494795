/*
 * Turns a seed text into numbers by hashing it, scales them to doubles, and stretches one seed
 * into a sequence of any length by hashing it again with a rising block number. The state lives in
 * the iterator alone, so two iterators with equal seeds give equal sequences.
 */
#include "lib/utils/prng.h"

#include <openssl/evp.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "toolkit/number_text.h"

namespace korvanell {

std::string seed_text(std::string_view v) { return std::string(v); }

std::string seed_text(bool v) { return v ? "True" : "False"; }

std::string seed_text(double v) { return toolkit::shortest_text(v); }

std::array<std::uint32_t, 8> uniform_ints_of(std::string_view seed) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!c || EVP_DigestInit_ex(c.get(), EVP_blake2s256(), nullptr) != 1 ||
        EVP_DigestUpdate(c.get(), seed.data(), seed.size()) != 1 || EVP_DigestFinal_ex(c.get(), digest, &len) != 1 ||
        len != 32)
        throw std::runtime_error("BLAKE2s digest failed");
    std::array<std::uint32_t, 8> out{};
    for (int i = 0; i < 8; ++i) {
        // Shifts fix the byte order whatever the host's is: bytes 0, 0, 1, 2 give 258.
        out[i] = (std::uint32_t(digest[4 * i]) << 24) | (std::uint32_t(digest[4 * i + 1]) << 16) |
                 (std::uint32_t(digest[4 * i + 2]) << 8) | std::uint32_t(digest[4 * i + 3]);
    }
    return out;
}

std::array<double, 8> uniform_floats_of(std::string_view seed) {
    auto ints = uniform_ints_of(seed);
    std::array<double, 8> out{};
    // Dividing by the largest integer lets both ends occur: 4294967295 gives exactly 1.0.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<double>(ints[i]) / MAX_UNIFORM_INT;
    return out;
}

double UniformFloatIterator::next() {
    // pos_ starts at 8, so the first call computes block 0; seed "a" hashes "a/0", and the ninth
    // call hashes "a/1".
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
