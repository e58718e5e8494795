#pragma once

// A JSON settings object with attribute-style access: reading a missing attribute stores a
// new empty object under that name and returns it, so that nested settings can be read
// and written without checking each level first. Names beginning with "_" are reserved
// for the object itself and cannot be read as items.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvanell {

// Reading a reserved attribute name.
class AttributeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DotDict {
public:
    using json = nlohmann::ordered_json;

    DotDict() : data_(json::object()) {}
    // From a JSON object (a null value gives an empty one). Throws std::invalid_argument
    // for any other JSON value.
    explicit DotDict(json object);

    // The item of that key; a missing key gets a new empty object, which is returned.
    // Throws AttributeError for names beginning with "_".
    json& get(std::string_view name);
    const json& get(std::string_view name) const;  // missing: throws std::out_of_range

    // The same read on a nested object: attr(d.get("a"), "b") reads a.b. Throws
    // std::invalid_argument when `object` is not a JSON object.
    static json& attr(json& object, std::string_view name);

    void set(std::string_view name, json value);
    void erase(std::string_view name);
    bool contains(std::string_view name) const { return data_.contains(name); }

    // Lays the members of a JSON object over this one.
    void update(const json& object);

    const json& data() const { return data_; }
    json& data() { return data_; }

    // "DotDict(" followed by the dictionary's text form and ")"; nested objects are shown as
    // DotDict too, objects inside lists as plain dictionaries.
    std::string to_string() const;

private:
    json data_;
};

// Literal text form of a JSON value: {'key': value}, [items], 'text', True, False, None.
std::string value_literal(const nlohmann::ordered_json& value, bool objects_as_dotdict = false);

}  // namespace korvanell
