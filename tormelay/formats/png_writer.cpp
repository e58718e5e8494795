/*
 * Draws a design into an RGBA pixel buffer, one pixel per unit, and encodes that buffer as a PNG
 * file. The size is checked before the canvas is allocated; then the background, the stitch lines
 * and the optional rulers go on in that order, each over what is already there. The canvas keeps
 * the current colour and line width between calls, so they must be set before the lines that use
 * them. Encoding builds the file in one byte vector, chunk by chunk, and compresses the rows
 * straight into it.
 */
#include "tormelay/formats/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tormelay/exceptions.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

// The glyphs of the ruler labels: 13 rows of 9 values each from the top, 9 meaning no ink and 0
// full ink.
struct Glyph {
    char character;
    const char* rows[13];
};

// These characters are enough for the rulers, which print whole numbers, a minus sign and "mm".
constexpr Glyph kGlyphs[] = {
    {'0',
     {"994101599", "930000059", "701796009", "405999406", "308999604", "209506803", "209406803", "209999803",
      "308999604", "405999406", "701796008", "930000059", "994101599"}},
    {'1',
     {"985201999", "910001999", "924711999", "999911999", "999911999", "999911999", "999911999", "999911999",
      "999911999", "999911999", "999911999", "930000003", "930000003"}},
    {'2',
     {"852112699", "400000049", "547885008", "999999307", "999999309", "999998049", "999981299", "999822999",
      "998129999", "981299999", "712999999", "300000006", "300000006"}},
    {'3',
     {"962112699", "500000049", "637896108", "999999308", "999986119", "994000289", "994000289", "999986118",
      "999999506", "999999505", "357986107", "200000039", "842012599"}},
    {'4',
     {"999970079", "999921079", "999524079", "998174079", "993494079", "961994079", "816994079", "439994079",
      "000000000", "000000000", "999994079", "999994079", "999994079"}},
    {'5',
     {"700000059", "700000059", "705999999", "705999999", "701102699", "700000059", "747984009", "999999306",
      "999999506", "999999306", "358985009", "200000069", "841012799"}},
    {'6',
     {"997210389", "960000039", "800489649", "504999999", "308999999", "218301389", "222000018", "202798205",
      "307999703", "407999703", "702798205", "930000018", "994101389"}},
    {'7',
     {"200000005", "200000007", "999999329", "999998059", "999994089", "999991399", "999960699", "999921999",
      "999704999", "999308999", "998029999", "995069999", "991099999"}},
    {'8',
     {"983101489", "810000019", "503897206", "507999506", "703897218", "972000279", "951000169", "603897207",
      "209999704", "209999703", "303897204", "700000018", "983101489"}},
    {'9',
     {"973002699", "700000059", "304897109", "109999506", "119999505", "304897104", "700000304", "972014704",
      "999999505", "999999207", "937983029", "910000079", "972013899"}},
    {'-',
     {"999999999", "999999999", "999999999", "999999999", "999999999", "999999999", "999999999", "991000399",
      "991000399", "999999999", "999999999", "999999999", "999999999"}},
    {'m',
     {"999999999", "999999999", "999999999", "052176128", "010011003", "029404821", "059607941", "059607940",
      "059607940", "059607940", "059607940", "059607940", "059607940"}},
};

// Gives null for a character without a glyph; draw_text then leaves a gap of one character's
// width.
const Glyph* glyph_of(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.character == c) return &g;
    }
    return nullptr;
}

// Within 0 to 1; a factor that is no number at all counts as 0.
double unit_clamp(double v) { return v > 1 ? 1 : (v >= 0 ? v : 0); }

// Cuts off the fraction and stays within 0 to 255, so 35 at a factor of 0.5 gives 17. A NaN fails
// both comparisons and becomes 0.
std::uint8_t channel(int c, double v) {
    const double scaled = static_cast<double>(c) * v;
    return static_cast<std::uint8_t>(scaled >= 255 ? 255 : (scaled > 0 ? scaled : 0));
}

