#pragma once
// Helpers for the machine-format tests: byte literals, records as readable text, and writing
// through the package's encoder as the export does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/number_text.h"
#include "tormelay/emb_functions.h"
#include "tormelay/format.h"
#include "tormelay/tormelay.h"

namespace format_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline Bytes slice(const Bytes& data, std::size_t offset, std::size_t n) {
    if (offset >= data.size()) return {};
    const std::size_t end = std::min(data.size(), offset + n);
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(end));
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Little-endian fields written at `at`, the data growing to hold them.
inline void put_16(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_32(Bytes& b, std::size_t at, std::uint32_t v) {
    put_16(b, at, v & 0xFFFF);
    put_16(b, at + 2, v >> 16);
}

inline std::string text_at(const Bytes& data, std::size_t offset, std::size_t n) {
    const Bytes b = slice(data, offset, n);
    return std::string(b.begin(), b.end());
}

// One record per line: "x,y COMMAND" with the word's text form.
inline std::string dump(const std::vector<tormelay::Record>& records) {
    std::string out;
    for (const auto& r : records) {
        toolkit::append_shortest_text(out, r.x);
        out += ',';
        toolkit::append_shortest_text(out, r.y);
        out += ' ';
        out += tormelay::decoded_name(r.command);
        out += '\n';
    }
    return out;
}
inline std::string dump(const tormelay::EmbPattern& p) { return dump(p.stitches); }

// Records built from (x, y, word) triples.
struct R {
    double x;
    double y;
    tormelay::Word command;
};
inline std::string dump(std::initializer_list<R> records) {
    std::vector<tormelay::Record> v;
    for (const R& r : records) v.push_back({r.x, r.y, r.command});
    return dump(v);
}

inline tormelay::EmbPattern records(std::initializer_list<R> list) {
    tormelay::EmbPattern p;
    for (const R& r : list) p.add_stitch_absolute(r.command, r.x, r.y);
    return p;
}

// The stitches alone, each with the bare STITCH command.
inline std::vector<tormelay::Record> only_stitches(const std::vector<tormelay::Record>& records) {
    std::vector<tormelay::Record> out;
    for (const tormelay::Record& r : records) {
        if ((r.command & tormelay::COMMAND_MASK) == tormelay::STITCH) out.push_back({r.x, r.y, tormelay::STITCH});
    }
    return out;
}

inline tormelay::Settings with(std::initializer_list<std::pair<const char*, tormelay::Value>> entries) {
    tormelay::Settings s;
    for (const auto& [k, v] : entries) s.set(k, v);
    return s;
}

// Writes the pattern with a writer module without encoding (the pattern as given).
inline Bytes write_raw(const tormelay::WriterModule& writer, tormelay::EmbPattern pattern,
                       const tormelay::Settings& settings = {}) {
    tormelay::ByteWriter w;
    writer.write(pattern, w, settings);
    return w.bytes();
}

// Writes through the package's `write`, which encodes the pattern for the format named by the
// file name's extension.
inline Bytes write_encoded(tormelay::EmbPattern pattern, const std::string& file_name,
                           const tormelay::Settings& settings = {}) {
    tormelay::ByteWriter w(file_name);
    tormelay::write(pattern, w, &settings);
    return w.bytes();
}

// The pattern that the writer receives from `write`.
inline tormelay::EmbPattern encoded(const tormelay::EmbPattern& pattern, const tormelay::WriterModule& writer,
                                    const tormelay::Settings& settings = {}) {
    bool encode = true;
    const tormelay::Settings s = tormelay::writer_settings(writer, &settings, &encode);
    return pattern.get_normalized_pattern(s);
}

// The records as a machine file holds them: each position the sum of the rounded steps of a
// writer's running walk (halves to even), and only the command number of each word.
inline std::vector<tormelay::Record> as_written(const tormelay::EmbPattern& pattern) {
    std::vector<tormelay::Record> out;
    double x = 0;
    double y = 0;
    for (const auto& r : pattern.stitches) {
        x += toolkit::round_half_even(r.x - x);
        y += toolkit::round_half_even(r.y - y);
        out.push_back({x, y, r.command & tormelay::COMMAND_MASK});
    }
    return out;
}

inline tormelay::EmbPattern read_bytes(const tormelay::ReaderModule& reader, const Bytes& data,
                                       const tormelay::Settings& settings = {}) {
    tormelay::ReadCursor c{std::span<const std::uint8_t>(data)};
    tormelay::EmbPattern p;
    reader.read(c, p, settings);
    return p;
}

// A design as the export hands it over: two colour blocks of stitches, a long travel inside
// the first block after a trim, and a stop.
inline tormelay::EmbPattern sample_design() {
    using namespace tormelay;
    EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0x0000FF);
    double x = 0;
    for (int i = 0; i < 12; ++i) p.add_stitch_absolute(STITCH, x += 37.25, 10.0 + (i % 3) * 25.5);
    p.add_stitch_absolute(TRIM, x, 10);
    p.add_stitch_absolute(STITCH, x + 600, -320);  // reached by jumps after the trim
    for (int i = 0; i < 6; ++i) p.add_stitch_absolute(STITCH, x + 600 - i * 50.5, -320 + i * 40);
    p.add_stitch_absolute(STOP, 0, 0);
    for (int i = 0; i < 4; ++i) p.add_stitch_absolute(STITCH, 300 + i * 20.0, -300 - i * 15.0);
    p.add_stitch_absolute(COLOR_CHANGE, 0, 0);
    for (int i = 0; i < 8; ++i) p.add_stitch_absolute(STITCH, -200 + i * 60.0, 150 - i * 90.0);
    p.add_stitch_absolute(END, 0, 0);
    return p;
}

// A folder of its own for a test's files, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("tormelay-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

}  // namespace format_test
