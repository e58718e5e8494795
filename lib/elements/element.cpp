/*
 * Turns one drawn SVG object into stitch groups and keeps those groups in a cache. Parameters,
 * style, path and clip are read from the node and remembered by the element, so later reads do not
 * go back to the document. A cache key is hashed from those inputs, nearby marker elements,
 * commands and the neighbouring elements. embroider() wraps the pipeline: look the key up,
 * otherwise validate, sew, apply patterns, set trim, stop and length settings, then store the
 * groups. The last part encodes stitch groups and colour blocks as compact byte records and
 * decodes them, giving nothing for a record that does not fit its layout.
 */
#include "lib/elements/element.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "host/errors.h"
#include "host/extension.h"
#include "host/gradient.h"
#include "host/json.h"
#include "host/shapes.h"
#include "lib/debug/debug.h"
#include "lib/elements/utils/marker_shapes.h"
#include "lib/elements/utils/stroke_to_satin.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/stitches/fill.h"
#include "lib/svg/clip.h"
#include "lib/svg/path.h"
#include "lib/svg/styles.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/byte_record.h"
#include "lib/utils/settings.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

using host::json_dumps;
using host::json_loads;

namespace {

// The suffix decides the unit: the float, integer and list getters multiply a value by
// PIXELS_PER_MM when the name ends this way. The size test comes first because size() - 3 would
// wrap around for a shorter name.
bool ends_with_mm(std::string_view name) { return name.size() >= 3 && name.substr(name.size() - 3) == "_mm"; }

// Parameter numbers must be finite: "nan" or "inf" would poison every length they reach.
std::optional<double> parse_finite(std::string_view text) {
    auto v = toolkit::parse_number(text, toolkit::kLenientSyntax);
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

// Splits at the space character alone, so a tab stays inside its part and reaches the number
// parser. Runs of spaces give no empty parts: "1  2" becomes "1" and "2".
std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last part ends at text.size(), which sets start one past the size and ends the loop. A
    // text that ends in a space gets one more turn with start equal to the size, which adds
    // nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Unlike split_blanks, this one splits at tabs and line ends too. Text of whitespace alone gives
// an empty list, which callers have to expect before they read parts[0].
std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) parts.emplace_back(text.substr(start, i - start));
    }
    return parts;
}

// Casting a double outside the range of long long is undefined in C++, so the value is held at
// 9.2e18 either way, just inside the limit of about 9.22e18. NaN and the infinities become 0. The
// cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
long long truncate_to_ll(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 9.2e18) return 9'200'000'000'000'000'000LL;
    if (v <= -9.2e18) return -9'200'000'000'000'000'000LL;
    return static_cast<long long>(v);
}

// A declaration without values gets one empty text, so the common parameters always carry at least
// one entry in their values list.
ParamPtr make_param(Param p) {
    if (p.values.empty()) p.values.push_back(Param::json(""));
    return std::make_shared<Param>(std::move(p));
}

std::vector<ParamChoice> lock_choices(LockPosition position) {
    std::vector<ParamChoice> out;
    for (const auto& def : LOCK_DEFAULTS()[position]) out.emplace_back(def);
    return out;
}

// The lock kinds that show the millimetre scale (absolute and custom) and those that show
// the percentage (drawn from a path, and custom), in the order of the position's list.
std::vector<std::pair<std::string, std::string>> lock_select(LockPosition position, std::string_view param,
                                                             bool absolute) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& def : LOCK_DEFAULTS()[position]) {
        bool is_abs = dynamic_cast<const AbsoluteLock*>(def.get()) != nullptr;
        bool is_custom = dynamic_cast<const CustomLock*>(def.get()) != nullptr;
        bool is_svg = dynamic_cast<const SVGLock*>(def.get()) != nullptr;
        if (absolute ? (is_abs || is_custom) : (is_svg || is_custom)) out.emplace_back(std::string(param), def->id);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Param

std::string Param::to_string() const {
    // An absent text prints as a bare None and a present one in quotes, so a parameter whose unit
    // is the word None can be told from one without a unit.
    auto opt = [](const std::optional<std::string>& s) { return s ? "'" + *s + "'" : std::string("None"); };
    std::string out = "Param({'name': '" + name + "', 'description': '" + description + "', 'unit': " + opt(unit);
    out += ", 'values': [";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + value_literal(values[i]);
    out += "], 'type': " + opt(type) + ", 'group': " + opt(group) + ", 'inverse': " + (inverse ? "True" : "False");
    out += ", 'options': [";
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i) out += ", ";
        if (auto* s = std::get_if<std::string>(&options[i]))
            out += "'" + *s + "'";
        else if (auto* o = std::get_if<ParamOption>(&options[i]))
            out += o->to_string();
        else if (auto* d = std::get_if<LockDefinitionPtr>(&options[i]))
            out += *d ? (*d)->to_string() : "None";
    }
    out += "], 'default': " + value_literal(default_value) + ", 'tooltip': " + opt(tooltip);
    out += ", 'sort_index': " + std::to_string(sort_index) + ", 'select_items': ";
    // An unset list and an empty list are different states and print differently, None against [].
    // The same holds for enables below.
    if (select_items) {
        out += "[";
        for (std::size_t i = 0; i < select_items->size(); ++i)
            out += (i ? ", " : "") + ("('" + (*select_items)[i].first + "', '" + (*select_items)[i].second + "')");
        out += "]";
    } else {
        out += "None";
    }
    out += ", 'enables': ";
    if (enables) {
        out += "[";
        for (std::size_t i = 0; i < enables->size(); ++i) out += (i ? ", " : "") + ("'" + (*enables)[i] + "'");
        out += "]";
    } else {
        out += "None";
    }
    return out + "})";
}

// A paint that is a gradient or another referenced node has no single colour, and the default
// ThreadColor stands in for it.
ThreadColor ElementPaint::thread_color() const { return color ? ThreadColor(*color) : ThreadColor(); }

// ---------------------------------------------------------------------------
// Declarations

const std::vector<ParamDeclaration>& EmbroideryElement::common_params() {
    // Built on the first call and shared from then on; C++ makes the initialisation of a
    // function's static run once even when threads race for it. Copies of the list share the Param
    // objects behind the pointers, so changing one Param would show in each kind that lists it.
    static const std::vector<ParamDeclaration> params = [] {
        std::vector<ParamDeclaration> d;
        auto add = [&](std::string property, Param p) { d.push_back({std::move(property), make_param(std::move(p))}); };
        Param p;

        // The one local Param is cleared before each declaration. Without that, a field the next
        // parameter leaves unset, such as unit or select_items, would carry over from the one
        // before.
        p = {};
        p.name = "min_stitch_length_mm", p.description = _("Minimum stitch length"), p.unit = "mm", p.type = "float";
        p.tooltip = _("Overwrite global minimum stitch length setting. Shorter stitches than that will be removed.");
        p.sort_index = 200;
        add("min_stitch_length", p);

        p = {};
        p.name = "min_jump_stitch_length_mm", p.description = _("Minimum jump stitch length"), p.unit = "mm";
        p.type = "float";
        p.tooltip =
            _("Overwrite global minimum jump stitch length setting. Shorter distances to the next object "
              "will have no lock stitches.");
        p.sort_index = 201;
        add("min_jump_stitch_length", p);

        p = {};
        p.name = "ties", p.description = _("Allow lock stitches"), p.type = "dropdown";
        // The stored value is the position in this list, and lock_stitches() compares it with 0, 1
        // and 2. Reordering the texts would change what existing documents mean.
        p.options = {_("Both"), _("Before"), _("After"), _("Neither")};
        p.default_value = 0;
        p.tooltip =
            _("Tie thread at the beginning and/or end of this object. Manual stitch will only add lock "
              "stitches if force lock stitched is checked.");
        p.sort_index = 202;
        add("ties", p);

        p = {};
        p.name = "force_lock_stitches", p.description = _("Force lock stitches"), p.type = "boolean";
        p.default_value = false;
        p.tooltip =
            _("Sew lock stitches after sewing this element, even if the distance to the next object is "
              "shorter than defined by the minimum jump stitch length value in the Korvanell preferences.");
        p.sort_index = 203;
        add("force_lock_stitches", p);

        // Each position takes four sort indices in a row: 204 to 207 for the start and 208 to 211
        // for the end, with trim_after next at 212. A fifth parameter per position would collide
        // with the next block.
        for (LockPosition pos : {LockPosition::Start, LockPosition::End}) {
            const bool start = pos == LockPosition::Start;
            const std::string which = start ? "start" : "end";
            const int base = start ? 204 : 208;

            p = {};
            p.name = "lock_" + which, p.description = start ? _("Tack stitch") : _("Lock stitch"), p.type = "combo";
            p.options = lock_choices(pos);
            // This default is repeated as the fallback of lock_start() and lock_end(), and it is
            // the id write_lock stores for a lock without a definition. The places have to change
            // together.
            p.default_value = "half_stitch";
            p.tooltip = start ? _("Tack down stitch type") : _("Lock stitch type");
            p.sort_index = base;
            add("lock_" + which, p);

            p = {};
            p.name = "lock_custom_" + which, p.description = _("Custom path"), p.type = "string";
            p.default_value = "";
            p.tooltip = start ? _("Enter a custom path. For svg paths The last node will not be embroidered, but "
                                  "represents the first stitch of the element.")
                              : _("Enter a custom path. For svg paths the first node will not be embroidered, but "
                                  "represents the last stitch of the element.");
            p.sort_index = base + 1;
            p.select_items = std::vector<std::pair<std::string, std::string>>{{"lock_" + which, "custom"}};
            add("lock_custom_" + which, p);

            p = {};
            p.name = "lock_" + which + "_scale_mm";
            p.description = start ? _("Scale tack stitch") : _("Scale lock stitch");
            // The default is in millimetres, as the user sees it. The getter repeats 0.7 as its
            // own fallback, so a change here needs the same change there.
            p.unit = "mm", p.type = "float", p.default_value = 0.7;
            p.tooltip = start ? _("Set stitch length. A 1 in a custom path equals this values.")
                              : _("Set length of lock stitches (mm).");
            p.sort_index = base + 2;
            p.select_items = lock_select(pos, "lock_" + which, true);
            add("lock_" + which + "_scale_mm", p);

            p = {};
            p.name = "lock_" + which + "_scale_percent";
            p.description = start ? _("Scale tack stitch") : _("Scale lock stitch");
            p.unit = "%", p.type = "float", p.default_value = 100;
            p.tooltip = start ? _("Scale tack stitch by this percentage.") : _("Scale lock stitch by this percentage.");
            p.sort_index = base + 3;
            p.select_items = lock_select(pos, "lock_" + which, false);
            add("lock_" + which + "_scale_percent", p);
        }

        p = {};
        p.name = "trim_after", p.description = _("Trim After"), p.type = "boolean", p.default_value = false;
        p.tooltip = _("Add a TRIM command after stitching this object.");
        p.sort_index = 212;
        add("trim_after", p);

        p = {};
        p.name = "stop_after", p.description = _("Stop After"), p.type = "boolean", p.default_value = false;
        p.tooltip = _("Add a STOP command after stitching this object.");
        p.sort_index = 213;
        add("stop_after", p);
        return d;
    }();
    return params;
}

// Works on its own copy of the list and orders it by property name. The sort is stable, so
// declarations that share a property keep their declaration order and a later one still follows
// the one it overrides.
std::vector<ParamDeclaration> EmbroideryElement::sorted_params(std::vector<ParamDeclaration> declarations) {
    std::stable_sort(declarations.begin(), declarations.end(),
                     [](const ParamDeclaration& a, const ParamDeclaration& b) { return a.property < b.property; });
    return declarations;
}

