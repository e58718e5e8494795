// Setting text with a font: the renderer behind Font::render_text, the command and clip
// fix-ups of placed glyph copies, and the colour sort.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "host/errors.h"
#include "host/shapes.h"
#include "host/style.h"
#include "lib/classification/nodes.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/i18n.h"
#include "lib/lettering/font.h"
#include "lib/lettering/font_render.h"
#include "lib/lettering/unicode.h"
#include "lib/routing/auto_satin.h"
#include "lib/svg/clip.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/list.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// Marks the groups of placed text with their level: "line", "word" or "glyph". `render_line`
// writes the values and `sort_group` searches for them, so both sides must use the same words.
constexpr std::string_view LETTER_GROUP = "korvanell:letter-group";
constexpr std::string_view COLOR_SORT_INDEX = "korvanell:color_sort_index";
constexpr std::string_view CLIP_PATH = "clip-path";
// Shapes without a colour sort index sort after every index an author would give.
constexpr long long NO_SORT_INDEX = 404;

// ---- text helpers ----------------------------------------------------------------------

std::u32string strip(std::u32string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_white_space(s[a])) ++a;
    while (b > a && is_white_space(s[b - 1])) --b;
    return std::u32string(s.substr(a, b - a));
}

// Works on code points, so a combining mark ends up before its base letter. Applying it twice
// restores the text, and `render_line` relies on that to bring a right-to-left word back into
// reading order.
std::u32string reversed(std::u32string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

// Words at single blanks: two blanks in a row leave an empty word between them.
std::vector<std::u32string> split_words(const std::u32string& line) {
    std::vector<std::u32string> words;
    std::size_t start = 0;
    // The loop takes one step past the end so that the last word is stored as well: "a b" gives
    // "a" and "b", and an empty line gives one empty word.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == U' ') {
            words.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

// ICU maps the whole string by the rules of the default locale, and the length may change: upper
// case turns "ß" into "SS". Indices into the old word are therefore not valid for the result.
std::u32string change_case(const std::u32string& word, bool upper) {
    const std::string utf8 = to_utf8(word);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    if (upper) {
        u.toUpper();
    } else {
        u.toLower();
    }
    std::string out;
    u.toUTF8String(out);
    return to_utf32(out);
}

// Plain decimal text for a transform: never an exponent.
std::string plain_decimal(double v) {
    std::string text = toolkit::shortest_text(v);
    if (text.find_first_of("eE") == std::string::npos) return text;
    // Seventeen decimals are written and the trailing zeros cut off again. A tiny positive value
    // such as 1e-20 becomes "0." by this and then "0.0".
    text = toolkit::fixed_text(v, 17);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    if (text.back() == '.') text += '0';
    return text;
}

std::string translate_text(double x, double y) {
    return "translate(" + toolkit::shortest_text(x) + ", " + toolkit::shortest_text(y) + ")";
}

bool is_group(const host::Node& node) { return node.has_tag(SVG_GROUP_TAG); }

// Copying a node out of a font's glyph document touches that document's bookkeeping, and a
// preview worker and the window's own render may set text with the same font at once.
std::mutex glyph_document_mutex;

// A deep copy of a glyph document's node, appended to `parent` of another document.
host::Node copy_into(const host::Node& source, host::Node parent) {
    // The lock spans both the copy and the append. It is one mutex for all fonts, so glyph copies
    // made by several threads run one after another.
    const std::lock_guard lock(glyph_document_mutex);
    return parent.append(source.copy());
}

// The node itself is included, and the first node wins when an id occurs twice. The keys are a
// snapshot: later `set_id` calls do not change them, so the callers can keep looking elements up
// by the ids of the glyph file while they rename them.
std::unordered_map<std::string, host::Node> ids_inside(const host::Node& node) {
    std::unordered_map<std::string, host::Node> out;
    for (const host::Node& n : node.self_and_descendants()) {
        if (std::optional<std::string> id = n.id()) out.emplace(*id, n);
    }
    return out;
}

// `prefix` followed by a random number from 0 to 9999, drawn again until neither the
// document nor `taken` holds it. After as many draws as there are numbers, the document's
// own counter takes over so that a crowded document cannot stall the render.
std::string random_unique_id(host::Document& document, const std::string& prefix,
                             std::unordered_set<std::string>& taken) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // The minimum keeps the number within four digits even if the draw were exactly 1, which
        // would otherwise give 10000.
        const int number = std::min(9999, static_cast<int>(unseeded_uniform() * 10000));
        std::string candidate = prefix + std::to_string(number);
        // `taken` covers names that the document lookup may not report, such as ids inside a copy
        // whose line has not been placed yet.
        if (taken.contains(candidate) || document.get_element_by_id(candidate)) continue;
        taken.insert(candidate);
        return candidate;
    }
    std::string candidate = document.generate_unique_id(prefix, &taken);
    taken.insert(candidate);
    return candidate;
}

