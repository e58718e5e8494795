#pragma once
// The block compression of HUS files: canonical code tables for literals, copies of earlier
// output and copy distances, read from one bit string, most significant bit first.
//
// Nothing from the file is trusted: code lengths and tables are checked, a copy never reaches
// before the start of the output, and the output never grows beyond a fixed bound, so a crafted
// stream ends in a FormatError within bounded memory and time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tormelay {

// The most values `expand` produces, whatever the stream and the expected size say.
inline constexpr std::size_t kMaxExpandedSize = std::size_t{1} << 24;

// A canonical code table: shorter codes first, the lower symbol first among equal lengths.
class Huffman {
public:
    // A table of one value that reads no bits.
    explicit Huffman(int default_value = 0) : default_value_(default_value) {}
    // FormatError for a code length above 16, no symbol at all, or codes that do not fit.
    explicit Huffman(std::vector<int> lengths);

    // The symbol of the code at the start of `window` (the next 16 bits), and its length.
    std::pair<int, int> lookup(std::uint32_t window) const;

private:
    std::vector<int> lengths_;
    int default_value_ = 0;
    std::vector<std::int16_t> table_;  // -1: no code starts so
    int table_width_ = 0;
};

class EmbCompress {
public:
    std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input, std::optional<std::size_t> expected_size);

    // The bit reader: bits beyond the end of the input read as 0.
    std::uint32_t peek(int bits) const;
    void slide(int bits) { position_ += static_cast<std::uint64_t>(bits); }
    std::uint32_t pop(int bits) {
        const std::uint32_t v = peek(bits);
        slide(bits);
        return v;
    }
    int read_variable_length();
    int lookup(const Huffman& table);
    void load_block();

private:
    Huffman load_length_code_table();
    Huffman load_character_table(const Huffman& length_codes);
    Huffman load_position_table();

    std::span<const std::uint8_t> input_;
    std::uint64_t position_ = 0;
    std::int64_t block_elements_ = -1;
    Huffman character_huffman_;
    Huffman distance_huffman_;
};

// The decompressed values; with an expected size, decoding stops before the next token once the
// output holds more values than that.
std::vector<std::uint8_t> expand(std::span<const std::uint8_t> data, std::optional<std::size_t> expected_size = {});

// The data as stored blocks of up to 65535 bytes, each a header whose tables code every byte as
// itself followed by its bytes; no data gives no bytes.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data);

}  // namespace tormelay
