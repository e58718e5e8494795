/*
 * Converts length texts to px and derives from a root element's attributes its viewBox, its size
 * and two mappings of viewBox coordinates. The read_ functions compute these afresh: the size
 * falls back on the viewBox, and both mappings need size and viewBox. The get_ functions at the
 * end wrap each of them in a memo of its own, which several threads may use and which recomputes
 * when the attributes change. A length that cannot be read throws host::ValueError.
 */
#include "lib/svg/units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "host/document.h"
#include "host/errors.h"
#include "host/transform.h"
#include "lib/i18n.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

[[noreturn]] void unknown_unit(std::string_view text) {
    std::string message = _("parseLengthWithUnits: unknown unit %s");
    if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, text);
    throw host::ValueError(message);
}

struct Unit {
    std::string_view name;
    double px;
};

// CSS lengths, with 96 px to the inch: 25.4 mm make 96 px. No name is the ending of another, so
// the order of the search does not matter.
constexpr Unit UNITS[] = {
    {"px", 1.0}, {"in", 96.0}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4}, {"pt", 96.0 / 72.0}, {"pc", 16.0},
};

}  // namespace

std::pair<double, std::string> parse_length_with_units(std::string_view text) {
    std::string_view s = toolkit::trim(text);
    std::string unit = "px";
    if (s.ends_with("%")) {
        unit = "%";
        s.remove_suffix(1);
    } else {
        for (const Unit& u : UNITS) {
            if (s.ends_with(u.name)) {
                unit = u.name;
                s.remove_suffix(u.name.size());
                break;
            }
        }
    }
    // A length must be a finite number: "inf" or "nan" would poison every geometry.
    const auto value = toolkit::parse_number(s, {.blanks = true});
    // An unknown unit ends up here as well: "10em" matches no suffix, so the whole text is tried
    // as a number and fails.
    if (!value) unknown_unit(text);
    return {*value, unit};
}

double convert_length(std::string_view text) {
    auto [value, unit] = parse_length_with_units(text);
    for (const Unit& u : UNITS)
        if (u.name == unit) return value * u.px;
    // Reached by a percentage, which parses but needs a reference size that is not known here;
    // doc_length handles that case.
    unknown_unit(text);
}

namespace {

// A number of a viewBox; "inf" and "nan" are not numbers for a viewBox.
double number_of(const std::string& text) { return toolkit::parse_number(text).value_or(0.0); }

std::array<std::string, 4> read_viewbox(const host::Node& root) {
    std::string text = root.get("viewBox", "0 0 0 0");
    for (char& c : text)
        if (c == ',') c = ' ';
    std::array<std::string, 4> parts;
    std::size_t n = 0;
    std::string_view rest = toolkit::trim(text);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !toolkit::is_blank(rest[end])) ++end;
        // Tested before storing, since a fifth value would be written past the end of the array.
        if (n == 4) return {"0", "0", "0", "0"};
        parts[n++] = std::string(rest.substr(0, end));
        rest = toolkit::trim(rest.substr(end));
    }
    if (n != 4) return {"0", "0", "0", "0"};
    // One unreadable value voids the whole viewBox, so good numbers are not combined with
    // defaults. The texts are returned as written because read_doc_size can use them as lengths.
    for (const std::string& p : parts)
        if (!toolkit::parse_number(p)) return {"0", "0", "0", "0"};
    return parts;
}

double doc_length(const std::string& text, const std::string& viewbox_size) {
    auto [value, unit] = parse_length_with_units(text);
    // A share of the viewBox size: "50%" of 200 gives 100.
    if (unit == "%") return value / 100.0 * number_of(viewbox_size);
    return convert_length(text);
}

std::pair<double, double> read_doc_size(const host::Node& root) {
    std::optional<std::string> width = root.get("width");
    std::optional<std::string> height = root.get("height");
    // An empty size is no size: such a document is drawn at its viewBox, not refused as a wrong unit.
    for (std::optional<std::string>* size : {&width, &height})
        if (*size && toolkit::trim(**size).empty()) size->reset();
    if (width == "100%" && height == "100%") width = height = std::nullopt;
    std::array<std::string, 4> viewbox = read_viewbox(root);
    // One missing size discards the other too: width 200 alone with viewBox "0 0 100 50" gives 100
    // by 50, not a mixture of both sources.
    if (!width || !height) {
        width = viewbox[2];
        height = viewbox[3];
    }
    return {doc_length(*width, viewbox[2]), doc_length(*height, viewbox[3])};
}

