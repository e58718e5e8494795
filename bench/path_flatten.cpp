// Reading and flattening a large path: the element walk does this for every shape, and a
// traced or imported design can carry megabytes of path data in one element.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/path.h"
#include "host/superpath.h"

namespace {

// About `bytes` of path data mixing every command kind, absolute and relative, in the forms
// editors write (blank and comma separators, compact numbers, arcs with packed flags).
std::string make_path_data(std::size_t bytes) {
    std::string d = "M 0,0";
    std::uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % 2000) / 10.0 - 100.0;
    };
    auto num = [&](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", v);
        return std::string(buf);
    };
    int i = 0;
    while (d.size() < bytes) {
        switch (i++ % 8) {
            case 0: d += " L " + num(next()) + "," + num(next()); break;
            case 1:
                d += " c " + num(next()) + "," + num(next()) + " " + num(next()) + "," + num(next()) + " " +
                     num(next()) + "," + num(next());
                break;
            case 2: d += " S" + num(next()) + " " + num(next()) + " " + num(next()) + " " + num(next()); break;
            case 3: d += " q" + num(next()) + "," + num(next()) + "," + num(next()) + "," + num(next()); break;
            case 4: d += " A 20 10 30 01" + num(next()) + " " + num(next()); break;
            case 5: d += " h" + num(next()) + "v" + num(next()); break;
            case 6: d += " T " + num(next()) + " " + num(next()); break;
            case 7: d += " Z M " + num(next()) + " " + num(next()); break;
        }
    }
    return d;
}

const std::string& data() {
    static const std::string d = make_path_data(10 * 1000 * 1000);
    return d;
}

void BM_Parse(benchmark::State& state) {
    const std::string& d = data();
    for (auto _ : state) {
        host::Path p(d);
        benchmark::DoNotOptimize(p.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_ParseAndFlatten(benchmark::State& state) {
    const std::string& d = data();
    std::size_t points = 0;
    for (auto _ : state) {
        const host::CubicSuperPath csp(host::Path{d});
        const auto lists = csp.flattened_points(0.1);
        points = 0;
        for (const auto& l : lists) points += l.size();
        benchmark::DoNotOptimize(points);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
    state.counters["points"] = static_cast<double>(points);
}

void BM_Write(benchmark::State& state) {
    const host::Path p(data());
    for (auto _ : state) {
        std::string out = p.to_string();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data().size()));
}

}  // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndFlatten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
