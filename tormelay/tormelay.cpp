/*
 * Holds the table of file formats and routes pattern reading and writing through it. An extension
 * taken from a path, a stream name or a per-format shortcut selects a row, and the row's module
 * pointers decide which code parses or produces the bytes. Reading by path loads the file into
 * memory, converts it for text readers and then joins the cursor overload of read_embroidery().
 * Writing to a path, a vector or a std::ostream collects the output in a ByteWriter and hands it
 * on only after the writer has returned. The static tables are built on first use and not changed
 * afterwards, so pointers into them stay valid.
 */
#include "tormelay/tormelay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include "toolkit/text.h"
#include "tormelay/atomic_file.h"
#include "tormelay/formats/col_reader.h"
#include "tormelay/formats/col_writer.h"
#include "tormelay/formats/csv_reader.h"
#include "tormelay/formats/csv_writer.h"
#include "tormelay/formats/dat_reader.h"
#include "tormelay/formats/dsb_reader.h"
#include "tormelay/formats/dst_reader.h"
#include "tormelay/formats/dst_writer.h"
#include "tormelay/formats/dsz_reader.h"
#include "tormelay/formats/edr_reader.h"
#include "tormelay/formats/edr_writer.h"
#include "tormelay/formats/exp_reader.h"
#include "tormelay/formats/exp_writer.h"
#include "tormelay/formats/exy_reader.h"
#include "tormelay/formats/fxy_reader.h"
#include "tormelay/formats/gcode_reader.h"
#include "tormelay/formats/gcode_writer.h"
#include "tormelay/formats/gt_reader.h"
#include "tormelay/formats/hus_reader.h"
#include "tormelay/formats/inf_reader.h"
#include "tormelay/formats/inf_writer.h"
#include "tormelay/formats/iqp_reader.h"
#include "tormelay/formats/jef_reader.h"
#include "tormelay/formats/jef_writer.h"
#include "tormelay/formats/jpx_reader.h"
#include "tormelay/formats/json_reader.h"
#include "tormelay/formats/json_writer.h"
#include "tormelay/formats/ksm_reader.h"
#include "tormelay/formats/max_reader.h"
#include "tormelay/formats/minor_readers.h"
#include "tormelay/formats/pcd_reader.h"
#include "tormelay/formats/pcm_reader.h"
#include "tormelay/formats/pcq_reader.h"
#include "tormelay/formats/pcs_reader.h"
#include "tormelay/formats/pec_reader.h"
#include "tormelay/formats/pec_writer.h"
#include "tormelay/formats/pes_reader.h"
#include "tormelay/formats/pes_writer.h"
#include "tormelay/formats/phb_reader.h"
#include "tormelay/formats/phc_reader.h"
#include "tormelay/formats/plt_reader.h"
#include "tormelay/formats/plt_writer.h"
#include "tormelay/formats/pmv_reader.h"
#include "tormelay/formats/pmv_writer.h"
#include "tormelay/formats/png_writer.h"
#include "tormelay/formats/qcc_reader.h"
#include "tormelay/formats/qcc_writer.h"
#include "tormelay/formats/sew_reader.h"
#include "tormelay/formats/sew_writer.h"
#include "tormelay/formats/shv_reader.h"
#include "tormelay/formats/spx_reader.h"
#include "tormelay/formats/stx_reader.h"
#include "tormelay/formats/svg_writer.h"
#include "tormelay/formats/tap_reader.h"
#include "tormelay/formats/tbf_reader.h"
#include "tormelay/formats/tbf_writer.h"
#include "tormelay/formats/txt_writer.h"
#include "tormelay/formats/u01_reader.h"
#include "tormelay/formats/u01_writer.h"
#include "tormelay/formats/vp3_reader.h"
#include "tormelay/formats/vp3_writer.h"
#include "tormelay/formats/xxx_reader.h"
#include "tormelay/formats/xxx_writer.h"

