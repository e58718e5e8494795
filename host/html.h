#pragma once

// HTML character references in text (file names that stand for characters a file system
// refuses, "&lt;.svg" for "<").

#include <string>
#include <string_view>

namespace host {

// The text with its character references replaced: "&#60;", "&#x3C;" (the ";" may be left
// out) and the named references of HTML 4 ("&lt;", "&amp;", "&eacute;", ...; the ";" is
// needed). A numeric reference to no character (0, a surrogate, beyond U+10FFFF) becomes
// U+FFFD; unknown names stay as written.
std::string html_unescape(std::string_view text);

}  // namespace host
