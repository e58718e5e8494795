/*
 * Each run gathers the glyph layers and their Unicode data afresh, then carries out the one action
 * named in the options, so the document alone carries the result of one step to the next. layers_
 * holds the nodes that find_layer searches, while glyphs_ and the maps derived from it decide
 * which glyphs a step handles. The steps move layers into groups, and reuse_copy puts copies of
 * one layer into another. A step that creates layers has to call gather_layers again before
 * reuse_copy can find them. Steps two to eight and the sort end with cleanup, which drops empty
 * groups.
 */
#include "lib/extensions/lettering/lettering_organize_glyphs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "host/extension.h"
#include "lib/i18n.h"
#include "lib/lettering/unicode.h"
#include "lib/svg/tags.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

// The label of a category group, by the first category of its list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> CATEGORY_LABELS{{
    {"Lu", N_("Upper Case Letters")},
    {"Ll", N_("Lower Case Letters")},
    {"Lo", N_("Other Letters")},
    {"Nd", N_("Digits")},
    {"Sc", N_("Symbols")},
    {"Pc", N_("Punctuation")},
    {"Pe", N_("Closing Punctuation")},
    {"Mn", N_("Diacritics")},
    {"Co", N_("Special")},
}};

// One target glyph and the glyphs it is built from. A repeated source means repeated copies: the
// entry for the equals sign names the hyphen twice and so puts two hyphens into it.
struct Reuse {
    char32_t target;
    std::u32string_view sources;  // copied into the target in this order
};

// Glyphs that are drawn from copies of simpler ones: targets of the third step.
constexpr std::array<Reuse, 16> STEP3_REUSE{{
    {U';', U",."},
    {U':', U".."},
    {U'!', U"."},
    {U'?', U"."},
    {U'_', U"-"},
    {U'\u00A8', U".."},
    {U'\u00F7', U".."},
    {U'%', U".."},
    {U'0', U"O"},
    {U'1', U"lI"},
    {U'=', U"--"},
    {U'\u00B1', U"-"},
    {U'$', U"S"},
    {U'\'', U","},
    {U'\u00B7', U"."},
    {U'"', U",,"},
}};

// Punctuation that mirrors other punctuation: targets of the fourth step.
constexpr std::array<Reuse, 10> STEP4_REUSE{{
    {U'\u00BF', U"?"},
    {U'\u00A1', U"!"},
    {U'>', U"<"},
    {U')', U"("},
    {U'}', U"{"},
    {U']', U"["},
    {U'\u00BB', U"\u00AB"},
    {U'\u201D', U"\u201C"},
    {U'\u2019', U"\u2018"},
    {U'/', U"\\"},
}};

// Characters that stand for one another: apostrophes, opening and closing quotation marks.
constexpr std::array<std::u32string_view, 3> EQUIVALENCE_CLASSES{{
    U"'\u2019\u02BC",
    U"\"\u00AB\u201C",
    U"\"\u00BB\u201D",
}};

// Words that make a Unicode name not simple.
constexpr std::array<std::string_view, 6> NOT_SIMPLE_WORDS{"DOUBLE",   "BELOW",  "ABOVE",
                                                           "INVERTED", "TURNED", "REVERSED"};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The words are looked for anywhere in the name: COMBINING ACUTE ACCENT passes, COMBINING DOT
// ABOVE does not. An empty name contains none of them and so counts as simple.
bool is_simple_name(const std::string& name) {
    return std::none_of(NOT_SIMPLE_WORDS.begin(), NOT_SIMPLE_WORDS.end(),
                        [&](std::string_view w) { return contains(name, w); });
}

// Taking a word out of the middle of a name leaves two blanks in a row, so name_substitute
// compares names with all blanks gone.
std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

std::string category_of(char32_t c) { return general_category(c); }

