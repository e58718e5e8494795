/*
 * Builds a layer's settings by laying the stored values over the kind's defaults, and reads them
 * back with checks on type and range. Loading fills `config`, which the typed getters, the name
 * and enabled accessors and the mix-ins read at each call, so a setting changed later counts from
 * the next read. The mix-ins turn settings into geometry: one reverses the subpaths taken from the
 * element, the other shifts finished stitches by seeded random amounts. Without an element a layer
 * has no subpaths and no colours.
 */
#include "lib/sew_stack/stitch_layer.h"

#include <algorithm>
#include <cmath>

#include "host/json.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "lib/utils/prng.h"

namespace korvanell {

using json = StitchLayer::json;

void StitchLayer::load_config(const json& stored) {
    // `kind` is pure virtual in StitchLayer, so this has to be called from the constructor of the
    // class that overrides it, or later; during the base constructor the override is not yet
    // reachable.
    const StitchLayerKind* k = kind();
    json settings = k ? k->defaults() : json::object();
    // Written before the stored keys, so a stored `layer_id` replaces it in `config`; `layer_id()`
    // still answers with the kind's own id.
    if (k) settings["layer_id"] = std::string(k->layer_id);
    if (stored.is_object()) {
        // Existing keys keep their place; keys the kind does not know follow in stored order.
        for (const auto& [key, value] : stored.items()) settings[key] = value;
    }
    config = DotDict(std::move(settings));
}

std::string StitchLayer::layer_id() const {
    if (const StitchLayerKind* k = kind()) return std::string(k->layer_id);
    const json& data = config.data();
    if (auto it = data.find("layer_id"); it != data.end() && it->is_string()) return it->get<std::string>();
    return {};
}

std::string StitchLayer::layer_type_name() const {
    const StitchLayerKind* k = kind();
    return k ? k->layer_type_name() : std::string();
}

std::string StitchLayer::name() const {
    const json& data = config.data();
    // A null name counts as unset, while an empty string is a name and is returned as it is.
    if (auto it = data.find("name"); it != data.end() && !it->is_null()) {
        return it->is_string() ? it->get<std::string>() : host::json_dumps(*it);
    }
    return default_layer_name();
}

void StitchLayer::set_name(std::string name) { config.set("name", std::move(name)); }

bool StitchLayer::enabled() const {
    const json& data = config.data();
    auto it = data.find("enabled");
    if (it == data.end() || it->is_null()) return true;
    if (it->is_boolean()) return it->get<bool>();
    // Besides a boolean false, only a number equal to zero switches the layer off; text such as
    // "false" leaves it on.
    if (it->is_number()) return it->get<double>() != 0;
    return true;
}

void StitchLayer::enable(bool flag) { config.set("enabled", flag); }

StitchLayer::PointLists StitchLayer::paths() const { return element ? element->paths() : PointLists{}; }

std::optional<ElementPaint> StitchLayer::stroke_color() const {
    return element ? element->stroke_color() : std::nullopt;
}

std::optional<ElementPaint> StitchLayer::fill_color() const { return element ? element->fill_color() : std::nullopt; }

double StitchLayer::get_float(std::string_view key, double fallback, double low, double high) const {
    const json& data = config.data();
    double value = fallback;
    if (auto it = data.find(key); it != data.end() && it->is_number()) value = it->get<double>();
    // NaN has to go before the clamp, which would let it through because its comparisons are all
    // false. The fallback is clamped too, and `low` must not exceed `high`.
    if (!std::isfinite(value)) value = fallback;
    return std::clamp(value, low, high);
}

long long StitchLayer::get_int(std::string_view key, long long fallback, long long low, long long high) const {
    const json& data = config.data();
    long long value = fallback;
    if (auto it = data.find(key); it != data.end() && it->is_number()) {
        if (it->is_number_float()) {
            const double d = it->get<double>();
            // Converting a double outside the range of long long is undefined, so it is bounded
            // before the cast. The cast drops the fraction: 2.9 reads as 2 and -2.9 as -2.
            value = std::isfinite(d) ? static_cast<long long>(std::clamp(d, -1e15, 1e15)) : fallback;
        } else if (it->is_number_unsigned()) {
            // Capped at 2^62 so that a huge unsigned value stays positive and ends at `high`
            // instead of wrapping to a negative number and ending at `low`.
            value = static_cast<long long>(std::min<unsigned long long>(it->get<unsigned long long>(), 1ULL << 62));
        } else {
            value = it->get<long long>();
        }
    }
    return std::clamp(value, low, high);
}

bool StitchLayer::get_bool(std::string_view key, bool fallback) const {
    const json& data = config.data();
    auto it = data.find(key);
    if (it == data.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return fallback;
}

// ---------------------------------------------------------------------------

json RandomizationMixin::randomization_defaults() {
    // The null seed selects the element's id in `get_random_seed`, and the zero offsets make
    // `offset_stitches` skip both of its passes.
    return json::object({{"random_seed", nullptr}, {"random_stitch_offset", 0.0}, {"random_stitch_path_offset", 0.0}});
}

std::string RandomizationMixin::get_random_seed() const {
    const json& data = config.data();
    auto it = data.find("random_seed");
    if (it == data.end() || it->is_null()) return element ? element->id().value_or("") : std::string();
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return seed_text(it->get<bool>());
    if (it->is_number_float()) return seed_text(it->get<double>());
    // Tested before `is_number_integer`, which is true for unsigned values as well; read as long
    // long, the largest ones would turn negative.
    if (it->is_number_unsigned()) return seed_text(it->get<unsigned long long>());
    if (it->is_number_integer()) return seed_text(it->get<long long>());
    return host::json_dumps(*it);
}

void RandomizationMixin::offset_stitches(std::vector<Point>& stitches) const {
    if (stitches.empty()) return;
    // Offsets beyond a metre are no embroidery; the bound keeps the arithmetic finite.
    constexpr double limit = 1000.0;
    const std::string seed = get_random_seed();

    const double path_offset = get_float("random_stitch_path_offset", 0.0, -limit, limit) * PIXELS_PER_MM;
    if (path_offset != 0) {
        // Each pass makes its own generator from the seed and its setting's name, so the draws of
        // the second pass do not depend on how many the first one took.
        auto random = iter_uniform_floats(seed, "random_stitch_path_offset");
        // No step leads to the first stitch, so this pass leaves it in place; the second pass
        // moves it like the rest.
        Point last = stitches.front();
        for (std::size_t i = 1; i < stitches.size(); ++i) {
            Point& stitch = stitches[i];
            const Point step = stitch - last;
            // A step of (3, 4) has length 5 and gives the direction (-0.8, 0.6).
            const double length = step.length();
            // The step turned left; a zero step moves nothing.
            const Point direction = length > 0 ? Point(-step.y / length, step.x / length) : Point(0, 0);
            // Drawn even for a zero step, so each stitch after the first uses exactly one value.
            const double r = random.next();
            // Maps a draw from 0 to 1 onto -path_offset to +path_offset: with an offset of 2, a
            // draw of 0.25 gives -1 and 0.75 gives 1.
            stitch = stitch + direction * (2 * r * path_offset - path_offset);
            // The next direction is measured from this stitch as moved.
            last = stitch;
        }
    }

    const double offset = get_float("random_stitch_offset", 0.0, -limit, limit) * PIXELS_PER_MM;
    if (offset != 0) {
        auto random = iter_uniform_floats(seed, "random_stitch_offset");
        for (Point& stitch : stitches) {
            // Two draws per stitch, x before y; another order would give a different result for
            // the same seed.
            stitch.x += 2 * random.next() * offset - offset;
            stitch.y += 2 * random.next() * offset - offset;
        }
    }
}

StitchLayer::PointLists PathMixin::get_paths() const {
    PointLists lists = paths();
    if (get_bool("reverse_path", false)) {
        // Both levels are reversed so that the whole route is retraced from its end: subpaths A-B,
        // C-D become D-C, B-A.
        std::reverse(lists.begin(), lists.end());
        for (auto& path : lists) std::reverse(path.begin(), path.end());
    }
    return lists;
}

// ---------------------------------------------------------------------------

InertLayer::InertLayer(json stored, EmbroideryElement* owner) : stored_(std::move(stored)) {
    element = owner;
    // Reads the member, because the parameter has already been moved from.
    load_config(stored_);
}

std::string InertLayer::layer_type_name() const {
    const std::string id = layer_id();
    return id.empty() ? _("Unknown layer") : id;
}

// For an object, `config` holds the stored keys plus later changes such as a new name. Any other
// stored value never entered `config`, so it is returned from `stored_`.
json InertLayer::saved() const { return stored_.is_object() ? config.data() : stored_; }

}  // namespace korvanell
