#pragma once

// Per-document settings, kept as JSON texts in elements of the korvanell namespace
// inside the document's svg:metadata element:
//
//     <metadata><korvanell:collapse_len_mm>3</korvanell:collapse_len_mm></metadata>
//
// The view holds no state besides the metadata element: every read and write goes to
// the document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"

namespace korvanell {

class KorvanellMetadata {
public:
    // Fills in the default entries min_stitch_len_mm, collapse_len_mm and
    // min_satin_stroke_width_mm from the global settings "default_<key>" where they read
    // as absent, so building the view can change the document.
    explicit KorvanellMetadata(const host::Node& root);

    // The value of a key; nullopt when the entry is empty or not valid JSON. Reading a
    // key that has no entry adds an empty entry of that name.
    std::optional<nlohmann::ordered_json> operator[](std::string_view key);
    std::optional<nlohmann::ordered_json> get(std::string_view key) { return (*this)[key]; }
    // The same value, but a missing entry stays missing: a read that leaves the document as
    // it is.
    std::optional<nlohmann::ordered_json> peek(std::string_view key) const;
    // The value of a key as a number: a JSON number, or text that reads as one.
    std::optional<double> number(std::string_view key);

    // Writes the value as JSON text (", " and ": " separators, non-ASCII escaped).
    void set(std::string_view key, const nlohmann::ordered_json& value);

    // Removes the first entry of that key; nothing happens without one.
    void erase(std::string_view key);

    // Local names of the korvanell entries, in document order (repeats included).
    std::vector<std::string> keys() const;
    std::size_t size() const;

    // Every key with its value (null when absent); the first entry of a key counts.
    nlohmann::ordered_json to_json();

    host::Node metadata() const { return metadata_; }

private:
    host::Node find(std::string_view key) const;
    host::Node find_or_add(std::string_view key);

    host::Node root_;
    host::Node metadata_;
};

// "{namespace}local" -> "local"; any other text unchanged.
std::string strip_namespace(std::string_view tag);

}  // namespace korvanell
