/*
 * Reads a colour count and chart indices into the thread list, goes to the fixed record offset and
 * turns the records into stitches, moves and colour changes. read_sew_stitches relies on the
 * cursor already standing on the first record, which read_sew_file ensures by its seek.
 */
#include "tormelay/formats/sew_reader.h"

#include <array>
#include <memory>

#include "tormelay/formats/emb_thread_sew.h"
#include "tormelay/formats/janome_common.h"
#include "tormelay/formats/sew_writer.h"

namespace tormelay {

namespace {

void read_sew_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    const std::size_t start = stream.tell();
    const std::uint32_t count = need(read_int_16le(stream), "SEW colour count");
    // Entries that are not there end the list early. Every entry of one chart index shares one
    // thread.
    const ThreadList chart = EmbThreadSew::get_thread_set();
    std::array<ThreadPtr, kSewChartSize> copies;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = read_int_16le(stream);
        if (!entry) break;
        // An index beyond the chart wraps round instead of reaching outside it.
        const std::size_t index = *entry % kSewChartSize;
        if (!copies[index]) copies[index] = std::make_shared<EmbThread>(*chart[index]);
        pattern.add_thread(copies[index]);
    }
    // Counted from where the reader started, so the records are found however many colours were
    // read.
    stream.seek(start + sew_writer::HEADER_SIZE);
    read_sew_stitches(stream, pattern);
}

}  // namespace

void read_sew_stitches(ReadCursor& stream, EmbPattern& pattern) {
    janome::read_records(stream, pattern, [&](std::uint8_t control, double x, double y) {
        // The low bit is tested first, so any odd control is a colour change, and its x and y are
        // dropped.
        if ((control & 0x01) != 0) {
            pattern.color_change();
        } else if (control == 0x02 || control == 0x04) {
            pattern.move(x, y);
        } else if (control == 0x10) {
            pattern.stitch(x, y);
        } else {
            return false;
        }
        return true;
    });
    pattern.end();
}

const ReaderModule SewReader{
    .name = "SewReader",
    .read = &read_sew_file,
};

}  // namespace tormelay
