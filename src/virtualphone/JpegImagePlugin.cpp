// Qt's image loading finds the JPEG reader through this plugin. The static Qt of the Windows build has no
// JPEG plugin of its own; the splash picture and JPEG files given with --virtual-picture are read through
// this one.
#include <QImageIOPlugin>

#include "virtualphone/JpegHandler.h"

namespace snapwick {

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
