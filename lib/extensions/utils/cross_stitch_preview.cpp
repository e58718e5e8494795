/*
 * Draws the two previews of a cross stitch conversion: a raster of the recoloured images, and an
 * SVG of the fills together with the images' colour groups. snapshot() first reduces a live fill
 * to path text and a colour, and the constructor takes those along with shared converters.
 * svg_preview() rebuilds the fills from the texts in a private document and pixelates them there,
 * so the elements it works on are its own. Both previews get their size from fit_preview_size().
 */
#include "lib/extensions/utils/cross_stitch_preview.h"

#include <algorithm>
#include <cmath>

#include "host/shapes.h"
#include "lib/extensions/utils/image_decoder.h"
#include "lib/utils/geometry.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace {

constexpr double PREVIEW = CROSS_STITCH_PREVIEW_SIZE;
// Alpha 1 marks a blank pixel, and drawn_bounds() counts on it: a higher value here would make the
// whole canvas look drawn.
constexpr Rgba CANVAS{255, 255, 255, 1};

// The pixels whose alpha is above 1, that is everything but the blank canvas.
std::optional<std::array<int, 4>> drawn_bounds(const Raster& image) {
    // The bounds start inside out, so the first drawn pixel sets all four; a right edge still at
    // -1 means that nothing was drawn.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.at(x, y).a <= 1) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return std::nullopt;
    // The right and bottom ends are exclusive: a single pixel at (3, 4) gives 3, 4, 4, 5.
    return std::array<int, 4>{x0, y0, x1 + 1, y1 + 1};
}

// A very long, thin image can shrink to less than one pixel across; the result is then an empty
// raster.
Raster fitted(const Raster& image) {
    const auto [width, height] = fit_preview_size(image.width(), image.height());
    if (width < 1 || height < 1) return Raster();
    return resize_bicubic(image, width, height);
}

// The fills of a preview: path elements of the private document with the snapshot outlines,
// and fill elements on them.
struct PrivateFills {
    // Both lists follow the order of the snapshots, and svg_preview() relies on that when it takes
    // a colour from `fills_` by the same index.
    std::vector<host::Node> nodes;
    std::vector<std::unique_ptr<FillStitch>> elements;
};

PrivateFills private_fills(host::Document& document, const std::vector<CrossStitchPreview::Fill>& fills) {
    PrivateFills out;
    for (const auto& fill : fills) {
        host::Node path = document.root().append(document.create_element("svg:path"));
        path.set("d", fill.d);
        // With the even-odd rule a ring inside another cuts a hole whichever way it runs, which
        // matters as all polygons of a fill share one path.
        path.set("style", "fill:" + fill.color + ";fill-rule:evenodd;stroke:none");
        out.nodes.push_back(path);
        out.elements.push_back(std::make_unique<FillStitch>(path));
    }
    return out;
}

std::vector<const FillStitch*> pointers(const std::vector<std::unique_ptr<FillStitch>>& elements) {
    std::vector<const FillStitch*> out;
    for (const auto& e : elements) out.push_back(e.get());
    return out;
}

}  // namespace

std::pair<int, int> fit_preview_size(double width, double height) {
    // The smaller ratio keeps the proportions and fits both sides; small images are enlarged.
    // Sizes below 1 count as 1, which avoids dividing by zero.
    const double ratio = std::min(PREVIEW / std::max(1.0, width), PREVIEW / std::max(1.0, height));
    return {static_cast<int>(std::trunc(width * ratio)), static_cast<int>(std::trunc(height * ratio))};
}

CrossStitchPreview::Fill CrossStitchPreview::snapshot(const FillStitch& fill) {
    Fill out;
    const Geometry shape = ensure_multi_polygon(fill.cached_shape().clone());
    for (const GeometryView& polygon : shape.parts()) {
        if (!out.d.empty()) out.d += ' ';
        out.d += pixelated_path_data(polygon);
    }
    out.color = pixelate_color_text(fill);
    return out;
}

CrossStitchPreview::CrossStitchPreview(std::vector<Fill> fills,
                                       std::vector<std::shared_ptr<const BitmapToCrossStitch>> images)
    : fills_(std::move(fills)), images_(std::move(images)) {}

