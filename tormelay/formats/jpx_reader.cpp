#include "tormelay/formats/jpx_reader.h"

#include <string>

#include "tormelay/formats/janome_common.h"

namespace tormelay {

namespace {

void read_jpx_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const std::size_t start = stream.tell();
    const std::uint32_t stitch_offset = need(read_int_32le(stream), "JPX stitch offset");
    stream.skip(28);
    const std::uint32_t count = need(read_int_32le(stream), "JPX colour count");
    stream.skip(24);
    // The file names colours by an index of its own, without the colour itself; each entry gets
    // a colour of chance and says which index it stands for.
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = read_int_32le(stream);
        if (!entry) break;
        auto thread = std::make_shared<EmbThread>(random_color());
        thread->description = "JPX index " + std::to_string(*entry);
        pattern.add_thread(std::move(thread));
    }
    stream.seek(start + stitch_offset);
    read_jpx_stitches(stream, pattern);
}

}  // namespace

void read_jpx_stitches(ReadCursor& stream, EmbPattern& pattern) {
    janome::read_records(stream, pattern, [&](std::uint8_t control, double x, double y) {
        if (control == janome::CONTROL_JUMP) {
            pattern.move(x, y);
            return true;
        }
        if (control == janome::CONTROL_CHANGE) {
            pattern.color_change();
            // The change record carries the move to the next block's start only when it moves
            // along both axes; a move along one axis alone is not part of this coding.
            if (x != 0 && y != 0) pattern.move(x, y);
            return true;
        }
        return false;
    });
    pattern.end();
}

const ReaderModule JpxReader{
    .name = "JpxReader",
    .read = &read_jpx_file,
};

}  // namespace tormelay
