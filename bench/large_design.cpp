// Opening and exporting a design of a million stitches, the way the input and output commands
// do it: a DST file drawn into a new document and written out as text, and that document read
// back, embroidered and encoded as DST. The peak resident size of the process is reported as
// a counter (it only grows, so run one benchmark per process to read it for that one).
//
// A second design trims after every few hundred stitches, so that opening it places a trim
// symbol beside each of its thousands of runs.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/document.h"
#include "host/extension.h"
#include "lib/exceptions.h"
#include "lib/extensions/export/input.h"
#include "lib/extensions/export/output.h"
#include "lib/output.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/svg/units.h"

namespace {

using namespace korvanell;

constexpr int kStitches = 1'000'000;

// A seeded random walk of stitches 1 to 4 mm long in colour blocks of 50,000 stitches, each
// run of a few hundred stitches joined to the next by a short jump (no trims: their command
// symbols would measure the symbol placement instead of the data path). With `trims`, runs of
// 100 to 600 stitches end in a trim instead, and the next run starts anywhere on the design.
StitchPlan make_plan(bool trims = false) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    StitchPlan plan;
    double x = 0, y = 0;
    const double half = 80 * PIXELS_PER_MM;
    for (int b = 0; b < kStitches / 50'000; ++b) {
        ColorBlock block{ThreadColor(b * 12, 255 - b * 12, 128)};
        block.stitches.reserve(50'001);
        int run_left = 0;
        for (int i = 0; i < 50'000; ++i) {
            if (trims && run_left-- == 0) {
                if (i) block.add_stitch(StitchOptions().set_trim());
                x = (2 * unit(rng) - 1) * half;
                y = (2 * unit(rng) - 1) * half;
                block.add_stitch(x, y, StitchOptions().set_jump());
                run_left = 100 + static_cast<int>(500 * unit(rng));
                continue;
            }
            const bool jump = !trims && i % 400 == 0;
            const double length = (jump ? 2.0 : 1.0 + 3.0 * unit(rng)) * PIXELS_PER_MM;
            const double angle = 2 * M_PI * unit(rng);
            x = std::clamp(x + length * std::cos(angle), -half, half);
            y = std::clamp(y + length * std::sin(angle), -half, half);
            block.add_stitch(x, y, StitchOptions().set_jump(jump));
        }
        if (b + 1 < kStitches / 50'000) block.add_stitch(StitchOptions().set_color_change());
        plan.add_color_block(std::move(block));
    }
    return plan;
}

std::filesystem::path temp_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("korvanell-bench-large-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "home");
        // Settings and the stitch cache stay out of the user's home.
        ::setenv("HOME", (d / "home").c_str(), 1);
        return d;
    }();
    return dir;
}

std::string write_dst(const std::string& name, bool trims) {
    const std::string p = (temp_dir() / name).string();
    auto doc = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    write_embroidery_file(p, make_plan(trims), doc->root());
    return p;
}

const std::string& dst_path() {
    static const std::string path = write_dst("large.dst", false);
    return path;
}

const std::string& trims_dst_path() {
    static const std::string path = write_dst("trims.dst", true);
    return path;
}

// The whole run of a command with its output going to `sink`; the commands end with SystemExit.
template <class Command>
void run_command(std::vector<std::string> args, std::ostream& sink) {
    std::ostream* previous = host::set_output_stream(&sink);
    try {
        Command command;
        command.run(std::move(args));
    } catch (const SystemExit&) {}
    host::set_output_stream(previous);
}

// The document the input command writes for the design.
const std::string& svg_path() {
    static const std::string path = [] {
        const std::string p = (temp_dir() / "large.svg").string();
        std::ofstream out(p, std::ios::binary);
        run_command<Input>({dst_path()}, out);
        return p;
    }();
    return path;
}

void report_peak(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kStitches);
}

// A stream that drops what it is given, counting the bytes.
struct CountingBuffer : std::streambuf {
    std::size_t bytes = 0;
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int overflow(int c) override {
        ++bytes;
        return c;
    }
};

void BM_ImportLargeDst(benchmark::State& state) {
    const std::string path = dst_path();
    CountingBuffer buffer;
    std::ostream sink(&buffer);
    for (auto _ : state) run_command<Input>({path}, sink);
    report_peak(state);
    state.counters["svg_MB"] = static_cast<double>(buffer.bytes) / state.iterations() / 1e6;
}

// About 2,800 runs, each with its trim symbol.
void BM_ImportTrimHeavyDst(benchmark::State& state) {
    const std::string path = trims_dst_path();
    CountingBuffer buffer;
    std::ostream sink(&buffer);
    for (auto _ : state) run_command<Input>({path}, sink);
    report_peak(state);
    state.counters["svg_MB"] = static_cast<double>(buffer.bytes) / state.iterations() / 1e6;
}

void BM_ExportLargeDst(benchmark::State& state) {
    const std::string path = svg_path();
    CountingBuffer buffer;
    std::ostream sink(&buffer);
    for (auto _ : state) {
        // A cold stitch cache, as on the first export of a design.
        std::filesystem::remove_all(temp_dir() / "home");
        std::filesystem::create_directories(temp_dir() / "home");
        run_command<Output>({"--format=dst", path}, sink);
    }
    report_peak(state);
}

BENCHMARK(BM_ImportLargeDst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportTrimHeavyDst)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportLargeDst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