Raster CrossStitchPreview::image_preview(const CrossStitchSettings& settings) const {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const auto& image : images_) {
        if (!image->original_image()) continue;
        const auto& b = image->bounds();
        // The first usable image sets the bounds outright; taking the minimum with the initial 0
        // would stretch the canvas to the document's origin.
        left = any ? std::min(left, b[0]) : b[0];
        top = any ? std::min(top, b[1]) : b[1];
        right = any ? std::max(right, b[2]) : b[2];
        bottom = any ? std::max(bottom, b[3]) : b[3];
        any = true;
    }
    const double width = std::trunc(right - left), height = std::trunc(bottom - top);
    // Images far apart would make a canvas far larger than any of them: such a selection is
    // previewed blank rather than allocated without bound.
    if (!any || !(width >= 1 && height >= 1) || width * height > double(MAX_IMAGE_PIXELS)) {
        return fitted(Raster(10, 10, CANVAS));
    }
    Raster canvas(static_cast<int>(width), static_cast<int>(height), CANVAS);
    for (const auto& image : images_) {
        auto corrected = image->apply_color_corrections(image->original_image(), settings);
        if (!corrected) continue;
        // Every image gets the same offset, the joint top-left corner, so they keep their places
        // relative to each other. Later images are pasted over earlier ones.
        canvas = image->combine_images(std::move(canvas), image->apply_clip(std::move(*corrected)), {left, top});
    }
    if (const auto b = drawn_bounds(canvas)) canvas = crop(canvas, (*b)[0], (*b)[1], (*b)[2], (*b)[3]);
    return fitted(canvas);
}

// Gives nothing when no element was produced, and a preview left at its defaults when there are
// elements but their bounding box is empty.
std::optional<CrossStitchSvgPreview> CrossStitchPreview::svg_preview(const CrossStitchSettings& settings) const {
    auto document = host::Document::create();
    PrivateFills fills = private_fills(*document, fills_);
    host::Node group = document->create_element("svg:g");
    const bool convert = cross_setting_bool(settings, "convert_bitmap");
    // The preview draws in document coordinates throughout, so the images' colour groups come
    // without the correction transform that would place them under their own parents.
    auto add_image_groups = [&] {
        if (!convert) return;
        for (const auto& image : images_) {
            for (host::Node& nodes : image->svg_nodes(*document, settings, false)) group.append(nodes);
        }
    };

    if (!cross_setting_bool(settings, "pixelize")) {
        // Appending moves the path out of the root into the group, which is how the clean-up below
        // tells it from a mere source path.
        for (host::Node& node : fills.nodes) group.append(node);
        add_image_groups();
    } else if (cross_setting_bool(settings, "remove_overlaps")) {
        std::vector<const FillStitch*> all = pointers(fills.elements);
        // `all` holds plain pointers into this list. The unique_ptr keeps each fill at its address
        // while the list grows, and the list has to live until pixelate_multiple() is done.
        std::vector<std::unique_ptr<FillStitch>> image_fills;
        if (convert) {
            for (const auto& image : images_) {
                for (const host::Node& color_group : image->svg_nodes(*document, settings, false)) {
                    for (const host::Node& path : color_group.children()) {
                        image_fills.push_back(std::make_unique<FillStitch>(path));
                        all.push_back(image_fills.back().get());
                    }
                }
            }
        }
        pixelate_multiple(group, all, settings);
    } else {
        for (std::size_t i = 0; i < fills.elements.size(); ++i) {
            const Geometry outline = pixelate_element(*fills.elements[i], settings);
            std::string d;
            for (const GeometryView& polygon : outline.parts()) {
                if (!d.empty()) d += ' ';
                d += pixelated_path_data(polygon);
            }
            // A fill too small to yield any box leaves no path behind.
            if (d.empty()) continue;
            host::Node path = group.append(document->create_element("svg:path"));
            path.set("d", d);
            path.set("style", "fill:" + fills_[i].color);
        }
        add_image_groups();
    }
    // Source paths still under the root would show beneath the pixelated result. They are removed
    // after the pixelation, since the fill elements are built on them.
    for (host::Node& node : fills.nodes) {
        if (node.parent() != group) node.remove();
    }
    if (group.children().empty()) return std::nullopt;

    document->root().append(group);
    CrossStitchSvgPreview preview;
    const auto box = host::bounding_box(group);
    if (box.empty()) return preview;
    // The whole-number size is for the scaled width and height alone; the viewBox keeps the exact
    // box in document units, so the viewer does the scaling and no path has to be rewritten.
    const double width = std::trunc(box.right - box.left), height = std::trunc(box.bottom - box.top);
    const auto [w, h] = fit_preview_size(width, height);
    preview.width = w;
    preview.height = h;
    host::Node root = document->root();
    root.set("width", std::to_string(w));
    root.set("height", std::to_string(h));
    std::string view_box;
    for (double v : {box.left, box.top, box.right - box.left, box.bottom - box.top}) {
        if (!view_box.empty()) view_box += ' ';
        toolkit::append_shortest_text(view_box, v);
    }
    root.set("viewBox", view_box);
    preview.svg = document->to_string();
    return preview;
}

}  // namespace korvanell
