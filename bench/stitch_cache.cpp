// What the stitch cache costs per element: many small ripple strokes stitched through the
// element pipeline in one run, with the cache switched off, empty (every element computed
// and stored) and full (every element read back). Counters give the time per element.
// Beside it, what a run with a full cache spends before its reads: sorting the nodes into
// elements and keying them, and opening a large cache; and a whole design's plan kept as one
// entry, written and read back; one large fill's record encoded and decoded; and a cache
// that its stores keep past its limit.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/command_index.h"
#include "lib/elements/element.h"
#include "lib/elements/stroke.h"
#include "lib/stitch_plan/color_block.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"

namespace {

using namespace korvanell;

constexpr int STROKES = 4000;

std::unique_ptr<host::Document> layer_of_strokes(int count, std::string_view params = {}) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(i % 100 * 3), y = std::to_string(i / 100 % 100 * 3);
        body += "<path id=\"p" + std::to_string(i) + "\" d=\"M " + x + "," + y +
                " l 2,1\" style=\"fill:none;stroke:#336699\" ";
        body += params;
        body += "/>";
    }
    return host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:korvanell="http://korvanell.org/namespace" )"
        R"(width="300" height="300" viewBox="0 0 300 300"><g inkscape:groupmode="layer" id="layer">)" +
        body + "</g></svg>");
}

// A private per-user folder, so that the cache starts empty and is nobody else's.
void private_home() {
    static const bool done = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("korvanell-bench-cache-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ::setenv("HOME", dir.c_str(), 1);
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("korvanell-bench-cache-" + std::to_string(::getpid())));
        });
        return true;
    }();
    (void)done;
}

// Stitches every stroke once, as a command's run does (one index of the commands, one
// cache run).
std::size_t stitch_all(const host::Document& doc, const std::vector<host::Node>& nodes) {
    const CommandIndexScope commands(&doc);
    const StitchPlanCacheRun run;
    std::size_t stitches = 0;
    for (const auto& node : nodes) {
        Stroke stroke(node);
        for (const auto& group : stroke.embroider(nullptr, nullptr)) stitches += group.stitches.size();
    }
    return stitches;
}

enum class Mode { Off, Empty, Full };

