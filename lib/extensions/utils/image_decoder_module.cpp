// The image decoder module: the image library behind the one entry of image_decoder_module.h.

#include "lib/extensions/utils/image_decoder_module.h"

#include <Magick++.h>

#include <exception>
#include <mutex>
#include <string>

namespace {

// The library is set up once per process; its limits bound every later decode. The pixel
// limits refuse an image by its header before its pixels are allocated; no disk means the
// pixel cache never spills into temporary files.
void set_up(std::size_t max_pixels, std::size_t max_bytes) {
    static std::once_flag once;
    std::call_once(once, [&] {
        Magick::InitializeMagick(nullptr);
        using namespace MagickLib;
        SetMagickResourceLimit(WidthResource, 65535);
        SetMagickResourceLimit(HeightResource, 65535);
        SetMagickResourceLimit(PixelsResource, static_cast<magick_int64_t>(max_pixels));
        SetMagickResourceLimit(MemoryResource, static_cast<magick_int64_t>(512) << 20);
        SetMagickResourceLimit(MapResource, static_cast<magick_int64_t>(512) << 20);
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(FileResource, 0);
        SetMagickResourceLimit(ReadResource, static_cast<magick_int64_t>(max_bytes));
    });
}

bool decode(korvanell::ImageDecoderCall& call) {
    const std::string format = call.format;
    if (call.size > call.max_bytes) return false;
    set_up(call.max_pixels, call.max_bytes);
    const Magick::Blob blob(call.data, call.size);
    // The coder is named, so the data cannot choose another one; the header alone is read
    // first, so an image that declares too many pixels is refused before they are allocated.
    Magick::Image header;
    header.magick(format);
    header.ping(blob);
    if (header.magick() != format) return false;
    const std::size_t w = header.columns(), h = header.rows();
    if (w == 0 || h == 0 || w * h > call.max_pixels) return false;

    Magick::Image image;
    image.magick(format);
    try {
        image.read(blob);
    } catch (const Magick::Warning&) {
        // A warning (an odd chunk, a colour profile it skips) still leaves the image read.
    }
    if (image.magick() != format) return false;
    const unsigned width = image.columns(), height = image.rows();
    if (width == 0 || height == 0 || std::size_t(width) * height > call.max_pixels) return false;
    std::uint8_t* pixels = call.pixels_for(call.context, width, height);
    if (!pixels) return false;
    image.write(0, 0, width, height, "RGBA", Magick::CharPixel, pixels);
    // Without a matte channel the alpha the library writes is not meaningful: opaque.
    if (!image.matte())
        for (std::size_t i = 3; i < std::size_t(width) * height * 4; i += 4) pixels[i] = 255;
    call.palette = format == "TIFF" && image.classType() == Magick::PseudoClass;
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool korvanell_image_decoder_v1(korvanell::ImageDecoderCall* call) {
    try {
        return call && decode(*call);
    } catch (const std::exception&) {
        // Damaged, truncated or refused data.
        return false;
    }
}
