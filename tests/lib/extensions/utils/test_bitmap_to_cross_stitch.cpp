/*
 * These tests turn small hand-made rasters into encoded image bytes, wrap them in a base64 link
 * inside a one-image document, and run the cross-stitch conversion on it. The checks follow the
 * data through that conversion: reading the link, decoding the bytes, laying the picture out in
 * whole pixels, reducing its colours and finally grouping stitch boxes by colour. Expected sizes
 * and colours are small enough to work out by hand. The converter is built from an image object,
 * which in turn is built from a document node, so the three are created in that order and kept
 * together.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <Magick++.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/elements/image.h"
#include "lib/extensions/utils/bitmap_to_cross_stitch.h"
#include "lib/extensions/utils/image_decoder.h"
#include "lib/svg/units.h"
#include "lib/utils/geometry.h"
#include "tests/lib/elements/test_support.h"
#include "tests/lib/extensions/image_decoder_module.h"
#include "tests/lib/support.h"
#include "tests/lib/units.h"

namespace korvanell {
namespace {

using test::MM;

// The decoder module of this build, not one beside the test program.
std::string base64(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Comparing `i + 2` with the size, rather than `i` with `size() - 2`, keeps an input of fewer
    // than two bytes from wrapping the unsigned subtraction.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char matter for bytes of 0x80 and above: a signed char would be
        // sign-extended and set the bits of its neighbours.
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        // Takes the 24 bits as four 6-bit indexes, highest first. "Man" is 0x4D616E, which gives
        // 19, 22, 5 and 46, so "TWFu".
        for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
    }
    // One byte left over: its 8 bits are filled with zeros to 12, giving two characters and two
    // pads. "M" becomes "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes left over: 16 bits filled to 18 give three characters and one pad, so "Ma"
        // becomes "TWE=".
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// An image file made from RGBA pixels (rows top to bottom).
std::string encode(const Raster& raster, const std::string& format = "PNG") {
    // ImageMagick has to be initialised before the first image is made. Doing it here lets a test
    // that encodes something run alone.
    Magick::InitializeMagick(nullptr);
    // The pixels are read as four consecutive bytes each, so this relies on Rgba being stored as
    // r, g, b, a without padding.
    Magick::Image image(static_cast<unsigned>(raster.width()), static_cast<unsigned>(raster.height()), "RGBA",
                        Magick::CharPixel, raster.pixels().data());
    // A blob has no file name from which the format could be taken, so it must be set before the
    // write.
    image.magick(format);
    Magick::Blob blob;
    image.write(&blob);
    // The length is passed explicitly because image data contains zero bytes. The string owns a
    // copy, since the blob ends with this function.
    return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// The label says PNG whatever the bytes are. Tests use that to pass in data which is not an image
// at all.
std::string data_href(const std::string& bytes) { return "data:image/png;base64," + base64(bytes); }

constexpr Rgba RED{255, 0, 0, 255}, BLUE{0, 0, 255, 255}, CLEAR{0, 0, 0, 0};

// The pointers keep the three objects at fixed addresses when a fixture is returned or moved.
// Members are destroyed in reverse order, so the converter goes before the image, and the image
// before the document. Keep this declaration order.
struct Fixture {
    std::unique_ptr<host::Document> doc;
    std::unique_ptr<ImageObject> image;
    std::unique_ptr<BitmapToCrossStitch> converter;
};

// `extra` opens a group that holds the image.
Fixture convert(const std::string& href, const std::string& geometry, const std::string& extra = {},
                std::vector<int> palette = {}) {
    Fixture f;
    // `extra` must be exactly one unclosed group tag, because a single closing tag is added when
    // it is not empty. `geometry` is pasted in as raw attributes.
    f.doc = test::make_document(extra + "<image id=\"i\" xlink:href=\"" + href + "\" " + geometry + "/>" +
                                (extra.empty() ? "" : "</g>"));
    f.image = std::make_unique<ImageObject>(f.doc->get_element_by_id("i"));
    f.converter = std::make_unique<BitmapToCrossStitch>(nullptr, *f.image, std::move(palette));
    return f;
}

// Holds only the keys a test names. Nothing is filled in for the others, so the code under test
// meets them as absent.
CrossStitchSettings settings_with(CrossStitchSettings extra = CrossStitchSettings::object()) {
    CrossStitchSettings s = CrossStitchSettings::object();
    s.update(extra);
    return s;
}

TEST(ImageReference, ReadsRegularFilesAndBase64DataOnly) {
    test::TempDir dir("imageref");
    const std::string file = dir.write("a b.png", "bytes");
    std::string encoded = file;
    // Only spaces are escaped. The search restarts from the beginning each time and still ends, as
    // the replacement contains no space.
    for (std::size_t p = encoded.find(' '); p != std::string::npos; p = encoded.find(' ')) encoded.replace(p, 1, "%20");
    EXPECT_EQ(read_image_reference("file://" + encoded), "bytes");
    // The media type is not looked at, and the line break inside the base64 text is skipped:
    // "Ynl0" gives "byt" and "ZXM=" gives "es".
    EXPECT_EQ(read_image_reference("data:whatever;base64,Ynl0\nZXM="), "bytes");
    // An empty payload is a successful read of no bytes, which differs from the refusals below.
    EXPECT_EQ(read_image_reference("data:,"), "");
    // Refused are another scheme, an empty reference, a missing file, a directory and a data link
    // without a comma. The last entry differs from the accepted "data:," by a single payload
    // character.
    for (const std::string& bad :
         std::vector<std::string>{"http://example.org/a.png", "", "file://" + dir.file("missing.png"),
                                  "file://" + dir.path().string(), "data:no comma", "data:,Y"})
        EXPECT_FALSE(read_image_reference(bad)) << bad;
}

TEST(RgbList, EveryRunOfDigitsIsOneCappedNumberTakenInThrees) {
    struct Case {
        const char* text;
        std::vector<toolkit::Rgb> colors;
    };
    // 300 is capped at 255 and the lone 7 is dropped, as it starts an incomplete triple. In the
    // third text the minus is a separator and not a sign, giving 4, 5, 6. The twenty-digit number
    // exceeds 64 bits and must be capped as well, not wrapped.
    const Case cases[] = {
        {"300, 0, 0, 7", {{255, 0, 0}}},
        {"", {}},
        {"1;2;3 x4-5/6", {{1, 2, 3}, {4, 5, 6}}},
        {"99999999999999999999 1 2", {{255, 1, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rgb_list(c.text), c.colors) << c.text;
}

TEST(ImageDecoder, RefusesEverythingButTheAllowedRasterFormats) {
    Raster small(2, 2, RED);
    const std::string png = encode(small);
    // Fatal on failure, because the next line dereferences the result without looking.
    ASSERT_TRUE(decode_image(png));
    EXPECT_EQ(decode_image(png)->raster.at(1, 1), RED);
    // Only the width is compared here, since JPEG is lossy and need not return the exact red.
    for (const char* format : {"GIF", "BMP", "TIFF", "JPEG"}) {
        const auto decoded = decode_image(encode(small, format));
        ASSERT_TRUE(decoded) << format;
        EXPECT_EQ(decoded->raster.width(), 2) << format;
    }
    EXPECT_TRUE(decode_image(encode(small, "GIF"))->palette);

    // A PNG header that declares 100000 x 100000 pixels (with correct checksums).
    std::string huge = "\x89PNG\r\n\x1a\n";
    // The explicit length of 17 keeps the embedded zero bytes: 4 for the chunk type and 13 of
    // data. 0x0186A0 is 100000, used for both width and height.
    std::string ihdr("IHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 17);
    auto be32 = [](unsigned long v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The length field counts the 13 data bytes alone, whereas the checksum covers the type too. A
    // wrong checksum would give a decoder another reason to refuse and hide the size check.
    huge += be32(13) + ihdr + be32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size()));
    // Twenty bytes of PNG are the 8-byte signature, the chunk length, the chunk type and the
    // width, so that prefix stops just before the height.
    const std::string refused[] = {
        "%!PS-Adobe-3.0\n0 0 moveto showpage\n",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>",
        "just text",
        png.substr(0, png.size() / 2),
        png.substr(0, 20),
        huge,
        "",
    };
    for (const auto& data : refused) EXPECT_FALSE(decode_image(data)) << data.substr(0, 12);
    // Sniffing goes by the leading bytes, so the oversized file is still named PNG although
    // decoding refuses it.
    EXPECT_EQ(sniff_image_format(huge), "PNG");
    EXPECT_EQ(sniff_image_format("%!PS"), "");
}

TEST(ImageDecoder, EveryPrefixAndBitFlipOfAnImageDecodesOrIsRefused) {
    Raster img(5, 3, RED);
    img.at(2, 1) = BLUE;
    for (const char* format : {"PNG", "BMP", "GIF"}) {
        const std::string file = encode(img, format);
        // Runs from the empty prefix up to one byte short of the whole file.
        for (std::size_t n = 0; n < file.size(); ++n) {
            const auto decoded = decode_image(file.substr(0, n));
            // What decodes at all is a whole raster within the budget.
            if (decoded) {
                EXPECT_TRUE(!decoded->raster.empty() && decoded->raster.pixel_count() <= MAX_IMAGE_PIXELS);
            }
        }
        // A step of 3 shares no factor with 8, so within three bytes every bit position 0 to 7 is
        // flipped once, at a third of the cost of trying each bit.
        for (std::size_t bit = 0; bit < file.size() * 8; bit += 3) {
            std::string flipped = file;
            // Bit 9, for example, is byte 1 with mask 2. A flip in the header can change the
            // declared size, which is why the pixel budget is checked again below.
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            const auto decoded = decode_image(flipped);
            if (decoded) {
                EXPECT_TRUE(!decoded->raster.empty() && decoded->raster.pixel_count() <= MAX_IMAGE_PIXELS)
                    << format << ' ' << bit;
            }
        }
    }
}

TEST(BitmapToCrossStitch, RastersAtOnePixelPerUserUnitOfTheLaidOutImage) {
    const std::string href = data_href(encode(Raster(4, 2, RED)));
    auto wide = convert(href, "x=\"0\" y=\"0\" width=\"10.7\" height=\"5\"");
    ASSERT_TRUE(wide.converter->original_image());
    // 10.7 user units are cut down to 10 whole pixels, not rounded up to 11.
    EXPECT_EQ(wide.converter->original_image()->width(), 10);
    EXPECT_EQ(wide.converter->original_image()->height(), 5);
    EXPECT_EQ(wide.converter->original_image()->at(9, 4), RED);

    // A height of 0.6 holds no whole pixel row, so there is no raster instead of an empty one.
    EXPECT_FALSE(convert(href, "x=\"0\" y=\"0\" width=\"10\" height=\"0.6\"").converter->original_image());

    // Unusable references and data are skipped the same way.
    test::TempDir dir("bitmap");
    const std::string ps = dir.write("a.ps", "%!PS-Adobe-3.0\n");
    // "img.png" has no scheme. Thirty bytes of PNG end inside the first chunk's checksum, so the
    // link itself reads well and only the decoding fails.
    for (const std::string& bad : {std::string("file://") + ps, data_href("<svg/>"), std::string("img.png"),
                                   data_href(encode(Raster(4, 2, RED)).substr(0, 30))})
        EXPECT_FALSE(convert(bad, "width=\"10\" height=\"5\"").converter->original_image()) << bad;
}

TEST(BitmapToCrossStitch, ARotatedImageIsOpaqueOnlyInsideItsRotatedOutline) {
    Raster two(2, 1, RED);
    two.at(1, 0) = BLUE;
    auto f = convert(data_href(encode(two)),
                     "x=\"-10\" y=\"-10\" width=\"20\" height=\"20\" transform=\"translate(50,50) rotate(45)\"");
    ASSERT_TRUE(f.converter->original_image());
    const Raster& r = *f.converter->original_image();
    // A square of side 20 turned by 45 degrees spans 20 * sqrt(2) = 28.28, cut to 28. Pixel
    // indexes count from the corner of that bounding box, so the translation by 50 does not show
    // in them.
    EXPECT_EQ(r.width(), 28);
    EXPECT_EQ(r.height(), 28);
    EXPECT_EQ(r.at(1, 1).a, 0);  // corners of the bounding box lie outside
    EXPECT_EQ(r.at(26, 26).a, 0);
    EXPECT_EQ(r.at(14, 14).a, 255);  // the middle inside
    // The left half of the image (red) turned by 45 degrees lies towards the top left.
    EXPECT_EQ(r.at(9, 9).r, 255);
    EXPECT_EQ(r.at(18, 18).b, 255);
}

TEST(BitmapToCrossStitch, ColourCorrections) {
    Raster img(4, 1, RED);
    img.at(1, 0) = Rgba{255, 0, 0, 128};
    img.at(2, 0) = Rgba{255, 0, 0, 127};
    img.at(3, 0) = Rgba{255, 0, 0, 1};
    // The fixture's own picture plays no part in these checks; the corrections work on the raster
    // passed in.
    auto f = convert(data_href(encode(Raster(4, 4, RED))), "width=\"4\" height=\"4\"");
    auto alpha = [&](const CrossStitchSettings& s) {
        const auto out = f.converter->apply_color_corrections(img, s);
        std::vector<int> a;
        for (const auto& p : out->pixels()) a.push_back(p.a);
        return a;
    };
    // Without a threshold setting the cut lies between 127 and 128, and the result is fully opaque
    // or fully clear, with nothing between.
    EXPECT_EQ(alpha(settings_with()), (std::vector<int>{255, 255, 0, 0}));
    EXPECT_EQ(alpha(settings_with({{"bitmap_transparency_threshold", 0}})), (std::vector<int>{255, 255, 255, 255}));
    // No raster in gives no raster out, so a skipped image passes through this step.
    EXPECT_FALSE(f.converter->apply_color_corrections(std::nullopt, settings_with()));

    // Palettes: the RGB list, an empty list and a missing GIMP file fall back to counting.
    Raster mixed(3, 1, Rgba{250, 10, 10, 255});
    mixed.at(1, 0) = Rgba{10, 10, 240, 255};
    mixed.at(2, 0) = Rgba{20, 240, 20, 255};
    auto colors = [&](const CrossStitchSettings& s) {
        std::vector<toolkit::Rgb> c;
        const auto out = f.converter->apply_color_corrections(mixed, s);
        for (const auto& p : out->pixels()) c.push_back({p.r, p.g, p.b});
        return c;
    };
    // The list yields one usable colour, so all three pixels turn red however far they are from
    // it.
    EXPECT_EQ(colors(settings_with({{"color_method", 2}, {"bitmap_rgb_colors", "300, 0, 0, 7"}})),
              (std::vector<toolkit::Rgb>{{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
    for (const auto& fallback :
         {settings_with({{"color_method", 2}, {"bitmap_rgb_colors", ""}, {"bitmap_num_colors", 3}}),
          settings_with({{"color_method", 3}, {"bitmap_gimp_palette", "/nonexistent.gpl"}, {"bitmap_num_colors", 3}})})
        EXPECT_EQ(colors(fallback), (std::vector<toolkit::Rgb>{{250, 10, 10}, {10, 10, 240}, {20, 240, 20}}));
    // The last argument is a flat list of components, here blue and then green. Colour method 1
    // maps to these.
    auto strokes =
        convert(data_href(encode(Raster(4, 4, RED))), "width=\"4\" height=\"4\"", {}, {0, 0, 255, 0, 255, 0});
    std::vector<toolkit::Rgb> mapped;
    const auto by_strokes = strokes.converter->apply_color_corrections(mixed, settings_with({{"color_method", 1}}));
    for (const auto& p : by_strokes->pixels()) mapped.push_back({p.r, p.g, p.b});
    // The reddish pixel differs from both entries by 250, 10 and 245 in some order, a tie in plain
    // RGB distance. The expected blue is the entry listed first.
    EXPECT_EQ(mapped, (std::vector<toolkit::Rgb>{{0, 0, 255}, {0, 0, 255}, {0, 255, 0}}));
}

TEST(BitmapToCrossStitch, BackgroundRemoval) {
    auto f = convert(data_href(encode(Raster(4, 4, RED))), "width=\"4\" height=\"4\"");
    // Mostly transparent: its white becomes the most common colour, and the opaque white pixel
    // goes with it.
    Raster img(5, 1, CLEAR);
    img.at(0, 0) = Rgba{255, 255, 255, 255};
    img.at(1, 0) = Rgba{0, 0, 0, 255};
    auto alpha = [&](const CrossStitchSettings& s) {
        std::vector<int> a;
        const auto out = f.converter->apply_color_corrections(img, s);
        for (const auto& p : out->pixels()) a.push_back(p.a);
        return a;
    };
    const CrossStitchSettings two_colors = {{"bitmap_num_colors", 2}};
    EXPECT_EQ(alpha(settings_with(two_colors)), (std::vector<int>{255, 255, 0, 0, 0}));
    CrossStitchSettings common = two_colors;
    // Mode 2 removes the most common colour, here white, leaving the black pixel.
    common["bitmap_remove_background"] = 2;
    EXPECT_EQ(alpha(settings_with(common)), (std::vector<int>{0, 255, 0, 0, 0}));
    CrossStitchSettings nearest = two_colors;
    nearest["bitmap_remove_background"] = 1;
    // This colour is not in the picture. Mode 1 removes the palette colour closest to it, which is
    // black.
    nearest["bitmap_background_color"] = {10, 10, 10};
    EXPECT_EQ(alpha(settings_with(nearest)), (std::vector<int>{255, 0, 0, 0, 0}));
    // Nothing opaque left: nothing to remove, nothing fails.
    Raster clear(3, 1, CLEAR);
    EXPECT_TRUE(f.converter->apply_color_corrections(clear, settings_with(nearest)));
}

TEST(BitmapToCrossStitch, OneBoxPerPixelFromTheClippedOutlinesCorner) {
    Raster img(4, 2, CLEAR);
    // Three red pixels in the top row. The fourth pixel and the whole second row stay clear and
    // must yield no boxes.
    for (int x = 0; x < 3; ++x) img.at(x, 0) = RED;
    // Inside a moved group, so that the correction transform is not the identity.
    auto f = convert(data_href(encode(img)), "x=\"0\" y=\"10\" width=\"4\" height=\"2\"",
                     "<g transform=\"translate(10,10)\">");
    const auto s = settings_with({{"pixel_by_pixel", true}});
    auto boxes = f.converter->_get_color_boxes_from_pixels(s);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].second.size(), 3u);
    // The boxes are moved in and are used up afterwards. Three neighbours in a row merge into one
    // outline.
    const auto outline = _prepare_outline(std::move(boxes[0].second), s);
    ASSERT_EQ(outline.num_geometries(), 1u);
    const auto bounds = outline.bounds();
    // The corner is the image's (0, 10) moved by the group's (10, 10). The outline is 0.001 larger
    // on each side, hence the 0.002 in the sizes below.
    EXPECT_NEAR(bounds.left, 10 - 0.001, 1e-6);
    EXPECT_NEAR(bounds.top, 20 - 0.001, 1e-6);
    // With no box size set, a box is 3 mm wide, so three of them make 9 mm. One pixel stands for
    // one whole box here, whatever its own size.
    EXPECT_NEAR(bounds.right - bounds.left, 9 * MM + 0.002, 1e-6);
    EXPECT_NEAR(bounds.bottom - bounds.top, 3 * MM + 0.002, 1e-6);

    const auto groups = f.converter->svg_nodes(s, false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].label(), "red");
    ASSERT_EQ(groups[0].children().size(), 1u);
    EXPECT_EQ(groups[0].children()[0].get("style", ""), "fill:red");
    // The flag decides whether the paths carry a transform attribute; the next line asks for it.
    EXPECT_FALSE(groups[0].children()[0].has("transform"));
    EXPECT_TRUE(f.converter->svg_nodes(s, true)[0].children()[0].has("transform"));
}

TEST(BitmapToCrossStitch, GridBoxesTakeTheMostFrequentColourUnderThem) {
    // Boxes of 5 px over a 20 x 10 image whose left three quarters are red.
    Raster img(20, 10, RED);
    for (int y = 0; y < 10; ++y)
        for (int x = 15; x < 20; ++x) img.at(x, y) = BLUE;
    auto f = convert(data_href(encode(img)), "x=\"0\" y=\"0\" width=\"20\" height=\"10\"");
    // Box sizes are given in millimetres, so 5 px are divided by the pixels per millimetre.
    const CrossStitchSettings s = settings_with({{"box_x", 5 / MM}, {"box_y", 5 / MM}});
    const auto boxes = f.converter->_get_color_boxes(s);
    // The grid has 4 columns and 2 rows. Three columns are red, giving 6 boxes, and the last is
    // blue, giving 2.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].first, (toolkit::Rgb{255, 0, 0}));
    EXPECT_EQ(boxes[0].second.size(), 6u);
    EXPECT_EQ(boxes[1].first, (toolkit::Rgb{0, 0, 255}));
    EXPECT_EQ(boxes[1].second.size(), 2u);

    // A box that is mostly transparent is dropped; here the right column.
    Raster holed = img;
    for (int y = 0; y < 10; ++y)
        for (int x = 15; x < 20; ++x) holed.at(x, y) = CLEAR;
    auto g = convert(data_href(encode(holed)), "x=\"0\" y=\"0\" width=\"20\" height=\"10\"");
    const auto red_only = g.converter->_get_color_boxes(s);
    // No entry is left for the transparent column, not even an empty one.
    ASSERT_EQ(red_only.size(), 1u);
    EXPECT_EQ(red_only[0].second.size(), 6u);
}

}  // namespace
}  // namespace korvanell
