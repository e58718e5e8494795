/*
 * Skips the first 256 bytes of an FXY file and hands the rest to the DSZ stitch decoder.
 */
#include "tormelay/formats/fxy_reader.h"

#include "tormelay/formats/dsz_reader.h"

namespace tormelay {

namespace {

void read_fxy_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    stream.skip(256);
    z_stitch_encoding_read(stream, pattern);
}

}  // namespace

const ReaderModule FxyReader{
    .name = "FxyReader",
    .read = &read_fxy_file,
};

}  // namespace tormelay
