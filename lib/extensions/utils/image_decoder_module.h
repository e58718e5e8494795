#pragma once

// The interface of the image decoder module, korvanell_image_decoder.so beside the program.
// The image library and the many codec libraries it pulls in are loaded only when a command
// really decodes an image, so that every other command starts without them. Plain types only:
// the module knows nothing else of the program.

#include <cstddef>
#include <cstdint>

namespace korvanell {

inline constexpr const char* IMAGE_DECODER_MODULE_FILE = "korvanell_image_decoder.so";
inline constexpr const char* IMAGE_DECODER_ENTRY = "korvanell_image_decoder_v1";

struct ImageDecoderCall {
    const char* data;
    std::size_t size;
    const char* format;      // the coder to use; the data cannot choose another one
    std::size_t max_pixels;  // larger images are refused before their pixels are read
    std::size_t max_bytes;
    // Asked once for the decoded size; returns the caller's buffer of width * height RGBA
    // pixels (or null to refuse the image).
    std::uint8_t* (*pixels_for)(void* context, unsigned width, unsigned height);
    void* context;
    // Set by the module: colours indexed through a palette.
    bool palette;
};

// Fills the caller's buffer and returns true, or returns false for data the decoder refuses.
using ImageDecoderEntry = bool (*)(ImageDecoderCall* call);

}  // namespace korvanell
