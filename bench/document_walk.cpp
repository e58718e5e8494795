// Document handling on large drawings: parsing with the id index, a full walk reading
// attributes, id lookups, copies placed into the tree, and writing. Each should grow
// linearly with the number of elements; compare the per-element times across sizes.

#include <benchmark/benchmark.h>

#include <string>

#include "host/document.h"

namespace {

std::string drawing(int groups) {
    std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:korvanell="http://korvanell.org/namespace">)";
    for (int i = 0; i < groups; ++i) {
        const std::string n = std::to_string(i);
        s += "<g id=\"g" + n + "\" transform=\"translate(1,2)\"><path id=\"p" + n +
             "\" d=\"M 0,0 L 10,10\" korvanell:angle=\"45\"/></g>";
    }
    return s + "</svg>";
}

void BM_Parse(benchmark::State& state) {
    const std::string text = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(host::Document::parse(text));
    state.SetComplexityN(state.range(0));
}

void BM_WalkAndLookUp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto doc = host::Document::parse(drawing(n));
    for (auto _ : state) {
        size_t found = 0;
        doc->root().walk([&](host::Node node) {
            if (node.has_tag("svg:path") && node.get("korvanell:angle")) ++found;
            return true;
        });
        for (int i = 0; i < n; i += 7) found += doc->get_element_by_id("p" + std::to_string(i)) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

void BM_CopyIntoTreeAndWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string text = drawing(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = host::Document::parse(text);
        state.ResumeTiming();
        for (host::Node g : doc->root().children()) g.duplicate();
        benchmark::DoNotOptimize(doc->to_string());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Parse)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WalkAndLookUp)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CopyIntoTreeAndWrite)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
