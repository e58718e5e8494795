#pragma once

// Breaking a paragraph into lines of a given width, for text laid out in the document (the
// troubleshooting panel), where nothing wraps by itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

// The text in pieces of at most `width` characters (UTF-8 code points): tabs, line breaks
// and other white space become blanks; lines break at blanks or right after a hyphen inside
// a word; blanks at either end of a piece are dropped (blanks between words stay as they
// are); a word longer than the width is cut. A text of nothing but blanks gives no piece.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width = 60);

}  // namespace korvanell
