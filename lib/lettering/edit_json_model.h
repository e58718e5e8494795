#pragma once

// The font JSON editor without its windows: the working copy of a font's description, its
// advance and kerning tables, the rows of the two lists, the filter box's completion, the
// preview layout of one glyph or kerning pair, and the merge that Apply writes to font.json.
//
// Everything here is plain data that the window copies into an immutable snapshot for the
// preview worker, so that the worker never reads a control or a table the window edits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"

namespace korvanell {

class Font;
class FontVariant;

namespace edit_json {

// The two list pages of the settings notebook; the preview shows the subject of the one shown last.
inline constexpr int GLYPH_PAGE = 3;
inline constexpr int KERNING_PAGE = 4;

// A number of a table: a value read from font.json keeps its integer form, so that entries
// nobody touched are written back as they were.
struct TableValue {
    std::optional<double> value;  // absent: the font's default applies
    bool integer = false;

    nlohmann::ordered_json to_json() const;
    // "12", "-3.5", "0.0"; "" for an absent value.
    std::string text() const;
};

// Text keys with numbers, each key once, in the order the keys first appeared; a later value
// for a key replaces the earlier one in its place.
class WorkingTable {
public:
    using Entry = std::pair<std::string, TableValue>;

    // The number entries (and null entries as absent values) of a JSON object, in its order;
    // anything else (no object, other member types) is left out.
    static WorkingTable from_json(const nlohmann::ordered_json* object);

    void set(const std::string& key, TableValue value);
    const TableValue* find(std::string_view key) const;
    const std::vector<Entry>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<Entry> items_;
    std::unordered_map<std::string, std::size_t, host::TransparentStringHash, std::equal_to<>> index_;
};

// The working description of a font: the 21 keys the editor shows, in their order.
nlohmann::ordered_json font_meta_of(const Font& font);

// A kerning table whose keys hold no blank is in the legacy form: each key of at least two
// characters becomes its first character, a blank and its second character (the rest is
// dropped), in the table's order; shorter keys are left out. A table with any key holding a
// blank is returned as it is.
WorkingTable update_legacy_kerning_pairs(const WorkingTable& kerning_pairs);

// Every ordered pair of the glyph names, a name paired with itself included, as pair keys
// ("first second"), each once, sorted by code point. A font of 300 glyphs has 90,000 pairs, so
// the keys are not stored: with sorted names that hold no blank or control character, pair i is
// (names[i / n], names[i % n]) in key order, because the blank sorts before every character of
// a name. Other names fall back to stored, sorted keys.
class KerningCombinations {
public:
    KerningCombinations() = default;
    explicit KerningCombinations(std::vector<std::string> glyphs);

    std::size_t size() const { return keys_.empty() ? names_.size() * names_.size() : keys_.size(); }
    bool empty() const { return size() == 0; }
    void clear() { *this = KerningCombinations(); }
    std::string key(std::size_t i) const;
    std::vector<std::string> keys() const;

    // Positions of the keys that contain `text`, ascending; work is linear in the names plus
    // the matches.
    std::vector<std::uint32_t> containing(std::string_view text) const;

private:
    std::vector<std::string> names_;  // sorted, unique
    std::vector<std::string> keys_;   // only for names that break the computed order
};

KerningCombinations kerning_combinations(const std::vector<std::string>& glyphs);

// The two names of a pair key, swapped: "a b" -> "b a". A key without blank stays.
std::string swapped_pair(std::string_view pair_key);

// A list cell's text read as a number: an optional sign, digits with an optional fraction and
// exponent, blanks around allowed; nullopt for anything else (also infinities and NaN).
std::optional<double> read_number(std::string_view text);

// The "Combine Indices" field: "" gives an empty list; otherwise every comma-separated piece
// (blanks around it ignored) must be a whole number, else nullopt (the field turns red).
std::optional<std::vector<long long>> parse_combine_indices(std::string_view text);

// The row positions of the kerning list: the combinations that contain the filter text (blanks
// at its ends removed; an empty filter keeps all), as positions in `combinations`.
std::vector<std::uint32_t> filter_kerning_combinations(const KerningCombinations& combinations,
                                                       std::string_view filter);

// The kerning list's rows over the filtered combinations. Rows are never materialised: the
// list asks for the text of one cell at a time, so that 300 glyphs (90,000 pairs) build in
// time linear in the glyph names, and an empty filter lists every pair without a row table.
class KerningListModel {
public:
    // Rebuilds the rows; the "New kerning" cells become empty.
    void rebuild(const KerningCombinations& combinations, std::string_view filter, bool rtl);

