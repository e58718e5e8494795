// Setting text in a satin font with automatic satin routing on: 100 and 1,000 characters of
// five-letter words, 50 characters a line. The font is loaded once; every run renders into a
// fresh document. The time per character should stay about the same from 100 to 1,000.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/document.h"
#include "lib/lettering/font.h"

namespace {

namespace fs = std::filesystem;

// Each letter is a satin column of two rails with a rung, leaning by its place in the
// alphabet so that the glyphs differ.
std::string satin_font_document() {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
        "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
        "xmlns:korvanell=\"http://korvanell.org/namespace\" width=\"2000\" height=\"200\" viewBox=\"0 0 2000 200\">"
        "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
        "<sodipodi:namedview><sodipodi:guide inkscape:label=\"baseline\" position=\"0,100\" orientation=\"0,1\"/>"
        "</sodipodi:namedview>";
    for (char c = 'a'; c <= 'z'; ++c) {
        const int i = c - 'a';
        const std::string lean = std::to_string(i % 7);
        const std::string x = std::to_string(i * 60);
        s += "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-" + std::string(1, c) +
             "\" style=\"display:none\" transform=\"translate(" + x +
             ",0)\">"
             "<path korvanell:satin_column=\"True\" style=\"fill:none;stroke:#000000\" d=\"M 0,100 L " +
             lean + ",40 M 12,100 L " + std::to_string(12 + i % 7) + ",40 M -2,70 L 16,70\"/></g>";
    }
    return s + "</svg>";
}

class SatinFont {
public:
    SatinFont() : path_(fs::temp_directory_path() / ("korvanell-bench-render-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        std::ofstream(path_ / "font.json") << "{\"name\": \"Bench Satin\", \"auto_satin\": true, \"leading\": 90, "
                                              "\"horiz_adv_x_default\": 24}";
        std::ofstream(path_ / "ltr.svg") << satin_font_document();
        std::ofstream(path_ / "rtl.svg") << satin_font_document();
        font_.emplace(path_);
        font_->_load_variants();
    }
    ~SatinFont() { fs::remove_all(path_); }
    korvanell::Font& font() { return *font_; }

private:
    fs::path path_;
    std::optional<korvanell::Font> font_;
};

std::string text_of(std::size_t characters) {
    std::string text;
    std::size_t on_line = 0;
    for (std::size_t i = 0; text.size() < characters; ++i) {
        if (i % 6 == 5) {
            text += on_line >= 50 ? '\n' : ' ';
            if (on_line >= 50) on_line = 0;
        } else {
            text += static_cast<char>('a' + (i * 7) % 26);
            ++on_line;
        }
    }
    return text;
}

void BM_RenderSatinText(benchmark::State& state) {
    SatinFont satin;
    const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto document = host::Document::create();
        host::Node group = document->root().add_child("svg:g");
        satin.font().render_text(text, group);
        benchmark::DoNotOptimize(group.children().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_RenderSatinText)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
