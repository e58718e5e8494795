/*
 * Reads the header, adds the chart colours as threads, then unpacks three streams and walks them
 * in step, one byte of each per stitch. The counts are checked before anything is added to the
 * pattern. The streams are found by the header's offsets, not by where the colour list ends.
 */
#include "tormelay/formats/hus_reader.h"

#include <algorithm>
#include <string>

#include "tormelay/emb_compress.h"
#include "tormelay/formats/emb_thread_hus.h"

namespace tormelay {

namespace {

// The order check must come before the subtraction, which would wrap to a huge length if `from`
// lay past `to`.
std::span<const std::uint8_t> stream_between(const ReadCursor& stream, std::uint32_t from, std::size_t to,
                                             const char* what) {
    if (from > to || to > stream.size()) throw FormatError(std::string("HUS: the ") + what + " lies outside the file");
    return stream.data().subspan(from, to - from);
}

void read_hus_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(4);  // magic, not compared
    const std::uint32_t stitches = need(read_int_32le(stream), "HUS stitch count");
    const std::uint32_t colours = need(read_int_32le(stream), "HUS colour count");
    stream.skip(8);  // extents
    const std::uint32_t command_offset = need(read_int_32le(stream), "HUS command stream offset");
    const std::uint32_t x_offset = need(read_int_32le(stream), "HUS x stream offset");
    const std::uint32_t y_offset = need(read_int_32le(stream), "HUS y stream offset");
    stream.skip(10);  // a text and a value
    if (stitches == 0) throw NoStitchesError("No stitches found, the file appears to be corrupted.");
    if (stitches > kHusMaxStitches) {
        throw FormatError("HUS: the file claims " + std::to_string(stitches) + " stitches, more than " +
                          std::to_string(kHusMaxStitches));
    }

    const ThreadList chart = EmbThreadHus::get_thread_set();
    const std::size_t count = stream.checked_count(colours, 2, "HUS colour list");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = need(read_int_16le(stream), "HUS colour index");
        // An index past the chart names no colour the machines know: a filler stands in.
        pattern.add_thread(index < chart.size() ? chart[index] : EmbPattern::get_random_thread());
    }

    // Each stream ends where the next one starts and the last at the end of the file, so offsets
    // out of order are refused.
    const auto commands = expand(stream_between(stream, command_offset, x_offset, "command stream"), stitches);
    const auto xs = expand(stream_between(stream, x_offset, y_offset, "x stream"), stitches);
    const auto ys = expand(stream_between(stream, y_offset, stream.size(), "y stream"), stitches);
    stream.seek(stream.size());

    // The shortest stream sets the number of steps, so none is read past its end.
    const std::size_t n = std::min({commands.size(), xs.size(), ys.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const double x = signed8(xs[i]);
        // The y step changes sign, 5 becoming -5, and adding 0.0 makes sure that a zero step is
        // not stored as -0.0.
        const double y = -signed8(ys[i]) + 0.0;
        const std::uint8_t command = commands[i];
        if (command == 0x80) {
            pattern.stitch(x, y);
        } else if (command == 0x81) {
            pattern.move(x, y);
        } else if (command == 0x84) {
            pattern.color_change(x, y);
        } else if (command == 0x88) {
            // The step is made before the cut; a trim without a step adds no move.
            if (x != 0 || y != 0) pattern.move(x, y);
            pattern.trim();
        } else {
            // Any other command byte ends the design, and what was read so far is kept.
            break;
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule HusReader{
    .name = "HusReader",
    .read = &read_hus_file,
};

}  // namespace tormelay