// The message line of a character: its Unicode name, or its code point for one without.
std::string name_line(char32_t c) {
    std::string name = character_name(c);
    if (!name.empty()) return name;
    char code[16];
    // At least four hex digits are written, as in U+0041. The highest code point, U+10FFFF, needs
    // nine of the sixteen bytes, terminator included.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

template <class T>
bool has(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The choice names have to match the strings that effect compares. With the default, none of its
// branches runs and the document stays as it is.
LetteringOrganizeGlyphs::LetteringOrganizeGlyphs() {
    arg_parser.add_option("action", host::OptionType::String, std::string("none"),
                          {.label = "Action",
                           .choices = {{"none", "Nothing"},
                                       {"step1", "Step 1: prepare the font file"},
                                       {"step2", "Step 2: letters"},
                                       {"step3", "Step 3: digits, symbols and punctuation"},
                                       {"step4", "Step 4: closing punctuation"},
                                       {"step5", "Step 5: additional punctuation and simple diacritics"},
                                       {"step6", "Step 6: other diacritics"},
                                       {"step7", "Step 7: letters of two pieces"},
                                       {"step8", "Step 8: other composed letters"},
                                       {"duplicate", "Look for duplicated glyphs"},
                                       {"sort", "Sort every glyph by its Unicode category"}}});
    arg_parser.add_option("tabs", host::OptionType::String, std::string());
}

// Turns the short form into --action=VALUE before the base class parses the list; other arguments
// pass through in their order. "-c step2", "-cstep2" and "-c=step2" all become "--action=step2".
void LetteringOrganizeGlyphs::parse_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> rewritten;
    rewritten.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-c" && i + 1 < args.size()) {
            rewritten.push_back("--action=" + args[++i]);
        } else if (arg.starts_with("-c") && !arg.starts_with("--")) {
            // A "-c" at the very end, with no value behind it, comes here too: arg[2] is then the
            // string's terminating null, substr(2) is empty and the result is "--action=".
            rewritten.push_back("--action=" + arg.substr(arg[2] == '=' ? 3 : 2));
        } else {
            rewritten.push_back(arg);
        }
    }
    KorvanellExtension::parse_arguments(rewritten);
}

// Collects the groups whose label begins with the glyph prefix and cuts the prefix off the name.
// The walk also goes into groups, so layers that an earlier step moved are found again.
void LetteringOrganizeGlyphs::gather_layers() {
    layers_.clear();
    svg().walk([&](host::Node n) {
        if (n.has_tag(SVG_GROUP_TAG)) {
            const std::string label = n.get(INKSCAPE_LABEL, "");
            if (label.starts_with(GLYPH_LAYER_PREFIX)) layers_.push_back({n, label.substr(GLYPH_LAYER_PREFIX.size())});
        }
        return true;
    });
}

// Derives the glyph list and, for each distinct glyph, its NFD form, its pieces and the index from
// a piece to its users. With layers for a, á and é only, U+0301 is used by á and é and has no
// layer, so it becomes a missing piece; e is used by é alone and does not.
void LetteringOrganizeGlyphs::gather_glyph_data() {
    glyphs_.clear();
    for (const GlyphLayer& layer : layers_) {
        const std::u32string name = to_utf32(layer.name);
        // Layers named with several characters stay in layers_ but don't enter glyphs_. The UTF-8
        // test keeps out a malformed name even if it converts to one character.
        if (name.size() == 1 && toolkit::valid_utf8(layer.name)) glyphs_.push_back(name[0]);
    }
    std::vector<char32_t> unique;
    for (char32_t g : glyphs_) {
        if (!has(unique, g)) unique.push_back(g);
    }
    for (char32_t g : unique) {
        nfd_[g] = to_utf32(nfd(to_utf8(g)));
        const std::optional<std::u32string> mapping = raw_decomposition(g);
        if (!mapping) {
            // A glyph without a mapping is its own piece and so one of its own users. That is how
            // a plain letter counts as a second user beside a glyph that maps to it.
            pieces_[g] = std::u32string(1, g);
            continue;
        }
        std::u32string pieces;
        for (char32_t p : *mapping) {
            // Separators are dropped, so a mapping of a space and U+0308 leaves U+0308. If nothing
            // is left, the glyph gets no entry in decomposition_ and is treated as not composed.
            if (!category_of(p).starts_with("Z")) pieces.push_back(p);
        }
        pieces_[g] = pieces;
        if (!pieces.empty()) decomposition_[g] = pieces;
    }
    std::vector<char32_t> met;
    for (char32_t g : unique) {
        for (char32_t p : pieces_[g]) {
            std::vector<char32_t>& users = users_[p];
            if (!has(users, g)) users.push_back(g);
            if (!has(met, p)) met.push_back(p);
        }
    }
    for (char32_t p : met) {
        // Only a piece shared by at least two glyphs counts as missing. The order of met is kept,
        // and step5 and step6 create their layers in it.
        if (users_[p].size() > 1 && !in_glyph_list(p)) missing_pieces_.push_back(p);
    }
}

