#include "tormelay/formats/phb_reader.h"

#include "tormelay/formats/pec_reader.h"

namespace tormelay {

namespace {

std::uint32_t u32_at(ReadCursor& stream, std::uint64_t offset, const char* what) {
    stream.seek(stream.checked_offset(offset, what));
    return need(read_int_32le(stream), what);
}

void read_phb_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(113);
    const std::uint32_t colours = need(read_int_16le(stream), "PHB colour count");
    ThreadList values;
    pec_reader::process_pec_colors(stream.read(colours), pattern, values);

    // Every link of the chain is checked before it is followed: a crafted offset gives an
    // error, never a read outside the file.
    const std::uint64_t a = 82 + static_cast<std::uint64_t>(u32_at(stream, 84, "PHB header offset"));
    const std::uint64_t b = a + u32_at(stream, a, "PHB first section") + 2;
    const std::uint64_t c = b + u32_at(stream, b, "PHB second section");
    stream.seek(stream.checked_offset(c + 14, "PHB stitch section"));
    const std::uint32_t n = need(read_int_8(stream), "PHB stitch colour count");
    stream.seek(stream.checked_offset(c + 36 + n, "PHB stitch stream"));
    pec_reader::read_pec_stitches(stream, pattern);
    pattern.interpolate_duplicate_color_as_stop();
}

}  // namespace

const ReaderModule PhbReader{
    .name = "PhbReader",
    .read = &read_phb_file,
};

}  // namespace tormelay
