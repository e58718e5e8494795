#pragma once
// Loads the JSON form of a pattern written by JsonWriter.

#include "tormelay/format.h"

namespace tormelay {

extern const ReaderModule JsonReader;

}  // namespace tormelay