namespace tormelay {

namespace {

using Options = std::vector<std::pair<std::string, std::vector<Value>>>;

// One line of the format table. The rows are filled by position, and several neighbouring members
// share the type const char*, so swapping two of them here without changing the rows would still
// compile and silently exchange their texts.
struct Row {
    // Lookup key, compared exactly by find_row(). It has to be lower case, because names reach the
    // lookup through lower_extension().
    const char* extension;
    // Passed on to FormatEntry for callers to see; find_row() compares with `extension` alone.
    std::vector<std::string> extensions;
    const char* description;
    const char* mimetype;
    const char* category;
    // Not owned: both module pointers refer to objects defined by the format modules, so copies of
    // a row or of a FormatEntry share them.
    const ReaderModule* reader;
    const WriterModule* writer;
};

// The format table. A column holding nullptr is a reader or writer that the package does not
// have (yet): read() then gives nothing and write() reports "No supported writer found.".
std::vector<Row> table_rows() {
    // The row order is what supported_formats() hands out, and find_row() returns the first match,
    // so a second row with the same key would never be found by extension.
    return {
        {"pec", {"pec"}, "Brother Embroidery Format", "application/x-pec", "embroidery", &PecReader, &PecWriter},
        {"pes", {"pes"}, "Brother Embroidery Format", "application/x-pes", "embroidery", &PesReader, &PesWriter},
        {"exp", {"exp"}, "Melco Expanded Embroidery Format", "application/x-exp", "embroidery", &ExpReader, &ExpWriter},
        {"dst", {"dst"}, "Tajima Embroidery Format", "application/x-dst", "embroidery", &DstReader, &DstWriter},
        {"jef", {"jef"}, "Janome Embroidery Format", "application/x-jef", "embroidery", &JefReader, &JefWriter},
        {"vp3", {"vp3"}, "Pfaff Embroidery Format", "application/x-vp3", "embroidery", &Vp3Reader, &Vp3Writer},
        {"svg", {"svg", "svgz"}, "Scalable Vector Graphics", "image/svg+xml", "vector", nullptr, &SvgWriter},
        {"csv", {"csv"}, "Comma-separated values", "text/csv", "debug", &CsvReader, &CsvWriter},
        {"xxx", {"xxx"}, "Singer Embroidery Format", "application/x-xxx", "embroidery", &XxxReader, &XxxWriter},
        {"sew", {"sew"}, "Janome Embroidery Format", "application/x-sew", "embroidery", &SewReader, &SewWriter},
        {"u01",
         {"u00", "u01", "u02"},
         "Barudan Embroidery Format",
         "application/x-u01",
         "embroidery",
         &U01Reader,
         &U01Writer},
        {"shv", {"shv"}, "Husqvarna Viking Embroidery Format", "application/x-shv", "embroidery", &ShvReader, nullptr},
        {"10o", {"10o"}, "Toyota Embroidery Format", "application/x-10o", "embroidery", &A10oReader, nullptr},
        {"100", {"100"}, "Toyota Embroidery Format", "application/x-100", "embroidery", &A100Reader, nullptr},
        {"bro", {"bro"}, "Bits & Volts Embroidery Format", "application/x-Bro", "embroidery", &BroReader, nullptr},
        {"dat",
         {"dat"},
         "Sunstar or Barudan Embroidery Format",
         "application/x-dat",
         "embroidery",
         &DatReader,
         nullptr},
        {"dsb", {"dsb"}, "Tajima(Barudan) Embroidery Format", "application/x-dsb", "embroidery", &DsbReader, nullptr},
        {"dsz", {"dsz"}, "ZSK USA Embroidery Format", "application/x-dsz", "embroidery", &DszReader, nullptr},
        {"emd", {"emd"}, "Elna Embroidery Format", "application/x-emd", "embroidery", &EmdReader, nullptr},
        {"exy",
         {"e00", "e01", "e02"},
         "Eltac Embroidery Format",
         "application/x-exy",
         "embroidery",
         &ExyReader,
         nullptr},
        {"fxy",
         {"f00", "f01", "f02"},
         "Fortron Embroidery Format",
         "application/x-fxy",
         "embroidery",
         &FxyReader,
         nullptr},
        {"gt", {"gt"}, "Gold Thread Embroidery Format", "application/x-exy", "embroidery", &GtReader, nullptr},
        {"inb", {"inb"}, "Inbro Embroidery Format", "application/x-inb", "embroidery", &InbReader, nullptr},
        {"tbf", {"tbf"}, "Tajima Embroidery Format", "application/x-tbf", "embroidery", &TbfReader, &TbfWriter},
        {"ksm", {"ksm"}, "Pfaff Embroidery Format", "application/x-ksm", "embroidery", &KsmReader, nullptr},
        {"tap", {"tap"}, "Happy Embroidery Format", "application/x-tap", "embroidery", &TapReader, nullptr},
        {"spx", {"spx"}, "Pfaff Embroidery Format", "application/x-spx", "embroidery", &SpxReader, nullptr},
        {"stx", {"stx"}, "Data Stitch Embroidery Format", "application/x-stx", "embroidery", &StxReader, nullptr},
        {"phb", {"phb"}, "Brother Embroidery Format", "application/x-phb", "embroidery", &PhbReader, nullptr},
        {"phc", {"phc"}, "Brother Embroidery Format", "application/x-phc", "embroidery", &PhcReader, nullptr},
        {"new", {"new"}, "Ameco Embroidery Format", "application/x-new", "embroidery", &NewReader, nullptr},
        {"max", {"max"}, "Pfaff Embroidery Format", "application/x-max", "embroidery", &MaxReader, nullptr},
        {"mit", {"mit"}, "Mitsubishi Embroidery Format", "application/x-mit", "embroidery", &MitReader, nullptr},
        {"pcd", {"pcd"}, "Pfaff Embroidery Format", "application/x-pcd", "embroidery", &PcdReader, nullptr},
        {"pcq", {"pcq"}, "Pfaff Embroidery Format", "application/x-pcq", "embroidery", &PcqReader, nullptr},
        {"pcm", {"pcm"}, "Pfaff Embroidery Format", "application/x-pcm", "embroidery", &PcmReader, nullptr},
        {"pcs", {"pcs"}, "Pfaff Embroidery Format", "application/x-pcs", "embroidery", &PcsReader, nullptr},
        {"jpx", {"jpx"}, "Janome Embroidery Format", "application/x-jpx", "embroidery", &JpxReader, nullptr},
        {"stc", {"stc"}, "Gunold Embroidery Format", "application/x-stc", "embroidery", &StcReader, nullptr},
        {"zhs", {"zhs"}, "Zeng Hsing Embroidery Format", "application/x-zhs", "embroidery", &ZhsReader, nullptr},
        {"zxy",
         {"z00", "z01", "z02"},
         "ZSK TC Embroidery Format",
         "application/x-zxy",
         "embroidery",
         &ZxyReader,
         nullptr},
        {"pmv", {"pmv"}, "Brother Stitch Format", "application/x-pmv", "stitch", &PmvReader, &PmvWriter},
        {"png", {"png"}, "PNG Format, Portable Network Graphics", "image/png", "image", nullptr, &PngWriter},
        {"txt", {"txt"}, "txt Format, Text File", "text/plain", "debug", nullptr, &TxtWriter},
        {"gcode",
         {"gcode", "g-code", "ngc", "nc", ".g"},
         "gcode Format, Text File",
         "text/plain",
         "embroidery",
         &GcodeReader,
         &KorvanellGcodeWriter},
        {"hus", {"hus"}, "Husqvarna Embroidery Format", "application/x-hus", "embroidery", &HusReader, nullptr},
        {"iqp", {"iqp"}, "Iqp - Intelliquilter Format", "application/x-iqp", "quilting", &IqpReader, nullptr},
        {"plt", {"plt"}, "Plt - HPGL", "text/plain", "quilting", &PltReader, &PltWriter},
        {"qcc", {"qcc"}, "Qcc - QuiltEZ", "text/plain", "quilting", &QccReader, &QccWriter},
        {"edr", {"edr"}, "Edr Color Format", "application/x-edr", "color", &EdrReader, &EdrWriter},
        {"col", {"col"}, "Col Color Format", "application/x-col", "color", &ColReader, &ColWriter},
        {"inf", {"inf"}, "Inf Color Format", "application/x-inf", "color", &InfReader, &InfWriter},
        {"json", {"json"}, "Json Export", "application/json", "debug", &JsonReader, &JsonWriter},
    };
}

// Both ends are included: range_values(2, 8) gives the seven values 2, 3, 4, 5, 6, 7, 8. When
// `from` is greater than `to` the result is empty.
std::vector<Value> range_values(int from, int to) {
    std::vector<Value> v;
    for (int i = from; i <= to; ++i) v.emplace_back(i);
    return v;
}

// Adds the versions, metadata names and option lists that the table has no columns for. The branch
// is chosen by e.extension, so that must be set before the call, and the text in a branch must
// match the table's key exactly. Formats without a branch keep the empty lists of a new
// FormatEntry. The lists describe what a format takes; the read and write functions here pass
// settings on without consulting them.
void add_optional_keys(FormatEntry& e) {
    const std::vector<Value> booleans{Value(true), Value(false)};
    // The first choice is a default-constructed Value rather than a number, so code that walks
    // this list must not assume that each element is numeric.
    const std::vector<Value> trim_distance{Value(), Value(3.0), Value(50.0)};
    if (e.extension == "pec") {
        e.metadata = {"name"};
    } else if (e.extension == "pes") {
        e.versions = {"1", "6", "1t", "6t"};
        e.metadata = {"name", "author", "category", "keywords", "comments"};
    } else if (e.extension == "dst") {
        e.versions = {"default", "extended"};
        e.metadata = {"name", "author", "copyright"};
        e.read_options = {{"trim_distance", trim_distance}, {"trim_at", range_values(2, 8)}, {"clipping", booleans}};
        e.write_options = {{"trim_at", range_values(2, 8)}};
    } else if (e.extension == "jef") {
        e.read_options = {{"trim_distance", trim_distance},
                          {"trims", booleans},
                          {"trim_at", range_values(2, 8)},
                          {"clipping", booleans}};
        e.write_options = {{"trims", booleans}, {"trim_at", range_values(2, 8)}};
    } else if (e.extension == "csv") {
        e.versions = {"default", "delta", "full"};
    } else if (e.extension == "png") {
        e.write_options = {{"background", {Value(0), Value(16777215)}}, {"linewidth", range_values(1, 10)}};
    } else if (e.extension == "txt") {
        e.versions = {"default", "embroidermodder"};
    } else if (e.extension == "gcode") {
        e.write_options = {{"flip_x", booleans},
                           {"flip_y", booleans},
                           {"alternate_z", booleans},
                           {"stitch_z_travel", {Value("int")}}};
    }
}

// Copies the row's texts into strings owned by the entry, so the entry can outlive the row;
// supported_formats() relies on this, since its rows are temporary.
FormatEntry make_entry(const Row& r) {
    FormatEntry e;
    e.description = r.description;
    e.extension = r.extension;
    e.extensions = r.extensions;
    e.mimetype = r.mimetype;
    e.category = r.category;
    e.reader = r.reader;
    e.writer = r.writer;
    // Comes after the copies because it selects its branch by e.extension.
    add_optional_keys(e);
    return e;
}

// Linear search, case-sensitive, returning a pointer into the static table, or null when no key
// matches. For the Barudan row, "u01" matches while "U01" does not, which is why callers with a
// file name go through lower_extension() first.
const Row* find_row(std::string_view extension) {
    // Initialisation of a function-local static is thread-safe in C++. Since the vector is const,
    // its rows never move and the returned pointers hold until the program ends.
    static const std::vector<Row> rows = table_rows();  // immutable after first use
    for (const auto& r : rows) {
        if (extension == r.extension) return &r;
    }
    return nullptr;
}

// Returns a copy, because the buffer behind std::strerror may be overwritten by a later call.
std::string errno_text(int err) { return std::strerror(err); }

// Loads a whole file; IoError when it cannot be opened or read, FormatError when it is larger
// than any design file can sensibly be.
std::vector<std::uint8_t> load_file(const std::string& path) {
    // The unique_ptr closes the file on every way out, including the throws below. It does not
    // call fclose when fopen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        throw IoError("[Errno " + std::to_string(errno) + "] " + errno_text(errno) + ": '" + path + "'");
    }
    std::vector<std::uint8_t> data;
    std::uint8_t buf[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        if (n > 0) {
            // Checked before the block is appended, so `data` never grows past the limit. A file
            // of exactly kMaxFileSize bytes (512 << 20 = 536870912) is accepted, and one byte more
            // is refused.
            if (data.size() + n > kMaxFileSize) throw FormatError("file is too large: '" + path + "'");
            data.insert(data.end(), buf, buf + n);
        }
        // A short count from fread means end of file or an error, and only ferror tells them
        // apart. A file whose size is an exact multiple of the 65536-byte buffer takes one more
        // round, which reads 0 bytes and ends here.
        if (n < sizeof buf) {
            if (std::ferror(f.get())) throw IoError(errno_text(errno) + ": '" + path + "'");
            break;
        }
    }
    return data;
}

// Text mode: bytes that are not UTF-8 are dropped and line ends become "\n".
std::vector<std::uint8_t> as_text(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out;
    out.reserve(raw.size());
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        const std::uint8_t c = raw[i];
        if (c < 0x80) {
            if (c == '\r') {
                out.push_back('\n');
                // Skips the "\n" of a "\r\n" pair, which would otherwise give two line ends. The
                // test on i + 1 keeps a "\r" in the last position from reading past the end.
                if (i + 1 < n && raw[i + 1] == '\n') ++i;
            } else {
                out.push_back(c);
            }
            ++i;
            continue;
        }
        // Remembers where the sequence begins, because next_utf8() moves `i` on; when it succeeds,
        // the bytes from `start` up to the new `i` are copied unchanged.
        const std::size_t start = i;
        if (toolkit::next_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), n), i)) {
            out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(start),
                       raw.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Steps on after a rejected byte without copying it, so the loop cannot stall on bad
            // input.
            ++i;
        }
    }
    return out;
}

