#pragma once
// Truncation-and-mutation sweep for binary readers.
//
// Runs a reader on every prefix of a valid file and on copies with single bits flipped. Each
// run must either succeed or throw an exception derived from std::exception; the sanitizers of
// the test build turn any read past the end, overflow or leak of control into a failure.
//
// Usage:
//   tormelay_test::sweep(bytes, [](tormelay::ReadCursor& c) {
//     tormelay::EmbPattern p;
//     MyReader.read(c, p, {});
//   });
// `read_file` may also call tormelay::read_embroidery or any reader entry point.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tormelay/read_helper.h"

namespace tormelay_test {

struct SweepOptions {
    // Flip every bit of the first `flip_all_bits_of` bytes (headers hold the counts and offsets
    // that crafted files abuse), then one bit per byte at `flip_stride` intervals after that.
    std::size_t flip_all_bits_of = 512;
    std::size_t flip_stride = 1;
    // Prefixes are tried at every length up to this, then at `prefix_stride` intervals.
    std::size_t prefix_all_up_to = 4096;
    std::size_t prefix_stride = 7;
    std::string name;  // the cursor's name (some readers derive companion files from it)
};

// Returns a description of the first failure, or empty text.
inline std::string run_one(const std::vector<std::uint8_t>& data,
                           const std::function<void(tormelay::ReadCursor&)>& read_file, const std::string& name) {
    tormelay::ReadCursor cursor(std::span<const std::uint8_t>(data), name);
    try {
        read_file(cursor);
    } catch (const std::exception&) {
        // A clear error is an acceptable outcome for damaged input.
    } catch (...) {
        return "threw something that is not a std::exception";
    }
    if (cursor.tell() > data.size()) return "cursor beyond the end";
    return {};
}

inline void sweep(const std::vector<std::uint8_t>& valid, const std::function<void(tormelay::ReadCursor&)>& read_file,
                  const SweepOptions& options = {}) {
    for (std::size_t len = 0; len <= valid.size();
         len += (len < options.prefix_all_up_to ? 1 : options.prefix_stride)) {
        std::vector<std::uint8_t> prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(len));
        const std::string failure = run_one(prefix, read_file, options.name);
        ASSERT_TRUE(failure.empty()) << failure << " (prefix of " << len << " bytes)";
    }
    std::vector<std::uint8_t> mutated = valid;
    for (std::size_t i = 0; i < valid.size(); i += (i < options.flip_all_bits_of ? 1 : options.flip_stride)) {
        const int bits = i < options.flip_all_bits_of ? 8 : 1;
        for (int b = 0; b < bits; ++b) {
            const int bit = bits == 8 ? b : static_cast<int>(i % 8);
            mutated[i] ^= static_cast<std::uint8_t>(1u << bit);
            const std::string failure = run_one(mutated, read_file, options.name);
            mutated[i] = valid[i];
            ASSERT_TRUE(failure.empty()) << failure << " (bit " << bit << " of byte " << i << " flipped)";
        }
    }
}

}  // namespace tormelay_test
