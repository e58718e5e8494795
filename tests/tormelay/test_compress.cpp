#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tormelay/emb_compress.h"
#include "tormelay/exceptions.h"

using namespace tormelay;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits written most significant first, as the decoder reads them.
class BitWriter {
public:
    BitWriter& put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (n_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (n_ % 8));
            ++n_;
        }
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t n_ = 0;
};

// A block header whose literals, copies and end code all have 9-bit codes equal to their symbol
// and whose position table is the single value p.
BitWriter& block(BitWriter& w, std::uint32_t tokens, std::uint32_t position, std::uint32_t char_length_code = 11,
                 std::uint32_t symbols = 511) {
    w.put(tokens, 16);
    w.put(0, 5).put(char_length_code, 5);  // every character length is this code minus 2
    w.put(symbols, 9);
    return w.put(0, 5).put(position, 5);
}

Bytes random_bytes(std::size_t n) {
    std::mt19937 gen(7);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(gen());
    return out;
}

}  // namespace

TEST(Compress, ExpandGivesBackWhatCompressStored) {
    const Bytes cases[] = {{}, {42}, Bytes(1000, 0x80), random_bytes(65536), random_bytes(150000)};
    for (const Bytes& data : cases) {
        SCOPED_TRACE(data.size());
        EXPECT_EQ(expand(compress(data)), data);
        EXPECT_EQ(expand(compress(data), data.size()), data);
    }
    // Stored blocks: the count, the four header bytes, then the data itself.
    EXPECT_EQ(compress(Bytes{1, 2, 3}), (Bytes{0, 3, 0x02, 0xA0, 0x01, 0xFE, 1, 2, 3}));
}

TEST(Compress, CopiesReachBackByTheirDistance) {
    struct Case {
        const char* what;
        std::uint32_t position;
        std::vector<std::pair<std::uint32_t, int>> tokens;  // value, bits
        Bytes expected;
    };
    const Case cases[] = {
        {"position 0 repeats the last value", 0, {{65, 9}, {256, 9}}, {65, 65, 65, 65}},
        {"position 1 copies from two values back", 1, {{1, 9}, {2, 9}, {256, 9}}, {1, 2, 1, 2, 1}},
        {"position 3 with the bits 10 copies from seven values back",
         3,
         {{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {256, 9}, {2, 2}},
         {0, 1, 2, 3, 4, 5, 6, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitWriter w;
        std::uint32_t tokens = 0;
        for (const auto& [value, bits] : c.tokens) tokens += bits == 9;
        block(w, tokens + 1, c.position);
        for (const auto& [value, bits] : c.tokens) w.put(value, bits);
        // The end code: the bits that pad the last byte would otherwise read as another block.
        w.put(510, 9);
        EXPECT_EQ(expand(w.bytes()), c.expected);
    }

    // With an expected size, decoding stops before the next token once the output is larger;
    // the copy that got it there is kept whole.
    BitWriter w;
    block(w, 5, 1).put(1, 9).put(2, 9).put(256, 9).put(9, 9).put(510, 9);
    EXPECT_EQ(expand(w.bytes(), 2), (Bytes{1, 2, 1, 2, 1}));
    EXPECT_EQ(expand(w.bytes()), (Bytes{1, 2, 1, 2, 1, 9}));
}

TEST(Compress, CraftedStreamsAreErrors) {
    struct Case {
        const char* what;
        Bytes stream;
    };
    BitWriter before_start;
    block(before_start, 1, 0).put(256, 9);
    BitWriter too_long;
    block(too_long, 1, 0, 20);  // codes of 18 bits
    BitWriter too_many;
    block(too_many, 1, 0, 3, 3);  // three codes of one bit
    BitWriter unused_code;
    block(unused_code, 1, 0, 11, 257).put(300, 9);  // 257 codes leave 300 without a symbol
    BitWriter no_codes;
    no_codes.put(1, 16).put(0, 5).put(0, 5).put(5, 9);  // five symbols, all skipped
    const Case cases[] = {
        {"a copy before the start", before_start.bytes()},     {"a code longer than 16 bits", too_long.bytes()},
        {"more codes than the table holds", too_many.bytes()}, {"a bit pattern no code starts", unused_code.bytes()},
        {"a table without codes", no_codes.bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(expand(c.stream), FormatError);
    }

    // Tokens that read no bits at all: a single-value table of the longest copy. The output
    // bound ends them, not the memory.
    BitWriter bomb;
    bomb.put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(65, 9).put(0, 5).put(0, 5);
    for (int i = 0; i < 3; ++i) bomb.put(0xFFFF, 16).put(0, 5).put(0, 5).put(0, 9).put(509, 9).put(0, 5).put(0, 5);
    EXPECT_THROW(expand(bomb.bytes()), FormatError);
}
