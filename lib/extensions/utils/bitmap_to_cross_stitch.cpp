/*
 * Turns one raster image into coloured outline paths in two stages. Construction reads, decodes
 * and warps the image once and keeps the raster; each svg_nodes() call then recolours a copy,
 * collects boxes per colour, joins them into outlines and sorts the groups. The boxes come from
 * one of two routes, chosen by the "pixel_by_pixel" setting: one box per pixel, or one sample per
 * cell of a stitch grid. An unusable image is not an error: the empty raster passes through the
 * recolouring and ends as an empty list of groups.
 */
#include "lib/extensions/utils/bitmap_to_cross_stitch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "lib/extensions/utils/image_decoder.h"
#include "lib/stitches/cross_geometries.h"
#include "lib/svg/path.h"
#include "lib/svg/units.h"
#include "lib/threads/palette.h"
#include "lib/utils/geometry.h"
#include "toolkit/base64.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

using geos::Geometry;
using geos::GeometryView;

namespace {

constexpr std::size_t MAX_PALETTE_COLORS = 256;

// A percent sign without two hex digits after it is copied as it stands, so malformed text does
// not fail: "a%20b" becomes "a b", while "50%" stays "50%".
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && toolkit::hex_digit_value(text[i + 1]) >= 0 &&
            toolkit::hex_digit_value(text[i + 2]) >= 0) {
            out +=
                static_cast<char>(toolkit::hex_digit_value(text[i + 1]) * 16 + toolkit::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The type and size are checked before the file is opened and the buffer allocated, so a folder or
// a huge file costs nothing. A read that comes up short gives nothing, rather than data padded
// with zero bytes.
std::optional<std::string> read_regular_file(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec) || ec) return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > MAX_IMAGE_BYTES) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (static_cast<std::size_t>(in.gcount()) != data.size()) return std::nullopt;
    return data;
}

// Searches a list instead of using a map, so the colours stay in the order they were first met.
// The stable sort in svg_nodes() falls back on that order for groups with equally many paths.
void add_box(BitmapToCrossStitch::ColorBoxes& boxes, const toolkit::Rgb& color, Geometry box) {
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& e) { return e.first == color; });
    if (it == boxes.end()) {
        boxes.emplace_back(color, std::vector<Geometry>{});
        it = std::prev(boxes.end());
    }
    it->second.push_back(std::move(box));
}

// The image laid into the document's outline of it: resized to the bounding box of the
// outline, then mapped so that its corners land on the outline's corners.
std::optional<Raster> rasterise(const DecodedImage& decoded, const std::vector<Point>& ring,
                                const std::array<double, 4>& bounds, int width, int height) {
    // Images with a palette are resized by nearest pixel, which brings in no mixed colours at this
    // step; the others are smoothed.
    Raster resized =
        decoded.palette ? resize_nearest(decoded.raster, width, height) : resize_bicubic(decoded.raster, width, height);
    const std::array<Point, 4> sources{Point{0, 0}, Point{double(width), 0}, Point{double(width), double(height)},
                                       Point{0, double(height)}};
    std::array<Point, 4> targets;
    // Corners are paired by index, so the ring has to run top-left, top-right, bottom-right,
    // bottom-left as the sources do; another start would turn the picture. Subtracting the box's
    // corner gives raster coordinates: with bounds starting at (100, 40), the point (110, 45)
    // becomes (10, 5). The caller has made sure that the ring has four points.
    for (std::size_t i = 0; i < 4; ++i) targets[i] = Point{ring[i].x - bounds[0], ring[i].y - bounds[1]};
    const auto coefficients = perspective_coefficients(targets, sources);
    if (!coefficients) return std::nullopt;
    return perspective(resized, *coefficients);
}

}  // namespace

// For example "12, 300, 7; 9" is read as 12, 255, 7 and 9, which gives the one colour (12, 255,
// 7); the 9 is left over and dropped.
std::vector<toolkit::Rgb> parse_rgb_list(std::string_view text) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (!toolkit::is_digit(text[i])) {
            ++i;
            continue;
        }
        // Runs of digits only: a sign or a point in between parts numbers.
        const auto number = toolkit::scan_integer(text.substr(i), {.saturate = true});
        // The result is used unchecked because the scan starts on a digit, and saturation covers
        // runs too long for the number type. The cap at 255 comes before the narrowing to a byte,
        // which would otherwise wrap 300 to 44.
        numbers.push_back(static_cast<int>(std::min(number->value, 255LL)));
        i += number->length;
    }
    std::vector<toolkit::Rgb> out;
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3)
        out.push_back({std::uint8_t(numbers[i]), std::uint8_t(numbers[i + 1]), std::uint8_t(numbers[i + 2])});
    return out;
}

