#pragma once
// Building and splitting command words, the two name tables and the text form of a word.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tormelay/emb_constant.h"

namespace tormelay {

struct DecodedCommand {
    Word command = 0;
    std::optional<int> thread;
    std::optional<int> needle;
    std::optional<int> order;
};

// Each given field is reduced to its low 8 bits and stored plus one. A value of 255 has no room
// in its field; it wraps to 0 ("not given"), so callers keep fields within 0-254.
Word encode_thread_change(Word command, std::optional<int> thread = std::nullopt,
                          std::optional<int> needle = std::nullopt, std::optional<int> order = std::nullopt);
DecodedCommand decode_embroidery_command(Word word);

// New tables on every call (the callers may change them).
std::map<std::string, Word> get_command_dictionary();
std::map<Word, std::string> get_common_name_dictionary();

// The name of a command number, or nullptr when the number has none. No allocation.
const char* command_name(Word command_number);
// The number of a command name, or nothing for an unknown name.
std::optional<Word> command_number(std::string_view name);

// "COLOR_CHANGE t2 n3", "STITCH", or "UNKNOWN <word>" when the command number has no name.
std::string decoded_name(Word word);
void append_decoded_name(std::string& out, Word word);

// Parses command text back into a word. Throws std::invalid_argument for an unknown name or a
// field that is not a decimal number.
Word decoded_command(std::string_view text);

}  // namespace tormelay
