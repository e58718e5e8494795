#pragma once

// What an element reports when it asks to be stitched in a way this build cannot stitch yet
// (capabilities.h): one validation error naming what is missing, so that the shape is
// reported instead of vanishing from the design.

#include "lib/elements/element.h"

namespace korvanell {

class SatinColumnNotAvailableError : public NotAvailableError {
    KORVANELL_VALIDATION_KIND(NotAvailableError)
};

}  // namespace korvanell
