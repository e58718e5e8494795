#pragma once

// The names under which the system stores things in SVG documents.
//
// Qualified names are kept in the "prefix:local" form because that is how the host
// document addresses tags and attributes; every prefix maps to exactly one namespace
// name (see the *_NS constants), so the two forms carry the same information.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/namespaces.h"

namespace korvanell {

// The namespace names are the host's: documents are parsed and written with them.
inline constexpr std::string_view SVG_NS = host::SVG_NS_URI;
inline constexpr std::string_view XLINK_NS = host::XLINK_NS_URI;
inline constexpr std::string_view INKSCAPE_NS = host::INKSCAPE_NS_URI;
inline constexpr std::string_view SODIPODI_NS = host::SODIPODI_NS_URI;
inline constexpr std::string_view KORVANELL_NS = host::KORVANELL_NS_URI;

// The prefixes that XPath queries and written documents use, in a fixed order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> NSS = {{
    {"svg", SVG_NS},
    {"inkscape", INKSCAPE_NS},
    {"sodipodi", SODIPODI_NS},
    {"xlink", XLINK_NS},
    {"korvanell", KORVANELL_NS},
}};

inline constexpr std::string_view SVG_PATH_TAG = "svg:path";
inline constexpr std::string_view SVG_LINE_TAG = "svg:line";
inline constexpr std::string_view SVG_POLYLINE_TAG = "svg:polyline";
inline constexpr std::string_view SVG_POLYGON_TAG = "svg:polygon";
inline constexpr std::string_view SVG_RECT_TAG = "svg:rect";
inline constexpr std::string_view SVG_ELLIPSE_TAG = "svg:ellipse";
inline constexpr std::string_view SVG_CIRCLE_TAG = "svg:circle";
inline constexpr std::string_view SVG_TEXT_TAG = "svg:text";
inline constexpr std::string_view SVG_TSPAN_TAG = "svg:tspan";
inline constexpr std::string_view SVG_DEFS_TAG = "svg:defs";
inline constexpr std::string_view SVG_GROUP_TAG = "svg:g";
inline constexpr std::string_view SVG_LINK_TAG = "svg:a";
inline constexpr std::string_view SVG_SYMBOL_TAG = "svg:symbol";
inline constexpr std::string_view SVG_USE_TAG = "svg:use";
inline constexpr std::string_view SVG_IMAGE_TAG = "svg:image";
inline constexpr std::string_view SVG_CLIPPATH_TAG = "svg:clipPath";
inline constexpr std::string_view SVG_MASK_TAG = "svg:mask";
inline constexpr std::string_view SVG_METADATA_TAG = "svg:metadata";

inline constexpr std::string_view INKSCAPE_LABEL = "inkscape:label";
inline constexpr std::string_view INKSCAPE_GROUPMODE = "inkscape:groupmode";
inline constexpr std::string_view CONNECTION_START = "inkscape:connection-start";
inline constexpr std::string_view CONNECTION_END = "inkscape:connection-end";
inline constexpr std::string_view CONNECTOR_TYPE = "inkscape:connector-type";
inline constexpr std::string_view INKSCAPE_DOCUMENT_UNITS = "inkscape:document-units";
inline constexpr std::string_view ORIGINAL_D = "inkscape:original-d";
inline constexpr std::string_view PATH_EFFECT = "inkscape:path-effect";

inline constexpr std::string_view XLINK_HREF = "xlink:href";

inline constexpr std::string_view SODIPODI_NAMEDVIEW = "sodipodi:namedview";
inline constexpr std::string_view SODIPODI_GUIDE = "sodipodi:guide";
inline constexpr std::string_view SODIPODI_ROLE = "sodipodi:role";
inline constexpr std::string_view SODIPODI_INSENSITIVE = "sodipodi:insensitive";
inline constexpr std::string_view SODIPODI_NODETYPES = "sodipodi:nodetypes";

inline constexpr std::string_view KORVANELL_LETTERING = "korvanell:lettering";
// The id of each glyph layer of a font file: this prefix and the glyph's name.
inline constexpr std::string_view GLYPH_LAYER_PREFIX = "GlyphLayer-";
inline constexpr std::string_view KORVANELL_TARTAN = "korvanell:tartan";
inline constexpr std::string_view KORVANELL_SATIN_MULTICOLOR = "korvanell:satin-multicolor";

