#pragma once
// Decodes PNG bytes with the reference PNG library, so that the tests check the written files
// against a real decoder and not against the writer's own idea of the format.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace format_test {

struct DecodedPng {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int color_type = -1;
    std::vector<std::uint8_t> rgba;  // as stored: rows from the top, 8-bit channels

    // The four channels of the pixel at column x, row y.
    std::vector<int> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

namespace png_detail {

struct Source {
    const std::vector<std::uint8_t>* data;
    std::size_t pos;
    DecodedPng* result;
};

inline void read(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->pos + n > s->data->size()) png_error(png, "read past the end of the file");
    std::memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
}

inline void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<Source*>(png_get_error_ptr(png));
    s->result->error = message;
    png_longjmp(png, 1);
}

inline void on_warning(png_structp png, png_const_charp message) {
    static_cast<Source*>(png_get_error_ptr(png))->result->warnings.emplace_back(message);
}

}  // namespace png_detail

namespace png_detail {

// Everything that the decoding changes lives in the caller's frame, so that the library's jump
// back out of an error leaves no local object of this frame half-changed.
inline bool decode_into(png_structp png, png_infop info, Source& source, std::vector<png_bytep>& rows) {
    DecodedPng& result = *source.result;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, &read);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    result.color_type = png_get_color_type(png, info);
    if (result.bit_depth != 8 || result.color_type != PNG_COLOR_TYPE_RGBA) {
        result.error = "not 8-bit RGBA";
        return false;
    }
    result.rgba.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0);
    rows.resize(result.height);
    for (std::uint32_t y = 0; y < result.height; ++y) rows[y] = result.rgba.data() + std::size_t{y} * result.width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    if (source.pos != source.data->size()) {
        result.error = "bytes after the end of the image";
        return false;
    }
    return true;
}

}  // namespace png_detail

// Every chunk's CRC is checked; any warning of the library is kept.
inline DecodedPng decode_png(const std::vector<std::uint8_t>& data) {
    DecodedPng result;
    png_detail::Source source{&data, 0, &result};
    std::vector<png_bytep> rows;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &png_detail::on_error, &png_detail::on_warning);
    png_infop info = png_create_info_struct(png);
    result.ok = png_detail::decode_into(png, info, source, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace format_test
