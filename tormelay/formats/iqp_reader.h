#pragma once
// Reads an Intelliquilter stitch file (IQP): a magic text, then typed blocks, the coordinate
// blocks holding single-precision inch pairs.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule IqpReader;

}  // namespace tormelay
