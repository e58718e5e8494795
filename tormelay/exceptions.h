#pragma once
// Error kinds of the file package. Each carries only its message.

#include <stdexcept>
#include <string>

namespace tormelay {

// A colour table would exceed what the format can hold; the message's first run of decimal
// digits is the number of colour changes.
struct TooManyColorChangesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file's header counts no stitches.
struct NoStitchesError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file that is truncated or holds values that cannot be right (a count larger than the data
// that follows, an offset outside the file). Readers raise it instead of reading past the end
// or allocating from an unchecked count.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opening, reading or writing a file failed, or a format has no reader or writer.
struct IoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tormelay
