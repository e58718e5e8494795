/*
 * Moves a bounded position through bytes held elsewhere and builds numbers and strings from them.
 * The field readers go through ReadCursor::read, which clamps to what is left, and then judge by
 * the size they got whether the field was complete. The signed helpers work on plain values, so
 * they also serve callers that have already read their bytes.
 */
#include "tormelay/read_helper.h"

#include "toolkit/text.h"

namespace tormelay {

void ReadCursor::seek_relative(std::int64_t delta) {
    if (delta < 0) {
        const auto back = static_cast<std::size_t>(-delta);
        // Going back further than the start stops at 0: from position 10, a delta of -12 gives 0.
        pos_ = back > pos_ ? 0 : pos_ - back;
    } else {
        // The delta is compared with what remains before it is added, so a huge skip cannot wrap
        // the position round.
        seek(static_cast<std::size_t>(delta) > remaining() ? data_.size() : pos_ + static_cast<std::size_t>(delta));
    }
}

std::span<const std::uint8_t> ReadCursor::read(std::size_t n) {
    const std::size_t take = n < remaining() ? n : remaining();
    // The result is a view into the data, not a copy, and is valid only as long as the underlying
    // bytes are.
    auto out = data_.subspan(pos_, take);
    pos_ += take;
    return out;
}

std::span<const std::uint8_t> ReadCursor::read_exact(std::size_t n, std::string_view what) {
    if (n > remaining()) throw FormatError("file is truncated: missing " + std::string(what));
    return read(n);
}

std::optional<std::uint8_t> ReadCursor::read_byte() {
    if (at_end()) return std::nullopt;
    return data_[pos_++];
}

std::optional<std::uint8_t> ReadCursor::peek_byte() const {
    if (at_end()) return std::nullopt;
    return data_[pos_];
}

std::size_t ReadCursor::checked_count(std::uint64_t count, std::size_t item_size, std::string_view what) const {
    // An item size of zero counts as one, which avoids a division by zero and still bounds the
    // count by the bytes left.
    const std::uint64_t size = item_size == 0 ? 1 : item_size;
    // Dividing avoids the overflow that count * size could have. With 10 bytes left and items of
    // 4, two fit and a count of 3 throws.
    if (count > remaining() / size) {
        throw FormatError("file is damaged: " + std::string(what) + " count " + std::to_string(count) +
                          " exceeds the data that follows");
    }
    return static_cast<std::size_t>(count);
}

std::size_t ReadCursor::checked_offset(std::uint64_t offset, std::string_view what) const {
    if (offset > data_.size()) {
        throw FormatError("file is damaged: " + std::string(what) + " (" + std::to_string(offset) +
                          ") lies outside the file");
    }
    return static_cast<std::size_t>(offset);
}

namespace {

template <int N, bool Big>
std::optional<std::uint32_t> read_uint(ReadCursor& s) {
    const auto b = s.read(N);
    if (b.size() < N) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < N; ++i) {
        // The bytes 0x12 0x34 give 0x1234 when Big is set and 0x3412 otherwise.
        const int shift = Big ? 8 * (N - 1 - i) : 8 * i;
        v |= static_cast<std::uint32_t>(b[static_cast<std::size_t>(i)]) << shift;
    }
    return v;
}

}  // namespace

std::optional<std::uint32_t> read_int_8(ReadCursor& s) { return read_uint<1, false>(s); }
std::optional<std::int32_t> read_sint_8(ReadCursor& s) {
    const auto v = read_uint<1, false>(s);
    if (!v) return std::nullopt;
    return signed8(*v);
}
std::optional<std::uint32_t> read_int_16le(ReadCursor& s) { return read_uint<2, false>(s); }
std::optional<std::uint32_t> read_int_16be(ReadCursor& s) { return read_uint<2, true>(s); }
std::optional<std::uint32_t> read_int_24le(ReadCursor& s) { return read_uint<3, false>(s); }
std::optional<std::uint32_t> read_int_24be(ReadCursor& s) { return read_uint<3, true>(s); }
std::optional<std::uint32_t> read_int_32le(ReadCursor& s) { return read_uint<4, false>(s); }
std::optional<std::uint32_t> read_int_32be(ReadCursor& s) { return read_uint<4, true>(s); }

std::vector<int> read_signed(ReadCursor& s, std::size_t n) {
    const auto b = s.read(n);
    std::vector<int> out;
    out.reserve(b.size());
    for (auto c : b) out.push_back(signed8(c));
    return out;
}

std::optional<std::string> read_string_8(ReadCursor& s, std::size_t length) {
    const auto b = s.read(length);
    std::string text(reinterpret_cast<const char*>(b.data()), b.size());
    // The check covers the bytes as cut by the length, so a field that ends inside a multi-byte
    // character gives nothing.
    if (!toolkit::valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> read_string_16(ReadCursor& s, std::size_t length) {
    auto b = s.read(length);
    // This tests the bytes actually read, so data that ends in the middle of a unit is refused
    // too. It also lets the loop below read units in pairs without a further check.
    if (b.size() % 2 != 0) return std::nullopt;
    bool big = false;
    if (b.size() >= 2) {
        if (b[0] == 0xFF && b[1] == 0xFE) {
            b = b.subspan(2);
        } else if (b[0] == 0xFE && b[1] == 0xFF) {
            big = true;
            b = b.subspan(2);
        }
    }
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); i += 2) {
        auto unit = [&](std::size_t k) -> std::uint32_t {
            return big ? (static_cast<std::uint32_t>(b[k]) << 8) | b[k + 1]
                       : (static_cast<std::uint32_t>(b[k + 1]) << 8) | b[k];
        };
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The second half of the pair lies at i + 2 and i + 3, and both must exist before unit
            // reads them.
            if (i + 3 >= b.size()) return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the second half, in addition to the loop's own step.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A second half with no first half before it.
            return std::nullopt;
        }
        toolkit::append_utf8(out, u);
    }
    return out;
}

// Only the low 8 bits count, so wider values may be passed: 0x7F gives 127, 0x80 gives -128 and
// 0xFF gives -1. signed16 and signed24 work the same way at their widths.
int signed8(std::int64_t b) {
    const int v = static_cast<int>(b & 0xFF);
    return v > 127 ? v - 256 : v;
}

int signed16(std::int64_t v) {
    const int x = static_cast<int>(v & 0xFFFF);
    return x > 0x7FFF ? x - 0x10000 : x;
}

int signed24(std::int64_t v) {
    const int x = static_cast<int>(v & 0xFFFFFF);
    return x > 0x7FFFFF ? x - 0x1000000 : x;
}

}  // namespace tormelay