// Null has two causes, an unknown extension or a row without a reader, and read_embroidery()
// answers both with nothing.
const ReaderModule* reader_of(std::string_view extension) {
    const Row* r = find_row(extension);
    return r ? r->reader : nullptr;
}

// Null for an unknown extension as well as for a row without a writer. The write shortcuts use
// this; writing by name uses writer_for_name(), which gives the two cases different errors.
const WriterModule* writer_of(std::string_view extension) {
    const Row* r = find_row(extension);
    return r ? r->writer : nullptr;
}

}  // namespace

// Builds fresh rows and entries on each call, so the caller may change the result without
// affecting the shared tables.
std::vector<FormatEntry> supported_formats() {
    std::vector<FormatEntry> out;
    for (const auto& r : table_rows()) out.push_back(make_entry(r));
    return out;
}

// Gives the caller an entry of its own, unlike format_entry(), which points into a shared table.
std::optional<FormatEntry> find_format(std::string_view extension) {
    const Row* r = find_row(extension);
    if (!r) return std::nullopt;
    return make_entry(*r);
}

// Keeps its own static list of complete entries, separate from the rows in find_row(), because a
// Row lacks the versions, metadata and options.
const FormatEntry* format_entry(std::string_view extension) {
    static const std::vector<FormatEntry> entries = supported_formats();  // immutable after first use
    for (const auto& e : entries) {
        if (extension == e.extension) return &e;
    }
    return nullptr;
}

