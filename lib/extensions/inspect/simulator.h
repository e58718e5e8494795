#pragma once

// The command `simulator`: animates the stitch plan of the selection (or of the whole
// document) in a window of its own, over the document's page, and leaves the document as it
// was. No window toolkit here: the window comes from the window module.

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/gui/simulator/drawing_model.h"

namespace korvanell {

class StitchPlan;

// The page the simulator shows behind `plan`: the root's size in user units, the plan's top
// left corner, and the colours and shadow of the document's named view.
gui::PageSpecs get_page_specs(host::Document& document, const StitchPlan& plan);

class Simulator : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
