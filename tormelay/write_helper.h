#pragma once
// An in-memory output stream and the fixed-width field writers. Values are stored as the low
// bits of their two's complement, so -1 gives all ones and 0x1234 in one byte gives 0x34.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tormelay {

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::string name) : name_(std::move(name)) {}

    // The file name the bytes are meant for (may be empty).
    const std::string& name() const { return name_; }
    void reserve(std::size_t n) { buf_.reserve(n); }

    // Writes at the current position, overwriting and then extending the data.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    void put(std::uint8_t b) {
        if (pos_ == buf_.size()) {
            buf_.push_back(b);
        } else {
            buf_[pos_] = b;
        }
        ++pos_;
    }

    std::size_t tell() const { return pos_; }
    // Seeking past the end pads with zero bytes when something is written there.
    void seek(std::size_t pos) { pos_ = pos; }
    void seek_end() { pos_ = buf_.size(); }

    const std::vector<std::uint8_t>& bytes() const { return buf_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(buf_.data()), buf_.size()}; }
    std::string str() const { return std::string(view()); }
    // Hands the bytes over without copying them and starts again empty.
    std::vector<std::uint8_t> take() {
        pos_ = 0;
        return std::exchange(buf_, {});
    }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::string name_;
};

void write_int_8(ByteWriter& s, std::int64_t v);
void write_int_array_8(ByteWriter& s, std::span<const std::int64_t> values);
void write_int_array_8(ByteWriter& s, std::initializer_list<std::int64_t> values);
void write_int_16le(ByteWriter& s, std::int64_t v);
void write_int_16be(ByteWriter& s, std::int64_t v);
void write_int_24le(ByteWriter& s, std::int64_t v);
void write_int_24be(ByteWriter& s, std::int64_t v);
void write_int_32le(ByteWriter& s, std::int64_t v);
void write_int_32be(ByteWriter& s, std::int64_t v);
// Nearest single-precision value, little-endian; std::overflow_error beyond the float range.
void write_float_32le(ByteWriter& s, double v);
// Encodings: "utf-8"/"utf8", "ascii", "latin-1"/"latin1"/"iso-8859-1", "utf-16le", "utf-16be"
// (text is UTF-8). A text the encoding cannot represent fails with std::invalid_argument.
void write_string(ByteWriter& s, std::string_view text, std::string_view encoding = "utf-8");
void write_string_utf8(ByteWriter& s, std::string_view text);

}  // namespace tormelay
