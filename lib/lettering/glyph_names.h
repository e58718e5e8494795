#pragma once

// Glyph names of SVG and other outline fonts turned into the characters they stand for, by
// the standard glyph naming rules: names of the standard list, "uni" followed by groups of
// four upper-case hexadecimal digits, and "u" followed by four to six of them. Kerning pairs
// of SVG fonts name their glyphs this way.

#include <span>
#include <string>
#include <string_view>

namespace korvanell {

struct GlyphNameEntry {
    std::string_view name;
    std::u32string_view text;
};

// The standard list, sorted by the bytes of the names (generated; glyph_names_table.cpp).
std::span<const GlyphNameEntry> glyph_name_table();

// The UTF-8 text of a glyph name: everything from the first "." on is dropped, the rest is
// split at "_" and each component mapped by the list or the "uni" and "u" forms; a component
// that none of them maps gives nothing. Empty when nothing maps.
std::string glyph_name_to_unicode(std::string_view name);

}  // namespace korvanell
