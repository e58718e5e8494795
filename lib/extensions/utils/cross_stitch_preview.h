#pragma once

// The previews of the cross-stitch assistant, made from what the command collected: the
// selected fills and the image converters. Everything the preview threads read is made once
// on the main thread and never changed afterwards: each fill is kept as its outline's path
// data and colour text (never as the document's node), and the converters are immutable.
// Every preview builds its own private document and its own fill elements in it.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/elements/fill_stitch.h"
#include "lib/extensions/utils/bitmap_to_cross_stitch.h"
#include "lib/gui/cross_stitch_assistant/cross_stitch_assistant_request.h"

namespace korvanell {

// The size at which a drawing of width x height fills the preview area: both scaled by the
// same ratio (small drawings are enlarged), cut to whole pixels.
std::pair<int, int> fit_preview_size(double width, double height);

class CrossStitchPreview final : public CrossStitchPreviewSource {
public:
    // A fill as the previews draw it: its outline in document px and its colour text.
    struct Fill {
        std::string d;
        std::string color;
    };
    static Fill snapshot(const FillStitch& fill);

    // `images`: the converters of the usable images, in document order.
    CrossStitchPreview(std::vector<Fill> fills, std::vector<std::shared_ptr<const BitmapToCrossStitch>> images);

    Raster image_preview(const CrossStitchSettings& settings) const override;
    std::optional<CrossStitchSvgPreview> svg_preview(const CrossStitchSettings& settings) const override;

private:
    std::vector<Fill> fills_;
    std::vector<std::shared_ptr<const BitmapToCrossStitch>> images_;
};

}  // namespace korvanell