bool LetteringOrganizeGlyphs::in_glyph_list(char32_t c) const { return has(glyphs_, c); }

// Tells whether a glyph can be drawn before the composed ones. No decomposition passes and several
// pieces fail. A single piece passes only if no other glyph uses it: the ohm sign, which maps to
// Ω, fails once Ω has a layer of its own.
bool LetteringOrganizeGlyphs::is_first_step_glyph(char32_t glyph) const {
    auto it = decomposition_.find(glyph);
    if (it == decomposition_.end()) return true;
    if (it->second.size() != 1) return false;
    auto users = users_.find(it->second[0]);
    return users == users_.end() || (users->second.size() == 1 && users->second[0] == glyph);
}

// Returns the first attached layer of this name, or an empty node, which callers have to test for.
// The lock attribute comes off each attached layer up to and including the match, or off all of
// them if there is none.
host::Node LetteringOrganizeGlyphs::find_layer(std::u32string_view glyph) {
    const std::string name = to_utf8(glyph);
    for (GlyphLayer& layer : layers_) {
        // A layer deleted since the list was gathered is passed over.
        if (!layer.node.is_attached()) continue;
        layer.node.remove_attribute(SODIPODI_INSENSITIVE);
        if (layer.name == name) return layer.node;
    }
    return {};
}

// The new layer starts hidden, empty and at the end of the document; a caller that wants it in a
// group appends it there. It isn't entered in layers_.
host::Node LetteringOrganizeGlyphs::new_glyph_layer(std::u32string_view glyph) {
    host::Node layer = svg().add_child(SVG_GROUP_TAG);
    layer.set(INKSCAPE_GROUPMODE, "layer");
    layer.set_label(std::string(GLYPH_LAYER_PREFIX) + to_utf8(glyph));
    layer.set("style", "display:none");
    return layer;
}

host::Node LetteringOrganizeGlyphs::new_group(const std::string& label) {
    // The group goes on top at once, so that the layers moved into it stay in the document
    // for later lookups; it is taken out again when it ends up empty.
    host::Node group = svg().add_child(SVG_GROUP_TAG);
    group.set_label(label);
    return group;
}

// The first category picks the label, so the list must not be empty and should begin with a key of
// CATEGORY_LABELS, or the label stays empty. Glyphs in added skip the category, exception and
// first-step tests. As each group goes on top, the last of several calls ends up highest.
void LetteringOrganizeGlyphs::group_fill(const std::vector<std::string_view>& categories,
                                         const std::vector<char32_t>& excepted, const std::vector<char32_t>& added,
                                         bool every_glyph) {
    std::string label;
    for (const auto& [category, text] : CATEGORY_LABELS) {
        if (category == categories.front()) label = _(text);
    }
    host::Node group = new_group(label);
    std::vector<char32_t> moved;
    const auto move = [&](char32_t glyph) {
        // A glyph listed twice moves its first layer only.
        if (has(moved, glyph)) return;
        moved.push_back(glyph);
        if (host::Node layer = find_layer(std::u32string(1, glyph))) group.append(layer);
    };
    for (char32_t glyph : glyphs_) {
        if (has(excepted, glyph) || !has(categories, std::string_view(category_of(glyph)))) continue;
        if (!every_glyph && !is_first_step_glyph(glyph)) continue;
        move(glyph);
    }
    for (char32_t glyph : added) move(glyph);
    if (group.children().empty()) group.remove();
}