std::optional<long long> color_sort_index(const host::Node& node) {
    const std::optional<std::string> text = node.get(COLOR_SORT_INDEX);
    if (!text) return std::nullopt;
    // An index that is no whole number counts as none.
    return toolkit::parse_integer(toolkit::trim(*text));
}

// The renderer's per-call state: the font's tables read once.
struct RenderContext {
    // Only the font and the destination are set here. `render_text` has to fill in the tables and
    // spacings before the first call of `render_line`.
    RenderContext(Font& f, host::Node destination) : font(f), destination_group(destination) {}

    Font& font;
    host::Node destination_group;
    std::string text_direction;
    std::string letter_case;
    std::map<std::string, double> kerning_pairs;
    std::map<std::string, double> horiz_adv_x;
    std::optional<double> horiz_adv_x_default;
    // In the units of the glyph files as the font gives it, unlike the next two, which are the
    // caller's millimetres converted to pixels.
    double font_word_spacing = 0;
    double letter_spacing = 0;  // px
    double word_spacing = 0;    // px
    double scale = 100;
    bool scale_patterns = false;
};

// The distance to take away between two neighbouring glyphs. Placement runs from left to right, so
// in right-to-left text the glyph placed last is the later one in reading order, and the pair is
// swapped to match the table: with `last` "V" and `current` "A" the key is "A V". A key with a
// blank goes before the joined form "AV"; an unknown pair gives 0.
double kerning(const RenderContext& c, const std::string& last, const std::string& current) {
    const bool rtl = c.text_direction == "rtl";
    const std::string& first = rtl ? current : last;
    const std::string& second = rtl ? last : current;
    if (auto it = c.kerning_pairs.find(first + " " + second); it != c.kerning_pairs.end()) return it->second;
    if (auto it = c.kerning_pairs.find(first + second); it != c.kerning_pairs.end()) return it->second;
    return 0;
}

double advance(const RenderContext& c, const Glyph& glyph) {
    if (auto it = c.horiz_adv_x.find(glyph.name); it != c.horiz_adv_x.end()) return it->second;
    if (c.horiz_adv_x_default) return *c.horiz_adv_x_default;
    // Without any advance in the font, the right edge of the drawing serves as one. With width 8
    // and min_x 2 this is 10, and as `render_line` takes min_x off again, the position moves on by
    // exactly the width.
    return glyph.width + glyph.min_x;
}

// ---- line rendering --------------------------------------------------------------------

std::vector<const Glyph*> word_glyphs(const RenderContext& c, const FontVariant& glyph_set, std::u32string word) {
    // The case changes before the lookup starts because it can alter the length of the word, and
    // `i` below counts in the changed word.
    if (c.letter_case == "upper") word = change_case(word, true);
    if (c.letter_case == "lower") word = change_case(word, false);
    std::vector<const Glyph*> glyphs;
    // Each lookup hands its binding state to the next one. It starts anew with every word, so
    // nothing carries over a blank.
    bool binding = true;
    std::size_t i = 0;
    while (i < word.size()) {
        const NextGlyph next = glyph_set.get_next_glyph(std::u32string_view(word), i, binding);
        binding = next.binding;
        // A null glyph is kept in the list; `render_line` turns it into a gap.
        glyphs.push_back(next.glyph);
        // A lookup that reports length 0 still moves on by one character, otherwise the loop would
        // not end.
        i += std::max<std::size_t>(next.length, 1);
    }
    return glyphs;
}

