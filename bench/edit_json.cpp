// The font JSON editor's kerning list for a font of 300 glyphs (90,000 ordered pairs): building
// the pairs, listing them all and filtering them by a glyph name, against what one pair's
// preview costs (layout of two satin glyphs, stitching and the stitch plan, cache switched
// off). The list work should stay under a tenth of one preview render.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/classification/nodes.h"
#include "lib/lettering/edit_json_model.h"
#include "lib/lettering/font.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace korvanell;

// Glyph names as fonts have them: letters, then longer names with features.
std::vector<std::string> glyph_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // Index 27 gives 'B' (27 % 26 = 1), then "uni1027" and no ".init", since 27 % 3 = 0. From
        // 26 on the number keeps the names distinct although the first letter repeats.
        std::string name(1, static_cast<char>('A' + i % 26));
        if (i >= 26) name += "uni" + std::to_string(1000 + i) + (i % 3 ? ".init" : "");
        names.push_back(name);
    }
    return names;
}

void BM_KerningListBuild(benchmark::State& state) {
    const std::vector<std::string> glyphs = glyph_names(static_cast<int>(state.range(0)));
    // One model serves all iterations, while the pairs are built afresh inside the loop, so the
    // time covers both the building of the pairs and the rebuild of the list.
    edit_json::KerningListModel list;
    for (auto _ : state) {
        const edit_json::KerningCombinations combinations = edit_json::kerning_combinations(glyphs);
        list.rebuild(combinations, "", false);
        benchmark::DoNotOptimize(list.rows());
    }
    state.counters["pairs"] = static_cast<double>(list.rows());
}
BENCHMARK(BM_KerningListBuild)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_KerningListFilter(benchmark::State& state) {
    // The pairs are built once outside the timed loop, so that only the filtering rebuild is
    // measured.
    const edit_json::KerningCombinations combinations = edit_json::kerning_combinations(glyph_names(300));
    edit_json::KerningListModel list;
    for (auto _ : state) {
        // The filter is the exact name glyph_names gives index 27, so it is bound to that naming
        // scheme: change the scheme and this text must change with it.
        list.rebuild(combinations, "Buni1027", true);
        benchmark::DoNotOptimize(list.rows());
    }
    state.counters["rows"] = static_cast<double>(list.rows());
}
BENCHMARK(BM_KerningListFilter)->Unit(benchmark::kMillisecond);

std::string satin_font_document() {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
        "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
        "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"2000\" height=\"200\" viewBox=\"0 0 2000 200\">"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>";
    // Each letter gets a layer of its own, 60 units right of the one before. The last, 'z', starts
    // at 25 * 60 = 1500 and so stays inside the 2000 wide view box.
    for (char c = 'a'; c <= 'z'; ++c) {
        const int i = c - 'a';
        // A glyph is two rails and a crossing line. The rails run from y 100 to y 40 and lean by i
        // % 7, at most 6. At y 70, halfway, they then stand at x 3 and 15, so the line from -2 to
        // 16 crosses both at every lean. A greater lean or a shorter line could break that.
        s += "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-" + std::string(1, c) +
             "\" style=\"display:none\" transform=\"translate(" + std::to_string(i * 60) +
             ",0)\">"
             "<path korvanell:satin_column=\"True\" style=\"fill:none;stroke:#000000\" d=\"M 0,100 L " +
             std::to_string(i % 7) + ",40 M 12,100 L " + std::to_string(12 + i % 7) + ",40 M -2,70 L 16,70\"/></g>";
    }
    return s + "</svg>";
}

void BM_PairPreview(benchmark::State& state) {
    // The process id keeps two runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("korvanell-bench-edit-json-" + std::to_string(::getpid()));
    fs::create_directories(dir / "font");
    ::setenv("HOME", dir.c_str(), 1);
    // With a cache, iterations after the first could get stored stitches back and the figure would
    // no longer show the cost of stitching.
    global_settings().set("cache_size", 0);
    // Both streams are temporaries that close at the end of their statements, so the files are
    // complete on disk before Font reads the directory.
    std::ofstream(dir / "font" / "font.json") << "{\"name\": \"Bench\", \"horiz_adv_x_default\": 24}";
    std::ofstream(dir / "font" / "ltr.svg") << satin_font_document();
    Font font(dir / "font");
    const FontVariant* variant = font.get_variant("ltr");

    edit_json::PreviewSnapshot snapshot;
    snapshot.font_meta = edit_json::font_meta_of(font);
    // Both letters must be among the a to z layers written above. Their indices, 0 and 21, are
    // multiples of 7, so both glyphs have upright rails.
    snapshot.kerning_key = "a v";
    auto document = host::Document::create();
    host::Node layer = document->root().add_child("svg:g");
    for (auto _ : state) {
        edit_json::layout_preview(snapshot, font, *variant, layer);
        std::vector<host::Node> paths;
        for (const host::Node& node : layer.descendants()) {
            if (node.has_tag("svg:path")) paths.push_back(node);
        }
        std::vector<StitchGroup> groups;
        const std::vector<ElementPtr> elements = nodes_to_elements(paths);
        // Each element gets the last group sewn so far and the element after it, or null at either
        // end. The pointer to the last group is taken anew for each element, because push_back may
        // move the vector's storage; the pushes start only once embroider has returned. An element
        // that yields no groups leaves the earlier last group in place for the next one.
        for (std::size_t i = 0; i < elements.size(); ++i) {
            for (StitchGroup& g : elements[i]->embroider(groups.empty() ? nullptr : &groups.back(),
                                                         i + 1 < elements.size() ? elements[i + 1].get() : nullptr)) {
                groups.push_back(std::move(g));
            }
        }
        benchmark::DoNotOptimize(stitch_groups_to_stitch_plan(std::move(groups), 3.0, 0.1));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PairPreview)->Unit(benchmark::kMillisecond);

}  // namespace
