/*
 * Holds the logic for editing a font's font.json: the working copy of its metadata, glyph advances
 * and kerning pairs, the filtered list of glyph pairs, completion of typed text and the preview
 * layout. Advances and kerning live in WorkingTable objects, which the record functions fill from
 * typed text, the preview reads through a snapshot, and the save merges back. Pair keys are two
 * glyph names with a blank between them; for right-to-left fonts the list and the preview use them
 * in swapped order, and both must agree. Saving reads the stored file again, overlays the edited
 * members and replaces font.json.
 */
#include "lib/lettering/edit_json_model.h"

#include <unistd.h>

#include <unicode/unistr.h>
#include <algorithm>
#include <cmath>

#include "host/errors.h"
#include "host/json.h"
#include "lib/i18n.h"
#include "lib/lettering/font.h"
#include "lib/lettering/font_variant.h"
#include "lib/lettering/glyph.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/xz.h"
#include "lib/svg/svg.h"
#include "lib/utils/paths.h"
#include "lib/utils/replace_file.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell::edit_json {

using json = nlohmann::ordered_json;

// ---- tables ----

json TableValue::to_json() const {
    // The integer flag exists for this round trip: a number read as 5 goes back as 5 rather than
    // as a floating-point value, so unedited entries keep their form.
    if (!value) return nullptr;
    if (integer) return static_cast<long long>(*value);
    return *value;
}

std::string TableValue::text() const {
    if (!value) return {};
    if (integer) return std::to_string(static_cast<long long>(*value));
    return toolkit::shortest_text(*value);
}

// A missing object or a value that is no object gives an empty table, and members that are neither
// number nor null are passed over.
WorkingTable WorkingTable::from_json(const json* object) {
    WorkingTable table;
    if (!object || !object->is_object()) return table;
    for (const auto& [key, value] : object->items()) {
        // Integers must be tested first, because is_number() is true for them as well and would
        // lose the flag.
        if (value.is_number_integer()) {
            table.set(key, {static_cast<double>(value.get<long long>()), true});
        } else if (value.is_number()) {
            table.set(key, {value.get<double>(), false});
        } else if (value.is_null()) {
            // A null stays as an entry without value, so the key keeps its place in the table.
            table.set(key, {});
        }
    }
    return table;
}

// Overwriting keeps the key's first position, so the order of the file survives editing. index_
// holds positions in items_, which therefore may only grow at its end; moving or removing an entry
// would make the index point to the wrong pair.
void WorkingTable::set(const std::string& key, TableValue value) {
    if (auto it = index_.find(key); it != index_.end()) {
        items_[it->second].second = value;
        return;
    }
    index_.emplace(key, items_.size());
    items_.emplace_back(key, value);
}

// A null result means the key is absent; a key that is present may still carry an empty value, so
// callers have to check both.
const TableValue* WorkingTable::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
}

// ---- the working description ----

namespace {

// The pointer leads into the font's metadata and holds only while that stays unchanged.
const json* member(const Font& font, std::string_view key) {
    auto it = font.metadata.find(std::string(key));
    return it == font.metadata.end() ? nullptr : &*it;
}

// The stored number in its own form (an integer stays one), else the model's default.
json number_of(const Font& font, std::string_view key, double fallback) {
    const json* v = member(font, key);
    return v && v->is_number() ? *v : json(fallback);
}

}  // namespace

// Collects the editable members, mostly through the font's own accessors so that defaults are
// filled in. merge_font_json writes each member set here over the one in the file, so a key added
// here also reaches font.json.
json font_meta_of(const Font& font) {
    json meta = json::object();
    meta["name"] = font.name();
    meta["description"] = font.untranslated_description();
    meta["font_license"] = font.font_license();
    meta["text_direction"] = font.text_direction();
    const json* keywords = member(font, "keywords");
    // Keywords may be stored as a list or as a single string and are kept in either form; another
    // type becomes an empty list.
    meta["keywords"] = keywords && (keywords->is_array() || keywords->is_string()) ? *keywords : json::array();
    meta["original_font"] = font.original_font();
    meta["original_font_url"] = font.original_font_url();
    meta["default_variant"] = font.json_default_variant();
    meta["default_glyph"] = font.default_glyph();
    meta["auto_satin"] = font.auto_satin();
    meta["scale_cross_stitch_pattern"] = font.scale_cross_stitch_pattern();
    meta["letter_case"] = font.letter_case();
    meta["reversible"] = font.reversible();
    meta["sortable"] = font.sortable();
    json indices = json::array();
    for (long long index : font.combine_at_sort_indices()) indices.push_back(index);
    meta["combine_at_sort_indices"] = std::move(indices);
    meta["leading"] = number_of(font, "leading", font.leading());
    meta["size"] = number_of(font, "size", font.size());
    meta["max_scale"] = number_of(font, "max_scale", font.max_scale());
    meta["min_scale"] = number_of(font, "min_scale", font.min_scale());
    const json* advance = member(font, "horiz_adv_x_default");
    // Null stands for a font without default advance. A fallback number here would make
    // default_advance report a default that the font does not have.
    meta["horiz_adv_x_default"] = advance && advance->is_number() ? *advance : json(nullptr);
    meta["horiz_adv_x_space"] = number_of(font, "horiz_adv_x_space", font.word_spacing());
    return meta;
}

