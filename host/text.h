#pragma once

// The text of an SVG text element as the editor's extension library reads it: the element's
// own leading text, then each of its tspan children (an editor line each), joined by a
// separator.

#include <string>
#include <string_view>

#include "host/document.h"

namespace host {

// A leading text of blanks and line breaks only (the indentation of a written file) is left
// out; a tspan gives all the text inside it, nested tspans included.
std::string get_text(const Node& text, std::string_view separator = "\n");

}  // namespace host
