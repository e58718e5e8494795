/*
 * Independent text helpers without shared state; each result owns its data, so it may outlive the
 * views passed in.
 */
#include "lib/utils/string.h"

#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

// An empty delimiter counts as a comma. "1, x,2.5" gives 1 and 2.5, so positions in the result
// need not match those in the text.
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

// "Copy %d of %d" with 3 gives "Copy 3 of %d".
std::string numbered(std::string text, std::size_t number) {
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

// Folders stay in the result: "out/rose.v2.svg" gives "out/rose.v2". A last dot that lies before
// the last separator belongs to a folder, so "v1.2/rose" is returned whole.
std::string base_file_name(std::string_view docname) {
    std::size_t separator = docname.find_last_of("/\\");
    std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    std::size_t dot = docname.rfind('.');
    if (dot == std::string_view::npos || dot < start) return std::string(docname);
    // Leading dots belong to the name (".svg" has no extension).
    for (std::size_t i = start; i < dot; ++i)
        if (docname[i] != '.') return std::string(docname.substr(0, dot));
    return std::string(docname);
}

bool is_true_text(std::string_view text) {
    const std::string lower = toolkit::lower(text);
    return lower == "yes" || lower == "y" || lower == "true" || lower == "t" || lower == "1";
}

}  // namespace korvanell
