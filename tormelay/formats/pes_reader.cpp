/*
 * Reads an embroidery design from a stream whose first 8 bytes choose the path. A bare PEC
 * signature hands the rest straight to the PEC reader. For a PES signature the PEC offset comes
 * next, then a header whose layout depends on the version and which yields metadata and, in later
 * versions, a thread list. The stream then jumps to the PEC block, so the header parsers need not
 * consume everything before it. The records come from that block, and the threads gathered from
 * the header are passed along to its reader.
 */
#include "tormelay/formats/pes_reader.h"

#include <array>
#include <string_view>

#include "toolkit/text.h"
#include "tormelay/formats/pec_reader.h"

namespace tormelay {

namespace pes_reader {

namespace {

// The smallest thread record: the length bytes of four empty strings, the colour, 0 and 10.
constexpr std::size_t kMinThreadRecord = 4 + 3 + 1 + 4;

// The string is consumed even when nothing is stored, so the fields behind it stay aligned. An
// empty or unreadable one leaves the key untouched.
void store_string(ReadCursor& stream, EmbPattern& pattern, std::string_view key) {
    auto text = read_pes_string(stream);
    if (text && !text->empty()) pattern.metadata(key, Value(std::move(*text)));
}

void skip_exact(ReadCursor& stream, std::size_t n) { stream.read_exact(n, "PES header"); }

// Three counts of programmable fills, motifs and feather patterns; threads follow only when
// all three are 0.
void read_counts_and_threads(ReadCursor& stream, ThreadList& threadlist) {
    // Returning at the first nonzero count leaves the rest of the header unread. That does no
    // harm, because read_pes_file seeks to the PEC block by its absolute position afterwards.
    for (int i = 0; i < 3; ++i) {
        if (need(read_int_16le(stream), "PES header count") != 0) return;
    }
    const std::uint32_t count = need(read_int_16le(stream), "PES thread count");
    // The count comes from the file, so it is checked against the 12 byte minimum record before it
    // sizes the reservation.
    threadlist.reserve(threadlist.size() + stream.checked_count(count, kMinThreadRecord, "PES thread records"));
    for (std::uint32_t i = 0; i < count; ++i) read_pes_thread(stream, threadlist);
}

// The version 5 to 10 headers differ only in the gaps around their strings.
void read_later_header(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist,
                       std::optional<std::size_t> hoop_gap, std::size_t image_gap, const char* image_key,
                       std::size_t tail_gap) {
    // These are the 4 bytes that write_pes_header_v6 fills with a 16-bit 1 and the text "02".
    skip_exact(stream, 4);
    read_pes_metadata(stream, pattern);
    // Only versions 9 and 10 pass a hoop gap; for the others the image gap starts right behind the
    // comments string.
    if (hoop_gap) {
        skip_exact(stream, *hoop_gap);
        store_string(stream, pattern, "hoop_name");
    }
    // For version 6 the gaps match write_pes_header_v6: 18 values of 16 bits make the 36 bytes
    // before the image name, and six 32-bit floats make the 24 bytes after it.
    skip_exact(stream, image_gap);
    store_string(stream, pattern, image_key);
    skip_exact(stream, tail_gap);
    read_counts_and_threads(stream, threadlist);
}

}  // namespace

// All the announced bytes are read before any check, so a rejected string still leaves the stream
// at the next field. The length byte limits a string to 255 bytes.
std::optional<std::string> read_pes_string(ReadCursor& stream) {
    const std::uint32_t length = need(read_int_8(stream), "PES string length");
    const auto bytes = stream.read_exact(length, "PES string");
    if (length == 0) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!toolkit::valid_utf8(text)) return std::nullopt;
    return text;
}

void read_pes_metadata(ReadCursor& stream, EmbPattern& pattern) {
    for (const char* key : {"name", "category", "author", "keywords", "comments"}) store_string(stream, pattern, key);
}

// The order of the reads is the record layout and mirrors write_pes_thread; moving one would shift
// every later field.
void read_pes_thread(ReadCursor& stream, ThreadList& threadlist) {
    auto thread = std::make_shared<EmbThread>();
    thread->catalog_number = read_pes_string(stream);
    const std::uint32_t rgb = need(read_int_24be(stream), "PES thread colour");
    // The file holds no alpha, so the colour is made opaque: 0x102030 becomes 0xFF102030.
    thread->set_color(0xFF000000LL | rgb);
    // One zero byte and the 32-bit value 10 stand here in files from write_pes_thread.
    skip_exact(stream, 5);
    thread->description = read_pes_string(stream);
    thread->brand = read_pes_string(stream);
    thread->chart = read_pes_string(stream);
    threadlist.push_back(std::move(thread));
}

// Nothing is taken from this header; the PEC offset alone leads to the design.
void read_pes_header_version_1(ReadCursor&, EmbPattern&) {}

void read_pes_header_version_4(ReadCursor& stream, EmbPattern& pattern) {
    skip_exact(stream, 4);
    read_pes_metadata(stream, pattern);
}

void read_pes_header_version_5(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, std::nullopt, 24, "image", 24);
}
void read_pes_header_version_6(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, std::nullopt, 36, "image_file", 24);
}
void read_pes_header_version_7(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, std::nullopt, 36, "image_file", 24);
}
void read_pes_header_version_8(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, std::nullopt, 38, "image_file", 26);
}
void read_pes_header_version_9(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, 14, 30, "image_file", 34);
}
void read_pes_header_version_10(ReadCursor& stream, EmbPattern& pattern, ThreadList& threadlist) {
    read_later_header(stream, pattern, threadlist, 14, 38, "image_file", 34);
}

}  // namespace pes_reader

