#pragma once

// The program keeps its text as UTF-8 in std::string; the window toolkit has its own string
// type. Every window crosses between the two through these.

#include <string>

#include <wx/string.h>

namespace korvanell::gui {

// UTF-8 text as the toolkit's string, embedded NUL characters included.
inline wxString to_wx(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// The toolkit's string as UTF-8 text, embedded NUL characters included.
inline std::string from_wx(const wxString& text) { return text.utf8_string(); }

// The toolkit's string as UTF-8 text up to its first NUL character, where a C string ends: how the
// font editor reads its fields.
inline std::string from_wx_until_nul(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace korvanell::gui
