/*
 * Skips the first 256 bytes of an EXY file and leaves the rest to the DST stitch decoder.
 */
#include "tormelay/formats/exy_reader.h"

#include "tormelay/formats/dst_reader.h"

namespace tormelay {

namespace {

void read_exy_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    stream.skip(256);
    dst_read_stitches(stream, pattern, settings);
}

}  // namespace

const ReaderModule ExyReader{
    .name = "ExyReader",
    .read = &read_exy_file,
};

}  // namespace tormelay