std::optional<std::string> read_image_reference(std::string_view href) {
    if (href.starts_with("file")) {
        // The path starts after seven characters: the scheme, the colon and two slashes. An
        // absolute path therefore keeps its own leading slash, and a reference no longer than that
        // has no path to read.
        if (href.size() <= 7) return std::nullopt;
        return read_regular_file(percent_decoded(href.substr(7)));
    }
    if (href.starts_with("data")) {
        const auto comma = href.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        // Base64 text is a third longer than its data.
        if ((href.size() - comma) / 4 * 3 > MAX_IMAGE_BYTES + 3) return std::nullopt;
        return toolkit::base64_decoded(href.substr(comma + 1), toolkit::Base64Reading::lenient);
    }
    // References with another beginning, such as a bare relative path, end here, and the converter
    // then has no raster.
    return std::nullopt;
}

// The order of the steps matters: the clip rings and the raster are both placed relative to
// `bounds_`, so that is filled first. Each early return leaves an object that can still be called,
// with an empty raster.
BitmapToCrossStitch::BitmapToCrossStitch(host::Document* document, const ImageObject& bitmap, std::vector<int> palette)
    : document_(document), node_(bitmap.node), palette_(std::move(palette)) {
    const Geometry outline = ensure_multi_polygon(bitmap.original_shape());
    // Two outlines are in play. The unclipped one gives `bounds_` and places the raster; the
    // clipped one gives `shape_` for the stitch grid and `shape_bounds_` for the corner where the
    // pixel boxes start.
    shape_ = bitmap.shape();
    // A node without a parent keeps an empty transform, and svg_nodes() then writes no transform
    // attribute.
    if (node_.parent()) correction_transform_ = get_correction_transform(node_);
    if (outline.is_empty()) return;
    const auto box = outline.bounds();
    bounds_ = {box.left, box.top, box.right, box.bottom};
    if (!shape_.is_empty()) {
        const auto sb = shape_.bounds();
        shape_bounds_ = {sb.left, sb.top, sb.right, sb.bottom};
    }
    // No clip path and an empty one differ: without one `clip_rings_` stays unset and apply_clip()
    // changes nothing, while a clip without polygons sets an empty list, which masks out the whole
    // image.
    if (const auto& clip = bitmap.clip_shape()) {
        std::vector<std::vector<std::vector<Point>>> rings;
        const Geometry polygons = ensure_multi_polygon(*clip);
        for (const GeometryView& polygon : polygons.parts()) {
            std::vector<std::vector<Point>> own;
            auto moved = [&](const GeometryView& ring) {
                std::vector<Point> pts = ring.coords();
                for (Point& p : pts) p = Point{p.x - bounds_[0], p.y - bounds_[1]};
                return pts;
            };
            // The outer ring has to come first, because apply_clip() takes index 0 as the area and
            // the later rings as holes.
            own.push_back(moved(polygon.exterior_ring()));
            for (const GeometryView& hole : polygon.interior_rings()) own.push_back(moved(hole));
            rings.push_back(std::move(own));
        }
        clip_rings_ = std::move(rings);
    }

    // Everything below may make the image unusable; original_image_ then stays empty.
    const double fw = std::floor(bounds_[2] - bounds_[0]), fh = std::floor(bounds_[3] - bounds_[1]);
    // The negated test also turns away sizes that are not a number. The product is compared as a
    // double before the casts below, so an enormous outline cannot overflow an int. A box of 120.7
    // by 80.2 units gives a raster of 120 by 80 pixels.
    if (!(fw >= 1 && fh >= 1) || fw * fh > double(MAX_IMAGE_PIXELS)) return;
    const int width = static_cast<int>(fw), height = static_cast<int>(fh);
    const std::vector<Point> ring = outline.geometry_n(0).exterior_ring().coords();
    // rasterise() reads the first four points without checking.
    if (ring.size() < 4) return;
    const auto href = node_.get("xlink:href");
    if (!href || href->empty()) return;
    const auto data = read_image_reference(*href);
    if (!data) return;
    const auto decoded = decode_image(*data);
    if (!decoded) return;
    // This can still be empty, when no perspective mapping exists for the four corners.
    original_image_ = rasterise(*decoded, ring, bounds_, width, height);
}