// Builds one line as a group of word groups and returns it for the caller to append. `line` holds
// the characters in the order they stand from left to right, while `reading_line` only supplies
// the label. `position` is shared with the caller: x moves along here, y is only read, and the
// caller sets both for the next line. `glyph_copies` collects the placed copies, because their
// final ids can be given only once the line is in the document.
host::Node render_line(RenderContext& c, const FontVariant& glyph_set, const std::u32string& reading_line,
                       const std::u32string& line, std::size_t line_number, Point& position,
                       std::vector<host::Node>& glyph_copies) {
    host::Document& document = c.destination_group.document();
    host::Node line_group = document.create_element(SVG_GROUP_TAG);
    line_group.set_label(to_utf8(reading_line));
    line_group.set(LETTER_GROUP, "line");

    const bool rtl = c.text_direction == "rtl";
    const std::vector<std::u32string> words = split_words(line);
    for (std::size_t w = 0; w < words.size(); ++w) {
        // Glyph lookup needs reading order, since a glyph can cover several characters. A
        // right-to-left word "abc" arrives as "cba", is turned back to "abc" for the lookup, and
        // the glyphs found are then reversed so that c, b, a are placed from the left.
        const std::u32string reading_word = rtl ? reversed(words[w]) : words[w];
        host::Node word_group = document.create_element(SVG_GROUP_TAG);
        word_group.set_label(to_utf8(reading_word));
        word_group.set(LETTER_GROUP, "word");

        std::vector<const Glyph*> glyphs = word_glyphs(c, glyph_set, reading_word);
        if (rtl) std::reverse(glyphs.begin(), glyphs.end());
        std::optional<std::string> last;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const Glyph* glyph = glyphs[g];
            // A character without a glyph leaves a gap of the font's word spacing. Clearing `last`
            // means that the glyph after the gap gets no kerning and no letter spacing.
            if (!glyph) {
                position.x += c.font_word_spacing;
                last.reset();
                continue;
            }
            const std::string id_extension =
                std::to_string(line_number) + "-" + std::to_string(w) + "-" + std::to_string(g);
            host::Node copy = copy_into(glyph->node, word_group);
            // Skipped for the first glyph of a word. Say a first glyph at 0 has min_x 1 and
            // advance 10, so x is 9 afterwards. A second one with min_x 2, kerning 1.5 and letter
            // spacing 0.5 is then placed at 9 + 2 - 1.5 + 0.5 = 10, and with advance 8 it leaves x
            // at 16. A positive kerning value thus moves glyphs closer together.
            if (last) position.x += glyph->min_x - kerning(c, *last, glyph->name) + c.letter_spacing;
            copy.set("transform", translate_text(position.x, position.y));
            position.x += advance(c, *glyph) - glyph->min_x;
            // Clips first: they find their elements by the ids the commands replace.
            c.font._update_clips(c.destination_group, copy, *glyph);
            c.font._update_commands(copy, *glyph, id_extension);
            if (c.scale_patterns) scale_cross_stitch_pattern(copy, c.scale);
            // A provisional id: `render_text` replaces it with one of its own for each copy after
            // the line is placed.
            copy.set_id("glyph");
            copy.set(LETTER_GROUP, "glyph");
            if (std::optional<std::string> label = copy.label()) {
                const std::u32string l = to_utf32(*label);
                // A nonspacing mark attaches to the character before it, so a label made of a
                // single mark gets a blank to carry it.
                if (l.size() == 1 && general_category(l[0]) == "Mn") copy.set_label(" " + *label);
            }
            glyph_copies.push_back(copy);
            last = glyph->name;
        }
        line_group.append(word_group);
        // Added after the last word too, which does no harm to alignment because widths are
        // measured from the drawn shapes. An empty word between two blanks adds just this amount,
        // so each further blank widens the gap.
        position.x += c.font_word_spacing + c.word_spacing;
    }
    return line_group;
}

// Nullopt means that the box could not be computed, which differs from an empty box: `render_text`
// leaves the line in place in the first case and removes it in the second.
std::optional<toolkit::Box> box_of(const host::Node& node) {
    try {
        return host::bounding_box(node);
    } catch (const host::ValueError&) {
        return std::nullopt;
    }
}

void block_align(host::Node destination_group, int text_align, double widest) {
    for (host::Node group : destination_group.children()) {
        host::Node work = group;
        if (text_align == 4) {
            const std::vector<host::Node> only = group.children();
            // With 4, a line of a single word is spread by its glyphs instead of its words. With 3
            // such a line has fewer than two children and stays as it is.
            if (only.size() == 1) work = only.front();
        }
        const std::vector<host::Node> children = work.children();
        if (children.size() < 2) continue;
        const std::optional<toolkit::Box> box = box_of(work);
        if (!box || box->empty()) continue;
        // The space missing to the widest line is shared among the gaps. With a widest line of
        // 100, a line of 70 and four words the gap is 10, so the words move by 0, 10, 20 and 30.
        // The division is valid because there are at least two children here.
        const double gap = (widest - (box->right - box->left)) / static_cast<double>(children.size() - 1);
        for (std::size_t k = 1; k < children.size(); ++k) {
            host::Node child = children[k];
            // The shift stands on the left of the child's own transform so that it acts in the
            // parent's units, whatever scale or rotation the child has.
            child.set_transform(host::Transform::translate(static_cast<double>(k) * gap, 0) * child.transform());
        }
    }
}

