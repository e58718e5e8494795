/*
 * Passes the stream, pattern and settings straight to the DST record decoder, with no header
 * skipped or checked first.
 */
#include "tormelay/formats/tap_reader.h"

#include "tormelay/formats/dst_reader.h"

namespace tormelay {

namespace {

void read_tap_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    dst_read_stitches(stream, pattern, settings);
}

}  // namespace

const ReaderModule TapReader{
    .name = "TapReader",
    .read = &read_tap_file,
};

}  // namespace tormelay