// Shapes that can become embroidery elements, in this order.
inline constexpr std::array<std::string_view, 7> EMBROIDERABLE_TAGS = {
    SVG_PATH_TAG, SVG_LINE_TAG, SVG_POLYLINE_TAG, SVG_POLYGON_TAG, SVG_RECT_TAG, SVG_ELLIPSE_TAG, SVG_CIRCLE_TAG,
};
// Objects the document walk only returns for troubleshooting.
inline constexpr std::array<std::string_view, 2> NOT_EMBROIDERABLE_TAGS = {SVG_IMAGE_TAG, SVG_TEXT_TAG};
inline constexpr std::array<std::string_view, 3> SVG_OBJECT_TAGS = {SVG_ELLIPSE_TAG, SVG_CIRCLE_TAG, SVG_RECT_TAG};

// True when `tag` is one of `tags`.
template <std::size_t N>
constexpr bool tag_in(std::string_view tag, const std::array<std::string_view, N>& tags) {
    for (auto t : tags)
        if (t == tag) return true;
    return false;
}

// The embroidery parameter attributes: parameter name -> "korvanell:<name>", in their
// fixed order. Only names of this table are parameters; asking for any other name is a
// caller error and throws std::out_of_range naming the key.
struct AttribEntry {
    std::string_view name;
    std::string_view qualified;
};