// Appends one more copy above what the target already holds. If either layer is absent nothing
// happens, so callers needn't check first. The source is copied with its present content,
// including copies put into it earlier.
void LetteringOrganizeGlyphs::reuse_copy(std::u32string_view from, std::u32string_view into) {
    const host::Node source = find_layer(from);
    host::Node target = find_layer(into);
    if (!source || !target) return;
    host::Node copy = source.copy(true);
    // The label is set without GLYPH_LAYER_PREFIX; with the prefix kept, gather_layers would take
    // the copy for another layer of the source glyph.
    copy.set_label(" " + to_utf8(from));
    copy.remove_attribute(INKSCAPE_GROUPMODE);
    // A copy of a hidden layer would otherwise stay invisible when its target is shown.
    copy.set("style", "display:inline");
    target.append(copy);
}

// Covers every group of the document, glyph layers included, so a new layer that received no copy
// goes too. step1, which adds empty layers to be filled by hand, doesn't call it. The groups are
// listed first so that nothing is removed during the walk.
void LetteringOrganizeGlyphs::cleanup() {
    std::vector<host::Node> groups;
    svg().walk([&](host::Node n) {
        if (n.has_tag(SVG_GROUP_TAG)) groups.push_back(n);
        return true;
    });
    // Parents come before their children, so a group emptied by this pass stays.
    for (host::Node group : groups) {
        if (group.children().empty()) group.remove();
    }
}

// Names each repeated glyph once, however often it occurs: first all on one line, then one message
// per character. verbose only decides whether finding none is reported.
void LetteringOrganizeGlyphs::duplicate_check(bool verbose) const {
    std::vector<char32_t> duplicated;
    for (char32_t g : glyphs_) {
        if (std::count(glyphs_.begin(), glyphs_.end(), g) > 1 && !has(duplicated, g)) duplicated.push_back(g);
    }
    if (duplicated.empty()) {
        if (verbose) host::errormsg(_("No duplicated glyph found"));
        return;
    }
    std::string names;
    for (char32_t g : duplicated) {
        if (!names.empty()) names += " ";
        names += to_utf8(g);
    }
    // The placeholder is filled in after translation, so a translated text has to keep it
    // unchanged.
    host::errormsg(toolkit::replace_all(_("Found duplicated glyphs in font file: {duplicated_glyphs}"),
                                        "{duplicated_glyphs}", names));
    for (char32_t g : duplicated) host::errormsg(name_line(g));
}

// Finds the spacing form of a combining mark by name alone. COMBINING ACUTE ACCENT is compared as
// MODIFIER LETTER ACUTE ACCENT and as ACUTE ACCENT, and the first glyph in layer order with either
// name wins. A piece that isn't a combining character gives nothing.
std::optional<char32_t> LetteringOrganizeGlyphs::spacing_substitute(char32_t piece) const {
    const std::string name = character_name(piece);
    if (!name.starts_with("COMBINING")) return std::nullopt;
    const std::string modifier = toolkit::replace_all(name, "COMBINING", "MODIFIER LETTER");
    const std::string spacing = toolkit::replace_all(name, "COMBINING ", "");
    for (char32_t g : glyphs_) {
        const std::string glyph_name = character_name(g);
        if (!glyph_name.empty() && (glyph_name == modifier || glyph_name == spacing)) return g;
    }
    return std::nullopt;
}

// Copies the first glyph that uses the piece into the piece's layer, which brings the mark along
// with its letter: for U+0301 with á as first user, the whole á. If that first user isn't a
// letter, later users are not tried.
void LetteringOrganizeGlyphs::letter_rule(char32_t piece) {
    auto users = users_.find(piece);
    if (users == users_.end() || users->second.empty()) return;
    const char32_t user = users->second.front();
    if (category_of(user).starts_with("L")) reuse_copy(user, piece);
}

