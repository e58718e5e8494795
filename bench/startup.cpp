// Start-up of the program: a whole run of a command that has next to nothing to do, compared
// with a program that does nothing at all. What separates the two is the price every command
// pays before its own work begins (loading libraries, static initialisation, start-up files).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/utils/process.h"

namespace {

namespace fs = std::filesystem;

void run(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        const korvanell::ProcessResult r = korvanell::run_process(args);
        if (r.status != 0) {
            state.SkipWithError(("the program ended with status " + std::to_string(r.status)).c_str());
            break;
        }
        benchmark::DoNotOptimize(r.stdout_bytes.data());
    }
}

const std::string& empty_document() {
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / ("korvanell_bench_empty_" + std::to_string(::getpid()) + ".svg");
        std::ofstream(p) << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        return p.string();
    }();
    return path;
}

void BM_ExportEmptyDocument(benchmark::State& state) {
    run(state, {KORVANELL_BINARY, "--extension=output", "--format=dst", empty_document()});
}
BENCHMARK(BM_ExportEmptyDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Help(benchmark::State& state) { run(state, {KORVANELL_BINARY, "--help"}); }
BENCHMARK(BM_Help)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: starting a process that does nothing.
void BM_True(benchmark::State& state) { run(state, {"/bin/true"}); }
BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
