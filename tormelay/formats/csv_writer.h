#pragma once
// Comma-separated text of a whole pattern: statistics, metadata, threads and one row per record.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule CsvWriter;

}  // namespace tormelay