// Looks for a glyph named like the piece once the words of NOT_SIMPLE_WORDS are taken out:
// COMBINING DOUBLE ACUTE ACCENT leads to COMBINING ACUTE ACCENT if the font has it.
std::optional<char32_t> LetteringOrganizeGlyphs::name_substitute(char32_t piece) const {
    const std::string name = character_name(piece);
    if (name.empty()) return std::nullopt;
    std::string reduced = name;
    for (std::string_view word : NOT_SIMPLE_WORDS) reduced = toolkit::replace_all(reduced, word, "");
    reduced = without_blanks(reduced);
    for (char32_t g : glyphs_) {
        const std::string glyph_name = character_name(g);
        if (!glyph_name.empty() && without_blanks(glyph_name) == reduced) return g;
    }
    // COMBINING DOT ABOVE reduces to a name that no character has, so it falls through to the full
    // stop. Neither fallback is checked against the font; reuse_copy does nothing if its layer is
    // absent.
    if (contains(name, "DOT")) return U'.';
    if (contains(name, "COMMA")) return U',';
    return std::nullopt;
}

void LetteringOrganizeGlyphs::effect() {
    gather_layers();
    // A document without glyph layers is no font file: every action leaves it as it is.
    if (layers_.empty()) return;
    gather_glyph_data();
    const std::string action = options.get_str("action");
    if (action == "step1")
        step1();
    else if (action == "step2")
        step2();
    else if (action == "step3")
        step3();
    else if (action == "step4")
        step4();
    else if (action == "step5")
        step5();
    else if (action == "step6")
        step6();
    else if (action == "step7")
        step7();
    else if (action == "step8")
        step8();
    else if (action == "duplicate")
        duplicate_check(true);
    else if (action == "sort")
        sort();
}

void LetteringOrganizeGlyphs::step1() {
    for (const GlyphLayer& layer : layers_) {
        const std::u32string name = to_utf32(layer.name);
        bool remove = layer.name.empty() || layer.name == ".null";
        if (name.size() == 1) {
            const std::string category = category_of(name[0]);
            // Separators and the C categories go, except private use characters (Co), which may
            // well carry a drawing.
            remove = remove || category.starts_with("Z") || (category.starts_with("C") && category != "Co");
        }
        // The loop variable is const, so remove is called on a copy of the node.
        if (remove) host::Node(layer.node).remove();
    }
    duplicate_check(false);

    // The old list still holds the removed layers, and the loop below writes to its nodes without
    // asking whether they are attached.
    gather_layers();
    for (GlyphLayer& layer : layers_) {
        layer.node.set(SODIPODI_INSENSITIVE, "True");
        layer.node.set("style", "display:none");
    }
    std::u32string added;
    // step3 builds other punctuation from these three. Each is moved or added at the end of the
    // document, so the hyphen, handled last, ends up highest.
    for (char32_t c : std::u32string_view(U",.-")) {
        if (host::Node layer = find_layer(std::u32string(1, c))) {
            layer.remove_attribute(SODIPODI_INSENSITIVE);
            svg().append(layer);
        } else {
            new_glyph_layer(std::u32string(1, c));
            added.push_back(c);
        }
    }
    if (!added.empty()) {
        std::string list;
        for (char32_t c : added) list += to_utf8(c) + " ";
        host::errormsg(_("This or these glyphs have been added:") + "\n" + list + "\n" +
                       _("Either  fill them or delete them"));
    }
}

// Takes letters that pass is_first_step_glyph; á, with two pieces, waits for step7. Capitals come
// last and so lie on top.
void LetteringOrganizeGlyphs::step2() {
    group_fill({"Lo", "Lt", "Lm"}, {}, {}, false);
    group_fill({"Ll"}, {}, {}, false);
    group_fill({"Lu"}, {}, {}, false);
    cleanup();
}

