#include "tormelay/formats/jpx_reader.h"

#include <string>

#include "tormelay/formats/janome_common.h"

namespace tormelay {

namespace {

void read(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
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
    for (;;) {
        const auto b = stream.read(2);
        if (b.size() < 2) break;
        if (b[0] != janome::ESCAPE) {
            pattern.stitch(signed8(b[0]), -signed8(b[1]));
            continue;
        }
        const std::uint8_t control = b[1];
        const auto m = stream.read(2);
        if (m.size() < 2) break;
        const double x = signed8(m[0]);
        const double y = -signed8(m[1]);
        if (control == janome::CONTROL_JUMP) {
            pattern.move(x, y);
        } else if (control == janome::CONTROL_CHANGE) {
            pattern.color_change();
            // The change record carries the move to the next block's start only when it moves
            // along both axes; a move along one axis alone is not part of this coding.
            if (x != 0 && y != 0) pattern.move(x, y);
        } else {
            break;
        }
    }
    pattern.end();
}

const ReaderModule JpxReader{
    .name = "JpxReader",
    .read = &read,
};

}  // namespace tormelay
