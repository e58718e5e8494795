/*
 * Works on a tagged value and on a small map that stores such values as a vector of key and value
 * pairs. Most map operations go through the linear find, and set relies on it to keep keys unique,
 * a rule that map equality and erase depend on. Value comparison, truth and text each pick their
 * result from the kind held, so a new kind in the variant needs a look at each of them.
 */
#include "tormelay/value.h"

#include "toolkit/number_text.h"

namespace tormelay {

// Integers beyond 2^53 in size may be rounded here, since a double cannot hold them all exactly.
std::optional<double> Value::number() const {
    if (is_int()) return static_cast<double>(as_int());
    if (is_double()) return as_double();
    if (is_bool()) return as_bool() ? 1.0 : 0.0;
    return std::nullopt;
}

bool Value::truthy() const {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                // NaN differs from 0 and so counts as true.
                return v != 0;
            } else if constexpr (std::is_same_v<T, PecGraphic>) {
                return true;
            } else {
                // Only the length counts for text, lists and bytes: the text "0" and the list
                // [0.0] are both true.
                return !v.empty();
            }
        },
        v_);
}

bool Value::operator==(const Value& other) const {
    // Kinds must match before contents are compared, so the integer 1 and the double 1.0 are
    // unequal although number() gives 1.0 for both. The match also keeps the std::get below from
    // throwing.
    if (v_.index() != other.v_.index()) return false;
    if (is_graphic()) {
        const auto& a = as_graphic();
        const auto& b = other.as_graphic();
        // Threads compare by pointer, so two icons with separate thread objects differ even if
        // those objects hold the same data.
        return a.graphic == b.graphic && a.stride == b.stride && a.thread == b.thread;
    }
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            // Graphics were settled above; this branch is here because PecGraphic has no
            // operator== and the generic comparison would not compile for it.
            if constexpr (std::is_same_v<T, PecGraphic>) {
                return false;
            } else {
                return a == std::get<T>(other.v_);
            }
        },
        v_);
}

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    // Going through set means a repeated key keeps its first position but takes its last value.
    for (const auto& e : entries) set(e.first, e.second);
}

void ValueMap::set(std::string_view key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
    // Appending may reallocate the vector, which invalidates pointers obtained earlier from find.
    entries_.emplace_back(std::string(key), std::move(value));
}

const Value* ValueMap::find(std::string_view key) const {
    for (const auto& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

Value* ValueMap::find(std::string_view key) {
    for (auto& e : entries_) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

bool ValueMap::operator==(const ValueMap& other) const {
    if (size() != other.size()) return false;
    // With equal sizes and unique keys, finding each of our keys in the other map is enough; no
    // reverse pass is needed.
    for (const auto& [key, value] : entries_) {
        const Value* theirs = other.find(key);
        if (!theirs || !(*theirs == value)) return false;
    }
    return true;
}

Value ValueMap::get(std::string_view key, Value fallback) const {
    const Value* v = find(key);
    // A key that is present with a null value yields that null, not the fallback.
    return v ? *v : fallback;
}

bool ValueMap::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            // Erasing invalidates the iterator, so the loop must end here; unique keys mean there
            // is no second match to look for.
            return true;
        }
    }
    return false;
}

std::string value_text(const Value& v) {
    if (v.is_string()) return v.as_string();
    if (v.is_bool()) return v.as_bool() ? "True" : "False";
    if (v.is_int()) return std::to_string(v.as_int());
    if (v.is_double()) return toolkit::shortest_text(v.as_double());
    if (v.is_numbers()) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.as_numbers().size(); ++i) {
            if (i) out += ", ";
            toolkit::append_shortest_text(out, v.as_numbers()[i]);
        }
        return out + "]";
    }
    if (v.is_bytes()) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string out;
        for (std::uint8_t b : v.as_bytes()) {
            // High digit first, two digits per byte: 0x0F gives "0f".
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
        return out;
    }
    return "None";
}

}  // namespace tormelay
