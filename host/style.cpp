/*
 * Works out which style an element has: declarations are gathered from its presentation
 * attributes, the document's style sheets and its style attribute, then combined with the parent's
 * result and, on request, filled up with initial values. Style holds the ordered name and value
 * pairs that each stage reads and writes, and the paint functions turn a value from it into a
 * colour or a reference to another element. Parsed sheets, the sheet of each document and the
 * styles of elements are kept in three static tables, each behind its own mutex. The last two go
 * by the document's serial and change count, so an edit that leaves the count unchanged would keep
 * serving old styles.
 */
#include "host/style.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/errors.h"
#include "toolkit/text.h"

namespace host {

namespace {

// Splits at `sep` outside quotes and parentheses.
// Hands each piece of `s` between separators outside quotes and parentheses to `piece`.
template <class F>
void for_each_outside(std::string_view s, char sep, F&& piece) {
    // Quotes win over parentheses: a bracket inside a string does not change the depth. For
    // fill:url("a;b");stroke:red split at ';' the first semicolon is skipped and two pieces come
    // out.
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash inside quotes skips the next character, so an escaped quote does not end the
        // string. An unclosed quote runs to the end of the text and makes the rest one piece.
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A surplus ')' is ignored; a negative depth would stop every later separator from
            // counting until a '(' made up for it.
            if (depth > 0) --depth;
        } else if (c == sep && depth == 0) {
            piece(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is handed over even when it is empty, so empty input gives one empty piece
    // and "a;" gives "a" and "". Callers have to cope with empty pieces.
    piece(s.substr(start));
}

// The parts are views into `s`, so the text behind it must outlive them.
std::vector<std::string_view> split_outside(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for_each_outside(s, sep, [&](std::string_view part) { parts.push_back(part); });
    return parts;
}

// Gives a trimmed view into the same text: " red ! important " becomes "red". The search is for
// the last '!', and a word other than "important" after it leaves the value whole.
std::string_view strip_important(std::string_view value) {
    value = toolkit::trim(value);
    const std::size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && toolkit::iequals(toolkit::trim(value.substr(bang + 1)), "important"))
        value = toolkit::trim(value.substr(0, bang));
    return value;
}

// Applies one declaration; the `marker` shorthand sets the three marker properties.
void declare(Style& style, std::string_view name, std::string_view value) {
    if (name == "marker") {
        // The shorthand itself is never stored, so a later marker-start replaces just its own
        // third, and a later marker replaces all three.
        for (const char* m : {"marker-start", "marker-mid", "marker-end"}) style.set(m, value);
        return;
    }
    style.set(name, value);
}

// Attributes with other names, such as x or d, are not taken as declarations. The array size has
// to follow the list: too small does not compile, too large leaves empty names at the end that
// would match an empty name.
constexpr std::array<std::string_view, 62> kPresentationAttributes = {
    "alignment-baseline",
    "baseline-shift",
    "clip",
    "clip-path",
    "clip-rule",
    "color",
    "color-interpolation",
    "color-interpolation-filters",
    "color-profile",
    "color-rendering",
    "cursor",
    "direction",
    "display",
    "dominant-baseline",
    "enable-background",
    "fill",
    "fill-opacity",
    "fill-rule",
    "filter",
    "flood-color",
    "flood-opacity",
    "font",
    "font-family",
    "font-size",
    "font-size-adjust",
    "font-stretch",
    "font-style",
    "font-variant",
    "font-weight",
    "glyph-orientation-horizontal",
    "glyph-orientation-vertical",
    "image-rendering",
    "kerning",
    "letter-spacing",
    "lighting-color",
    "marker",
    "marker-end",
    "marker-mid",
    "marker-start",
    "mask",
    "opacity",
    "overflow",
    "paint-order",
    "pointer-events",
    "shape-rendering",
    "stop-color",
    "stop-opacity",
    "stroke",
    "stroke-dasharray",
    "stroke-dashoffset",
    "stroke-linecap",
    "stroke-linejoin",
    "stroke-miterlimit",
    "stroke-opacity",
    "stroke-width",
    "text-anchor",
    "text-decoration",
    "text-rendering",
    "unicode-bidi",
    "visibility",
    "word-spacing",
    "writing-mode",
};

// What cascade_step passes from parent to child. Properties such as opacity, display and clip-path
// are absent because they act on the element that carries them; passing opacity down as well would
// apply a group's 0.5 again to each child.
constexpr std::array<std::string_view, 44> kInheritedProperties = {
    "clip-rule",
    "color",
    "color-interpolation",
    "color-interpolation-filters",
    "color-profile",
    "color-rendering",
    "cursor",
    "direction",
    "fill",
    "fill-opacity",
    "fill-rule",
    "font",
    "font-family",
    "font-size",
    "font-size-adjust",
    "font-stretch",
    "font-style",
    "font-variant",
    "font-weight",
    "glyph-orientation-horizontal",
    "glyph-orientation-vertical",
    "image-rendering",
    "kerning",
    "letter-spacing",
    "line-height",
    "marker",
    "marker-end",
    "marker-mid",
    "marker-start",
    "paint-order",
    "pointer-events",
    "shape-rendering",
    "stroke",
    "stroke-dasharray",
    "stroke-dashoffset",
    "stroke-linecap",
    "stroke-linejoin",
    "stroke-miterlimit",
    "stroke-opacity",
    "stroke-width",
    "text-anchor",
    "text-rendering",
    "visibility",
    "word-spacing",
};

struct Initial {
    std::string_view name, value;
};
// Read by initial_value for single properties and by computed_style, which adds every entry here
// that the cascade left unset. A new entry therefore shows up in each computed style.
constexpr Initial kInitialValues[] = {
    {"fill", "black"},          {"fill-opacity", "1"},        {"fill-rule", "nonzero"},   {"stroke", "none"},
    {"stroke-opacity", "1"},    {"stroke-width", "1"},        {"stroke-linecap", "butt"}, {"stroke-linejoin", "miter"},
    {"stroke-miterlimit", "4"}, {"stroke-dasharray", "none"}, {"stroke-dashoffset", "0"}, {"opacity", "1"},
    {"display", "inline"},      {"visibility", "visible"},    {"marker-start", "none"},   {"marker-mid", "none"},
    {"marker-end", "none"},     {"color", "black"},           {"stop-color", "black"},    {"stop-opacity", "1"},
    {"clip-rule", "nonzero"},
};

// ---------------------------------------------------------------------------------------------
// Style sheets

struct Selector {
    std::string type;  // empty: any element
    std::string id;
    std::vector<std::string> classes;
    // Sum of 1 for a type, 10 for each class and 100 for each id: rect.a#b gives 111, and * alone
    // gives 0.
    int specificity = 0;
};

// Selectors from one comma list share the declarations; the rule's index in Sheet::rules is its
// place in the source order and settles ties.
struct Rule {
    std::vector<Selector> selectors;
    Style declarations;
};

struct Sheet {
    std::vector<Rule> rules;
};

// Bytes from 0x80 up count as name characters, which lets UTF-8 names through whole. The cast
// matters because std::isalnum is undefined for negative char values.
bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A compound of type/universal, .class and #id; nullopt for anything else.
std::optional<Selector> parse_selector(std::string_view s) {
    s = toolkit::trim(s);
    if (s.empty()) return std::nullopt;
    Selector sel;
    std::size_t i = 0;
    // Takes the longest run of name characters at `i` and moves `i` past it; the result is empty
    // when there is none.
    auto ident = [&]() -> std::string {
        const std::size_t start = i;
        while (i < s.size() && is_ident_char(s[i])) ++i;
        return std::string(s.substr(start, i - start));
    };
    if (s[0] == '*') {
        ++i;
    } else if (is_ident_char(s[0])) {
        sel.type = ident();
        sel.specificity += 1;
    }
    // Each round reads a mark and the name after it. A combinator, pseudo-class or attribute test
    // fails here, since its first character is neither '.' nor '#' or no name follows; in "g rect"
    // the space is that character.
    while (i < s.size()) {
        const char c = s[i++];
        std::string name = ident();
        if (name.empty()) return std::nullopt;
        if (c == '.') {
            sel.classes.push_back(std::move(name));
            sel.specificity += 10;
        } else if (c == '#') {
            // An element has one id, so #a#b can match nothing and is refused, while #a#a is
            // accepted and counts 200.
            if (!sel.id.empty() && sel.id != name) return std::nullopt;
            sel.id = std::move(name);
            sel.specificity += 100;
        } else {
            return std::nullopt;
        }
    }
    return sel;
}

std::string strip_comments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            // An unclosed comment swallows the rest of the sheet.
            if (end == std::string_view::npos) break;
            i = end + 2;
            out.push_back(' ');
        } else {
            out.push_back(css[i++]);
        }
    }
    return out;
}

