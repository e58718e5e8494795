#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace host {

// The namespace name of the system's own attributes and metadata entries.
inline constexpr std::string_view KORVANELL_NS_URI = "http://korvanell.org/namespace";
inline constexpr std::string_view SVG_NS_URI = "http://www.w3.org/2000/svg";
inline constexpr std::string_view XLINK_NS_URI = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view INKSCAPE_NS_URI = "http://www.inkscape.org/namespaces/inkscape";
inline constexpr std::string_view SODIPODI_NS_URI = "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd";
inline constexpr std::string_view XML_NS_URI = "http://www.w3.org/XML/1998/namespace";

struct NamespaceEntry {
    std::string_view prefix;
    std::string_view uri;
};

// Every prefix that names, XPath queries and written documents know. The first five are
// declared once on the root of every document; the others only when a document uses them.
std::span<const NamespaceEntry> known_namespaces();

// "svg" -> its URI; nullopt for an unknown prefix.
std::optional<std::string_view> namespace_uri(std::string_view prefix);
// URI -> our prefix; nullopt for an unknown URI.
std::optional<std::string_view> namespace_prefix(std::string_view uri);

// A name as written by callers: "prefix:local", "{uri}local" or a bare "local"
// (no namespace). `uri` is empty for no namespace.
struct QualifiedName {
    std::string_view uri;
    std::string_view local;
};

// Throws ValueError for an unknown prefix or an empty local name.
QualifiedName split_qualified_name(std::string_view name);

}  // namespace host
