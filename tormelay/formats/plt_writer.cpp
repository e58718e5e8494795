#include "tormelay/formats/plt_writer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "toolkit/number_text.h"

namespace tormelay {

namespace {

// Plotter units are whole numbers; a position beyond what they can hold is no design.
std::int64_t plotter_units(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15) throw std::invalid_argument("PLT: a position is out of range");
    return static_cast<std::int64_t>(v);
}

void write_plt_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    std::string out = "IN;\nIP;\nSP1;\nWD\n";
    out.reserve(pattern.size() * 16 + out.size());
    // A pattern without records has no first point to move to; it is the header alone.
    if (!pattern.stitches.empty()) pattern.translate(-pattern.stitches.front().x, -pattern.stitches.front().y);
    double X = 0;
    double Y = 0;
    std::int64_t pen = 1;
    bool pen_up = true;
    for (const Record& r : pattern.stitches) {
        // The step is rounded, not the position, so rounding never adds up along the line.
        X += toolkit::round_half_even(4 * r.x - X);
        Y += toolkit::round_half_even(4 * r.y - Y);
        switch (r.command & COMMAND_MASK) {
            case STITCH:
                out += pen_up ? "PU" : "PD";
                toolkit::append_integer(out, plotter_units(X));
                out += ',';
                toolkit::append_integer(out, plotter_units(-Y));
                out += ";\n";
                pen_up = false;
                break;
            case COLOR_CHANGE:
                ++pen;
                out += "SP";
                toolkit::append_integer(out, pen);
                out += ";\n";
                pen_up = true;
                break;
            case JUMP:
            case STOP:
            case TRIM: pen_up = true; break;
            case END:
                out += "EN;\n";
                stream.write(out);
                return;
            default: break;
        }
    }
    stream.write(out);
}

}  // namespace

const WriterModule PltWriter{
    .name = "PltWriter",
    .write = &write_plt_file,
};

}  // namespace tormelay
