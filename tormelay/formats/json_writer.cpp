#include "tormelay/formats/json_writer.h"

#include <cmath>

#include "tormelay/emb_functions.h"
#include "tormelay/number_text.h"

namespace tormelay {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += kHex[(unit >> 12) & 0xF];
    out += kHex[(unit >> 8) & 0xF];
    out += kHex[(unit >> 4) & 0xF];
    out += kHex[unit & 0xF];
}

void append_json_number(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
    } else {
        append_float_repr(out, v);
    }
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

void append_optional_text(std::string& out, const std::optional<std::string>& v) {
    if (v) {
        append_json_string(out, *v);
    } else {
        out += "null";
    }
}

bool plain_metadata(const Value& v) { return v.is_string() || v.is_int() || v.is_bool() || v.is_double(); }

void write(EmbPattern& pattern, ByteWriter& stream, const Settings&) {
    // Text is built in a chunk of bounded size and handed to the stream when the chunk is full;
    // the stream is sized once for the whole file (a stitch takes about 70 bytes).
    std::string out;
    out.reserve((std::size_t{1} << 20) + 4096);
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
            indent(out, 3);
            out += "\"color\": ";
            append_json_string(out, t.hex_color());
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
            out += "        [\n            ";
            append_json_number(out, r.x);
            out += ",\n            ";
            append_json_number(out, r.y);
            out += ",\n            \"";
            // Command text is plain ASCII: names, blanks, letters and digits.
            append_decoded_name(out, r.command);
            out += i + 1 < n ? "\"\n        ],\n" : "\"\n        ]\n";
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
    bool any = false;
    for (const auto& [key, value] : pattern.extras) {
        if (!plain_metadata(value)) continue;
        out += any ? ",\n" : "{\n";
        any = true;
        indent(out, 2);
        append_json_string(out, key);
        out += ": ";
        if (value.is_string()) {
            append_json_string(out, value.as_string());
        } else if (value.is_bool()) {
            out += value.as_bool() ? "true" : "false";
        } else if (value.is_int()) {
            append_int(out, value.as_int());
        } else {
            append_json_number(out, value.as_double());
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

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20) {
                        append_u_escape(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (len == 0 || i + len > n || !valid_utf8(s.substr(i, len))) {
            // A stray byte (text that never was UTF-8) is taken as the Latin-1 character of its value.
            append_u_escape(out, c);
            ++i;
            continue;
        }
        std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
            append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
        i += len;
    }
    out += '"';
}

const WriterModule JsonWriter{
    .name = "JsonWriter",
    .write = &write,
    .ENCODE = false,
    .WRITE_FILE_IN_TEXT_MODE = true,
};

}  // namespace tormelay
