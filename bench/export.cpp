// Writing and reading large designs through the export and import bridges.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

#include "host/document.h"
#include "lib/input.h"
#include "lib/output.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tormelay/tormelay.h"

namespace {

using namespace korvanell;

// `stitches` stitches in ten colour blocks; each block starts with a jump, has a trim every
// 200 stitches and ends with a colour change.
StitchPlan make_plan(int stitches) {
    StitchPlan plan;
    // Integer division drops the remainder: 50,000 gives 5,000 per block, but 65,536 gives 6,553
    // and so 65,530 stitches in all.
    const int per_block = stitches / 10;
    for (int b = 0; b < 10; ++b) {
        // With b from 0 to 9 red runs from 0 to 225 and green from 255 down to 75, so the ten
        // colours differ and stay within a byte.
        ColorBlock block{ThreadColor(b * 25, 255 - b * 20, 128)};
        // The extra place is for the colour change added after the stitches.
        block.stitches.reserve(static_cast<std::size_t>(per_block) + 1);
        for (int i = 0; i < per_block; ++i) {
            StitchOptions o;
            o.jump = i == 0;
            o.trim = i % 200 == 199;
            // x starts again after about 111 stitches (300 / 2.7), and the integer division i /
            // 111 moves y up by 0.4 at about the same pace, giving rows. Adding b shifts each
            // block by one unit.
            block.add_stitch(std::fmod(i * 2.7, 300.0), (i / 111) * 0.4 + b, o);
        }
        // The last block has nothing to change to, so ten blocks carry nine colour changes.
        if (b < 9) block.add_stitch(StitchOptions().set_color_change());
        plan.add_color_block(std::move(block));
    }
    return plan;
}

std::string temp_path(const char* extension) {
    // The name depends only on the process and the extension, so the CSV benchmarks share one
    // path. That works because they run one after another and each removes its file when done.
    return (std::filesystem::temp_directory_path() /
            ("korvanell-bench-" + std::to_string(::getpid()) + "." + extension))
        .string();
}

void write_file(benchmark::State& state, const char* extension) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    auto doc = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string path = temp_path(extension);
    // Plan and document are ready beforehand, and each iteration writes to the same path, so from
    // the second one on an existing file is replaced.
    for (auto _ : state) write_embroidery_file(path, plan, doc->root());
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteCsv(benchmark::State& state) { write_file(state, "csv"); }
void BM_WriteDst(benchmark::State& state) { write_file(state, "dst"); }
void BM_WritePes(benchmark::State& state) { write_file(state, "pes"); }

// Reading a CSV file back and drawing it as a new document (without command symbols).
void BM_ImportCsv(benchmark::State& state) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    auto doc = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string path = temp_path("csv");
    // The file is written once, untimed; the loop then reads it again and again, and it may be
    // removed only after the loop.
    write_embroidery_file(path, plan, doc->root());
    for (auto _ : state) benchmark::DoNotOptimize(generate_stitch_plan(path, "params"));
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WriteCsv)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDst)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePes)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The reading part of the import alone.
void BM_ReadCsv(benchmark::State& state) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    auto doc = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string path = temp_path("csv");
    write_embroidery_file(path, plan, doc->root());
    // Items are counted as in BM_ImportCsv, so the per-item rates of the two show how much of an
    // import is reading.
    for (auto _ : state) benchmark::DoNotOptimize(tormelay::read(path));
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sizes between the two ends are powers of 2, from 65,536 to 524,288, not doublings of 62,500.
BENCHMARK(BM_ReadCsv)->RangeMultiplier(2)->Range(62'500, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The output command's export: the file built in memory, ready for standard output.
void export_to_buffer(benchmark::State& state, const char* extension) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    auto doc = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    const ExportFormat format = ExportFormat::parse(extension);
    for (auto _ : state) {
        // A new writer each time keeps the output of one iteration from being appended to the
        // last, and puts the growth of the buffer into the figure.
        tormelay::ByteWriter out("design");
        write_embroidery(out, format, plan, doc->root());
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_ExportDst(benchmark::State& state) { export_to_buffer(state, "dst"); }
void BM_ExportPes(benchmark::State& state) { export_to_buffer(state, "pes"); }
// The size matches the larger one of BM_WriteDst and BM_WritePes, so the figures can be set beside
// those that go through a file.
BENCHMARK(BM_ExportDst)->Arg(500'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPes)->Arg(500'000)->Unit(benchmark::kMillisecond);

}  // namespace
