#include "lib/utils/string.h"

#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

std::vector<double> string_to_floats(std::string_view text, std::string_view delimiter) {
    std::vector<double> out;
    if (delimiter.empty()) delimiter = ",";
    for (std::string_view part : toolkit::split(text, delimiter)) {
        if (auto value = toolkit::parse_number(part, {.blanks = true, .words = true, .out_of_range = true})) {
            out.push_back(*value);
        }
    }
    return out;
}

std::string remove_suffix(std::string_view text, std::string_view suffix) {
    if (!suffix.empty() && text.ends_with(suffix)) return std::string(text.substr(0, text.size() - suffix.size()));
    return std::string(text);
}

bool is_true_text(std::string_view text) {
    const std::string lower = toolkit::lower(text);
    return lower == "yes" || lower == "y" || lower == "true" || lower == "t" || lower == "1";
}

}  // namespace korvanell
