#include "tormelay/formats/inf_writer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "tormelay/formats/machine_common.h"

namespace tormelay {

void patch_byte_offset(ByteWriter& stream, std::size_t offset) {
    const std::size_t here = stream.tell();
    stream.seek(offset);
    write_int_32be(stream, static_cast<std::int64_t>(here - offset - 4));
    stream.seek(here);
}

namespace {

// A record is its 16-bit length, index, colour, number and the two texts with their ends.
constexpr std::size_t kRecordOverhead = 11;
constexpr std::size_t kTextRoom = 0xFFFF - kRecordOverhead;

// The thread name and chart text as one record can hold them: when together they are too long for
// its 16-bit length, each keeps up to half the room and the shorter one leaves the rest to the
// other, both cut at a character boundary (a reader would otherwise take the record's tail for
// the next thread).
std::pair<std::string_view, std::string_view> record_texts(std::string_view name, std::string_view chart) {
    if (name.size() + chart.size() <= kTextRoom) return {name, chart};
    const std::string_view chart_cut = machine::utf8_prefix(chart, kTextRoom - std::min(name.size(), kTextRoom / 2));
    return {machine::utf8_prefix(name, kTextRoom - chart_cut.size()), chart_cut};
}

void write_inf_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    write_int_32be(stream, 1);
    write_int_32be(stream, 8);
    const std::size_t placeholder = stream.tell();
    write_int_32be(stream, 0);
    write_int_32be(stream, static_cast<std::int64_t>(pattern.threadlist.size()));
    for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
        const ThreadPtr& t = pattern.threadlist[i];
        const EmbThread black;
        const EmbThread& thread = t ? *t : black;
        const std::string full_name = thread.description.value_or("Unknown");
        const std::string full_chart = thread.chart.value_or("Unknown");
        const auto [name, chart] = record_texts(full_name, full_chart);
        write_int_16be(stream, static_cast<std::int64_t>(kRecordOverhead + name.size() + chart.size()));
        write_int_16be(stream, static_cast<std::int64_t>(i));
        write_int_8(stream, thread.get_red());
        write_int_8(stream, thread.get_green());
        write_int_8(stream, thread.get_blue());
        write_int_16be(stream, static_cast<std::int64_t>(i + 1));
        write_string_utf8(stream, name);
        write_int_8(stream, 0);
        write_string_utf8(stream, chart);
        write_int_8(stream, 0);
    }
    patch_byte_offset(stream, placeholder);
}

}  // namespace

const WriterModule InfWriter{.name = "InfWriter", .write = &write_inf_file, .ENCODE = false};

}  // namespace tormelay