// A missing member, a null and a value that is no number all count as no default.
std::optional<double> default_advance(const json& font_meta) {
    auto it = font_meta.find("horiz_adv_x_default");
    if (it == font_meta.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Typed numbers and applied defaults are stored as floating-point values, even whole ones; only
// from_json sets the integer flag.
TableValue float_value(std::optional<double> value) { return {value, false}; }

// ---- kerning pairs ----

WorkingTable update_legacy_kerning_pairs(const WorkingTable& kerning_pairs) {
    // Old keys are two characters run together: "AV" becomes "A V". A single key with a blank
    // shows that the table is in the new form already, and it is returned untouched. Keys of fewer
    // than two characters are dropped, and of longer ones only the first two characters count.
    WorkingTable converted;
    for (const auto& [key, value] : kerning_pairs.items()) {
        if (key.find(' ') != std::string::npos) return kerning_pairs;
        const std::u32string characters = to_utf32(key);
        if (characters.size() < 2) continue;
        converted.set(to_utf8(characters[0]) + " " + to_utf8(characters[1]), value);
    }
    return converted;
}

namespace {

std::string pair_key_of(std::string_view first, std::string_view second) {
    std::string key;
    key.reserve(first.size() + second.size() + 1);
    key.append(first).push_back(' ');
    key.append(second);
    return key;
}

}  // namespace

// Keeps just the sorted, unique names where it can, and computes a pair from its row number when
// asked, instead of storing n * n strings.
KerningCombinations::KerningCombinations(std::vector<std::string> glyphs) : names_(std::move(glyphs)) {
    // UTF-8 byte order is code point order.
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    // Computed order equals sorted key order only if the joining blank is below each byte of the
    // names: "A Z" then sorts before "AB A", just as "A" sorts before "AB". Blanks and control
    // characters break this. The cast keeps UTF-8 bytes above 127 from counting as negative.
    const bool plain = std::none_of(names_.begin(), names_.end(), [](const std::string& name) {
        return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    });
    if (plain || names_.empty()) return;
    // A blank inside a name can make two pairs of one key and breaks the computed order.
    keys_.reserve(names_.size() * names_.size());
    for (const std::string& first : names_) {
        for (const std::string& second : names_) keys_.push_back(pair_key_of(first, second));
    }
    std::sort(keys_.begin(), keys_.end());
    // With the names "A", "A B", "B C" and "C", the key "A B C" arises twice, from "A" with "B C"
    // and from "A B" with "C". One copy stays, so there can be fewer than n * n keys.
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

// The row number is read as first name times n plus second name: for A, B and C, row 5 gives 5 / 3
// = 1 and 5 % 3 = 2, hence "B C". The row must be in range; without names the division would be by
// zero.
std::string KerningCombinations::key(std::size_t i) const {
    if (!keys_.empty()) return keys_[i];
    const std::size_t n = names_.size();
    return pair_key_of(names_[i / n], names_[i % n]);
}

// Builds each key as a string, 250,000 of them for 500 plain names; key() and containing() do
// without that.
std::vector<std::string> KerningCombinations::keys() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(key(i));
    return out;
}

// The rows come out ascending on each path, so a filtered list keeps the order of the full one.
// The stored keys are searched directly; for computed keys the names alone are searched, which
// spares building the pairs.
std::vector<std::uint32_t> KerningCombinations::containing(std::string_view text) const {
    std::vector<std::uint32_t> rows;
    if (!keys_.empty()) {
        for (std::uint32_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].find(text) != std::string::npos) rows.push_back(i);
        }
        return rows;
    }
    const auto n = static_cast<std::uint32_t>(names_.size());
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        // Without a blank the text lies wholly in one of the two names.
        std::vector<std::uint32_t> hits;
        std::vector<char> hit(n, 0);
        for (std::uint32_t j = 0; j < n; ++j) {
            if (names_[j].find(text) != std::string::npos) {
                hits.push_back(j);
                hit[j] = 1;
            }
        }
        // A matching first name takes its whole row of seconds, another first name only the
        // matching seconds, so no pair is listed twice. For A, B and C the text "B" gives 1, then
        // 3, 4, 5, then 7.
        for (std::uint32_t i = 0; i < n; ++i) {
            if (hit[i]) {
                for (std::uint32_t j = 0; j < n; ++j) rows.push_back(i * n + j);
            } else {
                for (std::uint32_t j : hits) rows.push_back(i * n + j);
            }
        }
        return rows;
    }
    // Names hold no blank, so the text's one blank must be the key's: the first name ends with
    // what stands before it, the second begins with what follows.
    const std::string_view tail = text.substr(0, blank);
    const std::string_view head = text.substr(blank + 1);
    // A plain key has exactly one blank, so a text with two cannot occur in it.
    if (head.find(' ') != std::string_view::npos) return rows;
    std::vector<std::uint32_t> seconds;
    for (std::uint32_t j = 0; j < n; ++j) {
        if (names_[j].starts_with(head)) seconds.push_back(j);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!names_[i].ends_with(tail)) continue;
        for (std::uint32_t j : seconds) rows.push_back(i * n + j);
    }
    return rows;
}

