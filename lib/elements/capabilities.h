#pragma once

// What this build of the program can stitch, in one table. Classification, validation and
// the parameter dialog read it, so that an element kind or a stitch method that is not
// built yet is reported with a validation error that names the element, instead of
// vanishing from a design or being sewn some other way.
//
// The fill and stroke methods are parsed once, when an element first reads its method,
// into the enums below; the document keeps the method's text (the `id` of a row), and a
// text that names no method reads as the kind's default method.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvanell {

// The fill methods, in the order the parameter dialog offers them.
enum class FillMethod : std::uint8_t {
    tatami_fill,
    circular_fill,
    contour_fill,
    cross_stitch,
    guided_fill,
    linear_gradient_fill,
    meander_fill,
    tartan_fill,
    legacy_fill,
};

// The stroke methods, in the order the parameter dialog offers them.
enum class StrokeMethod : std::uint8_t {
    running_stitch,
    ripple_stitch,
    zigzag_stitch,
    manual_stitch,
};

// The stitching element kinds that classification makes of a shape.
enum class ElementKind : std::uint8_t {
    fill_stitch,
    stroke,
    satin_column,
    clone,
    stitch_layers,
};

// One row of the table: the key, its text (the stored method id, or the kind's class name)
// and whether this build stitches it.
template <class Key>
struct Capability {
    Key key;
    std::string_view id;
    bool built;
};

// Rows in the order of their enum, so that a key is its own row index.
inline constexpr std::array<Capability<FillMethod>, 9> FILL_METHOD_CAPABILITIES = {{
    {FillMethod::tatami_fill, "tatami_fill", true},
    {FillMethod::circular_fill, "circular_fill", true},
    {FillMethod::contour_fill, "contour_fill", true},
    {FillMethod::cross_stitch, "cross_stitch", true},
    {FillMethod::guided_fill, "guided_fill", true},
    {FillMethod::linear_gradient_fill, "linear_gradient_fill", true},
    {FillMethod::meander_fill, "meander_fill", true},
    {FillMethod::tartan_fill, "tartan_fill", true},
    {FillMethod::legacy_fill, "legacy_fill", true},
}};

inline constexpr std::array<Capability<StrokeMethod>, 4> STROKE_METHOD_CAPABILITIES = {{
    {StrokeMethod::running_stitch, "running_stitch", true},
    {StrokeMethod::ripple_stitch, "ripple_stitch", true},
    {StrokeMethod::zigzag_stitch, "zigzag_stitch", true},
    {StrokeMethod::manual_stitch, "manual_stitch", true},
}};

// A kind that becomes built must also be made by classification (lib/classification/nodes.cpp
// checks this at compile time).
inline constexpr std::array<Capability<ElementKind>, 5> ELEMENT_KIND_CAPABILITIES = {{
    {ElementKind::fill_stitch, "FillStitch", true},
    {ElementKind::stroke, "Stroke", true},
    {ElementKind::satin_column, "SatinColumn", true},
    {ElementKind::clone, "Clone", true},
    {ElementKind::stitch_layers, "SewStack", true},
}};

namespace capability_detail {

template <class Key, std::size_t N>
constexpr bool rows_in_enum_order(const std::array<Capability<Key>, N>& table) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].key) != i) return false;
    return true;
}

template <class Key, std::size_t N>
constexpr const Capability<Key>& row(const std::array<Capability<Key>, N>& table, Key key) {
    return table[static_cast<std::size_t>(key)];
}

// The key whose id is the text; the fallback for any other text.
template <class Key, std::size_t N>
constexpr Key parse(const std::array<Capability<Key>, N>& table, std::string_view text, Key fallback) {
    for (const auto& r : table)
        if (r.id == text) return r.key;
    return fallback;
}

}  // namespace capability_detail

static_assert(capability_detail::rows_in_enum_order(FILL_METHOD_CAPABILITIES));
static_assert(capability_detail::rows_in_enum_order(STROKE_METHOD_CAPABILITIES));
static_assert(capability_detail::rows_in_enum_order(ELEMENT_KIND_CAPABILITIES));

constexpr bool is_built(FillMethod method) { return capability_detail::row(FILL_METHOD_CAPABILITIES, method).built; }
constexpr bool is_built(StrokeMethod method) {
    return capability_detail::row(STROKE_METHOD_CAPABILITIES, method).built;
}
constexpr bool is_built(ElementKind kind) { return capability_detail::row(ELEMENT_KIND_CAPABILITIES, kind).built; }

constexpr std::string_view method_id(FillMethod method) {
    return capability_detail::row(FILL_METHOD_CAPABILITIES, method).id;
}
constexpr std::string_view method_id(StrokeMethod method) {
    return capability_detail::row(STROKE_METHOD_CAPABILITIES, method).id;
}
constexpr std::string_view kind_id(ElementKind kind) {
    return capability_detail::row(ELEMENT_KIND_CAPABILITIES, kind).id;
}

// The stored text of `fill_method` as a method: a text that names none sews tatami fill.
constexpr FillMethod parse_fill_method(std::string_view text) {
    return capability_detail::parse(FILL_METHOD_CAPABILITIES, text, FillMethod::tatami_fill);
}

// The stored text of `stroke_method` as a method: a text that names none sews running stitch.
constexpr StrokeMethod parse_stroke_method(std::string_view text) {
    return capability_detail::parse(STROKE_METHOD_CAPABILITIES, text, StrokeMethod::running_stitch);
}

}  // namespace korvanell
