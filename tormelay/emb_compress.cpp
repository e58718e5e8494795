/*
 * Decodes a block-compressed bit string into bytes, and wraps bytes in blocks that the same
 * decoder reads back. decompress drives everything: when a block's token count runs out,
 * load_block reads a new count and three tables, in that order, since the first table decodes the
 * code lengths of the second. Each token is then a literal, an end mark or a copy of earlier
 * output. All reads go through peek and slide on the shared position_, so reading fields in
 * another order would misread all that follows.
 */
#include "tormelay/emb_compress.h"

#include <algorithm>
#include <string>

#include "tormelay/exceptions.h"

namespace tormelay {

// Fills table_ so that the next table_width_ bits index the symbol directly. A code of length l
// owns 2^(width - l) neighbouring entries: lengths {1, 2, 2} give width 2 and entries 0, 0, 1, 2.
// Length 0 means that the symbol has no code.
Huffman::Huffman(std::vector<int> lengths) : lengths_(std::move(lengths)) {
    for (const int l : lengths_) {
        if (l > 16) throw FormatError("compressed data: a code is longer than 16 bits");
        table_width_ = std::max(table_width_, l);
    }
    if (table_width_ == 0) throw FormatError("compressed data: a code table without codes");
    table_.assign(std::size_t{1} << table_width_, -1);
    std::size_t at = 0;
    for (int l = 1; l <= table_width_; ++l) {
        const std::size_t span = std::size_t{1} << (table_width_ - l);
        for (std::size_t symbol = 0; symbol < lengths_.size(); ++symbol) {
            if (lengths_[symbol] != l) continue;
            if (at + span > table_.size()) throw FormatError("compressed data: a code table holds too many codes");
            std::fill_n(table_.begin() + static_cast<std::ptrdiff_t>(at), span, static_cast<std::int16_t>(symbol));
            at += span;
        }
    }
}

std::pair<int, int> Huffman::lookup(std::uint32_t window) const {
    // A one-value table reports length 0, so the caller's slide does not move.
    if (table_.empty()) return {default_value_, 0};
    const int symbol = table_[window >> (16 - table_width_)];
    // A table whose codes do not fill it leaves bit patterns that no code starts.
    if (symbol < 0) throw FormatError("compressed data: a bit pattern that no code starts");
    return {symbol, lengths_[static_cast<std::size_t>(symbol)]};
}

// Does not move position_. Zeros past the end let lookup ask for 16 bits even when the last code
// is shorter.
std::uint32_t EmbCompress::peek(int bits) const {
    std::uint32_t v = 0;
    std::uint64_t p = position_;
    for (int i = 0; i < bits; ++i, ++p) {
        const std::uint64_t byte = p >> 3;
        const std::uint32_t bit = byte < input_.size() ? (input_[byte] >> (7 - (p & 7))) & 1u : 0u;
        v = v << 1 | bit;
    }
    return v;
}

// Three bits hold 0 to 6 directly; 7 is extended by one for each 1 bit up to a 0 bit, so 111 110
// is 9. The result can reach 20, and the Huffman constructor refuses lengths above 16.
int EmbCompress::read_variable_length() {
    int v = static_cast<int>(pop(3));
    if (v == 7) {
        for (int i = 0; i < 13; ++i) {
            if (pop(1) == 0) break;
            ++v;
        }
    }
    return v;
}

int EmbCompress::lookup(const Huffman& table) {
    const auto [symbol, length] = table.lookup(peek(16));
    slide(length);
    return symbol;
}

Huffman EmbCompress::load_length_code_table() {
    const int n = static_cast<int>(pop(5));
    if (n == 0) return Huffman(static_cast<int>(pop(5)));
    std::vector<int> lengths(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n;) {
        // After the third length, two bits tell how many of the following symbols (0 to 3) have no
        // code. A list of three or fewer does not contain this field.
        if (i == 3) {
            i += static_cast<int>(pop(2));
            // A skip past the end of the list leaves the rest at 0.
            if (i >= n) break;
        }
        lengths[static_cast<std::size_t>(i)] = read_variable_length();
        ++i;
    }
    return Huffman(std::move(lengths));
}

// Symbols 0, 1 and 2 of the length code skip 1, 3 to 18 or 20 to 531 characters, leaving their
// lengths at 0; a higher symbol c stands for the length c - 2. A skip may run past n, which just
// ends the loop.
Huffman EmbCompress::load_character_table(const Huffman& length_codes) {
    const int n = static_cast<int>(pop(9));
    if (n == 0) return Huffman(static_cast<int>(pop(9)));
    std::vector<int> lengths(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n;) {
        const int c = lookup(length_codes);
        if (c == 0) {
            i += 1;
        } else if (c == 1) {
            i += 3 + static_cast<int>(pop(4));
        } else if (c == 2) {
            i += 20 + static_cast<int>(pop(9));
        } else {
            lengths[static_cast<std::size_t>(i)] = c - 2;
            ++i;
        }
    }
    return Huffman(std::move(lengths));
}

Huffman EmbCompress::load_position_table() {
    const int n = static_cast<int>(pop(5));
    if (n == 0) return Huffman(static_cast<int>(pop(5)));
    std::vector<int> lengths(static_cast<std::size_t>(n), 0);
    for (int& l : lengths) l = read_variable_length();
    return Huffman(std::move(lengths));
}

void EmbCompress::load_block() {
    block_elements_ = pop(16);
    const Huffman length_codes = load_length_code_table();
    character_huffman_ = load_character_table(length_codes);
    distance_huffman_ = load_position_table();
}

std::vector<std::uint8_t> EmbCompress::decompress(std::span<const std::uint8_t> input,
                                                  std::optional<std::size_t> expected_size) {
    input_ = input;
    position_ = 0;
    // Forces a block header to be read before the first token, also when the object is used again.
    block_elements_ = -1;
    const std::uint64_t bits = static_cast<std::uint64_t>(input.size()) * 8;
    // The expected size comes from the file as well: it shapes where decoding stops, never how
    // much memory it may take.
    const std::size_t limit = kMaxExpandedSize;
    std::vector<std::uint8_t> out;
    // The size is tested between tokens, so the output can exceed the expected size, by several
    // values if the last token is a copy.
    while (position_ < bits && (!expected_size || out.size() <= *expected_size)) {
        if (block_elements_ <= 0) load_block();
        --block_elements_;
        const int c = lookup(character_huffman_);
        if (c < 256) {
            out.push_back(static_cast<std::uint8_t>(c));
        } else if (c == 510) {
            break;
        } else {
            // Symbol 256 is the shortest copy, 3 values.
            const int length = c - 253;
            const int p = lookup(distance_huffman_);
            // p gives the bit count of the distance, whose leading 1 is implied: p = 3 reads two
            // more bits for 4 to 7. Distance 0 means the value just written, hence the extra 1 in
            // the check and in `from`.
            const std::uint64_t distance = p == 0 ? 0 : (std::uint64_t{1} << (p - 1)) + pop(p - 1);
            if (distance + 1 > out.size()) throw FormatError("compressed data: a copy reaches before the start");
            if (out.size() + static_cast<std::size_t>(length) > limit) {
                throw FormatError("compressed data: more than " + std::to_string(limit) + " values");
            }
            const std::size_t from = out.size() - static_cast<std::size_t>(distance) - 1;
            // One value at a time: a copy may repeat values it has just appended.
            for (int k = 0; k < length; ++k) out.push_back(out[from + static_cast<std::size_t>(k)]);
        }
        if (out.size() > limit) throw FormatError("compressed data: more than " + std::to_string(limit) + " values");
    }
    return out;
}

std::vector<std::uint8_t> expand(std::span<const std::uint8_t> data, std::optional<std::size_t> expected_size) {
    return EmbCompress().decompress(data, expected_size);
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data) {
    // A block counts at most 65535 tokens in its 16-bit count, read most significant byte first;
    // longer data takes several stored blocks, each starting on a byte boundary.
    constexpr std::size_t kBlock = 0xFFFF;
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + (data.size() / kBlock + 1) * 6);
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, data.size() - at);
        // After the count, the header reads as 0 and 10 (every length code is 10, using no bits),
        // 256 (that many characters, each of length 10 - 2 = 8), then 1 and 11 (a distance table
        // with one code of 11 bits). With 256 codes of 8 bits in symbol order, each byte is its
        // own code, and the header fills exactly 48 bits.
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xFF), 0x02, 0xA0, 0x01, 0xFE});
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
}

}  // namespace tormelay
