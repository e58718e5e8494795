/*
 * Seeks through the file and leaves the decoding to the PEC reader, which fills one pattern. The
 * colours come first because the icons are read against the pattern's thread list and start right
 * after the colour bytes. A file that ends inside the colour list is accepted without an error and
 * gets no stitches.
 */
#include "tormelay/formats/phc_reader.h"

#include "tormelay/formats/pec_reader.h"

namespace tormelay {

namespace {

void read_phc_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(74);
    const std::uint32_t height = need(read_int_8(stream), "PHC icon height");
    stream.skip(1);
    const std::uint32_t stride = need(read_int_8(stream), "PHC icon stride");
    const std::uint32_t colours = need(read_int_16le(stream), "PHC colour count");
    const auto colour_bytes = stream.read(colours);
    ThreadList values;
    pec_reader::process_pec_colors(colour_bytes, pattern, values);
    // A file that ends inside its colour list holds nothing more.
    if (colour_bytes.size() < colours) return;
    // One icon per colour, the first for the whole design.
    pec_reader::read_pec_graphics(stream, pattern, static_cast<std::size_t>(stride) * height, static_cast<int>(stride),
                                  colours, pattern.threadlist);

    // The icons left the cursor far along, so the stitch chain starts again from fields at fixed
    // positions.
    stream.seek(43);
    const std::uint32_t addend = need(read_int_8(stream), "PHC offset addend");
    stream.seek(48);
    const std::uint32_t p = need(read_int_16le(stream), "PHC stitch section offset");
    const std::uint64_t section = static_cast<std::uint64_t>(p) + addend;
    stream.seek(stream.checked_offset(section, "PHC stitch section"));
    const std::uint32_t s = need(read_int_16le(stream), "PHC first skipped length");
    const std::uint64_t q = section + 2 + s;
    stream.seek(stream.checked_offset(q, "PHC second section"));
    const std::uint32_t t = need(read_int_32le(stream), "PHC second skipped length");
    // The 4 steps over the length field just read. That length can be close to 2^32, so the sum is
    // 64-bit and cannot wrap to a small offset that would pass the check.
    const std::uint64_t r = q + 4 + t + 10;
    stream.seek(stream.checked_offset(r, "PHC stitch colour count"));
    const std::uint32_t n = need(read_int_8(stream), "PHC stitch colour count");
    stream.seek(stream.checked_offset(r + 30 + n, "PHC stitch stream"));
    pec_reader::read_pec_stitches(stream, pattern);
    pattern.interpolate_duplicate_color_as_stop();
}

}  // namespace

const ReaderModule PhcReader{
    .name = "PhcReader",
    .read = &read_phc_file,
};

}  // namespace tormelay