namespace {

enum class Header { none, v1, v4, v5, v6, v7, v8, v9, v10 };

// One known signature, the value stored as "version" metadata, and the parser for the header
// behind it.
struct Magic {
    std::string_view magic;
    Value version;
    Header header;
};

// The table is built once, on first use. Entries with Header::none still record their version,
// though no header is parsed for them. The array size is part of the type, so a new entry needs it
// raised here and in the static.
const std::array<Magic, 13>& magics() {
    static const std::array<Magic, 13> table{{
        {"#PES0001", Value(1), Header::v1},
        {"#PES0020", Value(2), Header::none},
        {"#PES0022", Value(2.2), Header::none},
        {"#PES0030", Value(3), Header::none},
        {"#PES0040", Value(4), Header::v4},
        {"#PES0050", Value(5), Header::v5},
        {"#PES0055", Value(5.5), Header::v5},
        {"#PES0056", Value(5.6), Header::v5},
        {"#PES0060", Value(6), Header::v6},
        {"#PES0070", Value(7), Header::v7},
        {"#PES0080", Value(8), Header::v8},
        {"#PES0090", Value(9), Header::v9},
        {"#PES0100", Value(10), Header::v10},
    }};
    return table;
}

void read_pes_file(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    using namespace pes_reader;
    // Offsets in the file count from its signature, so the start is kept for a stream that does
    // not begin at 0.
    const std::size_t start = stream.tell();
    const auto magic_bytes = stream.read_exact(8, "PES magic");
    const std::string_view magic(reinterpret_cast<const char*>(magic_bytes.data()), magic_bytes.size());
    // A bare PEC file has no offset field: its block follows the signature directly.
    if (magic == "#PEC0001") {
        pec_reader::read_pec(stream, pattern);
        pattern.interpolate_duplicate_color_as_stop();
        return;
    }
    const std::uint32_t pec_offset = need(read_int_32le(stream), "PEC offset");
    // Stays empty for versions without a thread table, and when a nonzero count ends the header
    // early.
    ThreadList threads;
    for (const Magic& m : magics()) {
        if (m.magic != magic) continue;
        pattern.metadata("version", m.version);
        switch (m.header) {
            case Header::none: break;
            case Header::v1: read_pes_header_version_1(stream, pattern); break;
            case Header::v4: read_pes_header_version_4(stream, pattern); break;
            case Header::v5: read_pes_header_version_5(stream, pattern, threads); break;
            case Header::v6: read_pes_header_version_6(stream, pattern, threads); break;
            case Header::v7: read_pes_header_version_7(stream, pattern, threads); break;
            case Header::v8: read_pes_header_version_8(stream, pattern, threads); break;
            case Header::v9: read_pes_header_version_9(stream, pattern, threads); break;
            case Header::v10: read_pes_header_version_10(stream, pattern, threads); break;
        }
        break;
    }
    // An unlisted signature also gets here, without "version" metadata. The sum is made in 64 bits
    // because a 32-bit offset plus the start could wrap.
    stream.seek(stream.checked_offset(std::uint64_t{pec_offset} + start, "PEC offset"));
    pec_reader::read_pec(stream, pattern, &threads);
    // Works on the records, so it has to follow read_pec.
    pattern.interpolate_duplicate_color_as_stop();
}

}  // namespace

const ReaderModule PesReader{
    .name = "PesReader",
    .read = &read_pes_file,
};

}  // namespace tormelay
