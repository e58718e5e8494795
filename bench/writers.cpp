// DST, PES, JEF, SEW and VP3 writers on a 1-million-stitch design: the writer alone on a pattern that is already
// encoded for it, and the whole write that an export runs (encoder, then writer). A writer should
// run at the speed of memory; compare with the plain copy loop of the encoder benchmark.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>

#include "tormelay/tormelay.h"

namespace {

using namespace tormelay;

constexpr std::size_t kStitches = 1'000'000;

// Export-like input in user units: a thread change every `change_every` stitches, a trim every
// 400 and an occasional long move that the encoder splits into jumps.
EmbPattern make_design(std::size_t change_every) {
    EmbPattern d;
    d.metadata("name", "bench");
    for (std::size_t i = 0; i < kStitches; ++i) {
        if (i % change_every == 0) {
            d.add_thread(static_cast<std::int64_t>(i * 2654435761u & 0xFFFFFF));
            if (i) d.add_command(COLOR_BREAK);
        }
        if (i % 400 == 399) d.add_command(TRIM);
        const double x = std::fmod(static_cast<double>(i) * 0.7, 300.0) + (i % 5000 == 0 ? 200.0 : 0.0);
        const double y = static_cast<double>(i / 400) * 0.2;
        d.add_stitch_absolute(NEEDLE_AT, x, y);
    }
    d.add_command(END);
    return d;
}

// SEW holds twelve threads, so its design changes thread every 100,000 stitches.
const EmbPattern& design(const char* extension) {
    static const EmbPattern often = make_design(20000);
    static const EmbPattern seldom = make_design(100000);
    return std::string_view(extension) == "sew" ? seldom : often;
}

// The settings the export gives every writer: origin moved to (0, 0), user units to 0.1 mm.
const Settings& export_settings() {
    static const Settings s{{"translate", Numbers{-150, -100}},
                            {"scale", Numbers{10 / (96 / 25.4), 10 / (96 / 25.4)}},
                            {"full_jump", true},
                            {"trims", true},
                            {"encode", true},
                            {"date", "20240611123456"}};
    return s;
}

void write_only(benchmark::State& state, const char* extension) {
    const FormatEntry& format = *format_entry(extension);
    const Settings s = writer_settings(*format.writer, &export_settings(), nullptr);
    const EmbPattern encoded = design(extension).get_normalized_pattern(s);
    // The JEF writer may add filler threads to its pattern, so it gets a fresh copy each time.
    const bool copy_first = std::string_view(extension) == "jef";
    EmbPattern pattern = encoded;
    for (auto _ : state) {
        if (copy_first) {
            state.PauseTiming();
            pattern = encoded;
            state.ResumeTiming();
        }
        ByteWriter out;
        format.writer->write(pattern, out, s);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * encoded.stitches.size()));
}

void encode_and_write(benchmark::State& state, const char* extension) {
    const FormatEntry& format = *format_entry(extension);
    EmbPattern d = design(extension);
    for (auto _ : state) {
        ByteWriter out;
        write(d, format, out, &export_settings());
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

void BM_DstWriter(benchmark::State& state) { write_only(state, "dst"); }
void BM_PesWriter(benchmark::State& state) { write_only(state, "pes"); }
void BM_DstEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "dst"); }
void BM_PesEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "pes"); }
void BM_JefWriter(benchmark::State& state) { write_only(state, "jef"); }
void BM_SewWriter(benchmark::State& state) { write_only(state, "sew"); }
void BM_JefEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "jef"); }
void BM_SewEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "sew"); }
void BM_Vp3Writer(benchmark::State& state) { write_only(state, "vp3"); }
void BM_Vp3EncodeAndWrite(benchmark::State& state) { encode_and_write(state, "vp3"); }

}  // namespace

BENCHMARK(BM_DstWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PesWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DstEncodeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PesEncodeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JefWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SewWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JefEncodeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SewEncodeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp3Writer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vp3EncodeAndWrite)->Unit(benchmark::kMillisecond);
