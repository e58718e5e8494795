#pragma once
// Reads Brother PHC files: a colour list with one PEC icon per colour, then stored offsets and
// lengths down to a PEC stitch stream.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule PhcReader;

}  // namespace tormelay
