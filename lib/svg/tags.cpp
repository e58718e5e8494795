/*
 * Resolves a parameter name to its qualified attribute name, turning the table's not-found index
 * into an exception that names the key.
 */
#include "lib/svg/tags.h"

#include <stdexcept>
#include <string>

namespace korvanell {

std::string_view AttribTable::at(std::string_view name) const {
    std::size_t i = index_of(name);
    if (i < size()) return KORVANELL_ATTRIB_LIST[i].qualified;
    throw std::out_of_range("unknown parameter attribute: '" + std::string(name) + "'");
}

}  // namespace korvanell