// Hands the satins and strokes to the routing in document order and leaves other elements out.
// Strokes alone are not routed: at least one satin is needed. `routed` holds plain pointers into
// `elements`, which therefore has to live until the routing returns.
void route_satins(host::Node destination_group) {
    const std::vector<ElementPtr> elements = nodes_to_elements(iterate_nodes(destination_group));
    std::vector<const EmbroideryElement*> routed;
    bool has_satin = false;
    for (const ElementPtr& element : elements) {
        if (dynamic_cast<const SatinColumn*>(element.get())) {
            has_satin = true;
            routed.push_back(element.get());
        } else if (dynamic_cast<const Stroke*>(element.get())) {
            routed.push_back(element.get());
        }
    }
    if (has_satin) auto_satin(routed, true, std::nullopt, std::nullopt, false);
}

// Paths without fill are shown as thin lines; dashed ones (travel) thinner still.
void set_display_style(host::Node destination_group, bool font_auto_satin) {
    for (host::Node path : destination_group.descendants()) {
        if (!path.has_tag(SVG_PATH_TAG)) continue;
        host::Style style(path.get("style", ""));
        // Only an explicit "none" in the style attribute counts. A path whose style names no fill
        // is left unchanged, as is a filled one.
        if (style.get("fill", "") != "none") continue;
        style.set("stroke-width", "1px");
        const std::optional<std::string> dash = style.get("stroke-dasharray");
        if (dash && *dash != "none") {
            style.set("stroke-dasharray", "3, 1");
            // The solid width of 1px set above stays for a dashed path unless the font asks for
            // satin routing or the id marks it as a routed run.
            if (font_auto_satin || path.get("id", "").starts_with("autosatinrun")) style.set("stroke-width", "0.5px");
        }
        path.set("style", style.to_string());
    }
}

// ---- trims -----------------------------------------------------------------------------

void trim_shape(host::Node shape, bool use_trim_symbols) {
    const Stroke stroke(shape);
    const Geometry outline = stroke.shape();
    // A shape without an outline has nothing to sew, so it gets neither a new id nor a trim.
    if (outline.is_null() || outline.is_empty()) return;
    std::unordered_set<std::string> taken;
    // The id changes before the trim is added, and the command is then built from a fresh
    // `Stroke`, so it sees the shape under its final id.
    shape.set_id(random_unique_id(shape.document(), shape.get("id", "") + "_", taken));
    if (!use_trim_symbols) {
        shape.set("korvanell:trim_after", "true");
    } else {
        add_commands(Stroke(shape), {"trim"});
    }
}

// Chooses the shapes of one glyph after which the thread is cut. Without colour sorting this is
// the last suitable shape. With it the glyph is later split over the colour groups, so the last
// shape of each index needs a trim: indices 1, 2, 1 mark the third and the second shape. Shapes
// without an index share one entry under NO_SORT_INDEX.
void trim_glyph(host::Node glyph_group, bool sorted, bool use_trim_symbols) {
    const std::vector<host::Node> shapes = iterate_nodes(glyph_group);
    std::vector<host::Node> to_trim;
    if (sorted) {
        std::map<long long, host::Node> last_of_index;
        std::vector<long long> order;
        for (const host::Node& shape : shapes) {
            if (has_marker(shape)) continue;
            const long long index = color_sort_index(shape).value_or(NO_SORT_INDEX);
            if (!last_of_index.contains(index)) order.push_back(index);
            last_of_index[index] = shape;
        }
        for (long long index : order) to_trim.push_back(last_of_index[index]);
    } else {
        for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
            // Markers and command connectors can stand last in the glyph, so the search goes
            // backwards past them to a real shape.
            if (has_marker(*it) || it->get("id", "").starts_with("command_connector")) continue;
            to_trim.push_back(*it);
            break;
        }
    }
    for (host::Node shape : to_trim) trim_shape(shape, use_trim_symbols);
}

