#include "tormelay/formats/svg_writer.h"

#include <cmath>

#include "toolkit/number_text.h"

namespace tormelay {

namespace {

void attribute(std::string& out, const char* name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

void write_svg_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) { stream.write(create_svg_dom(pattern)); }

}  // namespace

std::string create_svg_dom(const EmbPattern& pattern) {
    // A pattern without records has no extent; it is drawn as an empty picture at the origin
    // rather than with a view box of infinities that no SVG reader accepts.
    const auto b = pattern.stitches.empty() ? std::array<double, 4>{0, 0, 0, 0} : pattern.bounds();
    const double width = b[2] - b[0];
    const double height = b[3] - b[1];
    const std::vector<RecordBlock> blocks = pattern.get_as_stitchblock();

    std::string out;
    // Two coordinates of up to about twenty characters each per stitch, plus a little per path.
    out.reserve(pattern.stitches.size() * 24 + blocks.size() * 80 + 320);
    out += "<svg";
    attribute(out, "version", "1.1");
    attribute(out, "xmlns", "http://www.w3.org/2000/svg");
    attribute(out, "xmlns:xlink", "http://www.w3.org/1999/xlink");
    attribute(out, "xmlns:ev", "http://www.w3.org/2001/xml-events");
    attribute(out, "width", toolkit::shortest_text(width));
    attribute(out, "height", toolkit::shortest_text(height));
    std::string view_box;
    for (const double v : {b[0], b[1], width, height}) {
        if (!view_box.empty()) view_box += ' ';
        toolkit::append_shortest_text(view_box, v);
    }
    attribute(out, "viewBox", view_box);
    if (blocks.empty()) {
        out += " />";
        return out;
    }
    out += '>';
    for (const RecordBlock& block : blocks) {
        out += "<path d=\"M";
        for (const Record& r : block.stitches) {
            out += ' ';
            toolkit::append_shortest_text(out, r.x);
            out += ',';
            toolkit::append_shortest_text(out, r.y);
        }
        out += '"';
        attribute(out, "fill", "none");
        attribute(out, "stroke", block.thread ? block.thread->hex_color() : std::string("#000000"));
        attribute(out, "stroke-width", "3");
        out += " />";
    }
    out += "</svg>";
    return out;
}

const WriterModule SvgWriter{.name = "SvgWriter",
                             .write = &write_svg_file,
                             .MAX_JUMP_DISTANCE = kNoDistanceLimit,
                             .MAX_STITCH_DISTANCE = kNoDistanceLimit,
                             .FULL_JUMP = false,
                             .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_STITCH};

}  // namespace tormelay