// Overwrites four bytes that must already exist, highest byte first as PNG requires: 258 is stored
// as 0, 0, 1, 2.
void put_32be(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

// A chunk whose data has been appended after its 8-byte head at `head`: fills in the length and
// appends the CRC-32 of type and data.
void close_chunk(std::vector<std::uint8_t>& out, std::size_t head) {
    // The 8 bytes left out are the length field and the type, which PNG does not count as data.
    const std::size_t length = out.size() - head - 8;
    // A PNG chunk holds at most 2^31 - 1 bytes.
    if (length > 0x7FFFFFFFu) throw IoError("The PNG image data is too large for one chunk.");
    put_32be(out, head, static_cast<std::uint32_t>(length));
    // The checksum covers the type but not the length field, so it starts 4 bytes into the chunk
    // and runs 4 bytes longer than the data.
    const uLong crc = crc32_z(0L, out.data() + head + 4, length + 4);
    const std::size_t at = out.size();
    out.resize(at + 4);
    put_32be(out, at, static_cast<std::uint32_t>(crc));
}

// Starts a chunk with a length of 0 that close_chunk fills in later. The result is an index and
// not a pointer, because appending the data may move the vector's storage. The type array has room
// for the terminating zero, which is not copied.
std::size_t open_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
    const std::size_t head = out.size();
    out.insert(out.end(), {0, 0, 0, 0});
    out.insert(out.end(), type, type + 4);
    return head;
}

// Appends the zlib stream of the raw image (each row led by filter type 0) to `out`, row by row,
// so that the filtered copy of the picture is never held whole.
void append_deflated_rows(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> buffer, int width, int height) {
    // Zeroed fields make zlib use its own default allocator.
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw IoError("The PNG image could not be compressed.");
    // Releases the compressor's memory on every way out, also when growing the output or a failed
    // deflate throws.
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::size_t used = out.size();
    // Large pictures of stitches are mostly empty and shrink a hundredfold; the output grows as
    // needed from there.
    out.resize(used + 4096 + static_cast<std::size_t>(height) * row_bytes / 64);
    // Feeds one piece of input and takes out whatever the compressor gives. The output pointer is
    // set anew in each round because a resize may have moved the buffer. The const_cast only suits
    // zlib's older signature; deflate does not write to its input.
    auto run = [&](const std::uint8_t* data, std::size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        for (;;) {
            // deflate must have room to write into, so a full buffer grows by half plus 64 KiB
            // before the call.
            if (used == out.size()) out.resize(out.size() + out.size() / 2 + 65536);
            z.next_out = out.data() + used;
            // zlib counts free space in an unsigned int, so a round offers at most 1 GiB even when
            // more is free.
            const std::size_t room = std::min<std::size_t>(out.size() - used, 1u << 30);
            z.avail_out = static_cast<uInt>(room);
            const int status = deflate(&z, flush);
            used += room - z.avail_out;
            // Only Z_FINISH leads to Z_STREAM_END. Z_BUF_ERROR means just that no progress was
            // possible in this round, so it is not treated as a failure.
            if (status == Z_STREAM_END) return;
            if (status != Z_OK && status != Z_BUF_ERROR) throw IoError("The PNG image could not be compressed.");
            // Without a flush the piece is done once its input is used up; the compressor may
            // still hold output back until the final call.
            if (flush == Z_NO_FLUSH && z.avail_in == 0) return;
        }
    };
    static constexpr std::uint8_t kFilterNone = 0;
    for (int row = 0; row < height; ++row) {
        run(&kFilterNone, 1, Z_NO_FLUSH);
        run(buffer.data() + static_cast<std::size_t>(row) * row_bytes, row_bytes, Z_NO_FLUSH);
    }
    // Pushes out what the compressor still holds and ends the stream; without it the image data
    // would be incomplete.
    run(nullptr, 0, Z_FINISH);
    // Cuts off the unused room, since close_chunk takes the chunk length from the vector's size.
    out.resize(used);
}

