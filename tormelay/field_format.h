#pragma once
// Text templates with fields in braces, "{key}" or "{key:spec}", the way the template text
// writer fills them. The spec is the common format-specification mini-language: fill and
// alignment, sign, "#", "0", width, grouping, precision and type ("+06d", ".3f", ">10s").

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tormelay {

// A value a template can name. Absent values print as "None".
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// Appends the value formatted by the spec. An empty spec writes a text unchanged, a whole number
// in decimal and a double as its shortest round-trip text. std::invalid_argument for a spec
// that does not fit the value.
void format_field(std::string& out, const FieldValue& value, std::string_view spec);

// A template parsed once and filled many times.
class FieldTemplate {
public:
    struct Piece {
        std::string literal;  // written before the field
        std::string key;      // empty: no field (the template's tail)
        std::string spec;
        bool has_field = false;
    };

    FieldTemplate() = default;
    // std::invalid_argument for an unmatched brace or a field without a key.
    explicit FieldTemplate(std::string_view text);

    const std::vector<Piece>& pieces() const { return pieces_; }
    bool empty() const { return pieces_.empty(); }

    // Fills the template; `lookup(key)` gives the value's address or nullptr for an unknown key,
    // which fails with std::invalid_argument naming the key.
    template <class Lookup>
    void fill(std::string& out, Lookup&& lookup) const {
        for (const Piece& p : pieces_) {
            out += p.literal;
            if (!p.has_field) continue;
            const FieldValue* v = lookup(p.key);
            if (v == nullptr) unknown_key(p.key);
            format_field(out, *v, p.spec);
        }
    }

private:
    [[noreturn]] static void unknown_key(const std::string& key);
    std::vector<Piece> pieces_;
};

}  // namespace tormelay
