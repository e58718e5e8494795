/*
 * Stores settings as JSON text in child elements of the document's metadata element and reads them
 * back. Lookups by key go through find(), where the first element of that name wins. Indexing,
 * number() and set() use find_or_add() and so can add an element, while peek(), erase(), keys()
 * and to_json() never do. Text that cannot be parsed reads as nullopt rather than raising an
 * error.
 */
#include "lib/metadata.h"

#include "host/errors.h"
#include "host/json.h"
#include "lib/svg/tags.h"
#include "lib/utils/settings.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

constexpr std::string_view DEFAULT_KEYS[] = {"min_stitch_len_mm", "collapse_len_mm", "min_satin_stroke_width_mm"};

// Bytes from 0x80 up are accepted as they are, so non-ASCII letters in UTF-8 pass without being
// decoded.
bool is_name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

// Keys become element names, and some come from outside (the print preview page);
// refuse what cannot be one rather than write a broken document.
void check_key(std::string_view key) {
    bool ok = !key.empty() && is_name_start(static_cast<unsigned char>(key.front()));
    // Later bytes may also be digits, '-' or '.': "a-1" passes and "3d" does not. A colon is
    // refused, so a key cannot bring its own prefix.
    for (unsigned char c : key) ok = ok && (is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.');
    if (!ok) throw host::ValueError("not a valid metadata key: '" + std::string(key) + "'");
}

std::string qualified(std::string_view key) { return "korvanell:" + std::string(key); }

bool is_entry(const host::Node& node) { return node.namespace_uri() == KORVANELL_NS; }

std::optional<nlohmann::ordered_json> read_entry(const host::Node& entry) {
    std::string text = entry.text();
    if (text.empty()) return std::nullopt;
    try {
        return host::json_loads(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

KorvanellMetadata::KorvanellMetadata(const host::Node& root) : root_(root), metadata_(root.document().metadata()) {
    for (std::string_view key : DEFAULT_KEYS)
        if (!(*this)[key]) set(key, global_settings().get("default_" + std::string(key)));
}

host::Node KorvanellMetadata::find(std::string_view key) const {
    std::string name = qualified(key);
    for (host::Node child = metadata_.first_child(); child; child = child.next_sibling())
        if (child.has_tag(name)) return child;
    return {};
}

host::Node KorvanellMetadata::find_or_add(std::string_view key) {
    // The check comes before the search, so an invalid key throws even on a read through
    // operator[]. peek() does without it, since it creates nothing.
    check_key(key);
    if (host::Node entry = find(key)) return entry;
    return metadata_.add_child(qualified(key));
}

std::optional<nlohmann::ordered_json> KorvanellMetadata::operator[](std::string_view key) {
    return read_entry(find_or_add(key));
}

std::optional<nlohmann::ordered_json> KorvanellMetadata::peek(std::string_view key) const {
    const host::Node entry = find(key);
    if (!entry) return std::nullopt;
    return read_entry(entry);
}

void KorvanellMetadata::set(std::string_view key, const nlohmann::ordered_json& value) {
    // Serialise first: a value that cannot be written leaves the document untouched.
    std::string text = host::json_dumps(value);
    find_or_add(key).set_text(text);
}

void KorvanellMetadata::erase(std::string_view key) {
    check_key(key);
    // If the key occurs twice, the second entry is what later reads find.
    if (host::Node entry = find(key)) entry.remove();
}

std::vector<std::string> KorvanellMetadata::keys() const {
    std::vector<std::string> out;
    for (host::Node child = metadata_.first_child(); child; child = child.next_sibling())
        if (is_entry(child)) out.push_back(child.local_name());
    return out;
}

std::size_t KorvanellMetadata::size() const { return keys().size(); }

nlohmann::ordered_json KorvanellMetadata::to_json() {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (host::Node child = metadata_.first_child(); child; child = child.next_sibling()) {
        if (!is_entry(child)) continue;
        std::string key = child.local_name();
        // Keeps the first of repeated entries, so the result agrees with find().
        if (out.contains(key)) continue;
        out[key] = read_entry(child).value_or(nlohmann::ordered_json());
    }
    return out;
}

std::string strip_namespace(std::string_view tag) {
    if (tag.starts_with("{")) {
        auto close = tag.find('}');
        // A "{" that is never closed leaves the text as it is.
        if (close != std::string_view::npos) return std::string(tag.substr(close + 1));
    }
    return std::string(tag);
}

std::optional<double> KorvanellMetadata::number(std::string_view key) {
    // Because this goes through operator[], asking for the number of a missing key adds an empty
    // entry. Values such as true or a list give nullopt.
    const auto value = (*this)[key];
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return toolkit::parse_number(value->get<std::string>(), toolkit::kLenientSyntax);
    return std::nullopt;
}

}  // namespace korvanell