// Only builds the error; the caller has to throw it.
IoError unsupported_format(std::string_view extension) {
    return IoError("Conversion to file type '" + std::string(extension) + "' is not supported");
}

std::string lower_extension(std::string_view path) {
    std::string ext = get_extension_by_filename(path);
    // Changes only ASCII A to Z, whatever the locale: 'D' (68) becomes 68 - 65 + 97 = 100, which
    // is 'd'. Other bytes stay as they are.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// Runs the reader over bytes already in memory. The bytes go to it unchanged, even for a text-mode
// reader, since the conversion by as_text() belongs to the path overload. Without a reader the
// result is nullopt and the stream is left untouched. Errors thrown by the reader pass through to
// the caller.
std::optional<EmbPattern> read_embroidery(const ReaderModule* reader, ReadCursor& stream, const Settings* settings,
                                          EmbPattern* pattern) {
    if (reader == nullptr || reader->read == nullptr) return std::nullopt;
    // Stands in when the caller gave no settings, as readers take a reference; it lives until the
    // reader has returned.
    const Settings empty;
    // Appends to the caller's pattern when one is given, so that what a failing reader appended
    // before its error stays there.
    if (pattern) {
        reader->read(stream, *pattern, settings ? *settings : empty);
        // The caller ends up with two results: its own pattern, extended in place, and a copy of
        // it as the return value, which also contains whatever the pattern held before.
        return *pattern;
    }
    // Handed on whole rather than copied: a large design's records are hundreds of megabytes.
    std::optional<EmbPattern> local(std::in_place);
    reader->read(stream, *local, settings ? *settings : empty);
    return local;
}

std::optional<EmbPattern> read_embroidery(const ReaderModule* reader, const std::string& path, const Settings* settings,
                                          EmbPattern* pattern) {
    // Tested here as well as in the cursor overload, so that a format without a reader gives
    // nothing before the file is opened, even when the file does not exist.
    if (reader == nullptr || reader->read == nullptr) return std::nullopt;
    std::vector<std::uint8_t> data;
    if (reader->READ_FILE_IN_TEXT_MODE) {
        try {
            data = as_text(load_file(path));
        } catch (const IoError&) {
            // A text reader gives what it has (here: nothing) when the file cannot be read.
            return pattern ? *pattern : EmbPattern();
        }
    } else {
        data = load_file(path);
    }
    // The cursor is built on a span over `data`, so `data` must stay alive and unchanged until the
    // reader is done. The path goes along as the cursor's name.
    ReadCursor cursor(std::span<const std::uint8_t>(data), path);
    return read_embroidery(reader, cursor, settings, pattern);
}

std::optional<EmbPattern> read(const std::string& path, const Settings* settings, EmbPattern* pattern) {
    return read_embroidery(reader_of(lower_extension(path)), path, settings, pattern);
}

// Takes the extension from the stream's name, so the name matters here even though the data is
// already in memory. A caller that knows the format can use a shortcut such as read_dst() instead.
std::optional<EmbPattern> read(ReadCursor& stream, const Settings* settings, EmbPattern* pattern) {
    return read_embroidery(reader_of(lower_extension(stream.name())), stream, settings, pattern);
}

// Works on a copy, so the caller's settings are never changed. Values come from the caller first
// and from the writer's declarations second. `encode` may be null when the caller does not need
// the answer.
Settings writer_settings(const WriterModule& writer, const Settings* settings, bool* encode) {
    Settings s = settings ? *settings : Settings();
    // Encoding is on unless the writer declares otherwise, and an "encode" setting from the caller
    // overrides the writer in both directions.
    bool encoding = writer.ENCODE.value_or(true);
    if (const Value* e = s.find("encode")) encoding = e->truthy();
    if (encode) *encode = encoding;
    // The declarations are used to encode the pattern, so without encoding the writer gets the
    // caller's settings with nothing added.
    if (!encoding) return s;
    // Sets a key only when the writer declares it and the caller has not. With a declared
    // MAX_STITCH_DISTANCE of 121, a caller's "max_stitch" of 50 stays 50, and without one it
    // becomes 121. The test asks whether a declaration is present, not whether it is true, so a
    // declared FULL_JUMP of false is filled in too. The parameter is generic because the
    // declarations differ in type.
    auto fill = [&s](const char* key, const auto& declared) {
        if (declared && !s.contains(key)) s.set(key, Value(*declared));
    };
    fill("max_jump", writer.MAX_JUMP_DISTANCE);
    fill("max_stitch", writer.MAX_STITCH_DISTANCE);
    fill("full_jump", writer.FULL_JUMP);
    fill("round", writer.ROUND);
    fill("writes_speeds", writer.WRITES_SPEEDS);
    fill("sequin_contingency", writer.SEQUIN_CONTINGENCY);
    fill("thread_change_command", writer.THREAD_CHANGE_COMMAND);
    fill("explicit_trim", writer.EXPLICIT_TRIM);
    fill("translate", writer.TRANSLATE);
    fill("scale", writer.SCALE);
    fill("rotate", writer.ROTATE);
    return s;
}

// The other write paths end here. The missing-writer check comes before any output, so in that
// case the stream is unchanged.
void write_embroidery(const WriterModule* writer, EmbPattern& pattern, ByteWriter& stream, const Settings* settings) {
    if (writer == nullptr || writer->write == nullptr) throw IoError("No supported writer found.");
    bool encode = true;
    const Settings s = writer_settings(*writer, settings, &encode);
    if (encode) {
        // The same completed settings go to the normalisation and to the writer, so both work with
        // the same limits, such as "max_stitch".
        EmbPattern normalized = pattern.get_normalized_pattern(s);
        writer->write(normalized, stream, s);
    } else {
        // Without encoding, the writer receives the caller's own pattern rather than a normalised
        // one.
        writer->write(pattern, stream, s);
    }
}

void write_embroidery(const WriterModule* writer, EmbPattern& pattern, const std::string& path,
                      const Settings* settings) {
    // Repeats the check of the stream overload so that a missing writer is reported before
    // AtomicFile touches the disk.
    if (writer == nullptr || writer->write == nullptr) throw IoError("No supported writer found.");
    // Created before the writer runs, so that a path that cannot be written fails early rather
    // than after the encoding work.
    AtomicFile file(path);
    ByteWriter out(path);
    write_embroidery(writer, pattern, out, settings);
    // Reached only when the writer returned normally. If it throws, commit() is skipped and the
    // target keeps its state.
    file.commit(out.bytes());
}

void write(EmbPattern& pattern, const FormatEntry& format, ByteWriter& stream, const Settings* settings) {
    write_embroidery(format.writer, pattern, stream, settings);
}

// Collects the file in a local buffer, so `out` is changed only after the writer has succeeded.
// Existing contents of `out` are kept and the file is appended.
void write(EmbPattern& pattern, const FormatEntry& format, std::vector<std::uint8_t>& out, const Settings* settings) {
    ByteWriter file;
    write_embroidery(format.writer, pattern, file, settings);
    // With nothing to preserve, the buffer is handed over through take() instead of being inserted
    // behind existing bytes.
    if (out.empty()) {
        out = file.take();
    } else {
        out.insert(out.end(), file.bytes().begin(), file.bytes().end());
    }
}

void write(EmbPattern& pattern, const FormatEntry& format, std::ostream& out, const Settings* settings) {
    ByteWriter file;
    write_embroidery(format.writer, pattern, file, settings);
    const std::string_view bytes = file.view();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the check, because a buffered stream may report a failed write only when its
    // buffer is emptied.
    out.flush();
    if (!out) throw IoError("the output stream did not take the file");
}

void write(EmbPattern& pattern, const FormatEntry& format, const std::string& path, const Settings* settings) {
    write_embroidery(format.writer, pattern, path, settings);
}

namespace {

// The writer for the extension of a file name; an unknown extension or a format without a
// writer is an error.
const WriterModule* writer_for_name(std::string_view name) {
    // Kept in a variable because both the lookup and the error text use the lower-cased form:
    // "a.ABC" is reported as file type 'abc'.
    const std::string ext = lower_extension(name);
    const Row* r = find_row(ext);
    if (!r) throw unsupported_format(ext);
    if (!r->writer) throw IoError("No supported writer found.");
    return r->writer;
}

}  // namespace

void write(EmbPattern& pattern, const std::string& path, const Settings* settings) {
    // The writer is looked up before write_embroidery() starts, so an unknown extension throws
    // before anything happens on disk.
    write_embroidery(writer_for_name(path), pattern, path, settings);
}

void write(EmbPattern& pattern, ByteWriter& stream, const Settings* settings) {
    write_embroidery(writer_for_name(stream.name()), pattern, stream, settings);
}

// Passes the same settings to the reader and the writer, so a key that both understand affects
// both sides.
void convert(const std::string& path_from, const std::string& path_to, const Settings* settings) {
    auto pattern = read(path_from, settings);
    // When the source format is unknown or has no reader, the function returns without an error
    // and path_to is not touched. The target's extension is looked up only after the source has
    // been read, so a source error is reported first.
    if (pattern) write(*pattern, path_to, settings);
}

// Defines a reader function tied to one table key. The lookup happens on each call, so the
// shortcut follows whatever module the table names for that key; a key missing from the table
// would compile and then always give nothing.
#define TORMELAY_READ_SHORTCUT(fn, ext)                                              \
    std::optional<EmbPattern> fn(ReadCursor& s, const Settings* st, EmbPattern* p) { \
        return read_embroidery(reader_of(ext), s, st, p);                            \
    }
// The writing counterpart. A key that is missing or has no writer makes the function throw "No
// supported writer found." when called, not an unsupported file type error.
#define TORMELAY_WRITE_SHORTCUT(fn, ext) \
    void fn(EmbPattern& p, ByteWriter& s, const Settings* st) { write_embroidery(writer_of(ext), p, s, st); }

// Each key must be spelled as in the table's first column. Both macros are undefined after the
// list, so they cannot leak into code below.
TORMELAY_READ_SHORTCUT(read_dst, "dst")
TORMELAY_READ_SHORTCUT(read_pec, "pec")
TORMELAY_READ_SHORTCUT(read_pes, "pes")
TORMELAY_READ_SHORTCUT(read_exp, "exp")
TORMELAY_READ_SHORTCUT(read_vp3, "vp3")
TORMELAY_READ_SHORTCUT(read_jef, "jef")
TORMELAY_READ_SHORTCUT(read_u01, "u01")
TORMELAY_READ_SHORTCUT(read_csv, "csv")
TORMELAY_READ_SHORTCUT(read_json, "json")
TORMELAY_READ_SHORTCUT(read_xxx, "xxx")
TORMELAY_READ_SHORTCUT(read_tbf, "tbf")
TORMELAY_READ_SHORTCUT(read_iqp, "iqp")
TORMELAY_READ_SHORTCUT(read_plt, "plt")
TORMELAY_READ_SHORTCUT(read_qcc, "qcc")
TORMELAY_READ_SHORTCUT(read_gcode, "gcode")
TORMELAY_WRITE_SHORTCUT(write_dst, "dst")
TORMELAY_WRITE_SHORTCUT(write_pec, "pec")
TORMELAY_WRITE_SHORTCUT(write_pes, "pes")
TORMELAY_WRITE_SHORTCUT(write_exp, "exp")
TORMELAY_WRITE_SHORTCUT(write_vp3, "vp3")
TORMELAY_WRITE_SHORTCUT(write_jef, "jef")
TORMELAY_WRITE_SHORTCUT(write_u01, "u01")
TORMELAY_WRITE_SHORTCUT(write_csv, "csv")
TORMELAY_WRITE_SHORTCUT(write_json, "json")
TORMELAY_WRITE_SHORTCUT(write_txt, "txt")
// The table's gcode entry is the export's machine writer; the shortcut writes the plain form.
void write_gcode(EmbPattern& p, ByteWriter& s, const Settings* st) { write_embroidery(&GcodeWriter, p, s, st); }
TORMELAY_WRITE_SHORTCUT(write_xxx, "xxx")
TORMELAY_WRITE_SHORTCUT(write_tbf, "tbf")
TORMELAY_WRITE_SHORTCUT(write_plt, "plt")
TORMELAY_WRITE_SHORTCUT(write_qcc, "qcc")
TORMELAY_WRITE_SHORTCUT(write_svg, "svg")
TORMELAY_WRITE_SHORTCUT(write_png, "png")

#undef TORMELAY_READ_SHORTCUT
#undef TORMELAY_WRITE_SHORTCUT

}  // namespace tormelay
