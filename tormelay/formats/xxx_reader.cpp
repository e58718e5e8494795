#include "tormelay/formats/xxx_reader.h"

namespace tormelay {

namespace {

void read_xxx_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    const std::size_t start = stream.tell();
    stream.seek(start + 39);
    // A header too short to hold the count gives no threads; the records then find no data.
    const std::uint32_t thread_count = read_int_16le(stream).value_or(0);
    stream.seek(start + 256);
    bool ended = false;
    for (;;) {
        const auto b = stream.read(2);
        if (b.size() < 2) break;
        if (b[0] == 0x7D || b[0] == 0x7E) {
            // The long form: the second byte begins a 16-bit x.
            const auto rest = stream.read(3);
            if (rest.size() < 3) break;
            const double x = signed16(b[1] | (rest[0] << 8));
            const double y = signed16(rest[1] | (rest[2] << 8));
            pattern.move(x, -y);
            continue;
        }
        if (b[0] != 0x7F) {
            pattern.stitch(signed8(b[0]), -signed8(b[1]));
            continue;
        }
        const std::uint8_t control = b[1];
        const auto arg = stream.read(2);
        if (arg.size() < 2) break;
        const double x = signed8(arg[0]);
        const double y = -signed8(arg[1]);
        if (control == 0x01) {
            pattern.move(x, y);
        } else if (control == 0x03) {
            pattern.trim();
            if (x != 0 || y != 0) pattern.move(x, y);
        } else if (control == 0x08 || (control >= 0x0A && control <= 0x17)) {
            pattern.color_change();
        } else if (control == 0x7F || control == 0x18) {
            ended = true;
            break;
        }
        // Any other escape carries nothing this reader knows; it is passed over.
    }
    pattern.end();
    if (!ended) return;  // no end mark, so what follows is no colour table
    stream.skip(2);
    for (std::uint32_t i = 0; i < thread_count; ++i) {
        const auto color = read_int_32be(stream);
        if (!color) break;
        pattern.add_thread(static_cast<std::int64_t>(*color));
    }
}

}  // namespace

const ReaderModule XxxReader{
    .name = "XxxReader",
    .read = &read_xxx_file,
};

}  // namespace tormelay
