#pragma once
// Writes a design as a QuiltEZ point list (QCC): the stitches and jumps in inches, y upwards.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule QccWriter;

}  // namespace tormelay
