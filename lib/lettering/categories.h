#pragma once

// The categories a font lists under its `keywords`, in the order the font choosers show them.

#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

struct FontCategory {
    std::string id;
    std::string name;  // translated
    // "FontCategory(id, name)"
    std::string to_string() const;
    bool operator==(const FontCategory&) const = default;
};

// FONT_CATEGORIES: every category with its translated name, built on first use (after the
// process's translation is set up).
const std::vector<FontCategory>& FONT_CATEGORIES();

}  // namespace korvanell
