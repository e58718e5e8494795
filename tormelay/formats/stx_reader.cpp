#include "tormelay/formats/stx_reader.h"

#include "tormelay/formats/exp_reader.h"

namespace tormelay {

namespace {

void read_stx_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    const std::size_t start = stream.tell();
    stream.skip(12);
    need(read_int_32le(stream), "STX colour table offset");
    need(read_int_32le(stream), "STX header offset");
    const std::uint32_t records = need(read_int_32le(stream), "STX record offset");
    // The offset counts from the start of the file; one beyond its end is a damaged file.
    stream.seek(stream.checked_offset(std::uint64_t{start} + records, "STX record offset"));
    read_exp_stitches(stream, pattern);
}

}  // namespace

const ReaderModule StxReader{
    .name = "StxReader",
    .read = &read_stx_file,
};

}  // namespace tormelay
