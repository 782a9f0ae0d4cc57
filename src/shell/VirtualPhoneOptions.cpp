#include "shell/VirtualPhoneOptions.h"

#include <QPainter>
#include <QRegularExpression>

namespace snapwick {

namespace {

// Large enough for any phone display, small enough that a dump's byte count stays far below 2^31.
constexpr int kMaxDisplaySide = 4096;

const QString kPhoneOption = QStringLiteral("--virtual-phone");
const QString kSizeOption = QStringLiteral("--virtual-size");
const QString kFormatOption = QStringLiteral("--virtual-format");
const QString kPictureOption = QStringLiteral("--virtual-picture");

struct RawOptions {
    bool phone = false;
    std::optional<QString> size;
    std::optional<QString> format;
    std::optional<QString> picture;
};

std::optional<QString>* valueSlot(RawOptions& raw, const QString& name) {
    if (name == kSizeOption) {
        return &raw.size;
    }
    if (name == kFormatOption) {
        return &raw.format;
    }
    if (name == kPictureOption) {
        return &raw.picture;
    }
    return nullptr;
}

// Takes the virtual phone's options out of args; false with an error for a value that is missing or given
// twice.
bool extractOptions(QStringList& args, RawOptions& raw, QString& error) {
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == kPhoneOption) {
            raw.phone = true;
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        std::optional<QString>* slot = valueSlot(raw, name);
        if (slot == nullptr) {
            rest << arg;
            continue;
        }
        if (slot->has_value()) {
            error = name + QStringLiteral(" is given more than once");
            return false;
        }
        if (equals >= 0) {
            *slot = arg.mid(equals + 1);
        } else if (i + 1 < args.size()) {
            *slot = args[++i];
        } else {
            error = name + QStringLiteral(" needs a value");
            return false;
        }
    }
    args = rest;
    return true;
}

std::optional<QSize> parseSize(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    const auto inRange = [](int side) { return side >= 1 && side <= kMaxDisplaySide; };
    if (!inRange(size.width()) || !inRange(size.height())) {
        return std::nullopt;
    }
    return size;
}

bool applyOptions(const RawOptions& raw, VirtualPhoneConfig& config, QString& error) {
    std::optional<QSize> display;
    if (raw.size) {
        display = parseSize(*raw.size);
        if (!display) {
            error = QStringLiteral("--virtual-size wants WIDTHxHEIGHT, each from 1 to %1, not \"%2\"")
                        .arg(kMaxDisplaySide)
                        .arg(*raw.size);
            return false;
        }
        config.width = display->width();
        config.height = display->height();
    }
    if (raw.format) {
        if (*raw.format != QStringLiteral("12") && *raw.format != QStringLiteral("13")) {
            error = QStringLiteral("--virtual-format wants 12 or 13, not \"%1\"").arg(*raw.format);
            return false;
        }
        config.formatCode = static_cast<std::uint8_t>(raw.format->toInt());
    }
    if (raw.picture) {
        QImage picture(*raw.picture);
        if (picture.isNull()) {
            error = QStringLiteral("Cannot read the picture \"%1\"").arg(*raw.picture);
            return false;
        }
        if (display) {
            picture = FitPictureToDisplay(picture, *display);
        } else if (picture.width() > kMaxDisplaySide || picture.height() > kMaxDisplaySide) {
            error = QStringLiteral("The picture \"%1\" is larger than %2 x %2 pixels; give --virtual-size")
                        .arg(*raw.picture)
                        .arg(kMaxDisplaySide);
            return false;
        }
        config.picture = ToRgbPicture(picture);
    }
    return true;
}

}  // namespace

QImage FitPictureToDisplay(const QImage& picture, const QSize& display) {
    QImage fitted(display, QImage::Format_RGB888);
    fitted.fill(Qt::black);
    const QImage scaled = picture.scaled(display, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&fitted);
    painter.drawImage((display.width() - scaled.width()) / 2, (display.height() - scaled.height()) / 2,
                      scaled);
    return fitted;
}

RgbPicture ToRgbPicture(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbPicture picture{rgb.width(), rgb.height(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, row += 3) {
            picture.pixels.push_back(Bitmap::Rgb{row[0], row[1], row[2]});
        }
    }
    return picture;
}

bool ParseVirtualPhoneOptions(QStringList& args, std::optional<VirtualPhoneConfig>& out, QString& error) {
    out.reset();
    RawOptions raw;
    QStringList remaining = args;
    if (!extractOptions(remaining, raw, error)) {
        return false;
    }
    if (!raw.phone && (raw.size || raw.format || raw.picture)) {
        error = QStringLiteral("--virtual-size, --virtual-format and --virtual-picture need --virtual-phone");
        return false;
    }
    if (raw.phone) {
        VirtualPhoneConfig config;
        if (!applyOptions(raw, config, error)) {
            return false;
        }
        out = std::move(config);
    }
    args = remaining;
    return true;
}

bool VirtualPhoneOptionTakesValue(const QString& arg) {
    RawOptions raw;
    return valueSlot(raw, arg) != nullptr;
}

}  // namespace snapwick
