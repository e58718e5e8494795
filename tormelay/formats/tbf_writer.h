#pragma once
// Writer of Tajima TBF files and of the CT0 companion file with needle and machine settings.

#include <string>

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule TbfWriter;

// Creates or replaces the file at exactly the given path with the CT0 layout of the pattern,
// through a temporary file beside it, so the path never holds a part of a file. IoError when it
// cannot be written.
void write_ct0(const EmbPattern& pattern, const std::string& file_name);
// The CT0 layout itself.
void write_ct0(const EmbPattern& pattern, ByteWriter& stream);

}  // namespace tormelay