// Index just past the block that opens at `open` (a '{'), or the end of the text.
std::size_t skip_block(std::string_view css, std::size_t open) {
    // The first character read is the '{' at `open`, so the depth is 1 before a '}' can be met and
    // returns to 0 at the matching one, past nested blocks.
    int depth = 0;
    for (std::size_t i = open; i < css.size(); ++i) {
        if (css[i] == '{')
            ++depth;
        else if (css[i] == '}' && --depth == 0)
            return i + 1;
    }
    return css.size();
}

std::shared_ptr<const Sheet> parse_sheet(std::string_view text) {
    auto sheet = std::make_shared<Sheet>();
    const std::string css = strip_comments(text);
    std::string_view s = css;
    std::size_t i = 0;
    // Each round consumes one at-rule or one rule with its block. Stray '}' and ';' between rules
    // are skipped first, so that they do not become part of the next selector.
    while (i < s.size()) {
        while (i < s.size() && (toolkit::is_blank(s[i]) || s[i] == '}' || s[i] == ';')) ++i;
        if (i >= s.size()) break;
        if (s[i] == '@') {
            // Whichever comes first decides the form: a ';' ends a statement such as @import, a
            // '{' opens a block that is skipped whole. Rules inside @media are therefore not
            // applied.
            const std::size_t semi = s.find(';', i), brace = s.find('{', i);
            if (brace == std::string_view::npos || (semi != std::string_view::npos && semi < brace))
                i = semi == std::string_view::npos ? s.size() : semi + 1;
            else
                i = skip_block(s, brace);
            continue;
        }
        const std::size_t brace = s.find('{', i);
        if (brace == std::string_view::npos) break;
        const std::size_t end = skip_block(s, brace);
        const std::string_view selectors = s.substr(i, brace - i);
        std::string_view body = s.substr(brace + 1, end - brace - 1);
        // `end` lies past the closing brace, so the body still includes it; a block cut off by the
        // end of the text may have none.
        if (!body.empty() && body.back() == '}') body.remove_suffix(1);
        i = end;

        Rule rule;
        bool usable = true;
        // One selector that parse_selector refuses drops the whole rule, the readable selectors in
        // its list included.
        for (std::string_view part : split_outside(selectors, ',')) {
            auto sel = parse_selector(part);
            if (!sel) {
                usable = false;
                break;
            }
            rule.selectors.push_back(std::move(*sel));
        }
        // A brace left in the body means nested rules, which Style would misread as declarations,
        // so such a rule is dropped too.
        if (!usable || body.find('{') != std::string_view::npos) continue;
        rule.declarations = Style(body);
        sheet->rules.push_back(std::move(rule));
    }
    return sheet;
}

