#pragma once

// One glyph of a font variant, ready to be placed: a copy of its glyph layer with every
// transform applied, moved so that its left edge lies at x 0 and its baseline at y 0.
// Placing a glyph is then a deep copy of `node` and one translation.

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/document.h"

namespace korvanell {

// The glyph layer holds nothing that can be measured (no path but connectors).
class GlyphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Glyph {
public:
    // Builds the glyph from a glyph layer that is still inside its loaded (and baked)
    // document; `name` is the glyph's name in NFC. Throws GlyphError when there is nothing
    // to measure, host::ValueError for content that cannot be read.
    Glyph(const host::Node& layer, std::string name);

    std::string name;
    // The y of the document's "baseline" guide in document coordinates; 0 without one.
    double baseline = 0;
    // The copy of the layer (not in the document tree), its content at the origin.
    host::Node node;
    // Right edge minus left edge of the glyph's paths, connectors left out.
    double width = 0;
    // The left edge of the glyph's paths before the move.
    double min_x = 0;
    // Target object id -> [connector id, symbol id] of each command attached to it.
    std::map<std::string, std::vector<std::array<std::string, 2>>> commands;
    // Id of an object inside the glyph -> the clip path element it uses.
    std::map<std::string, host::Node> clips;

private:
    void copy_children(const host::Node& from, host::Node& to) const;
    void measure();
    void move_to_origin(const host::Node& root);
    void find_commands();
};

// The y of the first guide labelled "baseline" in document coordinates, or 0.
double get_baseline(const host::Node& root);

}  // namespace korvanell