std::vector<toolkit::Rgb> BitmapToCrossStitch::_get_color_palette(const CrossStitchSettings& settings) const {
    std::vector<toolkit::Rgb> colors;
    // An empty result from a chosen method, say a text without digits or a palette path left
    // blank, acts like no method at all: apply_color_corrections() then reduces by number of
    // colours.
    switch (static_cast<int>(cross_setting_number(settings, "color_method"))) {
        case 1:
            for (std::size_t i = 0; i + 2 < palette_.size(); i += 3) {
                // Clamped before the narrowing, so that out-of-range values end at 0 or 255
                // instead of wrapping around.
                auto ch = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
                colors.push_back({ch(palette_[i]), ch(palette_[i + 1]), ch(palette_[i + 2])});
            }
            break;
        case 2: colors = parse_rgb_list(cross_setting_text(settings, "bitmap_rgb_colors")); break;
        case 3: {
            const std::string path = cross_setting_text(settings, "bitmap_gimp_palette");
            if (path.empty()) break;
            const ThreadPalette palette{std::filesystem::path(path)};
            for (const ThreadColor& thread : palette) {
                const toolkit::Rgb c = thread.rgb_rounded();
                // Threads that round to the same colour are taken once, so repeats do not use up
                // the limited places. The size is tested after each thread, which ends the loop as
                // soon as the palette is full.
                if (std::find(colors.begin(), colors.end(), c) == colors.end()) colors.push_back(c);
                if (colors.size() == MAX_PALETTE_COLORS) break;
            }
            break;
        }
        default: break;
    }
    // The quantiser's palette holds at most 256 colours: the first ones count.
    if (colors.size() > MAX_PALETTE_COLORS) colors.resize(MAX_PALETTE_COLORS);
    return colors;
}