std::string too_large_message(double width, double height) {
    // The limit of 1e15 keeps the conversion to an integer defined; an infinite or NaN extent is
    // reported as "unbounded".
    auto side = [](double units) {
        // Pixels of one side: the whole part of the extent plus the margins.
        return std::isfinite(units) && units < 1e15 ? std::to_string(static_cast<std::int64_t>(units) + 3)
                                                    : std::string("unbounded");
    };
    return "The design is too large for a PNG image: it would be " + side(width) + " x " + side(height) +
           " pixels, and at most " + std::to_string(kMaxPngSide) + " pixels (one per 0.1 mm) are drawn on each side.";
}

// The background fills the whole canvas, so it must come before the lines. The guides come last
// because they lie on top and leave the canvas with their own colour and line width.
void write_png_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    // Without any record the design has no extent; it is drawn as the smallest empty canvas.
    const std::array<double, 4> b = pattern.stitches.empty() ? std::array<double, 4>{0, 0, 0, 0} : pattern.bounds();
    const double w = b[2] - b[0];
    const double h = b[3] - b[1];
    // int(w) + 3 <= kMaxPngSide exactly when w < kMaxPngSide - 2; written so that infinities and
    // NaN fail too.
    if (!(w < kMaxPngSide - 2 && h < kMaxPngSide - 2)) throw IoError(too_large_message(w, h));

    // An extent of 10.7 gives 13 pixels: line points fall on 0 to 10, drawing shifts them to 1 to
    // 11, and columns 0 and 12 remain as margins.
    PngBuffer canvas(static_cast<int>(w) + 3, static_cast<int>(h) + 3);
    const Value* fancy = settings.find("fancy");
    canvas.fancy = fancy != nullptr && fancy->truthy();
    if (const Value* background = settings.find("background")) {
        EmbThread color;
        color.set(*background);
        canvas.background(color.red(), color.green(), color.blue(), 255);
    }
    if (const Value* linewidth = settings.find("linewidth"); linewidth != nullptr && linewidth->is_int()) {
        // Kept within the range the format declares: a wider line would only cost time.
        const std::int64_t lw = linewidth->as_int();
        canvas.line_width = static_cast<int>(lw < 1 ? 1 : (lw > 10 ? 10 : lw));
    }

    for (const RecordBlock& block : pattern.get_as_stitchblock()) {
        // A block without a thread is drawn in the colour of a default EmbThread.
        const EmbThread thread = block.thread ? *block.thread : EmbThread();
        canvas.set_color(thread.red(), thread.green(), thread.blue(), 255);
        const std::span<const Record> s = block.stitches;
        // Each line joins a record to the one before it, so a block with a single record draws
        // nothing and blocks are not joined to each other.
        for (std::size_t i = 1; i < s.size(); ++i) {
            // Subtracting the smallest x and y moves the design to the canvas origin, wherever it
            // lies in its own coordinates.
            const double x0 = s[i - 1].x - b[0];
            const double y0 = s[i - 1].y - b[1];
            const double x1 = s[i].x - b[0];
            const double y1 = s[i].y - b[1];
            // A record without a position (NaN) is outside the bounds and draws nothing.
            if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) continue;
            canvas.draw_line(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
        }
    }

    if (const Value* guides = settings.find("guides"); guides != nullptr && guides->truthy()) draw_guides(canvas, b);

    const std::vector<std::uint8_t> file = write_png(canvas.buf, canvas.width, canvas.height);
    stream.write(file);
}

}  // namespace

PngBuffer::PngBuffer(int width, int height) : width(width), height(height) {
    if (width < 1 || height < 1 || width > kMaxPngSide || height > kMaxPngSide) {
        throw std::invalid_argument("a PNG canvas has 1 to " + std::to_string(kMaxPngSide) + " pixels on each side");
    }
    // The new bytes are zero, so the canvas starts out fully transparent.
    buf.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
}

