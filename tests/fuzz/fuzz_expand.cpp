// libFuzzer entry for the HUS block decompressor. The first two bytes give the expected size
// (none when both are 0xFF), the rest is the compressed stream. A damaged stream may end in a
// FormatError; anything else is a fault, and so is an output beyond the decompressor's bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "tormelay/emb_compress.h"
#include "tormelay/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t expected = static_cast<std::size_t>(data[0]) << 8 | data[1];
    const std::optional<std::size_t> expected_size = expected == 0xFFFF ? std::nullopt : std::optional(expected);
    try {
        const auto out = tormelay::expand(std::span<const std::uint8_t>(data + 2, size - 2), expected_size);
        if (out.size() > tormelay::kMaxExpandedSize) std::abort();
    } catch (const tormelay::FormatError&) {}
    return 0;
}
