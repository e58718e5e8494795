/*
 * Writes four bytes per thread: red, green, blue and a zero.
 */
#include "tormelay/formats/edr_writer.h"

namespace tormelay {

namespace {

void write_edr_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    for (const ThreadPtr& t : pattern.threadlist) {
        // An empty thread entry is written as a default thread rather than skipped, so later
        // colours keep their positions in the list.
        const EmbThread black;
        const EmbThread& thread = t ? *t : black;
        write_int_8(stream, thread.get_red());
        write_int_8(stream, thread.get_green());
        write_int_8(stream, thread.get_blue());
        write_int_8(stream, 0);
    }
}

}  // namespace

const WriterModule EdrWriter{.name = "EdrWriter", .write = &write_edr_file, .ENCODE = false};

}  // namespace tormelay