// The distance is worked out here once per colour, so that ink need not repeat it for each point
// of a line.
void PngBuffer::set_color(int r, int g, int b, int a) {
    red_ = r;
    green_ = g;
    blue_ = b;
    alpha_ = a;
    // The weighted ("red mean") distance from black.
    const std::int64_t m = r / 2;
    const std::int64_t rr = static_cast<std::int64_t>(r) * r;
    const std::int64_t gg = static_cast<std::int64_t>(g) * g;
    const std::int64_t bb = static_cast<std::int64_t>(b) * b;
    distance_from_black_ = std::sqrt(static_cast<double>((((512 + m) * rr) >> 8) + 4 * gg + (((767 - m) * bb) >> 8)));
}

// Replaces every pixel, alpha included, without blending.
void PngBuffer::background(int r, int g, int b, int a) {
    const Pixel p{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                  static_cast<std::uint8_t>(a)};
    for (std::size_t i = 0; i < buf.size(); i += 4) {
        buf[i] = p[0];
        buf[i + 1] = p[1];
        buf[i + 2] = p[2];
        buf[i + 3] = p[3];
    }
}

// Black times any factor stays black, so shading would not show on it. Colours closer to black
// than 15 are therefore drawn from a grey of 35: RGB 5, 5, 5 has a distance just under 15 and is
// replaced, while 6, 6, 6 has about 18 and is kept.
PngBuffer::Pixel PngBuffer::ink(double v) const {
    const bool near_black = distance_from_black_ < 15;
    const int a = alpha_ - 4;
    return {channel(near_black ? 35 : red_, v), channel(near_black ? 35 : green_, v),
            channel(near_black ? 35 : blue_, v), static_cast<std::uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a))};
}

// The shift by one pixel makes the margin at the left and top; it is done in 64 bits so that it
// cannot overflow.
void PngBuffer::plot(int x, int y, double v) { put(std::int64_t{x} + 1, std::int64_t{y} + 1, ink(v)); }

// Thickens a line across its main direction: a mostly horizontal line gets a column of pixels, any
// other a row.
void PngBuffer::line_for_point(int x, int y, bool x_major, double v) {
    const Pixel p = ink(v);
    // An even width puts the extra pixel on the lower side: width 3 covers -1 to 1, width 4 covers
    // -2 to 1.
    const int left = line_width >> 1;
    const int right = line_width - left;
    const std::int64_t column = std::int64_t{x} + 1;
    const std::int64_t row = std::int64_t{y} + 1;
    for (int k = -left; k < right; ++k) {
        if (x_major) {
            put(column, row + k, p);
        } else {
            put(column + k, row, p);
        }
    }
}

// Bresenham's algorithm with both end points drawn: it steps one pixel at a time along the longer
// axis and moves sideways when the error is no longer negative. From (0, 0) to (4, 2) it visits
// (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2). The deltas are 64-bit because the difference of two
// ints, or its double, may not fit an int.
void PngBuffer::draw_line(int x0, int y0, int x1, int y1) {
    std::int64_t dx = std::int64_t{x1} - x0;
    std::int64_t dy = std::int64_t{y1} - y0;
    const int step_y = dy < 0 ? -1 : 1;
    const int step_x = dx < 0 ? -1 : 1;
    dy = dy < 0 ? -dy : dy;
    dx = dx < 0 ? -dx : dx;
    // Equal deltas count as y-major. So does a line of no length, which draws its start point and
    // skips the loop.
    const bool x_major = dx > dy;
    const std::int64_t major = x_major ? dx : dy;
    // A line of no length has no position along it, and testing major avoids dividing by zero.
    const bool shaded = fancy && major > 0;
    const double flat = 1.0;
    // i counts the steps from the start, so the position runs from 0 at the first point to 1 at
    // the last.
    auto factor = [&](std::int64_t i) {
        return shaded ? gradient(static_cast<double>(i) / static_cast<double>(major)) : flat;
    };
    std::int64_t i = 0;
    if (x_major) {
        std::int64_t error = 2 * dy - dx;
        line_for_point(x0, y0, true, factor(i));
        while (x0 != x1) {
            if (error >= 0) {
                y0 += step_y;
                error -= 2 * dx;
            }
            x0 += step_x;
            error += 2 * dy;
            line_for_point(x0, y0, true, factor(++i));
        }
    } else {
        std::int64_t error = 2 * dx - dy;
        line_for_point(x0, y0, false, factor(i));
        while (y0 != y1) {
            if (error >= 0) {
                x0 += step_x;
                error -= 2 * dy;
            }
            y0 += step_y;
            error += 2 * dx;
            line_for_point(x0, y0, false, factor(++i));
        }
    }
}

