/*
 * Turns a pattern into indented JSON text with three top-level keys in a fixed order: threadlist,
 * stitches and extras. The text grows in a local string, which goes to the byte stream whenever it
 * passes one mebibyte during the stitch list and once more at the end. The pattern is only read.
 * Separators are decided while writing, since JSON allows no comma after the last element of a
 * list or object.
 */
#include "tormelay/formats/json_writer.h"

#include <cmath>

#include "toolkit/number_text.h"
#include "toolkit/text.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

// Text that never was UTF-8 still makes a readable file: each stray byte is the Latin-1
// character of its value.
constexpr toolkit::JsonStringStyle kStringStyle{.latin1 = true};

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

// An absent text becomes null while an empty one stays a string, so the two remain distinct in the
// file.
void append_optional_text(std::string& out, const std::optional<std::string>& v) {
    if (v) {
        toolkit::append_json_string(out, *v, kStringStyle);
    } else {
        out += "null";
    }
}

// Decides which extras reach the file. The last branch of the extras loop relies on this filter:
// whatever is not a string, bool or int there must be a double.
bool plain_metadata(const Value& v) { return v.is_string() || v.is_int() || v.is_bool() || v.is_double(); }

void write_json_file(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    // Text is built in a chunk of bounded size and handed to the stream when the chunk is full;
    // the stream is sized once for the whole file (a stitch takes about 70 bytes).
    std::string out;
    // The 4096 spare bytes take the record that carries the text past the flush mark, so the
    // string normally need not grow while stitches are written.
    out.reserve((std::size_t{1} << 20) + 4096);
    // An estimate, not a limit: 10 threads and 1000 stitches ask for 256 + 2560 + 72000 = 74816
    // bytes beyond the current position. Metadata has no term of its own.
    stream.reserve(stream.tell() + 256 + pattern.threadlist.size() * 256 + pattern.stitches.size() * 72);
    out += "{\n";
    indent(out, 1);
    out += "\"threadlist\": ";
    if (pattern.threadlist.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
            const EmbThread& t = *pattern.threadlist[i];
            indent(out, 2);
            out += "{\n";
            const std::pair<const char*, const std::optional<std::string>*> fields[] = {{"description", &t.description},
                                                                                        {"catalog_number",
                                                                                         &t.catalog_number},
                                                                                        {"details", &t.details},
                                                                                        {"brand", &t.brand},
                                                                                        {"chart", &t.chart},
                                                                                        {"weight", &t.weight}};
            // The colour comes first without a comma and each later field brings its own in front,
            // so the field list can change without touching the separators.
            indent(out, 3);
            out += "\"color\": ";
            toolkit::append_json_string(out, t.hex_color(), kStringStyle);
            for (const auto& [key, value] : fields) {
                out += ",\n";
                indent(out, 3);
                out += '"';
                out += key;
                out += "\": ";
                append_optional_text(out, *value);
            }
            out += '\n';
            indent(out, 2);
            out += i + 1 < pattern.threadlist.size() ? "},\n" : "}\n";
        }
        indent(out, 1);
        out += ']';
    }
    out += ",\n";
    indent(out, 1);
    out += "\"stitches\": ";
    if (pattern.stitches.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        const std::size_t n = pattern.stitches.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Record& r = pattern.stitches[i];
            // The literal blanks equal indent levels 2 and 3; a new indent width must be repeated
            // here.
            out += "        [\n            ";
            toolkit::append_json_number(out, r.x);
            out += ",\n            ";
            toolkit::append_json_number(out, r.y);
            out += ",\n            \"";
            // Command text is plain ASCII: names, blanks, letters and digits.
            append_decoded_name(out, r.command);
            out += i + 1 < n ? "\"\n        ],\n" : "\"\n        ]\n";
            // Tested only after a complete record. Clearing the text keeps it from being written
            // twice, and what is left over goes out with the final write.
            if (out.size() > (std::size_t{1} << 20)) {
                stream.write(out);
                out.clear();
            }
        }
        indent(out, 1);
        out += ']';
    }
    out += ",\n";
    indent(out, 1);
    out += "\"extras\": ";
    // Tells whether an entry has been written, not whether extras has entries. As values may be
    // skipped, the first one written opens the brace, later ones put a comma in front, and none at
    // all gives {}.
    bool any = false;
    for (const auto& [key, value] : pattern.extras) {
        if (!plain_metadata(value)) continue;
        out += any ? ",\n" : "{\n";
        any = true;
        indent(out, 2);
        toolkit::append_json_string(out, key, kStringStyle);
        out += ": ";
        if (value.is_string()) {
            toolkit::append_json_string(out, value.as_string(), kStringStyle);
        } else if (value.is_bool()) {
            out += value.as_bool() ? "true" : "false";
        } else if (value.is_int()) {
            toolkit::append_integer(out, value.as_int());
        } else {
            toolkit::append_json_number(out, value.as_double());
        }
    }
    if (any) {
        out += '\n';
        indent(out, 1);
        out += '}';
    } else {
        out += "{}";
    }
    out += "\n}";
    stream.write(out);
}

}  // namespace

const WriterModule JsonWriter{
    .name = "JsonWriter",
    .write = &write_json_file,
    .ENCODE = false,
    .WRITE_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