// Parsed sheets by their text, so that a document's sheets are read once however many
// elements ask. Bounded: cleared when it grows past a few documents' worth.
std::shared_ptr<const Sheet> sheet_for_text(const std::string& text) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Sheet>> cache;
    // Held during parsing as well, so threads asking for the same text parse it once.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(text); it != cache.end()) return it->second;
    // Clearing takes nothing from callers: each holds its sheet through a shared_ptr.
    if (cache.size() >= 16) cache.clear();
    auto sheet = parse_sheet(text);
    cache.emplace(text, sheet);
    return sheet;
}

std::string element_text(const Node& node) {
    // libxml2 allocates this string for the caller, so it is copied and then released with
    // xmlFree.
    xmlChar* content = xmlNodeGetContent(node.xml());
    if (!content) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// The style sheets of the document, or null when it has none.
std::shared_ptr<const Sheet> find_document_sheet(const Document& document) {
    const Node root = document.root();
    if (!root) return nullptr;
    std::string text;
    // A style element without a type counts as CSS; one with another type is passed over.
    auto add = [&text](const Node& style) {
        const auto type = style.get("type");
        if (type && !toolkit::iequals(toolkit::trim(*type), "text/css")) return;
        text += element_text(style);
        text.push_back('\n');
    };
    // Only style elements directly under the root or under a defs that is itself a child of the
    // root are found. Their texts are joined in document order into one sheet, so rule order runs
    // on from one element to the next.
    for (const Node& child : root.children()) {
        if (child.has_tag("svg:style")) {
            add(child);
        } else if (child.has_tag("svg:defs")) {
            for (const Node& d : child.children())
                if (d.has_tag("svg:style")) add(d);
        }
    }
    if (toolkit::trim(text).empty()) return nullptr;
    return sheet_for_text(text);
}

// The style sheets of the element's document. Every element's style asks for them, and
// finding them walks the children of the root, which in a file without layers are all its
// shapes; so they are looked up once per document and state of it: any change made to the
// document (which may add, remove or edit a <style>) has them looked up again.
std::shared_ptr<const Sheet> document_sheet(const Node& node) {
    struct Found {
        std::uint64_t changes = 0;
        std::shared_ptr<const Sheet> sheet;
    };
    static std::mutex mutex;
    // By document serial; serials are never reused, so an entry of a closed document is
    // only dead weight, and the oldest go first.
    static std::map<std::uint64_t, Found> found;
    const Document& document = node.document();
    const std::uint64_t serial = document.serial();
    const std::uint64_t changes = document.change_count();
    {
        // The lock is let go while the sheet is searched for. Two threads may then both do the
        // search for one document, and the later simply stores its result over the first.
        std::lock_guard lock(mutex);
        if (auto it = found.find(serial); it != found.end() && it->second.changes == changes) return it->second.sheet;
    }
    std::shared_ptr<const Sheet> sheet = find_document_sheet(document);
    std::lock_guard lock(mutex);
    // Serials are the map's keys, so begin() is the lowest one. The count check keeps a document
    // that is already in the table from pushing out another when it is refreshed. A null sheet is
    // stored too, which spares documents without styles the search.
    if (found.size() >= 8 && !found.count(serial)) found.erase(found.begin());
    found[serial] = {changes, sheet};
    return sheet;
}

bool matches(const Selector& sel, const Node& node, const std::optional<std::string>& id,
             const std::vector<std::string_view>& classes) {
    // The type is compared with the local name, so a namespace prefix plays no part.
    if (!sel.type.empty() && node.local_name() != sel.type) return false;
    if (!sel.id.empty() && (!id || *id != sel.id)) return false;
    for (const std::string& c : sel.classes)
        if (std::find(classes.begin(), classes.end(), c) == classes.end()) return false;
    return true;
}

Style specified_with_sheet(const Node& node, const Sheet* sheet) {
    // Later declarations overwrite earlier ones, so the order of the three stages is their
    // precedence: presentation attributes, then sheet rules, then the style attribute.
    Style style;
    for (const auto& [name, value] : node.attributes())
        if (is_presentation_attribute(name)) declare(style, name, strip_important(value));

    if (sheet && !sheet->rules.empty()) {
        const std::optional<std::string> id = node.get("id");
        const std::string class_text = node.get("class", "");
        // These views point into class_text, which has to stay alive and unchanged until matching
        // is done.
        std::vector<std::string_view> classes;
        for (std::size_t i = 0; i < class_text.size();) {
            while (i < class_text.size() && toolkit::is_blank(class_text[i])) ++i;
            const std::size_t start = i;
            while (i < class_text.size() && !toolkit::is_blank(class_text[i])) ++i;
            if (i > start) classes.push_back(std::string_view(class_text).substr(start, i - start));
        }
        // (specificity, rule order) of every matching rule, applied lowest first.
        std::vector<std::pair<int, std::size_t>> hits;
        for (std::size_t r = 0; r < sheet->rules.size(); ++r) {
            // A rule counts with its most specific matching selector. Starting at -1 lets the
            // universal selector, with specificity 0, still count as a match.
            int best = -1;
            for (const Selector& sel : sheet->rules[r].selectors)
                if (sel.specificity > best && matches(sel, node, id, classes)) best = sel.specificity;
            if (best >= 0) hits.emplace_back(best, r);
        }
        // With .a{fill:red} as rule 0 and rect{fill:blue} as rule 1, a rect of class a gives
        // (10,0) and (1,1). Sorted, blue is applied first and red last, so red wins.
        std::sort(hits.begin(), hits.end());
        for (const auto& [spec, r] : hits)
            for (const auto& [name, value] : sheet->rules[r].declarations.items()) declare(style, name, value);
    }

    const Style own = node_style(node);
    for (const auto& [name, value] : own.items()) declare(style, name, value);
    return style;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Style

Style::Style(std::string_view text) {
    // Every shape's style is read this way, most of them a few lower-case properties.
    for_each_outside(text, ';', [this](std::string_view entry) {
        // Only the first colon separates, so later ones stay in the value. Entries without a colon
        // or without a name are dropped, which also takes care of the empty piece after a final
        // ';'.
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = toolkit::trim(entry.substr(0, colon));
        if (name.empty()) return;
        const std::string_view value = strip_important(entry.substr(colon + 1));
        // Names are kept in lower case because find compares exactly; the check avoids building a
        // new string for the usual lower-case name.
        if (std::any_of(name.begin(), name.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
            set(toolkit::lower(name), value);
        else
            set(name, value);
    });
}

// Gives the position in items_, or items_.size() when the name is absent, which is the test the
// other methods make. Short styles are searched in turn; once index_ has entries it is relied on
// alone, so it must list every item.
std::size_t Style::find(std::string_view name) const {
    if (!index_.empty()) {
        auto it = index_.find(name);
        return it == index_.end() ? items_.size() : it->second;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].first == name) return i;
    return items_.size();
}

std::optional<std::string> Style::get(std::string_view name) const {
    if (const std::size_t i = find(name); i < items_.size()) return items_[i].second;
    return std::nullopt;
}

std::string Style::get(std::string_view name, std::string_view fallback) const {
    if (const std::size_t i = find(name); i < items_.size()) return items_[i].second;
    return std::string(fallback);
}

bool Style::contains(std::string_view name) const { return find(name) < items_.size(); }

void Style::set(std::string_view name, std::string_view value) {
    if (const std::size_t i = find(name); i < items_.size()) {
        // A repeated name keeps its first position and takes the new value:
        // fill:red;stroke:none;fill:blue is written back as fill:blue;stroke:none.
        items_[i].second = value;
        return;
    }
    items_.emplace_back(std::string(name), std::string(value));
    // The index is built in one go when the count first passes INDEX_FROM, and from then on each
    // new item is added to it.
    if (!index_.empty()) {
        index_.emplace(items_.back().first, items_.size() - 1);
    } else if (items_.size() > INDEX_FROM) {
        for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
    }
}

bool Style::remove(std::string_view name) {
    const std::size_t pos = find(name);
    if (pos == items_.size()) return false;
    if (!index_.empty()) {
        index_.erase(index_.find(name));
        // Erasing an item moves those behind it down by one, so their stored positions have to
        // follow. With position 2 removed, an entry for 5 becomes 4.
        for (auto& [key, i] : index_)
            if (i > pos) --i;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

void Style::update(const Style& other) {
    for (const Item& item : other.items_) set(item.first, item.second);
}

std::string Style::to_string() const {
    std::string out;
    for (const Item& item : items_) {
        if (!out.empty()) out.push_back(';');
        out += item.first;
        out.push_back(':');
        out += item.second;
    }
    return out;
}

// The prefix tests cover font properties that the table does not list.
bool is_inherited_property(std::string_view name) {
    return std::find(kInheritedProperties.begin(), kInheritedProperties.end(), name) != kInheritedProperties.end() ||
           name.starts_with("font-") || name.starts_with("-inkscape-font");
}

bool is_presentation_attribute(std::string_view name) {
    return std::find(kPresentationAttributes.begin(), kPresentationAttributes.end(), name) !=
           kPresentationAttributes.end();
}

std::optional<std::string_view> initial_value(std::string_view name) {
    for (const Initial& i : kInitialValues)
        if (i.name == name) return i.value;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Cascade

Style node_style(const Node& node) {
    if (auto text = node.get("style")) return Style(*text);
    return Style();
}

void set_node_style(Node node, const Style& style) {
    // An empty style removes the attribute instead of leaving an empty one behind.
    if (style.empty())
        node.remove_attribute("style");
    else
        node.set("style", style.to_string());
}

namespace {

// One step of the cascade: what `node` gets from its parent's cascaded style and its own
// specified style.
Style cascade_step(const Style& parent, const Style& specified) {
    Style result;
    for (const auto& [name, value] : parent.items())
        if (is_inherited_property(name)) result.set(name, value);
    for (const auto& [name, value] : specified.items()) {
        // An explicit inherit takes the parent's value even for a property that is not normally
        // passed on: under a parent with opacity 0.5, opacity:inherit gives 0.5. If the parent has
        // no value the property stays unset, and computed_style can fill in the initial one.
        if (value == "inherit") {
            if (auto v = parent.get(name))
                result.set(name, *v);
            else
                result.remove(name);
        } else {
            result.set(name, value);
        }
    }
    return result;
}

// The specified and cascaded styles of the elements asked about, for one state of one document
// (its serial and change count). Deciding what an element is and stitching it ask for its
// style several times (fill, stroke, the style itself), and each ancestor's cascade serves
// every element below it, so styling every element of a deeply nested tree stays linear in
// its size rather than growing with size times depth. Any change to the document, or a
// question about another document, starts the table afresh; the styles handed out are
// shared, so a caller holding one keeps it intact across that.
struct StyleMemo {
    std::mutex mutex;
    std::uint64_t serial = 0;
    std::uint64_t changes = 0;
    struct Entry {
        // Each is filled on first demand; specified_style leaves `cascaded` null, so finding an
        // entry does not mean that its cascade is known.
        std::shared_ptr<const Style> specified;
        std::shared_ptr<const Style> cascaded;
    };
    // Node addresses identify elements only within one document state, which is why start_state
    // has to run under the same lock before any lookup.
    std::unordered_map<const _xmlNode*, Entry> styles;
};

StyleMemo& style_memo() {
    static StyleMemo memo;
    return memo;
}

// The table, emptied when it holds another document or state. Under memo.mutex.
void start_state(StyleMemo& memo, const Document& document) {
    if (memo.serial != document.serial() || memo.changes != document.change_count()) {
        memo.styles.clear();
        memo.serial = document.serial();
        memo.changes = document.change_count();
    }
}

// Runs with memo.mutex held. The mutex is not recursive, so nothing called from here may ask for
// specified_style or shared_cascaded_style.
const Style& specified_locked(StyleMemo::Entry& entry, const Node& node, const Sheet* sheet) {
    if (!entry.specified) entry.specified = std::make_shared<const Style>(specified_with_sheet(node, sheet));
    return *entry.specified;
}

}  // namespace

Style specified_style(const Node& node) {
    // Fetched before memo.mutex is taken, so the sheet tables' locks are never waited for while it
    // is held.
    const auto sheet = document_sheet(node);
    StyleMemo& memo = style_memo();
    std::lock_guard lock(memo.mutex);
    start_state(memo, node.document());
    // The returned copy is made before the lock is released.
    return specified_locked(memo.styles[node.xml()], node, sheet.get());
}

std::shared_ptr<const Style> shared_cascaded_style(const Node& node) {
    const auto sheet = document_sheet(node);
    StyleMemo& memo = style_memo();
    std::lock_guard lock(memo.mutex);
    start_state(memo, node.document());
    if (auto it = memo.styles.find(node.xml()); it != memo.styles.end() && it->second.cascaded)
        return it->second.cascaded;
    // The element and its ancestors up to the nearest one already known, element first.
    std::vector<Node> unknown{node};
    std::shared_ptr<const Style> parent;
    for (Node p = node.parent(); p; p = p.parent()) {
        if (auto it = memo.styles.find(p.xml()); it != memo.styles.end() && it->second.cascaded) {
            parent = it->second.cascaded;
            break;
        }
        unknown.push_back(p);
    }
    static const Style none;
    // Goes from the outermost unknown ancestor down, since each step needs its parent's finished
    // style. For svg > g > rect with g already known, only rect is worked out, from g's style;
    // with nothing known the order is svg, g, rect. The list holds at least the element itself, so
    // the result is not null.
    for (auto it = unknown.rbegin(); it != unknown.rend(); ++it) {
        StyleMemo::Entry& entry = memo.styles[it->xml()];
        const Style& specified = specified_locked(entry, *it, sheet.get());
        entry.cascaded = std::make_shared<const Style>(cascade_step(parent ? *parent : none, specified));
        parent = entry.cascaded;
    }
    return parent;
}

Style cascaded_style(const Node& node) { return *shared_cascaded_style(node); }

Style computed_style(const Node& node) {
    // Works on its own copy, so the filled-in initial values do not reach the shared table or the
    // children's cascade.
    Style style = cascaded_style(node);
    for (const Initial& i : kInitialValues)
        if (!style.contains(i.name)) style.set(i.name, i.value);
    return style;
}

// ---------------------------------------------------------------------------------------------
// Paint

Paint parse_paint(std::string_view text, const Node& node) {
    const std::string_view s = toolkit::trim(text);
    Paint paint;
    // A Paint left as constructed is the answer for none.
    if (toolkit::iequals(s, "none")) return paint;
    if (toolkit::iequals(s, "currentcolor")) {
        // The element's own cascaded color is used, inherited or set, and black when there is
        // none. A color that is itself currentColor would refer to itself, so it is refused.
        const std::string color = shared_cascaded_style(node)->get("color", "black");
        if (toolkit::iequals(toolkit::trim(color), "currentcolor"))
            throw ValueError("the colour property cannot be currentColor");
        paint.kind = Paint::Kind::Color;
        paint.color = parse_color(color);
        return paint;
    }
    if (s.size() >= 4 && toolkit::iequals(s.substr(0, 4), "url(")) {
        // For "url(#a) red" the bracket is at 6, so ref is "#a" and fallback is "red". Matching
        // quotes around the reference are taken off as well.
        const std::size_t close = s.find(')');
        if (close == std::string_view::npos) throw ValueError("unreadable paint: '" + std::string(s) + "'");
        std::string_view ref = toolkit::trim(s.substr(4, close - 4));
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front())
            ref = toolkit::trim(ref.substr(1, ref.size() - 2));
        const std::string_view fallback = toolkit::trim(s.substr(close + 1));
        // Only references within the same document are followed; anything else throws, even when a
        // fallback is given.
        if (!ref.starts_with('#')) throw ValueError("unsupported paint reference: '" + std::string(s) + "'");
        const Node target = node.document().get_element_by_id(ref.substr(1));
        if (!target) {
            // The fallback counts only when the id is not found; without one the paint is none.
            if (fallback.empty()) return paint;
            if (fallback.size() >= 4 && toolkit::iequals(fallback.substr(0, 4), "url("))
                throw ValueError("a paint fallback must be a colour or none: '" + std::string(s) + "'");
            // A url fallback was refused just above, so this call cannot lead to a further one.
            return parse_paint(fallback, node);
        }
        paint.kind = Paint::Kind::Reference;
        paint.url = std::string(ref.substr(1));
        paint.target = target;
        return paint;
    }
    paint.kind = Paint::Kind::Color;
    paint.color = parse_color(s);
    return paint;
}

Paint computed_paint(const Node& node, std::string_view property) {
    const auto style = shared_cascaded_style(node);
    if (auto value = style->get(property)) return parse_paint(*value, node);
    // With nothing cascaded, fill comes out black and stroke none; a property missing from the
    // initial values is treated as none.
    return parse_paint(initial_value(property).value_or("none"), node);
}

}  // namespace host
