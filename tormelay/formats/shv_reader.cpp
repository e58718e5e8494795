/*
 * Walks the header to collect each colour's thread and record count, then decodes the records and
 * places the colour changes by counting. No record is decoded as a colour change: the counts alone
 * decide, so each branch must add to the counter what its record is worth.
 */
#include "tormelay/formats/shv_reader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tormelay/formats/emb_thread_shv.h"

namespace tormelay {

namespace {

void read_shv_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(86);
    const std::uint32_t name_length = need(read_int_8(stream), "SHV name length");
    if (auto name = read_string_8(stream, name_length)) pattern.metadata("name", Value(std::move(*name)));
    const std::uint32_t width = need(read_int_8(stream), "SHV preview width");
    const std::uint32_t height = need(read_int_8(stream), "SHV preview height");
    // The preview takes its width times half its height, rounded up: 3 by 5 gives 3 * 3 = 9 bytes,
    // plus the fixed 4.
    stream.skip(4 + static_cast<std::size_t>(width) * ((height + 1) / 2));
    const std::uint32_t colors = need(read_int_8(stream), "SHV colour count");
    stream.skip(18);

    const ThreadList chart = EmbThreadShv::get_thread_set();
    std::vector<std::uint32_t> counts;
    for (std::uint32_t i = 0; i < colors; ++i) {
        counts.push_back(need(read_int_32be(stream), "SHV colour stitch count"));
        const std::uint32_t code = need(read_int_8(stream), "SHV colour code");
        pattern.add_thread(chart[code % chart.size()]);
        stream.skip(9);
    }
    // The records begin two bytes before the colour table ends.
    stream.seek_relative(-2);

    // Each colour sews the number of records its entry counts; then the next colour follows.
    std::uint64_t counter = 0;
    std::size_t color_index = 0;
    std::uint64_t limit = counts.empty() ? 0 : counts[0];
    bool jumping = false;
    while (true) {
        const auto b0 = read_int_8(stream);
        const auto b1 = read_int_8(stream);
        if (!b1) break;
        // Tested before the record is handled, so a change is added only when another record
        // follows. With counts 3 and 5, three records worth 1 each stay in the first colour and
        // the fourth opens the second.
        if (counter >= limit) {
            pattern.color_change();
            counter = 0;
            ++color_index;
            limit = color_index < counts.size() ? counts[color_index] : 0xFFFFFFFFu;
        }
        if (*b0 == 0x80) {
            if (*b1 == 0x03 || *b1 == 0x02) {
                counter += 1;
                if (*b1 == 0x02) jumping = false;
                continue;
            }
            if (*b1 == 0x01) {
                // The escape and its two 16-bit numbers fill six bytes, as much as three two-byte
                // records. The counter can thus step past the limit, which is why the test above
                // is not for equality.
                counter += 3;
                const auto x = read_int_16be(stream);
                const auto y = read_int_16be(stream);
                if (!y) break;
                // Two-byte movements after this stay moves until 0x80 0x02 clears the flag.
                jumping = true;
                pattern.move(signed16(*x), signed16(*y));
                continue;
            }
            counter += 1;  // an unknown escape, then read as a movement
        }
        counter += 1;
        if (jumping) {
            pattern.move(signed8(*b0), signed8(*b1));
        } else {
            pattern.stitch(signed8(*b0), signed8(*b1));
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule ShvReader{
    .name = "ShvReader",
    .read = &read_shv_file,
};

}  // namespace tormelay
