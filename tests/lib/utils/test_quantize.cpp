/*
 * Checks palette building and palette mapping on small images whose right answer is known
 * beforehand. quantize_palette must recover the colours that three_clusters scatters its pixels
 * around, and map_to_palette then rewrites an image in place with palette colours alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lib/utils/quantize.h"
#include "lib/utils/raster.h"
#include "tests/lib/utils/colors.h"

namespace korvanell {
namespace {

using test::BLUE;
using test::RED;

// Pixels around three distinct colours, many of each.
Raster three_clusters(int size) {
    Raster img(size, size);
    const toolkit::Rgb centres[3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto& c = centres[(x + y) % 3];
            // The remainder is 0 to 8, so jitter runs from -4 to 4 and the channels stay within 26
            // to 204, which fits a byte without wrapping. At x = 1, y = 0 it is 3, turning the
            // second centre into (33, 197, 33).
            const int jitter = (x * 7 + y * 13) % 9 - 4;
            img.at(x, y) =
                Rgba{std::uint8_t(c.red + jitter), std::uint8_t(c.green - jitter), std::uint8_t(c.blue + jitter), 255};
        }
    return img;
}

TEST(Quantize, EachMethodFindsTheClustersAndMapsEveryPixelToThem) {
    const Raster img = three_clusters(30);
    for (auto method : {QuantizeMethod::MedianCut, QuantizeMethod::MaximumCoverage, QuantizeMethod::FastOctree}) {
        const auto palette = quantize_palette(img, 3, method);
        ASSERT_EQ(palette.size(), 3u) << int(method);
        for (const toolkit::Rgb& want :
             {toolkit::Rgb{200, 30, 30}, toolkit::Rgb{30, 200, 30}, toolkit::Rgb{30, 30, 200}}) {
            bool found = false;
            // A palette entry may lie up to 3 off a centre in each channel. The centres differ by
            // 170 in two channels, so one entry cannot pass for two of them.
            for (const toolkit::Rgb& c : palette)
                found |= std::abs(c.red - want.red) <= 3 && std::abs(c.green - want.green) <= 3 &&
                         std::abs(c.blue - want.blue) <= 3;
            EXPECT_TRUE(found) << int(method) << ' ' << want.to_hex();
        }
        // Mapping works in place, so it gets a copy; img is needed unchanged for the next method.
        Raster mapped = img;
        map_to_palette(mapped, palette);
        for (const Rgba& p : mapped.pixels())
            EXPECT_NE(std::find(palette.begin(), palette.end(), toolkit::Rgb{p.r, p.g, p.b}), palette.end());
    }
    // Fewer distinct colours than asked for: exactly those; one colour for one asked.
    Raster two(2, 1, RED);
    two.at(1, 0) = BLUE;
    EXPECT_EQ(quantize_palette(two, 5, QuantizeMethod::MedianCut),
              (std::vector<toolkit::Rgb>{{0, 0, 255}, {255, 0, 0}}));
    EXPECT_EQ(quantize_palette(img, 1, QuantizeMethod::FastOctree).size(), 1u);
    EXPECT_TRUE(quantize_palette(Raster(), 3, QuantizeMethod::MedianCut).empty());
}

TEST(Quantize, NearestPaletteColourWithTiesToTheEarlierOne) {
    Raster img(3, 1, Rgba{100, 100, 100, 7});
    img.at(1, 0) = Rgba{10, 0, 0, 255};
    img.at(2, 0) = Rgba{250, 0, 0, 255};
    map_to_palette(img, {{0, 0, 0}, {200, 200, 200}, {255, 0, 0}});
    // Each channel is 100 away from both 0 and 200, so the entry listed first wins.
    EXPECT_EQ(img.at(0, 0), (Rgba{0, 0, 0, 7}));  // equally near black and light grey; alpha kept
    EXPECT_EQ(img.at(1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(img.at(2, 0), (Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace korvanell
