#include "tormelay/formats/inf_writer.h"

namespace tormelay {

void patch_byte_offset(ByteWriter& stream, std::size_t offset) {
    const std::size_t here = stream.tell();
    stream.seek(offset);
    write_int_32be(stream, static_cast<std::int64_t>(here - offset - 4));
    stream.seek(here);
}

namespace {

void write(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    write_int_32be(stream, 1);
    write_int_32be(stream, 8);
    const std::size_t placeholder = stream.tell();
    write_int_32be(stream, 0);
    write_int_32be(stream, static_cast<std::int64_t>(pattern.threadlist.size()));
    for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
        const ThreadPtr& t = pattern.threadlist[i];
        const EmbThread black;
        const EmbThread& thread = t ? *t : black;
        const std::string name = thread.description.value_or("Unknown");
        const std::string chart = thread.chart.value_or("Unknown");
        write_int_16be(stream, static_cast<std::int64_t>(11 + name.size() + chart.size()));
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

const WriterModule InfWriter{.name = "InfWriter", .write = &write, .ENCODE = false};

}  // namespace tormelay