void BM_StitchCache(benchmark::State& state) {
    private_home();
    const auto mode = static_cast<Mode>(state.range(0));
    global_settings().set("cache_size", mode == Mode::Off ? 0 : 100);
    // Running stitches are never stored: they cost less than their keys.
    auto doc = layer_of_strokes(STROKES, R"(korvanell:stroke_method="ripple_stitch")");
    const auto nodes = doc->get_element_by_id("layer").children();
    if (mode != Mode::Off) {
        get_stitch_plan_cache().clear();
        if (mode == Mode::Full) stitch_all(*doc, nodes);
    }
    for (auto _ : state) {
        if (mode == Mode::Empty) {
            state.PauseTiming();
            get_stitch_plan_cache().clear();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(stitch_all(*doc, nodes));
    }
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * STROKES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(mode == Mode::Off ? "off" : mode == Mode::Empty ? "empty" : "full");
}
BENCHMARK(BM_StitchCache)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_CacheKeys(benchmark::State& state) {
    const bool with_params = state.range(0) == 1;
    auto doc =
        layer_of_strokes(STROKES, with_params ? R"(korvanell:repeats="3" korvanell:running_stitch_length_mm="2")" : "");
    const auto nodes = doc->get_element_by_id("layer").children();
    const CommandIndexScope commands(doc.get());
    for (auto _ : state) {
        // New elements each time, so that every key is computed.
        state.PauseTiming();
        std::vector<std::unique_ptr<Stroke>> strokes;
        for (const auto& node : nodes) strokes.push_back(std::make_unique<Stroke>(node));
        state.ResumeTiming();
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const Stroke* next = i + 1 < strokes.size() ? strokes[i + 1].get() : nullptr;
            benchmark::DoNotOptimize(strokes[i]->get_cache_key(std::nullopt, next));
        }
        state.PauseTiming();
        strokes.clear();
        state.ResumeTiming();
    }
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * STROKES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(with_params ? "parameters set" : "defaults");
}
BENCHMARK(BM_CacheKeys)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// A command's run up to its cache reads: the document's nodes sorted into elements (their
// fill and stroke decide which) and every element keyed, as a run with a full cache does.
void BM_SortAndKey(benchmark::State& state) {
    auto doc = layer_of_strokes(STROKES);
    host::Node root = doc->root();
    const CommandIndexScope commands(doc.get());
    for (auto _ : state) {
        const auto elements = nodes_to_elements(iterate_nodes(root, std::nullopt, false));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
            benchmark::DoNotOptimize(elements[i]->get_cache_key(std::nullopt, next));
        }
        // The next run meets the document in another state, as the next command does.
        state.PauseTiming();
        root.set("data-run", std::to_string(state.iterations()));
        state.ResumeTiming();
    }
    state.counters["per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * STROKES,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortAndKey)->Unit(benchmark::kMillisecond);

// Opening a cache that holds the entries of a large design (two per element of 16,000),
// as every command that stitches does; the same with one whole design of 8 MB beside them;
// and the full walk of its pages and indexes.
void BM_OpenLargeCache(benchmark::State& state) {
    private_home();
    const bool full_walk = state.range(0) == 1;
    const bool with_design = state.range(0) == 2;
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "large";
    {
        auto cache = open_stitch_plan_cache(folder, std::int64_t{1} << 30);
        cache->clear();
        cache->begin_batch();
        const std::string value(170, 'v');
        for (int i = 0; i < 32'000; ++i) cache->set("key" + std::to_string(i), value);
        if (with_design) cache->set("design-large", std::string(8 << 20, 'd'));
        cache->end_batch();
    }
    for (auto _ : state) {
        auto cache = open_stitch_plan_cache(folder, std::int64_t{1} << 30);
        if (full_walk) benchmark::DoNotOptimize(cache->check());
    }
    state.SetLabel(full_walk ? "open and full check" : with_design ? "open, with a design of 8 MB" : "open");
}
BENCHMARK(BM_OpenLargeCache)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The plan of 16,000 strokes of their own colours (12 stitches each), kept as one entry:
// encoded and stored, as the first export of a design does, or read and decoded, as an
// unchanged design's export does.
void BM_DesignEntry(benchmark::State& state) {
    private_home();
    const bool read = state.range(0) == 1;
    std::vector<ColorBlock> blocks;
    for (int i = 0; i < 16'000; ++i) {
        std::vector<Stitch> stitches;
        for (int j = 0; j < 12; ++j) stitches.emplace_back(i * 3.0 + j * 0.2, j * 0.1);
        const int rgb = (i * 2654435761u) & 0xffffff;
        blocks.emplace_back(ThreadColor(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff), std::move(stitches));
    }
    auto cache = open_stitch_plan_cache(std::filesystem::path(std::getenv("HOME")) / "design", std::int64_t{1} << 30);
    cache->clear();
    auto encoded = [&] {
        std::string out;
        append_color_blocks(out, blocks);
        return out;
    };
    cache->set("design-entry", encoded());
    for (auto _ : state) {
        if (read) {
            const auto value = cache->get("design-entry");
            benchmark::DoNotOptimize(deserialize_color_blocks(*value));
        } else {
            cache->set("design-entry", encoded());
        }
    }
    state.SetLabel(read ? "read" : "write");
}
BENCHMARK(BM_DesignEntry)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// One large fill's element record: 130,000 stitches tagged as a tatami fill's rows and
// travels are, encoded (0) and decoded (1). The counter gives the record's size.
void BM_FillRecord(benchmark::State& state) {
    StitchGroup group(ThreadColor(0x33, 0x66, 0x99));
    for (int i = 0; i < 130'000; ++i)
        group.add_stitch(Point(i * 0.25, (i % 400) * 0.4),
                         i % 50 == 0 ? TagSet{"travel"} : TagSet{"tatami_fill", "fill_top", "fill_row"});
    const std::vector<StitchGroup> groups{group};
    const std::string record = serialize_stitch_groups(groups);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(serialize_stitch_groups(groups));
        } else {
            benchmark::DoNotOptimize(deserialize_stitch_groups(record));
        }
    }
    state.counters["MB"] = static_cast<double>(record.size()) / 1e6;
}
BENCHMARK(BM_FillRecord)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// A cache past its limit, as a design of tens of thousands of small fills leaves it: 60,000 entries
// of the size a small fill's record has, stored in one run into a cache that holds about 40,000
// of them, so that every commit past the limit evicts. The counter gives the time per entry.
void BM_CacheOverItsLimit(benchmark::State& state) {
    private_home();
    constexpr int ENTRIES = 60'000;
    constexpr std::size_t RECORD = 1'700;
    std::vector<std::string> keys;
    for (int i = 0; i < ENTRIES; ++i) {
        CacheKeyGenerator key;
        key.update(i);
        keys.push_back(key.get_cache_key());
    }
    const std::string value(RECORD, 'v');
    auto cache = open_stitch_plan_cache(std::filesystem::path(std::getenv("HOME")) / "over_limit",
                                        std::int64_t{40'000} * RECORD);
    for (auto _ : state) {
        state.PauseTiming();
        cache->clear();
        state.ResumeTiming();
        cache->begin_batch();
        for (const std::string& key : keys) cache->add(key, value);
        cache->end_batch();
    }
    state.counters["per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * ENTRIES,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CacheOverItsLimit)->Unit(benchmark::kMillisecond);

}  // namespace
