#pragma once
// The format table and the read/write dispatch of the file package.
//
// Adding a format:
//   1. Write its module under tormelay/formats/: for a reader, `extern const ReaderModule
//      XyzReader;` in xyz_reader.h and its definition in xyz_reader.cpp; for a writer,
//      `extern const WriterModule XyzWriter;` with its declarations (MAX_JUMP_DISTANCE,
//      MAX_STITCH_DISTANCE, FULL_JUMP, ROUND, SEQUIN_CONTINGENCY, ...) as designated initialisers,
//      in the order of WriterModule's members (tormelay/format.h):
//        const WriterModule XyzWriter{.name = "XyzWriter", .write = &write,
//                                     .MAX_JUMP_DISTANCE = 121, .MAX_STITCH_DISTANCE = 121,
//                                     .FULL_JUMP = false, .ROUND = true};
//   2. In tormelay.cpp, include the header and replace the `nullptr` of its reader or writer
//      column in the table with `&XyzReader` / `&XyzWriter`. That is the only line to change.
// Readers take a ReadCursor (tormelay/read_helper.h) and never read past its end; writers take a
// ByteWriter (tormelay/write_helper.h).

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tormelay/emb_compress.h"
#include "tormelay/emb_constant.h"
#include "tormelay/emb_encoder.h"
#include "tormelay/emb_functions.h"
#include "tormelay/emb_matrix.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/emb_thread.h"
#include "tormelay/exceptions.h"
#include "tormelay/format.h"
#include "tormelay/value.h"

namespace tormelay {

// The package name.
inline constexpr const char* package_name = "tormelay";

struct FormatEntry {
    std::string description;
    std::string extension;
    std::vector<std::string> extensions;
    std::string mimetype;
    std::string category;
    const ReaderModule* reader = nullptr;
    const WriterModule* writer = nullptr;
    std::vector<std::string> versions;  // empty when the format declares none
    std::vector<std::string> metadata;
    // Setting name -> allowed values (a text naming the kind, such as "int", where any value of
    // that kind is allowed).
    std::vector<std::pair<std::string, std::vector<Value>>> read_options;
    std::vector<std::pair<std::string, std::vector<Value>>> write_options;
};

// The 53 formats in table order, built anew on every call.
std::vector<FormatEntry> supported_formats();
// The first entry whose `extension` equals the given (lower-case) text, or nothing.
std::optional<FormatEntry> find_format(std::string_view extension);
// The same entry in the package's own table, which is built once and never changes, so the
// pointer stays valid for the program's life; null when there is none.
const FormatEntry* format_entry(std::string_view extension);
// The error that writing to a (lower-case) extension without a table entry gives.
IoError unsupported_format(std::string_view extension);

// Lower-cased extension of a path, as read and write look it up.
std::string lower_extension(std::string_view path);

// Reads the file at `path` with the reader that its extension names. Nothing when no format has
// that extension or the format cannot be read. `pattern`, when given, is appended to.
std::optional<EmbPattern> read(const std::string& path, const Settings* settings = nullptr,
                               EmbPattern* pattern = nullptr);
// The same from bytes in memory; `name` gives the extension (and companion file lookups).
std::optional<EmbPattern> read(ReadCursor& stream, const Settings* settings = nullptr, EmbPattern* pattern = nullptr);

// Writing with a format entry: the pattern is encoded for the entry's writer (unless the writer
// or the settings say not to) and written whole. IoError "No supported writer found." when the
// format has no writer. The ByteWriter variant writes straight into the caller's buffer, which
// holds a part of the file when the writer fails. The other variants leave nothing of a failed
// file behind: the vector and std::ostream ones get no byte of it, and the path variant writes
// a temporary file beside `path` and renames it over `path` only once it is complete, so `path`
// keeps its old contents (or stays absent). A path that cannot be written is reported before
// the writer runs.
void write(EmbPattern& pattern, const FormatEntry& format, ByteWriter& stream, const Settings* settings = nullptr);
void write(EmbPattern& pattern, const FormatEntry& format, std::vector<std::uint8_t>& out,
           const Settings* settings = nullptr);
// IoError when the stream fails to take the bytes.
void write(EmbPattern& pattern, const FormatEntry& format, std::ostream& out, const Settings* settings = nullptr);
void write(EmbPattern& pattern, const FormatEntry& format, const std::string& path, const Settings* settings = nullptr);

// Writes the pattern to `path` (as above) with the writer that its extension names. IoError
// "Conversion to file type '<ext>' is not supported" or "No supported writer found." when there
// is none.
void write(EmbPattern& pattern, const std::string& path, const Settings* settings = nullptr);
// The same into a stream; its name gives the extension.
void write(EmbPattern& pattern, ByteWriter& stream, const Settings* settings = nullptr);

void convert(const std::string& path_from, const std::string& path_to, const Settings* settings = nullptr);

std::optional<EmbPattern> read_embroidery(const ReaderModule* reader, const std::string& path,
                                          const Settings* settings = nullptr, EmbPattern* pattern = nullptr);
std::optional<EmbPattern> read_embroidery(const ReaderModule* reader, ReadCursor& stream,
                                          const Settings* settings = nullptr, EmbPattern* pattern = nullptr);
// Through a temporary file and a rename, as write() to a path.
void write_embroidery(const WriterModule* writer, EmbPattern& pattern, const std::string& path,
                      const Settings* settings = nullptr);
void write_embroidery(const WriterModule* writer, EmbPattern& pattern, ByteWriter& stream,
                      const Settings* settings = nullptr);

// The settings a writer receives: a copy of the caller's, completed from the writer's
// declarations when the pattern is encoded. `encode` tells whether it is.
Settings writer_settings(const WriterModule& writer, const Settings* settings, bool* encode);

// Largest file that read() loads; anything bigger is refused instead of exhausting memory.
inline constexpr std::size_t kMaxFileSize = std::size_t{512} << 20;

// Per-format shortcuts (the stream's name is not consulted).
std::optional<EmbPattern> read_dst(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_pec(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_pes(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_exp(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_vp3(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_jef(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_u01(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_csv(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_json(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_xxx(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_tbf(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_iqp(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_plt(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_qcc(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
std::optional<EmbPattern> read_gcode(ReadCursor& s, const Settings* st = nullptr, EmbPattern* p = nullptr);
void write_dst(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_pec(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_pes(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_exp(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_vp3(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_jef(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_u01(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_csv(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_json(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_txt(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_gcode(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_xxx(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_tbf(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_plt(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_qcc(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_svg(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);
void write_png(EmbPattern& p, ByteWriter& s, const Settings* st = nullptr);

}  // namespace tormelay
