#pragma once

// The command `preferences`: the document's stitch lengths and export rotation, the user's
// global defaults and the stitch-plan cache, edited in the preferences window. The window
// comes from the window module; what OK asks for is stored here.

#include "lib/extensions/base.h"
#include "lib/gui/small_window_requests.h"
#include "lib/metadata.h"

namespace korvanell {

// The values the window opens with: the document's lengths and rotation (0 when it has none)
// and the global defaults and cache size.
PreferenceValues read_preferences(KorvanellMetadata& metadata);

// What OK stores, in this order: the three lengths and the rotation into the document's
// metadata, the global defaults and the cache size into the settings file, and the cache's
// new size limit (culled to fit; emptied when the size is 0).
void apply_preferences(KorvanellMetadata& metadata, const PreferenceValues& values);

// Empties the stitch-plan cache at once ("Clear Stitch Plan Cache").
void clear_stitch_plan_cache();

// Shows the preferences window for the command's document and stores what OK asks for.
// False when no window can be shown here.
class PreferencesApp {
public:
    explicit PreferencesApp(KorvanellExtension& extension);
    bool shown = false;
};

class Preferences : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
