#include "lib/extensions/utils/image_decoder.h"

#include "lib/extensions/utils/image_decoder_module.h"
#include "lib/utils/plugin_module.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

bool starts_with(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

// In a function, so that a choice made while other files are still being initialised (a test
// program's set-up) is not overwritten afterwards.
ModuleFile& image_decoder_module_file() {
    static ModuleFile file(IMAGE_DECODER_MODULE_FILE);
    return file;
}

// Loaded on the first decode and kept; a module that cannot be loaded is tried again on the
// next decode.
ImageDecoderEntry decoder_entry() {
    static const auto entry = reinterpret_cast<ImageDecoderEntry>(
        plugin_entry<ImageDecoderModuleError>(image_decoder_module_file().path(), IMAGE_DECODER_ENTRY,
                                              "Korvanell cannot read images: its image module"));
    return entry;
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

void use_image_decoder_module(fs::path file) { image_decoder_module_file().use(std::move(file)); }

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
    const ImageDecoderEntry entry = decoder_entry();

    DecodedImage out;
    ImageDecoderCall call{};
    call.data = data.data();
    call.size = data.size();
    call.format = format.c_str();
    call.max_pixels = MAX_IMAGE_PIXELS;
    call.max_bytes = MAX_IMAGE_BYTES;
    call.context = &out;
    call.pixels_for = [](void* context, unsigned width, unsigned height) -> std::uint8_t* {
        auto& image = *static_cast<DecodedImage*>(context);
        if (std::size_t(width) * height > MAX_IMAGE_PIXELS) return nullptr;
        image.raster = Raster(static_cast<int>(width), static_cast<int>(height));
        static_assert(sizeof(Rgba) == 4 && alignof(Rgba) == 1);
        return reinterpret_cast<std::uint8_t*>(image.raster.pixels().data());
    };
    if (!entry(&call) || out.raster.empty()) return std::nullopt;
    out.palette = call.palette || header_says_palette(data, format);
    return out;
}

}  // namespace korvanell
