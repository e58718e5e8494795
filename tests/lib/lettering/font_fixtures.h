#pragma once

// Small font folders written at test time under a private HOME: the search folders, font
// descriptions, glyph documents (plain or xz-compressed) and the custom folder setting.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lzma.h>

#include "lib/utils/env.h"

namespace korvanell::test {

inline std::string xz_compress(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    size_t written = 0;
    const lzma_ret ret =
        lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                data.size(), reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    EXPECT_EQ(ret, LZMA_OK);
    out.resize(written);
    return out;
}

// The style of a glyph's line sewn as running stitch.
inline constexpr const char* RUNNING_STYLE = "fill:none;stroke:#000000;stroke-width:1px";

// One glyph layer: `body` is its content.
inline std::string glyph_layer(const std::string& name, const std::string& body = "<path d=\"M 0,0 L 10,0 L 10,-20\"/>",
                               const std::string& attributes = {}) {
    return "<g inkscape:groupmode=\"layer\" inkscape:label=\"GlyphLayer-" + name + "\" " + attributes + ">" + body +
           "</g>";
}

// A variant document holding the given content; `root_attributes` sets the page, `namedview`
// the guides.
inline std::string glyph_document(
    const std::string& content,
    const std::string& root_attributes = "width=\"200\" height=\"200\" viewBox=\"0 0 200 200\"",
    const std::string& namedview = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\" "
           "xmlns:korvanell=\"http://korvanell.org/namespace\" " +
           root_attributes +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
           "<sodipodi:namedview id=\"nv\">" +
           namedview + "</sodipodi:namedview>" + content + "</svg>";
}

// A guide labelled "baseline" at the page's y (counted from the top) of a page `height` tall.
inline std::string baseline_guide(double y, double height = 200) {
    return "<sodipodi:guide inkscape:label=\"baseline\" position=\"0," + std::to_string(height - y) +
           "\" orientation=\"0,1\"/>";
}

// A private HOME with the per-user folders; the environment is put back afterwards.
class FontHome {
public:
    FontHome() {
        home_ =
            std::filesystem::temp_directory_path() / ("korvanell-fonts-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        previous_ = get_env("HOME");
        set_env("HOME", home_.string());
    }
    ~FontHome() {
        if (previous_) set_env("HOME", *previous_);
        std::filesystem::remove_all(home_);
    }
    FontHome(const FontHome&) = delete;
    FontHome& operator=(const FontHome&) = delete;

    const std::filesystem::path& home() const { return home_; }
    // ~/.korvanell/fonts
    std::filesystem::path dot_fonts() const { return home_ / ".korvanell" / "fonts"; }
    // the per-user fonts folder
    std::filesystem::path user_fonts() const { return home_ / ".config" / "korvanell" / "fonts"; }
    std::filesystem::path config() const { return home_ / ".config" / "korvanell"; }

    void write(const std::filesystem::path& file, const std::string& bytes) const {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    void set_custom_dir(const std::filesystem::path& folder) const {
        write(config() / "custom_dirs.json", "{\"custom_font_dir\": \"" + folder.string() + "\"}");
    }

private:
    std::filesystem::path home_;
    std::optional<std::string> previous_;
};

}  // namespace korvanell::test
