// Loading a font variant: 300 glyph layers of a few paths each, under group transforms, with a
// baseline guide. Loading reads, bakes and copies every glyph once; compare its time with
// parsing the same file with the host loader alone (it should stay within about twice that).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/document.h"
#include "lib/lettering/font_variant.h"

namespace {

namespace fs = std::filesystem;

std::string variant_document(int glyphs) {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
        "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
        "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"20000\" height=\"200\" viewBox=\"0 0 20000 200\">"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
        "<sodipodi:namedview><sodipodi:guide inkscape:label=\"baseline\" position=\"0,100\" orientation=\"0,1\"/>"
        "</sodipodi:namedview>";
    for (int i = 0; i < glyphs; ++i) {
        const std::string n = std::to_string(i);
        s += "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-g" + n + "\" transform=\"translate(" +
             std::to_string(i * 60) + ",0)\" style=\"display:none\"><g transform=\"scale(1.5)\">";
        for (int k = 0; k < 4; ++k) {
            s += "<path style=\"fill:#000000\" korvanell:satin_column=\"True\" d=\"M 2,60 C 10,20 20,10 30," +
                 std::to_string(20 + k) + " L 35,66 C 20,40 12,50 8,66 Z\"/>";
        }
        s += "</g></g>";
    }
    return s + "</svg>";
}

class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("korvanell-bench-font-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        std::ofstream(path_ / "ltr.svg") << variant_document(300);
    }
    ~Folder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void BM_ParseVariantFile(benchmark::State& state) {
    const Folder folder;
    for (auto _ : state) benchmark::DoNotOptimize(host::Document::load_file((folder.path() / "ltr.svg").string()));
}

void BM_LoadVariant(benchmark::State& state) {
    const Folder folder;
    for (auto _ : state) {
        korvanell::FontVariant variant(folder.path(), "ltr");
        benchmark::DoNotOptimize(variant.size());
    }
}

}  // namespace

BENCHMARK(BM_ParseVariantFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVariant)->Unit(benchmark::kMillisecond);