    std::size_t rows() const { return all_ ? combinations_->size() : rows_.size(); }
    // The pair key as listed: swapped when the text direction was "rtl" at the rebuild.
    std::string pair_key(std::size_t row) const;
    // Column 0 the pair key, column 1 the working kerning ("0.0" without entry), column 2
    // what the user typed.
    std::string text(std::size_t row, int column, const WorkingTable& kerning_pairs) const;
    const std::string* new_text(std::size_t row) const;
    void set_new_text(std::size_t row, std::string text);

private:
    const KerningCombinations* combinations_ = nullptr;
    bool all_ = false;  // every combination is listed, in its order
    std::vector<std::uint32_t> rows_;
    bool rtl_ = false;
    std::unordered_map<std::size_t, std::string> new_texts_;
};

// One row of the glyph list.
struct GlyphRow {
    std::string name;
    bool use_default = false;
    std::string current;   // "Current horizontal advance"
    std::string new_text;  // "New horizontal advance"
};

// The glyph list's rows: the current advance is the table's entry, else the default advance;
// a row is checked when that equals the default. A glyph with neither shows the width it is
// advanced by (`glyph_advance`, when given).
std::vector<GlyphRow> glyph_rows(const std::vector<std::string>& glyphs, const WorkingTable& horiz_adv_x,
                                 std::optional<double> horiz_adv_x_default,
                                 const std::function<std::optional<double>(const std::string&)>& glyph_advance = {});

// The default advance of the working description; absent while "Glyph width" is checked.
std::optional<double> default_advance(const nlohmann::ordered_json& font_meta);

// What a spin control or check box gives the description: a floating-point number.
TableValue float_value(std::optional<double> value);

// Recording a glyph row: checked -> the default advance (absent while there is none);
// unchecked with a number in "New horizontal advance" -> that number; otherwise nothing.
void record_glyph_row(WorkingTable& horiz_adv_x, const GlyphRow& row, const nlohmann::ordered_json& font_meta);
// Recording a kerning row: a number in "New kerning" becomes the kerning of the listed key.
void record_kerning_row(WorkingTable& kerning_pairs, const std::string& listed_key, std::string_view new_text);

// The completion of the kerning filter box, without the box: the box feeds it its key presses
// and text changes and carries out what it answers.
class PromptingCompletion {
public:
    static constexpr int BACKSPACE = 8;

    struct Answer {
        // Call the parent's on_combobox_change.
        bool notify = false;
        // Show this text with the insertion point after `insertion` characters and the rest
        // selected.
        std::optional<std::string> text;
        std::size_t insertion = 0;
    };

    std::vector<std::string> choices;
    bool swallow_next = false;
    bool backspace = false;
    bool completed = false;

    void key_pressed(int key_code);
    // A change of the box's text (and Enter), with the text now shown.
    Answer text_changed(std::string_view text);
};

// What the preview worker lays out, copied from the window at the moment of the request.
struct PreviewSnapshot {
    int page = KERNING_PAGE;  // last_notebook_selection
    std::string glyph_name;   // the selected glyph row, "" without one
    std::string kerning_key;  // the selected kerning row's key as listed, "" without one
    std::string text_before;
    std::string text_after;
    std::string text_multiline;
    nlohmann::ordered_json font_meta = nlohmann::ordered_json::object();
    WorkingTable horiz_adv_x;
    WorkingTable kerning_pairs;
};

// The subject of the preview: the glyph name on the glyph page, else the kerning pair's names
// joined (swapped back for "rtl").
std::string preview_subject(const PreviewSnapshot& snapshot);

// Empties `layer` and lays the subject and the preview texts into it as copies of the glyphs
// of `variant`, with the snapshot's tables and description. Nothing is laid out for an empty
// subject. The glyph copies get fresh command ids and the clips they use (font's helpers).
void layout_preview(const PreviewSnapshot& snapshot, Font& font, const FontVariant& variant, host::Node layer);

// --- font.json ---

// The warning shown while a font's JSON file is missing or cannot be written; nullopt when
// all is well.
std::optional<std::string> writability_warning(const std::filesystem::path& font_folder);

// The description object with the editor's state set into it: the working keys in their
// order (keys the file holds keep their place), the advances that differ from the default,
// kernings other than 0 and the glyph names.
nlohmann::ordered_json merge_font_json(nlohmann::ordered_json file, const nlohmann::ordered_json& font_meta,
                                       const WorkingTable& horiz_adv_x, const WorkingTable& kerning_pairs,
                                       const std::vector<std::string>& glyphs);

struct ApplyResult {
    enum class Kind { Written, NoJsonFile, NotWritable, Failed };
    Kind kind = Kind::Written;
    std::string message;
};

// Apply: refuses a font without JSON file or without write permission (the window closes),
// reports a file that cannot be read or parsed and a failed write naming the file (nothing
// written, the window stays open), else writes the merged font.json through a temporary
// file in the font folder. font.json.xz is only read.
ApplyResult apply_font_json(const std::filesystem::path& font_folder, const nlohmann::ordered_json& font_meta,
                            const WorkingTable& horiz_adv_x, const WorkingTable& kerning_pairs,
                            const std::vector<std::string>& glyphs);

}  // namespace edit_json
}  // namespace korvanell
