/*
 * Reads thread records, each led by its length, into the pattern's thread list. It stops at the
 * announced count or at the first record too short to use, keeping the threads already read.
 */
#include "tormelay/formats/inf_reader.h"

#include <algorithm>

#include "toolkit/color.h"
#include "toolkit/text.h"

namespace tormelay {

namespace {

std::string utf8_text(std::span<const std::uint8_t> bytes, std::string_view what) {
    std::string text(bytes.begin(), bytes.end());
    if (!toolkit::valid_utf8(text))
        throw FormatError(std::string("colour list: ") + std::string(what) + " is not UTF-8");
    return text;
}

void read_inf_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    // These three numbers must be present, but their values are not checked.
    need(read_int_32be(stream), "header");
    need(read_int_32be(stream), "header");
    need(read_int_32be(stream), "header");
    const std::uint32_t count = need(read_int_32be(stream), "thread count");
    // Each record consumes at least its two length bytes, so the loop is bounded by the data.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = need(read_int_16be(stream), "record length");
        // The length includes its own two bytes; a smaller value would wrap in the subtraction
        // below.
        if (length < 2) break;
        const auto data = stream.read(length - 2);
        // A record shorter than announced, or too short for its colour, ends the list.
        if (data.size() < length - 2 || data.size() < 5) break;
        auto thread = std::make_shared<EmbThread>();
        thread->set_color(toolkit::Rgb(data[2], data[3], data[4]));
        if (data.size() > 7) {
            // Two texts follow, each closed by a zero byte. For "Red" and "A" the length is 15, so
            // `data` holds 13 bytes and `rest` the last 6.
            const auto rest = data.subspan(7);
            const auto name_end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
            // Without its closing zero a text is left unset, and without a name the chart is not
            // looked for.
            if (name_end != rest.end()) {
                thread->description = utf8_text(std::span(rest.begin(), name_end), "thread name");
                const auto chart = std::span(name_end + 1, rest.end());
                const auto chart_end = std::find(chart.begin(), chart.end(), std::uint8_t{0});
                if (chart_end != chart.end()) thread->chart = utf8_text(std::span(chart.begin(), chart_end), "chart");
            }
        }
        pattern.add_thread(std::move(thread));
    }
}

}  // namespace

const ReaderModule InfReader{.name = "InfReader", .read = &read_inf_file};

}  // namespace tormelay
