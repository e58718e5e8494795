// Writes the seed corpus of the reader fuzz targets: `fuzz_seeds DIR` fills DIR/<extension>/
// for every readable format and DIR/read/ for the read-by-name target.
//
// Every seed is a small design written by the package's own writers. A format without a writer
// takes the output of the writer whose records it shares, under its own header, or a short run
// of records in its own encoding written out here.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/readable_formats.h"
#include "tormelay/formats/dst_writer.h"
#include "tormelay/tormelay.h"

namespace {

using tormelay::Bytes;

// Two colours, stitches in every direction, a jump, a trim, a stop and a long move that the
// encoders split.
tormelay::EmbPattern sample() {
    tormelay::EmbPattern p;
    p.metadata("name", tormelay::Value(std::string("seed")));
    p.add_thread(std::string_view("#ff0000"));
    p.add_thread(std::string_view("#0000ff"));
    for (int i = 0; i < 8; ++i) p.stitch(i % 2 ? 25 : -10, i % 3 ? 15 : -20);
    p.move(300, -200);
    p.stitch(5, 5);
    p.trim();
    p.stop();
    p.color_change();
    for (int i = 0; i < 6; ++i) p.stitch(-12, 7);
    p.end();
    return p;
}

Bytes written(const std::string& extension, const tormelay::Settings& settings = {}) {
    tormelay::EmbPattern pattern = sample();
    tormelay::ByteWriter out("seed." + extension);
    tormelay::write(pattern, out, &settings);
    return out.bytes();
}

tormelay::Settings setting(const char* key, tormelay::Value value) {
    tormelay::Settings s;
    s.set(key, std::move(value));
    return s;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes from(const Bytes& data, std::size_t offset) {
    return offset < data.size() ? Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end()) : Bytes{};
}

// The seeds of each readable format.
std::map<std::string, std::vector<Bytes>> seeds() {
    std::map<std::string, std::vector<Bytes>> out;
    // Formats with a writer of their own, in each of their versions.
    for (const char* ext : {"col", "csv", "edr", "exp", "gcode", "inf", "jef", "json", "pec", "plt", "qcc", "sew", "tbf",
                            "u01", "xxx"}) {
        out[ext] = {written(ext)};
    }
    out["dst"] = {written("dst"), written("dst", setting("version", tormelay::Value(std::string("extended"))))};
    for (const char* version : {"1", "6", "6t"}) {
        out["pes"].push_back(written("pes", setting("version", tormelay::Value(std::string(version)))));
    }

    // Formats that share another format's records.
    const Bytes dst = written("dst");
    const Bytes dst_records = from(dst, tormelay::DSTHEADERSIZE);
    out["tap"] = {dst_records};
    out["exy"] = {concat({Bytes(256, 0), dst_records})};
    // STX: colour table, header and record offsets at 12, then EXP records.
    out["stx"] = {concat({Bytes(12, 0), Bytes{28, 0, 0, 0, 28, 0, 0, 0, 28, 0, 0, 0}, written("exp")})};
    // DAT: Barudan records as U01 writes them, or Sunstar records (x, y, control) after 256 bytes.
    const Bytes sunstar{10, 10, 0x07, 0x85, 0x14, 0x07, 20, 5, 0x04, 0, 0, 0x80, 0, 0, 0x87, 3, 3, 0x07};
    out["dat"] = {written("u01"), concat({Bytes(256, 0), sunstar})};
    // Control byte first: stitch, mirrored stitch, move, trim, stop, needle, end.
    const Bytes barudan{0x00, 10, 10, 0x60, 5, 20, 0x01, 3, 3, 0xE7, 0, 0, 0xE8, 0, 0, 0xE9, 0, 0, 0xF8, 0, 0};
    out["dsb"] = {concat({Bytes(dst.begin(), dst.begin() + tormelay::DSTHEADERSIZE), barudan})};
    // Control byte last: stitch, mirrored stitch, move, stop, trim, needle.
    const Bytes z{10, 10, 0x00, 5, 20, 0x60, 3, 3, 0x01, 0, 0, 0x82, 0, 0, 0x9B, 0, 0, 0x85};
    out["dsz"] = {concat({Bytes(dst.begin(), dst.begin() + tormelay::DSTHEADERSIZE), z})};
    out["fxy"] = {concat({Bytes(256, 0), z})};
    out["gt"] = {concat({Bytes(512, 0), z})};
    // JPX: stitch offset, colour count and two colour indices, then JEF records.
    const Bytes jef = written("jef");
    const std::size_t jef_records = jef[0] | jef[1] << 8 | jef[2] << 16 | static_cast<std::size_t>(jef[3]) << 24;
    Bytes jpx(72, 0);
    jpx[0] = 72;
    jpx[32] = 2;
    jpx[68] = 1;
    out["jpx"] = {concat({jpx, from(jef, jef_records)})};
    // IQP: magic, a coordinate block of two points, a skipped block and the end block.
    Bytes iqp{'S', 't', 'i', 't', 'c', 'h', 'V', '2'};
    iqp.resize(24, 0);
    const auto put_32 = [&iqp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) iqp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put_32(7);
    put_32(8);
    for (std::uint32_t bits : {0x3F800000u, 0x40000000u, 0xBF000000u, 0x3E800000u}) put_32(bits);
    put_32(4);
    put_32(2);
    iqp.insert(iqp.end(), {1, 2});
    put_32(2);
    out["iqp"] = {iqp};
    return out;
}

void save(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto all = seeds();
    const std::vector<std::string> extensions = korvanell_fuzz::readable_extensions();
    std::filesystem::create_directories(dir / "read");
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const auto found = all.find(extensions[i]);
        if (found == all.end()) {
            std::cerr << "fuzz_seeds: no seed for the readable format " << extensions[i] << '\n';
            return 1;
        }
        std::filesystem::create_directories(dir / extensions[i]);
        for (std::size_t k = 0; k < found->second.size(); ++k) {
            const std::string file = "seed_" + std::to_string(k);
            save(dir / extensions[i] / file, found->second[k]);
            // The read-by-name target's first byte chooses the format.
            save(dir / "read" / (extensions[i] + "_" + file),
                 concat({Bytes{static_cast<std::uint8_t>(i)}, found->second[k]}));
        }
    }
    return 0;
}
