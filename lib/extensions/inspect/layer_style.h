#pragma once

// The layer visibility that the preview and the density map change: top-level layers hidden
// or dimmed to DIMMED_OPACITY so that the generated layer stands out.

#include <string>

#include "host/document.h"

namespace korvanell {

inline constexpr double DIMMED_OPACITY = 0.4;

// The layer's cascaded opacity as a number (1 when unset or unreadable) and display (its
// initial "inline" when unset).
double cascaded_opacity(const host::Node& node);
std::string cascaded_display(const host::Node& node);

// Every top-level layer but `keep` that is visible and more opaque than DIMMED_OPACITY gets
// that opacity in its style.
void lower_layer_opacity(const host::Node& svg, const host::Node& keep);

// Sets one property in the element's own style, keeping the others.
void set_style_property(host::Node node, std::string_view name, std::string_view value);

}  // namespace korvanell