void LetteringOrganizeGlyphs::step3() {
    for (const Reuse& reuse : STEP3_REUSE) {
        for (char32_t source : reuse.sources) reuse_copy(source, reuse.target);
    }
    group_fill({"Nd", "Nl", "No"}, {}, {}, false);
    // The greater-than sign here, and the two inverted marks and the slash below, are held back
    // for step4, which fills them from their counterparts.
    group_fill({"Sc", "Sm", "Sk", "So"}, {U'>'}, {}, false);
    group_fill({"Pc", "Pd", "Ps", "Pi", "Po"}, {U'\u00BF', U'\u00A1', U'/'}, {}, false);
    cleanup();
}

// The copies are not mirrored here: reuse_copy leaves the shape as it is.
void LetteringOrganizeGlyphs::step4() {
    for (const Reuse& reuse : STEP4_REUSE) {
        for (char32_t source : reuse.sources) reuse_copy(source, reuse.target);
    }
    // The four added glyphs have categories other than Pe and Pf, so the category test alone would
    // miss them.
    group_fill({"Pe", "Pf"}, {}, {U'\u00BF', U'\u00A1', U'>', U'/'}, false);
    cleanup();
}

void LetteringOrganizeGlyphs::step5() {
    // Equivalent punctuation: the characters a class lacks get layers of their own with a
    // copy of the class's first glyph.
    host::Node punctuation = new_group(_("Additional Punctuation"));
    std::vector<std::pair<char32_t, char32_t>> noted;  // member, representative
    for (std::u32string_view members : EQUIVALENCE_CLASSES) {
        // The first member in class order that the font has stands in for those it lacks: with
        // only the straight apostrophe present, U+2019 and U+02BC each get a copy of it.
        auto representative =
            std::find_if(members.begin(), members.end(), [&](char32_t c) { return in_glyph_list(c); });
        if (representative == members.end()) continue;
        for (char32_t member : members) {
            if (in_glyph_list(member)) continue;
            punctuation.append(new_glyph_layer(std::u32string(1, member)));
            noted.emplace_back(member, *representative);
        }
    }
    if (punctuation.children().empty()) {
        punctuation.remove();
    } else {
        // The copies wait in noted until here because reuse_copy can't find the new layers before
        // they are listed.
        gather_layers();
        for (const auto& [member, representative] : noted) reuse_copy(representative, member);
    }

    host::Node diacritics = new_group(_("Simple Diacritics"));
    std::vector<char32_t> moved;
    for (char32_t g : glyphs_) {
        if (category_of(g) != "Mn" || has(moved, g)) continue;
        moved.push_back(g);
        if (host::Node layer = find_layer(std::u32string(1, g))) diacritics.append(layer);
    }
    std::vector<char32_t> simple;
    for (char32_t piece : missing_pieces_) {
        // Pieces such as COMBINING DOUBLE ACUTE ACCENT are left to step6.
        if (!is_simple_name(character_name(piece))) continue;
        simple.push_back(piece);
        diacritics.append(new_glyph_layer(std::u32string(1, piece)));
    }
    gather_layers();
    for (char32_t piece : simple) {
        // The spacing form is preferred because it holds the mark alone; a letter is copied only
        // when the font has no such form.
        if (const auto substitute = spacing_substitute(piece)) {
            reuse_copy(*substitute, piece);
        } else {
            letter_rule(piece);
        }
    }
    cleanup();
}

// Takes every piece still missing, with no test for simple names. Pieces that were given a filled
// layer in step5 are in the glyph list by now and no longer count as missing.
void LetteringOrganizeGlyphs::step6() {
    if (missing_pieces_.empty()) {
        host::errormsg(_("nothing to do, you are ready for next step"));
        cleanup();
        return;
    }
    host::Node group = new_group(_("Other Diacritics"));
    for (char32_t piece : missing_pieces_) group.append(new_glyph_layer(std::u32string(1, piece)));
    gather_layers();
    for (char32_t piece : missing_pieces_) {
        // Unlike in step5, both sources are used, with the substitute above the letter. COMBINING
        // DOUBLE ACUTE ACCENT gets two copies of the acute.
        letter_rule(piece);
        if (const auto substitute = name_substitute(piece)) {
            const int copies = contains(character_name(piece), "DOUBLE") ? 2 : 1;
            for (int i = 0; i < copies; ++i) reuse_copy(*substitute, piece);
        }
    }
    cleanup();
}