// Interpolates linearly between five control points that are symmetric in brightness but not
// necessarily in position. With an end shade of 0.4 and an edge shade of 0.8 at position 0.1, a
// position of 0.05 gives 0.6.
double PngBuffer::gradient(double position) const {
    const double points[5][2] = {{0, gradient_shade_ends_},
                                 {gradient_color_position1_, gradient_shade_edge_},
                                 {gradient_color_position2_, gradient_shade_center_},
                                 {gradient_color_position3_, gradient_shade_edge_},
                                 {1, gradient_shade_ends_}};
    for (int k = 1; k < 5; ++k) {
        // A position on a control point belongs to the segment that ends there.
        if (position <= points[k][0]) {
            const double a = points[k - 1][0];
            const double b = points[k][0];
            const double fa = points[k - 1][1];
            const double fb = points[k][1];
            // Two control points at the same position, or in the wrong order, have no slope; the
            // later one's shade is used.
            if (!(b > a)) return unit_clamp(fb);
            return unit_clamp((position - a) * (1 / (b - a)) * (fb - fa) + fa);
        }
    }
    // Reached only for a position above 1 or a NaN.
    return unit_clamp(points[4][1]);
}

// Blends black glyphs into the buffer, whatever colour is set, with (x, y) as the corner of the
// first character's cell. Rotated text is turned clockwise and runs downwards.
void PngBuffer::draw_text(int x, int y, std::string_view text, bool rotate) {
    std::int64_t cx = x;
    std::int64_t cy = y;
    for (const char c : text) {
        if (const Glyph* g = glyph_of(c)) {
            for (int r = 0; r < 13; ++r) {
                for (int col = 0; col < 9; ++col) {
                    const int value = g->rows[r][col] - '0';
                    if (value == 9) continue;
                    // When rotated, the glyph's rows run from right to left and its columns from
                    // top to bottom, so the top row lands at cx + 14 and the last at cx + 2.
                    const std::int64_t px = rotate ? cx + 14 - r : cx + col + 2;
                    const std::int64_t py = rotate ? cy + col + 2 : cy + r + 2;
                    // Clipping is per pixel, so a label that crosses the edge is drawn in part.
                    // Unlike lines, text is not shifted by the margin.
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    std::uint8_t* p = buf.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                                                    static_cast<std::size_t>(px)) *
                                                       4;
                    // The digit 0 covers the pixel fully and 6 covers a third of it: on a
                    // transparent pixel a 6 gives an alpha of about 85, and an opaque pixel stays
                    // opaque while its colour darkens.
                    const double coverage = (9 - value) / 9.0;
                    const double rest = 1 - coverage;
                    p[0] = static_cast<std::uint8_t>(p[0] * rest);
                    p[1] = static_cast<std::uint8_t>(p[1] * rest);
                    p[2] = static_cast<std::uint8_t>(p[2] * rest);
                    const double old_alpha = p[3] / 255.0;
                    p[3] = static_cast<std::uint8_t>(255 * (coverage + old_alpha * rest));
                }
            }
        }
        (rotate ? cy : cx) += 11;
    }
}

// Takes effect for lines drawn afterwards with fancy on. The three positions should rise from 0 to
// 1, since gradient searches them in that order.
void PngBuffer::modify_gradient(double shade_ends, double shade_edge, double shade_center, double color_position1,
                                double color_position2, double color_position3) {
    gradient_shade_ends_ = shade_ends;
    gradient_shade_edge_ = shade_edge;
    gradient_shade_center_ = shade_center;
    gradient_color_position1_ = color_position1;
    gradient_color_position2_ = color_position2;
    gradient_color_position3_ = color_position3;
}

