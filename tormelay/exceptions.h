#pragma once
// Error kinds of the file package. Each carries its message, and the data a caller needs to
// tell the user about it in other words.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tormelay {

// A colour table would exceed what the format can hold (at most `limit` colour changes).
struct TooManyColorChangesError : std::runtime_error {
    TooManyColorChangesError(std::size_t color_changes, std::size_t limit)
        : std::runtime_error("Too many color changes, (" + std::to_string(color_changes) + " out of bounds (0, " +
                             std::to_string(limit) + ")"),
          color_changes(color_changes),
          limit(limit) {}

    std::size_t color_changes;
    std::size_t limit;
};

// A design whose moves are too long to split into stitches and jumps of the format's length
// limit: far larger than any machine sews (kilometres of moves). Kept an invalid_argument, as
// the design is what the encoder was given.
struct DesignTooLargeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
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

// A writer setting that the writer cannot take, such as a version it does not write. The text
// is one sentence for the user, naming what the writer takes.
struct SettingError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Opening, reading or writing a file failed, or a format has no reader or writer.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tormelay
