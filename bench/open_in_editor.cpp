// Opening in Inkscape what the program writes: a machine file's import, whose every trim is a
// command symbol with its connector, and a drawing the program filled with object commands.
// Inkscape opens each with its connectors and without them (as File > Open does, and as it
// reads the document a command hands back); what the connectors cost is the ratio of the two.
// Inkscape routes a typed connector on opening at a cost that grows far faster than their
// count, so the ratio shows whether the connectors the program writes stay cheap.
//
// Each opening takes seconds: one iteration each, with the times, Inkscape's peak memory and
// the ratio as counters. Skipped where Inkscape is not installed.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "lib/input.h"
#include "tormelay/tormelay.h"

namespace {

using namespace korvanell;
namespace fs = std::filesystem;

// The documents, the design files and Inkscape's home, removed when the program ends.
struct WorkDir {
    fs::path path = fs::temp_directory_path() / ("korvanell_bench_editor_" + std::to_string(::getpid()));
    WorkDir() { fs::create_directories(path / "home"); }
    ~WorkDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& work_dir() {
    static const WorkDir dir;
    return dir.path;
}

std::optional<fs::path> find_inkscape() {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / "inkscape";
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

struct Opening {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

// Inkscape opens `svg` and saves it again, as on the command line, in a home of its own.
Opening open_in_inkscape(const fs::path& inkscape, const fs::path& svg) {
    const std::string out = (svg.parent_path() / (svg.stem().string() + ".saved.svg")).string();
    const std::string home = "HOME=" + (work_dir() / "home").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::putenv(const_cast<char*>(home.c_str()));
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(inkscape.c_str(), "inkscape", svg.c_str(), "--export-type=svg", ("--export-filename=" + out).c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Opening result;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The document without its command connectors; every symbol stays.
std::string without_connectors(const std::string& svg) {
    auto doc = host::Document::parse(svg);
    for (host::Node connector : doc->xpath("//*[@inkscape:connection-start or @inkscape:connection-end]"))
        connector.remove();
    return doc->to_string();
}

void compare(benchmark::State& state, const std::string& name, const std::string& svg) {
    const std::optional<fs::path> inkscape = find_inkscape();
    if (!inkscape) {
        state.SkipWithError("inkscape is not installed");
        return;
    }
    const fs::path with = work_dir() / (name + ".svg"), without = work_dir() / (name + "_bare.svg");
    std::ofstream(with) << svg;
    std::ofstream(without) << without_connectors(svg);
    for (auto _ : state) {
        const Opening bare = open_in_inkscape(*inkscape, without);
        const Opening full = open_in_inkscape(*inkscape, with);
        if (!bare.ok || !full.ok) {
            state.SkipWithError("inkscape could not open the document");
            break;
        }
        state.counters["without_s"] = bare.seconds;
        state.counters["with_s"] = full.seconds;
        state.counters["ratio"] = full.seconds / bare.seconds;
        state.counters["without_MB"] = bare.peak_mb;
        state.counters["with_MB"] = full.peak_mb;
    }
}

// A design of `runs` short runs, each ending in a trim, on a grid, as an export of a drawing of
// many small shapes gives; imported as File > Open imports it.
void BM_OpenImportedDesign(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    const fs::path file = work_dir() / ("design_" + std::to_string(runs) + ".pes");
    tormelay::EmbPattern pattern;
    pattern.add_thread(0x336699);
    for (int r = 0; r < runs; ++r) {
        const double x = (r % 50) * 60, y = (r / 50) * 60;
        for (int s = 0; s < 12; ++s) pattern.stitch_abs(x + (s % 4) * 10, y + (s / 4) * 12);
        pattern.trim();
    }
    tormelay::write(pattern, file.string());
    compare(state, "imported_" + std::to_string(runs), generate_stitch_plan(file.string(), "symbols")->to_string());
}
BENCHMARK(BM_OpenImportedDesign)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

// A drawing of `objects` strokes, each given a trim command, as Object commands or Jumps to
// trims leave it.
void BM_OpenObjectCommands(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">"
        "<g id=\"layer1\" inkscape:groupmode=\"layer\" inkscape:label=\"Layer 1\">";
    for (int i = 0; i < objects; ++i) {
        const int x = (i % 25) * 8, y = (i / 25) * 8;
        svg += "<path id=\"p" + std::to_string(i) + "\" style=\"fill:none;stroke:#aa0000;stroke-width:0.3\" d=\"M " +
               std::to_string(x) + "," + std::to_string(y) + " l 5,1 -4,4 z\"/>";
    }
    svg += "</g></svg>";
    auto doc = host::Document::parse(svg);
    seed_command_placement(1);
    for (int i = 0; i < objects; ++i) add_commands(Stroke(doc->get_element_by_id("p" + std::to_string(i))), {"trim"});
    compare(state, "object_commands_" + std::to_string(objects), doc->to_string());
}
BENCHMARK(BM_OpenObjectCommands)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