// The steps build on each other: the alpha is thresholded and set aside, the colours are adjusted
// and reduced, the alpha is put back, and the background goes last because it is looked for among
// the reduced colours.
std::optional<Raster> BitmapToCrossStitch::apply_color_corrections(const std::optional<Raster>& source,
                                                                   const CrossStitchSettings& settings) const {
    if (!source) return std::nullopt;
    Raster image = *source;
    // The setting is a percentage, turned into an alpha value and rounded down: 50 gives 127.
    const int threshold =
        static_cast<int>(std::floor(cross_setting_number(settings, "bitmap_transparency_threshold") * 255 / 100));
    threshold_alpha(image, threshold);
    // Kept here because flattening on white blends the alpha into the colours; the background step
    // below needs it too.
    std::vector<std::uint8_t> mask(image.pixel_count());
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = image.pixels()[i].a;

    enhance_saturation(image, cross_setting_number(settings, "bitmap_saturation"));
    enhance_brightness(image, cross_setting_number(settings, "bitmap_brightness"));
    enhance_contrast(image, cross_setting_number(settings, "bitmap_contrast"));
    flatten_on_white(image);

    const std::vector<toolkit::Rgb> palette = _get_color_palette(settings);
    if (palette.empty()) {
        // A setting of zero or less still asks for one colour.
        const int colors = std::max(1, static_cast<int>(cross_setting_number(settings, "bitmap_num_colors")));
        const int method = static_cast<int>(cross_setting_number(settings, "bitmap_quantize_method"));
        // Only 0 and 2 are singled out; any other number takes MaximumCoverage.
        const QuantizeMethod m = method == 0   ? QuantizeMethod::MedianCut
                                 : method == 2 ? QuantizeMethod::FastOctree
                                               : QuantizeMethod::MaximumCoverage;
        map_to_palette(image, quantize_palette(image, colors, m, 5));
    } else {
        map_to_palette(image, palette);
    }
    for (std::size_t i = 0; i < mask.size(); ++i) image.pixels()[i].a = mask[i];

    std::optional<Rgba> background;
    switch (static_cast<int>(cross_setting_number(settings, "bitmap_remove_background"))) {
        case 1: {
            // Black is the target when the setting is missing or has fewer than three entries, and
            // an entry that is not a number counts as 0.
            int target[3] = {0, 0, 0};
            if (const auto it = settings.find("bitmap_background_color");
                it != settings.end() && it->is_array() && it->size() >= 3)
                for (std::size_t k = 0; k < 3; ++k)
                    if ((*it)[k].is_number()) target[k] = static_cast<int>((*it)[k].get<double>());
            // Takes the visible colour nearest to the target by squared distance, so the setting
            // need not match the image exactly. For a target of (250, 250, 250), white is 75 away
            // and (200, 200, 200) is 7500 away, so white goes. -1 means none found yet; on a tie
            // the first colour stays. If no colour is visible, no background is removed.
            long best = -1;
            for (const auto& [color, count] : color_counts(image)) {
                if (color.a == 0) continue;
                const long d = long(color.r - target[0]) * (color.r - target[0]) +
                               long(color.g - target[1]) * (color.g - target[1]) +
                               long(color.b - target[2]) * (color.b - target[2]);
                if (best < 0 || d < best) {
                    best = d;
                    background = color;
                }
            }
            break;
        }
        case 2: background = most_frequent_color(image); break;
        default: break;
    }
    if (background) {
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const Rgba& p = image.pixels()[i];
            const auto diff = [](std::uint8_t a, std::uint8_t b) {
                return static_cast<std::uint8_t>(a > b ? a - b : b - a);
            };
            // The grey level of the difference from the background decides whether a pixel stays.
            // The background colour itself gives 0 and becomes transparent; with a mask of 255 a
            // grey of 1 is already enough for full alpha. Pixels that were transparent have a mask
            // of 0 and remain so.
            const unsigned grey = luma(diff(p.r, background->r), diff(p.g, background->g), diff(p.b, background->b));
            const unsigned alpha = mask[i] * grey / 255;
            image.pixels()[i].a = alpha > 0 ? 255 : 0;
        }
    }
    return image;
}

// Rings are painted in order and the last one wins, so a hole written with 0 cuts into the outer
// ring written with 255 before it. What no ring covers keeps the initial 0.
Raster BitmapToCrossStitch::apply_clip(Raster image) const {
    if (!clip_rings_) return image;
    std::vector<std::uint8_t> mask(image.pixel_count(), 0);
    for (const auto& polygon : *clip_rings_)
        for (std::size_t r = 0; r < polygon.size(); ++r)
            fill_polygon(mask, image.width(), image.height(), polygon[r], r == 0 ? 255 : 0);
    multiply_alpha(image, mask);
    return image;
}

Raster BitmapToCrossStitch::combine_images(Raster image1, const Raster& image2,
                                           std::pair<double, double> offset) const {
    // The fraction is cut off toward zero: a left edge of 30.8 with an offset of 10.5 pastes at
    // column 20. The preview passes the joint corner of its images as the offset, so its positions
    // do not go negative.
    const int x = static_cast<int>(std::trunc(bounds_[0] - offset.first));
    const int y = static_cast<int>(std::trunc(bounds_[1] - offset.second));
    paste(image1, image2, x, y);
    return image1;
}

BitmapToCrossStitch::ColorBoxes BitmapToCrossStitch::_get_color_boxes_from_pixels(
    const CrossStitchSettings& settings) const {
    ColorBoxes boxes;
    auto corrected = apply_color_corrections(original_image_, settings);
    if (!corrected) return boxes;
    Raster image = apply_clip(std::move(*corrected));
    // Transparent margins are cut away first, so the first drawn column and row land on the corner
    // of the clipped outline.
    if (const auto b = opaque_bounds(image)) image = crop(image, (*b)[0], (*b)[1], (*b)[2], (*b)[3]);
    const double bw = cross_setting_number(settings, "box_x") * PIXELS_PER_MM;
    const double bh = cross_setting_number(settings, "box_y") * PIXELS_PER_MM;
    // Box sizes of zero or below, or not a number, give no boxes.
    if (!(bw > 0 && bh > 0)) return boxes;
    const double left = shape_bounds_[0], top = shape_bounds_[1];
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba& p = image.at(x, y);
            // Partly transparent pixels are left out as well, not just empty ones.
            if (p.a < 255) continue;
            // The pixel index counts boxes here, not user units, so the result has its own size:
            // 100 pixels across with 2 mm boxes make a design 200 mm wide.
            const double x0 = left + x * bw, y0 = top + y * bh;
            add_box(boxes, {p.r, p.g, p.b}, Geometry::box(x0, y0, x0 + bw, y0 + bh));
        }
    return boxes;
}

