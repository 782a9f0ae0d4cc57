#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "phonelink/virtual/VirtualPhone.h"

namespace snapwick {

// Reads the options that add the virtual phone to the device list:
//   --virtual-phone            add the phone (its built-in test picture, 128 x 160, format 13)
//   --virtual-size WxH         the phone's display size
//   --virtual-format 12|13     the phone's pixel format
//   --virtual-picture FILE     a PNG, JPEG or BMP picture for the display: at its own size, or scaled to fit
//                              the --virtual-size display when that is given
// Each option's value may also follow an "=". The options consumed are removed from args; every other
// argument stays where it was. out is set only when --virtual-phone is present. On a malformed option the
// result is false, error says why and out is left empty.
bool ParseVirtualPhoneOptions(QStringList& args, std::optional<VirtualPhoneConfig>& out, QString& error);

// True for an option of the virtual phone that takes the next argument as its value when no "=" follows its
// name: --virtual-size, --virtual-format, --virtual-picture.
bool VirtualPhoneOptionTakesValue(const QString& arg);

// The picture shrunk or enlarged to fit the display size with its aspect ratio kept, centred on black.
QImage FitPictureToDisplay(const QImage& picture, const QSize& display);

// A picture as the virtual phone holds it: 8-bit red, green and blue, the top row first.
RgbPicture ToRgbPicture(const QImage& image);

}  // namespace snapwick
