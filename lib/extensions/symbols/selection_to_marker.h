#pragma once

// Makes the selected shapes markers for the objects grouped with them: anchor lines and
// guide lines (read by the stitch methods of their group), and patterns (added to the
// strokes or cut out of the fills of their group), with the pattern's settings asked for
// in a small window.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/extensions/base.h"

namespace korvanell {

// A stitchable shape: path, line, polyline, polygon, rect, ellipse or circle.
bool is_embroiderable_shape(const host::Node& node);

// Gives every stitchable shape of the selection, groups' content included, the marker.
class SelectionToMarker : public KorvanellExtension {
public:
    void effect() override;

protected:
    SelectionToMarker(std::string_view marker, std::string_view no_selection_message)
        : marker_(marker), no_selection_message_(no_selection_message) {}

private:
    std::string_view marker_;
    std::string_view no_selection_message_;
};

class SelectionToAnchorLine : public SelectionToMarker {
public:
    SelectionToAnchorLine();
};

class SelectionToGuideLine : public SelectionToMarker {
public:
    SelectionToGuideLine();
};

// The pattern settings the window starts with: the texts of `pattern_interval` and
// `pattern_offset` of the selected shapes with a stroke, "remove" and "apply" false.
nlohmann::ordered_json pattern_settings(const std::vector<host::Node>& selected);

// The interval text of the window as the parameter text: whole numbers joined by one blank;
// "1" when any part is not a whole number.
std::string pattern_interval_text(std::string_view text);

// What Apply asks for, on the selected objects themselves: the pattern marker and its two
// parameters taken off (`remove`), or the marker set and the parameters written on the
// shapes with a stroke. Nothing happens while `apply` is false.
void apply_pattern_settings(const std::vector<host::Node>& selected, const nlohmann::ordered_json& settings);

class SelectionToPattern : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;

protected:
    // Opens the window on the settings; tests answer it themselves.
    virtual void ask(nlohmann::ordered_json& settings);
};

}  // namespace korvanell