host::Transform read_viewbox_transform(const host::Node& root) {
    auto [doc_width, doc_height] = read_doc_size(root);
    std::array<std::string, 4> viewbox = read_viewbox(root);
    double vx = number_of(viewbox[0]), vy = number_of(viewbox[1]);
    double vw = number_of(viewbox[2]), vh = number_of(viewbox[3]);

    // The texts are written and read back so the factors in use are the rounded ones.
    host::Transform shift =
        host::parse_transform("translate(" + toolkit::fixed_text(-vx, 6) + ", " + toolkit::fixed_text(-vy, 6) + ")");
    // Without a usable viewBox only the shift is left, as the factors below would divide by zero.
    if (vw == 0 || vh == 0) return shift;
    double sx = doc_width / vw, sy = doc_height / vh;
    std::string aspect = root.get("preserveAspectRatio", "xMidYMid meet");
    if (aspect != "none") {
        // One factor for both axes keeps the proportions. A 200 by 100 document with a 100 by 100
        // viewBox has factors 2 and 1: "meet" takes 1 and shows it whole, "slice" takes 2 and
        // fills the document.
        double s = aspect.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
    }
    host::Transform scale =
        host::parse_transform("scale(" + toolkit::fixed_text(sx, 6) + ", " + toolkit::fixed_text(sy, 6) + ")");
    return shift * scale;
}

host::Transform read_page_transform(const host::Node& root) {
    const auto [page_width, page_height] = read_doc_size(root);
    const std::array<std::string, 4> box = read_viewbox(root);
    const double vx = number_of(box[0]), vy = number_of(box[1]), vw = number_of(box[2]), vh = number_of(box[3]);
    // A viewBox without area is no viewBox to a renderer.
    if (!(vw > 0 && vh > 0)) return {};
    const std::string aspect = toolkit::lower(root.get("preserveAspectRatio", "xMidYMid meet"));
    double sx = page_width / vw, sy = page_height / vh;
    double tx = 0, ty = 0;
    if (aspect.find("none") == std::string::npos) {
        const double s = aspect.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
        // The room left over, negative where "slice" overflows. On a 200 by 100 page a 100 by 100
        // box at factor 1 leaves 100 in x, so xMid moves it by 50 and xMax by 100.
        const double spare_x = page_width - vw * s, spare_y = page_height - vh * s;
        tx = aspect.find("xmid") != std::string::npos   ? spare_x / 2
             : aspect.find("xmax") != std::string::npos ? spare_x
                                                        : 0;
        ty = aspect.find("ymid") != std::string::npos   ? spare_y / 2
             : aspect.find("ymax") != std::string::npos ? spare_y
                                                        : 0;
    }
    return host::Transform::translate(tx - vx * sx, ty - vy * sy) * host::Transform::scale(sx, sy);
}

// What a remembered answer was computed from.
using RootAttributes = std::array<std::optional<std::string>, 4>;

// These must cover each attribute that the remembered functions read; with one left out, a root
// other than the document's would keep an outdated answer after it changes.
RootAttributes root_attributes(const host::Node& root) {
    return {root.get("width"), root.get("height"), root.get("viewBox"), root.get("preserveAspectRatio")};
}

// Remembers one answer per root node. For the document root the serial and the change count must
// match; any other root is not covered by that count, so its attributes are compared instead.
template <class T>
class RootMemo {
public:
    template <class F>
    T get(const host::Node& root, F&& compute) {
        // The document root's answer holds while its attributes stay as they were, which the
        // document counts: it is asked for every element drawn into a document being built.
        const host::Document& document = root.document();
        const bool document_root = root == document.root();
        const std::uint64_t serial = document.serial(), changes = document.root_attribute_changes();
        {
            std::shared_lock lock(mutex_);
            auto it = entries_.find(root);
            if (document_root && it != entries_.end() && it->second.serial == serial && it->second.changes == changes)
                return it->second.value;
        }
        RootAttributes attributes = root_attributes(root);
        {
            std::shared_lock lock(mutex_);
            auto it = entries_.find(root);
            if (it != entries_.end() && it->second.attributes == attributes) {
                if (!document_root || (it->second.serial == serial && it->second.changes == changes))
                    return it->second.value;
            }
        }
        // Computed without a lock, so readers are not held up; two threads may compute the same
        // answer, and the later one replaces the earlier. If compute throws, nothing is stored and
        // the next call tries again.
        T value = compute(root);
        std::unique_lock lock(mutex_);
        entries_.insert_or_assign(root, Entry{std::move(attributes), serial, changes, value});
        return value;
    }

private:
    struct Entry {
        RootAttributes attributes;
        std::uint64_t serial, changes;
        T value;
    };
    std::shared_mutex mutex_;
    std::unordered_map<host::Node, Entry> entries_;
};

}  // namespace

std::array<std::string, 4> get_viewbox(const host::Node& root) {
    static RootMemo<std::array<std::string, 4>> memo;
    return memo.get(root, read_viewbox);
}

std::pair<double, double> get_doc_size(const host::Node& root) {
    static RootMemo<std::pair<double, double>> memo;
    return memo.get(root, read_doc_size);
}

host::Transform get_viewbox_transform(const host::Node& root) {
    static RootMemo<host::Transform> memo;
    return memo.get(root, read_viewbox_transform);
}

host::Transform get_page_transform(const host::Node& root) {
    // Kept apart from the memo of get_viewbox_transform: key and value types are the same, but the
    // mappings differ.
    static RootMemo<host::Transform> memo;
    return memo.get(root, read_page_transform);
}

}  // namespace korvanell
