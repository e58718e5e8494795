#pragma once

// The command `cross_stitch_assistant`: opens the cross-stitch assistant on the selected fills
// and images and, only when the user applies it, sets up a page grid matching the
// cross-stitch grid, writes the cross-stitch parameters into the fills, pixelates their
// outlines (one by one, or all together with their overlaps removed) and turns the images into
// pixelated colour fills. Cancelled or closed, it hands the document back unchanged. No window
// toolkit here: the window comes from the window module.

#include <map>
#include <memory>
#include <vector>

#include "lib/elements/fill_stitch.h"
#include "lib/elements/utils/pixelate.h"
#include "lib/extensions/base.h"
#include "lib/gui/cross_stitch_assistant/cross_stitch_assistant_request.h"

namespace korvanell {

class BitmapToCrossStitch;
class ImageObject;

class CrossStitchAssistant : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;

    // The command's settings dictionary: the defaults, then what the window filled in.
    CrossStitchSettings settings;
    // The selected fills and images in document order, and the selected strokes' colours as
    // one flat list of red, green and blue values.
    std::vector<std::shared_ptr<EmbroideryElement>> kept_elements;
    std::vector<int> palette;

    // The steps, in the order the command runs them after Apply.
    void setup_page_grid();
    void set_element_cross_stitch_params(host::Node node) const;
    void pixelize_single(const FillStitch& element);
    // The fills to pixelate together, images converted into fills on paths outside the
    // document; fills that are not pixelated get their parameters here.
    std::vector<std::shared_ptr<FillStitch>> _prepare_fills();
    void pixelize_combined(const std::vector<std::shared_ptr<FillStitch>>& fills);
    void _process_elements();
    void _process_image(const ImageObject& image);
    std::vector<int> _get_stroke_palette() const;
    // Deletes the node, then every parent left without children, upwards; never the root.
    void _remove_empty(host::Node node);

protected:
    // Shows the window with the request and returns once it has gone; false when there is
    // no display. Tests override it to answer as a person would.
    virtual bool show_window(CrossStitchAssistantRequest& request);

private:
    // The image converter of an image element, made once (decoding the image) and shared by
    // the previews and the command; null for an image that cannot be used.
    std::shared_ptr<const BitmapToCrossStitch> converter(const ImageObject& image);

    std::map<const EmbroideryElement*, std::shared_ptr<const BitmapToCrossStitch>> converters_;
};

}  // namespace korvanell
