#pragma once
// JSON form of a pattern: thread list, every record with its command text, plain metadata.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule JsonWriter;

}  // namespace tormelay
