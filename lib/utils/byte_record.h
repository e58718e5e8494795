#pragma once

// Records of bytes kept in the stitch cache: numbers as this machine stores them (the cache
// never leaves it), texts and counts with a four-byte length. The reader checks every length
// against the bytes left before it allocates, and throws TruncatedRecord for a record that is
// short or damaged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace korvanell {

struct TruncatedRecord {};

class RecordWriter {
public:
    std::string out;

    template <class T>
    void put(T v) {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out.append(buf, sizeof(T));
    }
    void u8(std::uint8_t v) { put(v); }
    void u32(std::uint32_t v) { put(v); }
    void f64(double v) { put(v); }
    void flag(bool v) { u8(v ? 1 : 0); }
    void text(std::string_view t) {
        u32(static_cast<std::uint32_t>(t.size()));
        out.append(t);
    }
    void opt_text(const std::optional<std::string>& t) {
        flag(t.has_value());
        if (t) text(*t);
    }
    void opt_f64(const std::optional<double>& v) {
        flag(v.has_value());
        if (v) f64(*v);
    }
};

class RecordReader {
public:
    explicit RecordReader(std::string_view data) : data_(data) {}

    std::size_t left() const { return data_.size() - pos_; }
    template <class T>
    T get() {
        if (left() < sizeof(T)) throw TruncatedRecord{};
        T v;
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::uint8_t u8() { return get<std::uint8_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }
    double f64() { return get<double>(); }
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1) throw TruncatedRecord{};
        return v == 1;
    }
    // A count of items each at least `min_size` bytes long.
    std::size_t count(std::size_t min_size) {
        const std::size_t n = u32();
        if (n > left() / std::max<std::size_t>(min_size, 1)) throw TruncatedRecord{};
        return n;
    }
    std::string_view bytes(std::size_t n) {
        if (n > left()) throw TruncatedRecord{};
        const std::string_view b = data_.substr(pos_, n);
        pos_ += n;
        return b;
    }
    std::string text() { return std::string(bytes(u32())); }
    std::optional<std::string> opt_text() {
        if (!flag()) return std::nullopt;
        return text();
    }
    std::optional<double> opt_f64() {
        if (!flag()) return std::nullopt;
        return f64();
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

}  // namespace korvanell