// Walks the text and the placed glyph groups side by side to find out which glyphs end a word or a
// line. `reference` is the text in document order with one break between lines, and each glyph
// group uses up one character of it that is no gap.
void add_trims(host::Node destination_group, const std::u32string& text, bool back_and_forth, int trim_option,
               bool sorted, bool use_trim_symbols) {
    std::u32string reference;
    // CR LF counts as one break; a break at the very end adds no line.
    const auto lines = toolkit::split_lines(std::u32string_view(text), is_line_break);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) reference += U'\n';
        std::u32string line = strip(lines[i]);
        reference += back_and_forth && i % 2 == 1 ? reversed(line) : line;
    }
    auto is_gap = [&](std::size_t i) { return reference[i] == U' ' || reference[i] == U'\n'; };

    std::vector<host::Node> glyph_groups;
    for (const host::Node& node : destination_group.descendants()) {
        // Relies on the ids beginning with "glyph" that `render_text` gives to the placed copies,
        // so it has to run after that renaming and before the colour sort.
        if (is_group(node) && node.get("id", "").starts_with("glyph")) glyph_groups.push_back(node);
    }
    std::size_t position = 0;
    for (host::Node glyph_group : glyph_groups) {
        while (position < reference.size() && is_gap(position)) ++position;
        if (position >= reference.size()) break;
        const std::size_t after = position + 1;
        // Option 3 trims after every glyph, 2 at the end of words and lines, 1 at the end of
        // lines. For "ab c" option 2 trims after "b", which has a blank behind it. The last glyph
        // of the text has nothing behind it, so options 1 and 2 leave it without a trim.
        bool trim = trim_option == 3;
        if (trim_option == 2) trim = after < reference.size() && is_gap(after);
        if (trim_option == 1) trim = after < reference.size() && reference[after] == U'\n';
        if (trim) trim_glyph(glyph_group, sorted, use_trim_symbols);
        position = after;
    }
}

// ---- colour sort -----------------------------------------------------------------------

// The clip elements of the groups between `item` and `top`, nearest first.
std::vector<host::Node> clips_below(const host::Node& item, const host::Node& top) {
    std::vector<host::Node> clips;
    for (host::Node a = item.parent(); a && a != top; a = a.parent()) {
        if (host::Node clip = get_clip_element(a)) clips.push_back(clip);
    }
    return clips;
}

