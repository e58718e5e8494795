#pragma once

// Turns strokes into satin columns drawn by a live path effect of the editor: its skeletal
// effect repeats a small pattern of two rails (and optionally a rung) along the stroke, so
// the user keeps editing a plain line. Run on such a satin, it changes the pattern or sizes.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/extensions/base.h"

namespace korvanell {

class EmbroideryElement;

// One rail pattern: the first rail in a unit box and how the second follows from it.
struct SatinPattern {
    std::string_view path;
    std::string_view node_types;
    // The second rail mirrors the first; otherwise it runs parallel to it.
    bool flip = true;
    // The rail node at which the rung goes.
    std::size_t rung_node = 1;

    // Both rails and the optional rung as path data in user units; widths and length are
    // given in user units. A repeat is a hair (REPEAT_SHORTFALL of it) shorter than `length`:
    // the editor lays as many whole repeats as the line's length holds, and a line that is a
    // whole number of repeats long must get them all. The editor stores coordinates with 8
    // significant digits, so a line drawn 60 mm long is 59.9999998 mm; on a page of up to
    // 10000 units each end is off by up to 5e-5 units, the line by up to 1.5e-4 units. A
    // hundred thousandth of a repeat covers that from a repeat of 15 units on (15 mm in a
    // millimetre document, 4 mm in px), and the pattern's own numbers rounded the same way;
    // it shortens a 15 mm repeat by 0.15 micrometres, far below a stitch.
    static constexpr double REPEAT_SHORTFALL = 1e-5;
    std::string get_path(bool add_rungs, double min_width, double max_width, double length) const;
};

struct NamedSatinPattern {
    std::string_view name;
    SatinPattern pattern;
};

inline constexpr std::array<NamedSatinPattern, 7> satin_patterns = {{
    {"normal", {"M 0,0 H 4 H 8", "cc", true, 1}},
    {"pearl", {"M 0,0 C 0,0.22 0.18,0.4 0.4,0.4 0.62,0.4 0.8,0.22 0.8,0", "csc", true, 1}},
    {"diamond", {"M 0,0 0.4,0.2 0.8,0", "ccc", true, 1}},
    {"triangle", {"M 0,0 0.4,0.1 0.78,0.2 0.8,0", "cccc", true, 1}},
    {"square", {"M 0,0 H 0.2 0.4 L 0.47,0.2 H 0.8 L 0.86,0", "ccccc", true, 1}},
    {"wave", {"M 0,0 C 0.2,0.01 0.29,0.2 0.4,0.2 0.51,0.2 0.58,0.01 0.8,0", "cac", true, 1}},
    {"arch", {"M 0,0.25 C 0,0.25 0.07,0.05 0.4,0.05 0.7,0.05 0.8,0.25 0.8,0.25", "czcczc", false, 1}},
}};

class StrokeToLpeSatin : public KorvanellExtension {
public:
    static constexpr std::string_view EFFECT_ID_PREFIX = "korvanell-effect-";

    StrokeToLpeSatin();
    void effect() override;

    // The effect element of that id in defs; one the document already holds is returned as
    // it is. With an element the effect is that element's own.
    host::Node _create_lpe_element(std::string_view pattern_name, const std::string& pattern_path,
                                   std::string_view node_types, std::string_view copy_type,
                                   const EmbroideryElement* element);
    void _process_stroke(const EmbroideryElement& element, host::Node effect);
    void _process_satin_column(const EmbroideryElement& element, host::Node effect, const std::string& pattern_path,
                               std::string_view copy_type);
    // The node as a path element, a shape being replaced by its path in its place.
    static host::Node _ensure_path_element(const EmbroideryElement& element);
};

}  // namespace korvanell