std::vector<ParamDeclaration> EmbroideryElement::get_params() { return sorted_params(common_params()); }

namespace {

// Declared ahead of its body, which stands further down in another block of the same unnamed
// namespace, because kind_params needs it for the digest.
std::string kind_text(const EmbroideryElement& e);

// The parameter names of a kind in declaration order, each once, with the default of its
// last declaration (as a JSON object built from the list would hold them).
struct KindParams {
    struct Entry {
        std::string name;
        nlohmann::ordered_json default_value;
        std::string_view attribute;  // the qualified attribute name; empty when it has none
    };
    std::vector<Entry> entries;
    // Positions in `entries` by name and by attribute name (views into the entries and the
    // attribute table).
    std::unordered_map<std::string_view, std::size_t> by_name, by_attribute;
    // Every parameter has an attribute: otherwise a key cannot be made, and the exact
    // path reports why.
    bool attributes_known = true;
    // The digest of the kind's name and of every parameter at its default, the start of
    // the key of every element of the kind that sets none of them.
    std::string kind;
    // A hash state that can be resumed rather than a finished key. key_prefix() copies it and goes
    // on with the path, the clip and the style.
    CacheKeyState defaults;
};

// Every element of a kind declares the same parameters; listing, sorting and copying them
// for each element that feeds a cache key cost more than the key itself.
std::shared_ptr<const KindParams> kind_params(const EmbroideryElement& element) {
    // The mutex guards the map alone; the list is built outside it, so params() of a kind runs
    // without the lock held. Two threads may build the same list at once, in which case the first
    // one stored is kept and both callers get it.
    static std::mutex mutex;
    static std::map<std::type_index, std::shared_ptr<const KindParams>> by_kind;
    {
        std::lock_guard lock(mutex);
        // typeid of a reference to a polymorphic object names its real class, so each derived kind
        // has its own entry and a plain EmbroideryElement has one too.
        if (auto it = by_kind.find(typeid(element)); it != by_kind.end()) return it->second;
    }
    auto list = std::make_shared<KindParams>();
    for (const auto& d : element.params()) {
        auto same = std::find_if(list->entries.begin(), list->entries.end(),
                                 [&](const auto& p) { return p.name == d.param->name; });
        if (same != list->entries.end())
            same->default_value = d.param->default_value;
        else
            list->entries.push_back({d.param->name, d.param->default_value, {}});
    }
    // The maps are filled once the entries are complete. by_name holds views into the name
    // strings, and a vector that grew afterwards would move the strings and leave the views
    // pointing at freed memory.
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        auto& entry = list->entries[i];
        list->by_name.emplace(entry.name, i);
        if (KORVANELL_ATTRIBS.contains(entry.name)) {
            entry.attribute = KORVANELL_ATTRIBS.at(entry.name);
            list->by_attribute.emplace(entry.attribute, i);
        } else {
            // One parameter without an attribute rules out the shared digest for the whole kind.
            // update_params_cache_key then looks the name up with at(), which throws for it.
            list->attributes_known = false;
        }
    }
    if (list->attributes_known) {
        list->kind = kind_text(element);
        // This sequence has to match what key_prefix() feeds in its longer branch: the kind's
        // name, the container head with the count, then name and value for each parameter. If the
        // two drifted apart, the same element would get different keys depending on the branch
        // taken.
        CacheKeyGenerator g;
        g.update(list->kind);
        g.begin_container('M', list->entries.size());
        for (const auto& entry : list->entries) {
            g.update(entry.name);
            g.update(entry.default_value);
        }
        list->defaults = g.save();
    }
    std::lock_guard lock(mutex);
    // try_emplace leaves an existing entry alone and returns it, so a thread that finished second
    // hands out the list stored first and drops its own.
    return by_kind.try_emplace(typeid(element), std::move(list)).first->second;
}

}  // namespace

// A parameter that is set comes out as the text from the document, one that is not set as the
// default in its own JSON type. A scale written out as 0.7 is therefore the string "0.7", while
// the untouched default is the number 0.7.
EmbroideryElement::json EmbroideryElement::get_params_and_values() const {
    json out = json::object();
    for (const auto& entry : kind_params(*this)->entries) {
        auto text = get_param(entry.name);
        out[entry.name] = text ? json(*text) : entry.default_value;
    }
    return out;
}

void EmbroideryElement::update_params_cache_key(CacheKeyGenerator& g) const {
    // The bytes of get_params_and_values() fed to the key, without building the object.
    const auto params = kind_params(*this);
    // The container head carries the number of entries, followed by name and value in turn. The
    // defaults digest in kind_params hashes the same layout, so a change to one has to be made in
    // both.
    g.begin_container('M', params->entries.size());
    for (const auto& entry : params->entries) {
        g.update(entry.name);
        // What get_param reads, without remembering it: a key reads every parameter of
        // the kind, and most of them are never read again when the stitches come from
        // the cache.
        std::optional<std::string> text;
        // Kept apart from text because a remembered absence has no text either. Such a parameter
        // must hash as its default, and must not be looked up on the node again.
        bool known = false;
        {
            std::lock_guard lock(param_mutex_);
            if (const ParamMemo* memo = remembered_param(KORVANELL_ATTRIBS.index_of(entry.name))) {
                text = memo->text;
                known = true;
            }
        }
        if (!known) {
            const std::string_view attribute =
                params->attributes_known ? entry.attribute : KORVANELL_ATTRIBS.at(entry.name);
            if (auto value = node.get(attribute)) {
                // Whitespace around a value does not count, and a value of nothing but whitespace
                // falls through to the default. raw_param() applies the same rule, so the key
                // agrees with what the sewing reads.
                const std::string_view trimmed = toolkit::trim(*value);
                if (!trimmed.empty()) {
                    g.update(trimmed);
                    continue;
                }
            }
        }
        if (text)
            g.update(*text);
        else
            g.update(entry.default_value);
    }
}

