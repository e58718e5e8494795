#pragma once

#include <string>
#include <string_view>

#include "host/document.h"

namespace korvanell {

// The page colour of a document: the `pagecolor` attribute of its named view, or the
// default when the named view (a null handle) or the attribute is missing. The PNG and
// preview exports use it as their background.
std::string get_pagecolor(const host::Node& namedview, std::string_view default_color = "white");

}  // namespace korvanell
