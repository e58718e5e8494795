/*
 * Converts command words between three forms: the packed number, its separate fields, and text
 * such as "COLOR_CHANGE t2 n3". One table of names and numbers feeds the dictionaries, the search
 * by name and a compile-time index by number. Encoding and decoding share the rule that a field
 * stores its value + 1, so that 0 can mean "not given", and the text functions build on the same
 * layout.
 */
#include "tormelay/emb_functions.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "toolkit/parse.h"

namespace tormelay {

namespace {

// The size of kNames has to match its list. A spare slot would hold a null name with value 0, and
// make_name_index() would then overwrite the name of STITCH with null.
struct NamedCommand {
    const char* name;
    Word value;
};

// The vocabulary of the CSV and JSON formats; the sequin contingencies, the masks and
// ALTERNATIVE deliberately have no entry.
constexpr std::array<NamedCommand, 38> kNames{{
    {"NO_COMMAND", NO_COMMAND},
    {"STITCH", STITCH},
    {"JUMP", JUMP},
    {"TRIM", TRIM},
    {"STOP", STOP},
    {"END", END},
    {"COLOR_CHANGE", COLOR_CHANGE},
    {"NEEDLE_SET", NEEDLE_SET},
    {"SEQUIN_MODE", SEQUIN_MODE},
    {"SEQUIN_EJECT", SEQUIN_EJECT},
    {"SLOW", SLOW},
    {"FAST", FAST},
    {"SET_CHANGE_SEQUENCE", SET_CHANGE_SEQUENCE},
    {"SEW_TO", SEW_TO},
    {"NEEDLE_AT", NEEDLE_AT},
    {"STITCH_BREAK", STITCH_BREAK},
    {"SEQUENCE_BREAK", SEQUENCE_BREAK},
    {"COLOR_BREAK", COLOR_BREAK},
    {"TIE_ON", TIE_ON},
    {"TIE_OFF", TIE_OFF},
    {"FRAME_EJECT", FRAME_EJECT},
    {"MATRIX_TRANSLATE", MATRIX_TRANSLATE},
    {"MATRIX_SCALE_ORIGIN", MATRIX_SCALE_ORIGIN},
    {"MATRIX_ROTATE_ORIGIN", MATRIX_ROTATE_ORIGIN},
    {"MATRIX_SCALE", MATRIX_SCALE},
    {"MATRIX_ROTATE", MATRIX_ROTATE},
    {"MATRIX_RESET", MATRIX_RESET},
    {"OPTION_MAX_STITCH_LENGTH", OPTION_MAX_STITCH_LENGTH},
    {"OPTION_MAX_JUMP_LENGTH", OPTION_MAX_JUMP_LENGTH},
    {"OPTION_EXPLICIT_TRIM", OPTION_EXPLICIT_TRIM},
    {"OPTION_IMPLICIT_TRIM", OPTION_IMPLICIT_TRIM},
    {"CONTINGENCY_TIE_ON_THREE_SMALL", CONTINGENCY_TIE_ON_THREE_SMALL},
    {"CONTINGENCY_TIE_OFF_THREE_SMALL", CONTINGENCY_TIE_OFF_THREE_SMALL},
    {"CONTINGENCY_TIE_ON_NONE", CONTINGENCY_TIE_ON_NONE},
    {"CONTINGENCY_TIE_OFF_NONE", CONTINGENCY_TIE_OFF_NONE},
    {"CONTINGENCY_LONG_STITCH_NONE", CONTINGENCY_LONG_STITCH_NONE},
    {"CONTINGENCY_LONG_STITCH_JUMP_NEEDLE", CONTINGENCY_LONG_STITCH_JUMP_NEEDLE},
    {"CONTINGENCY_LONG_STITCH_SEW_TO", CONTINGENCY_LONG_STITCH_SEW_TO},
}};

// Command numbers are 0-255 (NO_COMMAND masks to 255, which no command uses), so a flat
// table answers every name lookup of the writers without searching.
constexpr std::array<const char*, 256> make_name_index() {
    std::array<const char*, 256> index{};
    for (const auto& n : kNames) {
        // Skips NO_COMMAND, whose -1 would turn into a huge index. Slots without a command keep
        // the null they start with.
        if (n.value >= 0 && n.value < 256) index[static_cast<std::size_t>(n.value)] = n.name;
    }
    return index;
}
constexpr auto kNameIndex = make_name_index();

}  // namespace

// COLOR_CHANGE (5) with thread 2 and needle 3 gives 5 | 3 << 8 | 4 << 16 = 0x00040305. The final
// mask turns 255 and -1 into 0, which reads back as "not given", so 254 is the highest value a
// field can carry.
Word encode_thread_change(Word command, std::optional<int> thread, std::optional<int> needle,
                          std::optional<int> order) {
    auto field = [](std::optional<int> v) -> Word { return v ? ((static_cast<Word>(*v) & 0xFF) + 1) & 0xFF : 0; };
    return (command & 0xFF) | (field(thread) << 8) | (field(needle) << 16) | (field(order) << 24);
}

// Reverses encode_thread_change(): 0x00040305 gives command 5, thread 2, needle 3 and no order.
// The cast keeps the low 32 bits, so the shifts work on unsigned values.
DecodedCommand decode_embroidery_command(Word word) {
    const auto bits = static_cast<std::uint32_t>(word);
    auto field = [](std::uint32_t stored) -> std::optional<int> {
        if (stored == 0) return std::nullopt;
        return static_cast<int>(stored) - 1;
    };
    DecodedCommand d;
    d.command = bits & 0xFF;
    d.thread = field((bits >> 8) & 0xFF);
    d.needle = field((bits >> 16) & 0xFF);
    d.order = field((bits >> 24) & 0xFF);
    return d;
}

std::map<std::string, Word> get_command_dictionary() {
    std::map<std::string, Word> m;
    for (const auto& n : kNames) m.emplace(n.name, n.value);
    return m;
}

std::map<Word, std::string> get_common_name_dictionary() {
    std::map<Word, std::string> m;
    for (const auto& n : kNames) m.emplace(n.value, n.name);
    return m;
}

// NO_COMMAND is negative and so has to be answered before the range check. Numbers without a name
// give null, which callers must test for.
const char* command_name(Word command_number) {
    if (command_number == NO_COMMAND) return "NO_COMMAND";
    if (command_number < 0 || command_number > 255) return nullptr;
    return kNameIndex[static_cast<std::size_t>(command_number)];
}

std::optional<Word> command_number(std::string_view name) {
    for (const auto& n : kNames) {
        if (name == n.name) return n.value;
    }
    return std::nullopt;
}

// Appends to out without clearing it; 0x00040305 adds "COLOR_CHANGE t2 n3". For a command without
// a name the whole word is written, not just its command byte.
void append_decoded_name(std::string& out, Word word) {
    const DecodedCommand d = decode_embroidery_command(word);
    const char* name = command_name(d.command);
    if (name == nullptr) {
        out += "UNKNOWN ";
        out += std::to_string(word);
        return;
    }
    out += name;
    auto add = [&out](char letter, std::optional<int> v) {
        if (!v) return;
        out += ' ';
        out += letter;
        out += std::to_string(*v);
    };
    add('t', d.thread);
    add('n', d.needle);
    add('o', d.order);
}

std::string decoded_name(Word word) {
    std::string s;
    append_decoded_name(s, word);
    return s;
}

// Reads the text form back into a word: "COLOR_CHANGE t2 n3" becomes 0x00040305. The name must
// match exactly, including case, and an unknown name or a malformed number throws
// invalid_argument.
Word decoded_command(std::string_view text) {
    std::size_t pos = text.find(' ');
    const std::string_view head = text.substr(0, pos);
    const auto number = command_number(head);
    if (!number) throw std::invalid_argument("unknown command: " + std::string(head));
    Word word = *number;
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 1;
        pos = text.find(' ', start);
        const std::string_view piece = text.substr(start, pos == std::string_view::npos ? pos : pos - start);
        // Two spaces in a row, or one at the end, produce an empty piece, and front() must not be
        // called on that.
        if (piece.empty()) continue;
        int shift = 0;
        switch (piece.front()) {
            case 't': shift = 8; break;
            case 'n': shift = 16; break;
            case 'o': shift = 24; break;
            // This continue belongs to the while loop: a piece with another first letter is
            // ignored, not refused.
            default: continue;
        }
        const auto field = toolkit::parse_integer(piece.substr(1));
        if (!field) throw std::invalid_argument("invalid field in command text: " + std::string(piece));
        const long long value = *field;
        // A field holds 0-254; anything else cannot have come from a command word.
        if (value < -1 || value > 254) {
            throw std::invalid_argument("field out of range in command text: " + std::string(piece));
        }
        // Adding 1 restores the stored form, so t2 adds 3 << 8, and a value of -1 adds nothing,
        // leaving the field as "not given".
        word += static_cast<Word>(value + 1) << shift;
    }
    return word;
}

}  // namespace tormelay
