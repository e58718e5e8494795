/*
 * Turns each subpath of the element into one stitch group whose passes alternate in direction.
 * With repeat_stitches on, one pass is computed and then copied forwards and backwards; with it
 * off, get_num_copies has the passes computed one by one. The random offsets are applied between
 * these two steps.
 */
#include "lib/sew_stack/running_stitch_layer.h"

#include <algorithm>

#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitches/running_stitch.h"
#include "lib/svg/units.h"

namespace korvanell {

namespace {

// Passes beyond this are no embroidery; the bound keeps a crafted count from asking for
// unbounded work.
constexpr long long MAX_REPEATS = 10000;

}  // namespace

const StitchLayerKind RunningStitchLayer::KIND{
    "RunningStitch",
    &RunningStitchLayer::type_name,
    &RunningStitchLayer::defaults,
    [](const json& stored, EmbroideryElement* element) -> std::unique_ptr<StitchLayer> {
        return std::make_unique<RunningStitchLayer>(stored, element);
    },
};

RunningStitchLayer::RunningStitchLayer(const json& stored, EmbroideryElement* owner) {
    element = owner;
    load_config(stored);
}

std::string RunningStitchLayer::type_name() { return _("Running Stitch"); }

StitchLayer::json RunningStitchLayer::defaults() {
    json d = json::object();
    d["name"] = type_name();
    d["type_name"] = type_name();
    d["stitch_length"] = 2;
    d["tolerance"] = 0.2;
    d["stitch_length_jitter_percent"] = 0;
    d["repeats"] = 1;
    d["repeat_stitches"] = true;
    d["reverse_path"] = false;
    // Kept in a variable because items() refers to the object; a temporary in the loop header
    // could be gone before the first round. On an equal key the randomization value wins.
    const json randomization = randomization_defaults();
    for (const auto& [key, value] : randomization.items()) d[key] = value;
    return d;
}

long long RunningStitchLayer::get_num_copies() const {
    if (get_bool("repeat_stitches", true)) return 1;
    return get_int("repeats", 1, -MAX_REPEATS, MAX_REPEATS);
}

StitchGroup RunningStitchLayer::running_stitch(const std::vector<Point>& path) const {
    // The smallest values the editor offers: shorter stitches or a finer tolerance would only
    // multiply the stitch count.
    const double stitch_length = get_float("stitch_length", 2, 0.1, 1e5) * PIXELS_PER_MM;
    const double tolerance = get_float("tolerance", 0.2, 0.01, 1e5) * PIXELS_PER_MM;
    const double jitter = get_float("stitch_length_jitter_percent", 0, -1e4, 1e4);
    const std::string seed = get_random_seed();

    std::vector<Point> reversed(path.rbegin(), path.rend());
    std::vector<Point> stitches;
    const long long copies = get_num_copies();
    // Odd passes run the reversed path, so each begins at the end where the one before stopped. A
    // count of 0 or less makes no stitches.
    for (long long i = 0; i < copies; ++i) {
        check_stop_flag();
        // The percentage is passed as a fraction: 10 becomes 0.1.
        auto pass = korvanell::running_stitch(i % 2 == 0 ? path : reversed, {stitch_length}, tolerance, jitter > 0,
                                              jitter / 100, seed);
        stitches.insert(stitches.end(), pass.begin(), pass.end());
    }
    // Done before the copying below, so that exact repeats share one set of offsets.
    offset_stitches(stitches);

    const long long repeats = get_int("repeats", 1, -MAX_REPEATS, MAX_REPEATS);
    // Stitches A B C with repeats 3 become A B C, C B A, A B C. The test for a positive count also
    // guards the reserve, where a negative count cast to size_t would ask for a huge size; at 0 or
    // less the single pass stays as it is.
    if (repeats > 0 && get_bool("repeat_stitches", true)) {
        std::vector<Point> passes;
        passes.reserve(stitches.size() * static_cast<std::size_t>(repeats));
        for (long long i = 0; i < repeats; ++i) {
            if (i % 2 == 0)
                passes.insert(passes.end(), stitches.begin(), stitches.end());
            else
                passes.insert(passes.end(), stitches.rbegin(), stitches.rend());
        }
        stitches = std::move(passes);
    }

    std::optional<ThreadColor> color;
    if (auto stroke = stroke_color()) color = stroke->thread_color();
    StitchGroup group(color);
    group.add_stitches(stitches);
    return group;
}

std::vector<StitchGroup> RunningStitchLayer::to_stitch_groups(const StitchGroup*, const EmbroideryElement*) {
    std::vector<StitchGroup> groups;
    for (const auto& path : get_paths()) groups.push_back(running_stitch(path));
    return groups;
}

}  // namespace korvanell