// Takes the shapes and command groups of `group` out of their letters and puts them back in one
// group per colour sort index. `key` names the level of letter group an item must lie in. The
// items are first collected and prepared in place, while their transforms and clips can still be
// read from their ancestors; only then is the old content removed and the new groups built.
void sort_group(Font& font, host::Node group, std::string_view key) {
    const std::vector<long long> combine = font.combine_at_sort_indices();
    const std::set<long long> combined(combine.begin(), combine.end());

    const std::vector<host::Node> stitchable = iterate_nodes(group);
    const std::unordered_set<host::Node> is_stitchable(stitchable.begin(), stitchable.end());
    std::vector<host::Node> items;
    // The descendants are walked again because a command group has to move as one item, while the
    // list of stitchable nodes holds only single shapes. Walking in document order keeps the
    // sewing order within each index.
    for (const host::Node& node : group.descendants()) {
        const std::string id = node.get("id", "");
        if (is_group(node)) {
            if (id.starts_with("command_group")) items.push_back(node);
        } else if (is_stitchable.contains(node) && !id.starts_with("command_connector")) {
            items.push_back(node);
        }
    }

    std::map<long long, std::vector<std::vector<host::Node>>> lists;
    host::Node previous_parent;
    for (host::Node item : items) {
        // Skip what an earlier item took along (a shape inside a command group).
        if (!group.is_ancestor_of(item)) continue;
        host::Node letter_group;
        for (host::Node a = item.parent(); a && a != group; a = a.parent()) {
            if (a.get(LETTER_GROUP, "") == key) {
                letter_group = a;
                break;
            }
        }
        if (!letter_group) continue;

        const std::vector<host::Node> clips = clips_below(item, group);
        // An element holds only one clip reference. A single outer clip can go straight onto an
        // item that has none, but a second clip, or one the item already has, needs a group around
        // it.
        if (clips.size() > 1 || (clips.size() == 1 && item.has(CLIP_PATH))) {
            // One wrapper per clip, the nearest innermost, so that the item stays clipped
            // as it was when it leaves its groups.
            for (const host::Node& clip : clips) {
                host::Node wrapper = item.document().create_element(SVG_GROUP_TAG);
                item.add_previous(wrapper);
                wrapper.append(item);
                wrapper.set(CLIP_PATH, "url(#" + clip.get("id", "") + ")");
                // The wrapper takes the place of the item, so the next, more distant clip is
                // wrapped around it, and all the later steps move the outermost wrapper.
                item = wrapper;
            }
        } else if (clips.size() == 1) {
            item.set(CLIP_PATH, "url(#" + clips.front().get("id", "") + ")");
        }

        // The item leaves its line, word and glyph groups and loses their transforms. Its whole
        // transform is therefore expressed relative to the parent of the letter group, which keeps
        // it where it was drawn. This must happen before the item is moved.
        try {
            const host::Transform relative =
                host::inverse(letter_group.parent().composed_transform()) * item.composed_transform();
            item.set_transform(relative);
        } catch (const host::ValueError&) {
            // A singular ancestor transform: nothing of the item is visible anyway.
        }

        const std::optional<long long> index = color_sort_index(item);
        // Paths of a combined index are joined into one path with a single transform, so each
        // one's transform has to be worked into its coordinates first. Otherwise the parts of
        // different glyphs would land on top of each other.
        if (index && combined.contains(*index) && item.has_tag(SVG_PATH_TAG)) host::apply_transform_to_path(item);

        if (!index) {
            // Each item without an index stands alone in its list, so no wrapper is made for it
            // later.
            lists[NO_SORT_INDEX].push_back({item});
            continue;
        }
        if (item.get("id", "").starts_with("command_group")) {
            lists[*index].push_back({item});
            continue;
        }
        host::Node parent = item.parent();
        if (!item.has(CLIP_PATH) && parent.has(CLIP_PATH)) item.set(CLIP_PATH, parent.get(CLIP_PATH, ""));
        auto& index_lists = lists[*index];
        // Neighbouring items from the same parent that are grouped with a marker stay together in
        // one list and get a common wrapper below, so that the marker does not end up beside
        // shapes of other glyphs.
        if (parent == previous_parent && !index_lists.empty() && is_grouped_with_marker(item)) {
            index_lists.back().push_back(item);
        } else {
            index_lists.push_back({item});
        }
        previous_parent = parent;
    }
    // Returns before anything is removed, so a group without sortable items keeps its content.
    if (lists.empty()) return;

    // This clears the old line, word or glyph groups. The items themselves are still held in
    // `lists` and are appended again below.
    for (host::Node child : group.children()) child.remove();
    // The map runs through the indices in ascending order, so lower indices are sewn first.
    for (auto& [index, index_lists] : lists) {
        host::Node color_group = group.add_child(SVG_GROUP_TAG);
        color_group.set_label(std::string(_("Color Group")) + " " + std::to_string(index));
        if (combined.contains(index)) {
            // The first item stands for the whole index: it keeps its own style and receives the
            // path data of all items in order. The others are not put back, so three paths under a
            // combined index become one.
            host::Node first = index_lists.front().front();
            std::string d;
            for (const auto& list : index_lists) {
                for (const host::Node& item : list) d += item.get("d", "");
            }
            if (first.has("d")) first.set("d", d);
            const std::string method = first.get("korvanell:fill_method", "");
            if (method == "tartan_fill" || method == "linear_gradient_fill") {
                first.set("korvanell:stop_at_ending_point", "True");
            }
            color_group.append(first);
            continue;
        }
        for (const auto& list : index_lists) {
            // A wrapper is made only for a list of several items; a single one goes directly into
            // the colour group.
            if (list.size() == 1) {
                color_group.append(list.front());
                continue;
            }
            host::Node wrapper = color_group.add_child(SVG_GROUP_TAG);
            for (const host::Node& item : list) wrapper.append(item);
        }
    }
}

}  // namespace

// Rewrites the pattern size of cross-stitch fills so that it fits the percentage by which the
// caller scales the text. A shape without a fill method counts as "tatami_fill" and is passed
// over.
void scale_cross_stitch_pattern(host::Node node, double scale) {
    for (host::Node shape : iterate_nodes(node)) {
        if (shape.get("korvanell:fill_method", "tatami_fill") != "cross_stitch") continue;
        // Used when the attribute is missing, empty or has a part that is no finite number.
        double size[2] = {3, 3};
        if (std::optional<std::string> text = shape.get("korvanell:pattern_size_mm")) {
            std::vector<double> values;
            bool readable = true;
            for (std::string_view part : toolkit::split(toolkit::trim(*text), " ")) {
                if (part.empty()) continue;
                const std::optional<double> v = toolkit::parse_number(part);
                if (!v || !std::isfinite(*v)) {
                    readable = false;
                    break;
                }
                values.push_back(*v);
            }
            if (readable && !values.empty()) {
                size[0] = values[0];
                // A single number applies to both directions, and numbers after the second are
                // ignored.
                size[1] = values.size() > 1 ? values[1] : values[0];
            }
        }
        // The lower limit acts before the scaling, so the result can be smaller than 0.1: a size
        // of 0.05 at 50 percent gives 0.1 * 0.5 = 0.05. A size of "2 4" at 150 percent is written
        // as "3 6", and equal sizes as one number.
        for (double& v : size) v = std::max(v, 0.1) * scale / 100.0;
        shape.set("korvanell:pattern_size_mm",
                  size[0] == size[1] ? toolkit::shortest_text(size[0])
                                     : toolkit::shortest_text(size[0]) + " " + toolkit::shortest_text(size[1]));
    }
}

