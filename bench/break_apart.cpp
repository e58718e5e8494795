// Breaking apart one fill path of many overlapping squares. The squares are scattered over an
// area that grows with their number, so that each overlaps about as many others at every
// size: with the overlap candidates taken from a spatial index, four times the squares
// should cost far less than sixteen times the time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "host/document.h"
#include "lib/extensions/fill/break_apart.h"

using namespace korvanell;

namespace {

std::string squares_document(std::size_t count) {
    std::mt19937 random(3);
    // About one square of side 20 per 30 x 30 px.
    const double side = 30.0 * std::sqrt(static_cast<double>(count));
    std::uniform_real_distribution<double> where(0.0, side);
    std::string d;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = where(random), y = where(random);
        d += "M " + std::to_string(x) + "," + std::to_string(y) + " h 20 v 20 h -20 Z ";
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace' "
           "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'><metadata>"
           "<korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<path id='p' style='fill:#000' d='" +
           d + "'/></svg>";
}

void BM_BreakApart(benchmark::State& state) {
    const std::string svg = squares_document(static_cast<std::size_t>(state.range(0)));
    std::size_t paths = 0;
    for (auto _ : state) {
        BreakApart command;
        command.parse_arguments({"--id=p"});
        command.document = host::Document::parse(svg);
        command.document->set_selection(command.options.ids);
        command.effect();
        paths = command.document->xpath("//svg:path").size();
    }
    state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_BreakApart)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
