/*
 * Links prefixes and namespace URIs through one fixed table, searched linearly in both directions.
 * split_qualified_name() resolves prefixes through it but takes a URI in braces as written, known
 * or not. Its results are views: apart from URIs out of the table, they point into the caller's
 * text, which must outlive them.
 */
#include "host/namespaces.h"

#include <array>
#include <string>

#include "host/errors.h"

namespace host {

namespace {

// The order matters: the first five are the ones declared on every root, so a new entry belongs
// after them.
constexpr std::array<NamespaceEntry, 9> kNamespaces{{
    {"svg", SVG_NS_URI},
    {"xlink", XLINK_NS_URI},
    {"inkscape", INKSCAPE_NS_URI},
    {"sodipodi", SODIPODI_NS_URI},
    {"korvanell", KORVANELL_NS_URI},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"cc", "http://creativecommons.org/ns#"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xml", XML_NS_URI},
}};

}  // namespace

std::span<const NamespaceEntry> known_namespaces() { return kNamespaces; }

std::optional<std::string_view> namespace_uri(std::string_view prefix) {
    for (const auto& ns : kNamespaces) {
        if (ns.prefix == prefix) return ns.uri;
    }
    return std::nullopt;
}

std::optional<std::string_view> namespace_prefix(std::string_view uri) {
    for (const auto& ns : kNamespaces) {
        if (ns.uri == uri) return ns.prefix;
    }
    return std::nullopt;
}

QualifiedName split_qualified_name(std::string_view name) {
    QualifiedName q;
    // Braces are tested before the colon because a URI may contain colons: "{urn:x}a" gives
    // "urn:x" and "a".
    if (!name.empty() && name.front() == '{') {
        const size_t close = name.find('}');
        if (close == std::string_view::npos) throw ValueError("malformed name \"" + std::string(name) + "\"");
        q.uri = name.substr(1, close - 1);
        q.local = name.substr(close + 1);
    } else if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
        const auto uri = namespace_uri(name.substr(0, colon));
        if (!uri) throw ValueError("unknown namespace prefix in \"" + std::string(name) + "\"");
        q.uri = *uri;
        q.local = name.substr(colon + 1);
    } else {
        q.local = name;
    }
    // Catches "", "svg:" and "{urn:x}" alike.
    if (q.local.empty()) throw ValueError("empty name \"" + std::string(name) + "\"");
    return q;
}

}  // namespace host
