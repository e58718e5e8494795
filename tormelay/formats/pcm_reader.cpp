#include "tormelay/formats/pcm_reader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tormelay/formats/pcd_reader.h"

namespace tormelay {

namespace {

constexpr std::array<std::uint32_t, 16> kColors{0x000000, 0x000080, 0x0000ff, 0x008080, 0x00ffff, 0x800080,
                                                0xff00ff, 0x800000, 0xff0000, 0x008000, 0x00ff00, 0x808000,
                                                0xffff00, 0x808080, 0xc0c0c0, 0xffffff};

void read_pcm_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(2);
    const auto declared = read_int_16be(stream);
    if (!declared) return;  // nothing of the design is there
    const std::size_t colors = stream.checked_count(*declared, 2, "PCM colour");
    for (std::size_t i = 0; i < colors; ++i) {
        const std::uint32_t index = *read_int_16be(stream);
        if (index < kColors.size()) {
            auto thread = std::make_shared<EmbThread>(kColors[index]);
            thread->description = "PCM Color " + std::to_string(index + 1);
            pattern.add_thread(std::move(thread));
        } else {
            // An index past the fixed colours names none of them: a filler stands in.
            pattern.add_thread(EmbPattern::get_random_thread());
        }
    }
    stream.skip(2);  // the stitch count, which the records need not agree with
    // x (24-bit big-endian), a spare byte, y likewise, a spare byte, the control byte.
    while (stream.remaining() >= 9) {
        const auto r = stream.read(9);
        const int x = signed24(r[0] << 16 | r[1] << 8 | r[2]);
        const int y = signed24(r[4] << 16 | r[5] << 8 | r[6]);
        if (!pc_records::apply(pattern, x * PC_SIZE_CONVERSION_RATIO, -y * PC_SIZE_CONVERSION_RATIO + 0.0, r[8])) break;
    }
    pattern.end();
}

}  // namespace

const ReaderModule PcmReader{
    .name = "PcmReader",
    .read = &read_pcm_file,
};

}  // namespace tormelay
