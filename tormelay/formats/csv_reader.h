#pragma once
// Loads the comma-separated text that CsvWriter writes (and hand-made variants of it).

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule CsvReader;

}  // namespace tormelay
