/*
 * Moves preference values between their stores and the preferences window. Values are read from
 * the document's metadata and the global settings into one plain structure, the window edits that
 * structure, and it is written back only when the window was shown and confirmed. Storing also
 * brings the stitch-plan cache in line with the new size at once.
 */
#include "lib/extensions/settings/preferences.h"

#include <cstdint>
#include <optional>
#include <string>

#include "lib/i18n.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"
#include "lib/window_module.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

// A setting that is absent or not a number yields the fallback, so a damaged entry cannot stop the
// window from opening.
double setting_number(const char* key, double fallback) {
    const nlohmann::ordered_json value = global_settings().get(key);
    return value.is_number() ? value.get<double>() : fallback;
}

}  // namespace

PreferenceValues read_preferences(KorvanellMetadata& metadata) {
    PreferenceValues v;
    // The metadata view holds the three lengths from its start.
    v.collapse_len_mm = metadata.number("collapse_len_mm").value_or(v.collapse_len_mm);
    // The structure's own initial value doubles as the fallback, here and for the global defaults
    // below.
    v.min_stitch_len_mm = metadata.number("min_stitch_len_mm").value_or(v.min_stitch_len_mm);
    v.min_satin_stroke_width_mm = metadata.number("min_satin_stroke_width_mm").value_or(v.min_satin_stroke_width_mm);
    // Only read: a document without a rotation must not gain an empty entry from opening
    // the window.
    if (auto rotation = metadata.peek("rotate_on_export")) {
        // The rotation may be stored as a number or as text, so 90 and "90" are both accepted.
        std::optional<double> degrees;
        if (rotation->is_number()) degrees = rotation->get<double>();
        if (rotation->is_string()) degrees = toolkit::parse_number(rotation->get<std::string>());
        // Only the three entries' degrees can be shown; anything else shows "Don't rotate".
        if (degrees && (*degrees == -90 || *degrees == 90)) v.rotate_on_export = static_cast<int>(*degrees);
    }
    v.default_collapse_len_mm = setting_number("default_collapse_len_mm", v.default_collapse_len_mm);
    v.default_min_stitch_len_mm = setting_number("default_min_stitch_len_mm", v.default_min_stitch_len_mm);
    v.default_min_satin_stroke_width_mm =
        setting_number("default_min_satin_stroke_width_mm", v.default_min_satin_stroke_width_mm);
    // The conversion to int drops any fraction: a stored 99.9 is shown as 99.
    v.cache_size = static_cast<int>(setting_number("cache_size", v.cache_size));
    return v;
}

void apply_preferences(KorvanellMetadata& metadata, const PreferenceValues& values) {
    metadata.set("min_stitch_len_mm", values.min_stitch_len_mm);
    metadata.set("collapse_len_mm", values.collapse_len_mm);
    metadata.set("min_satin_stroke_width_mm", values.min_satin_stroke_width_mm);
    metadata.set("rotate_on_export", values.rotate_on_export);

    GlobalSettings& settings = global_settings();
    settings.set("default_min_stitch_len_mm", values.default_min_stitch_len_mm);
    settings.set("default_collapse_len_mm", values.default_collapse_len_mm);
    settings.set("default_min_satin_stroke_width_mm", values.default_min_satin_stroke_width_mm);
    settings.set("cache_size", values.cache_size);

    StitchPlanCache& cache = get_stitch_plan_cache();
    // Megabytes to bytes, widened before multiplying: 2048 * 1024 * 1024 is 2^31, one more than a
    // 32-bit int can hold.
    cache.set_size_limit(static_cast<std::int64_t>(values.cache_size) * 1024 * 1024);
    // Has to follow the new limit, since culling shrinks the cache to whatever limit is set.
    cache.cull();
    if (values.cache_size == 0) cache.clear();
}

void clear_stitch_plan_cache() { get_stitch_plan_cache().clear(); }

PreferencesApp::PreferencesApp(KorvanellExtension& extension) {
    KorvanellMetadata metadata = extension.get_korvanell_metadata();
    PreferencesRequest request;
    request.values = read_preferences(metadata);
    request.clear_cache = clear_stitch_plan_cache;
    shown = open_window(PREFERENCES_WINDOW, request);
    // Writes through the same metadata object the values were read from; without confirmation
    // neither the metadata values nor the settings are stored.
    if (shown && request.ok) apply_preferences(metadata, request.values);
}

void Preferences::effect() {
    // Asked before the metadata is read: reading it writes its missing defaults into a document
    // that nobody could then have changed.
    if (!display_available() || !PreferencesApp(*this).shown) {
        host::errormsg(_("The preferences need a display to show their window; none is available here."));
    }
}

}  // namespace korvanell
