#include "tormelay/formats/spx_reader.h"

namespace tormelay {

namespace {

void read_spx_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(286);
    // Two bytes, dy and dx as signed 16-bit big-endian numbers, a signed correction of y, and two
    // more bytes; the data ending inside a record ends the records.
    while (stream.remaining() >= 9) {
        const auto r = stream.read(9);
        const int dy = signed16(r[2] << 8 | r[3]);
        const int dx = signed16(r[4] << 8 | r[5]);
        const int correction = signed8(r[6]);
        pattern.stitch(dx, -dy - correction);
    }
}

}  // namespace

const ReaderModule SpxReader{
    .name = "SpxReader",
    .read = &read_spx_file,
};

}  // namespace tormelay
