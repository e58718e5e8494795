/*
 * GT has no decoder of its own: past the first 512 bytes, the DSZ stitch decoding fills the
 * pattern.
 */
#include "tormelay/formats/gt_reader.h"

#include "tormelay/formats/dsz_reader.h"

namespace tormelay {

namespace {

void read_gt_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    stream.skip(512);
    z_stitch_encoding_read(stream, pattern);
}

}  // namespace

const ReaderModule GtReader{
    .name = "GtReader",
    .read = &read_gt_file,
};

}  // namespace tormelay
