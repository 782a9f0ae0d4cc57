#include "virtualphone/JpegHandler.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace snapwick {

namespace {

struct ErrorEscape {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

[[noreturn]] void leaveDecoding(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorEscape*>(info->err)->escape, 1);
}

// A warning (level -1) means damaged data, such as a file that ends early: libjpeg would go on with made-up
// data, so it ends decoding as an error does. Trace messages (levels 0 and up) are dropped.
void leaveOnWarning(j_common_ptr info, int level) {
    if (level < 0) {
        leaveDecoding(info);
    }
}

// The picture in the bytes, or false for bytes libjpeg refuses or warns about and for a picture above
// Qt's allocation limit. libjpeg's errors leave through longjmp, so nothing between setjmp and the end holds
// a destructor of its own.
bool decode(const QByteArray& bytes, QImage& picture) {
    jpeg_decompress_struct info{};
    ErrorEscape errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveDecoding;
    errors.manager.emit_message = leaveOnWarning;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // 0xffRRGGBB words, as Qt's own JPEG reader gives them: the picture then takes the same ways through
    // scaling and conversion as on other systems.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&info);
    // Before libjpeg takes memory for the picture's size: a small file may declare any size.
    const QSize size(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (!QImageIOHandler::allocateImage(size, QImage::Format_RGB32, &picture)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool JpegHandler::startsLikeJpeg(QIODevice* device) {
    return device != nullptr && device->peek(3) == QByteArray("\xFF\xD8\xFF", 3);
}

bool JpegHandler::canRead() const {
    if (!startsLikeJpeg(device())) {
        return false;
    }
    setFormat("jpeg");
    return true;
}

bool JpegHandler::read(QImage* image) {
    QImage picture;
    if (!decode(device()->readAll(), picture)) {
        return false;
    }
    *image = picture;
    return true;
}

}  // namespace snapwick
