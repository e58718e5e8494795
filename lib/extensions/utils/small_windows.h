#pragma once

// The small windows that the design tools open, as the tools use them: each runs its window
// until it is closed and hands the answer back. Without a display each says so on standard
// error and answers as if the window had been closed.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/extension.h"
#include "lib/gui/list_item.h"
#include "lib/utils/param.h"

namespace korvanell {

// The palette chooser. `palette` is the name applied, or absent when the window was closed
// without Apply or with nothing selected; an applied name is kept in the global setting
// last_applied_palette.
class ApplyPaletteApp {
public:
    ApplyPaletteApp();
    std::optional<std::string> palette;

private:
    void set_palette(const std::string& name);
};

// The element information window with the rows and the statistics text for Copy.
class ElementInfoApp {
public:
    ElementInfoApp(std::vector<ListItem> list_items, std::string export_txt);
};

// The pattern-marker window. Apply replaces "interval", "start_offset", "remove" and "apply"
// of the caller's mapping; Cancel and the close box leave it as it was.
class SelectionToPatternApp {
public:
    explicit SelectionToPatternApp(nlohmann::ordered_json& settings);
};

// The test-swatch window for the tool's document: Apply builds the swatches from the host's
// selection (generate_swatches); closing the window changes nothing.
class GenerateSwatchesApp {
public:
    GenerateSwatchesApp(host::EffectExtension& extension, std::vector<ParamOption> choices);
};

}  // namespace korvanell
