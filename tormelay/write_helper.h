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
    void write(std::span<const std::uint8_t> bytes) {
        // Writers mostly append; going back to fill in a header takes the general path.
        if (pos_ == buf_.size()) {
            buf_.insert(buf_.end(), bytes.begin(), bytes.end());
            pos_ += bytes.size();
        } else {
            write_inside(bytes);
        }
    }
    void write(std::string_view text) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    void put(std::uint8_t b) {
        if (pos_ == buf_.size()) {
            buf_.push_back(b);
            ++pos_;
        } else {
            write_inside(std::span<const std::uint8_t>(&b, 1));
        }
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
    void write_inside(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::string name_;
};

// Gathers the small writes of a writer's record loop on the stack and appends them to the stream
// a few kilobytes at a time, so a record costs a few stores instead of a call per field. Bytes
// reach the stream only at flush(), which the loop calls once it is done (a failing loop thus
// leaves at most the bytes of its last flush behind, as a failing writer may).
class ByteSink {
public:
    explicit ByteSink(ByteWriter& stream) : stream_(stream) {}
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void put(std::uint8_t b) {
        if (n_ == kSize) flush();
        buf_[n_++] = b;
    }
    void put(std::uint8_t b0, std::uint8_t b1) {
        if (n_ + 2 > kSize) flush();
        buf_[n_] = b0;
        buf_[n_ + 1] = b1;
        n_ += 2;
    }
    void put(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
        if (n_ + 3 > kSize) flush();
        buf_[n_] = b0;
        buf_[n_ + 1] = b1;
        buf_[n_ + 2] = b2;
        n_ += 3;
    }
    // The low 16 bits of `v`, least significant byte first.
    void put_16le(std::int64_t v) {
        put(static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void flush() {
        stream_.write(std::span<const std::uint8_t>(buf_, n_));
        n_ = 0;
    }

private:
    static constexpr std::size_t kSize = 4096;
    ByteWriter& stream_;
    std::size_t n_ = 0;
    std::uint8_t buf_[kSize];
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
