#pragma once

// Decoding of raster images that a document references. Image data is outside input: only
// the raster formats PNG, JPEG, GIF, BMP, TIFF and WebP are decoded, recognised by their
// leading bytes and handed to the decoder of exactly that format (never to one chosen by the
// data or its name), under resource limits set before the first decode (dimensions, pixels,
// memory, no disk), and never through an outside program. Everything else is refused.
//
// The image library lives in a module of its own (image_decoder_module.h), loaded on the
// first decode.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/exceptions.h"
#include "lib/utils/raster.h"

namespace korvanell {

// The largest raster the image conversion works on, stored or as laid out in the document.
inline constexpr std::size_t MAX_IMAGE_PIXELS = 10'000'000;
// The largest image file or inline data read.
inline constexpr std::size_t MAX_IMAGE_BYTES = 64u << 20;

struct DecodedImage {
    Raster raster;
    // Colours indexed through a palette: such images are resampled by nearest neighbour.
    bool palette = false;
};

// The format name ("PNG", "JPEG", "GIF", "BMP", "TIFF", "WEBP") that the leading bytes show;
// empty for anything else.
std::string sniff_image_format(std::string_view data);

// The decoder module is missing or cannot be loaded; its text tells the user what to do.
class ImageDecoderModuleError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

// The decoded first frame as RGBA; nothing for data in no allowed format, data the decoder
// refuses (damaged, truncated) and images above MAX_IMAGE_PIXELS. Throws
// ImageDecoderModuleError when an allowed format cannot be decoded for want of the module.
std::optional<DecodedImage> decode_image(std::string_view data);

// The module file used from now on, in place of the one beside the program (test programs
// live elsewhere). Takes effect only before the first decode.
void use_image_decoder_module(std::filesystem::path file);

}  // namespace korvanell
