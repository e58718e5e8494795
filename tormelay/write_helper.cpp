/*
 * Turns integers, floats and text into bytes at the current position of a ByteWriter. The integer
 * writers reduce to single-byte puts, the float writer passes its bit pattern to the 32-bit
 * integer writer, and text is either copied as UTF-8 or decoded one code point at a time and
 * encoded again. Each write advances the position, so fields land in the order of the calls unless
 * the caller seeks.
 */
#include "tormelay/write_helper.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "toolkit/text.h"
#include "tormelay/read_helper.h"

namespace tormelay {

// The general path, for a position that is not at the end of the data. The bytes must not come
// from this writer's own buffer, because growing it can move the storage they point to.
void ByteWriter::write_inside(std::span<const std::uint8_t> bytes) {
    // After a seek past the end, the gap is filled with zeros first, which also keeps the
    // subtraction below from wrapping.
    if (pos_ > buf_.size()) buf_.resize(pos_, 0);
    // The part that overwrites existing data; the rest is appended. With 10 bytes stored and the
    // position at 8, writing 4 bytes replaces 2, appends 2 and leaves the position at 12.
    const std::size_t overlap = std::min(bytes.size(), buf_.size() - pos_);
    if (overlap > 0) std::memcpy(buf_.data() + pos_, bytes.data(), overlap);
    buf_.insert(buf_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overlap), bytes.end());
    pos_ += bytes.size();
}

namespace {

template <int N, bool Big>
void write_uint(ByteWriter& s, std::int64_t v) {
    // Going unsigned keeps the two's complement bits, so negative values need no special case: -2
    // in two little-endian bytes gives FE FF. Higher bits are dropped without an error.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < N; ++i) {
        // For three bytes big-endian the shifts are 16, 8, 0, so 0x123456 is written as 12 34 56;
        // little-endian reverses them.
        const int shift = Big ? 8 * (N - 1 - i) : 8 * i;
        s.put(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    }
}

// Decodes one code point from UTF-8 text that is known or assumed to be well formed; bytes
// that do not decode are refused.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow; a continuation byte (0x80 to 0xBF) cannot start a
    // character and gives -1.
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    // Also refuses a sequence cut off by the end of the text, so the loop below stays in bounds.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        throw std::invalid_argument("text is not valid UTF-8");
    }
    std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) throw std::invalid_argument("text is not valid UTF-8");
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The index moves only after a full decode, to the start of the next character.
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

void write_int_8(ByteWriter& s, std::int64_t v) { s.put(static_cast<std::uint8_t>(v & 0xFF)); }
void write_int_array_8(ByteWriter& s, std::span<const std::int64_t> values) {
    for (auto v : values) write_int_8(s, v);
}
void write_int_array_8(ByteWriter& s, std::initializer_list<std::int64_t> values) {
    for (auto v : values) write_int_8(s, v);
}
void write_int_16le(ByteWriter& s, std::int64_t v) { write_uint<2, false>(s, v); }
void write_int_16be(ByteWriter& s, std::int64_t v) { write_uint<2, true>(s, v); }
void write_int_24le(ByteWriter& s, std::int64_t v) { write_uint<3, false>(s, v); }
void write_int_24be(ByteWriter& s, std::int64_t v) { write_uint<3, true>(s, v); }
void write_int_32le(ByteWriter& s, std::int64_t v) { write_uint<4, false>(s, v); }
void write_int_32be(ByteWriter& s, std::int64_t v) { write_uint<4, true>(s, v); }

void write_float_32le(ByteWriter& s, double v) {
    const float f = static_cast<float>(v);
    // Only a finite value that became infinite is refused; an infinity or NaN passed in is written
    // as it is.
    if (std::isinf(f) && std::isfinite(v)) throw std::overflow_error("float too large to pack");
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    write_int_32le(s, bits);
}

void write_string_utf8(ByteWriter& s, std::string_view text) { s.write(text); }

void write_string(ByteWriter& s, std::string_view text, std::string_view encoding) {
    if (encoding == "utf-8" || encoding == "utf8" || encoding == "UTF-8") {
        // Checked before writing, so a refused text leaves the stream untouched. The other
        // encodings write as they decode, so characters ahead of a bad one are already in the
        // stream when the exception is thrown.
        if (!toolkit::valid_utf8(text)) throw std::invalid_argument("text is not valid UTF-8");
        s.write(text);
        return;
    }
    const bool ascii = encoding == "ascii";
    const bool latin = encoding == "latin-1" || encoding == "latin1" || encoding == "iso-8859-1";
    const bool le16 = encoding == "utf-16le";
    const bool be16 = encoding == "utf-16be";
    // An unknown name fails even when the text is empty.
    if (!ascii && !latin && !le16 && !be16) {
        throw std::invalid_argument("unknown encoding: " + std::string(encoding));
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t cp = next_code_point(text, i);
        if (ascii || latin) {
            if (cp > (ascii ? 0x7Fu : 0xFFu)) {
                throw std::invalid_argument("text cannot be encoded as " + std::string(encoding));
            }
            s.put(static_cast<std::uint8_t>(cp));
            continue;
        }
        auto unit = [&](std::uint32_t u) { le16 ? write_int_16le(s, u) : write_int_16be(s, u); };
        // Code points above 0xFFFF need two UTF-16 units, high surrogate first in both byte
        // orders: 0x1F600 leaves 0xF600 after the subtraction and becomes D83D, DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

}  // namespace tormelay
