/*
 * Wraps an ordered JSON object whose members are read by name, and prints JSON values in the style
 * of Python literals. Reads through a mutable object create what is absent, while const reads
 * throw, so a chain of mutable reads builds nested objects as it goes. Printing is one recursive
 * walk that appends to a single string, shared by the member and the free function.
 */
#include "lib/utils/dotdict.h"

#include <cstdio>

#include "toolkit/number_text.h"

namespace korvanell {

namespace {

// Runs before the lookup, so a name such as "_x" throws even when that key was stored through
// `set` or `update`, which do not check names. An empty name passes.
void check_attribute_name(std::string_view name) {
    if (!name.empty() && name.front() == '_') {
        throw AttributeError("'DotDict' object has no attribute '" + std::string(name) + "'");
    }
}

// Single quotes are the default; it's becomes "it's", but text holding both kinds stays in single
// quotes with the inner single ones escaped.
std::string string_literal(const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    // Unsigned, so that bytes from 0x80 up fail the control character test below and UTF-8 text
    // passes through unaltered.
    for (unsigned char c : s) {
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += quote;
    return out;
}

// `dotdict` carries down through nested objects but is dropped inside arrays: {"a": [{"b": true}]}
// gives DotDict({'a': [{'b': True}]}).
void repr_into(std::string& out, const nlohmann::ordered_json& v, bool dotdict) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            if (dotdict) out += "DotDict(";
            out += '{';
            bool first = true;
            for (auto& [key, item] : v.items()) {
                if (!first) out += ", ";
                first = false;
                out += string_literal(key);
                out += ": ";
                repr_into(out, item, dotdict);
            }
            out += '}';
            if (dotdict) out += ')';
            break;
        }
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ", ";
                first = false;
                repr_into(out, item, false);
            }
            out += ']';
            break;
        }
        case nlohmann::json::value_t::string: out += string_literal(v.get<std::string>()); break;
        case nlohmann::json::value_t::boolean: out += v.get<bool>() ? "True" : "False"; break;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.get<long long>()); break;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.get<unsigned long long>()); break;
        case nlohmann::json::value_t::number_float: out += toolkit::shortest_text(v.get<double>()); break;
        default: out += "None";
    }
}

}  // namespace

DotDict::DotDict(json object) : data_(std::move(object)) {
    // Must come before the type check, which would reject null.
    if (data_.is_null()) data_ = json::object();
    if (!data_.is_object()) throw std::invalid_argument("DotDict needs a JSON object");
}

nlohmann::ordered_json& DotDict::get(std::string_view name) { return attr(data_, name); }

const nlohmann::ordered_json& DotDict::get(std::string_view name) const {
    check_attribute_name(name);
    auto it = data_.find(name);
    if (it == data_.end()) throw std::out_of_range("no item '" + std::string(name) + "'");
    return *it;
}

nlohmann::ordered_json& DotDict::attr(json& object, std::string_view name) {
    check_attribute_name(name);
    if (!object.is_object())
        throw std::invalid_argument("'" + std::string(name) + "' read from a value that is not an object");
    auto it = object.find(name);
    if (it != object.end()) return *it;
    // The new member goes into vector-backed storage, so references taken earlier to other members
    // of the same object may dangle afterwards.
    return object[std::string(name)] = json::object();
}

void DotDict::set(std::string_view name, json value) { data_[std::string(name)] = std::move(value); }

void DotDict::erase(std::string_view name) { data_.erase(std::string(name)); }

void DotDict::update(const json& object) {
    // Null is refused here, unlike in the constructor. An array would otherwise be merged under
    // its indices as keys.
    if (!object.is_object()) throw std::invalid_argument("DotDict::update needs a JSON object");
    // The merge is shallow: a nested object replaces the old value whole, and a key already
    // present keeps its place in the order.
    for (auto& [key, value] : object.items()) data_[key] = value;
}

std::string DotDict::to_string() const {
    std::string out;
    repr_into(out, data_, true);
    return out;
}

std::string value_literal(const nlohmann::ordered_json& value, bool objects_as_dotdict) {
    std::string out;
    repr_into(out, value, objects_as_dotdict);
    return out;
}

}  // namespace korvanell
