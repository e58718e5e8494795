/*
 * Writes a "c s" line, then one point line per stitch or jump, converted from pattern units to
 * inches with y negated. The caller's pattern is itself shifted first, so that its first record,
 * whatever its command, lies at the origin.
 */
#include "tormelay/formats/qcc_writer.h"

#include <string>

#include "toolkit/number_text.h"
#include "tormelay/formats/quilting_lines.h"

namespace tormelay {

namespace {

void write_qcc_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    std::string out = "c s\n";
    out.reserve(pattern.size() * 24 + out.size());
    if (!pattern.stitches.empty()) pattern.translate(-pattern.stitches.front().x, -pattern.stitches.front().y);
    for (const Record& r : pattern.stitches) {
        const Word c = r.command & COMMAND_MASK;
        // Other records leave no trace, so a colour change does not show in the output.
        if (c != STITCH && c != JUMP) continue;
        out += "p X";
        toolkit::append_fixed_text(out, r.x / quilting::kTenthMmPerInch, 4);
        out += " Y";
        // The negation of 0 is -0, which the machines' own files write as "-0.0000".
        toolkit::append_fixed_text(out, -(r.y / quilting::kTenthMmPerInch), 4);
        out += '\n';
    }
    stream.write(out);
}

}  // namespace

const WriterModule QccWriter{
    .name = "QccWriter",
    .write = &write_qcc_file,
};

}  // namespace tormelay
