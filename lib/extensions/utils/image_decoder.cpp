#include "lib/extensions/utils/image_decoder.h"

#include <Magick++.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace korvanell {

namespace {

bool starts_with(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

// The library is set up once per process; its limits bound every later decode. The pixel
// limits refuse an image by its header before its pixels are allocated; no disk means the
// pixel cache never spills into temporary files.
void set_up_decoder() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        using namespace MagickLib;
        SetMagickResourceLimit(WidthResource, 65535);
        SetMagickResourceLimit(HeightResource, 65535);
        SetMagickResourceLimit(PixelsResource, static_cast<magick_int64_t>(MAX_IMAGE_PIXELS));
        SetMagickResourceLimit(MemoryResource, static_cast<magick_int64_t>(512) << 20);
        SetMagickResourceLimit(MapResource, static_cast<magick_int64_t>(512) << 20);
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(FileResource, 0);
        SetMagickResourceLimit(ReadResource, static_cast<magick_int64_t>(MAX_IMAGE_BYTES));
    });
}

// Palette images by their header: PNG colour type 3, every GIF, BMP of at most 8 bits.
bool header_says_palette(std::string_view data, const std::string& format) {
    if (format == "GIF") return true;
    if (format == "PNG") return data.size() > 25 && static_cast<unsigned char>(data[25]) == 3;
    if (format == "BMP" && data.size() > 29) {
        const unsigned bits = static_cast<unsigned char>(data[28]) | (static_cast<unsigned char>(data[29]) << 8);
        return bits != 0 && bits <= 8;
    }
    return false;
}

}  // namespace

std::string sniff_image_format(std::string_view data) {
    if (starts_with(data, "\x89PNG\r\n\x1a\n")) return "PNG";
    if (starts_with(data, "\xff\xd8\xff")) return "JPEG";
    if (starts_with(data, "GIF87a") || starts_with(data, "GIF89a")) return "GIF";
    if (starts_with(data, "BM") && data.size() >= 26) return "BMP";
    if (starts_with(data, std::string_view("II*\0", 4)) || starts_with(data, std::string_view("MM\0*", 4)))
        return "TIFF";
    if (data.size() >= 12 && starts_with(data, "RIFF") && data.substr(8, 4) == "WEBP") return "WEBP";
    return {};
}

std::optional<DecodedImage> decode_image(std::string_view data) {
    const std::string format = sniff_image_format(data);
    if (format.empty() || data.size() > MAX_IMAGE_BYTES) return std::nullopt;
    set_up_decoder();
    try {
        const Magick::Blob blob(data.data(), data.size());
        // The coder is named, so the data cannot choose another one.
        Magick::Image header;
        header.magick(format);
        header.ping(blob);
        if (header.magick() != format) return std::nullopt;
        const std::size_t w = header.columns(), h = header.rows();
        if (w == 0 || h == 0 || w * h > MAX_IMAGE_PIXELS) return std::nullopt;

        Magick::Image image;
        image.magick(format);
        try {
            image.read(blob);
        } catch (const Magick::Warning&) {
            // A warning (an odd chunk, a colour profile it skips) still leaves the image read.
        }
        if (image.magick() != format) return std::nullopt;
        const std::size_t width = image.columns(), height = image.rows();
        if (width == 0 || height == 0 || width * height > MAX_IMAGE_PIXELS) return std::nullopt;

        DecodedImage out;
        out.raster = Raster(static_cast<int>(width), static_cast<int>(height));
        std::vector<std::uint8_t> bytes(width * height * 4);
        image.write(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), "RGBA", Magick::CharPixel,
                    bytes.data());
        static_assert(sizeof(Rgba) == 4);
        std::memcpy(out.raster.pixels().data(), bytes.data(), bytes.size());
        // The library's opacity is inverted alpha in some builds; "RGBA" gives true alpha, but
        // an image without a matte channel must read as opaque.
        if (!image.matte())
            for (Rgba& p : out.raster.pixels()) p.a = 255;
        out.palette = header_says_palette(data, format) ||
                      (format == "TIFF" && image.classType() == Magick::PseudoClass);
        return out;
    } catch (const std::exception&) {
        // Damaged, truncated or refused data: the caller treats the image as unusable.
        return std::nullopt;
    }
}

}  // namespace korvanell