#define KORVANELL_ATTRIB_ENTRY(n) \
    AttribEntry { #n, "korvanell:" #n }
#define KV KORVANELL_ATTRIB_ENTRY
inline constexpr std::array<AttribEntry, 136> KORVANELL_ATTRIB_LIST = {
    KV(min_stitch_length_mm),
    KV(min_jump_stitch_length_mm),
    KV(ties),
    KV(force_lock_stitches),
    KV(lock_start),
    KV(lock_start_scale_mm),
    KV(lock_start_scale_percent),
    KV(lock_custom_start),
    KV(lock_end),
    KV(lock_end_scale_mm),
    KV(lock_end_scale_percent),
    KV(lock_custom_end),
    KV(clone),
    KV(flip_angle),
    KV(polyline),
    KV(auto_fill),
    KV(fill),
    KV(fill_method),
    KV(angle),
    KV(contour_strategy),
    KV(guided_fill_strategy),
    KV(guided_fill_angle),
    KV(join_style),
    KV(avoid_self_crossing),
    KV(smoothness_mm),
    KV(clockwise),
    KV(reverse),
    KV(meander_pattern),
    KV(meander_scale_percent),
    KV(meander_angle),
    KV(expand_mm),
    KV(fill_underlay),
    KV(fill_underlay_angle),
    KV(fill_underlay_inset_mm),
    KV(fill_underlay_max_stitch_length_mm),
    KV(fill_underlay_row_spacing_mm),
    KV(fill_underlay_skip_last),
    KV(max_stitch_length_mm),
    KV(row_spacing_mm),
    KV(end_row_spacing_mm),
    KV(skip_last),
    KV(stitch_position_method),
    KV(staggers),
    KV(underlay_underpath),
    KV(underpath),
    KV(stop_at_ending_point),
    KV(flip),
    KV(clip),
    KV(rows_per_thread),
    KV(herringbone_width_mm),
    KV(tartan_angle),
    KV(enable_random_stitch_length),
    KV(random_stitch_length_jitter_percent),
    KV(gap_fill_rows),
    KV(pattern_size_mm),
    KV(fill_coverage),
    KV(cross_stitch_method),
    KV(max_cross_stitch_length_mm),
    KV(cross_offset_mm),
    KV(cross_rotation),
    KV(cross_thread_count),
    KV(canvas_grid_origin),
    KV(stroke_method),
    KV(bean_stitch_repeats),
    KV(repeats),
    KV(running_stitch_length_mm),
    KV(running_stitch_tolerance_mm),
    KV(cutwork_needle),
    KV(zigzag_width_mm),
    KV(manual_pattern_placement),
    KV(flip_copies),
    KV(line_count),
    KV(min_line_dist_mm),
    KV(satin_guide_pattern_position),
    KV(exponent),
    KV(flip_exponent),
    KV(skip_start),
    KV(skip_end),
    KV(scale_axis),
    KV(scale_start),
    KV(scale_end),
    KV(rotate_ripples),
    KV(grid_size_mm),
    KV(grid_first),
    KV(satin_column),
    KV(satin_method),
    KV(short_stitch_distance_mm),
    KV(short_stitch_inset),
    KV(reverse_rails),
    KV(swap_satin_rails),
    KV(center_walk_underlay),
    KV(center_walk_underlay_stitch_length_mm),
    KV(center_walk_underlay_stitch_tolerance_mm),
    KV(center_walk_underlay_repeats),
    KV(center_walk_underlay_position),
    KV(contour_underlay),
    KV(contour_underlay_stitch_length_mm),
    KV(contour_underlay_stitch_tolerance_mm),
    KV(contour_underlay_inset_mm),
    KV(contour_underlay_inset_percent),
    KV(push_compensation_mm),
    KV(zigzag_underlay),
    KV(zigzag_spacing_mm),
    KV(zigzag_underlay_inset_mm),
    KV(zigzag_underlay_inset_percent),
    KV(zigzag_underlay_spacing_mm),
    KV(zigzag_underlay_max_stitch_length_mm),
    KV(e_stitch),
    KV(stroke_pull_compensation_mm),
    KV(zigzag_angle),
    KV(pull_compensation_mm),
    KV(pull_compensation_percent),
    KV(stroke_first),
    KV(random_width_decrease_percent),
    KV(random_width_increase_percent),
    KV(random_zigzag_spacing_percent),
    KV(split_method),
    KV(split_staggers),
    KV(random_split_phase),
    KV(random_split_jitter_percent),
    KV(min_random_split_length_mm),
    KV(running_stitch_position),
    KV(start_at_nearest_point),
    KV(end_at_nearest_point),
    KV(invisible_layers),
    KV(layer_visibility),
    KV(ignore_object),
    KV(trim_after),
    KV(stop_after),
    KV(random_seed),
    KV(manual_stitch),
    KV(grid_size),
    KV(sew_stack_only),
    KV(sew_stack),
    KV(pattern_interval),
    KV(pattern_offset),
};
#undef KV
#undef KORVANELL_ATTRIB_ENTRY

class AttribTable {
public:
    constexpr AttribTable() {
        for (std::size_t i = 0; i < KORVANELL_ATTRIB_LIST.size(); ++i) {
            std::size_t slot = hash(KORVANELL_ATTRIB_LIST[i].name) & (SLOTS - 1);
            while (slots_[slot]) slot = (slot + 1) & (SLOTS - 1);
            slots_[slot] = static_cast<std::uint16_t>(i + 1);
        }
    }

    // The qualified attribute name of a parameter; throws std::out_of_range for others.
    std::string_view at(std::string_view name) const;
    std::string_view operator[](std::string_view name) const { return at(name); }
    constexpr bool contains(std::string_view name) const { return index_of(name) < size(); }

    constexpr const AttribEntry* begin() const { return KORVANELL_ATTRIB_LIST.data(); }
    constexpr const AttribEntry* end() const { return KORVANELL_ATTRIB_LIST.data() + KORVANELL_ATTRIB_LIST.size(); }
    constexpr std::size_t size() const { return KORVANELL_ATTRIB_LIST.size(); }

    // The position of a parameter in the table, size() when it is not a parameter. Every
    // parameter read asks this, tens of times per element: one hash and, almost always, one
    // comparison.
    constexpr std::size_t index_of(std::string_view name) const {
        for (std::size_t slot = hash(name) & (SLOTS - 1); slots_[slot]; slot = (slot + 1) & (SLOTS - 1)) {
            const std::size_t i = slots_[slot] - 1u;
            if (KORVANELL_ATTRIB_LIST[i].name == name) return i;
        }
        return size();
    }

private:
    // Open addressing at a load under a third keeps probe runs short.
    static constexpr std::size_t SLOTS = 512;  // 2^9, as many as the hash gives
    static_assert(KORVANELL_ATTRIB_LIST.size() * 3 < SLOTS);

    // The length and four characters tell the parameters apart well enough for a table this
    // sparse, and cost the same for long names as for short ones.
    static constexpr std::size_t hash(std::string_view s) {
        if (s.empty()) return 0;
        const auto at = [s](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
        const std::size_t n = s.size();
        std::uint32_t h = static_cast<std::uint32_t>(n);
        h = h * 131u + at(0);
        h = h * 131u + at(n / 2);
        h = h * 131u + at(n - 1);
        h = h * 131u + at(n > 2 ? n - 3 : 0);
        return (h * 2654435761u) >> 23;  // the top 9 bits
    }

    std::array<std::uint16_t, SLOTS> slots_{};  // entry index + 1; 0 is an empty slot
};

inline constexpr AttribTable KORVANELL_ATTRIBS{};

}  // namespace korvanell
