#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

// The parts of `text` between the delimiters that read as numbers (blanks around a part
// allowed), in order; other parts are skipped.
std::vector<double> string_to_floats(std::string_view text, std::string_view delimiter = ",");

// The text without the suffix when it ends with it, else the text unchanged.
std::string remove_suffix(std::string_view text, std::string_view suffix);

// A decimal number text in the forms a float reader accepts ("1", " -2.5e3 ", "inf",
// "nan"); nullopt-like false when the text is anything else.
bool parse_float(std::string_view text, double& out);

// The file name without its last extension, as the document names itself; the name of a
// file whose only "." is its first character is kept whole.
std::string base_file_name(std::string_view docname);

}  // namespace korvanell
