#pragma once

// Lays the glyphs of a lettering group along a path: the group's text is rendered anew from
// its stored settings, then every glyph is moved and turned so that it sits on the path, one
// text line after the other, each further line on a curve parallel to the path.

#include <string_view>

#include "host/document.h"

namespace korvanell {

class TextAlongPath {
public:
    // `svg` is the document root, `text` the lettering group, `path` the shape to follow.
    // `text_position` is "left", "center", "right" or "stretch" (anything else counts as
    // "left"); `vertical_alignment` "bottom" (the text hangs below the path), "baseline" or
    // anything else (the text stands on the path). The work is done here and changes the
    // document in place; problems the user can fix are reported through the error stream and
    // leave the document as it was, except that a text without any glyph keeps its new, empty
    // rendering.
    TextAlongPath(host::Node svg, host::Node text, host::Node path, std::string_view text_position,
                  std::string_view vertical_alignment);
};

}  // namespace korvanell
