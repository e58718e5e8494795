#pragma once

// What the `cross_stitch_assistant` command hands the window module: the settings dictionary
// the window fills, and the source of its previews. No window toolkit here, so that the
// command and its tests stay headless.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/elements/utils/pixelate.h"
#include "lib/utils/raster.h"
#include "lib/window_module.h"

namespace korvanell {

inline constexpr std::string_view CROSS_STITCH_ASSISTANT_WINDOW = "cross_stitch_assistant";

// The documentation page offered by the assistant's help tab.
inline constexpr std::string_view CROSS_STITCH_ASSISTANT_URL =
    "https://korvanell.github.io/docs/stitches/cross-stitch/";

// The largest preview image, in pixels each way.
inline constexpr int CROSS_STITCH_PREVIEW_SIZE = 600;

// An SVG drawing of the pixelated selection, framed by its content, and the size in pixels
// at which the window shows it (already fitted into the preview area).
struct CrossStitchSvgPreview {
    std::string svg;
    int width = 0;
    int height = 0;
};

// The previews of the selection. Built on the main thread before the window opens and
// immutable afterwards: preview threads call it with their own snapshot of the settings,
// each working on copies of its own, and keep it alive by shared ownership as long as they
// run, so a window closed during a preview is harmless.
class CrossStitchPreviewSource {
public:
    virtual ~CrossStitchPreviewSource() = default;
    // The colour-corrected images over their common area, cropped to what is visible and
    // fitted into the preview area; a small blank image when no image can be used.
    virtual Raster image_preview(const CrossStitchSettings& settings) const = 0;
    // The fills (pixelated as the settings say) and the converted images; nothing when
    // nothing is drawn.
    virtual std::optional<CrossStitchSvgPreview> svg_preview(const CrossStitchSettings& settings) const = 0;
};

struct CrossStitchAssistantRequest : WindowRequest {
    // The command's dictionary: the window writes every key but `applied` from its controls
    // and sets `applied` on Apply. Read by the command once the window is gone.
    CrossStitchSettings settings;
    // Never null when the window opens.
    std::shared_ptr<const CrossStitchPreviewSource> preview;
};

namespace gui {
// Shows the assistant until the user applies, cancels or closes it; false when the toolkit
// cannot start here. Throws std::invalid_argument for a request of another type.
bool open_cross_stitch_assistant_window(WindowRequest& request);
}  // namespace gui

}  // namespace korvanell
