#pragma once

// Conversion of one raster image of the document into pixelated colour fills for cross
// stitch. The image is rasterised where and as large as it shows in the document, at one
// pixel per user unit; its colours are corrected and reduced; then every opaque pixel becomes
// one grid box, or the image is sampled on the cross-stitch grid. The boxes of each colour
// become outlines, returned as path elements grouped by colour.
//
// A converter is immutable once built: it keeps the rasterised image and what it read of the
// image element, and every call works on its own copies with the settings it is given, so
// preview threads may share one converter.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/elements/image.h"
#include "lib/elements/utils/pixelate.h"
#include "lib/geometry/geos.h"
#include "lib/utils/quantize.h"
#include "lib/utils/raster.h"

namespace korvanell {

class BitmapToCrossStitch {
public:
    // `palette`: the colours of the selected strokes as one flat list of red, green and blue
    // values. `document` is kept for the caller's convenience and not used.
    BitmapToCrossStitch(host::Document* document, const ImageObject& bitmap, std::vector<int> palette = {});

    // The image as it shows in the document (transparent outside its outline); nothing when
    // the image cannot be used: no readable reference, an empty or oversized raster, data that
    // does not decode, a degenerate outline.
    const std::optional<Raster>& original_image() const { return original_image_; }

    // The coloured path elements grouped by colour, largest group first, as new elements of
    // `document` that are not placed in its tree. With `apply_transform` each path carries the
    // image node's correction transform, so that it shows in place as a sibling of the image.
    std::vector<host::Node> svg_nodes(host::Document& document, const CrossStitchSettings& settings,
                                      bool apply_transform = true) const;
    // The same, made in the image node's own document.
    std::vector<host::Node> svg_nodes(const CrossStitchSettings& settings, bool apply_transform = true) const;

    // A recoloured copy of the image: transparency threshold, saturation, brightness and
    // contrast, colour reduction, background removal.
    std::optional<Raster> apply_color_corrections(const std::optional<Raster>& image,
                                                  const CrossStitchSettings& settings) const;
    // The image with the clip path applied to its transparency.
    Raster apply_clip(Raster image) const;
    // Pastes image2 into image1 through image2's alpha at the top-left corner of the image's
    // bounding box minus `offset` (whole numbers), and returns image1.
    Raster combine_images(Raster image1, const Raster& image2, std::pair<double, double> offset) const;

    // The palette of the chosen colour method (empty: reduce by number of colours).
    std::vector<toolkit::Rgb> _get_color_palette(const CrossStitchSettings& settings) const;

    using ColorBoxes = std::vector<std::pair<toolkit::Rgb, std::vector<geos::Geometry>>>;
    // One box per opaque pixel, from the top-left corner of the clipped outline.
    ColorBoxes _get_color_boxes_from_pixels(const CrossStitchSettings& settings) const;
    // Boxes of the cross-stitch grid over the clipped outline, each of the most frequent colour
    // of the image under it.
    ColorBoxes _get_color_boxes(const CrossStitchSettings& settings) const;

    // The bounding box of the unclipped outline: (left, top, right, bottom).
    const std::array<double, 4>& bounds() const { return bounds_; }

private:
    host::Document* document_;
    host::Node node_;
    std::string correction_transform_;
    std::vector<int> palette_;
    std::array<double, 4> bounds_{0, 0, 0, 0};
    std::array<double, 4> shape_bounds_{0, 0, 0, 0};
    // The clipped outline in document px; calls take their own copy under the lock.
    geos::Geometry shape_;
    std::unique_ptr<std::mutex> shape_mutex_ = std::make_unique<std::mutex>();
    // Rings of the clip path's polygons in raster coordinates: outer ring then holes.
    std::optional<std::vector<std::vector<std::vector<Point>>>> clip_rings_;
    std::optional<Raster> original_image_;
};

// Red, green and blue triples of every run of decimal digits in the text (each capped at 255);
// an incomplete last triple is dropped.
std::vector<toolkit::Rgb> parse_rgb_list(std::string_view text);

// The data behind an image reference: a "file" reference (scheme, colon and two slashes,
// then a percent-encoded path of a regular file no larger than MAX_IMAGE_BYTES) or a "data"
// reference (base64 after the first comma). Nothing for anything else.
std::optional<std::string> read_image_reference(std::string_view href);

}  // namespace korvanell
