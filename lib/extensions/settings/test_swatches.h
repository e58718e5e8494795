#pragma once

// Test swatches: offers the parameters that make sense for the kinds of element in the
// selection, and lets the swatch window copy the selection into a grid in which the chosen
// parameter rises from copy to copy.

#include <memory>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/utils/param.h"

namespace korvanell {

// The parameters offered for each kind of element, in the order the window lists them.
const std::vector<ParamOption>& stroke_choices();
const std::vector<ParamOption>& fill_choices();
const std::vector<ParamOption>& satin_choices();

// The choices for these elements: each kind's table once, in the order in which the kind is
// first met; clones and other kinds add nothing.
std::vector<ParamOption> swatch_choices(const std::vector<std::shared_ptr<EmbroideryElement>>& elements);

class TestSwatches : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    TestSwatches() = default;
    void effect() override;
};

}  // namespace korvanell
