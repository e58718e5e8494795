#pragma once
// Bounds-checked reading of a file held in memory, and the fixed-width field readers.
//
// Every reader works on a ReadCursor. The field readers never read past the end: at the end of
// the data they consume what is left and give "no value" (std::nullopt), so a reader can stop at
// the last complete record. Where a short file cannot be read on, `need` turns that into a
// FormatError. A count or length taken from a file must pass `checked_count` before it sizes
// anything, so crafted counts never allocate beyond the file's own size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tormelay/exceptions.h"

namespace tormelay {

class ReadCursor {
public:
    ReadCursor() = default;
    explicit ReadCursor(std::span<const std::uint8_t> data, std::string name = {})
        : data_(data), name_(std::move(name)) {}
    explicit ReadCursor(const std::vector<std::uint8_t>& data, std::string name = {})
        : data_(data), name_(std::move(name)) {}
    explicit ReadCursor(std::string_view text, std::string name = {})
        : data_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), name_(std::move(name)) {}

    // The file name the data came from (may be empty); some readers look for companion files.
    const std::string& name() const { return name_; }
    std::size_t size() const { return data_.size(); }
    std::size_t tell() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ >= data_.size(); }
    std::span<const std::uint8_t> data() const { return data_; }
    // The bytes from the current position to the end, as text (for the text formats).
    std::string_view remaining_text() const {
        return {reinterpret_cast<const char*>(data_.data()) + pos_, remaining()};
    }

    // Positions past the end are clamped to the end: every later read then finds no data.
    void seek(std::size_t pos) { pos_ = pos < data_.size() ? pos : data_.size(); }
    void seek_relative(std::int64_t delta);
    void skip(std::size_t n) { seek_relative(static_cast<std::int64_t>(n < SIZE_MAX / 2 ? n : SIZE_MAX / 2)); }

    // Up to n bytes; fewer (possibly none) at the end. They are consumed.
    std::span<const std::uint8_t> read(std::size_t n);
    // Exactly n bytes, or FormatError naming `what` (nothing is consumed then).
    std::span<const std::uint8_t> read_exact(std::size_t n, std::string_view what);
    std::optional<std::uint8_t> read_byte();
    std::optional<std::uint8_t> peek_byte() const;

    // Throws FormatError unless `count` items of `item_size` bytes fit in the remaining data.
    std::size_t checked_count(std::uint64_t count, std::size_t item_size, std::string_view what) const;
    // Throws FormatError unless `offset` lies within the data (the end itself counts as inside).
    std::size_t checked_offset(std::uint64_t offset, std::string_view what) const;

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string name_;
};

// Turns "no value" into a FormatError naming the field.
template <class T>
T need(std::optional<T> v, std::string_view what) {
    if (!v) throw FormatError("file is truncated: missing " + std::string(what));
    return *v;
}

std::optional<std::uint32_t> read_int_8(ReadCursor& s);
std::optional<std::int32_t> read_sint_8(ReadCursor& s);
std::optional<std::uint32_t> read_int_16le(ReadCursor& s);
std::optional<std::uint32_t> read_int_16be(ReadCursor& s);
std::optional<std::uint32_t> read_int_24le(ReadCursor& s);
std::optional<std::uint32_t> read_int_24be(ReadCursor& s);
std::optional<std::uint32_t> read_int_32le(ReadCursor& s);
std::optional<std::uint32_t> read_int_32be(ReadCursor& s);
// The bytes read (up to n) as signed 8-bit numbers.
std::vector<int> read_signed(ReadCursor& s, std::size_t n);
// Up to `length` bytes decoded as UTF-8; nothing when they are not valid UTF-8.
std::optional<std::string> read_string_8(ReadCursor& s, std::size_t length);
// Up to `length` bytes decoded as UTF-16 (a leading byte-order mark is removed and chooses the
// byte order, else little-endian), returned as UTF-8; nothing for an odd count or a broken pair.
std::optional<std::string> read_string_16(ReadCursor& s, std::size_t length);

int signed8(std::int64_t b);
int signed16(std::int64_t v);
int signed24(std::int64_t v);

}  // namespace tormelay