// Encodes without changing the buffer. The size test matters because the row loop reads width x
// height x 4 bytes with no further check.
std::vector<std::uint8_t> write_png(std::span<const std::uint8_t> buffer, int width, int height) {
    if (width < 1 || height < 1 ||
        buffer.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw std::invalid_argument("a PNG image needs width x height RGBA pixels");
    }
    std::vector<std::uint8_t> out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

    std::size_t head = open_chunk(out, "IHDR");
    const std::size_t at = out.size();
    // The header data is always 13 bytes: two 32-bit sides and five single-byte fields.
    out.resize(at + 13);
    put_32be(out, at, static_cast<std::uint32_t>(width));
    put_32be(out, at + 4, static_cast<std::uint32_t>(height));
    out[at + 8] = 8;   // bits per channel
    out[at + 9] = 6;   // RGBA
    out[at + 10] = 0;  // deflate
    out[at + 11] = 0;  // adaptive filtering, every row with filter type 0
    out[at + 12] = 0;  // not interlaced
    close_chunk(out, head);

    head = open_chunk(out, "IDAT");
    append_deflated_rows(out, buffer, width, height);
    close_chunk(out, head);

    // The end chunk has no data, but it still needs its zero length and a checksum over its type.
    head = open_chunk(out, "IEND");
    close_chunk(out, head);
    return out;
}

// Draws a ruler along the top and one along the left, labelled in the design's own millimetres. It
// overwrites the canvas's colour and line width and does not restore them.
void draw_guides(PngBuffer& canvas, const std::array<double, 4>& extents) {
    constexpr std::int64_t kSpacing = 50;  // 5 mm
    const std::int64_t width = machine::whole(extents[2] - extents[0]);
    const std::int64_t height = machine::whole(extents[3] - extents[1]);
    const std::int64_t min_x = machine::whole(extents[0]);
    const std::int64_t min_y = machine::whole(extents[1]);
    canvas.set_color(0, 0, 0, 255);
    canvas.line_width = 1;
    canvas.draw_text(0, 0, "mm");
    // Ticks past the canvas would draw nothing; stopping there keeps rulers of any extents cheap.
    const std::int64_t x_end = std::min(width - 30, std::int64_t{canvas.width});
    const std::int64_t y_end = std::min(height - 30, std::int64_t{canvas.height});
    // The first tick lies on the first whole 5 mm of the design's own coordinates; ticks within
    // 30 pixels of the corner would run into the "mm" label and the other ruler.
    for (std::int64_t x = kSpacing - (min_x % kSpacing + kSpacing) % kSpacing; x < x_end; x += kSpacing) {
        // With min_x -120 the remainder is brought from -20 up to 30, so the first tick is at 20,
        // which is the coordinate -100. It is skipped here and the next one, at 70, is labelled
        // -5.
        if (x < 30) continue;
        // Ticks lie on multiples of 50 units, so dividing by 10 gives whole millimetres with
        // nothing cut off.
        canvas.draw_text(static_cast<int>(x), 0, std::to_string((x + min_x) / 10), true);
        canvas.draw_line(static_cast<int>(x), 0, static_cast<int>(x), 30);
    }
    for (std::int64_t y = kSpacing - (min_y % kSpacing + kSpacing) % kSpacing; y < y_end; y += kSpacing) {
        if (y < 30) continue;
        // These labels stay upright, as they have the 30 pixels of the tick's length to
        // themselves.
        canvas.draw_text(0, static_cast<int>(y), std::to_string((y + min_y) / 10), false);
        canvas.draw_line(0, static_cast<int>(y), 30, static_cast<int>(y));
    }
}

const WriterModule PngWriter{.name = "PngWriter",
                             .write = &write_png_file,
                             .FULL_JUMP = true,
                             .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_STITCH};

}  // namespace tormelay
