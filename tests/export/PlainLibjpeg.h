#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace snapwick::testing {

// libjpeg called directly on red, green, blue rows with the settings a saved JPEG is meant to have: its
// defaults, quality 100 with baseline tables, the floating-point DCT; encoded into memory.
// The file as libjpeg's memory destination leaves it.
struct PlainJpeg {
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes{nullptr, &std::free};
    unsigned long size = 0;

    std::vector<std::uint8_t> copy() const { return {bytes.get(), bytes.get() + size}; }
};

inline PlainJpeg PlainLibjpeg(const std::uint8_t* rgb, int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    PlainJpeg file;
    file.bytes.reset(out);
    file.size = size;
    return file;
}

}  // namespace snapwick::testing
