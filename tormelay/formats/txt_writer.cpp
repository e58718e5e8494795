/*
 * Lists records as text lines in one of two layouts chosen from the settings. The default prints
 * raw coordinates, the current thread's colour value and the command's name and number. The
 * alternative prints coordinates divided by ten, a running colour index and a small flags code,
 * and leaves out commands that have none. The text is gathered in one string and written at the
 * end.
 */
#include "tormelay/formats/txt_writer.h"

#include "toolkit/number_text.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

// Flags code of the alternative layout; -1 for commands that layout cannot express.
int flags_code(Word command) {
    switch (command) {
        case STITCH: return 0;
        case JUMP: return 1;
        case TRIM: return 2;
        case STOP:
        case COLOR_CHANGE:
        case NEEDLE_SET: return 4;
        case SEQUIN_MODE:
        case SEQUIN_EJECT: return 8;
        case END: return 16;
        default: return -1;
    }
}

void write_txt_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    // The mere presence of "mimic" is enough, and a version of "default" does not undo it. A
    // version that is not a string also selects the alternative.
    bool alternative = settings.contains("mimic");
    if (const Value* v = settings.find("version")) {
        if (!(v->is_string() && v->as_string() == "default")) alternative = true;
    }
    std::string out;
    out.reserve(pattern.stitches.size() * 48);
    if (alternative) {
        std::int64_t color_changes = 0;
        for (const Record& r : pattern.stitches) {
            const Word c = r.command & COMMAND_MASK;
            // Counted before the line is built, so a colour change carries the new number. STOP
            // and NEEDLE_SET share its flags code 4 but do not raise the count.
            if (c == COLOR_CHANGE) ++color_changes;
            const int code = flags_code(c);
            // Speed and middle-level records have no flags code in this layout: they get no line.
            if (code < 0) continue;
            toolkit::append_fixed_text(out, r.x / 10.0, 1);
            out += ',';
            toolkit::append_fixed_text(out, r.y / 10.0, 1);
            out += " color:";
            toolkit::append_integer(out, color_changes);
            out += " flags:";
            toolkit::append_integer(out, code);
            out += '\n';
        }
    } else {
        // Thread 0 is in use before the first change, so that change takes thread 1.
        std::size_t next_thread = 1;
        std::int64_t color = pattern.get_thread_or_filler(0)->color();
        for (const Record& r : pattern.stitches) {
            const Word c = r.command & COMMAND_MASK;
            if (c == COLOR_CHANGE) color = pattern.get_thread_or_filler(next_thread++)->color();
            toolkit::append_fixed_text(out, r.x, 1);
            out += ',';
            toolkit::append_fixed_text(out, r.y, 1);
            out += " color:";
            toolkit::append_integer(out, color);
            out += " command:";
            const char* name = command_name(c);
            out += name ? name : "UNKNOWN";
            out += " flags:";
            toolkit::append_integer(out, c);
            out += '\n';
        }
    }
    stream.write(out);
}

}  // namespace

const WriterModule TxtWriter{
    .name = "TxtWriter",
    .write = &write_txt_file,
};

}  // namespace tormelay