// The clip path is not applied to the raster on this route; it takes effect through the grid,
// which is laid over the clipped outline.
BitmapToCrossStitch::ColorBoxes BitmapToCrossStitch::_get_color_boxes(const CrossStitchSettings& settings) const {
    ColorBoxes boxes;
    const auto image = apply_color_corrections(original_image_, settings);
    if (!image) return boxes;
    Geometry shape;
    {
        // Just the cloning happens under the lock, so threads sharing the converter can compute
        // their grids side by side.
        std::lock_guard lock(*shape_mutex_);
        shape = shape_.clone();
    }
    CrossGridParams params;
    params.pattern_size = {cross_setting_number(settings, "box_x") * PIXELS_PER_MM,
                           cross_setting_number(settings, "box_y") * PIXELS_PER_MM};
    // Lower settings are raised to 75: 50 becomes 75, while 90 stays 90.
    params.coverage = std::max(75.0, cross_setting_number(settings, "coverage"));
    params.cross_stitch_method = "simple_cross";
    params.cross_offset = _get_grid_offset(settings);
    params.canvas_grid_origin = cross_setting_bool(settings, "align_with_canvas");
    params.thread_count = 4;
    const CrossGeometries grid(shape, params);
    for (const auto& b : grid.boxes) {
        // The image exactly under the box; parts outside the raster are transparent.
        const int x0 = static_cast<int>(std::nearbyint(b[0].x - bounds_[0]));
        const int y0 = static_cast<int>(std::nearbyint(b[0].y - bounds_[1]));
        const int x1 = static_cast<int>(std::nearbyint(b[2].x - bounds_[0]));
        const int y1 = static_cast<int>(std::nearbyint(b[2].y - bounds_[1]));
        // A box narrower than a pixel can round to nothing, as 10.1 to 10.4 does, and is skipped.
        if (x1 <= x0 || y1 <= y0) continue;
        const auto color = most_frequent_color(crop(*image, x0, y0, x1, y1));
        // A box whose most frequent colour is not fully opaque stays empty, even if some drawn
        // pixels lie in it.
        if (!color || color->a < 255) continue;
        add_box(boxes, {color->r, color->g, color->b}, Geometry::box(b[0].x, b[0].y, b[2].x, b[2].y));
    }
    return boxes;
}

std::vector<host::Node> BitmapToCrossStitch::svg_nodes(host::Document& document, const CrossStitchSettings& settings,
                                                       bool apply_transform) const {
    ColorBoxes boxes = cross_setting_bool(settings, "pixel_by_pixel") ? _get_color_boxes_from_pixels(settings)
                                                                      : _get_color_boxes(settings);
    std::vector<std::pair<std::size_t, host::Node>> groups;
    for (auto& [color, color_boxes] : boxes) {
        const std::string text = pixelate_color_text(color);
        host::Node group = document.create_element("svg:g");
        group.set_label(text);
        const Geometry outline = _prepare_outline(std::move(color_boxes), settings);
        // Counts the paths of the group, so the sort below goes by number of separate pieces and
        // not by area.
        std::size_t count = 0;
        for (const GeometryView& polygon : outline.parts()) {
            host::Node path = pixelated_path(document, polygon, text);
            if (apply_transform && !correction_transform_.empty()) path.set("transform", correction_transform_);
            group.append(path);
            ++count;
        }
        groups.emplace_back(count, group);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<host::Node> out;
    out.reserve(groups.size());
    for (auto& [count, group] : groups) out.push_back(group);
    return out;
}

std::vector<host::Node> BitmapToCrossStitch::svg_nodes(const CrossStitchSettings& settings,
                                                       bool apply_transform) const {
    return svg_nodes(node_.document(), settings, apply_transform);
}

}  // namespace korvanell
