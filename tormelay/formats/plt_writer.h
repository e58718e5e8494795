#pragma once
// Writes a design as HPGL pen moves (PLT) for long-arm quilting machines: one pen per colour,
// 1/40 mm units, y upwards.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule PltWriter;

}  // namespace tormelay
