// A JPEG reader over libjpeg for Qt's image loading. The static Qt of the Windows build has no JPEG plugin
// of its own; the splash picture and JPEG files given with --virtual-picture are read through this one.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
// clang-format on

#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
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

void dropWarning(j_common_ptr /*info*/) {}

// The picture in the bytes, or false for bytes libjpeg refuses. libjpeg's errors leave through
// longjmp, so nothing between setjmp and the end holds a destructor of its own.
bool decode(const QByteArray& bytes, QImage& picture) {
    jpeg_decompress_struct info{};
    ErrorEscape errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveDecoding;
    errors.manager.output_message = dropWarning;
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
    jpeg_start_decompress(&info);
    picture = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                     QImage::Format_RGB32);
    if (picture.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

class JpegHandler : public QImageIOHandler {
  public:
    // A JPEG file starts with the start-of-image marker and the next marker's first byte.
    static bool startsLikeJpeg(QIODevice* device) {
        return device != nullptr && device->peek(3) == QByteArray("\xFF\xD8\xFF", 3);
    }

    bool canRead() const override {
        if (!startsLikeJpeg(device())) {
            return false;
        }
        setFormat("jpeg");
        return true;
    }

    bool read(QImage* image) override { return decode(device()->readAll(), *image); }
};

}  // namespace

class SnapwickJpegPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "JpegImagePlugin.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "jpeg" || format == "jpg") {
            return CanRead;
        }
        return format.isEmpty() && JpegHandler::startsLikeJpeg(device) ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new JpegHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("jpeg") : format);
        return handler;
    }
};

}  // namespace snapwick

#include "JpegImagePlugin.moc"