// Each placed copy brings the same ids from the glyph file, so the connectors of two copies would
// otherwise point at the same shape. The lookups use the old ids from the snapshot taken at the
// start, which keeps them working while the elements are renamed one after another.
void Font::_update_commands(host::Node node, const Glyph& glyph, std::string_view id_extension) {
    if (glyph.commands.empty()) return;
    host::Document& document = node.document();
    const std::unordered_map<std::string, host::Node> inside = ids_inside(node);
    std::unordered_set<std::string> taken;
    for (const auto& [id, node_and_id] : inside) taken.insert(id);
    const std::string extension(id_extension);
    for (const auto& [target_id, pairs] : glyph.commands) {
        auto target = inside.find(target_id);
        if (target == inside.end()) continue;
        // For a target "path5" in the third glyph of the second word of the first line the new id
        // could be "path5-0-1-2-4711".
        const std::string new_target_id = random_unique_id(document, target_id + "-" + extension + "-", taken);
        host::Node target_node = target->second;
        target_node.set_id(new_target_id);
        for (const auto& [connector_id, symbol_id] : pairs) {
            auto symbol = inside.find(symbol_id);
            auto connector = inside.find(connector_id);
            // A pair of which one half is absent from the copy is left as it is; the target keeps
            // its new id.
            if (symbol == inside.end() || connector == inside.end()) continue;
            const std::string new_symbol_id = random_unique_id(document, symbol_id + "-" + extension + "-", taken);
            host::Node symbol_node = symbol->second;
            symbol_node.set_id(new_symbol_id);
            host::Node connector_node = connector->second;
            connector_node.set(CONNECTION_END, "#" + new_target_id);
            connector_node.set(CONNECTION_START, "#" + new_symbol_id);
        }
    }
}

void Font::_update_clips(host::Node destination_group, host::Node node, const Glyph& glyph) {
    if (glyph.clips.empty()) return;
    const std::unordered_map<std::string, host::Node> inside = ids_inside(node);
    host::Node defs = destination_group.document().defs();
    for (const auto& [element_id, clip] : glyph.clips) {
        auto element = inside.find(element_id);
        if (element == inside.end()) continue;
        const std::string clip_id = clip.get("id", "");
        host::Node placed;
        // Looks for a clip of the same id among the definitions first, so a letter that occurs ten
        // times brings its clip path only once.
        for (host::Node child : defs.children()) {
            if (!clip_id.empty() && child.get("id", "") == clip_id) {
                placed = child;
                break;
            }
        }
        if (!placed) placed = copy_into(clip, defs);
        host::Node target = element->second;
        // The id is read from the placed clip and not from the glyph's one, so the reference holds
        // even if the document renamed it on insertion.
        target.set(CLIP_PATH, "url(#" + placed.get("id", "") + ")");
    }
}

