#include "tormelay/formats/vp3_reader.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tormelay {

namespace {

std::int64_t signed32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// A header position in 0.001 mm, as 0.1 mm.
double position(ReadCursor& stream, const char* what) {
    return static_cast<double>(signed32(need(read_int_32be(stream), what))) / 100.0;
}

void skip_vp3_string(ReadCursor& stream) { stream.skip(need(read_int_16be(stream), "VP3 text length")); }

// A 16-bit byte count and UTF-8 bytes; nothing when they are not UTF-8.
std::optional<std::string> read_vp3_string_8(ReadCursor& stream) {
    return read_string_8(stream, need(read_int_16be(stream), "VP3 text length"));
}

ThreadPtr vp3_read_thread(ReadCursor& stream) {
    auto thread = std::make_shared<EmbThread>();
    const std::uint32_t colors = need(read_int_8(stream), "VP3 thread colour count");
    need(read_int_8(stream), "VP3 thread transition");
    for (std::uint32_t i = 0; i < colors; ++i) {
        thread->set_color(need(read_int_24be(stream), "VP3 thread colour"));  // the last one read wins
        need(read_int_8(stream), "VP3 thread colour parts");
        need(read_int_16be(stream), "VP3 thread colour length");
    }
    need(read_int_8(stream), "VP3 thread type");
    need(read_int_8(stream), "VP3 thread weight");
    thread->catalog_number = read_vp3_string_8(stream);
    thread->description = read_vp3_string_8(stream);
    thread->brand = read_vp3_string_8(stream);
    return thread;
}

// The records of one stitches block, up to the colour block's end. A long stitch that the block
// no longer holds in full ends the records.
void read_stitches(ReadCursor& stream, EmbPattern& pattern, std::size_t end) {
    while (stream.tell() + 2 <= end) {
        const auto pair = stream.read(2);
        if (pair[0] != 0x80) {
            pattern.stitch(signed8(pair[0]), signed8(pair[1]));
            continue;
        }
        if (pair[1] == 0x01) {
            if (stream.tell() + 4 > end) break;
            const int x = signed16(*read_int_16be(stream));
            const int y = signed16(*read_int_16be(stream));
            pattern.stitch(x, y);
            stream.seek(std::min(stream.tell() + 2, end));  // the closing 80 02
        } else if (pair[1] == 0x03) {
            pattern.trim();
        }
        // 80 02 and any other escape mean nothing here.
    }
}

void vp3_read_colorblock(ReadCursor& stream, EmbPattern& pattern, double center_x, double center_y) {
    stream.skip(3);  // tag
    const std::uint32_t length = need(read_int_32be(stream), "VP3 colour block length");
    const std::size_t end = std::min<std::size_t>(stream.size(), stream.tell() + length);
    const double start_x = position(stream, "VP3 colour block start") + center_x;
    const double start_y = -position(stream, "VP3 colour block start") + center_y;
    // The block's steps count from its start. It is jumped to whenever the pattern is not
    // already there; a start on either axis line is a place like any other.
    if (start_x != pattern.previous_x() || start_y != pattern.previous_y()) pattern.move_abs(start_x, start_y);
    pattern.add_thread(vp3_read_thread(stream));
    stream.skip(15);  // block shift, the stitches block's tag and length
    stream.skip(3);   // 0A F6 00
    read_stitches(stream, pattern, end);
    // On to the next block, never back: a length that claims less than was read is ignored.
    if (end > stream.tell()) stream.seek(end);
}

void read_vp3_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(6);  // magic, not compared
    skip_vp3_string(stream);
    stream.skip(7);  // the file block's tag and length
    skip_vp3_string(stream);
    stream.skip(32);
    const double center_x = position(stream, "VP3 design centre");
    const double center_y = -position(stream, "VP3 design centre") + 0.0;
    stream.skip(27);
    skip_vp3_string(stream);
    stream.skip(24);
    skip_vp3_string(stream);
    const std::uint32_t blocks = need(read_int_16be(stream), "VP3 colour block count");
    for (std::uint32_t i = 0; i < blocks; ++i) {
        if (i > 0) pattern.color_change();
        vp3_read_colorblock(stream, pattern, center_x, center_y);
    }
    pattern.end();
}

}  // namespace

const ReaderModule Vp3Reader{
    .name = "Vp3Reader",
    .read = &read_vp3_file,
};

}  // namespace tormelay
