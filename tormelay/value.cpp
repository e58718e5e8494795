#include "tormelay/value.h"

namespace tormelay {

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
                return v != 0;
            } else if constexpr (std::is_same_v<T, PecGraphic>) {
                return true;
            } else {
                return !v.empty();
            }
        },
        v_);
}

bool Value::operator==(const Value& other) const {
    if (v_.index() != other.v_.index()) return false;
    if (is_graphic()) {
        const auto& a = as_graphic();
        const auto& b = other.as_graphic();
        return a.graphic == b.graphic && a.stride == b.stride && a.thread == b.thread;
    }
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, PecGraphic>) {
                return false;
            } else {
                return a == std::get<T>(other.v_);
            }
        },
        v_);
}

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}

void ValueMap::set(std::string_view key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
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

Value ValueMap::get(std::string_view key, Value fallback) const {
    const Value* v = find(key);
    return v ? *v : fallback;
}

bool ValueMap::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace tormelay
