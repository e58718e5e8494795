// Encoder and JSON throughput on a large design. Compare each figure with the plain copy loop,
// which touches every record once and allocates nothing per record.

#include <benchmark/benchmark.h>

#include <cmath>

#include "tormelay/formats/json_reader.h"
#include "tormelay/formats/json_writer.h"
#include "tormelay/tormelay.h"

namespace {

using namespace tormelay;

constexpr std::size_t kRecords = 1'000'000;

// Export-like input: NEEDLE_AT records in user units, a thread change every 20,000 records and
// an occasional long move that the encoder has to split.
const EmbPattern& design() {
    // Built on the first call and then shared by the benchmarks, which call design() before their
    // timed loops, so the million records are never part of a figure.
    static const EmbPattern p = [] {
        EmbPattern d;
        for (std::size_t i = 0; i < kRecords; ++i) {
            if (i % 20000 == 0) {
                // The product is taken first and then masked to its low 24 bits, which spreads the
                // colours. There are 50 threads but 49 colour breaks, as record 0 adds a thread
                // without a break.
                d.add_thread(static_cast<std::int64_t>(i * 2654435761u & 0xFFFFFF));
                if (i) d.add_command(COLOR_BREAK);
            }
            // Every 5,000th record lies 200 units further right. Scaled by 10 / (96 / 25.4), about
            // 2.646, that is some 529 against a max_stitch of 121, while the usual step of 0.7
            // becomes about 1.9. The return at the end of each 300 unit sweep is a long move as
            // well.
            const double x = std::fmod(static_cast<double>(i) * 0.7, 300.0) + (i % 5000 == 0 ? 200.0 : 0.0);
            const double y = static_cast<double>(i / 400) * 0.2;
            d.add_stitch_absolute(NEEDLE_AT, x, y);
        }
        d.add_command(END);
        return d;
    }();
    return p;
}

const Settings& export_settings() {
    static const Settings s{{"translate", Numbers{-150, -100}},
                            {"scale", Numbers{10 / (96 / 25.4), 10 / (96 / 25.4)}},
                            {"max_stitch", 121.0},
                            {"max_jump", 121.0},
                            {"full_jump", true},
                            {"round", true},
                            {"explicit_trim", true}};
    return s;
}

void BM_CopyLoop(benchmark::State& state) {
    const EmbPattern& d = design();
    for (auto _ : state) {
        std::vector<Record> out;
        // Reserving up front leaves one allocation per iteration, which keeps this a lower mark
        // for the other figures.
        out.reserve(d.stitches.size());
        for (const Record& r : d.stitches) out.push_back({r.x * 2.6 - 1, r.y * 2.6 - 1, r.command & COMMAND_MASK});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

void BM_Encode(benchmark::State& state) {
    const EmbPattern& d = design();
    for (auto _ : state) {
        EmbPattern out = d.get_normalized_pattern(export_settings());
        benchmark::DoNotOptimize(out.stitches.data());
    }
    // Items are the input records, not the possibly more numerous ones that come out after
    // splitting, so this rate compares directly with the copy loop.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

void BM_WriteJson(benchmark::State& state) {
    // Encoding happens before the loop, so the items counted below are the encoded pattern's
    // records, whose number can differ from kRecords.
    EmbPattern d = design().get_normalized_pattern(export_settings());
    for (auto _ : state) {
        ByteWriter w;
        JsonWriter.write(d, w, {});
        benchmark::DoNotOptimize(w.bytes().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

void BM_ReadJson(benchmark::State& state) {
    EmbPattern d = design().get_normalized_pattern(export_settings());
    ByteWriter w;
    JsonWriter.write(d, w, {});
    for (auto _ : state) {
        // The cursor and the pattern are new each time, so that every iteration reads from the
        // first byte into an empty pattern. The cursor looks into the bytes held by w, which must
        // stay alive and unchanged during the loop.
        ReadCursor c(std::span<const std::uint8_t>(w.bytes()));
        EmbPattern back;
        JsonReader.read(c, back, {});
        benchmark::DoNotOptimize(back.stitches.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

}  // namespace

BENCHMARK(BM_CopyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJson)->Unit(benchmark::kMillisecond);
