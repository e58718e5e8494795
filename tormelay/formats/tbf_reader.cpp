/*
 * Fills a pattern from a fixed layout whose areas are found by seeking from where the stream stood
 * at entry. The needle table is read before the stitches, because the three-byte records at 1536
 * carry no needle number and take the next table entry at each thread change. An unknown code or a
 * short record ends the decoding, and END is appended either way.
 */
#include "tormelay/formats/tbf_reader.h"

#include <array>

#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

void read_tbf_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    const std::size_t start = stream.tell();
    stream.seek(start + 131);
    const auto name_bytes = stream.read(16);
    const std::string_view raw(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size());
    // A name cut inside a character by another program keeps its readable characters.
    pattern.metadata("name", machine::strip_text(machine::valid_utf8_only(raw)));

    stream.seek(start + 266);
    const auto table_bytes = stream.read(256);
    // Zero-filled, so entries that a short read leaves out count as 0, which gives a stop below.
    std::array<std::uint8_t, 256> needle_order{};
    std::copy(table_bytes.begin(), table_bytes.end(), needle_order.begin());

    // The colour table ends where the layout's colour area ends (72 threads at most).
    stream.seek(start + 526);
    // Each entry is the marker 0x45, three colour bytes and one byte passed over. The last that
    // fits starts at 881; a byte other than the marker ends the table early.
    while (stream.tell() + 5 <= start + 886 && stream.peek_byte() == std::optional<std::uint8_t>(0x45)) {
        stream.skip(1);
        const auto color = read_int_24be(stream);
        if (!color) break;
        stream.skip(1);
        pattern.add_thread(static_cast<std::int64_t>(*color));
    }

    stream.seek(start + 1536);
    std::size_t needle_index = 0;
    for (;;) {
        const auto rec = stream.read(3);
        if (rec.size() < 3) break;
        const double x = signed8(rec[0]);
        // The file's y runs opposite to the pattern's: byte 0xFB is -5 and becomes 5.
        const double y = -signed8(rec[1]);
        const std::uint8_t command = rec[2];
        if (command == 0x80) {
            pattern.stitch(x, y);
        } else if (command == 0x81) {
            if (needle_index < needle_order.size()) {
                const int needle = needle_order[needle_index++];
                if (needle == 0) {
                    pattern.stop();
                } else {
                    pattern.needle_change(needle);
                }
            } else {
                // More selections than the table holds: still a thread change, with no needle named.
                pattern.add_stitch_relative(NEEDLE_SET);
            }
        } else if (command == 0x90) {
            if (x == 0 && y == 0) {
                pattern.trim();
            } else {
                pattern.move(x, y);
            }
        } else if (command == 0x40) {
            pattern.stop();
        } else if (command == 0x86) {
            pattern.trim();
        } else {
            break;
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule TbfReader{
    .name = "TbfReader",
    .read = &read_tbf_file,
};

}  // namespace tormelay