KerningCombinations kerning_combinations(const std::vector<std::string>& glyphs) { return KerningCombinations(glyphs); }

// Splits at the first blank, "A V" giving "V A"; a key without blank comes back unchanged.
std::string swapped_pair(std::string_view pair_key) {
    const std::size_t blank = pair_key.find(' ');
    if (blank == std::string_view::npos) return std::string(pair_key);
    std::string out(pair_key.substr(blank + 1));
    out.push_back(' ');
    out.append(pair_key.substr(0, blank));
    return out;
}

// Infinite and NaN values are refused because JSON has no form for them.
std::optional<double> read_number(std::string_view text) {
    const std::optional<double> value = toolkit::parse_number(text, {.blanks = true});
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Empty text is a valid empty list, whereas a single bad piece, as in "1,x,3", rejects the whole
// text with nullopt.
std::optional<std::vector<long long>> parse_combine_indices(std::string_view text) {
    std::vector<long long> out;
    if (text.empty()) return out;
    for (std::string_view piece : toolkit::split(text, ",")) {
        const std::optional<long long> index = toolkit::parse_integer(piece, {.blanks = true});
        if (!index) return std::nullopt;
        out.push_back(*index);
    }
    return out;
}

// A filter of blanks only counts as none and gives the row numbers 0, 1, 2 and so on.
std::vector<std::uint32_t> filter_kerning_combinations(const KerningCombinations& combinations,
                                                       std::string_view filter) {
    filter = toolkit::trim(filter);
    if (!filter.empty()) return combinations.containing(filter);
    std::vector<std::uint32_t> rows(combinations.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
    return rows;
}

void KerningListModel::rebuild(const KerningCombinations& combinations, std::string_view filter, bool rtl) {
    // Only the address is kept, so the combinations must outlive their use here, and the list has
    // to be rebuilt when they are replaced.
    combinations_ = &combinations;
    filter = toolkit::trim(filter);
    all_ = filter.empty();
    // Without a filter, list rows and combination rows are the same, and no table of row numbers
    // is built.
    rows_ = all_ ? std::vector<std::uint32_t>() : combinations.containing(filter);
    rtl_ = rtl;
    // Typed texts are stored by row, and after a rebuild a row may stand for another pair.
    new_texts_.clear();
}

std::string KerningListModel::pair_key(std::size_t row) const {
    // With the filtered rows 1 and 3, list row 1 shows combination 3. In a right-to-left font the
    // result is swapped, and this swapped form is the key under which the kerning table is
    // searched.
    if (!combinations_ || row >= rows()) return {};
    const std::string key = combinations_->key(all_ ? row : rows_[row]);
    return rtl_ ? swapped_pair(key) : key;
}

std::string KerningListModel::text(std::size_t row, int column, const WorkingTable& kerning_pairs) const {
    if (!combinations_ || row >= rows()) return {};
    switch (column) {
        case 0: return pair_key(row);
        case 1: {
            const TableValue* value = kerning_pairs.find(pair_key(row));
            // A pair without value reads as zero kerning, in line with merge_font_json, which
            // leaves zero pairs out of the file.
            return value && value->value ? value->text() : "0.0";
        }
        case 2: {
            const std::string* typed = new_text(row);
            return typed ? *typed : std::string();
        }
        default: return {};
    }
}

const std::string* KerningListModel::new_text(std::size_t row) const {
    auto it = new_texts_.find(row);
    return it == new_texts_.end() ? nullptr : &it->second;
}

void KerningListModel::set_new_text(std::size_t row, std::string text) { new_texts_[row] = std::move(text); }

// ---- glyph advances ----

std::vector<GlyphRow> glyph_rows(const std::vector<std::string>& glyphs, const WorkingTable& horiz_adv_x,
                                 std::optional<double> horiz_adv_x_default,
                                 const std::function<std::optional<double>(const std::string&)>& glyph_advance) {
    // The value shown is the glyph's own advance, else the font's default, else the measured one
    // from the callback.
    std::vector<GlyphRow> rows;
    rows.reserve(glyphs.size());
    for (const std::string& name : glyphs) {
        GlyphRow row;
        row.name = name;
        const TableValue* entry = horiz_adv_x.find(name);
        std::optional<double> current = entry ? entry->value : std::nullopt;
        if (current) {
            row.current = entry->text();
        } else {
            current = horiz_adv_x_default;
            if (current) {
                row.current = toolkit::shortest_text(*current);
            } else if (glyph_advance) {
                // The measured width is for display only and does not go into `current`, which
                // therefore still equals the absent default below.
                if (const std::optional<double> width = glyph_advance(name))
                    row.current = toolkit::shortest_text(*width);
            }
        }
        // With a default of 10, an entry of 10 or none at all counts as using the default, an
        // entry of 12 does not. If neither exists, both sides are empty and the row uses the
        // default too.
        row.use_default = current == horiz_adv_x_default;
        rows.push_back(std::move(row));
    }
    return rows;
}

void record_glyph_row(WorkingTable& horiz_adv_x, const GlyphRow& row, const json& font_meta) {
    // The default goes in as its present number, or as no value if the font has none;
    // merge_font_json omits the entry as long as it equals the default. Text that is no number
    // leaves the old entry in place.
    if (row.use_default) {
        horiz_adv_x.set(row.name, float_value(default_advance(font_meta)));
    } else if (const std::optional<double> value = read_number(row.new_text)) {
        horiz_adv_x.set(row.name, float_value(value));
    }
}

void record_kerning_row(WorkingTable& kerning_pairs, const std::string& listed_key, std::string_view new_text) {
    // The key must be in the order KerningListModel::pair_key gives. Typing 0 is how a pair is
    // taken out, since the merge skips zeros; unreadable text changes nothing.
    if (const std::optional<double> value = read_number(new_text)) kerning_pairs.set(listed_key, float_value(value));
}

// ---- completion ----

void PromptingCompletion::key_pressed(int key_code) {
    // Only remembered here; text_changed uses it up, so the key has to be reported before the text
    // change it causes.
    if (key_code == BACKSPACE) backspace = true;
}

// Offers the first choice that starts with the typed text. With "Sans Serif" among the choices,
// "S" yields the full name and insertion point 1. If Backspace then leaves "Sa" after a
// completion, the "a" is dropped as well and "S" is completed anew; otherwise the same completion
// would return and Backspace would seem to do nothing.
PromptingCompletion::Answer PromptingCompletion::text_changed(std::string_view text) {
    Answer answer;
    if (text.empty() || text == " ") {
        backspace = false;
        answer.notify = true;
        return answer;
    }
    // Putting the completed text into the field causes a change of its own, which must not be
    // completed again.
    if (swallow_next) {
        swallow_next = false;
        return answer;
    }
    std::u32string typed = to_utf32(text);
    if (backspace) {
        backspace = false;
        // Backspace removed the selected completion; one typed character goes with it.
        if (completed && !typed.empty()) typed.pop_back();
    }
    completed = false;
    const std::string wanted(toolkit::trim(to_utf8(typed)));
    for (const std::string& choice : choices) {
        if (!choice.starts_with(wanted)) continue;
        swallow_next = true;
        answer.text = choice;
        // Counted in code points, not bytes, and before trimming, so that it matches the position
        // in the field.
        answer.insertion = typed.size();
        completed = true;
        answer.notify = true;
        return answer;
    }
    return answer;
}

// ---- the preview ----

std::string preview_subject(const PreviewSnapshot& snapshot) {
    // For a pair, the result is the two names in reading order without the blank. The
    // right-to-left key "B A" gives "AB"; laying out A and then B makes PreviewLayout look up "B
    // A" again, the key being edited.
    if (snapshot.page == GLYPH_PAGE) return snapshot.glyph_name;
    if (snapshot.kerning_key.empty()) return {};
    const auto direction = snapshot.font_meta.find("text_direction");
    const bool rtl = direction != snapshot.font_meta.end() && *direction == "rtl";
    std::string key = rtl ? swapped_pair(snapshot.kerning_key) : snapshot.kerning_key;
    std::erase(key, ' ');
    return key;
}

namespace {

std::string meta_text(const json& meta, const char* key) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double meta_number(const json& meta, const char* key, double fallback) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_number() ? it->get<double>() : fallback;
}

std::vector<std::u32string> words_of(std::u32string_view text) {
    const std::vector<std::u32string_view> words = toolkit::words(text, is_white_space);
    return std::vector<std::u32string>(words.begin(), words.end());
}

std::u32string with_case(const std::u32string& word, const std::string& letter_case) {
    if (letter_case != "upper" && letter_case != "lower") return word;
    // Case mapping can change the length, as "ß" becomes "SS" in upper case, so positions may only
    // be taken from the returned word.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(to_utf8(word));
    if (letter_case == "upper") {
        u.toUpper();
    } else {
        u.toLower();
    }
    std::string out;
    u.toUTF8String(out);
    return to_utf32(out);
}

// Places glyph copies from left to right with a running position x_ and the name of the glyph
// before, previous_, which selects the kerning pair. It keeps references to the snapshot, font and
// variant, so it must not outlive them.
class PreviewLayout {
public:
    PreviewLayout(const PreviewSnapshot& snapshot, Font& font, const FontVariant& variant, host::Node layer)
        : s_(snapshot),
          font_(font),
          variant_(variant),
          layer_(layer),
          default_advance_(default_advance(snapshot.font_meta)),
          space_(meta_number(snapshot.font_meta, "horiz_adv_x_space", 0)),
          letter_case_(meta_text(snapshot.font_meta, "letter_case")),
          rtl_(meta_text(snapshot.font_meta, "text_direction") == "rtl") {}

    void run(const std::string& subject) {
        if (!s_.text_before.empty()) text(to_utf32(s_.text_before), 0, true);
        // The subject continues the line of the text before it, but its glyphs are looked up
        // directly, without the binding state that shaped text carries from glyph to glyph.
        text(to_utf32(subject), 0, false);
        if (!s_.text_after.empty()) text(to_utf32(s_.text_after), 0, true);
        // The multiline text starts a new line at the left edge, one leading further down;
        // clearing the name keeps the last glyph above from kerning with its first.
        x_ = 0;
        previous_.clear();
        text(to_utf32(s_.text_multiline), meta_number(s_.font_meta, "leading", 0), true);
    }

private:
    void text(std::u32string_view content, double y, bool shaping) {
        const std::vector<std::u32string> words = words_of(content);
        for (std::size_t w = 0; w < words.size(); ++w) {
            const std::u32string word = with_case(words[w], letter_case_);
            std::vector<const Glyph*> glyphs;
            bool binding = false;
            for (std::size_t i = 0; i < word.size();) {
                std::size_t length = 1;
                if (shaping) {
                    const NextGlyph next = variant_.get_next_glyph(std::u32string_view(word), i, binding);
                    glyphs.push_back(next.glyph);
                    length = next.length;
                    binding = next.binding;
                } else {
                    const auto [glyph, covered] = variant_.get_glyph(word[i], std::u32string_view(word).substr(i));
                    glyphs.push_back(glyph);
                    length = covered;
                }
                // At least one character is consumed, or a reported length of 0 would loop
                // forever.
                i += std::max<std::size_t>(length, 1);
            }
            for (const Glyph* glyph : glyphs) {
                // A character without glyph leaves a gap of one space and ends the kerning
                // context.
                if (!glyph) {
                    x_ += space_;
                    previous_.clear();
                    continue;
                }
                place(*glyph, y);
                if (w == 0 && !default_advance_) x_ += glyph->min_x;
                previous_ = glyph->name;
            }
            x_ += space_;
        }
        // The loop adds a space after the last word too; taking it back lets the next piece of the
        // line follow directly.
        if (!words.empty()) x_ -= space_;
    }

    // Kerning is subtracted, so positive values draw glyphs together. In a font with a default
    // advance, let A have min_x 1 and advance 10, V min_x 2 and advance 9, with a kerning of 3: A
    // stands at 0 and moves x_ to 9, V stands at 9 + 2 - 3 = 8 and moves x_ to 15.
    void place(const Glyph& glyph, double y) {
        host::Node copy = layer_.append(glyph.node.copy());
        if (!previous_.empty()) {
            const std::string key = rtl_ ? glyph.name + " " + previous_ : previous_ + " " + glyph.name;
            const TableValue* kerning = s_.kerning_pairs.find(key);
            x_ += glyph.min_x - (kerning && kerning->value ? *kerning->value : 0.0);
        }
        copy.set("transform", "translate(" + toolkit::shortest_text(x_) + ", " + toolkit::shortest_text(y) + ")");
        const TableValue* entry = s_.horiz_adv_x.find(glyph.name);
        double advance = 0;
        if (entry && entry->value) {
            advance = *entry->value;
        } else if (default_advance_) {
            advance = *default_advance_;
        } else {
            // As min_x is taken off again below, the step is then the glyph's bare width.
            advance = glyph.width + glyph.min_x;
        }
        x_ += advance - glyph.min_x;
        font_._update_commands(copy, glyph, {});
        font_._update_clips(layer_, copy, glyph);
        copy.set_id("glyph");
    }

    const PreviewSnapshot& s_;
    Font& font_;
    const FontVariant& variant_;
    host::Node layer_;
    std::optional<double> default_advance_;
    double space_;
    std::string letter_case_;
    bool rtl_;
    double x_ = 0;
    std::string previous_;
};

}  // namespace

void layout_preview(const PreviewSnapshot& snapshot, Font& font, const FontVariant& variant, host::Node layer) {
    for (host::Node child : layer.children()) child.remove();
    const std::string subject = preview_subject(snapshot);
    if (subject.empty()) return;
    PreviewLayout(snapshot, font, variant, layer).run(subject);
    // The sewing order depends on the variant in use, while the order of kerning keys follows
    // text_direction in the metadata.
    if (variant.variant == "rtl") {
        // Sewn from the last glyph to the first, and each glyph's parts in reverse.
        reverse_children(layer);
        for (host::Node child : layer.children()) reverse_children(child);
    }
}

// ---- font.json ----

namespace {

// False for a missing path as well. The answer can change before the save, so apply_font_json
// still handles a failing write.
bool writable(const fs::path& p) { return ::access(p.c_str(), W_OK) == 0; }

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

std::optional<std::string> writability_warning(const fs::path& font_folder) {
    const fs::path json_file = font_folder / "font.json";
    if (!is_file(json_file) && !is_file(font_folder / "font.json.xz")) {
        return _(
            "Could not find the json file for this font. Please create one with Extensions > Korvanell > Font "
            "Management > Generate JSON...");
    }
    // The same condition as in apply_font_json, so that the warning foretells its outcome; keep
    // the two alike. If only font.json.xz exists, the folder itself must be writable, because the
    // result goes into a new font.json.
    if (!(is_file(json_file) && writable(json_file)) && !writable(font_folder)) {
        return _("Changes will not be saved: cannot write to json file (permission denied).");
    }
    return std::nullopt;
}

json merge_font_json(json file, const json& font_meta, const WorkingTable& horiz_adv_x,
                     const WorkingTable& kerning_pairs, const std::vector<std::string>& glyphs) {
    // Members of the file that the editor does not know stay as they are; only the edited ones are
    // overwritten.
    for (const auto& [key, value] : font_meta.items()) file[key] = value;

    const std::optional<double> default_value = default_advance(font_meta);
    json advances = json::object();
    for (const auto& [name, value] : horiz_adv_x.items()) {
        // An absent advance means "the default": the file says that by leaving the glyph out.
        if (name.empty() || !value.value || value.value == default_value) continue;
        advances[name] = value.to_json();
    }
    file["horiz_adv_x"] = std::move(advances);

    // Keys are unique in the table already: members are appended without the object's own
    // search, which would make large kerning tables quadratic.
    json kerning = json::object();
    // This works because the object type of ordered_json derives from a vector of pairs; the
    // sorted object of plain nlohmann::json has no such container.
    auto& members = static_cast<json::object_t::Container&>(kerning.get_ref<json::object_t&>());
    members.reserve(kerning_pairs.size());
    for (const auto& [key, value] : kerning_pairs.items()) {
        if (!value.value || *value.value == 0) continue;
        members.emplace_back(key, value.to_json());
    }
    file["kerning_pairs"] = std::move(kerning);

    std::vector<std::string> sorted = glyphs;
    std::sort(sorted.begin(), sorted.end());
    // Sorted by bytes, so the list does not depend on the order in which the glyphs were
    // collected.
    file["glyphs"] = sorted;
    return file;
}

ApplyResult apply_font_json(const fs::path& font_folder, const json& font_meta, const WorkingTable& horiz_adv_x,
                            const WorkingTable& kerning_pairs, const std::vector<std::string>& glyphs) {
    using Kind = ApplyResult::Kind;
    const fs::path json_file = font_folder / "font.json";
    const fs::path xz_file = font_folder / "font.json.xz";
    if (!is_file(json_file) && !is_file(xz_file)) {
        return {Kind::NoJsonFile, _("Could not find a json file for this font. Please create one with Extensions > "
                                    "Korvanell > Font Management > Generate JSON...")};
    }
    if (!(is_file(json_file) && writable(json_file)) && !writable(font_folder)) {
        return {Kind::NotWritable, _("Could not write to json file: permission denied.")};
    }

    // With both files present, font.json wins. The result is written to font.json in either case,
    // so a compressed source stays untouched and is no longer read from then on.
    const fs::path source = is_file(json_file) ? json_file : xz_file;
    json file;
    try {
        // The limit applies to the compressed bytes and again to the unpacked text, since a small
        // archive can unpack to a very large one.
        std::string text = source == json_file
                               ? read_file_bytes(json_file, MAX_FONT_JSON_SIZE)
                               : xz_decompress(read_file_bytes(xz_file, MAX_FONT_JSON_SIZE), MAX_FONT_JSON_SIZE);
        // The mark is no part of JSON and has to go before the text is parsed.
        if (text.starts_with(BYTE_ORDER_MARK)) text.erase(0, BYTE_ORDER_MARK.size());
        if (!toolkit::valid_utf8(text)) throw FileReadError("the file is not UTF-8 text");
        file = host::json_loads(text);
        if (!file.is_object()) throw host::ValueError("the JSON text is no object");
    } catch (const FileReadError& e) {
        return {Kind::Failed, toolkit::replace_all(_("The json file of this font cannot be read ({exception}):"),
                                                   "{exception}", e.what()) +
                                  "\n" + source.string()};
    } catch (const host::ValueError& e) {
        return {Kind::Failed, toolkit::replace_all(_("The json file of this font cannot be read ({exception}):"),
                                                   "{exception}", e.what()) +
                                  "\n" + source.string()};
    }

    try {
        const json merged = merge_font_json(std::move(file), font_meta, horiz_adv_x, kerning_pairs, glyphs);
        // The whole text is produced before replace_file is called, so a value that cannot be
        // written as JSON leaves the old file as it was.
        replace_file(json_file, host::json_dumps(merged, {.indent = 4, .ensure_ascii = false}));
    } catch (const host::ValueError& e) {
        return {Kind::Failed, toolkit::replace_all(_("The json file of this font cannot be written ({exception}):"),
                                                   "{exception}", e.what()) +
                                  "\n" + json_file.string()};
    } catch (const FileWriteError& e) {
        return {Kind::Failed, toolkit::replace_all(_("The json file of this font cannot be written ({exception}):"),
                                                   "{exception}", e.what()) +
                                  "\n" + json_file.string()};
    }
    return {};
}

}  // namespace korvanell::edit_json
