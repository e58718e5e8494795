#include "tormelay/formats/tap_reader.h"

#include "tormelay/formats/dst_reader.h"

namespace tormelay {

namespace {

void read(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    dst_read_stitches(stream, pattern, settings);
}

}  // namespace

const ReaderModule TapReader{
    .name = "TapReader",
    .read = &read,
};

}  // namespace tormelay
