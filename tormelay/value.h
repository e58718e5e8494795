#pragma once
// The tagged value of settings and metadata, and the insertion-ordered map that holds them.
// Kinds stay apart because the text formats write them differently ("100" vs "100.0").

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tormelay {

class EmbThread;

using Bytes = std::vector<std::uint8_t>;
using Numbers = std::vector<double>;

// A preview icon as the Brother readers keep it: picture bytes, byte stride and thread
// (no thread for icon 0, the whole design).
struct PecGraphic {
    Bytes graphic;
    int stride = 0;
    std::shared_ptr<EmbThread> thread;
};

class Value {
public:
    using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, Numbers, Bytes, PecGraphic>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Numbers n) : v_(std::move(n)) {}
    Value(std::initializer_list<double> n) : v_(Numbers(n)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(PecGraphic g) : v_(std::move(g)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_double() const { return std::holds_alternative<double>(v_); }
    // An integer, a double or a boolean (booleans count as numbers, as in the file formats).
    bool is_number() const { return is_int() || is_double() || is_bool(); }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_numbers() const { return std::holds_alternative<Numbers>(v_); }
    bool is_bytes() const { return std::holds_alternative<Bytes>(v_); }
    bool is_graphic() const { return std::holds_alternative<PecGraphic>(v_); }

    bool as_bool() const { return std::get<bool>(v_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
    double as_double() const { return std::get<double>(v_); }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    const Numbers& as_numbers() const { return std::get<Numbers>(v_); }
    const Bytes& as_bytes() const { return std::get<Bytes>(v_); }
    const PecGraphic& as_graphic() const { return std::get<PecGraphic>(v_); }

    // The number held by an integer, double or boolean; nothing for other kinds.
    std::optional<double> number() const;
    // Truth as the settings test it: a non-empty text or list and a non-zero number are true.
    bool truthy() const;

    const Variant& variant() const { return v_; }
    bool operator==(const Value& other) const;

private:
    Variant v_;
};

// A small map that keeps insertion order; settings and metadata hold a handful of keys, so a
// linear search beats hashing and keeps output order deterministic.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void set(std::string_view key, Value value);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value, or the given default when the key is missing.
    Value get(std::string_view key, Value fallback = Value()) const;
    bool erase(std::string_view key);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // Equal maps hold the same keys with equal values, in whatever order they were set.
    bool operator==(const ValueMap& other) const;

private:
    std::vector<Entry> entries_;
};

using Settings = ValueMap;

// The text a value prints as: a text as it is, "True" or "False", a whole number in decimal,
// another number in its shortest form, a list as "[a, b]", bytes in lower-case hexadecimal,
// and "None" for nothing. A preview icon has no text of its own and prints as "None" too;
// the one writer that shows icons draws them itself.
std::string value_text(const Value& value);

}  // namespace tormelay