// The stages depend on each other. All lines must be placed before block alignment, which needs
// the widest one. Routing and styling follow on the final positions. Trims are found through the
// glyph groups, and the colour sort comes last because it dissolves these groups.
host::Node Font::render_text(std::string_view text, host::Node destination_group, std::optional<std::string> variant,
                             bool back_and_forth, int trim_option, bool use_trim_symbols, int color_sort,
                             int text_align, double letter_spacing, double word_spacing, double line_height,
                             double scale) {
    // A font without variant files fails here, before anything is drawn.
    has_variants();
    _load_variants();
    const std::u32string normalized = to_utf32(nfc(text));

    const std::string chosen = variant ? *variant : default_variant();
    const bool reverse_odd_lines = back_and_forth && reversible();
    const std::optional<std::string_view> code = FontVariant::code_of(chosen);
    // A name that is no known code is passed on as written, and `get_variant` then picks its
    // fallback. In that case `ltr` and `rtl` below are both false and no line is reversed.
    const FontVariant* glyph_set = get_variant(code ? *code : std::string_view(chosen));
    // Odd lines use the same glyphs unless the font sews back and forth and the chosen variant has
    // an opposite one.
    const FontVariant* reversed_set = glyph_set;
    if (reverse_odd_lines) {
        if (std::optional<std::string_view> opposite = FontVariant::reversed_variant(chosen)) {
            reversed_set = get_variant(*opposite);
        }
    }
    if (!glyph_set || !reversed_set)
        throw FontError(toolkit::replace_all(_("The font '%s' has no variants."), "%s", name()));

    RenderContext c(*this, destination_group);
    c.text_direction = text_direction();
    c.letter_case = letter_case();
    c.kerning_pairs = kerning_pairs();
    c.horiz_adv_x = horiz_adv_x();
    c.horiz_adv_x_default = horiz_adv_x_default();
    c.font_word_spacing = this->word_spacing();
    c.letter_spacing = letter_spacing * PIXELS_PER_MM;
    c.word_spacing = word_spacing * PIXELS_PER_MM;
    c.scale = scale;
    c.scale_patterns = scale_cross_stitch_pattern() && scale != 100;

    const bool ltr = code && *code == "ltr";
    const bool rtl = code && *code == "rtl";
    const double line_step = leading() + line_height * PIXELS_PER_MM;

    Point position(0, 0);
    double widest = 0;
    const auto lines = toolkit::split_lines(std::u32string_view(normalized), is_line_break);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool odd = i % 2 == 1;
        const FontVariant& set = reverse_odd_lines && odd ? *reversed_set : *glyph_set;
        const std::u32string reading_line = strip(lines[i]);
        // From here on the characters run from left to right on the page, as `render_line`
        // expects.
        const std::u32string line = c.text_direction == "rtl" ? reversed(reading_line) : reading_line;

        std::vector<host::Node> glyph_copies;
        host::Node line_group = render_line(c, set, reading_line, line, i, position, glyph_copies);
        const bool reverse = (ltr && reverse_odd_lines && odd) || (rtl && !(reverse_odd_lines && odd));
        if (reverse) {
            reverse_children(line_group);
            for (host::Node word : line_group.children()) reverse_children(word);
        }
        position.x = 0;
        // Moves on before the line is checked for content, so a blank line keeps its height
        // although its group is removed below.
        position.y += line_step;

        destination_group.append(line_group);
        // Placing the line gives clashing ids new names; the glyph groups get ids beginning with
        // "glyph", each its own: an id used twice is not kept (the editor renames the others).
        for (host::Node copy : glyph_copies) copy.set_id(copy.document().generate_unique_id("glyph"));
        const std::optional<toolkit::Box> box = box_of(line_group);
        if (!box) continue;
        if (box->empty()) {
            line_group.remove();
            continue;
        }
        const double width = box->right - box->left;
        widest = std::max(widest, width);
        // Lines start at x = 0, so a shift by half the width centres them there and a shift by the
        // full width ends them there: a width of 40 gives -20 or -40.
        if (text_align == 1) line_group.set("transform", "translate(" + plain_decimal(-width / 2) + ", 0)");
        if (text_align == 2) line_group.set("transform", "translate(" + plain_decimal(-width) + ", 0)");
    }

    if (text_align == 3 || text_align == 4) block_align(destination_group, text_align, widest);
    if (auto_satin() && !destination_group.children().empty()) route_satins(destination_group);
    set_display_style(destination_group, auto_satin());
    const bool sorted = color_sort != 0 && sortable();
    if (trim_option >= 1 && trim_option <= 3) {
        // Must come before the colour sort: it needs the glyph groups in text order, and the trims
        // it sets travel with their shapes into the colour groups.
        add_trims(destination_group, normalized, back_and_forth, trim_option, sorted, use_trim_symbols);
    }
    ensure_command_symbols(destination_group);
    ensure_marker_symbols(destination_group);
    if (sorted) do_color_sort(destination_group, color_sort);
    return destination_group;
}

// The level and the key belong together: `sort_group` searches for the letter groups directly
// below the group it gets, following the nesting of line, word and glyph that `render_line`
// builds. Values other than 1 to 3 change nothing.
void Font::do_color_sort(host::Node group, int color_sort) {
    if (color_sort == 1) {
        sort_group(*this, group, "line");
    } else if (color_sort == 2) {
        for (host::Node line : group.children()) sort_group(*this, line, "word");
    } else if (color_sort == 3) {
        for (host::Node line : group.children()) {
            for (host::Node word : line.children()) sort_group(*this, word, "glyph");
        }
    }
}

}  // namespace korvanell
