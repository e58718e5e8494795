#pragma once

// The command `stitch_plan_preview`: the stitch plan of the selection (or of the whole design)
// drawn into the document as its top layer, as plain lines, realistic stitch shapes or a raster
// image of them, with the other layers optionally hidden or dimmed. The undo command takes it
// out again (lib/extensions/inspect/stitch_plan_preview_undo.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

// What --render-mode asks for: "simple", "realistic-vector", or "realistic-" and a resolution
// in dots per inch for a raster image.
struct RenderMode {
    bool realistic = false;
    std::optional<long long> raster_dpi;

    // Reads a mode. An unknown mode writes "Invalid render mode <mode>", a realistic one whose
    // part after the "-" is neither "vector" nor a whole number from 1 to 2400 writes "Invalid
    // raster mode <part>"; both then throw SystemExit{1}.
    static RenderMode parse(std::string_view mode);
};

// The numbers of Inkscape's query answer: every line that is one plain decimal number.
std::vector<double> query_numbers(std::string_view output);

// The translation that moves the preview beside the page: the viewBox width (its numbers
// separated by blanks and/or commas), 800 without a readable viewBox.
double move_aside_distance(const host::Node& svg);

class StitchPlanPreview : public KorvanellExtension {
public:
    StitchPlanPreview();

    // The base's parse, then the render mode is checked before the document is read.
    void parse_arguments(const std::vector<std::string>& args) override;
    void effect() override;

    RenderMode render_mode;

private:
    // Replaces the preview layer by an image of it that Inkscape draws at `dpi`; returns the
    // image, which takes the layer's id and label.
    host::Node render_to_raster(host::Node layer, long long dpi);
};

}  // namespace korvanell
