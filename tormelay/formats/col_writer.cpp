/*
 * Writes the number of threads, then one "index,red,green,blue" line for each, with "\r\n" ends,
 * built in memory and written in one call.
 */
#include "tormelay/formats/col_writer.h"

#include <string>

namespace tormelay {

namespace {

void write_col_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    std::string out = std::to_string(pattern.threadlist.size()) + "\r\n";
    for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
        const ThreadPtr& t = pattern.threadlist[i];
        // A null entry still gets a line, with a default thread's colour, so the count and indexes
        // stay right.
        const EmbThread black;
        const EmbThread& thread = t ? *t : black;
        out += std::to_string(i) + "," + std::to_string(thread.get_red()) + "," + std::to_string(thread.get_green()) +
               "," + std::to_string(thread.get_blue()) + "\r\n";
    }
    stream.write(out);
}

}  // namespace

const WriterModule ColWriter{.name = "ColWriter", .write = &write_col_file, .ENCODE = false};

}  // namespace tormelay
