#pragma once
// A small file of every format that the package reads, for tests that open each of them: the
// reader fuzz targets' seed corpus (fuzz_seeds) and the editor's open test.
//
// Every seed is a small design written by the package's own writers. A format without a writer
// takes the output of the writer whose records it shares, under its own header, or a short run
// of records in its own encoding written out here.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tormelay/formats/dst_writer.h"
#include "tormelay/formats/pec_writer.h"
#include "tormelay/tormelay.h"

namespace korvanell_fuzz {

using tormelay::Bytes;

// Two colours, stitches in every direction, a jump, a trim, a stop and a long move that the
// encoders split.
inline tormelay::EmbPattern sample() {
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

inline Bytes written(const std::string& extension, const tormelay::Settings& settings = {}) {
    tormelay::EmbPattern pattern = sample();
    tormelay::ByteWriter out("seed." + extension);
    tormelay::write(pattern, out, &settings);
    return out.bytes();
}

inline tormelay::Settings setting(const char* key, tormelay::Value value) {
    tormelay::Settings s;
    s.set(key, std::move(value));
    return s;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes from(const Bytes& data, std::size_t offset) {
    return offset < data.size() ? Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end()) : Bytes{};
}

// The seeds of each readable format, by its extension.
inline std::map<std::string, std::vector<Bytes>> seeds() {
    std::map<std::string, std::vector<Bytes>> out;
    // Formats with a writer of their own, in each of their versions.
    for (const char* ext : {"col", "csv", "edr", "exp", "gcode", "inf", "jef", "json", "pec", "plt", "pmv", "qcc",
                            "sew", "tbf", "u01", "vp3", "xxx"}) {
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

    // PHB and PHC: colour lists and chains of offsets down to a PEC stitch stream.
    tormelay::ByteWriter pec;
    tormelay::pec_writer::pec_encode(sample().get_normalized_pattern(), pec);
    const auto put = [](Bytes& b, std::size_t at, std::uint32_t v, int width) {
        if (b.size() < at + static_cast<std::size_t>(width)) b.resize(at + static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    Bytes phb(271, 0);
    put(phb, 113, 2, 2);
    phb[115] = 5;
    phb[116] = 9;
    put(phb, 84, 118, 4);
    put(phb, 200, 10, 4);
    put(phb, 212, 20, 4);
    phb[246] = 3;
    out["phb"] = {concat({phb, pec.bytes()})};
    Bytes phc(259, 0);
    phc[43] = 7;
    put(phc, 48, 193, 2);
    phc[74] = 2;
    phc[76] = 3;
    put(phc, 77, 2, 2);
    phc[79] = 5;
    phc[80] = 9;
    put(phc, 200, 5, 2);
    put(phc, 207, 6, 4);
    phc[227] = 2;
    out["phc"] = {concat({phc, pec.bytes()})};

    // The minor formats: a few records of each kind after their headers.
    out["10o"] = {
        Bytes{0x00, 5, 3, 0x60, 5, 3, 0x10, 1, 2, 0x85, 0, 0, 0x82, 0, 0, 0x81, 0, 0, 0x00, 1, 1, 0x87, 0, 0}};
    out["100"] = {Bytes{0x61, 0, 0x85, 0x03, 0x61, 0, 0x80, 0x80, 0x03, 0, 4, 4, 0x02, 0, 9, 9}};
    out["bro"] = {concat({Bytes(256, 0), Bytes{0x05, 0x03, 0x80, 0, 0x00, 0x80, 0, 0x03, 10,   0,    0xFE, 0xFF,
                                               0x80, 0,    0xE3, 1, 0,    1,    0, 0x05, 0x05, 0x80, 0,    0x02}})};
    out["emd"] = {concat(
        {Bytes(48, 0), Bytes{0x05, 0xFD, 0x80, 0x80, 0x02, 0x02, 0x80, 0x2A, 0x80, 0xAD, 0x03, 0x03, 0x80, 0xFD}})};
    out["inb"] = {concat({Bytes(8192, 0), Bytes{3, 5, 0x00, 3, 5, 0x60, 1, 2, 0x01, 4, 4, 0x02, 0, 0, 0x03}})};
    out["mit"] = {Bytes{0x23, 0x62, 0x40, 0x00, 0x23, 0x62, 0xE1, 0x02, 0x21, 0xE1, 0x01, 0x01}};
    out["new"] = {Bytes{0, 0, 3, 5, 0x00, 1, 1, 0x03, 2, 2, 0x01, 3, 5, 0x60, 0, 0, 0x11}};
    out["stc"] = {concat({Bytes(40, 0), Bytes{0x05, 0xFD, 1, 0xFE, 0x02, 0, 0, 0, 7, 4, 4, 1, 0, 0, 25}})};
    Bytes zhs(23, 0);
    zhs[15] = 23 + 9;
    zhs[19] = 23;
    out["zhs"] = {
        concat({zhs, Bytes{2, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0},
                Bytes{0x41, 0x01, 0x00, 0x02, 0x01, 0x00, 0x01, 0x7F, 0x00, 0x04, 5, 5, 0x02, 3, 3, 0x80, 0, 0}})};
    out["zxy"] = {Bytes{0, 0, 0, 0x00, 3, 5, 0x0C, 3, 5, 0x02, 1, 1, 0x20, 0x00, 5, 0x00, 2, 2, 0x20, 0xFF, 0}};

    // HUS: three stitches and a colour change, the three streams stored by `compress`.
    const Bytes commands = tormelay::compress(Bytes{0x80, 0x80, 0x84, 0x81, 0x88, 0x80, 0x90});
    const Bytes xs = tormelay::compress(Bytes{10, 0xF6, 5, 20, 0, 3, 0});
    const Bytes ys = tormelay::compress(Bytes{5, 5, 0xFB, 0, 0, 7, 0});
    Bytes hus(46, 0);
    put(hus, 4, 7, 4);
    put(hus, 8, 2, 4);
    put(hus, 20, 46, 4);
    put(hus, 24, static_cast<std::uint32_t>(46 + commands.size()), 4);
    put(hus, 28, static_cast<std::uint32_t>(46 + commands.size() + xs.size()), 4);
    put(hus, 42, 3, 2);
    put(hus, 44, 12, 2);
    out["hus"] = {concat({hus, commands, xs, ys})};

    // SHV: a name, a 2 x 2 preview, two colours (3 and 5 records), then records that begin two
    // bytes before the colour table ends: stitches, a long jump, jump mode off, a trim.
    Bytes shv(86, 0);
    shv.insert(shv.end(), {4, 's', 'e', 'e', 'd', 2, 2});
    shv.resize(shv.size() + 4 + 2, 0);
    shv.push_back(2);
    shv.resize(shv.size() + 18, 0);
    shv.insert(shv.end(), {0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 45, 0, 0, 0, 0, 0, 0, 0});
    out["shv"] = {concat(
        {shv, Bytes{10, 5, 0xF6, 0, 0x80, 0x01, 0, 100, 0xFF, 0x9C, 1, 1, 0x80, 0x02, 2, 2, 0x80, 0x03, 3, 3, 4, 4}})};
    // KSM: [y, x, control] after 512 bytes: a trim before stitching, travel, stitches with both
    // signs, a trim, a needle, a stop and the end code.
    out["ksm"] = {concat({Bytes(512, 0), Bytes{0, 0, 0x07, 5, 10, 0x00, 0, 0, 0x17, 5, 3, 0x60, 0, 0, 0x13,
                                               2, 2, 0x0C, 0, 0,  0x05, 1, 1, 0x1B, 1, 1, 0x00, 0, 0, 0x08}})};
    // SPX: nine-byte records after 286 bytes.
    out["spx"] = {
        concat({Bytes(286, 0), Bytes{0, 0, 0, 0x10, 0xFF, 0xF0, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0, 5, 0xFF, 0, 0}})};
    // MAX: a record count at 213, then absolute positions.
    out["max"] = {
        concat({Bytes(213, 0), Bytes{2, 0, 0, 0, 0x64, 0, 0, 0, 0x9C, 0xFF, 0xFF, 0, 0, 0, 0, 0, 3, 0, 0, 0}})};
    // PCD, PCQ, PCS: two colours, then a stitch, a colour change, a jump, a stitch and the end.
    const Bytes pc{2, 0,    2,    0,    0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 4, 0,              //
                   0, 3,    0,    0,    0,    6, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 5,  //
                   0, 0xFD, 0xFF, 0xFF, 0,    3, 0, 0, 4, 0, 6,    0, 0, 0, 0, 0, 0, 0,  //
                   0, 0,    0,    0,    0,    0, 0, 0, 2};
    out["pcd"] = {pc};
    out["pcq"] = {pc};
    out["pcs"] = {pc};
    // PCM: big-endian colour indices and records.
    out["pcm"] = {Bytes{0, 0, 0, 2, 0, 15,   0,    3,    0, 4, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFD, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 2}};
    return out;
}

}  // namespace korvanell_fuzz
