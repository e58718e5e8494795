#pragma once

// Tartan settings as stored on an outline (`korvanell:tartan`), their stripe lists, and the
// stripe shapes that a fill or a drawing lays over an outline: per colour the band polygons
// of the wide stripes and the lines of the narrow ones.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/tartan/palette.h"
#include "lib/utils/geometry.h"
#include "toolkit/box.h"

namespace korvanell::tartan {

using Settings = nlohmann::ordered_json;

// The settings of a node: when it has no `korvanell:tartan` attribute (or an empty one) the
// seven values a fill uses, in the order palette, rotate, offset_x, offset_y, symmetry, scale,
// min_stripe_width; otherwise the stored object exactly, nothing merged in. Stored text that
// is not JSON throws KorvanellException naming the attribute.
Settings get_tartan_settings(const host::Node& node);

// A value of the settings; a missing key or a value of another type throws
// KorvanellException naming the attribute and the key. Numbers may be whole or not.
std::string setting_text(const Settings& settings, std::string_view key);
double setting_number(const Settings& settings, std::string_view key);
bool setting_bool(const Settings& settings, std::string_view key);

// The rendered width in mm of one direction (0 warp, 1 weft) of the settings' sett, at the
// settings' scale and minimum stripe width.
double get_palette_width(const Settings& settings, int direction = 0);

// The warp and weft stripes of the settings' sett. A direction whose rendered width is 0, or
// in which no stripe is sewn, is empty; with warp and weft equal the weft is the warp.
std::array<StripeList, 2> get_tartan_stripes(const Settings& settings);

// A map from colour text to a value that keeps the order in which colours were added.
template <class Value>
class ColorMap {
public:
    using Entry = std::pair<std::string, Value>;

    // The colour's value, added (default-made) at the end when the colour is new.
    Value& operator[](std::string_view color) {
        if (Value* found = find(color)) return *found;
        entries_.emplace_back(std::string(color), Value{});
        return entries_.back().second;
    }
    Value* find(std::string_view color) {
        for (Entry& entry : entries_)
            if (entry.first == color) return &entry.second;
        return nullptr;
    }
    const Value* find(std::string_view color) const {
        for (const Entry& entry : entries_)
            if (entry.first == color) return &entry.second;
        return nullptr;
    }
    bool contains(std::string_view color) const { return find(color) != nullptr; }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    // Colours are few (one per stripe colour of a sett): a list beats a hash table here.
    std::vector<Entry> entries_;
};

// The bands and lines of one colour.
struct StripeShapes {
    std::vector<Geometry> polygons;
    std::vector<Geometry> lines;
};

// One entry of a full sett.
struct SettEntry {
    std::optional<std::string> color;  // absent: nothing is sewn over the width
    double width = 0;                  // px
    bool is_stroke = false;            // a zero-width line instead of a band
    bool render = true;

    bool operator==(const SettEntry&) const = default;
};

// The colour that fills the width of a fill spacer (render 2) before any wide stripe came.
std::optional<std::string> _get_last_fill_color(const StripeList& stripes, bool symmetry, double scale,
                                                double min_stripe_width);

// One repeat of the pattern in px: narrow stripes (at or below the minimum width in mm after
// scaling) become lines with half their width on each side, a reflective sett is mirrored at
// its pivots.
std::vector<SettEntry> _stripes_to_sett(const StripeList& stripes, bool symmetry, double scale,
                                        double min_stripe_width);

// More entries than this over one box would cost more than any real tartan needs; a sett that
// narrow is laid as nothing.
inline constexpr std::size_t MAX_SCAN_ENTRIES = 100000;

// Lays one direction's stripes again and again across `dimensions` (warp: vertical bands along
// x; weft: horizontal bands along y), rotated by `rotation` degrees about `center`, and gives
// per colour the band polygons (united, and clipped to the outline when `intersect_outline`)
// and the lines cut to the outline, in the order the colours were first met.
ColorMap<StripeShapes> stripes_to_shapes(const StripeList& stripes, const Box& dimensions, const GeometryView& outline,
                                         double rotation, Point center, bool symmetry, double scale,
                                         double min_stripe_width, bool weft = false, bool intersect_outline = true);

// Per colour: the bands united and kept as polygons, the shapes outside the outline dropped.
ColorMap<StripeShapes> _merge_polygons(ColorMap<StripeShapes> shapes, const GeometryView& outline,
                                       bool intersect_outline = true);

// Lines are sewn after all bands: the last band colour that also has lines moves to the end of
// the bands and the start of the lines, so that one colour change is saved.
template <class Fill, class Stroke>
void sort_fills_and_strokes(ColorMap<Fill>& fills, ColorMap<Stroke>& strokes) {
    const std::string* chosen = nullptr;
    for (const auto& [color, value] : fills)
        if (strokes.contains(color)) chosen = &color;
    if (!chosen) return;
    const std::string color = *chosen;

    auto& fill_entries = fills.entries();
    auto fill_at =
        std::find_if(fill_entries.begin(), fill_entries.end(), [&](const auto& e) { return e.first == color; });
    std::rotate(fill_at, fill_at + 1, fill_entries.end());

    auto& stroke_entries = strokes.entries();
    auto stroke_at =
        std::find_if(stroke_entries.begin(), stroke_entries.end(), [&](const auto& e) { return e.first == color; });
    std::rotate(stroke_entries.begin(), stroke_at, stroke_at + 1);
}

}  // namespace korvanell::tartan
