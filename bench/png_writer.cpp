// The PNG writer on a fill of 100,000 stitches over 300 x 300 mm (a 3003 x 3003 pixel canvas):
// the rasteriser alone, the PNG file of a drawn canvas alone, and the whole write that an export
// runs (encoder, drawing, compression), beside the whole DST write of the same design, which is
// what the PNG export is measured against.

#include <benchmark/benchmark.h>

#include "tormelay/formats/png_writer.h"
#include "tormelay/tormelay.h"

namespace {

using namespace tormelay;

constexpr double kUnitsPerMm = 96 / 25.4;  // the export's user units

// Rows of 3 mm stitches back and forth, 0.3 mm apart, each row's stitches offset from the last
// row's as a fill lays them; a new thread every 100 rows.
EmbPattern make_design() {
    constexpr int kRows = 1000;
    constexpr int kStitchesPerRow = 100;
    EmbPattern d;
    d.metadata("name", "bench");
    for (int row = 0; row < kRows; ++row) {
        if (row % 100 == 0) {
            d.add_thread(static_cast<std::int64_t>((row + 1) * 2654435761u & 0xFFFFFF));
            if (row) d.add_command(COLOR_BREAK);
        }
        const double y = row * 0.3 * kUnitsPerMm;
        const double offset = (row % 3) * 1.0;
        for (int i = 0; i < kStitchesPerRow; ++i) {
            const int k = row % 2 ? kStitchesPerRow - 1 - i : i;
            const double x = (k * 3.0 + offset) * kUnitsPerMm;
            d.add_stitch_absolute(NEEDLE_AT, x, y);
        }
    }
    d.add_command(END);
    return d;
}

const EmbPattern& design() {
    static const EmbPattern d = make_design();
    return d;
}

const Settings& export_settings() {
    static const Settings s{{"translate", Numbers{-150 * kUnitsPerMm, -150 * kUnitsPerMm}},
                            {"scale", Numbers{10 / kUnitsPerMm, 10 / kUnitsPerMm}},
                            {"full_jump", true},
                            {"trims", true},
                            {"encode", true}};
    return s;
}

const EmbPattern& encoded_for_png() {
    static const EmbPattern p =
        design().get_normalized_pattern(writer_settings(*format_entry("png")->writer, &export_settings(), nullptr));
    return p;
}

// The drawing of the writer: canvas, then every stitch block's lines.
PngBuffer draw(const EmbPattern& p) {
    const auto b = p.bounds();
    PngBuffer canvas(static_cast<int>(b[2] - b[0]) + 3, static_cast<int>(b[3] - b[1]) + 3);
    for (const RecordBlock& block : p.get_as_stitchblock()) {
        canvas.set_color(block.thread->red(), block.thread->green(), block.thread->blue());
        for (std::size_t i = 1; i < block.stitches.size(); ++i) {
            const Record& a = block.stitches[i - 1];
            const Record& c = block.stitches[i];
            canvas.draw_line(static_cast<int>(a.x - b[0]), static_cast<int>(a.y - b[1]), static_cast<int>(c.x - b[0]),
                             static_cast<int>(c.y - b[1]));
        }
    }
    return canvas;
}

void BM_PngRasterise(benchmark::State& state) {
    const EmbPattern& p = encoded_for_png();
    for (auto _ : state) {
        PngBuffer canvas = draw(p);
        benchmark::DoNotOptimize(canvas.buf.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.stitches.size()));
}

void BM_PngCompress(benchmark::State& state) {
    const PngBuffer canvas = draw(encoded_for_png());
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = write_png(canvas.buf, canvas.width, canvas.height);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * canvas.buf.size()));
}

void encode_and_write(benchmark::State& state, const char* extension) {
    const FormatEntry& format = *format_entry(extension);
    EmbPattern d = design();
    for (auto _ : state) {
        ByteWriter out;
        write(d, format, out, &export_settings());
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}

void BM_PngEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "png"); }
void BM_PngEncodeAndWriteFancy(benchmark::State& state) {
    const FormatEntry& format = *format_entry("png");
    EmbPattern d = design();
    Settings s = export_settings();
    s.set("fancy", true);
    s.set("guides", true);
    for (auto _ : state) {
        ByteWriter out;
        write(d, format, out, &s);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * d.stitches.size()));
}
void BM_DstEncodeAndWrite(benchmark::State& state) { encode_and_write(state, "dst"); }

}  // namespace

BENCHMARK(BM_PngRasterise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeAndWriteFancy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DstEncodeAndWrite)->Unit(benchmark::kMillisecond);
