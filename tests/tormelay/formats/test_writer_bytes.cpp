// The bytes that the writers give for a large random design are pinned, so that work on the
// writers' speed can never change a file. The digests were taken from the writers as they stood
// before that work.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "tests/tormelay/formats/machine_format_test_util.h"

using namespace tormelay;
using namespace format_test;

namespace {

// 64-bit FNV-1a: enough to tell two files apart, and needs nothing outside the test.
std::string digest(const Bytes& data) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : data) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// 200,000 stitches in user units drawn from a fixed seed (the raw engine output, whose sequence
// the language fixes): short stitches on a half-unit grid so that rounding meets exact halves,
// long moves that the encoder splits, and jumps, trims, stops and colour changes among them.
EmbPattern random_design() {
    std::mt19937_64 rng(20240611);
    EmbPattern p;
    p.metadata("name", "random");
    p.add_thread(0x112233);
    double x = 0;
    double y = 0;
    int threads = 1;
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t r = rng();
        const int kind = static_cast<int>(r % 1000);
        const double dx = static_cast<double>(static_cast<int>((r >> 10) % 61) - 30) * 0.5;
        const double dy = static_cast<double>(static_cast<int>((r >> 20) % 61) - 30) * 0.5;
        if (kind < 3 && threads < 60) {
            p.add_thread(static_cast<std::int64_t>((r >> 32) & 0xFFFFFF));
            p.add_command(COLOR_CHANGE);
            ++threads;
        } else if (kind < 8) {
            p.add_command(TRIM);
        } else if (kind < 9) {
            p.add_command(STOP);
        } else if (kind < 20) {
            x += dx * 40;
            y += dy * 40;
            p.add_stitch_absolute(JUMP, x, y);
            continue;
        } else if (kind < 25) {
            x += dx * 30;
            y -= dy * 30;
        }
        x += dx;
        y += dy;
        p.add_stitch_absolute(NEEDLE_AT, x, y);
    }
    p.add_command(END, x, y);
    return p;
}

}  // namespace

TEST(WriterBytes, LargeRandomDesignKeepsItsBytes) {
    const EmbPattern design = random_design();
    const Settings exported{{"translate", Numbers{-12.5, 40.25}},
                            {"scale", Numbers{10 / (96 / 25.4), 10 / (96 / 25.4)}},
                            {"full_jump", true},
                            {"trims", true},
                            {"encode", true}};
    struct Case {
        const char* file;
        Settings extra;
        const char* digest;
    };
    const Case cases[] = {
        {"a.dst", {}, "3aad572d666e7f1b"},
        {"a.dst", {{"version", "extended"}, {"trim_at", 5.0}}, "c29edadf4b204ac9"},
        {"a.pes", {}, "7a03d32e0219f248"},
        {"a.pes", {{"version", 6.0}}, "422847cdbf38ccbc"},
        {"a.pes", {{"version", "6t"}}, "06dd94aeb0f7c4ef"},
        {"a.pec", {}, "fb8d25bf4408b1a1"},
        {"a.tbf", {}, "9e7a0c678af9848e"},
        {"a.exp", {}, "67dd1060686f0e96"},
        {"a.xxx", {}, "8c652383a7beb414"},
        {"a.u01", {}, "d8cb25342c22c98a"},
        {"a.csv", {}, "2cf6dafc1e1bccf9"},
    };
    for (const Case& c : cases) {
        Settings s = exported;
        for (const auto& [key, value] : c.extra) s.set(key, value);
        EXPECT_EQ(digest(write_encoded(design, c.file, s)), c.digest) << c.file << " " << c.extra.size();
    }
}
