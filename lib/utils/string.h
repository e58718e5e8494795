#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanell {

// The parts of `text` between the delimiters that read as numbers (blanks around a part
// allowed, also "inf" and "nan"), in order; other parts are skipped.
std::vector<double> string_to_floats(std::string_view text, std::string_view delimiter = ",");

// The text without the suffix when it ends with it, else the text unchanged.
std::string remove_suffix(std::string_view text, std::string_view suffix);

// Whether a parameter text means yes: "yes", "y", "true", "t" or "1" in any case.
bool is_true_text(std::string_view text);

// The text with its first "%d" replaced by the number, as the labels of numbered copies read.
std::string numbered(std::string text, std::size_t number);

// The file name without its last extension, as the document names itself; the name of a
// file whose only "." is its first character is kept whole.
std::string base_file_name(std::string_view docname);

}  // namespace korvanell