void LetteringOrganizeGlyphs::step7() {
    std::vector<char32_t> two_pieces, single;
    for (char32_t g : glyphs_) {
        if (nfd_[g].size() == 2 && !has(two_pieces, g)) two_pieces.push_back(g);
        // NFD leaves these as one character although they have a mapping, as with the ohm sign,
        // whose NFD is Ω. The sizes differ, so no glyph is in both lists.
        if (decomposition_.contains(g) && nfd_[g].size() == 1 && !has(single, g)) single.push_back(g);
    }
    if (two_pieces.empty() && single.empty()) {
        host::errormsg(_("nothing to do, you are ready for next step"));
        cleanup();
        return;
    }
    host::Node group = new_group(_("Two pieces letters"));
    for (char32_t g : two_pieces) {
        if (host::Node layer = find_layer(std::u32string(1, g))) group.append(layer);
        const std::u32string& pieces = nfd_[g];
        // Runs from last to first, so the base is copied last and lies above the mark: for á,
        // U+0301 and then a.
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) reuse_copy(*it, g);
    }
    for (char32_t g : single) {
        if (host::Node layer = find_layer(std::u32string(1, g))) group.append(layer);
        const std::u32string& pieces = decomposition_[g];
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) reuse_copy(*it, g);
    }
    cleanup();
}

void LetteringOrganizeGlyphs::step8() {
    std::vector<char32_t> three, more;
    for (char32_t g : glyphs_) {
        if (nfd_[g].size() == 3 && !has(three, g)) three.push_back(g);
        if (nfd_[g].size() > 3 && !has(more, g)) more.push_back(g);
    }
    if (three.empty() && more.empty()) {
        host::errormsg(_("nothing to do, you are ready for next step"));
        cleanup();
        return;
    }
    host::Node group = new_group(_("Other composed letters"));
    for (char32_t g : three) {
        if (host::Node layer = find_layer(std::u32string(1, g))) group.append(layer);
        // Three-piece glyphs use the mapping rather than the NFD form. Where ế maps to ê and
        // U+0301, the finished ê is copied whole instead of e and the circumflex.
        if (auto it = decomposition_.find(g); it != decomposition_.end()) {
            for (char32_t piece : it->second) reuse_copy(piece, g);
        }
    }
    for (char32_t g : more) {
        if (host::Node layer = find_layer(std::u32string(1, g))) group.append(layer);
        // Longer glyphs are built from each NFD character in order, so the base lies lowest.
        for (char32_t piece : nfd_[g]) reuse_copy(piece, g);
    }
    cleanup();
}

// Passes true so that composed glyphs are moved as well. Closing punctuation shares the group of
// other punctuation here, and layers whose name isn't one character stay where they are.
void LetteringOrganizeGlyphs::sort() {
    group_fill({"Co", "Cf", "Cc", "Cs"}, {}, {}, true);
    group_fill({"Mn", "Mc", "Me"}, {}, {}, true);
    group_fill({"Nd", "Nl", "No"}, {}, {}, true);
    group_fill({"Sc", "Sm", "Sk", "So"}, {}, {}, true);
    group_fill({"Pc", "Pd", "Ps", "Pi", "Po", "Pe", "Pf"}, {}, {}, true);
    group_fill({"Lo", "Lt", "Lm"}, {}, {}, true);
    group_fill({"Ll"}, {}, {}, true);
    group_fill({"Lu"}, {}, {}, true);
    cleanup();
}

}  // namespace korvanell
