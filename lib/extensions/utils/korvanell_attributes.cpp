/*
 * Filters a node's attributes by the text of their qualified names, against a prefix built on the
 * first call.
 */
#include "lib/extensions/utils/korvanell_attributes.h"

#include "host/namespaces.h"

namespace korvanell {

std::vector<std::pair<std::string, std::string>> get_korvanell_attributes(const host::Node& node) {
    // The colon keeps out longer prefixes that begin with the same letters.
    static const std::string prefix = std::string(*host::namespace_prefix(host::KORVANELL_NS_URI)) + ":";
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [name, value] : node.attributes())
        if (name.starts_with(prefix)) out.emplace_back(std::move(name), std::move(value));
    return out;
}

}  // namespace korvanell