// Tells key_prefix() whether this element may start from the digest of defaults its kind shares.
// True as soon as one declared parameter holds a text that is not blank, even if that text spells
// out the default.
bool EmbroideryElement::has_param_values() const {
    const auto params = kind_params(*this);
    // A remembered value decides its parameter: a remembered absence reads as the default
    // even where the attribute has been set since.
    {
        std::lock_guard lock(param_mutex_);
        for (const ParamMemo& memo : params_)
            if (memo.text && params->by_name.count(KORVANELL_ATTRIB_LIST[memo.index].name)) return true;
    }
    // One pass over the node's attributes instead of one look-up per parameter. An
    // attribute of another namespace that reads like a parameter only costs the exact path.
    for (const auto& [name, value] : node.attributes()) {
        auto it = params->by_attribute.find(name);
        if (it == params->by_attribute.end() || toolkit::trim(value).empty()) continue;
        std::lock_guard lock(param_mutex_);
        // A memo that held a text has already answered true above. One met here therefore stands
        // for a remembered absence, which outranks the attribute and reads as the default.
        if (!remembered_param(KORVANELL_ATTRIBS.index_of(params->entries[it->second].name))) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Parameter reading

EmbroideryElement::EmbroideryElement(host::Node node_) : node(std::move(node_)) {}

// param_slots_ holds, for each attribute index, the position in params_ counted from 1, with 0 for
// a parameter not read yet: slot 3 means params_[2]. Call it with param_mutex_ held and drop the
// pointer before unlocking, since a later push_back may move the entries.
const EmbroideryElement::ParamMemo* EmbroideryElement::remembered_param(std::size_t index) const {
    if (index >= param_slots_.size() || !param_slots_[index]) return nullptr;
    return &params_[param_slots_[index] - 1u];
}

// The getters for parameter values come through here. The first read trims the attribute and
// remembers the outcome, a text or its absence; later reads return the memo without touching the
// node. A blank attribute counts as not set, so callers never receive an empty text.
std::optional<std::string> EmbroideryElement::raw_param(std::string_view name) const {
    const std::size_t index = KORVANELL_ATTRIBS.index_of(name);
    if (index == KORVANELL_ATTRIBS.size()) (void)KORVANELL_ATTRIBS.at(name);  // throws: no such parameter
    std::lock_guard lock(param_mutex_);
    if (const ParamMemo* memo = remembered_param(index)) return memo->text;
    std::optional<std::string> text;
    if (auto value = node.get(KORVANELL_ATTRIB_LIST[index].qualified)) {
        std::string t(toolkit::trim(*value));
        if (!t.empty()) text = std::move(t);
    }
    params_.push_back({static_cast<std::uint16_t>(index), text});
    // The position is stored after the push, so it is already counted from 1 as remembered_param
    // expects. It is kept in one byte, which lets an element number up to 255 remembered
    // parameters.
    param_slots_[index] = static_cast<std::uint8_t>(params_.size());
    return text;
}

std::optional<std::string> EmbroideryElement::get_param(std::string_view name) const { return raw_param(name); }

std::string EmbroideryElement::get_param(std::string_view name, std::string_view fallback) const {
    auto text = raw_param(name);
    return text ? *text : std::string(fallback);
}

// Without a fallback the caller can tell three states apart: true, false and not set. The overload
// below folds the last one into its fallback.
std::optional<bool> EmbroideryElement::get_boolean_param(std::string_view name) const {
    auto text = raw_param(name);
    if (!text) return std::nullopt;
    return is_true_text(*text);
}

bool EmbroideryElement::get_boolean_param(std::string_view name, bool fallback) const {
    auto text = raw_param(name);
    return text ? is_true_text(*text) : fallback;
}

// Text that is missing, unreadable or not finite gives way to the fallback, and the result is
// empty just when there is no fallback either. The fallback is in the unit of the name, so for a
// name ending in _mm it is scaled as well: 0.7 comes back as 0.7 times PIXELS_PER_MM pixels.
std::optional<double> EmbroideryElement::get_float_param(std::string_view name, std::optional<double> fallback) const {
    auto text = raw_param(name);
    std::optional<double> value;
    if (text) value = parse_finite(*text);
    if (!value) value = fallback;
    if (value && ends_with_mm(name)) *value *= PIXELS_PER_MM;
    return value;
}

std::optional<long long> EmbroideryElement::get_int_param(std::string_view name, std::optional<double> fallback) const {
    auto text = raw_param(name);
    if (text) {
        auto parsed = toolkit::parse_integer(*text, toolkit::kLenientSyntax);
        if (!parsed) {
            if (!fallback) return std::nullopt;
            return truncate_to_ll(*fallback);
        }
        if (ends_with_mm(name)) return truncate_to_ll(static_cast<double>(*parsed) * PIXELS_PER_MM);
        return *parsed;
    }
    if (!fallback) return std::nullopt;
    // The fallback loses its fraction before it is scaled, so a fallback of 2.7 for a name ending
    // in _mm counts as 2 mm. The product is then cut to whole pixels.
    long long whole = truncate_to_ll(*fallback);
    if (ends_with_mm(name)) return truncate_to_ll(static_cast<double>(whole) * PIXELS_PER_MM);
    return whole;
}

// Reads one or two numbers, and one number stands for both: "3" gives 3 and 3, "3 5" gives 3 and
// 5. A bad number in either place rejects the pair as a whole, so "3 x" gives the fallback rather
// than half of each. Further numbers are ignored, and nothing is scaled here whatever the name
// ends with.
std::pair<double, double> EmbroideryElement::get_split_float_param(std::string_view name,
                                                                   std::pair<double, double> fallback) const {
    auto text = raw_param(name);
    if (!text) return fallback;
    auto parts = split_whitespace(*text);
    if (parts.empty()) return fallback;
    auto first = parse_finite(parts[0]);
    if (!first) return fallback;
    if (parts.size() == 1) return {*first, *first};
    auto second = parse_finite(parts[1]);
    if (!second) return fallback;
    return {*first, *second};
}

// Scales regardless of the name's suffix, and scales the fallback too, which therefore has to be
// given in millimetres. The inner call leaves the unit alone, so the factor is applied once.
std::pair<double, double> EmbroideryElement::get_split_mm_param_as_px(std::string_view name,
                                                                      std::pair<double, double> fallback) const {
    auto v = get_split_float_param(name, fallback);
    return {v.first * PIXELS_PER_MM, v.second * PIXELS_PER_MM};
}

namespace {
// Reads a list of numbers apart by spaces, all or nothing. If one part cannot be parsed, the parts
// read so far are dropped and the fallback is read as a single number instead. An empty result is
// possible, for example when nothing is set and the fallback is empty, so callers must be ready
// for it.
template <class Parse>
std::vector<double> multiple_values(std::optional<std::string> text, std::string_view fallback, bool mm, Parse parse) {
    std::string source = text ? *text : std::string(fallback);
    std::vector<double> out;
    bool ok = true;
    for (const auto& part : split_blanks(source)) {
        auto v = parse(part);
        if (!v) {
            ok = false;
            break;
        }
        out.push_back(*v);
    }
    if (!ok) {
        out.clear();
        if (auto v = parse(toolkit::trim(fallback))) out.push_back(*v);
    }
    if (mm)
        for (double& v : out) v *= PIXELS_PER_MM;
    return out;
}
}  // namespace

// Whole numbers are parsed but returned as doubles, because both list getters share one routine
// and a value scaled from millimetres is no longer whole.
std::vector<double> EmbroideryElement::get_multiple_int_param(std::string_view name, std::string_view fallback) const {
    return multiple_values(raw_param(name), fallback, ends_with_mm(name),
                           [](std::string_view t) -> std::optional<double> {
                               auto v = toolkit::parse_integer(t, toolkit::kLenientSyntax);
                               if (!v) return std::nullopt;
                               return static_cast<double>(*v);
                           });
}

std::vector<double> EmbroideryElement::get_multiple_float_param(std::string_view name,
                                                                std::string_view fallback) const {
    return multiple_values(raw_param(name), fallback, ends_with_mm(name),
                           [](std::string_view t) { return parse_finite(t); });
}

// ---------------------------------------------------------------------------
// Parameter bounds

namespace {

// No hoop is a metre across: a length beyond that sews nothing a user means, and a stitch
// algorithm would lay rows, rings or moves for all of it.
constexpr double kMaxLengthMm = 1000;
// Counts, percentages and factors: a hundred times what a design uses, and still bounded work.
constexpr double kMaxNumber = 10000;

// The words are looked for anywhere in the name, and a match takes the parameter out of the range
// check. A new parameter whose name merely contains "angle" would skip the check as well.
bool is_angle(std::string_view name) {
    return name.find("angle") != std::string_view::npos || name.find("rotation") != std::string_view::npos;
}

// The text of the first number in `text` (numbers apart by blanks or commas) beyond `bound`.
std::optional<std::string> number_beyond(std::string_view text, double bound) {
    // Handles "1, 2000" and "5,2000" alike: the first splits at the blank and loses its trailing
    // comma, the second is split at the comma. With a bound of 1000, both return the text "2000",
    // spelled as the user wrote it for the message.
    for (std::string part : split_whitespace(text)) {
        while (!part.empty() && part.back() == ',') part.pop_back();
        for (std::string_view piece : toolkit::split(part, ",")) {
            // A number that is none (or no finite one) is read as the parameter's default.
            const auto v = parse_finite(piece);
            if (v && std::abs(*v) > bound) return std::string(piece);
        }
    }
    return std::nullopt;
}

}  // namespace

SewingLimitError::SewingLimitError(const Point& position, std::string name, std::string text)
    : ValidationError(position), name_(std::move(name)), text_(std::move(text)) {}

// Reports at most one error, for the first parameter in declaration order that is out of range.
// The position comes in as a function and is asked for once an error is certain, so elements
// within range do not pay for finding a point.
std::vector<ValidationErrorPtr> EmbroideryElement::parameter_range_errors(const std::function<Point()>& where) const {
    for (const ParamDeclaration& declaration : params()) {
        const Param& p = *declaration.param;
        const std::string type = p.type.value_or("");
        // Whole counts (repeats, lines) are each the kind's to bound: it clamps them or counts
        // the stitches they make, and says so in its own words.
        if (type != "float" && type != "string" && type != "str") continue;
        if (is_angle(p.name)) continue;
        // The raw text is compared, not a getter's result, since getters return pixels for names
        // ending in _mm while the bound and the message are in millimetres.
        const auto text = raw_param(p.name);
        if (!text) continue;
        const bool length = ends_with_mm(p.name);
        const double bound = length ? kMaxLengthMm : kMaxNumber;
        const auto beyond = number_beyond(*text, bound);
        if (!beyond) continue;
        std::string message =
            length ? _("{parameter} is {value} mm, far beyond anything a machine sews; it may be at most {bound} mm "
                       "either way.")
                   : _("{parameter} is {value}, far beyond anything a machine sews; it may be at most {bound} either "
                       "way.");
        // The placeholders are filled after translation, so the catalogue holds one fixed sentence
        // and a translator can put the three values in another order.
        message = toolkit::replace_all(message, "{parameter}", p.description + " (" + p.name + ")");
        message = toolkit::replace_all(message, "{value}", *beyond);
        message = toolkit::replace_all(message, "{bound}", std::to_string(static_cast<long long>(bound)));
        return {std::make_shared<SewingLimitError>(where(), _("Parameter out of range"), std::move(message))};
    }
    return {};
}

// Yields an object in each case. Text that is no JSON, or is JSON of another type such as a list,
// gives the fallback; a fallback that is not an object itself gives an empty DotDict.
DotDict EmbroideryElement::get_json_param(std::string_view name, const json& fallback) const {
    auto text = raw_param(name);
    auto as_dotdict = [](const json& v) { return v.is_object() ? DotDict(v) : DotDict(); };
    if (!text) return as_dotdict(fallback);
    try {
        json parsed = json_loads(*text);
        if (parsed.is_object()) return DotDict(parsed);
        return as_dotdict(fallback);
    } catch (const std::exception&) {
        return as_dotdict(fallback);
    }
}

// ---------------------------------------------------------------------------
// Parameter writing

void EmbroideryElement::set_param(std::string_view name, bool value) {
    // The setters write to the node and leave the element's memo as it is. An element that has
    // already read the parameter goes on returning its first answer, while one created from the
    // node afterwards sees the new text.
    node.set(KORVANELL_ATTRIBS.at(name), value ? "True" : "False");
}
void EmbroideryElement::set_param(std::string_view name, long long value) {
    node.set(KORVANELL_ATTRIBS.at(name), std::to_string(value));
}
void EmbroideryElement::set_param(std::string_view name, double value) {
    node.set(KORVANELL_ATTRIBS.at(name), toolkit::shortest_text(value));
}
void EmbroideryElement::set_param(std::string_view name, std::string_view value) {
    node.set(KORVANELL_ATTRIBS.at(name), value);
}
void EmbroideryElement::set_json_param(std::string_view name, const json& value) {
    node.set(KORVANELL_ATTRIBS.at(name), json_dumps(value));
}
// The attribute has to be present: removing one that is not set throws a logic_error, and a name
// without an attribute already throws at the look-up.
void EmbroideryElement::remove_param(std::string_view name) {
    std::string_view qualified = KORVANELL_ATTRIBS.at(name);
    if (!node.remove_attribute(qualified))
        throw std::logic_error("remove_param: " + std::string(qualified) + " is not set");
}

// ---------------------------------------------------------------------------
// Style, colour and settings

const host::Style& EmbroideryElement::style() const {
    return *style_.get([this] { return host::shared_cascaded_style(node); });
}

std::optional<std::string> EmbroideryElement::get_style(std::string_view name) const {
    auto value = style().get(name);
    if (!value || *value == "none" || *value == "None") return std::nullopt;
    return value;
}

// A property that is missing gives the fallback, but one that says none gives an empty text. A
// caller that passes "1.0" can therefore still receive an empty string. The overload above treats
// both cases as no value.
std::string EmbroideryElement::get_style(std::string_view name, std::string_view fallback) const {
    auto value = style().get(name);
    if (!value) return std::string(fallback);
    if (*value == "none" || *value == "None") return {};
    return *value;
}

namespace {
// A gradient of one stop stands for that stop's colour.
std::optional<ElementPaint> read_paint(const host::Node& node, std::string_view property,
                                       std::optional<ElementPaint> unreadable) {
    // Sorts a paint into three outcomes: nothing for none, a colour, or the referenced node with
    // no colour. A gradient with two or more stops takes the last form. Any exception on the way
    // gives the caller's own idea of an unreadable paint.
    try {
        host::Paint paint = host::computed_paint(node, property);
        if (paint.is_none()) return std::nullopt;
        if (paint.is_color()) return ElementPaint{paint.color, {}};
        if (host::LinearGradient::is_linear_gradient(paint.target)) {
            auto stops = host::LinearGradient(paint.target).stops();
            if (stops.size() == 1) {
                auto color = host::Color::try_parse(stops.front().color);
                // A single stop whose colour cannot be parsed counts as an unreadable paint, the
                // same answer as for an exception.
                if (!color) return unreadable;
                return ElementPaint{*color, {}};
            }
        }
        return ElementPaint{std::nullopt, paint.target};
    } catch (const std::exception&) {
        return unreadable;
    }
}
}  // namespace

std::optional<ElementPaint> EmbroideryElement::fill_color() const {
    // An unreadable fill counts as black and an unreadable stroke below as none, which are the
    // initial values SVG gives the two properties.
    return read_paint(node, "fill", ElementPaint{host::Color(0, 0, 0), {}});
}

std::optional<ElementPaint> EmbroideryElement::stroke_color() const { return read_paint(node, "stroke", std::nullopt); }

namespace {

// No object of a design lies farther from the page than this (100 km), nor is any stroke wider:
// beyond it lie values that overflow to no number at all, and work without end.
constexpr double kMaxDistance = 1e8 * PIXELS_PER_MM;

std::string unreadable_transform(const host::ValueError& error) {
    return _("The transform of this object, or of a group around it, cannot be read:") + " " + error.what();
}

// How many nodes the path has.
std::size_t node_count(const host::CubicSuperPath& path) {
    std::size_t count = 0;
    for (const host::CspSubpath& subpath : path) count += subpath.size();
    return count;
}

// Whether every point and control point of the path lies within the bound (a coordinate that
// is no finite number does not).
bool within_reach(const host::CubicSuperPath& path) {
    // The comparison is written as a negated "within" test on purpose. Comparisons with NaN are
    // false, so NaN fails it, whereas a test for "greater than the bound" would let NaN through.
    for (const host::CspSubpath& subpath : path)
        for (const host::CspNode& node : subpath)
            for (const Point& p : node)
                if (!(std::abs(p.x) <= kMaxDistance && std::abs(p.y) <= kMaxDistance)) return false;
    return true;
}

}  // namespace

double EmbroideryElement::stroke_scale() const {
    try {
        return transform_scale(get_node_transform(node));
    } catch (const host::ValueError& error) {
        fatal(unreadable_transform(error));
    }
}

// Gives the width as it ends up in the document: the style's length converted, then multiplied by
// the scale of the transforms on and around the object. A width that reads as 2 under a scale of
// 1.5 gives 3.
double EmbroideryElement::stroke_width() const {
    const std::string text = get_style("stroke-width", "1.0");
    double width = 1.0;
    try {
        width = convert_length(text);
    } catch (const std::exception&) {
        // A width that cannot be read is taken as 1, but one that reads as no finite number
        // ("nan", "inf", 1e999) is named.
        const auto number = toolkit::scan_number(text, toolkit::kLenientSyntax);
        if (number && !std::isfinite(number->value))
            fatal(_("The stroke width (stroke-width) of this object is no finite number:") + " " + text);
        width = 1.0;
    }
    // The scale comes after the fallback, so an unreadable width taken as 1 grows with its group
    // as well. The bound is tested after that, because a modest width can leave it through a huge
    // scale.
    width *= stroke_scale();
    if (!(std::abs(width) <= kMaxDistance)) {
        fatal(
            _("The stroke width (stroke-width) of this object, with the transforms on it and around it, is far "
              "wider than any hoop (or no finite number)."));
    }
    return width;
}

KorvanellMetadata EmbroideryElement::get_korvanell_metadata() const {
    // The document root directly: walking up from the element costs its depth every time.
    return KorvanellMetadata(node.document().root());
}

// The document's setting is in millimetres and the result in pixels. A setting that is missing or
// is not a number counts as 1 mm.
double EmbroideryElement::satin_threshold() const {
    auto value = get_korvanell_metadata()["min_satin_stroke_width_mm"];
    double mm = 1.0;
    if (value && value->is_number()) mm = value->get<double>();
    return mm * PIXELS_PER_MM;
}

// ---------------------------------------------------------------------------
// Geometry

void EmbroideryElement::assume_drawn_polyline(std::vector<Point> points) { assumed_polyline_ = std::move(points); }

host::CubicSuperPath EmbroideryElement::path() const {
    // An assumed polyline takes the place of the node's own geometry, and an empty one means none
    // was given. parse_path() still applies the node's transforms to it, so its points belong in
    // the node's own coordinates. It must be set before the first parse_path(), whose result is
    // kept.
    if (!assumed_polyline_.empty()) return host::CubicSuperPath{host::points_to_subpath(assumed_polyline_)};
    // Zero-radius arcs already read as straight lines in the host's arc conversion, so no
    // repair pass is needed here.
    try {
        // Basic shapes such as rectangles are converted to a path, and anything else is read from
        // its d attribute. A missing d counts as empty path data.
        host::Path p = host::is_shape(node) && node.local_name() != "path" ? host::shape_path(node)
                                                                           : host::Path(node.get("d", ""));
        return host::CubicSuperPath(p);
    } catch (const host::ValueError& error) {
        // Damaged path data is the user's to fix; say which object it is.
        fatal(_("The shape of this object cannot be read:") + " " + error.what());
    }
}

// Looks at the d attribute alone, so a rectangle or circle, which has none, answers false even
// though its outline closes. Path data that cannot be read answers false too; the error is raised
// where the path itself is needed.
bool EmbroideryElement::is_closed_path() const {
    std::string d = node.get("d", "");
    if (d.empty()) return false;
    try {
        return host::Path(d).is_closed();
    } catch (const std::exception&) {
        return false;
    }
}

// The point is in document coordinates, as it comes from the transformed path. Empty subpaths are
// passed over, and a path without nodes gives the origin, so a caller cannot tell that case from a
// path starting at 0, 0.
Point EmbroideryElement::first_path_point() const {
    for (const host::CspSubpath& subpath : parse_path())
        if (!subpath.empty()) return {subpath.front()[1].x, subpath.front()[1].y};
    return {0, 0};
}

// Gives the path in document coordinates, worked out once per element; the geometry methods and
// the cache key share it. The checks run from cheap to costly: count the nodes, test the drawn
// coordinates, apply the transforms, test again. Each failure throws with a message of its own, so
// a returned path has finite coordinates within the bound.
const host::CubicSuperPath& EmbroideryElement::parse_path() const {
    return parse_path_.get([this] {
        const host::CubicSuperPath drawn = path();
        // No drawn shape has more nodes than an element may lay stitches, and the geometry of
        // such a path takes minutes and gigabytes: it is refused before any is made of it.
        if (static_cast<double>(node_count(drawn)) > kMaxElementStitches) {
            fatal(
                _("The path data (d) of this object has more than a million nodes, more than one object of a "
                  "design can sew. Please simplify the path or split it into several objects."));
        }
        if (!within_reach(drawn)) {
            fatal(
                _("The path data (d) of this object reaches far beyond any hoop: its coordinates lie more than "
                  "100 km from the page."));
        }
        host::CubicSuperPath placed;
        try {
            placed = apply_transforms(drawn, node);
        } catch (const host::ValueError& error) {
            fatal(unreadable_transform(error));
        }
        // The first test does not cover this one: a point 1 mm from the origin under a scale of
        // 1e9 lands 1e9 mm away, ten times the bound of 1e8 mm.
        if (!within_reach(placed)) {
            fatal(
                _("The transform of this object, or of a group around it, takes it far beyond any hoop: more "
                  "than 100 km from the page, or to no finite place."));
        }
        return placed;
    });
}

EmbroideryElement::PointLists EmbroideryElement::flatten(const host::CubicSuperPath& path) {
    PointLists out;
    for (const auto& sub : path.flattened_points(0.1)) {
        std::vector<Point> pts;
        pts.reserve(sub.size());
        for (const auto& v : sub) pts.emplace_back(v.x, v.y);
        out.push_back(std::move(pts));
    }
    return out;
}

// A node holds three points: the handle before it, the point itself and the handle after it. Index
// 1 is the one the path passes through; curves between nodes are lost.
std::vector<Point> EmbroideryElement::strip_control_points(const host::CspSubpath& subpath) {
    std::vector<Point> out;
    out.reserve(subpath.size());
    for (const auto& n : subpath) out.emplace_back(n[1].x, n[1].y);
    return out;
}

EmbroideryElement::PointLists EmbroideryElement::paths() const { return flatten(parse_path()); }

const std::optional<Geometry>& EmbroideryElement::clip_shape() const {
    return clip_shape_.get([this] { return get_clip_path(node); });
}

namespace {

// Cuts the lines down to what lies inside the clip. One line that leaves and enters the clip again
// comes back as several, so the result need not match the input list by list. Without a clip, or
// when the intersection throws, the lines come back unchanged. Lists of fewer than two points make
// no line and are left out of the intersection.
EmbroideryElement::PointLists clip_lines(const EmbroideryElement& element, EmbroideryElement::PointLists lists) {
    const auto& clip_geometry = element.clip_shape();
    if (!clip_geometry) return lists;
    try {
        std::vector<Geometry> lines;
        for (const auto& l : lists)
            if (l.size() >= 2) lines.push_back(Geometry::line_string(l));
        Geometry result = Geometry::multi_line_string(std::move(lines)).intersection(*clip_geometry);
        if (result.is_empty()) return {};
        if (result.type() == geos::GeomType::MultiLineString) {
            EmbroideryElement::PointLists out;
            for (const auto& part : result.parts()) out.push_back(part.coords());
            return out;
        }
        if (result.type() == geos::GeomType::LineString) return {result.coords()};
        return lists;
    } catch (const std::exception&) {
        return lists;
    }
}

}  // namespace

std::string EmbroideryElement::stroke_method_text() const {
    return get_param("stroke_method", method_id(StrokeMethod::running_stitch));
}

// Manual stitch takes the path's own nodes as its points, so a curve between two nodes becomes a
// straight step. The other methods walk the flattened curve.
EmbroideryElement::PointLists EmbroideryElement::stroke_paths(StrokeMethod method, bool clipped) const {
    if (method == StrokeMethod::manual_stitch) {
        PointLists lists;
        for (const auto& sub : parse_path())
            if (sub.size() >= 2) lists.push_back(strip_control_points(sub));
        return clip_lines(*this, std::move(lists));
    }
    PointLists lists = flatten(parse_path());
    if (clipped) {
        lists = clip_lines(*this, std::move(lists));
        if (lists.empty()) return {};
    }
    // A single point has no length to sew along. It is returned as a line one unit long, (5, 5) to
    // (6, 5) for a point at (5, 5), so that callers get at least two points.
    if (!lists.empty() && lists.front().size() == 1) {
        Point p = lists.front().front();
        return {{p, Point(p.x + 1.0, p.y)}};
    }
    return lists;
}

// Gives rails and rungs in document coordinates. Two or more usable subpaths are taken as drawn.
// Exactly one is treated as a stroke and converted with the element's width and join style; if
// that conversion yields nothing, the single subpath comes back. Subpaths of fewer than two points
// are dropped first, so the result may be empty.
EmbroideryElement::PointLists EmbroideryElement::satin_subpaths() const {
    PointLists subpaths;
    for (auto& p : paths())
        if (p.size() >= 2) subpaths.push_back(std::move(p));
    if (subpaths.size() != 1) return subpaths;

    // A single stroke: its outline becomes the rails.
    if (is_closed_path()) set_first_node(subpaths, stroke_width());
    auto satin = convert_path_to_satin(subpaths.front(), stroke_width(), get_join_style_args(*this), true);
    if (!satin) return subpaths;
    // The two rails come first and each rung follows as a list of two points. The rails are moved
    // out of the result, so satin must not be used for them after this.
    PointLists out{std::move(satin->rails[0]), std::move(satin->rails[1])};
    for (const auto& rung : satin->rungs) out.push_back({rung[0], rung[1]});
    return out;
}

// ---------------------------------------------------------------------------
// The marker finder

namespace {

// The fill area of a marked shape: the flattened subpaths as rings, combined even-odd so
// that inner subpaths cut holes.
Geometry fill_shape(const EmbroideryElement& element) {
    Geometry area = Geometry::empty(geos::GeomType::MultiPolygon);
    for (const auto& points : element.paths()) {
        if (points.size() < 3) continue;
        std::vector<Point> ring = points;
        // A polygon ring has to end where it starts, and a closed ring needs at least four points.
        // An open triangle gains its closing point and passes with four; the closed list a, b, a
        // has three and is skipped.
        if (!(ring.front() == ring.back())) ring.push_back(ring.front());
        if (ring.size() < 4) continue;
        try {
            // A ring that crosses itself is repaired before it is combined, as overlay operations
            // may throw on invalid polygons. The symmetric difference then does the even-odd rule:
            // a 10 by 10 square with a 4 by 4 square inside leaves 100 - 16 = 84. A subpath that
            // still throws is left out and the rest count.
            Geometry polygon = Geometry::polygon(ring).make_valid();
            area = area.sym_difference(polygon);
        } catch (const std::exception&) {
            continue;
        }
    }
    return ensure_multi_polygon(area);
}

// The lines of a marked stroke, read as a stroke of its method reads them, unclipped.
Geometry stroke_lines(const EmbroideryElement& element) {
    std::vector<Geometry> lines;
    for (const auto& l : element.stroke_paths(parse_stroke_method(element.stroke_method_text()), false))
        if (l.size() >= 2) lines.push_back(Geometry::line_string(l));
    return Geometry::multi_line_string(std::move(lines));
}

// The list returned is never empty and its entries lie between 1 and 1e9, so users of the interval
// can count with it directly. "0 3" gives 1 and 3.
std::vector<long long> read_interval(const EmbroideryElement& element) {
    std::vector<long long> out;
    for (double v : element.get_multiple_int_param("pattern_interval", "1")) {
        // Zero or negative intervals cannot be counted to; they read as 1.
        out.push_back(v >= 1 ? static_cast<long long>(std::min(v, 1e9)) : 1);
    }
    if (out.empty()) out.push_back(1);
    return out;
}

nlohmann::ordered_json marker_elements_cache_key_data(const MarkerElements& elements) {
    using json = nlohmann::ordered_json;
    json data = json::object();
    json fills = json::array(), strokes = json::array(), satins = json::array(), stroke_data = json::array();
    // Geometry enters the key as its text, so moving or reshaping a marker changes the key of the
    // elements it acts on.
    for (const auto& g : elements.fill) fills.push_back(g.wkt());
    for (const auto& g : elements.stroke) strokes.push_back(g.wkt());
    for (const auto& satin : elements.satin) {
        // The satin's rails and rungs in document coordinates stand for the satin itself.
        json subpaths = json::array();
        // The temporary element is gone once the call returns; the loop runs over the lists it
        // returned by value.
        for (const auto& sub : EmbroideryElement(satin).satin_subpaths()) {
            json points = json::array();
            for (const auto& p : sub) points.push_back(json::array({p.x, p.y}));
            subpaths.push_back(std::move(points));
        }
        satins.push_back(std::move(subpaths));
    }
    for (const auto& d : elements.stroke_data) {
        host::Node n = d.marker_element;
        stroke_data.push_back(json::object({{"marker_element", n.ensure_id()},
                                            {"pattern_interval", d.pattern_interval},
                                            {"pattern_offset", d.pattern_offset}}));
    }
    data["fill"] = std::move(fills);
    data["stroke"] = std::move(strokes);
    data["satin"] = std::move(satins);
    data["stroke_data"] = std::move(stroke_data);
    return data;
}

}  // namespace

// Collects what the marked siblings contribute, sorted by use. One marker with both a fill and a
// stroke lands in both lists. A stroked satin column goes to the satins and never to the strokes,
// and satins are returned as nodes because their geometry is read later.
MarkerElements get_marker_elements(const host::Node& node, std::string_view marker, bool get_fills, bool get_strokes,
                                   bool get_satins) {
    MarkerElements out;
    // A copy: reading the elements below may change the document and so the cache.
    const std::vector<host::Node> marked = marked_siblings(node);
    for (const host::Node& child : marked) {
        if (!has_marker(child, {marker})) continue;
        if (!tag_in(child.tag(), EMBROIDERABLE_TAGS)) continue;
        EmbroideryElement element(child);
        const bool has_fill = element.fill_color().has_value();
        const bool has_stroke = element.stroke_color().has_value();
        const bool satin = element.get_boolean_param("satin_column", false);
        if (get_fills && has_fill) out.fill.push_back(fill_shape(element));
        if (get_strokes && has_stroke && !satin) {
            // stroke and stroke_data grow together here, and apply_patterns relies on it by using
            // one index for both. An entry must not be added to one without the other.
            out.stroke.push_back(stroke_lines(element));
            out.stroke_data.push_back(
                {child, read_interval(element), element.get_int_param("pattern_offset", 0).value_or(0)});
        }
        if (get_satins && has_stroke && satin) out.satin.push_back(child);
    }
    return out;
}

nlohmann::ordered_json get_marker_elements_cache_key_data(const host::Node& node, std::string_view marker) {
    return marker_elements_cache_key_data(get_marker_elements(node, marker, true, true, true));
}

// Made by the same function as the data of real markers, so the key comes out the same whether the
// siblings were searched without a find or the search was skipped.
const nlohmann::ordered_json& empty_marker_elements_cache_key_data() {
    static const nlohmann::ordered_json empty = marker_elements_cache_key_data(MarkerElements{});
    return empty;
}

std::vector<std::string> get_patterns_cache_key_data(const host::Node& node) {
    MarkerElements elements = get_marker_elements(node, "pattern");
    std::vector<std::string> out;
    for (const auto& g : elements.fill) out.push_back(g.wkt());
    for (const auto& g : elements.stroke) out.push_back(g.wkt());
    return out;
}

// Changes the groups in place: fill patterns first, then strokes in the order they were collected,
// each acting on what the ones before it left.
void apply_patterns(std::vector<StitchGroup>& groups, const host::Node& node) {
    MarkerElements patterns = get_marker_elements(node, "pattern");
    for (const auto& fill : patterns.fill) apply_fill_pattern(groups, fill);
    for (std::size_t i = 0; i < patterns.stroke.size(); ++i)
        apply_stroke_pattern(groups, patterns.stroke[i], patterns.stroke_data[i].pattern_interval,
                             patterns.stroke_data[i].pattern_offset);
}

// ---------------------------------------------------------------------------
// Commands and marker lines

const std::vector<Command>& EmbroideryElement::commands() const {
    return commands_.get([this] { return find_commands(node); });
}

std::vector<Command> EmbroideryElement::get_commands(std::string_view command) const {
    std::vector<Command> out;
    for (const auto& c : commands())
        if (c.command == command) out.push_back(c);
    return out;
}

bool EmbroideryElement::has_command(std::string_view command) const {
    for (const auto& c : commands())
        if (c.command == command) return true;
    return false;
}

std::optional<Command> EmbroideryElement::get_command(std::string_view command) const {
    for (const auto& c : commands())
        if (c.command == command) return c;
    return std::nullopt;
}

// Each marked stroke gives one multi-line geometry, so a guide drawn with several subpaths is
// still a single entry.
std::vector<Geometry> EmbroideryElement::get_guide_lines() const {
    return get_marker_elements(node, "guide-line", false, true, false).stroke;
}

std::optional<Geometry> EmbroideryElement::get_guide_line() const {
    auto lines = get_guide_lines();
    if (lines.empty()) return std::nullopt;
    return std::move(lines.front());
}

// The first marked stroke decides and further ones are ignored. Unless subpaths are wanted, only
// its first line is returned; the count is checked before, since an empty geometry has no part 0.
// The part is cloned because it belongs to a geometry in lines, which is destroyed on return.
std::optional<Geometry> EmbroideryElement::get_anchor_line(bool subpaths) const {
    auto lines = get_marker_elements(node, "anchor-line", false, true, false).stroke;
    if (lines.empty()) return std::nullopt;
    if (subpaths || lines.front().num_geometries() == 0) return std::move(lines.front());
    return lines.front().geometry_n(0).clone();
}

// ---------------------------------------------------------------------------
// Common parameters

std::optional<double> EmbroideryElement::min_stitch_length() const { return get_float_param("min_stitch_length_mm"); }
// Neither length has a fallback. An empty result means the object does not overwrite the global
// setting, and embroider_unwrapped passes the emptiness on to the groups.
std::optional<double> EmbroideryElement::min_jump_stitch_length() const {
    return get_float_param("min_jump_stitch_length_mm");
}
long long EmbroideryElement::ties() const { return get_int_param("ties", 0).value_or(0); }
bool EmbroideryElement::force_lock_stitches() const { return get_boolean_param("force_lock_stitches", false); }
std::string EmbroideryElement::lock_start() const { return get_param("lock_start", "half_stitch"); }
std::string EmbroideryElement::lock_custom_start() const { return get_param("lock_custom_start", ""); }
// The result is in pixels despite the name, since get_float_param scales names ending in _mm.
// Dereferencing works because a fallback is given, and with one the getter always returns a value.
double EmbroideryElement::lock_start_scale_mm() const { return *get_float_param("lock_start_scale_mm", 0.7); }
double EmbroideryElement::lock_start_scale_percent() const { return *get_float_param("lock_start_scale_percent", 100); }
std::string EmbroideryElement::lock_end() const { return get_param("lock_end", "half_stitch"); }
std::string EmbroideryElement::lock_custom_end() const { return get_param("lock_custom_end", ""); }
double EmbroideryElement::lock_end_scale_mm() const { return *get_float_param("lock_end_scale_mm", 0.7); }
double EmbroideryElement::lock_end_scale_percent() const { return *get_float_param("lock_end_scale_percent", 100); }
bool EmbroideryElement::trim_after() const { return get_boolean_param("trim_after", false); }
bool EmbroideryElement::stop_after() const { return get_boolean_param("stop_after", false); }
bool EmbroideryElement::ignore_object() const { return get_boolean_param("ignore_object", false); }

// ties() gives 0 for both locks, 1 for the start, 2 for the end and 3 for neither. Forcing adds
// the end lock whatever the choice: 1 with force gives both, 3 with force gives the end alone. It
// never adds a start lock.
LockStitchPair EmbroideryElement::lock_stitches() const {
    const long long t = ties();
    const bool forced = force_lock_stitches();
    LockStitchPair out;
    if (t == 0 || t == 1) {
        LockStitch lock(LockPosition::Start, lock_start(), lock_start_scale_percent(), lock_start_scale_mm());
        if (lock_start() == "custom") lock.set_path(lock_custom_start());
        out.first = std::move(lock);
    }
    if (t == 0 || t == 2 || forced) {
        LockStitch lock(LockPosition::End, lock_end(), lock_end_scale_percent(), lock_end_scale_mm());
        if (lock_end() == "custom") lock.set_path(lock_custom_end());
        out.second = std::move(lock);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Contract of a kind

namespace {
// The name becomes part of the cache key as well as of messages, so renaming a kind makes its
// stored stitches unreachable and they are sewn again.
std::string kind_text(const EmbroideryElement& e) {
    return e.name().empty() ? std::string("EmbroideryElement") : std::string(e.name());
}
}  // namespace

// The methods a kind must provide throw here instead of being pure virtual, because the base class
// is created directly: get_marker_elements wraps each marker in a plain EmbroideryElement to read
// its paints and parameters.
Geometry EmbroideryElement::shape() const {
    throw std::logic_error("internal error: " + kind_text(*this) + " has no shape");
}

std::optional<Point> EmbroideryElement::first_stitch() const {
    throw std::logic_error("internal error: " + kind_text(*this) + " has no first stitch");
}

std::optional<ElementPaint> EmbroideryElement::color() const {
    throw std::logic_error(kind_text(*this) + " must implement color()");
}

std::vector<StitchGroup> EmbroideryElement::to_stitch_groups(const StitchGroup*, const EmbroideryElement*) {
    throw std::logic_error(kind_text(*this) + " must implement to_stitch_groups()");
}

// A kind whose stitches depend on something the common key does not hold has to add it here.
// Otherwise a change to it would leave the key as it was and the old stitches would be reused.
EmbroideryElement::json EmbroideryElement::get_cache_key_data(const std::optional<Stitch>&,
                                                              const EmbroideryElement*) const {
    return json::array();
}

// Hashed into the shared prefix, which is kept for each state of the document. It gets no
// neighbour to look at, so data that depends on one belongs in get_cache_key_data.
EmbroideryElement::json EmbroideryElement::gradient_cache_key_data() const { return json::object(); }

namespace {

// While an element is sewn ahead on this thread, the end worked out for it beforehand: the
// sewing then reads neither the next element's shape nor the document's state.
struct PinnedEnd {
    // Both elements are compared by address, so the pin answers for this exact pair and any other
    // question is worked out as usual.
    const EmbroideryElement* element;
    const EmbroideryElement* next;
    std::optional<Point> point;
};
// One pointer per thread, so elements sewn at the same time do not see each other's end. It refers
// to a local of sew_ahead and is valid only while that call runs.
thread_local const PinnedEnd* pinned_end = nullptr;

}  // namespace

// Finds where this element should end to be near the next one. If the next element starts from the
// previous stitch, the answer is the point of this shape closest to the other shape; otherwise it
// is the one closest to the other's first stitch. With squares spanning x from 0 to 10 and from 20
// to 30, the end lies at x = 10. apart is true when the two shapes were compared and do not touch.
std::optional<Point> EmbroideryElement::next_stitch(const EmbroideryElement* next_element, bool* apart) const {
    if (apart) *apart = false;
    if (!next_element || !uses_next_element()) return std::nullopt;
    if (pinned_end && pinned_end->element == this && pinned_end->next == next_element) return pinned_end->point;
    const host::Document& document = node.document();
    // Serial and change count together name one state of one document. The memo holds for that
    // state and that next element; any change to the document makes it stale.
    const std::uint64_t serial = document.serial(), changes = document.change_count();
    {
        std::lock_guard lock(key_mutex_);
        if (next_stitch_memo_ && next_stitch_memo_->next == next_element && next_stitch_memo_->serial == serial &&
            next_stitch_memo_->changes == changes) {
            if (apart) *apart = next_stitch_memo_->apart;
            return next_stitch_memo_->point;
        }
    }
    bool shapes_apart = false;
    const std::optional<Point> point = [&]() -> std::optional<Point> {
        // Runs without the lock, since making shapes can be slow. An exception, such as the one
        // thrown by a kind without a shape, means no preferred end and not a failed element. That
        // answer is remembered like any other.
        try {
            Geometry own = shape();
            if (next_element->uses_previous_stitch()) {
                Geometry other = next_element->shape();
                if (own.is_empty() || other.is_empty()) return std::nullopt;
                const std::array<Point, 2> nearest = geos::nearest_points_between(own, other);
                shapes_apart = nearest[0] != nearest[1];
                return nearest[0];
            }
            auto first = next_element->first_stitch();
            if (!first || own.is_empty()) return std::nullopt;
            // Index 0 is the point on this element's own shape; index 1 would be the first stitch
            // itself.
            return own.nearest_points(Geometry::point(*first))[0];
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    std::lock_guard lock(key_mutex_);
    next_stitch_memo_ = NextStitchMemo{serial, changes, next_element, point, shapes_apart};
    if (apart) *apart = shapes_apart;
    return point;
}

// ---------------------------------------------------------------------------
// Cache key and pipeline

std::string EmbroideryElement::get_cache_key(const std::optional<Stitch>& previous_stitch,
                                             const EmbroideryElement* next_element) const {
    std::optional<std::string> next_key;
    // The next element's key is made without its own next, so the look-ahead stops after one
    // element. A change two elements further on leaves this key as it is.
    if (next_element) next_key = next_element->get_cache_key(std::nullopt, nullptr);
    // Keys that include a previous stitch are not remembered, as that stitch varies with whatever
    // was sewn before. They still gain from the remembered prefix.
    if (previous_stitch) return compute_cache_key(previous_stitch, next_element, next_key);

    const host::Document& document = node.document();
    // Taken before the key is computed. Should the computing itself change the document, the key
    // is filed under the older count and the next call works it out again.
    const std::uint64_t serial = document.serial(), changes = document.change_count();
    {
        std::lock_guard lock(key_mutex_);
        if (key_memo_.serial == serial && key_memo_.changes == changes) {
            for (const auto& [next, key] : key_memo_.keys)
                if (next == next_key) return key;
        }
    }
    std::string key = compute_cache_key(std::nullopt, next_element, next_key);
    std::lock_guard lock(key_mutex_);
    // The memo may belong to another state by now. Replacing it drops the prefix along with the
    // keys, since both describe the same state.
    if (key_memo_.serial != serial || key_memo_.changes != changes) key_memo_ = {serial, changes, {}, {}};
    key_memo_.keys.emplace_back(std::move(next_key), key);
    return key;
}

// Hashes what belongs to the element alone: kind, parameters, placed path, clip, style and
// gradient data. The order of the updates is part of the key, so moving one changes the keys of
// the elements that go through here.
CacheKeyState EmbroideryElement::key_prefix() const {
    const auto params = kind_params(*this);
    std::optional<CacheKeyGenerator> g;
    const std::string kind = kind_text(*this);
    // The shared digest fits when no parameter is set and the name matches the one it was built
    // with. The map goes by class, and the name is compared separately because it comes from the
    // element.
    if (params->attributes_known && kind == params->kind && !has_param_values()) {
        g.emplace(params->defaults);
    } else {
        g.emplace();
        g->update(kind);
        update_params_cache_key(*g);
    }
    g->update(parse_path());
    // A missing clip is hashed as an explicit nothing instead of being skipped, so the input has
    // the same number of parts with and without one.
    if (clip_shape())
        g->update(clip_shape()->wkt());
    else
        g->update(std::nullopt);
    g->update(style().items());
    g->update(gradient_cache_key_data());
    return g->save();
}

std::string EmbroideryElement::compute_cache_key(const std::optional<Stitch>& previous_stitch,
                                                 const EmbroideryElement* next_element,
                                                 const std::optional<std::string>& next_key) const {
    // An element's keys differ only after the prefix (its key alone, the key before the
    // next element, the keys after a stitch): the prefix is hashed once per document state.
    const host::Document& document = node.document();
    const std::uint64_t serial = document.serial(), changes = document.change_count();
    std::shared_ptr<const CacheKeyState> prefix;
    {
        std::lock_guard lock(key_mutex_);
        if (key_memo_.serial == serial && key_memo_.changes == changes) prefix = key_memo_.prefix;
    }
    if (!prefix) {
        prefix = std::make_shared<const CacheKeyState>(key_prefix());
        std::lock_guard lock(key_mutex_);
        if (key_memo_.serial != serial || key_memo_.changes != changes) key_memo_ = {serial, changes, {}, {}};
        // Another thread may have stored its prefix meanwhile. Both describe the same state, so
        // the stored one stays and this call goes on with its own.
        if (!key_memo_.prefix) key_memo_.prefix = prefix;
    }
    // Copying the generator from the saved state leaves the prefix itself untouched for the next
    // key.
    CacheKeyGenerator g(*prefix);
    g.update(previous_stitch);
    if (next_key) g.update(*next_key);
    const auto& commands_here = commands();
    // The head carries the number of commands, so the end of this list cannot be mistaken for the
    // start of the data that follows.
    g.begin_container('L', commands_here.size());
    for (const auto& c : commands_here) {
        // The bytes of the pair (command, (x, y)).
        g.begin_container('T', 2);
        g.update(c.command);
        g.begin_container('T', 2);
        g.update(c.target_point.x);
        g.update(c.target_point.y);
    }
    if (may_have_marker_siblings(node)) {
        g.update(pattern_key_data_.get([this] { return get_patterns_cache_key_data(node); }));
        g.update(guide_line_key_data_.get([this] { return get_marker_elements_cache_key_data(node, "guide-line"); }));
        g.update(anchor_line_key_data_.get([this] { return get_marker_elements_cache_key_data(node, "anchor-line"); }));
    } else {
        // Most groups hold no marker element: their empty collections need not be built.
        g.update(std::vector<std::string>{});
        // Fed twice, once for the guide lines and once for the anchor lines, to match the three
        // updates of the branch above. Dropping one would give the same element another key when a
        // sibling becomes a marker of some other sort.
        g.update(empty_marker_elements_cache_key_data());
        g.update(empty_marker_elements_cache_key_data());
    }
    g.update(get_cache_key_data(previous_stitch, next_element));
    g.update(node.get(KORVANELL_TARTAN));
    std::string key = g.get_cache_key();
    if (debug().enabled())
        debug().log("cache key for %s %s %s %s: %s", node.get("id", ""), node.get("inkscape:label", ""),
                    previous_stitch ? previous_stitch->to_string() : std::string("None"),
                    next_element ? next_element->node.get("id", "") : std::string("None"), key);
    return key;
}

// Names the object the way the user can find it: label and id if both exist, as in "Leaf (path12):
// ...", else whichever there is, else the tag name.
std::string EmbroideryElement::message_text(const std::string& message, bool point_to_troubleshoot) const {
    auto label = node.label();
    auto id = node.id();
    std::string name;
    if (label && id)
        name = *label + " (" + *id + ")";
    else if (label)
        name = *label;
    else if (id)
        name = *id;
    else
        name = node.local_name();
    std::string text = name + ": " + message;
    if (point_to_troubleshoot)
        text += "\n\n" + _("To see the exact location of the problem, run Extensions > Korvanell > Troubleshoot > "
                           "Troubleshoot Objects...");
    return text;
}

// Value-returning methods such as path() and stroke_scale() end their handlers with this call and
// have no return after it, which works because it never comes back. embroider() passes the
// exception on without wrapping it.
[[noreturn]] void EmbroideryElement::fatal(const std::string& message, bool point_to_troubleshoot) const {
    throw KorvanellException(message_text(message, point_to_troubleshoot));
}

// Looks at the first error and ignores the rest. The result is false for a kind of stitching that
// is not available, after a message, and the caller then leaves this element out. Any other error
// throws, so false never stands for a faulty design.
bool EmbroideryElement::validate() const {
    const auto errors = validation_errors();
    if (errors.empty()) return true;
    const ValidationError& first = *errors.front();
    const std::string description = first.description().value_or("");
    if (dynamic_cast<const NotAvailableError*>(&first)) {
        // What this build cannot stitch yet costs the design this element only: the user is
        // told which one, and the rest is still sewn.
        host::errormsg(message_text(first.label.empty() ? description : first.label + ": " + description, true));
        return false;
    }
    fatal(description, true);
}

std::vector<StitchGroup> EmbroideryElement::embroider(const StitchGroup* last_stitch_group,
                                                      const EmbroideryElement* next_element) {
    return embroider(last_stitch_group, next_element, std::nullopt);
}

// Sews out of turn with a start and an end worked out beforehand. Any problem gives nothing and no
// message, so that the element can be sewn in its turn, where errors are reported. The groups are
// raw: hand them to embroider() as sewn, which adds validation, patterns, commands and caching.
std::optional<std::vector<StitchGroup>> EmbroideryElement::sew_ahead(std::optional<Point> start,
                                                                     const EmbroideryElement* next_element,
                                                                     std::optional<Point> end) {
    const PinnedEnd pin{this, next_element, end};
    const PinnedEnd* const outer = pinned_end;
    pinned_end = &pin;
    // Puts the earlier pin back on every way out, including an exception. A plain assignment at
    // the end would be skipped by the early return and leave a pointer to a dead local.
    struct Unpin {
        const PinnedEnd* outer;
        ~Unpin() { pinned_end = outer; }
    } unpin{outer};
    try {
        // An element that fails validation may be more than its kind's sewing can take.
        if (!is_valid()) return std::nullopt;
        StitchGroup before;
        // The sewing expects a whole group before it, so the start point is wrapped in a group of
        // one stitch. Without a start it gets a null pointer, as the first element of a design
        // does.
        if (start) before.stitches.emplace_back(*start);
        return to_stitch_groups(start ? &before : nullptr, next_element);
    } catch (...) {
        return std::nullopt;
    }
}

// Sorts failures for the caller. What leaves here is either the groups, a KorvanellException with
// a text for the user, or one of two stop signals, SystemExit and ExitThread, which pass
// unchanged. The catch-all must stay last, or it would swallow the stop signals and turn them into
// error reports.
std::vector<StitchGroup> EmbroideryElement::embroider(const StitchGroup* last_stitch_group,
                                                      const EmbroideryElement* next_element,
                                                      std::optional<std::vector<StitchGroup>> sewn) {
    // The texts of the log lines are only built when debugging is on.
    const bool debugging = debug().enabled();
    if (debugging) debug().log("starting %s %s", node.get("id", ""), node.get("inkscape:label", ""));
    std::vector<StitchGroup> groups;
    try {
        groups = embroider_unwrapped(last_stitch_group, next_element, std::move(sewn));
    } catch (const KorvanellException&) {
        throw;
    } catch (const SystemExit&) {
        throw;
    } catch (const ExitThread&) {
        // A cancelled preview is no failure of the element: it goes on to the worker's top.
        throw;
    } catch (const FillTooDense& e) {
        // Settings far too dense for the shape: the user can change them, so no error report.
        fatal(e.what());
    } catch (...) {
        // A design or setting too large for the computer is the user's to change, too.
        if (is_out_of_memory(std::current_exception())) fatal(out_of_memory_text());
        throw KorvanellException(format_uncaught_exception());
    }
    if (debugging) debug().log("ending %s %s", node.get("id", ""), node.get("inkscape:label", ""));
    return groups;
}

// The steps depend on their order. The cache is asked first and a hit skips the rest, validation
// included, since groups are stored only after passing it under the same key. The final
// adjustments come before storing, so cached groups are complete when they are read back.
std::vector<StitchGroup> EmbroideryElement::embroider_unwrapped(const StitchGroup* last_stitch_group,
                                                                const EmbroideryElement* next_element,
                                                                std::optional<std::vector<StitchGroup>> sewn) {
    std::optional<Stitch> previous_stitch;
    // Copied out of the group, whose last stitch is where the thread is now. A previous group
    // without stitches counts as no previous stitch.
    if (last_stitch_group && !last_stitch_group->stitches.empty()) previous_stitch = last_stitch_group->stitches.back();

    const bool cache_on = caches_stitches() && !is_cache_disabled();
    // A kind that ignores where the thread comes from gets a key without that stitch. Otherwise
    // moving its predecessor would miss the cache for stitches that would come out the same.
    const std::optional<Stitch> key_stitch = uses_previous_stitch() ? previous_stitch : std::nullopt;
    std::string key;
    if (cache_on) {
        key = get_cache_key(key_stitch, next_element);
        std::optional<std::string> stored;
        try {
            stored = get_stitch_plan_cache().get(key);
        } catch (const CacheDatabaseError&) {
            // A cache that cannot be read is no reason to stop stitching.
            stored.reset();
        }
        if (stored) {
            // A record that cannot be decoded, or that holds no groups, counts as a miss. The
            // element is then sewn anew and stored again.
            if (auto groups = deserialize_stitch_groups(*stored); groups && !groups->empty()) {
                if (debug().enabled())
                    debug().log("used cache for %s %s %s", node.get("id", ""), node.get("inkscape:label", ""), key);
                return std::move(*groups);
            }
        }
        if (debug().enabled())
            debug().log("did not use cache for %s %s %s", node.get("id", ""), node.get("inkscape:label", ""), key);
    }

    if (!validate()) return {};
    // Groups sewn ahead replace the sewing itself and nothing else. Patterns and trim or stop
    // settings are still applied below, so such groups must not carry the patterns already.
    std::vector<StitchGroup> groups = sewn ? std::move(*sewn) : to_stitch_groups(last_stitch_group, next_element);
    apply_patterns(groups, node);

    if (!groups.empty()) {
        // Trim and stop belong after the whole object, so only its last group gets them. An
        // element of three groups trims once, and a flag the sewing has already set is kept.
        StitchGroup& last = groups.back();
        last.trim_after = last.trim_after || has_command("trim") || trim_after();
        last.stop_after = last.stop_after || has_command("stop") || stop_after();
    }
    const auto min_jump = min_jump_stitch_length();
    const auto min_stitch = min_stitch_length();
    for (auto& group : groups) {
        group.min_jump_stitch_length = min_jump;
        group.set_minimum_stitch_length(min_stitch);
    }

    if (cache_on) {
        try {
            auto& cache = get_stitch_plan_cache();
            // Groups always carry thread colours here: gradient and pattern strokes were
            // already sewn in black when the groups were built.
            // Stored where nothing intact is yet; the commit finds out without a read here.
            // The groups are written straight into the record, which serves both keys.
            std::string buffer = StitchPlanCache::start_value(0);
            append_stitch_groups(buffer, groups);
            std::string plain_key;
            // The second key is the element's own, without a neighbour on either side, so a later
            // look-up that knows no neighbours finds these stitches too.
            if (previous_stitch) plain_key = get_cache_key(std::nullopt, nullptr);
            // The array always has two places, but the span below covers the second one only when
            // there was a previous stitch. The views point into key and plain_key, which outlive
            // the call.
            const std::string_view keys[] = {key, plain_key};
            cache.add_value(std::span(keys, previous_stitch ? 2 : 1), std::move(buffer));
        } catch (const CacheDatabaseError&) {
            // Not storing only costs time in a later run.
        }
    }
    return groups;
}

}  // namespace korvanell

// ---------------------------------------------------------------------------
// Stitch groups as cache bytes
//
// Layout (little-endian): "KVSG", version byte, the distinct tag sets of the stitches (a
// count, then each set's tag count and texts), group count (u32), then per group the
// colour, jump length, flags, lock choices and the stitches, each with the number of its
// tag set. Every count is checked against the bytes left before anything is allocated for it.

namespace korvanell {

namespace {

constexpr std::string_view CACHE_MAGIC = "KVSG";
// Raise this whenever the layout changes. A record with another version decodes to nothing, so the
// element is sewn and stored anew instead of being misread.
constexpr std::uint8_t CACHE_VERSION = 2;

// read_color takes the fields back in this exact order. Both record kinds use the pair, so a
// change here calls for a new CACHE_VERSION and a new BLOCKS_VERSION.
void write_color(RecordWriter& w, const ThreadColor& c) {
    w.flag(c.integral());
    for (double v : c.rgb()) w.f64(v);
    w.opt_text(c.name);
    w.opt_text(c.number);
    w.opt_text(c.manufacturer);
    w.opt_text(c.description);
    w.opt_text(c.chart);
}

ThreadColor read_color(RecordReader& r) {
    const bool integral = r.flag();
    // Braces matter here: a braced list is evaluated from left to right, so the channels are read
    // in the order written. Function arguments have no such order, which is why the texts below
    // are read into variables first.
    ThreadColor::Rgb rgb{r.f64(), r.f64(), r.f64()};
    auto name = r.opt_text();
    auto number = r.opt_text();
    auto manufacturer = r.opt_text();
    auto description = r.opt_text();
    auto chart = r.opt_text();
    if (integral) {
        // Whole-number colours are checked before the casts, because converting NaN or a huge
        // double to int is undefined. 12.5 or 300 marks the record as damaged, and decoded() turns
        // the exception into no result.
        for (double v : rgb)
            if (!(v >= 0 && v <= 255) || v != std::floor(v)) throw TruncatedRecord{};
        return ThreadColor(static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2]), name, number,
                           manufacturer, description, chart);
    }
    return ThreadColor(rgb, name, number, manufacturer, description, chart);
}

void write_lock(RecordWriter& w, const std::optional<LockStitch>& lock) {
    w.u8(lock ? 1 : 0);
    if (!lock) return;
    const auto& def = lock->lock_stitch_definition;
    // A lock without a definition is stored under the id of the default lock, so the reader always
    // finds an id. The path follows for custom locks alone, announced by the flag before it.
    w.text(def ? def->id : std::string("half_stitch"));
    const bool custom = def && dynamic_cast<const CustomLock*>(def.get()) != nullptr;
    w.u8(custom ? 1 : 0);
    if (custom) w.text(def->path.value_or(""));
    w.f64(lock->scale.percent);
    w.f64(lock->scale.absolute);
}

// The position is not in the record: the caller passes it, since the start lock is always written
// before the end lock.
std::optional<LockStitch> read_lock(RecordReader& r, LockPosition position) {
    if (!r.flag()) return std::nullopt;
    std::string id = r.text();
    bool custom = r.flag();
    std::optional<std::string> path;
    if (custom) path = r.text();
    double percent = r.f64();
    double absolute = r.f64();
    // The constructor takes a percentage, as lock_stitches() passes it, while the record holds a
    // factor. A stored 1.0 therefore becomes 100 again.
    LockStitch lock(position, id, percent * 100.0, absolute);
    if (path) lock.set_path(*path);
    return lock;
}

// The bits are stored in records, so their values must not change without a new version. A stitch
// that jumps and trims is 1 + 2 = 3. The first four can reach 15, the limit checked for colour
// blocks; with the two HAS bits the limit is 63, as checked for groups.
enum StitchFlags : std::uint8_t { JUMP = 1, TRIM = 2, STOP = 4, COLOR_CHANGE = 8, HAS_MIN = 16, HAS_COLOR = 32 };

// The stitch's commands as stored in both kinds of record.
std::uint8_t command_flags(const Stitch& s) {
    return static_cast<std::uint8_t>((s.jump ? JUMP : 0) | (s.trim ? TRIM : 0) | (s.stop ? STOP : 0) |
                                     (s.color_change ? COLOR_CHANGE : 0));
}

void set_commands(Stitch& s, std::uint8_t flags) {
    s.jump = flags & JUMP;
    s.trim = flags & TRIM;
    s.stop = flags & STOP;
    s.color_change = flags & COLOR_CHANGE;
}

// What `read` decodes, or nothing for a record that is short, damaged or too large to hold.
template <class Read>
auto decoded(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const TruncatedRecord&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The distinct tag sets of a record's stitches, each stored once: a stitch stores its set's
// number. Neighbouring stitches mostly share a set, so the last one found is tried first.
class TagSets {
public:
    // Hands out numbers in order of first appearance: sets A, A, B, A give 0, 0, 1, 0, and sets()
    // lists A, B. The next free number is the size of sets_, which holds as long as the list and
    // the map grow together.
    std::uint32_t number(const TagSet& tags) {
        if (!sets_.empty() && sets_[last_] == tags) return last_;
        auto [it, added] = numbers_.try_emplace(tags, static_cast<std::uint32_t>(sets_.size()));
        if (added) sets_.push_back(tags);
        return last_ = it->second;
    }
    const std::vector<TagSet>& sets() const { return sets_; }

private:
    struct Hash {
        std::size_t operator()(const TagSet& t) const { return t.hash(); }
    };
    std::vector<TagSet> sets_;
    std::unordered_map<TagSet, std::uint32_t, Hash> numbers_;
    std::uint32_t last_ = 0;
};

// A stitch's bytes in a group record when it has neither minimum length nor colour: the two
// coordinates, the flags and the number of its tag set.
constexpr std::size_t PLAIN_STITCH_BYTES = 8 + 8 + 1 + 4;

// tag_numbers is a reference to the caller's pointer and moves on by one for each stitch, so the
// next group continues where this one stopped. The numbers have to lie in the same order as the
// groups and their stitches.
void write_group(RecordWriter& w, const StitchGroup& g, const std::uint32_t*& tag_numbers) {
    w.u8(g.color ? 1 : 0);
    if (g.color) write_color(w, *g.color);
    w.opt_f64(g.min_jump_stitch_length);
    // Three flags share a byte: trim is 1, stop is 2 and forced locks are 4, so trim with forced
    // locks is 5. The reader rejects anything above 7.
    w.u8(static_cast<std::uint8_t>((g.trim_after ? 1 : 0) | (g.stop_after ? 2 : 0) | (g.force_lock_stitches ? 4 : 0)));
    write_lock(w, g.lock_stitches.first);
    write_lock(w, g.lock_stitches.second);
    const std::vector<Stitch>& stitches = g.stitches;
    w.u32(static_cast<std::uint32_t>(stitches.size()));
    for (std::size_t i = 0; i < stitches.size();) {
        // Nearly every stitch has neither a minimum length nor a colour of its own: a run of
        // them is written straight into the record, a large fill's being hundreds of thousands.
        std::size_t end = i;
        while (end < stitches.size() && !stitches[end].min_stitch_length && !stitches[end].color) ++end;
        if (end > i) {
            // The offset is kept, not a pointer, because resize may move the buffer. The pointer
            // is taken from data() afterwards.
            const std::size_t at = w.out.size();
            w.out.resize(at + PLAIN_STITCH_BYTES * (end - i));
            for (char* p = w.out.data() + at; i < end; ++i, p += PLAIN_STITCH_BYTES) {
                // memcpy is used since stitches of 21 bytes leave the doubles at unaligned places.
                // It copies the machine's own byte order, so the result fits the little-endian
                // layout on a little-endian machine.
                std::memcpy(p, &stitches[i].x, 8);
                std::memcpy(p + 8, &stitches[i].y, 8);
                p[16] = static_cast<char>(command_flags(stitches[i]));
                std::memcpy(p + 17, tag_numbers++, 4);
            }
            continue;
        }
        const Stitch& s = stitches[i++];
        w.f64(s.x);
        w.f64(s.y);
        // The two HAS bits tell the reader which optional fields follow. The order is fixed:
        // minimum length, colour, then the tag set's number, which is present for every stitch.
        w.u8(static_cast<std::uint8_t>(command_flags(s) | (s.min_stitch_length ? HAS_MIN : 0) |
                                       (s.color ? HAS_COLOR : 0)));
        if (s.min_stitch_length) w.f64(*s.min_stitch_length);
        if (s.color) write_color(w, *s.color);
        w.u32(*tag_numbers++);
    }
}

// A tag set's bytes: the count and the texts in text order. Every element's record holds
// the same few sets, and a set's texts never change (ids are never reused), so each thread
// keeps the bytes it made rather than sorting the texts again for every record.
const std::string& tag_set_bytes(const TagSet& set) {
    struct Hash {
        std::size_t operator()(const TagSet& t) const { return t.hash(); }
    };
    // Kept per thread, so no lock is needed. The reference returned stays valid until a later call
    // on the same thread clears the map, so use the bytes at once, as started_record does by
    // appending them.
    thread_local std::unordered_map<TagSet, std::string, Hash> made;
    // Sets that carry numbers could be many; the kept ones are only a shortcut.
    if (made.size() >= 4096) made.clear();
    auto [it, added] = made.try_emplace(set);
    if (added) {
        RecordWriter w;
        const auto tags = set.sorted();
        w.u32(static_cast<std::uint32_t>(tags.size()));
        for (const auto& t : tags) w.text(t);
        it->second = std::move(w.out);
    }
    return it->second;
}

// `stitches` in all: the bytes are reserved for them at once, as a large design's record
// runs to megabytes.
RecordWriter started_record(std::string&& out, const std::vector<TagSet>& tag_sets, std::size_t count,
                            std::size_t stitches) {
    RecordWriter w;
    w.out = std::move(out);
    // The 9 is exact: one version byte and two counts of four bytes. The 64 bytes per tag set and
    // per group are an estimate, and a record that needs more simply grows the string. The 21 is
    // the size of a plain stitch.
    w.out.reserve(w.out.size() + CACHE_MAGIC.size() + 9 + tag_sets.size() * 64 + count * 64 + stitches * 21);
    w.out.append(CACHE_MAGIC);
    w.u8(CACHE_VERSION);
    w.u32(static_cast<std::uint32_t>(tag_sets.size()));
    for (const auto& set : tag_sets) w.out.append(tag_set_bytes(set));
    w.u32(static_cast<std::uint32_t>(count));
    return w;
}

}  // namespace

// Appends to what out already holds, such as the start value the cache puts in front. The tag sets
// stand before the groups in the record, so a first pass over the stitches numbers the sets and a
// second one writes the groups. The buffer is moved into the writer and back, which avoids copying
// it.
void append_stitch_groups(std::string& out, const std::vector<StitchGroup>& groups) {
    TagSets tag_sets;
    std::vector<std::uint32_t> tag_numbers;
    std::size_t stitches = 0;
    for (const auto& g : groups) stitches += g.stitches.size();
    tag_numbers.reserve(stitches);
    for (const auto& g : groups)
        for (const auto& s : g.stitches) tag_numbers.push_back(tag_sets.number(s.tags));
    RecordWriter w = started_record(std::move(out), tag_sets.sets(), groups.size(), tag_numbers.size());
    const std::uint32_t* next = tag_numbers.data();
    for (const auto& g : groups) write_group(w, g, next);
    out = std::move(w.out);
}

std::string serialize_stitch_groups(const std::vector<StitchGroup>& groups) {
    std::string out;
    append_stitch_groups(out, groups);
    return out;
}

// Colour blocks keep only what a file is written from: the colours, the positions and the
// stitch commands. Layout: "KVCB", version byte, block count (u32), then per block the colour
// and the stitches (two coordinates and the command flags each).
constexpr std::string_view BLOCKS_MAGIC = "KVCB";
// Counted separately from CACHE_VERSION, as the two records change independently; the colour and
// command bytes are the parts they share.
constexpr std::uint8_t BLOCKS_VERSION = 1;

void append_color_blocks(std::string& out, const std::vector<ColorBlock>& blocks) {
    std::size_t stitches = 0;
    for (const auto& block : blocks) stitches += block.stitches.size();
    RecordWriter w;
    w.out = std::move(out);
    // Here 5 is the version byte plus the block count, and 17 is a stitch: two coordinates of
    // eight bytes and one byte of flags. The 64 per block is room for its colour and stitch count.
    w.out.reserve(w.out.size() + BLOCKS_MAGIC.size() + 5 + blocks.size() * 64 + stitches * 17);
    w.out.append(BLOCKS_MAGIC);
    w.u8(BLOCKS_VERSION);
    w.u32(static_cast<std::uint32_t>(blocks.size()));
    for (const auto& block : blocks) {
        w.u8(block.color ? 1 : 0);
        if (block.color) write_color(w, *block.color);
        w.u32(static_cast<std::uint32_t>(block.stitches.size()));
        // The block's stitches are written straight into the record, in one piece.
        const std::size_t at = w.out.size();
        // Grown once per block to its exact size, after which p walks through it in steps of 17.
        // The number written just before has to equal the stitches copied here.
        w.out.resize(at + 17 * block.stitches.size());
        char* p = w.out.data() + at;
        for (const auto& s : block.stitches) {
            std::memcpy(p, &s.x, 8);
            std::memcpy(p + 8, &s.y, 8);
            p[16] = static_cast<char>(command_flags(s));
            p += 17;
        }
    }
    out = std::move(w.out);
}

std::optional<std::vector<ColorBlock>> deserialize_color_blocks(std::string_view bytes) {
    return decoded([bytes]() -> std::optional<std::vector<ColorBlock>> {
        // substr from 0 does not throw for a shorter text; it returns what there is, which then
        // differs from the magic. An empty input therefore ends here.
        if (bytes.substr(0, BLOCKS_MAGIC.size()) != BLOCKS_MAGIC) return std::nullopt;
        RecordReader r(bytes.substr(BLOCKS_MAGIC.size()));
        if (r.u8() != BLOCKS_VERSION) return std::nullopt;
        // The smallest block: colour flag and stitch count; the stitch: two coordinates, flags.
        const std::size_t block_count = r.count(5);
        std::vector<ColorBlock> blocks;
        blocks.reserve(block_count);
        for (std::size_t i = 0; i < block_count; ++i) {
            ColorBlock& block = blocks.emplace_back();
            if (r.flag()) block.color = read_color(r);
            const std::size_t stitch_count = r.count(17);
            block.stitches.reserve(stitch_count);
            for (std::size_t j = 0; j < stitch_count; ++j) {
                // Two declarators in one statement are initialised in order, so x is read before
                // y, just as they were written.
                const double x = r.f64(), y = r.f64();
                const std::uint8_t flags = r.u8();
                // Colour blocks know four command bits, 1 + 2 + 4 + 8 = 15. A higher value has
                // bits this layout never writes, so the record is damaged.
                if (flags > 15) return std::nullopt;
                set_commands(block.stitches.emplace_back(x, y), flags);
            }
        }
        // Bytes left over mean that a count or a field was misread even though every read
        // succeeded, so the whole result is dropped.
        if (r.left() != 0) return std::nullopt;
        return blocks;
    });
}

// Mirrors append_stitch_groups field by field: magic, version, tag sets, then the groups. Nothing
// is returned in part: the first field that does not fit rejects the record, and
// embroider_unwrapped then sews the element as if nothing had been stored.
std::optional<std::vector<StitchGroup>> deserialize_stitch_groups(std::string_view bytes) {
    return decoded([bytes]() -> std::optional<std::vector<StitchGroup>> {
        if (bytes.substr(0, CACHE_MAGIC.size()) != CACHE_MAGIC) return std::nullopt;
        RecordReader r(bytes.substr(CACHE_MAGIC.size()));
        if (r.u8() != CACHE_VERSION) return std::nullopt;
        // A tag set is at least its tag count.
        std::vector<TagSet> tag_sets(r.count(4));
        for (TagSet& set : tag_sets)
            for (std::size_t k = r.count(4); k > 0; --k) set.add(r.text());
        // The smallest group: colour flag, jump flag, flags, two lock flags, stitch count.
        std::size_t group_count = r.count(9);
        std::vector<StitchGroup> groups;
        groups.reserve(group_count);
        for (std::size_t i = 0; i < group_count; ++i) {
            StitchGroup g;
            if (r.flag()) g.color = read_color(r);
            g.min_jump_stitch_length = r.opt_f64();
            std::uint8_t flags = r.u8();
            if (flags > 7) return std::nullopt;
            g.trim_after = flags & 1;
            g.stop_after = flags & 2;
            g.force_lock_stitches = flags & 4;
            g.lock_stitches.first = read_lock(r, LockPosition::Start);
            g.lock_stitches.second = read_lock(r, LockPosition::End);
            // The smallest stitch: two coordinates, flags and the number of its tag set.
            std::size_t stitch_count = r.count(21);
            g.stitches.reserve(stitch_count);
            for (std::size_t j = 0; j < stitch_count; ++j) {
                double x = r.f64(), y = r.f64();
                std::uint8_t sf = r.u8();
                // All six bits together make 63. set_commands reads the lower four, and the two
                // HAS bits decide below whether a length and a colour follow.
                if (sf > 63) return std::nullopt;
                Stitch s(x, y);
                set_commands(s, sf);
                if (sf & HAS_MIN) s.min_stitch_length = r.f64();
                if (sf & HAS_COLOR) s.color = std::make_shared<const ThreadColor>(read_color(r));
                const std::uint32_t tags = r.u32();
                // The number is an index into the table read above, so with three sets only 0 to 2
                // are valid. It is checked before use because it comes from the record.
                if (tags >= tag_sets.size()) return std::nullopt;
                s.tags = tag_sets[tags];
                g.stitches.push_back(std::move(s));
            }
            groups.push_back(std::move(g));
        }
        if (r.left() != 0) return std::nullopt;
        return groups;
    });
}

// Appends one declaration and returns its Param so that the caller can fill in further fields,
// such as options. The reference survives later additions to the table: growth moves the pointers,
// while the Param stays where it is on the heap.
Param& add_param(std::vector<ParamDeclaration>& table, ParamSelect (*shown_for)(std::string_view), std::string property,
                 std::string name, std::string description, std::optional<std::string> type, Param::json default_value,
                 int sort_index, std::string_view methods, std::optional<std::string> unit,
                 std::optional<std::string> tooltip) {
    Param p;
    p.name = std::move(name);
    p.description = std::move(description);
    p.type = std::move(type);
    p.default_value = std::move(default_value);
    p.sort_index = sort_index;
    p.unit = std::move(unit);
    p.tooltip = std::move(tooltip);
    // An empty list of methods leaves select_items unset, and shown_for is not called, so it may
    // be null in that case.
    if (!methods.empty()) p.select_items = shown_for(methods);
    table.push_back({std::move(property), std::make_shared<Param>(std::move(p))});
    return *table.back().param;
}

}  // namespace korvanell
